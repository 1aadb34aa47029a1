#!/usr/bin/env bash
# tools/format.sh [--check]
# Formats every C++ source and header of the project (those git tracks, in
# a checkout) with the root's .clang-format (clang-format 14, Debian's
# package clang-format). With --check it changes nothing and fails, naming
# the places, where a file is not formatted so: the test "format" runs that.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${SOURCE_CHECK_PACKAGES[@]}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find app clib hardware platform serial sim tests tools -name '*.cpp' -o -name '*.h' | sort)
fi
if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run -Werror "${files[@]}"
    echo "format.sh: ${#files[@]} files formatted as .clang-format says"
else
    clang-format -i "${files[@]}"
fi
