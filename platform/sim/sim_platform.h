// The simulated PC (sim/) with the program on it, as the host tests run it:
// the program's entry point loaded, and its interrupt entries bound at the
// addresses com_isr_entry_address() and the others give. Every seam function
// of platform/os.h and platform/pc.h acts on the machine constructed last.
#ifndef MORVANTE_SIM_PLATFORM_H
#define MORVANTE_SIM_PLATFORM_H

#include <string>

#include "sim/machine.h"

// Where the program's entries sit in its code segment on the simulated PC.
constexpr uint16_t PROGRAM_SEGMENT = 0x1F00;
constexpr sim::RealAddress ISR_ENTRY = {PROGRAM_SEGMENT, 0x0180};
constexpr sim::RealAddress BREAK_ENTRY = {PROGRAM_SEGMENT, 0x01A0};
constexpr sim::RealAddress CRITICAL_ERROR_ENTRY = {PROGRAM_SEGMENT, 0x01C0};
constexpr sim::RealAddress CTRL_BREAK_ENTRY = {PROGRAM_SEGMENT, 0x01E0};

class ProgramPc : public sim::Machine {
public:
    ProgramPc();

    // Runs the program from a DOS command tail, through the start-up's
    // parsing (platform/pc/cmdline.h), as DOS would start it.
    int run_command_tail(const std::string& tail);
};

#endif
