#!/usr/bin/env bash
# Makes the release files:
#   morvante_<version>_<arch>.deb   the Linux command, its manual page, README, copyright
#   morvante-<version>-dos.zip      MORVANTE.COM and MORVANTE.TXT at its root
#   morvante-<version>-dos.img      a 1.44 MB floppy image holding the same two files
#   morvante-<version>-windows.zip  morvante.exe and README.txt at its root, from
#                                   the Windows build tree DIR/windows (skipped
#                                   with a note where it was not built)
#
#   tools/release.sh [--build-dir DIR] [OUTDIR]
#
# Builds build/ first (tools/build.sh), unless --build-dir names a tree that
# is already built (the package tests use that). OUTDIR defaults to
# build/release; the files replace any earlier ones there.
set -euo pipefail
caller_dir="$PWD"
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$script")/.."
source tools/deps.sh

# A path as the caller meant it: relative to where the script was started.
from_caller() { case "$1" in /*) echo "$1" ;; *) echo "$caller_dir/$1" ;; esac; }

build_dir=
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build_dir="$(from_caller "$2")"; shift 2 ;;
        -h|--help) sed -n '2,14s/^# \{0,1\}//p' "$script"; exit 0 ;;
        -*) echo "release.sh: unknown option $1" >&2; exit 1 ;;
        *) break ;;
    esac
done
need_packages "${RELEASE_PACKAGES[@]}"
if [ -z "$build_dir" ]; then
    tools/build.sh
    build_dir=build
fi
build_dir="$(cd "$build_dir" && pwd)"
out_dir="$(from_caller "${1:-$PWD/build/release}")"
mkdir -p "$out_dir"
out_dir="$(cd "$out_dir" && pwd)"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
[ -n "$version" ] || { echo "release.sh: no project version in $build_dir/CMakeCache.txt" >&2; exit 1; }

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

# The .deb and the ZIP, from the install rules (cmake/packages.cmake).
if ! cpack --config "$build_dir/CPackConfig.cmake" -B "$out_dir" >"$stage/cpack.log" 2>&1; then
    cat "$stage/cpack.log" >&2
    exit 1
fi
rm -rf "$out_dir/_CPack_Packages"

# The floppy image: the DOS component's files, as "cmake --install" lays
# them out, copied onto a freshly formatted 1.44 MB FAT12 disk.
cmake --install "$build_dir" --component dos --prefix "$stage" >/dev/null
image="$out_dir/morvante-$version-dos.img"
rm -f "$image"
mformat -i "$image" -C -f 1440 -v MORVANTE ::
mcopy -i "$image" -m "$stage/MORVANTE.COM" "$stage/MORVANTE.TXT" ::

# The Windows ZIP: the program and its README.txt, from the Windows build
# tree tools/build.sh makes where MinGW-w64 is installed.
windows_zip="morvante-$version-windows.zip"
rm -f "$out_dir/$windows_zip"
if [ -f "$build_dir/windows/morvante.exe" ] && [ -f "$build_dir/windows/README.txt" ]; then
    mkdir "$stage/windows"
    cp "$build_dir/windows/morvante.exe" "$build_dir/windows/README.txt" "$stage/windows/"
    (cd "$stage/windows" && cmake -E tar cf "$out_dir/$windows_zip" --format=zip morvante.exe README.txt)
else
    echo "release.sh: no $windows_zip: $build_dir/windows holds no morvante.exe (MinGW-w64 missing)" >&2
    windows_zip=
fi

cd "$out_dir"
ls -l "morvante_${version}_"*.deb "morvante-$version-dos.zip" "morvante-$version-dos.img" $windows_zip |
    awk '{ printf "%10d  %s\n", $5, $NF }'
