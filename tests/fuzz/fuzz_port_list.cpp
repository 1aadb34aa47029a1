// The termios driver's port list over generated trees laid out as sysfs and
// /dev (as tests/linux/com_list_test.cpp lays out each kind of port), with
// what a real sysfs never has: links that loop or lead nowhere, odd and long
// names, paths near PATH_MAX, attributes too long or unreadable, more ttys
// than the list holds. Whatever the tree, the list must not crash, must open
// nothing but the tree's regular files and directories (no device, nothing
// in /dev; the device files here are FIFOs, which would hang an open), for
// reading only, and must give each port one well-formed line, in the order
// a person counts: "/dev/NAME", blanks to the description's column, then
// one of the descriptions the list gives, marked as a system console where
// the tree's console list names it.
//
// The input is a program that builds the tree: a first byte, which below
// 16 is the depth of 255-byte folders above it (so that the paths come near
// PATH_MAX), then steps, each an opcode byte and its operands (see
// Builder::step; opcode FFh makes more ttys than the list holds, FEh a
// console list, as sysfs's "active" or as /proc/consoles).
// Bytes past the end read as 0. Names are any bytes but '/', NUL and line
// feeds (which neither sysfs nor udev ever put in a name).
//
// Run as root the target gives up the power to read and search what its
// mode bits forbid, so that mode 000 makes a file unreadable here too.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "serial/termios/com_termios.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string base;      // the folder the tree is built in, for the list
bool listing = false;  // while list_serial_ports runs

// The files of the tree's /dev, as (device, inode).
std::set<std::pair<dev_t, ino_t>> dev_files;

}  // namespace

// Every open the list makes comes here (-Wl,--wrap=open).
extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (listing) {
        fuzz::expect((flags & O_ACCMODE) == O_RDONLY && !(flags & (O_CREAT | O_TRUNC)),
                     std::string("opened for more than reading: ") + path);
        // Looked at before the open, which on a FIFO would wait for a writer.
        struct stat found;
        if (stat(path, &found) == 0) {
            fuzz::expect(S_ISREG(found.st_mode) || S_ISDIR(found.st_mode),
                         std::string("opened a device or a FIFO: ") + fuzz::escaped(path));
            fuzz::expect(dev_files.count({found.st_dev, found.st_ino}) == 0,
                         std::string("opened a file of /dev: ") + fuzz::escaped(path));
        }
    }
    return __real_open(path, flags, mode);
}

namespace {

constexpr size_t MAX_STEPS = 48;
constexpr size_t LONG_NAME = 255;
constexpr int NAME_COLUMN = 14;  // where the description begins, for names up to 13 bytes

// The serial core's names of the 8250 family's UARTs, which a description
// may begin with.
const char* const UART_NAMES[] = {"8250",  "16450",  "16550", "16550A", "16650",   "16650V2",
                                  "16750", "16C950", "16654", "16850",  "NS16550A"};
const char* const TTY_NAMES[] = {"ttyS0",   "ttyS1",    "ttyS2",   "ttyS10", "ttyUSB0", "ttyUSB1",
                                 "ttyACM0", "ttyACM10", "ttyAMA0", "tty0",   "console", "ttyS"};
const char* const FOLDER_NAMES[] = {"pnp0",    "00:04",   "platform", "serial8250", "usb1",     "1-1",
                                    "1-1:1.0", "ttyUSB0", "tty",      "00:04:0",    "00:04:0.0"};
const char* const ATTRIBUTE_NAMES[] = {"type",      "io_type",      "port",    "irq",    "iomem_base", "idVendor",
                                       "idProduct", "manufacturer", "product", "serial", "dev"};
const char* const LINK_NAMES[] = {"device", "driver", "subsystem"};
const char* const BUS_NAMES[] = {"serial-base", "usb", "usb-serial", "pnp", "platform", "amba"};
const char* const VALUES[] = {"0",     "1",     "4",    "14",         "32",
                              "0x3F8", "0x2F8", "0x0",  "0xFE201000", "2",
                              "0403",  "6001",  "FTDI", "-1",         "99999999999999999999",
                              "\t",    " 4 ",   "0x"};

// Reads the input a byte at a time.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return size_ == 0; }
    uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    // A name: one of names (byte below 0x80), or the next 1 to 255 bytes
    // made a file name.
    template <size_t N>
    std::string name(const char* const (&names)[N]) {
        const uint8_t choice = byte();
        if (choice < 0x80) return names[choice % N];
        std::string text = bytes(choice == 0xFF ? LONG_NAME : (choice & 0x3F) + 1);
        for (char& c : text) {
            if (c == '/' || c == '\0' || c == '\n') c = '_';
        }
        if (text == "." || text == "..") text += "_";
        return text;
    }
    // A value: one of VALUES, or the next bytes (up to 300: more than an
    // attribute's read takes).
    std::string value() {
        const uint8_t choice = byte();
        if (choice < 0x80) return VALUES[choice % (sizeof VALUES / sizeof VALUES[0])];
        return bytes(choice == 0xFF ? 300 : choice & 0x7F);
    }
    std::string bytes(size_t n) {
        std::string text;
        while (n-- && !done()) text += static_cast<char>(byte());
        if (text.empty()) text = "x";
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// Builds the tree under base from the input's steps. Paths are kept from
// the base. Every step that the file system refuses (a name too long, a
// folder that is a file) is let be: the tree is whatever came of it.
class Builder {
public:
    explicit Builder(int base_fd) : fd_(base_fd) {
        for (const char* dir :
             {"sys", "sys/class", "sys/class/tty", "sys/devices", "sys/bus", "dev", "dev/serial", "dev/serial/by-id"})
            mkdirat(fd_, dir, 0755);
        dirs_ = {"sys/devices", "sys/devices", "sys/bus", "sys/class/tty"};
    }

    void step(Input& in) {
        const uint8_t opcode = in.byte();
        if (opcode == 0xFF) {
            many_ttys();
            return;
        }
        if (opcode == 0xFE) {
            consoles(in);
            return;
        }
        switch (opcode % 8) {
            case 0: {  // a folder in a folder
                add_dir(pick_dir(in) + "/" + in.name(FOLDER_NAMES));
                break;
            }
            case 1: {  // a tty: its folder, its link in /sys/class/tty, perhaps its device link
                const std::string parent = pick_dir(in);
                const uint8_t how = in.byte();
                const std::string name = in.name(TTY_NAMES);
                const std::string dir = parent + (how & 1 ? "/tty/" : "/") + name;
                if (how & 1) add_dir(parent + "/tty");
                add_dir(dir);
                link("sys/class/tty/" + name, dir);
                ttys_.insert(name);
                switch ((how >> 1) & 3) {
                    case 0: break;
                    case 1: link(dir + "/device", parent); break;
                    case 2: link(dir + "/device", pick_dir(in)); break;
                    case 3: symlinkat("device", fd_, (dir + "/device").c_str()); break;  // a loop
                }
                if (how & 8) {  // a serial core port
                    write(dir + "/type", in.value());
                    write(dir + "/io_type", in.value());
                    write(dir + "/port", in.value());
                    write(dir + "/irq", in.value());
                    write(dir + "/iomem_base", in.value());
                }
                break;
            }
            case 2: {  // an attribute
                const std::string dir = pick_dir(in);
                write(dir + "/" + in.name(ATTRIBUTE_NAMES), in.value());
                break;
            }
            case 3: {  // a link in a folder, to a folder, to itself or to nothing
                const std::string dir = pick_dir(in);
                const std::string path = dir + "/" + in.name(LINK_NAMES);
                const uint8_t to = in.byte();
                if (to % 4 == 0)
                    symlinkat(path.substr(path.rfind('/') + 1).c_str(), fd_, path.c_str());
                else if (to % 4 == 1)
                    symlinkat("nowhere", fd_, path.c_str());
                else
                    link(path, pick_dir(in));
                break;
            }
            case 4: {  // a bus with a driver, as subsystem and driver links point at
                const std::string bus = "sys/bus/" + in.name(BUS_NAMES);
                add_dir(bus);
                add_dir(bus + "/drivers");
                add_dir(bus + "/drivers/" + in.name(FOLDER_NAMES));
                break;
            }
            case 5: {  // something unreadable: a folder or file made mode 000, or a folder for an attribute
                const std::string dir = pick_dir(in);
                if (in.byte() & 1)
                    add_dir(dir + "/" + in.name(ATTRIBUTE_NAMES));
                else
                    fchmodat(fd_, dir.c_str(), 0, 0);
                break;
            }
            case 6: {  // /dev: a device file, a link in serial/by-id, serial0 or serial1
                const std::string tty = pick_tty(in);
                const uint8_t what = in.byte() % 4;
                if (what == 0) {
                    mkfifoat(fd_, ("dev/" + tty).c_str(), 0666);
                } else if (what == 1) {
                    symlinkat(("../../" + tty).c_str(), fd_, ("dev/serial/by-id/" + in.name(FOLDER_NAMES)).c_str());
                } else {
                    const std::string alias = what == 2 ? "dev/serial0" : "dev/serial1";
                    symlinkat(in.byte() & 1 ? tty.c_str() : alias.substr(4).c_str(), fd_, alias.c_str());
                }
                break;
            }
            case 7: {  // folders of 255-byte names, one in the other
                std::string dir = pick_dir(in);
                for (int n = in.byte() % 20; n >= 0; --n) {
                    dir += "/" + std::string(LONG_NAME, static_cast<char>('a' + n % 26));
                    if (mkdirat(fd_, dir.c_str(), 0755) != 0 && errno != EEXIST) break;
                    dirs_.push_back(dir);
                }
                break;
            }
        }
    }

private:
    // One to four consoles, the tree's ttys or any names, in the console
    // tty's "active" or in proc/consoles, enabled there or not.
    void consoles(Input& in) {
        const uint8_t how = in.byte();
        const bool active = how & 1;
        std::string text;
        for (int n = (how >> 1) & 3; n >= 0; --n) {
            const std::string name = in.byte() & 1 ? pick_tty(in) : in.name(TTY_NAMES);
            if (active)
                text += name + (n > 0 ? " " : "");
            else
                text += name + "                -W- (" + (in.byte() & 1 ? "EC p a" : "   p a") + ")    4:64\n";
        }
        if (active) {
            add_dir("sys/class/tty/console");
            write("sys/class/tty/console/active", text);
        } else {
            add_dir("proc");
            write("proc/consoles", text);
        }
    }

    // More ttys than the list holds, all on one device; once a tree.
    void many_ttys() {
        const std::string dir = add_dir("sys/devices/many");
        if (dirs_.back() != dir) return;
        write(dir + "/idVendor", "0403");
        for (int n = 0; n < 130; ++n) {
            const std::string name = "ttyUSB" + std::to_string(n);
            add_dir(dir + "/" + name);
            link(dir + "/" + name + "/device", dir);
            link("sys/class/tty/" + name, dir + "/" + name);
            ttys_.insert(name);
        }
    }

    std::string pick_dir(Input& in) { return dirs_[in.byte() % dirs_.size()]; }
    std::string pick_tty(Input& in) {
        if (ttys_.empty()) return "ttyS0";
        auto it = ttys_.begin();
        std::advance(it, in.byte() % ttys_.size());
        return *it;
    }
    std::string add_dir(const std::string& dir) {
        if (mkdirat(fd_, dir.c_str(), 0755) == 0) dirs_.push_back(dir);
        return dir;
    }
    void write(const std::string& path, const std::string& value) {
        const int file = openat(fd_, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file < 0) return;
        const std::string text = value + "\n";
        const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(file);
        fuzz::expect(written, "writing " + path);
    }
    // A link at path to target, written relative as sysfs writes them.
    void link(const std::string& path, const std::string& target) {
        std::string up;
        const std::string from = path.substr(0, path.rfind('/'));
        size_t common = 0;
        while (common < from.size() && common < target.size() && from[common] == target[common]) ++common;
        while (common > 0 &&
               !((common == from.size() || from[common] == '/') && (common == target.size() || target[common] == '/')))
            --common;
        for (size_t i = common; i < from.size(); ++i) {
            if (from[i] == '/' || i == common) up += "../";
        }
        std::string rest = target.substr(common);
        if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        std::string relative = up + rest;
        if (relative.empty()) relative = ".";
        symlinkat(relative.c_str(), fd_, path.c_str());
    }

    int fd_;
    std::vector<std::string> dirs_;
    std::set<std::string> ttys_;
};

// Adds the files in the folder open as fd, and below it, to dev_files.
void note_files(int fd) {
    DIR* dir = fdopendir(dup(fd));
    if (!dir) return;
    rewinddir(dir);
    while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        struct stat found;
        if (fstatat(fd, entry->d_name, &found, AT_SYMLINK_NOFOLLOW) != 0) continue;
        dev_files.insert({found.st_dev, found.st_ino});
        if (!S_ISDIR(found.st_mode)) continue;
        const int sub = openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        note_files(sub);
        close(sub);
    }
    closedir(dir);
}

// Removes what is in the folder open as fd, making each entry writable and
// searchable first (mode 000 included).
void empty_folder(int fd) {
    DIR* dir = fdopendir(dup(fd));
    if (!dir) return;
    rewinddir(dir);  // the duplicate shares fd's offset, left at the end by the last emptying
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        struct stat found;
        if (fstatat(fd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(found.st_mode)) {
            fchmodat(fd, name.c_str(), 0700, 0);
            const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                empty_folder(sub);
                close(sub);
            }
            unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(fd, name.c_str(), 0);
        }
    }
}

// The folder the trees are built in: a fresh one for this process, and in
// it the chains of 255-byte folders that the first byte picks from.
int top_fd = -1;
std::string top;

// The order a person counts in: the same letters first by the number after
// them, else by the bytes.
bool counts_before(const std::string& a, const std::string& b) {
    const size_t a_stem = a.find_first_of("0123456789");
    const size_t b_stem = b.find_first_of("0123456789");
    if (a.substr(0, a_stem) != b.substr(0, b_stem)) return strcmp(a.c_str(), b.c_str()) < 0;
    const unsigned long a_number = a_stem == std::string::npos ? 0 : strtoul(a.c_str() + a_stem, nullptr, 10);
    const unsigned long b_number = b_stem == std::string::npos ? 0 : strtoul(b.c_str() + b_stem, nullptr, 10);
    if (a_number != b_number) return a_number < b_number;
    return strcmp(a.c_str(), b.c_str()) < 0;
}

bool begins_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// As the list reads a file: its first 4,095 bytes; false when it cannot be
// opened or read (missing, a folder, mode 000).
bool read_start(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    const ssize_t length = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (length < 0) return false;
    text.assign(buffer, static_cast<size_t>(length));
    return true;
}

// The consoles the tree names, as the kernel's two files say them: the
// blank-separated names of "active", or where it cannot be read, each line
// of proc/consoles whose flags in parentheses hold E. A name is a tty's
// (no '/'), and the list keeps the first 16.
std::set<std::string> tree_consoles() {
    std::vector<std::string> names;
    std::string text;
    if (read_start(base + "/sys/class/tty/console/active", text)) {
        for (size_t start = text.find_first_not_of(" \t\n"); start != std::string::npos;) {
            const size_t end = std::min(text.find_first_of(" \t\n", start), text.size());
            names.push_back(text.substr(start, end - start));
            start = text.find_first_not_of(" \t\n", end);
        }
    } else if (read_start(base + "/proc/consoles", text)) {
        for (size_t start = 0; start < text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            const size_t name_end = std::min(line.find_first_of(" \t"), line.size());
            const size_t open = line.find('(', name_end);
            const size_t close = open == std::string::npos ? open : line.find(')', open);
            if (close != std::string::npos && line.substr(open, close - open).find('E') != std::string::npos)
                names.push_back(line.substr(0, name_end));
        }
    }
    std::set<std::string> consoles;
    size_t kept = 0;
    for (const std::string& name : names) {
        if (name.find('/') != std::string::npos || name.empty() || name.size() > 255 || name == "." || name == "..")
            continue;
        if (kept++ < 16) consoles.insert(name);
    }
    return consoles;
}

std::vector<std::string> lines;
void collect(const char* text) { lines.push_back(text); }

// Without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH even root meets mode 000.
void give_up_overriding_modes() {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, caps) != 0) return;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) caps[cap / 32].effective &= ~(1u << (cap % 32));
    fuzz::expect(syscall(SYS_capset, &header, caps) == 0, "capset");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    give_up_overriding_modes();
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvante_port_list_XXXXXX";
    fuzz::expect(mkdtemp(&folder[0]) != nullptr, "mkdtemp " + folder);
    top = folder;
    top_fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fuzz::expect(top_fd >= 0, "open " + top);
    atexit([] {
        empty_folder(top_fd);
        rmdir(top.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // The base: the top folder, or a chain of 255-byte folders below it.
    base = top;
    int base_fd = dup(top_fd);
    const uint8_t first = in.byte();
    for (int depth = first < 16 ? first : 0; depth > 0; --depth) {
        const std::string name(LONG_NAME, 'd');
        mkdirat(base_fd, name.c_str(), 0755);
        const int next = openat(base_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fuzz::expect(next >= 0, "the chain of folders above the tree");
        close(base_fd);
        base_fd = next;
        base += "/" + name;
    }

    Builder builder(base_fd);
    for (size_t n = 0; n < MAX_STEPS && !in.done(); ++n) builder.step(in);

    dev_files.clear();
    const int dev_fd = openat(base_fd, "dev", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dev_fd >= 0) {
        note_files(dev_fd);
        close(dev_fd);
    }
    lines.clear();
    listing = true;
    const std::string sys = base + "/sys";
    const std::string dev = base + "/dev";
    const std::string proc = base + "/proc";
    const int count = list_serial_ports({sys.c_str(), dev.c_str(), proc.c_str()}, collect);
    listing = false;
    const std::set<std::string> consoles = tree_consoles();

    fuzz::expect_same("the count", count, static_cast<long>(lines.size()));
    std::vector<std::string> ttys;
    if (DIR* dir = opendir((base + "/sys/class/tty").c_str())) {
        while (const dirent* entry = readdir(dir)) ttys.push_back(entry->d_name);
        closedir(dir);
    }
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        const std::string what = "the line \"" + fuzz::escaped(line) + "\"";
        fuzz::expect(line.find('\n') == std::string::npos, what + " holds a line feed");
        fuzz::expect(begins_with(line, "/dev/"), what + " does not begin with /dev/");
        // The name: the longest entry of /sys/class/tty that the line begins
        // with and a blank follows.
        std::string name;
        for (const std::string& tty : ttys) {
            if (tty.size() > name.size() && begins_with(line, "/dev/" + tty + " ")) name = tty;
        }
        fuzz::expect(!name.empty(), what + " names no tty of the tree");
        names.push_back(name);
        // Blanks up to the description's column, or one after a longer name.
        const size_t start = std::max<size_t>(NAME_COLUMN, 6 + name.size());
        fuzz::expect(line.size() > start && line.find_first_not_of(' ', 5 + name.size()) == start,
                     what + ": its description does not begin at column " + std::to_string(start));
        const std::string description = line.substr(start);
        bool known = begins_with(description, "USB ") || begins_with(description, "serial device (") ||
                     begins_with(description, "UART (") || begins_with(description, "serial UART at I/O ");
        for (const char* uart : UART_NAMES) known = known || begins_with(description, std::string(uart) + " UART");
        fuzz::expect(known, what + ": no description the list gives");
        // After what the port is, where the tree names it a console.
        const size_t mark = description.find(" (a system console)");
        fuzz::expect((mark != std::string::npos) == (consoles.count(name) > 0),
                     what + (consoles.count(name) ? ": a console not marked" : ": marked, and no console"));
        if (mark != std::string::npos) {
            const std::string after = description.substr(mark + 19);
            fuzz::expect(after.empty() || begins_with(after, "; also "), what + ": something after the mark");
        }
        // A port's tty has a device, as the list's rule says.
        char resolved[PATH_MAX];
        fuzz::expect(realpath((base + "/sys/class/tty/" + name + "/device").c_str(), resolved) != nullptr,
                     what + ": its tty has no device");
    }
    for (size_t i = 1; i < names.size(); ++i) {
        fuzz::expect(counts_before(names[i - 1], names[i]),
                     "\"" + fuzz::escaped(names[i - 1]) + "\" listed before \"" + fuzz::escaped(names[i]) + "\"");
    }

    close(base_fd);
    empty_folder(top_fd);
    return 0;
}
