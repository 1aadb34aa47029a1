"""The real-time start: a process the tests time (DOSBox, the wineserver
and morvante.exe under Wine) started at the lowest real-time priority
where this process may give it (root, or CAP_SYS_NICE), so that a busy
host does not keep it waiting while a deadline passes. Elsewhere it runs
as it is started, and the timed tests' controls and probes say when the
machine could not keep time."""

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
