#!/usr/bin/env bash
# Builds the Debian package build/morvik_<version>_<arch>.deb (or into the folder MORVIK_BUILD_DIR names):
# the programs, the demo builder, the server file procedures, the menu entry and the manual page, laid out
# below /opt/morvik (see cmake/Packaging.cmake). Install it with `apt-get install ./build/morvik_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${MORVIK_BUILD_DIR:-build}")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the package holds; the tests are not needed for it.
cmake --build "$build" -j"$(nproc)" --target morvik-export morvik-rendo morvik-demo morvik_server_files \
  morvik_progress_clip morvik_package_files
(cd "$build" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
ls "$build"/morvik_*.deb
