// The Win32 driver's port list: the COM ports the system has now, as the
// registry's SERIALCOMM map names them (each value a port driver's device,
// such as \Device\Serial0 or \Device\VCP0, its data the port's name), with
// the friendly name the Ports device class gives a port's device where it
// has one ("USB Serial Port (COM5)"), as Device Manager shows it.
#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>
#include <stdlib.h>
#include <string.h>

#include "serial/com.h"

namespace {

constexpr int MAX_PORTS = 256;
constexpr int NAME_SIZE = 64;
constexpr int TEXT_SIZE = 512;
// The width of the name column: room for COM255 and a blank, as on Linux.
constexpr int NAME_COLUMN = 14;
// A name that is no COMn sorts after every COMn.
constexpr unsigned long NOT_NUMBERED = 1000;

// The setup class of serial and parallel ports, GUID_DEVCLASS_PORTS.
const GUID PORTS_CLASS = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const char SERIALCOMM_KEY[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

struct Port {
    char name[NAME_SIZE];      // COM5
    char device[TEXT_SIZE];    // \Device\VCP0
    char friendly[TEXT_SIZE];  // USB Serial Port (COM5); empty where the system has none
};
Port ports[MAX_PORTS];
Port* order[MAX_PORTS];

unsigned long com_number(const char* name) {
    if (_strnicmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '9') return NOT_NUMBERED;
    char* end = nullptr;
    const unsigned long number = strtoul(name + 3, &end, 10);
    return *end == '\0' ? number : NOT_NUMBERED;
}

int compare_ports(const void* a, const void* b) {
    const char* x = (*static_cast<Port* const*>(a))->name;
    const char* y = (*static_cast<Port* const*>(b))->name;
    const unsigned long x_number = com_number(x);
    const unsigned long y_number = com_number(y);
    if (x_number != y_number) return x_number < y_number ? -1 : 1;
    return _stricmp(x, y);
}

// Appends text to line (size bytes, used of them taken) as far as it fits.
void append(char* line, int size, int& used, const char* text) {
    while (*text && used + 1 < size) line[used++] = *text++;
    line[used] = '\0';
}

// A registry string as text: the data need not end with its NUL.
void copy_string(char* to, int size, const BYTE* data, DWORD length) {
    const DWORD room = static_cast<DWORD>(size - 1);
    const DWORD n = length < room ? length : room;
    memcpy(to, data, n);
    to[n] = '\0';
}

// Each present device of the Ports class has its port's name in its device
// key ("PortName"); where that is one of the listed ports, its friendly name
// goes with it.
void find_friendly_names(int count) {
    const HDEVINFO devices = SetupDiGetClassDevsA(&PORTS_CLASS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        BYTE data[NAME_SIZE];
        DWORD length = sizeof data;
        DWORD type = 0;
        const LONG found = RegQueryValueExA(key, "PortName", nullptr, &type, data, &length);
        RegCloseKey(key);
        if (found != ERROR_SUCCESS || type != REG_SZ) continue;
        char port_name[NAME_SIZE];
        copy_string(port_name, sizeof port_name, data, length);
        for (int p = 0; p < count; ++p) {
            if (_stricmp(ports[p].name, port_name) != 0) continue;
            BYTE friendly[TEXT_SIZE];
            DWORD friendly_length = 0;
            if (SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_FRIENDLYNAME, nullptr, friendly,
                                                  sizeof friendly, &friendly_length))
                copy_string(ports[p].friendly, sizeof ports[p].friendly, friendly, friendly_length);
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
}

}  // namespace

int com_list_ports(void (*line)(const char* text)) {
    HKEY map;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SERIALCOMM_KEY, 0, KEY_READ, &map) != ERROR_SUCCESS) return 0;
    int count = 0;
    for (DWORD i = 0; count < MAX_PORTS; ++i) {
        Port& port = ports[count];
        DWORD device_length = sizeof port.device;
        BYTE data[NAME_SIZE];
        DWORD length = sizeof data;
        DWORD type = 0;
        const LONG result = RegEnumValueA(map, i, port.device, &device_length, nullptr, &type, data, &length);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        copy_string(port.name, sizeof port.name, data, length);
        if (port.name[0] == '\0') continue;
        port.friendly[0] = '\0';
        order[count] = &port;
        ++count;
    }
    RegCloseKey(map);
    find_friendly_names(count);
    qsort(order, count, sizeof order[0], compare_ports);
    for (int i = 0; i < count; ++i) {
        const Port& port = *order[i];
        char text[3 * TEXT_SIZE];
        int used = 0;
        append(text, sizeof text, used, port.name);
        do append(text, sizeof text, used, " ");  // at least one blank after a long name
        while (used < NAME_COLUMN);
        append(text, sizeof text, used, port.friendly[0] ? port.friendly : "serial port");
        append(text, sizeof text, used, "; also ");
        append(text, sizeof text, used, port.device);
        line(text);
    }
    return count;
}
