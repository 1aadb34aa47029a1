"""Runs one of the Linux test files on the command built for an ARM board,
under QEMU's user-mode emulation, called directly (not through binfmt) with
the target's libraries from Debian's cross packages:

    run_emulated.py ARCH TEST_FILE [unittest arguments]

ARCH is arm64 or armhf; the program is MORVANTE_LINUX (ctest passes the
build tree's). The test file runs as it does for this machine's build, with
MORVANTE_EMULATOR naming the emulator command (linux_harness puts it before
the program). Without the program, the emulator or the target's libraries
it exits with status 77, which ctest reports as skipped, saying why."""

import os
import shutil
import subprocess
import sys

SKIP_STATUS = 77
# Debian architecture -> (QEMU's name for the processor, GNU triplet).
TARGETS = {"arm64": ("aarch64", "aarch64-linux-gnu"), "armhf": ("arm", "arm-linux-gnueabihf")}


def skip(reason):
    print("skipped: %s" % reason)
    sys.exit(SKIP_STATUS)


def main(argv):
    if len(argv) < 3 or argv[1] not in TARGETS:
        sys.exit(__doc__)
    arch, test_file = argv[1], argv[2]
    cpu, triplet = TARGETS[arch]
    program = os.environ.get("MORVANTE_LINUX", "")
    if not os.access(program, os.X_OK):
        skip("no %s build of morvante at %r (tools/build.sh makes it where g++-%s is installed)"
             % (arch, program, triplet))
    emulator = shutil.which("qemu-%s-static" % cpu) or shutil.which("qemu-%s" % cpu)
    if not emulator:
        skip("no qemu-%s-static or qemu-%s (Debian package qemu-user-static or qemu-user)" % (cpu, cpu))
    libraries = "/usr/%s" % triplet
    if not os.path.isdir(os.path.join(libraries, "lib")):
        skip("no %s libraries in %s (Debian package libc6-%s-cross)" % (arch, libraries, arch))
    environment = dict(os.environ, MORVANTE_EMULATOR="%s -L %s" % (emulator, libraries))
    return subprocess.run([sys.executable, test_file] + argv[3:], env=environment).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
