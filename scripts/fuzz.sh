#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang under ASan and UBSan into build-fuzz/ and runs each for
# SECONDS (default 15). Each starts from its seed corpus in fuzz/corpus/<harness> (cases of the tests and
# every input a finding came from, kept there as a regression case) and from what earlier runs found
# (build-fuzz/corpus/<harness>). A finding stops the script with the input in build-fuzz/findings/.
#
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
build=${MORVIK_FUZZ_BUILD:-build-fuzz}
harnesses=(fuzz_server_files fuzz_ini fuzz_launch_argument fuzz_batch_arguments)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DMORVIK_FUZZ=ON -DMORVIK_BUILD_GUI=OFF -DMORVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${harnesses[@]}" >/dev/null
mkdir -p "$build/findings"
scratch=$(mktemp -d /tmp/morvik-fuzz-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for h in "${harnesses[@]}"; do
  mkdir -p "$build/corpus/$h"
  echo "fuzz.sh: $h for ${seconds} s"
  log=$scratch/$h.log
  status=0
  TMPDIR=$scratch "$build/fuzz/$h" -max_total_time="$seconds" -max_len=600 -len_control=0 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$h-" "$build/corpus/$h" "fuzz/corpus/$h" >"$log" 2>&1 || status=$?
  grep -E '^(stat::|#[0-9]+[[:space:]]+(DONE|INITED)|==[0-9]+==|SUMMARY|.*(Test unit written|ERROR))' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "fuzz.sh: $h found a fault (input in $build/findings)" >&2
    exit 1
  fi
done
