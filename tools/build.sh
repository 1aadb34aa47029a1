#!/usr/bin/env bash
# Builds MORVANTE.COM, the DOS test tools, the host tests and the Linux
# build into build/, the same tests and command with the sanitizers and the
# fuzz targets into build/sanitize, morvante.exe for Windows into
# build/windows, and the Linux command for the ARM boards into build/arm64
# and build/armhf.
#
#   tools/build.sh [--release] [cmake --build option...]
#
# --release: only what the release files are made of (tools/release.sh
# asks for it): the programs and their generated files in build/,
# build/windows and the ARM trees, no tests, no sanitized tree.
#
# MORVANTE_MAINTAINER="Name <address>" in the environment sets the
# packages' maintainer in every build tree (the CMake setting of that name);
# without it each tree keeps the one it has.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
release=
if [ "${1:-}" = "--release" ]; then
    release=1
    shift
fi
settings=()
if [ -n "${MORVANTE_MAINTAINER:-}" ]; then
    settings+=("-DMORVANTE_MAINTAINER=$MORVANTE_MAINTAINER")
fi

# Which trees this machine can make is settled first, one after another
# (as root, want_packages may install what a tree lacks, and only one
# package run can hold the lock); then every tree is configured and built
# at once, each with all the cores, since no tree needs another and each
# one's build ends in a few long steps that leave cores idle.
trees=() configures=() toolchains=()
tree() {
    trees+=("$1")
    configures+=("$2")
    toolchains+=("${3:-}")
}
tree build "-DCMAKE_BUILD_TYPE=RelWithDebInfo"

# The host tests, the Linux command and the fuzz targets with the
# sanitizers (cmake/sanitize.cmake), in a tree of their own, with clang for
# libFuzzer; their tests run with the rest. Skipped, with a note, without
# clang.
if [ -n "$release" ]; then
    : # not part of a release
elif want_packages "${SANITIZE_PACKAGES[@]}"; then
    tree build/sanitize "-DMORVANTE_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo"
else
    echo "build.sh: the sanitized build not made (no clang): its tests and the fuzz targets will not run" >&2
fi

# morvante.exe: a build tree of its own, since one configure cannot use two
# compilers. Without the MinGW-w64 cross compiler, or without Wine to run
# what it builds (and no root to install them), the Windows build or its
# tests are skipped, not failed.
if want_packages "${WINDOWS_BUILD_PACKAGES[@]}"; then
    tree build/windows "-DCMAKE_BUILD_TYPE=Release" cmake/mingw-w64.cmake
    [ -n "$release" ] || want_packages "${WINDOWS_TEST_PACKAGES[@]}" ||
        echo "build.sh: no Wine: the tests of morvante.exe will be skipped" >&2
else
    echo "build.sh: morvante.exe not built (no MinGW-w64): its tests will be skipped" >&2
fi

# morvante for the ARM boards, each in a build tree of its own, the same
# way: skipped, with a note, without Debian's cross compiler or (for the
# tests) QEMU's user-mode emulation.
arm_built=
for arch in arm64 armhf; do
    case $arch in
        arm64) packages=("${ARM64_BUILD_PACKAGES[@]}") toolchain=cmake/linux-aarch64.cmake ;;
        armhf) packages=("${ARMHF_BUILD_PACKAGES[@]}") toolchain=cmake/linux-armhf.cmake ;;
    esac
    if want_packages "${packages[@]}"; then
        tree "build/$arch" "-DCMAKE_BUILD_TYPE=RelWithDebInfo" "$toolchain"
        arm_built=1
    else
        echo "build.sh: morvante for $arch not built (no ${packages[*]}): its tests will be skipped" >&2
    fi
done
if [ -n "$arm_built" ] && [ -z "$release" ]; then
    want_packages "${ARM_TEST_PACKAGES[@]}" ||
        echo "build.sh: no QEMU user-mode emulation: the ARM builds will not be run in the tests" >&2
fi

builds=()
for i in "${!trees[@]}"; do
    # A cross tree is given its toolchain file once, at its first
    # configure: the tree then includes the file itself on every configure
    # (CMakeFiles/<version>/CMakeSystem.cmake), and a CMAKE_TOOLCHAIN_FILE
    # given again goes unread, which CMake warns of.
    toolchain=()
    if [ -n "${toolchains[$i]}" ] && ! compgen -G "${trees[$i]}/CMakeFiles/*/CMakeSystem.cmake" >/dev/null; then
        toolchain=("-DCMAKE_TOOLCHAIN_FILE=${toolchains[$i]}")
    fi
    (
        # (each tree's settings are words without spaces: left unquoted)
        cmake -S . -B "${trees[$i]}" ${configures[$i]} "${toolchain[@]}" "${settings[@]}" >/dev/null
        cmake --build "${trees[$i]}" -j "$(nproc)" ${release:+--target release_files} "$@"
    ) &
    builds+=($!)
done
failed=()
for i in "${!trees[@]}"; do
    wait "${builds[$i]}" || failed+=("${trees[$i]}")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "build.sh: the build failed in ${failed[*]}" >&2
    exit 1
fi
