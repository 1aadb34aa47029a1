"""The Python that the tests and the tools share: the facts a run is judged
by, the exit statuses, the build's version, the DOSBox and Wine sessions,
the runs of the Linux command, the release files and the benchmarks'
picture. Tests (tests/) and tools (tools/) import it and never one another.

It is found through PYTHONPATH, set in one place for each side: for the
tests by add_python_test (tests/CMakeLists.txt), for the tools by
tools/python.sh. A module imports it by its full name:

    from morvante import linux_harness as h
"""

import os

# The top of the source tree.
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
