"""Cases of a test that each wait on a run of their own (a program's pauses,
a DOSBox session) run at once instead of one after another."""

import concurrent.futures


def side_by_side(observe, cases):
    """Calls observe(case) for every case at once, each in a thread of its
    own, and gives back a future for each, in the cases' order, all done.
    Runs that share nothing (no line, no port, no session) then overlap,
    each at its own times; the test judges each outcome afterwards in its
    own thread (future.result() raises what observe raised), one case at a
    time."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, len(cases))) as pool:
        futures = [pool.submit(observe, case) for case in cases]
    return futures
