#include "app/exits.h"

#include "app/texts.h"
#include "clib/clib.h"
#include "exit_statuses.h"

BreakFlag break_seen;

void break_handler() { break_seen = true; }

void check_break_before_open() {
    if (!break_seen) return;
    clib::eprintf("%s", form(INTERRUPTED_BEFORE_OPEN));
    break_handler_remove();
    clib::exit(EXIT_INTERRUPTED);
}

void end_refused() {
    check_break_before_open();
    clib::exit(EXIT_USAGE);
}
