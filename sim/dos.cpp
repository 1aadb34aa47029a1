#include "sim/dos.h"

#include "sim/machine.h"

namespace sim {

void Dos::call_begin(DosFunction function, uint8_t al) {
    calls.push_back({function, al, machine_.now_ns()});
    if (static_cast<int>(calls.size()) == break_at_call) type_ctrl_c();
    if (during_call) during_call(calls.back());
    machine_.let_interrupts_in();
    if (break_on) notice_break();
}

void Dos::call_end() {
    machine_.let_interrupts_in();
    if (after_call) after_call(calls.back());
}

void Dos::type_ctrl_c() { machine_.bios.type_ctrl_c(); }

void Dos::notice_break() {
    uint16_t key = 0;
    const bool ctrl_c = machine_.bios.peek_key(key) && (key & 0xFF) == (KEY_CTRL_C & 0xFF);
    if (!ctrl_c && !ctrl_break_flag_) return;
    if (ctrl_c) machine_.bios.take_key(key);
    ctrl_break_flag_ = false;
    console += "^C\r\n";
    const Routine* handler = machine_.vectors.routine_for(DOS_BREAK_VECTOR);
    if (!handler) throw ProgramExit{0};  // DOS's own break handling ends the program
    Registers registers;
    machine_.call_routine(*handler, registers);
}

bool Dos::meet_critical_error() {
    const bool knows_fail = version >= 3;
    const uint8_t flags = knows_fail ? critical_error_flags : 0;
    // The system's own handler asks the user; the answer that gives the
    // port back to nobody is Abort.
    uint8_t answer = CRITICAL_ABORT;
    if (const Routine* handler = machine_.vectors.routine_for(DOS_CRITICAL_ERROR_VECTOR)) {
        Registers registers;
        registers.ah = static_cast<uint8_t>(CRITICAL_NOT_DISK | CRITICAL_WRITING | flags);
        machine_.call_routine(*handler, registers);
        answer = registers.al;
        critical_error_answers.push_back(answer);
    }
    if (knows_fail) {
        if ((answer == CRITICAL_IGNORE && !(flags & CRITICAL_IGNORE_ALLOWED)) ||
            (answer == CRITICAL_RETRY && !(flags & CRITICAL_RETRY_ALLOWED)))
            answer = CRITICAL_FAIL;
        if (answer == CRITICAL_FAIL && !(flags & CRITICAL_FAIL_ALLOWED)) answer = CRITICAL_ABORT;
    } else if (answer > CRITICAL_ABORT) {
        answer = CRITICAL_ABORT;  // DOS 2 has nothing else for it
    }
    switch (answer) {
        case CRITICAL_RETRY: return true;    // the device takes it this time
        case CRITICAL_IGNORE: return false;  // returns as if written
        case CRITICAL_FAIL: return false;    // returns an error
        default: throw ProgramExit{0};       // Abort
    }
}

void Dos::write(const char* bytes, uint16_t length) {
    ++console_writes;
    if (console_writes == break_at_write) type_ctrl_c();
    call_begin(DosFunction::WRITE, 0);
    // Console output is where DOS looks for a Ctrl-C whatever BREAK says:
    // before it writes.
    notice_break();
    const bool written = console_writes != critical_error_at_write || meet_critical_error();
    if (written) console.append(bytes, length);
    call_end();
}

RealAddress Dos::get_vector(uint8_t vector) {
    call_begin(DosFunction::GET_VECTOR, vector);
    const RealAddress found = machine_.vectors.get(vector);
    call_end();
    return found;
}

void Dos::set_vector(uint8_t vector, RealAddress handler) {
    call_begin(DosFunction::SET_VECTOR, vector);
    machine_.vectors.set(vector, handler);
    call_end();
}

uint8_t Dos::get_version() {
    call_begin(DosFunction::VERSION, 0);
    call_end();
    return version;
}

void Dos::exit(uint8_t status) { throw ProgramExit{status}; }

void Dos::program_ended() {
    machine_.vectors.set(DOS_BREAK_VECTOR, system_vector(DOS_BREAK_VECTOR));
    machine_.vectors.set(DOS_CRITICAL_ERROR_VECTOR, system_vector(DOS_CRITICAL_ERROR_VECTOR));
}

}  // namespace sim
