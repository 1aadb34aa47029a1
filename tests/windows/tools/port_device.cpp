// PORT_DEVICE add PORT FRIENDLY-NAME, or PORT_DEVICE remove PORT: registers
// a device of the Ports setup class whose port is PORT (the "PortName" of its
// device key) and whose friendly name is FRIENDLY-NAME, as a port driver's
// installation does; or removes every such device of PORT. Lets the tests
// give a port the friendly name Device Manager would show, where Wine has
// none. Status 0 when done, 1 on a failure (said on standard error).
#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>
#include <stdio.h>
#include <string.h>

namespace {

// GUID_DEVCLASS_PORTS.
const GUID PORTS_CLASS = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

int failed(const char* what) {
    fprintf(stderr, "port_device: %s failed: error %lu\n", what, GetLastError());
    return 1;
}

int add_device(const char* port, const char* friendly) {
    const HDEVINFO devices = SetupDiCreateDeviceInfoList(&PORTS_CLASS, nullptr);
    if (devices == INVALID_HANDLE_VALUE) return failed("SetupDiCreateDeviceInfoList");
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    if (!SetupDiCreateDeviceInfoA(devices, "PORTS", &PORTS_CLASS, friendly, nullptr, DICD_GENERATE_ID, &device))
        return failed("SetupDiCreateDeviceInfo");
    if (!SetupDiRegisterDeviceInfo(devices, &device, 0, nullptr, nullptr, nullptr))
        return failed("SetupDiRegisterDeviceInfo");
    if (!SetupDiSetDeviceRegistryPropertyA(devices, &device, SPDRP_FRIENDLYNAME,
                                           reinterpret_cast<const BYTE*>(friendly),
                                           static_cast<DWORD>(strlen(friendly) + 1)))
        return failed("SetupDiSetDeviceRegistryProperty");
    const HKEY key = SetupDiCreateDevRegKeyA(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    if (key == INVALID_HANDLE_VALUE) return failed("SetupDiCreateDevRegKey");
    const LONG set = RegSetValueExA(key, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                                    static_cast<DWORD>(strlen(port) + 1));
    RegCloseKey(key);
    SetupDiDestroyDeviceInfoList(devices);
    return set == ERROR_SUCCESS ? 0 : failed("RegSetValueEx");
}

int remove_devices(const char* port) {
    const HDEVINFO devices = SetupDiGetClassDevsA(&PORTS_CLASS, nullptr, nullptr, 0);
    if (devices == INVALID_HANDLE_VALUE) return failed("SetupDiGetClassDevs");
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        char name[64] = {};
        DWORD length = sizeof name - 1;
        const LONG found = RegQueryValueExA(key, "PortName", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &length);
        RegCloseKey(key);
        if (found == ERROR_SUCCESS && _stricmp(name, port) == 0 && !SetupDiRemoveDevice(devices, &device))
            return failed("SetupDiRemoveDevice");
    }
    SetupDiDestroyDeviceInfoList(devices);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "add") == 0) return add_device(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "remove") == 0) return remove_devices(argv[2]);
    fprintf(stderr, "usage: port_device add PORT FRIENDLY-NAME | remove PORT\n");
    return 1;
}
