// Whole runs of the program on the simulated PC: what a run prints and puts
// on the line, and the state every ending must leave the port in.
#ifndef MORVANTE_TESTS_RUN_FIXTURE_H
#define MORVANTE_TESTS_RUN_FIXTURE_H

#include <string>
#include <vector>

#include "app/exits.h"
#include "tests/host/sim_fixture.h"
#include "version.h"

// The version is the build's (CMake's project version); the rest of each
// text is written out here.
const std::string BANNER = "*****   MORVANTE ver " MORVANTE_VERSION "   *****\r\n";
const std::vector<uint8_t> PACKETS = {0x24, 0x46, 0x44, 0x80, 0x00, 0x04, 0x24, 0x52, 0x20,
                                      0x02, 0x03, 0x04, 0x24, 0x24, 0x24, 0x00, 0x00, 0x00};

inline std::string sent_line(int port) { return "Sent '$ $ $' to serial port " + std::to_string(port) + ".\r\n"; }
// The usage and range messages, each as it follows the banner.
const std::string USAGE = "\r\nDOS cmd format: 'MORVANTE p', p=Serial Port, 1 to 4\r\n   such as 'MORVANTE 1'\r\n";
const std::string RANGE = "\r\nCOM port out of range, must be 1, 2, 3 or 4\r\n";

class RunPc : public SimPc {
protected:
    // The program's statics start at zero in every run, as the start-up
    // leaves them; a run that saw a break must not hand it on to the next
    // test in the same process.
    RunPc() { break_seen = false; }
    ~RunPc() override { break_seen = false; }

    // One run of the program, loaded afresh as DOS loads it: its statics
    // zero, as the start-up leaves them, whatever an earlier run of the same
    // test left there. The PC keeps its own state from run to run.
    int run_program(const std::vector<std::string>& args) {
        std::memset(static_cast<void*>(&com_state), 0, sizeof com_state);
        break_seen = false;
        return pc.run(args);
    }

    // What reached COM<n>'s line once the UART has finished what it held
    // (THR and the shift register go on by themselves after the close).
    std::vector<uint8_t> line_when_done(int com_index) {
        pc.run_for(20 * MS);
        return line_values(com_index);
    }

    // True when the run touched no COM port and no 8259A register.
    bool port_untouched() const {
        for (const sim::PortAccess& a : pc.accesses)
            if (!timer_port(a.port)) return false;
        return true;
    }
};

#endif
