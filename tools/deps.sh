#!/usr/bin/env bash
# Sourced by the tools: makes sure the Debian packages a step needs are
# installed. As root it installs what is missing; otherwise it stops and
# names the packages to install. The Python tools come here too
# (tools/morvante_line.py), so that every tool installs alike: run as
# "tools/deps.sh PACKAGE...", it is need_packages on its own.

# need_packages PACKAGE... : each one checked with dpkg. Stops the script,
# status 1, when one is missing and cannot be installed.
need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        # A package whose triggers another apt run has yet to finish is
        # installed all the same.
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null |
            grep -Eq "^install ok (installed|triggers-pending|triggers-awaited)$" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
        echo "Installing ${missing[*]} ..." >&2
        # A fresh machine may have no package lists yet: update first then,
        # and once more if the install fails on stale lists.
        if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
            apt-get -o DPkg::Lock::Timeout=300 update -qq >/dev/null || true
        fi
        if ! apt_get_install "${missing[@]}" && ! { apt-get -o DPkg::Lock::Timeout=300 update -qq >/dev/null && apt_get_install "${missing[@]}"; }; then
            echo "apt-get could not install ${missing[*]}" >&2
            exit 1
        fi
    else
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# apt_get_install PACKAGE... : apt-get install, asking nothing; its errors
# are shown. Where another apt or dpkg run holds the lock (a package being
# configured meanwhile is not "installed" yet), it waits for that run to end
# instead of failing at once.
apt_get_install() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq "$@" >/dev/null
}

# want_packages PACKAGE... : as need_packages, but for what only some steps
# need: returns nonzero, after naming what is missing, instead of stopping
# the script.
want_packages() {
    (need_packages "$@") 2>&1 | sed 's/^/note: /' >&2
    local status=${PIPESTATUS[0]}
    return "$status"
}

# The packages for building MORVANTE.COM and the host tests (python3 makes
# what the build takes from NEWS).
BUILD_PACKAGES=(cmake g++ binutils make libgtest-dev python3)
# The packages for running the program in DOSBox.
DOSBOX_PACKAGES=(dosbox python3)
# The packages the tests of the Linux build need beyond python3: strace, to
# see that the port list opens no device.
LINUX_TEST_PACKAGES=(strace)
# The packages for building morvante.exe for Windows, and for running it
# under Wine in its tests (Debian's wine64 alone has no wine command).
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64)
WINDOWS_TEST_PACKAGES=(wine wine64)
# The packages for building the Linux command for the ARM boards (build/arm64
# and build/armhf), and for running what they build under QEMU's user-mode
# emulation in their tests.
ARM64_BUILD_PACKAGES=(g++-aarch64-linux-gnu)
ARMHF_BUILD_PACKAGES=(g++-arm-linux-gnueabihf)
ARM_TEST_PACKAGES=(qemu-user-static)
# The packages for the sanitized build (build/sanitize, cmake/sanitize.cmake)
# and its fuzz targets: clang, with the sanitizers' and libFuzzer's
# libraries.
SANITIZE_PACKAGES=(clang libclang-rt-dev)
# The package for checking the sources' formatting (tools/format.sh and the
# test "format").
SOURCE_CHECK_PACKAGES=(clang-format)
# The packages for making the release files (tools/release.sh) and for
# their tests: dpkg-shlibdeps for the .deb's Depends, python3 for the ZIPs,
# mtools for the floppy image, groff and man-db to check and read the
# manual page, lintian to check the .debs, python3-pefile to read the
# Windows program's resources.
RELEASE_PACKAGES=(dpkg-dev python3 mtools groff man-db lintian python3-pefile)

# Run rather than sourced: need_packages for the packages given.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    need_packages "$@"
fi
