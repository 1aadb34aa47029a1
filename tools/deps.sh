#!/usr/bin/env bash
# Sourced by the tools: makes sure the Debian packages a step needs are
# installed. As root it installs what is missing; otherwise it stops and
# names the packages to install. The Python tools come here too
# (tools/morvante_line.py), so that every tool installs alike: run as
# "tools/deps.sh PACKAGE...", it is need_packages on its own.

# need_packages PACKAGE... : each one checked with dpkg. Stops the script,
# status 1, when one is missing and cannot be installed. A package that a
# dpkg or apt run at work now is installing (unpacked, half-configured, its
# triggers running) is not missing: that run is waited for, and the
# package asked after again.
need_packages() {
    local missing=() coming=()
    local pkg
    for pkg in "$@"; do
        case "$(package_state "$pkg")" in
            installed) ;;
            coming) coming+=("$pkg") ;;
            *) missing+=("$pkg") ;;
        esac
    done
    if [ ${#coming[@]} -gt 0 ]; then
        wait_for_dpkg_run "${coming[@]}"
        for pkg in "${coming[@]}"; do
            [ "$(package_state "$pkg")" = installed ] || missing+=("$pkg")
        done
    fi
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

# package_state PACKAGE : "installed" (its triggers may be pending: dpkg
# counts it installed), "coming" (on its way in: selected for install and
# unpacked, half-configured or not there yet, while a dpkg or apt run holds
# the database), or "missing".
package_state() {
    case "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" in
        "install ok installed" | "install ok triggers-pending" | "install ok triggers-awaited") echo installed ;;
        "install ok "*) if [ -n "$(dpkg_run)" ]; then echo coming; else echo missing; fi ;;
        *) echo missing ;;
    esac
}

# dpkg_run : the process id of the dpkg or apt run that holds the dpkg
# database now, or nothing. dpkg holds the database's "lock" for its whole
# run, its triggers too; apt holds "lock-frontend" across the dpkg runs it
# makes. Both are fcntl locks, which /proc/locks shows to any user. The
# database is DPKG_ADMINDIR's where that is set, as for dpkg itself.
dpkg_run() {
    local lock dev inode file
    for lock in lock-frontend lock; do
        read -r dev inode < <(stat -c '%D %i' "${DPKG_ADMINDIR:-/var/lib/dpkg}/$lock" 2>/dev/null) || continue
        dev=$((16#$dev))
        # The device as the kernel writes it there: major:minor, in hex.
        file="$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff | (dev >> 32) & ~0xfff)) \
            $((dev & 0xff | (dev >> 12) & ~0xff)) "$inode")"
        awk -v file="$file" '$2 == "POSIX" && $6 == file { print $5; found = 1; exit }
            END { exit !found }' /proc/locks && return 0
    done
    return 0
}

# wait_for_dpkg_run PACKAGE... : waits while a dpkg or apt run holds the
# database (the one installing PACKAGE...), five minutes at most, as
# apt-get waits for the lock below.
wait_for_dpkg_run() {
    local run said= deadline=$((SECONDS + 300))
    while run="$(dpkg_run)" && [ -n "$run" ] && [ $SECONDS -lt $deadline ]; do
        if [ -z "$said" ]; then
            echo "Waiting for the dpkg run (process $run) that is installing $* ..." >&2
            said=1
        fi
        sleep 0.2
    done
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
