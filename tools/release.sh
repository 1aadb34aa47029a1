#!/usr/bin/env bash
# Makes the release files:
#   morvante_<version>_<arch>.deb   for this machine's architecture (amd64): the
#                                   Linux command, its manual page, a short
#                                   README, the changelog and the copyright file
#   morvante_<version>_arm64.deb    the same for the ARM boards, from the build
#   morvante_<version>_armhf.deb    trees DIR/arm64 and DIR/armhf (each skipped
#                                   with a note where it was not built)
#   morvante-<version>-dos.zip      MORVANTE.COM, MORVANTE.TXT and FILE_ID.DIZ
#   MORVANTE.ZIP                    the FreeDOS package: APPINFO\MORVANTE.LSM,
#                                   BIN\MORVANTE.COM, DOC\MORVANTE\MORVANTE.TXT
#   morvante-<version>-dos.img      a 1.44 MB floppy image with the DOS ZIP's files
#   morvante-<version>-windows.zip  morvante.exe and README.txt, from the build
#                                   tree DIR/windows (skipped with a note where
#                                   it was not built)
#   morvante-<version>.tar.gz       the sources, which build and make these same
#                                   files with no git: the tracked files (in a
#                                   tree unpacked from it, those its MANIFEST
#                                   lists), with a MANIFEST and the release's
#                                   SOURCE_DATE_EPOCH
#   SHA256SUMS                      the SHA-256 of each of those, for sha256sum -c
#
#   tools/release.sh [--build-dir DIR] [OUTDIR]
#
# Builds what the files are made of first (tools/build.sh --release, which
# takes MORVANTE_MAINTAINER from the environment), unless --build-dir names a
# tree that is already built (the package tests use that). OUTDIR defaults to build/release; the files
# replace any earlier ones there.
#
# The same sources give the same bytes on every run and every machine: each
# file's time is SOURCE_DATE_EPOCH, by default the one the source archive
# wrote into the tree it was unpacked from, in a git clone the time of the
# last commit, and otherwise the newest release's date in NEWS; names go
# into the archives in order, with fixed modes and owners; the floppy's
# volume serial number is the version's.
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
        -h|--help) sed -n '2,35s/^# \{0,1\}//p' "$script"; exit 0 ;;
        -*) echo "release.sh: unknown option $1" >&2; exit 1 ;;
        *) break ;;
    esac
done

# Nothing of this machine in the files: not its umask, its time zone (FAT
# and ZIP times are local ones) or its language.
umask 022
export TZ=UTC LC_ALL=C
# A git clone of its own, not a folder inside some other repository.
git_clone=
[ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] && git_clone=1
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    # The archive's own file comes first: a packager may keep the unpacked
    # tree in a repository of their own, whose commits are not the release.
    if [ -f SOURCE_DATE_EPOCH ]; then
        SOURCE_DATE_EPOCH="$(cat SOURCE_DATE_EPOCH)"
    elif [ -n "$git_clone" ]; then
        SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
    else
        SOURCE_DATE_EPOCH="$(date -d "$(sed -n 's/^[0-9][0-9.]* (\([0-9-]*\))$/\1/p' NEWS | head -1)" +%s)"
    fi
fi
export SOURCE_DATE_EPOCH

need_packages "${RELEASE_PACKAGES[@]}"
if [ -z "$build_dir" ]; then
    tools/build.sh --release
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

# What an earlier run left goes first: SHA256SUMS lists this run's files.
rm -f "$out_dir"/morvante_"$version"_*.deb "$out_dir/morvante-$version-dos.zip" "$out_dir/MORVANTE.ZIP" \
      "$out_dir/morvante-$version-dos.img" "$out_dir/morvante-$version-windows.zip" \
      "$out_dir/morvante-$version.tar.gz" "$out_dir/SHA256SUMS"
made=()

# The .debs, from the install rules (cmake/packages.cmake): this machine's
# from the build tree, the ARM boards' from theirs.
for tree in "$build_dir" "$build_dir/arm64" "$build_dir/armhf"; do
    if [ ! -f "$tree/CPackConfig.cmake" ] || [ ! -f "$tree/morvante" ]; then
        echo "release.sh: no .deb from $tree: not built (no cross compiler for it)" >&2
        continue
    fi
    if ! cpack --config "$tree/CPackConfig.cmake" -B "$stage/deb" >"$stage/cpack.log" 2>&1; then
        cat "$stage/cpack.log" >&2
        exit 1
    fi
    for deb in "$stage"/deb/*.deb; do
        mv "$deb" "$out_dir/"
        made+=("$(basename "$deb")")
    done
    rm -rf "$stage/deb"
done

# The DOS files as "cmake --install" lays them out, each file with the
# release's time (mcopy -m keeps it on the floppy).
for component in dos freedos; do
    cmake --install "$build_dir" --component $component --prefix "$stage/$component" >/dev/null
    find "$stage/$component" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
done
python3 tools/make_zip.py --dos-names "$out_dir/morvante-$version-dos.zip" "$stage/dos"
python3 tools/make_zip.py --dos-names "$out_dir/MORVANTE.ZIP" "$stage/freedos"
made+=("morvante-$version-dos.zip" MORVANTE.ZIP)

# The floppy image: the DOS ZIP's files on a freshly formatted 1.44 MB FAT12
# disk. Its volume serial number is the version: 0001-0800 for 1.8, 0001-0803
# for 1.8.3.
IFS=. read -r major minor patch _ <<<"$version.0.0"
serial="$(printf '%04X%02X%02X' "$major" "$minor" "$patch")"
image="$out_dir/morvante-$version-dos.img"
mformat -i "$image" -C -f 1440 -v MORVANTE -N "$serial" ::
mcopy -i "$image" -m "$stage"/dos/* ::
made+=("morvante-$version-dos.img")

# The Windows ZIP: the program and its README.txt, from the Windows build
# tree tools/build.sh makes where MinGW-w64 is installed.
windows_zip="morvante-$version-windows.zip"
if [ -f "$build_dir/windows/morvante.exe" ] && [ -f "$build_dir/windows/README.txt" ]; then
    mkdir "$stage/windows"
    cp "$build_dir/windows/morvante.exe" "$build_dir/windows/README.txt" "$stage/windows/"
    python3 tools/make_zip.py "$out_dir/$windows_zip" "$stage/windows"
    made+=("$windows_zip")
else
    echo "release.sh: no $windows_zip: $build_dir/windows holds no morvante.exe (MinGW-w64 missing)" >&2
fi

# The sources, for a packager: what this tree was built from, which builds
# and makes these files again where there is no git. Only git or the
# MANIFEST of an earlier archive can tell the sources from anything else in
# the tree.
source_archive="morvante-$version.tar.gz"
if [ -n "$git_clone" ] || [ -f MANIFEST ]; then
    python3 tools/make_source_archive.py . "$out_dir/$source_archive" "morvante-$version"
    made+=("$source_archive")
else
    echo "release.sh: no $source_archive: this tree is no git clone and has no MANIFEST to list its sources" >&2
fi

cd "$out_dir"
mapfile -t made < <(printf '%s\n' "${made[@]}" | sort)
sha256sum "${made[@]}" >SHA256SUMS
ls -l "${made[@]}" SHA256SUMS | awk '{ printf "%10d  %s\n", $5, $NF }'
