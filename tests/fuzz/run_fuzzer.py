#!/usr/bin/env python3
"""run_fuzzer.py FUZZER SEEDS RUN SECONDS

Runs the libFuzzer target FUZZER for SECONDS from the seed corpus SEEDS (a
folder of the source tree, only read; SEEDS.dict beside it, where there is
one, gives libFuzzer words to try). Everything the run writes goes to the
folder RUN, made afresh: the inputs it found (RUN/corpus) and the input of
a failure (RUN/failure-*), which the output names. The target's own
temporary files go to a folder of their own (TMPDIR), removed afterwards. Prints how many inputs
ran in how long, and exits with the fuzzer's status: nonzero when a check
or a sanitizer failed, or when an input ran over 10 s.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile


def main(argv):
    if len(argv) != 5:
        raise SystemExit(__doc__)
    fuzzer, seeds, run, seconds = argv[1], argv[2], argv[3], int(argv[4])
    if not os.path.isdir(seeds) or not os.listdir(seeds):
        raise SystemExit("run_fuzzer.py: no seed corpus in %s" % seeds)
    shutil.rmtree(run, ignore_errors=True)
    corpus = os.path.join(run, "corpus")
    os.makedirs(corpus)
    command = [fuzzer, "-max_total_time=%d" % seconds, "-print_final_stats=1", "-timeout=10",
               "-artifact_prefix=%s/failure-" % run]
    dictionary = seeds.rstrip("/") + ".dict"
    if os.path.exists(dictionary):
        command.append("-dict=%s" % dictionary)
    # New inputs go to the first folder; the seeds are only read.
    command += [corpus, seeds]
    print(" ".join(command), flush=True)
    # A target's own temporary files (the port list's trees) go to a folder
    # of the run's own, in memory where the system has /dev/shm, and go with
    # it however the run ends.
    scratch = tempfile.mkdtemp(prefix="morvante_fuzz_", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                errors="backslashreplace", env=dict(os.environ, TMPDIR=scratch))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if result.returncode == 0:
        # The progress lines say nothing once the run has passed.
        sys.stdout.writelines(line for line in result.stdout.splitlines(True) if not line.startswith("#"))
    else:
        sys.stdout.write(result.stdout)
    runs = re.search(r"^stat::number_of_executed_units: (\d+)$", result.stdout, re.M)
    done = re.search(r"Done (\d+) runs in (\d+) second", result.stdout)
    if runs:
        took = " in %s s" % done.group(2) if done else ""
        print("%s: %s inputs run%s, %d in the corpus" % (os.path.basename(fuzzer), runs.group(1), took,
                                                        len(os.listdir(corpus))))
    return result.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
