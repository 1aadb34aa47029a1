// The termios driver's port list on directory trees laid out as sysfs and
// /dev lay out each kind of serial port: the kernel's own layout of
// /sys/class/tty links into /sys/devices, with the attribute files and the
// driver and subsystem links the list reads, and /dev's links to a port;
// and the system consoles, from the console tty's "active" in such a tree
// or from a /proc/consoles of the test's own, on the list and for a device
// file about to be opened.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/termios/com_termios.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines;
void collect(const char* text) { lines.push_back(text); }

class FakeSystem : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/morvante_sysfs_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        sys = root / "sys";
        dev = root / "dev";
        proc = root / "proc";
        fs::create_directories(sys / "class" / "tty");
        fs::create_directories(dev);
        fs::create_directories(proc);
        lines.clear();
    }
    void TearDown() override { fs::remove_all(root); }

    // An attribute file of a sysfs directory.
    void attribute(const fs::path& dir, const std::string& name, const std::string& value) {
        fs::create_directories(dir);
        std::ofstream(dir / name) << value << "\n";
    }
    // A link in dir called name to target, as sysfs and udev write them
    // (relative).
    void link(const fs::path& dir, const std::string& name, const fs::path& target) {
        fs::create_directories(dir);
        fs::create_symlink(target.lexically_relative(dir), dir / name);
    }
    // A device directory bound to a driver of bus.
    fs::path device(const std::string& path, const std::string& bus, const std::string& driver) {
        const fs::path dir = sys / "devices" / path;
        fs::create_directories(sys / "bus" / bus / "drivers" / driver);
        link(dir, "subsystem", sys / "bus" / bus);
        link(dir, "driver", sys / "bus" / bus / "drivers" / driver);
        return dir;
    }
    // The tty of a device: its class directory below the device, and the
    // link to it in /sys/class/tty.
    fs::path tty(const fs::path& device, const std::string& name) {
        const fs::path dir = device / "tty" / name;
        attribute(dir, "dev", "4:64");
        link(dir, "device", device);
        link(sys / "class" / "tty", name, dir);
        return dir;
    }
    // A serial core port's attributes.
    void serial_core(const fs::path& tty, int type, int io_type, const std::string& port, const std::string& irq,
                     const std::string& iomem_base) {
        attribute(tty, "type", std::to_string(type));
        attribute(tty, "io_type", std::to_string(io_type));
        attribute(tty, "port", port);
        attribute(tty, "irq", irq);
        attribute(tty, "iomem_base", iomem_base);
    }
    // Since Linux 6.5 a serial core port's device is a port device of the
    // serial-base bus below a controller device, below the hardware.
    fs::path serial_base_port(const fs::path& hardware, const std::string& name) {
        const std::string controller = name + ":0";
        const fs::path relative = hardware.lexically_relative(sys / "devices");
        device((relative / controller).string(), "serial-base", "ctrl");
        return device((relative / controller / (controller + ".0")).string(), "serial-base", "port");
    }

    // The virtual console tty, with the consoles active now.
    void active_consoles(const std::string& names) {
        const fs::path console = sys / "devices" / "virtual" / "tty" / "console";
        attribute(console, "dev", "5:1");
        attribute(console, "active", names);
        link(sys / "class" / "tty", "console", console);
    }
    // A /proc/consoles of lines as the kernel writes them.
    void proc_consoles(const std::string& text) { std::ofstream(proc / "consoles") << text; }

    SystemFiles files() const { return {sys.c_str(), dev.c_str(), proc.c_str()}; }
    std::vector<std::string> list() {
        lines.clear();
        count = list_serial_ports(files(), collect);
        return lines;
    }
    std::string console_at(const fs::path& path) const {
        const char* name = system_console_at(path.c_str(), files());
        return name ? name : "(none)";
    }

    fs::path root, sys, dev, proc;
    int count = -1;
};

TEST_F(FakeSystem, ListsEachKindOfPortOnceInNumberOrderWithWhatItIsAndWhatElseNamesIt) {
    // A PC's 16550A at COM1's address, as a 6.5 kernel lays it out, and one
    // at COM3's as earlier kernels do; the 8250 driver's ttyS1, where no
    // UART answered.
    const fs::path pnp = device("pnp0/00:04", "pnp", "serial");
    serial_core(tty(serial_base_port(pnp, "00:04"), "ttyS0"), 4, 0, "0x3F8", "4", "0x0");
    serial_core(tty(device("pnp0/00:06", "pnp", "serial"), "ttyS2"), 4, 0, "0x3E8", "4", "0x0");
    const fs::path isa = device("platform/serial8250", "platform", "serial8250");
    serial_core(tty(serial_base_port(isa, "serial8250"), "ttyS1"), 0, 0, "0x2F8", "3", "0x0");
    // An SoC's memory-mapped 16550A of another driver, and an ARM board's
    // PL011 that /dev/serial0 points at.
    const fs::path soc_uart = device("platform/fe215040.serial", "platform", "dw-apb-uart");
    serial_core(tty(serial_base_port(soc_uart, "fe215040.serial"), "ttyS10"), 4, 2, "0x0", "29", "0xFE215040");
    const fs::path pl011 = device("platform/soc/fe201000.serial", "amba", "uart-pl011");
    serial_core(tty(pl011, "ttyAMA0"), 32, 2, "0x0", "33", "0xFE201000");
    link(dev, "serial0", dev / "ttyAMA0");
    // An FTDI adapter: its tty below the usb-serial port, below the
    // interface, below the USB device with its strings.
    const fs::path ftdi = device("pci0000:00/0000:00:14.0/usb1/1-1", "usb", "usb");
    attribute(ftdi, "idVendor", "0403");
    attribute(ftdi, "idProduct", "6001");
    attribute(ftdi, "manufacturer", "FTDI");
    attribute(ftdi, "product", "FT232R USB UART");
    attribute(ftdi, "serial", "A1B2C3");
    device("pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0", "usb", "ftdi_sio");
    tty(device("pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio"), "ttyUSB0");
    link(dev / "serial" / "by-id", "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", dev / "ttyUSB0");
    // A modem-class (ACM) board with no product string: its tty right
    // below the interface.
    const fs::path board = device("pci0000:00/0000:00:14.0/usb1/1-2", "usb", "usb");
    attribute(board, "idVendor", "2341");
    attribute(board, "idProduct", "0043");
    attribute(board, "manufacturer", "Arduino (www.arduino.cc)");
    attribute(board, "serial", "8573632");
    tty(device("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "usb", "cdc_acm"), "ttyACM0");
    link(dev / "serial" / "by-id", "usb-Arduino__www.arduino.cc__0043_8573632-if00", dev / "ttyACM0");
    // Virtual terminals have no device: no serial port.
    const fs::path virtual_tty = sys / "devices" / "virtual" / "tty" / "tty0";
    attribute(virtual_tty, "dev", "4:0");
    link(sys / "class" / "tty", "tty0", virtual_tty);

    const std::vector<std::string> expected = {
        "/dev/ttyACM0  USB 2341:0043 Arduino (www.arduino.cc), serial 8573632 (cdc_acm); also "
        "/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_8573632-if00",
        "/dev/ttyAMA0  UART (uart-pl011) at memory 0xFE201000, IRQ 33; also /dev/serial0",
        "/dev/ttyS0    16550A UART at I/O 0x3F8, IRQ 4",
        "/dev/ttyS2    16550A UART at I/O 0x3E8, IRQ 4",
        "/dev/ttyS10   16550A UART (dw-apb-uart) at memory 0xFE215040, IRQ 29",
        "/dev/ttyUSB0  USB 0403:6001 FTDI FT232R USB UART, serial A1B2C3 (ftdi_sio); also "
        "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0",
    };
    EXPECT_EQ(list(), expected);
    EXPECT_EQ(count, 6);
}

TEST_F(FakeSystem, ASystemWhoseTtysAreVirtualOrUnansweredHasNoPortToList) {
    const fs::path virtual_tty = sys / "devices" / "virtual" / "tty" / "console";
    attribute(virtual_tty, "dev", "5:1");
    link(sys / "class" / "tty", "console", virtual_tty);
    const fs::path isa = device("platform/serial8250", "platform", "serial8250");
    for (int n = 0; n < 4; ++n) serial_core(tty(isa, "ttyS" + std::to_string(n)), 0, 0, "0x0", "0", "0x0");
    EXPECT_EQ(list(), std::vector<std::string>{});
    EXPECT_EQ(count, 0);
}

// A PC's two UARTs and an ARM board's PL011 that /dev/serial0 points at.
class ConsoleOnAPort : public FakeSystem {
protected:
    void SetUp() override {
        FakeSystem::SetUp();
        const fs::path pnp = device("pnp0/00:04", "pnp", "serial");
        serial_core(tty(pnp, "ttyS0"), 4, 0, "0x3F8", "4", "0x0");
        serial_core(tty(device("pnp0/00:05", "pnp", "serial"), "ttyS1"), 4, 0, "0x2F8", "3", "0x0");
        const fs::path pl011 = device("platform/soc/fe201000.serial", "amba", "uart-pl011");
        serial_core(tty(pl011, "ttyAMA0"), 32, 2, "0x0", "33", "0xFE201000");
        link(dev, "serial0", dev / "ttyAMA0");
    }
    const std::string AMA0 = "/dev/ttyAMA0  UART (uart-pl011) at memory 0xFE201000, IRQ 33";
    const std::string S0 = "/dev/ttyS0    16550A UART at I/O 0x3F8, IRQ 4";
    const std::string S1 = "/dev/ttyS1    16550A UART at I/O 0x2F8, IRQ 3";
    const std::string MARK = " (a system console)";
    const std::string ALSO = "; also /dev/serial0";
};

TEST_F(ConsoleOnAPort, TheListMarksEachActiveConsoleAfterWhatItIs) {
    // A virtual terminal and two ports; names that are no port's change
    // nothing.
    active_consoles("tty0 ttyAMA0 ttyS1 ttyprintk ../ttyS0");
    // With "active" there, /proc/consoles is not read.
    proc_consoles("ttyS0                -W- (EC p a)    4:64\n");
    EXPECT_EQ(list(), (std::vector<std::string>{AMA0 + MARK + ALSO, S0, S1 + MARK}));
}

TEST_F(ConsoleOnAPort, WithNoActiveFileTheEnabledConsolesOfProcAreMarked) {
    // Enabled (E) or not, as the kernel pads and flags them.
    proc_consoles(
        "ttyS1                -W- (EC p a)    4:65\n"
        "ttyAMA0              -W- (   p a)  204:64\n"
        "tty0                 -WU (E  p  )    4:1\n");
    EXPECT_EQ(list(), (std::vector<std::string>{AMA0 + ALSO, S0, S1 + MARK}));
}

TEST_F(ConsoleOnAPort, AnEmptyActiveFileOrNoSourceAtAllMarksNothing) {
    EXPECT_EQ(list(), (std::vector<std::string>{AMA0 + ALSO, S0, S1}));
    active_consoles("");
    proc_consoles("ttyS0                -W- (EC p a)    4:64\n");
    EXPECT_EQ(list(), (std::vector<std::string>{AMA0 + ALSO, S0, S1}));
}

// A device file about to be opened is a console by its device number,
// whatever leads to it. /dev/null (1:3) and /dev/zero (1:5) stand in for
// the ports: the tree's ttys are given their numbers.
class ConsoleAtAPath : public FakeSystem {
protected:
    void SetUp() override {
        FakeSystem::SetUp();
        struct stat found;
        ASSERT_EQ(stat("/dev/null", &found), 0);
        attribute(sys / "class" / "tty" / "ttyS0", "dev",
                  std::to_string(major(found.st_rdev)) + ":" + std::to_string(minor(found.st_rdev)));
        ASSERT_EQ(stat("/dev/zero", &found), 0);
        zero = std::to_string(major(found.st_rdev)) + ":" + std::to_string(minor(found.st_rdev));
        attribute(sys / "class" / "tty" / "ttyS1", "dev", zero);
        link(dev, "serial0", "/dev/null");
        std::ofstream(root / "plain") << "no device\n";
    }
    std::string zero;
};

TEST_F(ConsoleAtAPath, ADeviceFileIsTheActiveConsoleItsNumberIs) {
    active_consoles("tty0 ttyS0");
    EXPECT_EQ(console_at("/dev/null"), "ttyS0");
    EXPECT_EQ(console_at(dev / "serial0"), "ttyS0");  // a link to it
    EXPECT_EQ(console_at("/dev/zero"), "(none)");     // ttyS1, no console
    EXPECT_EQ(console_at(root / "plain"), "(none)");
    EXPECT_EQ(console_at(root / "missing"), "(none)");
    EXPECT_EQ(console_at(root), "(none)");
}

TEST_F(ConsoleAtAPath, WithNoActiveFileProcConsolesGivesTheEnabledOnesAndTheirNumbers) {
    // The numbers are /proc's own: ttyS0's in sysfs (/dev/null's) is not
    // asked for. A console not enabled is none.
    proc_consoles(
        "ttyS0                -W- (EC p a)    4:64\n"
        "ttyS1                -W- (   p a)    " +
        zero + "\nttyS2                -W- (E  p a)    " + zero + "\n");
    EXPECT_EQ(console_at("/dev/zero"), "ttyS2");
    EXPECT_EQ(console_at("/dev/null"), "(none)");
}

TEST_F(FakeSystem, NoSysfsAtTheRootListsNothing) {
    fs::remove_all(sys);
    EXPECT_EQ(list(), std::vector<std::string>{});
    EXPECT_EQ(count, 0);
}

}  // namespace
