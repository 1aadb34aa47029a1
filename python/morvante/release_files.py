"""The release files the package tests look at, made by tools/release.sh
from the build tree into a scratch directory (the ctest fixture
package_files does that once for all of them).

    MORVANTE_RELEASE_DIR   where the release files are
    MORVANTE_BUILD_DIR     the build tree they were made from
    MORVANTE_VERSION       the build's version (CMake's project version)
"""

import glob
import os
import subprocess

from morvante import REPO, build_version

VERSION = build_version.version()
BUILD_DIR = os.environ.get("MORVANTE_BUILD_DIR") or os.path.join(REPO, "build")
RELEASE_DIR = os.environ.get("MORVANTE_RELEASE_DIR") or os.path.join(BUILD_DIR, "release")


def architecture():
    return subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, check=True,
                          text=True).stdout.strip()


def path(name):
    """A release file by name; a missing one fails the test with what to run."""
    full = os.path.join(RELEASE_DIR, name)
    if not os.path.isfile(full):
        found = sorted(os.path.basename(p) for p in glob.glob(os.path.join(RELEASE_DIR, "*")))
        raise AssertionError("no %s in %s (found %s): run tools/release.sh" % (name, RELEASE_DIR, found))
    return full


def deb():
    return path("morvante_%s_%s.deb" % (VERSION, architecture()))


# The ARM boards' builds: Debian architecture -> (build tree inside the
# main one, toolchain file, compiler package, GNU triplet).
CROSS = {
    "arm64": ("arm64", "cmake/linux-aarch64.cmake", "g++-aarch64-linux-gnu", "aarch64-linux-gnu"),
    "armhf": ("armhf", "cmake/linux-armhf.cmake", "g++-arm-linux-gnueabihf", "arm-linux-gnueabihf"),
}


def debian_architectures():
    """This machine's architecture, then each ARM one whose build tree holds
    the command: those whose .deb release.sh makes."""
    found = [architecture()]
    for arch, (tree, _, _, _) in CROSS.items():
        if os.path.isfile(os.path.join(BUILD_DIR, tree, "morvante")):
            found.append(arch)
    return found


def cross_missing(arch):
    """Why the ARM architecture's .deb is not made here, or None."""
    tree, _, package, _ = CROSS[arch]
    if os.path.isfile(os.path.join(BUILD_DIR, tree, "morvante")):
        return None
    return "no %s build in %s (tools/build.sh makes it where %s is installed)" % (arch, BUILD_DIR, package)


def deb_name(arch):
    return "morvante_%s_%s.deb" % (VERSION, arch)


def deb_for(arch):
    return path(deb_name(arch))


def dos_zip():
    return path("morvante-%s-dos.zip" % VERSION)


def freedos_zip():
    return path("MORVANTE.ZIP")


def dos_image():
    return path("morvante-%s-dos.img" % VERSION)


def source_archive():
    return path("morvante-%s.tar.gz" % VERSION)


def built(relative):
    """A file of the build tree, as the build made it."""
    with open(os.path.join(BUILD_DIR, relative), "rb") as f:
        return f.read()
