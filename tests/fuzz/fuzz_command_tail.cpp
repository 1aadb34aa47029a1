// The DOS start-up's splitting of the command tail, over any tail: it never
// reads past the tail, never forms more arguments than CMDLINE_MAX_ARGS, and
// each argument is a piece of the tail, exactly as a second splitter written
// here from the rules (blanks and tabs separate; double quotes group and are
// dropped; the tail ends at its length or its first CR) makes it.
//
// The input's first byte says how the tail lies in memory, the rest is its
// text:
//   0  the text alone, its length the length given;
//   1  the text (126 bytes at most) and a CR after it, as DOS lays it out in
//      the PSP, the length not counting the CR;
//   2  the PSP's whole 127 bytes (the text, then blanks, letters and CRs
//      beyond it) with the input's second byte as the length byte, which may
//      say more than 127.
// Each tail is a heap block of exactly its size, as are the argument buffer
// and argv, so that AddressSanitizer stops a read or a write past any of
// them.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/cmdline.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr size_t PSP_TAIL_BYTES = 127;

// An argument as the rules make it: the piece of the tail it comes from,
// [begin, end), and its text, the piece without its quotes.
struct Piece {
    size_t begin;
    size_t end;
    std::string text;
};

// The arguments as the rules make them from text, the tail up to its end.
std::vector<Piece> split_by_the_rules(const std::string& text) {
    std::vector<Piece> pieces;
    bool in_argument = false;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == ' ' || c == '\t') && !quoted) {
            in_argument = false;
            continue;
        }
        if (!in_argument) {
            if (pieces.size() == CMDLINE_MAX_ARGS - 1) break;  // argv[0] is the program's
            pieces.push_back(Piece{i, i, ""});
            in_argument = true;
        }
        pieces.back().end = i + 1;
        if (c == '"')
            quoted = !quoted;
        else
            pieces.back().text += c;
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int layout = data[0] % 3;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t length_byte = 0;
    std::string tail;
    if (layout == 0) {
        text.resize(std::min(text.size(), PSP_TAIL_BYTES));
        tail = text;
        length_byte = text.size();
    } else if (layout == 1) {
        text.resize(std::min(text.size(), PSP_TAIL_BYTES - 1));
        tail = text + '\r';
        length_byte = text.size();
    } else {
        if (text.empty()) return 0;
        length_byte = static_cast<uint8_t>(text[0]);
        text.erase(0, 1);
        text.resize(std::min(text.size(), PSP_TAIL_BYTES));
        tail = text;
        // What an earlier, longer command line may have left beyond it.
        for (size_t i = 0; tail.size() < PSP_TAIL_BYTES; ++i) tail += " x\r"[i % 3];
    }

    // What the program may read: the tail up to its length (never more than
    // the PSP holds), and of that the part before the first CR.
    std::string readable = tail.substr(0, std::min({length_byte, tail.size(), PSP_TAIL_BYTES}));
    readable.resize(std::min(readable.size(), readable.find('\r')));

    std::unique_ptr<char[]> memory(new char[tail.size()]);
    memcpy(memory.get(), tail.data(), tail.size());
    std::unique_ptr<char[]> buffer(new char[CMDLINE_BUFFER_SIZE]);
    std::unique_ptr<char*[]> argv(new char*[CMDLINE_MAX_ARGS + 1]);
    const int argc = split_command_tail(memory.get(), static_cast<uint16_t>(length_byte), buffer.get(), argv.get());

    const std::string what = "the tail \"" + fuzz::escaped(tail) + "\" of length " + std::to_string(length_byte);
    fuzz::expect(argc >= 1 && argc <= CMDLINE_MAX_ARGS, what + ": argc " + std::to_string(argc));
    fuzz::expect(argv[argc] == nullptr, what + ": argv[argc] is not null");
    fuzz::expect_same(what + ": argv[0]", argv[0], PROGRAM_NAME);

    // Each argument lies in the buffer, after the one before it, and ends
    // there.
    const char* const buffer_end = buffer.get() + CMDLINE_BUFFER_SIZE;
    const char* free_from = buffer.get();
    std::vector<std::string> got;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        fuzz::expect(argument >= free_from && argument < buffer_end,
                     what + ": argument " + std::to_string(i) + " is not in the free part of the buffer");
        const char* nul = static_cast<const char*>(memchr(argument, '\0', buffer_end - argument));
        fuzz::expect(nul != nullptr, what + ": argument " + std::to_string(i) + " has no NUL in the buffer");
        free_from = nul + 1;
        got.emplace_back(argument, nul);
    }

    // Each is its piece of the tail. A NUL in the tail (which no shell puts
    // there, but a program starting another may) ends the argument as C
    // reads it.
    const std::vector<Piece> pieces = split_by_the_rules(readable);
    std::vector<std::string> expected;
    for (const Piece& piece : pieces) expected.push_back(piece.text.substr(0, piece.text.find('\0')));
    if (got != expected) {
        std::string got_list, expected_list;
        for (const std::string& a : got) got_list += " \"" + fuzz::escaped(a) + "\"";
        for (const Piece& piece : pieces)
            expected_list += " \"" + fuzz::escaped(piece.text) + "\" (bytes " + std::to_string(piece.begin) + " to " +
                             std::to_string(piece.end) + ")";
        fuzz::fail(what + ": the arguments\n  got     " + got_list + "\n  expected" + expected_list);
    }
    return 0;
}
