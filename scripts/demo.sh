#!/usr/bin/env bash
# The main job: builds the program, creates the demo installation in demo/ (or the folder given) from the
# built executables and exports the demo corporation with the batch entry into demo/out/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${MORVIK_BUILD_DIR:-build}") # another build folder may be named for a second tree
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target morvik-export morvik-rendo morvik-demo morvik_server_files
# The catalogue declares the server file procedures of this module; Firebird loads it from its UDR folder.
cmake --install "$build" --component udr >/dev/null

demo=$(realpath -m "${1:-demo}")
# A folder is only replaced when it is an earlier demo installation (it has env.sh) or empty.
if [ -e "$demo" ] && [ -n "$(ls -A "$demo" 2>/dev/null)" ] && [ ! -f "$demo/env.sh" ]; then
  echo "demo.sh: $demo exists and is not a demo installation; give another folder" >&2
  exit 1
fi
rm -rf "$demo"
"$build/tools/demo/morvik-demo" "$demo" --bin-from "$build"

# The installation's folders for the programs started from here.
. "$demo/env.sh"
data="$MORVIK_COMMON_APPDATA/TolvanZaimu/data/0001"
out="$demo/out/rc25_demo_corporation.xml"
mkdir -p "$demo/out"

echo
echo "Exporting the demo corporation (株式会社みなと精機 第32期) ..."
set +e
# The demo's administrator logs in; the password goes through the standard input, never the command line.
printf '%s\n' 'kanri-2025' | "$demo/bin/morvik-export" --data "$data" --out "$out" --operator 10 --password-stdin
status=$?
set -e
if [ "$status" -ne 0 ]; then
  echo "demo.sh: morvik-export ended with status $status" >&2
  exit "$status"
fi

rows() { grep -o "<$1 line=" "$out" | wc -l; }
echo
echo "Intermediate file: $out ($(stat -c %s "$out") bytes, Shift_JIS)"
printf '  %-10s %-28s %6s\n' table schedule rows
printf '  %-10s %-28s %6s\n' HJK160119 "straight line" "$(rows TEIGAKU_MEISAI_19)"
printf '  %-10s %-28s %6s\n' HJK160219 "declining balance" "$(rows TEIRITU_MEISAI_19)"
printf '  %-10s %-28s %6s\n' HJK160419 "lease" "$(rows LEASE_MEISAI)"
printf '  %-10s %-28s %6s\n' HJK160619 "equal instalments" "$(rows KINTOUSHOUKYAKU_MEISAI)"
printf '  %-10s %-28s %6s\n' HJK160719 "small amount (this year)" "$(rows SHOUGAKU_MEISAI)"
printf '  %-10s %-28s %6s\n' HJK160819 "lump sum" "$(rows IKKATU_MEISAI)"
echo
echo "To run the programs yourself: . $demo/env.sh; then $demo/bin/morvik-export --help"
