#!/usr/bin/env bash
# Builds the program, creates the demo installation in demo/ (or the folder given) and runs the main job:
# the batch export of the demo corporation into an intermediate file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
demo=${1:-demo}
rm -rf "$demo"
mkdir -p "$demo"
echo "demo installation: not available yet"
