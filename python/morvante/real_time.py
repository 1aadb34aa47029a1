"""The real-time start: a process the tests time (DOSBox, the wineserver
and morvante.exe under Wine) run at the lowest real-time priority where
this process may give it (root, or CAP_SYS_NICE), so that a busy host does
not keep it waiting while a deadline passes. Elsewhere it runs as it is
started, and the timed tests' controls and probes say when the machine
could not keep time.

A process at that priority keeps its core for as long as it does not
wait, against every ordinary process and every real-time one of the same
priority alike. So a process whose start does work nobody times (DOSBox's
start-up screen spins for 0.6 s) is raised only once that is over
(raise_to_lowest_real_time), not started so."""

import os

REAL_TIME_POLICY = getattr(os, "SCHED_FIFO", None)
REAL_TIME_PRIORITY = 1


def lowest_real_time_priority():
    """Run in a process before it starts (preexec_fn): the lowest real-time
    priority where this process may give it, else the ordinary one."""
    if REAL_TIME_POLICY is None:
        return
    try:
        os.sched_setscheduler(0, REAL_TIME_POLICY, os.sched_param(REAL_TIME_PRIORITY))
    except OSError:
        pass  # not allowed here: the ordinary priority


def raise_to_lowest_real_time(pid):
    """Every thread of the running process pid to the lowest real-time
    priority where this process may give it (threads it makes later take
    their maker's); nothing where it may not, or where pid has ended."""
    if REAL_TIME_POLICY is None:
        return
    try:
        threads = [int(tid) for tid in os.listdir("/proc/%d/task" % pid)]
    except OSError:
        return  # ended
    for tid in threads:
        try:
            os.sched_setscheduler(tid, REAL_TIME_POLICY, os.sched_param(REAL_TIME_PRIORITY))
        except OSError:
            pass  # not allowed here, or the thread has ended
