// CRITERR.COM, a test tool (not shipped):
//   CRITERR <write 1-99> PROBE [/2] [/A] <program> [args]
//   CRITERR <write 1-99> <AH hex> [/2] [/A] <program> [args]
//
// Runs the program (its full path: C:\MORVANTE.COM) with the arguments that
// follow, and at the program's <write>-th console write (INT 21h function
// 40h) calls whatever INT 24h then holds, as DOS calls its critical-error
// handler (criterr_hook.s):
//   PROBE     once for each combination of the answers AH can allow (bit
//             3 Fail, 4 Retry, 5 Ignore), AH's other bits those of a write
//             to a character device (81h); the write then goes on as usual.
//   <AH hex>  once, as for a device that fails that write: AH as given, DI
//             02h (not ready), BP:SI the header of a character device PRN.
//             Then the write is ignored, retried, failed or the program
//             aborted, as DOS 3 and later do with the answer: an answer
//             that AH does not allow becomes Fail (for Ignore and Retry)
//             or Abort (for Fail); one above 3 is taken as Abort.
//   /2        the program is told DOS 2.11 (function 30h), and the answer
//             is taken as DOS 2 takes it: it knows no Fail and never looks
//             at AH's bits 3-5, so 0 ignores, 1 retries and anything else
//             aborts.
//   /A        until the program sets one of its own, INT 24h holds a
//             stand-in for DOS's own handler as a user answering its prompt
//             with A would have it: Abort. (DOSBox's own gives AL back as it
//             found it.)
// An Abort ends the program as function 4Ch does, with status 0.
//
// It prints, before the program runs and after it has ended:
//   CRITERR: at write <n>: PROBE                  (or: raise AH=<hh> DI=0002)
//   ... the program's own output ...
//   CRITERR: HANDLER=<ssss>:<oooo> PSP=<pppp>     (or: write <n> never came)
//   CRITERR: AH=<hh> AL=<hh> CHANGED=<registers>  (PROBE: eight lines)
//   CRITERR: AH=<hh> AL=<hh> DONE=<IGNORE|RETRY|ABORT|FAIL>  (raise: one)
//   CRITERR: child status <s>                     (and: ended abnormally,
//                                                  type <t>, before it)
// HANDLER is INT 24h at that write, PSP the program's own segment: the
// handler is the program's when their segments agree (a .COM has one).
// AL is the answer; CHANGED lists the registers that came back other than
// they went in, AL aside: "-" for none (AH BX CX DX SI DI BP DS ES SP).
// Exit status: the program's; 255 for wrong arguments or a failed EXEC.
#include "clib/clib.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "tests/dos/tool_exec.h"
#include "tests/dos/tool_memory.h"
#include "tests/dos/tool_text.h"

extern "C" void criterr_int21_hook();
extern "C" void criterr_abort_answer();
// criterr_hook.s's settings and findings.
// DOS's INT 21h handler, offset then segment, as a far jump reads it.
extern "C" uint16_t criterr_old_int21[2];
extern "C" uint16_t criterr_write_number;
extern "C" uint8_t criterr_raise;
extern "C" uint8_t criterr_dos2;
extern "C" uint8_t criterr_raise_ah;
extern "C" uint16_t criterr_raise_di;
extern "C" uint8_t criterr_outcome[5];
extern "C" uint8_t criterr_probe_ah[8];
extern "C" uint16_t criterr_probe_entry[10];
extern "C" uint16_t criterr_probe_after[8][10];
extern "C" uint8_t criterr_seen;
extern "C" uint16_t criterr_handler_offset;
extern "C" uint16_t criterr_handler_segment;
extern "C" uint16_t criterr_psp;
extern "C" uint8_t criterr_answer;
extern "C" uint8_t criterr_done;

namespace {
constexpr int STATUS_CRITERR_FAILED = 255;
constexpr uint8_t DOS_VECTOR = 0x21;
constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;

// INT 24h's AH: bit 7 an error not on a disk, bit 0 while writing; bits 3-5
// the answers DOS allows.
constexpr uint8_t AH_CHARACTER_DEVICE_WRITE = 0x81;
constexpr uint8_t AH_FAIL_ALLOWED = 0x08;
constexpr uint8_t AH_RETRY_ALLOWED = 0x10;
constexpr uint8_t AH_IGNORE_ALLOWED = 0x20;
constexpr uint16_t DI_NOT_READY = 0x0002;

// The answers in AL.
constexpr uint8_t IGNORE = 0, RETRY = 1, ABORT = 2, FAIL = 3;
const char* const ANSWER_NAMES[4] = {"IGNORE", "RETRY", "ABORT", "FAIL"};

// The registers in criterr_probe_entry and _after, in that order.
const char* const REGISTER_NAMES[10] = {"AX", "BX", "CX", "DX", "SI", "DI", "BP", "DS", "ES", "SP"};
// What the probe loads, AX's low byte into AL: none a handler could
// produce by accident. SP is filled in by the hook.
constexpr uint16_t PROBE_ENTRY[9] = {0x00A5, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888};

[[noreturn]] void usage() {
    clib::printf("usage: CRITERR <write 1-99> PROBE|<AH hex> [/2] [/A] <program> [args]\n");
    clib::exit(STATUS_CRITERR_FAILED);
}

// What DOS makes of an answer to an error that allows the answers in ah.
uint8_t outcome(uint8_t answer, uint8_t ah, bool dos2) {
    if (dos2) return answer == IGNORE || answer == RETRY ? answer : ABORT;
    const uint8_t failed = (ah & AH_FAIL_ALLOWED) ? FAIL : ABORT;
    switch (answer) {
        case IGNORE: return (ah & AH_IGNORE_ALLOWED) ? IGNORE : failed;
        case RETRY: return (ah & AH_RETRY_ALLOWED) ? RETRY : failed;
        case FAIL: return failed;
        default: return ABORT;
    }
}

// What the command line asks for.
struct Request {
    uint16_t write;  // the program's console write that meets the error, 1 the first
    bool probing;    // PROBE, else an error raised with ah
    uint8_t ah;
    bool dos2;          // /2
    bool abort_before;  // /A
    int program;        // argv's index of the program's path
};

Request read_arguments(int argc, char** argv) {
    Request request{};
    uint32_t write = 0;
    uint32_t ah = 0;
    if (argc < 4 || !parse_unsigned(argv[1], 2, write) || write == 0) usage();
    request.write = static_cast<uint16_t>(write);
    request.probing = clib::same_text(argv[2], "PROBE");
    if (!request.probing && !parse_hex(argv[2], 2, ah)) usage();
    request.ah = static_cast<uint8_t>(ah);
    int program = 3;
    for (; program < argc && argv[program][0] == '/'; ++program) {
        if (clib::same_text(argv[program], "/2"))
            request.dos2 = true;
        else if (clib::same_text(argv[program], "/A"))
            request.abort_before = true;
        else
            usage();
    }
    if (program >= argc) usage();
    request.program = program;
    return request;
}

// CRITERR's first line: what it is about to do.
void print_plan(const Request& request) {
    char text[11], ah_text[5], di_text[5];
    clib::printf("CRITERR: at write %s: ", decimal(request.write, text));
    if (request.probing)
        clib::printf("PROBE");
    else
        clib::printf("raise AH=%s DI=%s", hex(request.ah, 2, ah_text), hex(DI_NOT_READY, 4, di_text));
    clib::printf("%s%s\n", request.dos2 ? " as DOS 2.11" : "", request.abort_before ? " with Abort from INT 24h" : "");
}

// The hook's settings (criterr_hook.s), before INT 21h leads to it.
void arm_hook(const Request& request) {
    criterr_write_number = request.write;
    criterr_raise = request.probing ? 0 : 1;
    criterr_dos2 = request.dos2 ? 1 : 0;
    criterr_raise_ah = request.ah;
    criterr_raise_di = DI_NOT_READY;
    for (uint8_t answer = 0; answer < 5; ++answer) criterr_outcome[answer] = outcome(answer, request.ah, request.dos2);
    for (int i = 0; i < 8; ++i)
        criterr_probe_ah[i] =
            static_cast<uint8_t>(AH_CHARACTER_DEVICE_WRITE | ((i & 1) ? AH_FAIL_ALLOWED : 0) |
                                 ((i & 2) ? AH_RETRY_ALLOWED : 0) | ((i & 4) ? AH_IGNORE_ALLOWED : 0));
    for (int r = 0; r < 9; ++r) criterr_probe_entry[r] = PROBE_ENTRY[r];
}

FarAddress own_routine(void (*routine)()) {
    return FarAddress{code_segment(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(routine))};
}

// Runs the program with INT 21h leading to the hook and, with /A, INT 24h
// to the Abort answer until the program sets its own; both vectors are put
// back once it has ended.
void run_hooked(const Request& request, int argc, char** argv) {
    char text[11];
    // The program gets the memory past CRITERR's stack.
    uint16_t kept;
    if (!shrink_own_block(kept)) {
        clib::printf("CRITERR: cannot shrink its own block to %s paragraphs\n", decimal(kept, text));
        clib::exit(STATUS_CRITERR_FAILED);
    }
    const FarAddress dos_critical_error = dos_get_vector(CRITICAL_ERROR_VECTOR);
    if (request.abort_before) dos_set_vector(CRITICAL_ERROR_VECTOR, own_routine(criterr_abort_answer));
    const FarAddress dos = dos_get_vector(DOS_VECTOR);
    criterr_old_int21[0] = dos.offset;
    criterr_old_int21[1] = dos.segment;
    dos_set_vector(DOS_VECTOR, own_routine(criterr_int21_hook));
    const uint16_t error = tool_exec(argv[request.program], request.program + 1, argc, argv);
    dos_set_vector(DOS_VECTOR, dos);
    dos_set_vector(CRITICAL_ERROR_VECTOR, dos_critical_error);
    if (error != 0) {
        clib::printf("CRITERR: EXEC failed, DOS error %s\n", decimal(error, text));
        clib::exit(STATUS_CRITERR_FAILED);
    }
}

// The eight probes: each AH, the answer, and the registers that changed.
void print_probe_results() {
    char ah_text[5], al_text[5];
    for (int i = 0; i < 8; ++i) {
        const uint16_t* after = criterr_probe_after[i];
        clib::printf("CRITERR: AH=%s AL=%s CHANGED=", hex(criterr_probe_ah[i], 2, ah_text),
                     hex(after[0] & 0xFF, 2, al_text));
        bool any = false;
        if ((after[0] >> 8) != criterr_probe_ah[i]) {
            clib::printf("AH");
            any = true;
        }
        for (int r = 1; r < 10; ++r) {
            if (after[r] == criterr_probe_entry[r]) continue;
            clib::printf("%s%s", any ? "," : "", REGISTER_NAMES[r]);
            any = true;
        }
        clib::printf("%s\n", any ? "" : "-");
    }
}

// What the hook found at the write: whose handler INT 24h held and what it
// answered; or that the write never came.
void print_findings(const Request& request) {
    char text[11];
    if (!criterr_seen) {
        clib::printf("CRITERR: write %s never came\n", decimal(request.write, text));
        return;
    }
    char segment_text[5], offset_text[5], psp_text[5];
    clib::printf("CRITERR: HANDLER=%s:%s PSP=%s\n", hex(criterr_handler_segment, 4, segment_text),
                 hex(criterr_handler_offset, 4, offset_text), hex(criterr_psp, 4, psp_text));
    if (request.probing) {
        print_probe_results();
        return;
    }
    char ah_text[5], al_text[5];
    clib::printf("CRITERR: AH=%s AL=%s DONE=%s\n", hex(criterr_raise_ah, 2, ah_text), hex(criterr_answer, 2, al_text),
                 ANSWER_NAMES[criterr_done]);
}

// CRITERR ends with the program's status, saying first how the program
// ended where that was not normally.
[[noreturn]] void exit_as_the_program() {
    char text[11];
    const uint16_t status = dos_child_status();
    const int16_t how = static_cast<int16_t>(status >> 8);
    if (how != 0) clib::printf("CRITERR: child ended abnormally, type %d\n", how);
    clib::printf("CRITERR: child status %s\n", decimal(status & 0xFF, text));
    clib::exit(status & 0xFF);
}
}  // namespace

void program_main(int argc, char** argv) {
    const Request request = read_arguments(argc, argv);
    print_plan(request);
    arm_hook(request);
    run_hooked(request, argc, argv);
    print_findings(request);
    exit_as_the_program();
}

// CRITERR never points INT 23h at the program's break entry, so this never
// runs; the interrupt entries every DOS program links need it.
void break_handler() { clib::exit(3); }
