"""The far end of a serial line as a pseudo-terminal: the program opens the
slave side by its path (the Linux command), or Wine opens it behind a COM
port (windows_harness), and a thread (or a process of its own) reads the
master side, stamping each read with the monotonic clock.

The master side has the bytes only once a kernel worker at ordinary priority
has passed them on, so on a busy machine its stamps come late however fast
the reader is; where the question is the program's own schedule, a run is
judged by its write log (write_log) instead."""

import os
import select
import subprocess
import sys
import termios
import threading
import time

# The master side's reader when it runs as a process of its own: each read
# as a line of its monotonic stamp and the bytes in hex, after a first line
# that says it is reading.
READER_PROCESS = r"""
import os, sys, time
fd = int(sys.argv[1])
sys.stdout.write("reading\n")
sys.stdout.flush()
while True:
    data = os.read(fd, 4096)
    sys.stdout.write("%r %s\n" % (time.monotonic(), data.hex()))
    sys.stdout.flush()
"""


class Line:
    """A pseudo-terminal pair and the reader of its master side.

    The test keeps the slave open too: to look at and set its termios, and
    so that the pair lives on when the program closes its side. With
    reader_process the master is read by a process of its own
    (reader_pid), which a test may stop and continue; otherwise by a thread
    of the test's."""

    def __init__(self, reader_process=False):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.reads = []  # (monotonic seconds, bytes), in order
        self._changed = threading.Condition()
        self._stop = False
        self._reader = None
        if reader_process:
            self._reader = subprocess.Popen([sys.executable, "-c", READER_PROCESS, str(self.master)],
                                            pass_fds=(self.master,), stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE)
            if self._reader.stdout.readline() != b"reading\n":
                raise AssertionError("the reader process did not start")
            self.reader_pid = self._reader.pid
        self._thread = threading.Thread(target=self._take_reports if reader_process else self._read, daemon=True)
        self._thread.start()

    def _received(self, stamp, data):
        with self._changed:
            self.reads.append((stamp, data))
            self._changed.notify_all()

    def _read(self):
        while not self._stop:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            data = os.read(self.master, 4096)
            self._received(time.monotonic(), data)

    def _take_reports(self):
        for report in self._reader.stdout:
            stamp, data = report.split()
            self._received(float(stamp), bytes.fromhex(data.decode()))

    def data(self):
        with self._changed:
            return b"".join(d for _, d in self.reads)

    def wait_for(self, count, timeout=5.0):
        """Waits until count bytes have arrived; False if they did not in time."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while sum(len(d) for _, d in self.reads) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._changed.wait(left)
            return True

    def settle(self, seconds=0.1):
        """Gives bytes still on their way time to arrive, then returns them all."""
        time.sleep(seconds)
        return self.data()

    def arrival(self, index):
        """When the read that brought byte number index came in."""
        with self._changed:
            seen = 0
            for stamp, data in self.reads:
                seen += len(data)
                if index < seen:
                    return stamp
        raise AssertionError("byte %d never arrived" % index)

    def termios(self):
        return termios.tcgetattr(self.slave)

    def _stop_reading(self):
        self._stop = True
        if self._reader:
            self._reader.kill()
            self._reader.wait()
        self._thread.join()
        if self._reader:
            self._reader.stdout.close()

    def hang_up(self):
        """The far end goes away in mid-run: the master side closed, the
        slave kept open by the test."""
        self._stop_reading()
        os.close(self.master)
        self.master = None

    def close(self):
        if self.master is not None:
            self.hang_up()
        os.close(self.slave)
