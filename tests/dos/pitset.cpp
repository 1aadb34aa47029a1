// PITSET.COM, a test tool (not shipped): PITSET [<mode 2|3> <reload 0-65535>]
//
// With arguments, sets the 8254's channel 0 (the system timer, IRQ0) to that
// mode and reload (0 means 65536), as a BIOS or a resident program would
// leave it: "PITSET 2 0" for mode 2 at 18.2 Hz, "PITSET 2 1193" for 1 kHz,
// "PITSET 3 0" for the BIOS's own state. Then, or with no arguments only,
// prints one line with channel 0's mode and access as the 8254's read-back
// status gives them and port 61h's bits 0-1 (channel 2's gate and the
// speaker data bit), for example:
//   CH0 MODE=3 ACCESS=3 GATE2=0 SPEAKER=0
// Touches neither channel 2 nor port 61h. Exit status 0, or 1 for wrong
// arguments.
#include "clib/clib.h"
#include "hardware/pit_8254.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "tests/dos/tool_text.h"

namespace {
[[noreturn]] void usage() {
    clib::printf("usage: PITSET [<mode 2|3> <reload 0-65535>]\n");
    clib::exit(1);
}

void set_channel0(uint8_t mode, uint16_t reload) {
    // The three writes belong together: a handler that latched channel 0
    // between them would take the place of the second byte.
    cpu_disable_interrupts();
    port_out(PIT_CONTROL, PIT_SELECT_CHANNEL0 | PIT_ACCESS_LOW_HIGH | mode);
    port_out(PIT_CHANNEL0, static_cast<uint8_t>(reload & 0xFF));
    port_out(PIT_CHANNEL0, static_cast<uint8_t>(reload >> 8));
    cpu_enable_interrupts();
}

int16_t bit(uint8_t value, uint8_t mask) { return (value & mask) ? 1 : 0; }
}  // namespace

void program_main(int argc, char** argv) {
    if (argc == 3) {
        uint32_t mode;
        uint32_t reload;
        if (!parse_unsigned(argv[1], 1, mode) || (mode != 2 && mode != 3) || !parse_unsigned(argv[2], 5, reload) ||
            reload > 0xFFFF)
            usage();
        set_channel0(mode == 2 ? PIT_MODE_2 : PIT_MODE_3, static_cast<uint16_t>(reload));
    } else if (argc != 1) {
        usage();
    }

    port_out(PIT_CONTROL, PIT_SELECT_READ_BACK | PIT_READ_BACK_NO_COUNT | PIT_READ_BACK_CHANNEL0);
    const uint8_t status = port_in(PIT_CHANNEL0);
    const uint8_t controls = port_in(SYSTEM_CONTROL_PORT);
    int16_t mode = static_cast<int16_t>((status & PIT_MODE_MASK) >> PIT_MODE_SHIFT);
    if (mode >= 6) mode = static_cast<int16_t>(mode - 4);  // 110 and 111 are modes 2 and 3
    clib::printf("CH0 MODE=%d ACCESS=%d GATE2=%d SPEAKER=%d\n", mode, (status & PIT_ACCESS_MASK) >> 4,
                 bit(controls, SYSCTL_TIMER2_GATE), bit(controls, SYSCTL_SPEAKER_DATA));
    clib::exit(0);
}

// PITSET never points INT 23h at the program's break entry, so this never
// runs; the interrupt entries every DOS program links need it.
void break_handler() { clib::exit(3); }
