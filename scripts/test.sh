#!/usr/bin/env bash
# Builds and runs every test. The client-mode tests need the local Firebird server: it is started here
# when it is not running (and stopped again at the end when it was started here), and the server-side
# file procedures are installed into its plug-in folder first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/build.sh
cmake --install build --component udr >/dev/null
bash scripts/fbserver.sh start
trap 'bash "$root/scripts/fbserver.sh" stop' EXIT
cd build
ctest --output-on-failure -j"$(nproc)"
