// The termios driver's port list on directory trees laid out as sysfs and
// /dev lay out each kind of serial port: the kernel's own layout of
// /sys/class/tty links into /sys/devices, with the attribute files and the
// driver and subsystem links the list reads, and /dev's links to a port.
#include <gtest/gtest.h>
#include <stdlib.h>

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
        fs::create_directories(sys / "class" / "tty");
        fs::create_directories(dev);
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

    std::vector<std::string> list() {
        lines.clear();
        count = list_serial_ports(sys.c_str(), dev.c_str(), collect);
        return lines;
    }

    fs::path root, sys, dev;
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

TEST_F(FakeSystem, NoSysfsAtTheRootListsNothing) {
    fs::remove_all(sys);
    EXPECT_EQ(list(), std::vector<std::string>{});
    EXPECT_EQ(count, 0);
}

}  // namespace
