#include "app/exits.h"

#include "clib/clib.h"
#include "exit_statuses.h"

BreakFlag break_seen;

void break_handler() { break_seen = true; }

void check_break_before_open() {
    if (!break_seen) return;
    if constexpr (TOOL_COMMAND)
        clib::eprintf("morvante: interrupted\n");
    else
        clib::eprintf("\nInterrupted\n");
    break_handler_remove();
    clib::exit(EXIT_INTERRUPTED);
}

void end_refused() {
    check_break_before_open();
    clib::exit(EXIT_USAGE);
}
