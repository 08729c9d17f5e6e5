#!/usr/bin/env bash
# Builds and runs every test. The client-mode tests need the local Firebird server: it is started here
# when it is not running (and stopped again at the end when it was started here), and the server-side
# file procedures are installed into its plug-in folder first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/build.sh
cmake --install build --component udr >/dev/null
# The fixtures know the built-in password of the program's database user; an office's server never does.
MORVIK_DB_PASSWORD=qopzel MORVIK_DB_ALLOW_BUILTIN_PASSWORD=yes bash scripts/fbserver.sh start
trap 'bash "$root/scripts/fbserver.sh" stop' EXIT
(cd build && ctest --output-on-failure -j"$(nproc)")
# What outsiders hand the program, fuzzed for a minute in all (scripts/fuzz.sh runs longer when asked).
bash scripts/fuzz.sh 15
