// The simulated PC's DOS: the INT 21h services a program of ours calls
// (write, get and set a vector, the version, exit), the console behind
// standard output, Ctrl-C and Ctrl-Break as BREAK OFF and BREAK ON notice
// them, critical errors at console writes, and the return of INT 23h and
// INT 24h at exit.
//
// DOS's dispatcher runs with interrupts enabled: at each call the pending
// interrupts are delivered (when the caller's IF is set) before the call
// takes effect and again after it.
#ifndef MORVANTE_SIM_DOS_H
#define MORVANTE_SIM_DOS_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/vectors.h"

namespace sim {

class Machine;

// The INT 21h functions (by their number in AH) that the model answers.
enum class DosFunction : uint8_t {
    SET_VECTOR = 0x25,
    VERSION = 0x30,
    GET_VECTOR = 0x35,
    WRITE = 0x40,
};

// The vectors DOS calls on the program's behalf: Ctrl-C and critical errors.
constexpr uint8_t DOS_BREAK_VECTOR = 0x23;
constexpr uint8_t DOS_CRITICAL_ERROR_VECTOR = 0x24;

// INT 24h's answers in AL, and the bits of AH by which DOS 3 and later say
// which of them an error allows. Bit 7 of AH is set for an error that is
// not a disk's, bit 0 for a write: both for a write to the console.
enum : uint8_t { CRITICAL_IGNORE = 0, CRITICAL_RETRY = 1, CRITICAL_ABORT = 2, CRITICAL_FAIL = 3 };
enum : uint8_t { CRITICAL_FAIL_ALLOWED = 0x08, CRITICAL_RETRY_ALLOWED = 0x10, CRITICAL_IGNORE_ALLOWED = 0x20 };
enum : uint8_t { CRITICAL_NOT_DISK = 0x80, CRITICAL_WRITING = 0x01 };

// What ending a program does on the simulated PC: it unwinds back to
// Machine::run with the return code.
struct ProgramExit {
    uint8_t status;
};

struct DosCall {
    DosFunction function;
    uint8_t al;  // the vector for the vector calls
    uint64_t time_ns;
};

class Dos {
public:
    explicit Dos(Machine& machine) : machine_(machine) {}
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // --- the services --------------------------------------------------------
    void write(const char* bytes, uint16_t length);  // function 40h on handle 1
    RealAddress get_vector(uint8_t vector);          // function 35h
    void set_vector(uint8_t vector, RealAddress handler);
    uint8_t get_version();                   // function 30h: the major version in AL
    [[noreturn]] void exit(uint8_t status);  // function 4Ch (not recorded in calls)

    // What DOS does when a program ends, however: it takes INT 23h and
    // INT 24h back from the program's PSP.
    void program_ended();

    // --- what a test sets and looks at -------------------------------------
    std::string console;         // everything written to standard output
    int console_writes = 0;      // write calls so far
    std::vector<DosCall> calls;  // every call, in order
    // Runs inside each call (given as it is recorded in calls), at the point
    // where DOS lets interrupts in before the call takes effect: lets a test
    // raise an interrupt or type a key right there.
    std::function<void(const DosCall&)> during_call;
    // Runs as each call returns, once it has taken effect (a vector set is
    // in place): the moment between one call and the program's next step.
    std::function<void(const DosCall&)> after_call;

    // The major version function 30h reports.
    uint8_t version = 5;
    // DOS's BREAK setting. With BREAK OFF a break is noticed at the next
    // console write; with BREAK ON at the next call of any kind (exit
    // excepted). A break is a Ctrl-C at the head of the BIOS's keyboard
    // buffer (DOS takes it out; one behind other keys waits for them), or
    // the flag that DOS's own INT 1Bh handler sets on Ctrl-Break. DOS then
    // echoes "^C" and calls INT 23h: a handler that returns with IRET has
    // DOS go on with the call; DOS's own ends the program with return code
    // 0.
    bool break_on = false;
    // A Ctrl-C typed now, into the BIOS's keyboard buffer; during the given
    // write call (1 = the first); or during the given call of any kind (1 =
    // the first).
    void type_ctrl_c();
    int break_at_write = 0;
    int break_at_call = 0;
    // DOS's INT 1Bh handler, which the BIOS calls for Ctrl-Break where the
    // vector still leads to it: sets the flag DOS looks at.
    void ctrl_break() { ctrl_break_flag_ = true; }

    // The given write call (1 = the first) meets a critical error (a device
    // that fails): DOS calls INT 24h with these flags in AH, beside the bits
    // of a write to a character device. Ignore has the call return as if
    // written, Fail return an error, Retry try again (and succeed); Abort,
    // and the system's own handler (the user answers Abort at its prompt),
    // end the program as function 4Ch would, with return code 0 and none of
    // its exit steps run. An answer the flags do not allow is turned into
    // Fail, a Fail not allowed into Abort; DOS 2 knows no Fail and passes no
    // flags.
    int critical_error_at_write = 0;
    uint8_t critical_error_flags = CRITICAL_FAIL_ALLOWED | CRITICAL_RETRY_ALLOWED | CRITICAL_IGNORE_ALLOWED;
    std::vector<uint8_t> critical_error_answers;  // AL from each INT 24h the program answered

private:
    void call_begin(DosFunction function, uint8_t al);
    void call_end();
    void notice_break();
    bool meet_critical_error();

    Machine& machine_;
    bool ctrl_break_flag_ = false;
};

}  // namespace sim

#endif
