#!/usr/bin/env bash
# Builds everything and runs every test: the host tests on the simulated PC,
# the end-to-end tests that run the real MORVANTE.COM in DOSBox, the tests of
# the Linux build and of the release packages, and in the same ctest the
# host and Linux tests again on the sanitized build (build/sanitize) and its
# fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${DOSBOX_PACKAGES[@]}" "${LINUX_TEST_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}" "${SOURCE_CHECK_PACKAGES[@]}" "${SANITIZE_PACKAGES[@]}"
tools/build.sh
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
