#!/usr/bin/env bash
# Builds MORVANTE.COM, the DOS test tools, the host tests and the Linux
# build into build/, and morvante.exe for Windows into build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" "$@"

# morvante.exe: a build tree of its own, since one configure cannot use two
# compilers. Without the MinGW-w64 cross compiler, or without Wine to run
# what it builds (and no root to install them), the Windows build or its
# tests are skipped, not failed.
if want_packages "${WINDOWS_BUILD_PACKAGES[@]}"; then
    cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/windows -j "$(nproc)" "$@"
    want_packages "${WINDOWS_TEST_PACKAGES[@]}" ||
        echo "build.sh: no Wine: the tests of morvante.exe will be skipped" >&2
else
    echo "build.sh: morvante.exe not built (no MinGW-w64): its tests will be skipped" >&2
fi
