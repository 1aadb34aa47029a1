// The termios driver's port list: the serial ports as sysfs shows them,
// and which of them the kernel has made a system console.
//
// Every tty the kernel has is a directory (a link into /sys/devices) in
// /sys/class/tty. Those that belong to hardware have a "device" link; the
// virtual ones (consoles, pseudo-terminals) have none and are left out. A
// port of the serial core (ttyS*, ttyAMA* and the like) also has the
// attributes "type" (the UART the driver found there: 0, PORT_UNKNOWN, when
// none answered, as for the ttyS0 to ttyS3 the 8250 driver registers on
// every PC), "io_type" (0 for I/O ports, others for memory-mapped
// registers), "port", "iomem_base" and "irq". A USB adapter's tty (ttyUSB*,
// ttyACM*) sits below the USB device, whose directory has "idVendor",
// "idProduct" and, where the device gives them, "manufacturer", "product"
// and "serial". Since Linux 6.5 a serial core port's "device" is a device
// of the "serial-base" bus, with the hardware above it. Every tty has "dev",
// its device number as "MAJOR:MINOR".
//
// The virtual tty "console" has "active" (since Linux 2.6.38): the names of
// the enabled consoles on one line, blank-separated ("tty0 ttyS0").
// /proc/consoles has a line for each registered console: its name, padded,
// then its operations ("-W-"), its flags in parentheses, E among them when
// it is enabled, and its device number ("ttyS0  -W- (EC p a)    4:64").
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "serial/com.h"
#include "serial/termios/com_termios.h"

namespace {

constexpr int MAX_PORTS = 128;
constexpr int MAX_LINKS = 8;
constexpr size_t TEXT_SIZE = 1536;
constexpr size_t VALUE_SIZE = 256;
// How far above a tty's device the USB device may be: the usb-serial port,
// then the interface, then the device.
constexpr int USB_DEVICE_LEVELS = 3;
// The width of the name column: room for /dev/ttyACM10 and a blank.
constexpr int NAME_COLUMN = 14;
// The names ARM boards give their main UARTs, as links in /dev.
const char* const SERIAL_ALIASES[] = {"serial0", "serial1"};
// After what a port is, on the list, where it is a system console.
const char* const CONSOLE_MARK = " (a system console)";
// More than a kernel registers, and room for the files that name them.
constexpr int MAX_CONSOLES = 16;
constexpr size_t CONSOLES_TEXT_SIZE = 4096;

// The serial core's names for the UARTs of the 8250 family (its PORT_*
// numbers in "type").
struct UartType {
    int number;
    const char* name;
};
const UartType UART_TYPES[] = {
    {1, "8250"},  {2, "16450"},   {3, "16550"},  {4, "16550A"}, {6, "16650"},     {7, "16650V2"},
    {8, "16750"}, {10, "16C950"}, {11, "16654"}, {12, "16850"}, {14, "NS16550A"},
};

struct Port {
    char name[NAME_MAX + 1];  // in /sys/class/tty and /dev
    char text[TEXT_SIZE];
};
Port ports[MAX_PORTS];
Port* order[MAX_PORTS];

// dir/name into path; false when it does not fit.
bool join(char (&path)[PATH_MAX], const char* dir, const char* name) {
    return snprintf(path, sizeof path, "%s/%s", dir, name) < static_cast<int>(sizeof path);
}

// The start of the file dir/name, as much as fits in size bytes with a
// terminating zero; false when it cannot be opened or read.
bool read_text(const char* dir, const char* name, char* text, size_t size) {
    char path[PATH_MAX];
    if (!join(path, dir, name)) return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t length = read(fd, text, size - 1);
    close(fd);
    if (length < 0) return false;
    text[length] = '\0';
    return true;
}

// The first line of the attribute file dir/name, without its line end;
// false when it is not there or empty.
bool read_attribute(const char* dir, const char* name, char* value) {
    if (!read_text(dir, name, value, VALUE_SIZE)) return false;
    value[strcspn(value, "\n")] = '\0';
    return value[0] != '\0';
}

// The last part of the target of the link at path (VALUE_SIZE bytes of
// value at most): a driver's or a bus's name, a device's, a device file's.
bool link_last_part(const char* path, char* value) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path, target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    const char* last = strrchr(target, '/');
    const int written = snprintf(value, VALUE_SIZE, "%s", last ? last + 1 : target);
    return written > 0 && written < static_cast<int>(VALUE_SIZE);
}

// The same for the link dir/name.
bool link_target_name(const char* dir, const char* name, char* value) {
    char path[PATH_MAX];
    return join(path, dir, name) && link_last_part(path, value);
}

bool has_attribute(const char* dir, const char* name) {
    char value[VALUE_SIZE];
    return read_attribute(dir, name, value);
}

// dir made its own parent; false at the root.
bool go_up(char* dir) {
    char* last = strrchr(dir, '/');
    if (!last || last == dir) return false;
    *last = '\0';
    return true;
}

// Appends the formatted text to text, as far as it fits.
void append(char* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(char* text, const char* format, ...) {
    const size_t used = strlen(text);
    va_list args;
    va_start(args, format);
    vsnprintf(text + used, TEXT_SIZE - used, format, args);
    va_end(args);
}

// The driver of the hardware behind a serial core port, above its
// serial-base devices where the kernel has them.
void hardware_driver(const char* device, char* driver) {
    char dir[PATH_MAX];
    snprintf(dir, sizeof dir, "%s", device);
    char bus[VALUE_SIZE];
    while (link_target_name(dir, "subsystem", bus) && strcmp(bus, "serial-base") == 0 && go_up(dir)) {
    }
    if (!link_target_name(dir, "driver", driver)) snprintf(driver, VALUE_SIZE, "unknown driver");
}

void describe_uart(const char* tty, const char* device, int type, char* text) {
    const char* type_name = nullptr;
    for (const UartType& t : UART_TYPES) {
        if (t.number == type) type_name = t.name;
    }
    char io_type[VALUE_SIZE] = "0";
    char port[VALUE_SIZE] = "0";
    char irq[VALUE_SIZE] = "0";
    read_attribute(tty, "io_type", io_type);
    read_attribute(tty, "port", port);
    read_attribute(tty, "irq", irq);
    // I/O ports: a PC's own UART, whose address and IRQ say which COM port
    // of DOS it is.
    if (strcmp(io_type, "0") == 0 && strtoul(port, nullptr, 0) != 0) {
        append(text, "%s UART at I/O %s, IRQ %s", type_name ? type_name : "serial", port, irq);
        return;
    }
    char driver[VALUE_SIZE];
    hardware_driver(device, driver);
    char address[VALUE_SIZE] = "?";
    read_attribute(tty, "iomem_base", address);
    if (type_name) append(text, "%s ", type_name);
    append(text, "UART (%s) at memory %s, IRQ %s", driver, address, irq);
}

void describe_usb(const char* usb, const char* device, char* text) {
    char value[VALUE_SIZE];
    char product_id[VALUE_SIZE] = "?";
    read_attribute(usb, "idVendor", value);
    read_attribute(usb, "idProduct", product_id);
    append(text, "USB %s:%s", value, product_id);
    if (read_attribute(usb, "manufacturer", value)) append(text, " %s", value);
    if (read_attribute(usb, "product", value)) append(text, " %s", value);
    if (read_attribute(usb, "serial", value)) append(text, ", serial %s", value);
    if (link_target_name(device, "driver", value)) append(text, " (%s)", value);
}

// The USB device a tty's device belongs to, or false for one not on USB.
bool usb_device_of(const char* device, char* usb) {
    snprintf(usb, PATH_MAX, "%s", device);
    for (int level = 0; level <= USB_DEVICE_LEVELS; ++level) {
        if (has_attribute(usb, "idVendor")) return true;
        if (!go_up(usb)) return false;
    }
    return false;
}

// The text of the port whose tty directory is tty; false for a tty that
// is no serial port, or a serial core port where no UART answers.
bool describe(const char* tty, char* text) {
    char link[PATH_MAX];
    char device[PATH_MAX];
    if (!join(link, tty, "device") || !realpath(link, device)) return false;
    char value[VALUE_SIZE];
    const bool serial_core = read_attribute(tty, "type", value);
    const int type = serial_core ? atoi(value) : 0;
    if (serial_core && type == 0) return false;
    char usb[PATH_MAX];
    if (usb_device_of(device, usb)) {
        describe_usb(usb, device, text);
    } else if (serial_core) {
        describe_uart(tty, device, type, text);
    } else {
        char driver[VALUE_SIZE];
        hardware_driver(device, driver);
        append(text, "serial device (%s)", driver);
    }
    return true;
}

// Whether the link at path leads to the device file called name.
bool links_to(const char* path, const char* name) {
    char target[VALUE_SIZE];
    return link_last_part(path, target) && strcmp(target, name) == 0;
}

int compare_text(const void* a, const void* b) {
    return strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

// The other names /dev gives the port: the stable names of USB adapters in
// serial/by-id, and serial0 and serial1, which ARM boards point at their
// UARTs.
void append_other_names(const char* dev_root, const char* name, char* text) {
    char found[MAX_LINKS][NAME_MAX + 32];
    char* names[MAX_LINKS];
    int count = 0;
    char path[PATH_MAX];
    if (!join(path, dev_root, "serial/by-id")) return;
    if (DIR* dir = opendir(path)) {
        while (const dirent* entry = readdir(dir)) {
            char link[PATH_MAX];
            if (entry->d_name[0] == '.' || count == MAX_LINKS || !join(link, path, entry->d_name)) continue;
            if (!links_to(link, name)) continue;
            snprintf(found[count], sizeof found[count], "/dev/serial/by-id/%s", entry->d_name);
            names[count] = found[count];
            ++count;
        }
        closedir(dir);
    }
    // readdir's order is the file system's: sorted, they stay put.
    qsort(names, count, sizeof names[0], compare_text);
    for (const char* alias : SERIAL_ALIASES) {
        if (count < MAX_LINKS && join(path, dev_root, alias) && links_to(path, name)) {
            snprintf(found[count], sizeof found[count], "/dev/%s", alias);
            names[count] = found[count];
            ++count;
        }
    }
    for (int i = 0; i < count; ++i) append(text, "%s%s", i == 0 ? "; also " : ", ", names[i]);
}

// The system consoles, as read last.
struct Console {
    char name[NAME_MAX + 1];
    bool has_device;
    dev_t device;
};
Console consoles[MAX_CONSOLES];
int console_count;

// "MAJOR:MINOR" and nothing after it but blanks.
bool device_number(const char* text, dev_t& device) {
    unsigned int major_number = 0;
    unsigned int minor_number = 0;
    int used = 0;
    if (sscanf(text, "%u:%u%n", &major_number, &minor_number, &used) != 2) return false;
    if (text[used + strspn(text + used, " \t\n")] != '\0') return false;
    device = makedev(major_number, minor_number);
    return true;
}

// Adds the console named by the first length bytes of name, with no device
// number yet; null where they cannot name a tty or the list is full.
Console* add_console(const char* name, size_t length) {
    if (console_count == MAX_CONSOLES || length == 0 || length > NAME_MAX) return nullptr;
    Console& console = consoles[console_count];
    snprintf(console.name, sizeof console.name, "%.*s", static_cast<int>(length), name);
    if (strcmp(console.name, ".") == 0 || strcmp(console.name, "..") == 0) return nullptr;
    console.has_device = false;
    ++console_count;
    return &console;
}

// The names in the console tty's "active"; false when there is no such file.
bool read_active_consoles(const SystemFiles& system) {
    char class_dir[PATH_MAX];
    char console_dir[PATH_MAX];
    char text[CONSOLES_TEXT_SIZE];
    if (!join(class_dir, system.sys, "class/tty") || !join(console_dir, class_dir, "console") ||
        !read_text(console_dir, "active", text, sizeof text))
        return false;
    for (const char* p = text; *p;) {
        const size_t length = strcspn(p, " \t\n/");
        if (p[length] == '/') {  // no tty's name: skipped whole
            p += length + strcspn(p + length, " \t\n");
            continue;
        }
        // Each tty's device number is its "dev".
        Console* console = add_console(p, length);
        char tty[PATH_MAX];
        char value[VALUE_SIZE];
        if (console && join(tty, class_dir, console->name) && read_attribute(tty, "dev", value))
            console->has_device = device_number(value, console->device);
        p += length;
        p += strspn(p, " \t\n");
    }
    return true;
}

// The enabled consoles of proc/consoles.
void read_proc_consoles(const SystemFiles& system) {
    char text[CONSOLES_TEXT_SIZE];
    if (!read_text(system.proc, "consoles", text, sizeof text)) return;
    for (char* line = text; *line;) {
        char* end = line + strcspn(line, "\n");
        const bool last = *end == '\0';
        *end = '\0';
        const size_t length = strcspn(line, " \t/");
        const char* flags = strchr(line + length, '(');
        const char* flags_end = flags ? strchr(flags, ')') : nullptr;
        if (line[length] != '/' && flags_end && memchr(flags, 'E', flags_end - flags)) {
            if (Console* console = add_console(line, length))
                console->has_device = device_number(flags_end + 1 + strspn(flags_end + 1, " "), console->device);
        }
        if (last) break;
        line = end + 1;
    }
}

void read_consoles(const SystemFiles& system) {
    console_count = 0;
    if (!read_active_consoles(system)) read_proc_consoles(system);
}

bool is_console(const char* name) {
    for (int i = 0; i < console_count; ++i) {
        if (strcmp(consoles[i].name, name) == 0) return true;
    }
    return false;
}

// Names in the order a person counts them: ttyS2 before ttyS10, ttyACM0
// before ttyS0.
int compare_ports(const void* a, const void* b) {
    const char* x = (*static_cast<Port* const*>(a))->name;
    const char* y = (*static_cast<Port* const*>(b))->name;
    const size_t x_stem = strcspn(x, "0123456789");
    const size_t y_stem = strcspn(y, "0123456789");
    if (x_stem != y_stem || strncmp(x, y, x_stem) != 0) return strcmp(x, y);
    const unsigned long x_number = strtoul(x + x_stem, nullptr, 10);
    const unsigned long y_number = strtoul(y + y_stem, nullptr, 10);
    if (x_number != y_number) return x_number < y_number ? -1 : 1;
    return strcmp(x, y);
}

}  // namespace

int list_serial_ports(const SystemFiles& system, void (*line)(const char* text)) {
    char class_dir[PATH_MAX];
    if (!join(class_dir, system.sys, "class/tty")) return 0;
    DIR* dir = opendir(class_dir);
    if (!dir) return 0;
    read_consoles(system);
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || count == MAX_PORTS) continue;
        Port& port = ports[count];
        snprintf(port.name, sizeof port.name, "%s", entry->d_name);
        char tty[PATH_MAX];
        if (!join(tty, class_dir, entry->d_name)) continue;
        char device_path[NAME_MAX + 8];
        snprintf(device_path, sizeof device_path, "/dev/%s", entry->d_name);
        snprintf(port.text, sizeof port.text, "%-*s ", NAME_COLUMN - 1, device_path);
        if (!describe(tty, port.text)) continue;
        if (is_console(port.name)) append(port.text, "%s", CONSOLE_MARK);
        append_other_names(system.dev, port.name, port.text);
        order[count] = &port;
        ++count;
    }
    closedir(dir);
    qsort(order, count, sizeof order[0], compare_ports);
    for (int i = 0; i < count; ++i) line(order[i]->text);
    return count;
}

const char* system_console_at(const char* path, const SystemFiles& system) {
    struct stat device;
    if (stat(path, &device) != 0 || !S_ISCHR(device.st_mode)) return nullptr;
    read_consoles(system);
    for (int i = 0; i < console_count; ++i) {
        if (consoles[i].has_device && consoles[i].device == device.st_rdev) return consoles[i].name;
    }
    return nullptr;
}

int com_list_ports(void (*line)(const char* text)) { return list_serial_ports(THIS_SYSTEM, line); }
