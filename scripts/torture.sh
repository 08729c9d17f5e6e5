#!/usr/bin/env bash
# Kills batch exports at random moments and checks what each kill leaves behind: the previous output file
# intact (or a complete new one, or none), no temporary file in the output folder, the data set usable by the
# next run and no mark "in use" left once that run ended. Not part of the test suite; it takes about a minute.
#
# usage: scripts/torture.sh [demo folder] [kills] [assets]
#        scripts/torture.sh shared [kills]      (the shared-data torture, scripts/torture-shared.sh)
#   demo folder  a demo installation made by scripts/demo.sh (default demo/)
#   kills        how many exports are killed (default 30); every third one gets SIGTERM, the rest SIGKILL
#   assets       assets added to the demo corporation's ledger for the run (default 6000)
# The build folder is build/ or MORVIK_BUILD_DIR. The demo corporation's data set is copied aside first and
# put back at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
# scripts/torture.sh shared [kills]: the shared-data receive and send (scripts/torture-shared.sh).
if [ "${1:-}" = shared ]; then
  shift
  exec bash scripts/torture-shared.sh "$@"
fi

build=$(realpath -m "${MORVIK_BUILD_DIR:-build}")
demo=$(realpath -m "${1:-demo}")
kills=${2:-30}
assets=${3:-6000}
tool="$build/tools/demo/morvik-demo"
if [ ! -f "$demo/env.sh" ]; then
  echo "torture.sh: $demo is no demo installation (make one with scripts/demo.sh)" >&2
  exit 2
fi
if [ ! -x "$tool" ]; then
  echo "torture.sh: $tool is missing (cmake --build $build --target morvik-demo)" >&2
  exit 2
fi

. "$demo/env.sh"
export="$demo/bin/morvik-export"
data="$MORVIK_COMMON_APPDATA/TolvanZaimu/data/0001"
password='kanri-2025'
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-torture.XXXXXX")
outdir="$work/out"
mkdir -p "$outdir"
cp -a "$data" "$work/saved"
restore() {
  rm -rf "$data"
  cp -a "$work/saved" "$data"
  rm -rf "$work"
}
trap restore EXIT

status_of() { # the STATUS of the data set's status file
  sed -n 's/^STATUS=\([0-9]*\).*/\1/p' "$data/tlvacc.ini" | head -n 1
}
run_export() { # out-file; the exit status of a whole run
  printf '%s\n' "$password" | "$export" --data "$data" --out "$1" --operator 10 --password-stdin \
    >"$work/last.log" 2>&1
}
complete_xml() { # a file that is a whole intermediate file
  [ -s "$1" ] && tail -c 64 "$1" | grep -q '</REPORT>'
}

echo "Building a large ledger: $assets assets added to the demo corporation ..."
"$tool" --ledger "$data/tlvacc.fdb" "$assets" --append --seed 7 | head -n 1

target="$outdir/rc25.xml"
start=$(date +%s%N)
if ! run_export "$target"; then
  echo "torture.sh: the first export failed:" >&2
  cat "$work/last.log" >&2
  exit 1
fi
took_ms=$((($(date +%s%N) - start) / 1000000))
old_sum=$(sha256sum "$target" | cut -d' ' -f1)
echo "A whole export takes ${took_ms} ms ($(stat -c %s "$target") bytes); killing $kills exports at random moments."
echo

printf '%4s  %-7s %8s %8s %5s  %-8s %-5s %-8s %-5s %s\n' kill signal after_ms stop_ms exit output temp next_run mark \
  result
failures=0
term_max_ms=0
intact=0
replaced=0
absent=0
for i in $(seq 1 "$kills"); do
  signal=KILL
  [ $((i % 3)) -eq 0 ] && signal=TERM
  delay_ms=$((RANDOM % (took_ms + 1)))
  # Every tenth kill is made with no previous file, so that "absent" is tried too.
  if [ $((i % 10)) -eq 0 ]; then rm -f "$target"; fi
  had_old=0
  [ -f "$target" ] && had_old=1
  before_sum=""
  [ "$had_old" -eq 1 ] && before_sum=$(sha256sum "$target" | cut -d' ' -f1)

  "$export" --data "$data" --out "$target" --operator 10 --password-stdin <<<"$password" \
    >"$work/killed.log" 2>&1 &
  pid=$!
  sleep "$(awk -v ms="$delay_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
  kill -s "$signal" "$pid" 2>/dev/null || true
  signalled=$(date +%s%N)
  set +e
  { wait "$pid"; } 2>/dev/null
  code=$?
  set -e
  stop_ms=$((($(date +%s%N) - signalled) / 1000000))

  ok=1
  # SIGTERM ends the run promptly, through its release.
  if [ "$signal" = TERM ]; then
    [ "$stop_ms" -gt "$term_max_ms" ] && term_max_ms=$stop_ms
    [ "$stop_ms" -gt 5000 ] && ok=0
  fi
  # The output: the old file untouched, or a complete new one, or none where there was none.
  if [ -f "$target" ]; then
    sum=$(sha256sum "$target" | cut -d' ' -f1)
    if [ "$sum" = "$before_sum" ]; then
      # The old file, or a new one of the same bytes (the run ended before the signal).
      output=intact
      intact=$((intact + 1))
    elif complete_xml "$target"; then
      output=new
      replaced=$((replaced + 1))
    else
      output=PARTIAL
      ok=0
    fi
  else
    output=absent
    absent=$((absent + 1))
    [ "$had_old" -eq 1 ] && [ "$code" -eq 0 ] && ok=0
  fi
  # Nothing but the target in the output folder.
  temp=$(find "$outdir" -mindepth 1 ! -path "$target" | wc -l)
  [ "$temp" -ne 0 ] && ok=0
  # The next run uses the data set (a mark the killed run left is cleared) and leaves it free.
  next=ok
  if ! run_export "$work/next.xml"; then
    next=FAILED
    ok=0
    cp "$work/last.log" "$work/next-failure-$i.log"
  fi
  mark=$(status_of)
  [ "$mark" != "1" ] && ok=0
  rm -f "$work/next.xml"

  result=ok
  if [ "$ok" -ne 1 ]; then
    result=FAILED
    failures=$((failures + 1))
  fi
  printf '%4d  %-7s %8d %8d %5d  %-8s %-5d %-8s %-5s %s\n' "$i" "$signal" "$delay_ms" "$stop_ms" "$code" \
    "$output" "$temp" "$next" "$mark" "$result"
  if [ "$next" = FAILED ]; then sed 's/^/        /' "$work/next-failure-$i.log"; fi
done 2> >(grep -v ' Killed ' >&2) # the shell's notes on the jobs it saw killed

echo
echo "Summary: $kills kills; output intact $intact, replaced by a complete file $replaced, absent $absent;" \
  "$failures failed checks."
echo "SIGTERM: the run ended at most ${term_max_ms} ms after the signal."
[ "$failures" -eq 0 ]
