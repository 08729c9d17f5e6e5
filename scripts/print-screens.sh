#!/usr/bin/env bash
# Pictures of the printed schedules for the README: the demo corporation's schedules printed into a PDF
# file by morvik-export --pdf, and the first sheet of each schedule rendered by pdftoppm (poppler-utils,
# installed by scripts/install-deps.sh) into docs/screens/print-<table>.png. Run by scripts/screenshots.sh;
# runs alone as well.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${MORVIK_BUILD_DIR:-build}")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target morvik-export morvik-demo >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-print-screens.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/tools/demo/morvik-demo" "$work/demo" --bin-from "$build" >/dev/null
. "$work/demo/env.sh"
printf '%s\n' 'kanri-2025' >"$work/password"
chmod 600 "$work/password"
data="$MORVIK_COMMON_APPDATA/TolvanZaimu/data/0001"
"$work/demo/bin/morvik-export" --data "$data" --out "$work/rc25.xml" --pdf "$work/rc25.pdf" \
  --operator 10 --password-file "$work/password" >/dev/null 2>"$work/messages" ||
  { cat "$work/messages" >&2; exit 1; }

mkdir -p docs/screens
rm -f docs/screens/print-*.png
pages=$(pdfinfo "$work/rc25.pdf" | awk '/^Pages:/ { print $2 }')
# A schedule's first sheet says "<table>  1 / <sheets>" at its foot.
for ((page = 1; page <= pages; page++)); do
  table=$(pdftotext -f "$page" -l "$page" -layout "$work/rc25.pdf" - | grep -oE 'HJK16[0-9]{4} +1 /' |
    awk '{ print $1 }' || true)
  if [ -n "$table" ]; then
    pdftoppm -f "$page" -l "$page" -r 110 -png -singlefile "$work/rc25.pdf" "docs/screens/print-$table"
  fi
done
ls docs/screens/print-*.png
