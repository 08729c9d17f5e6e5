#!/usr/bin/env bash
# Pictures of every page and dialog of the wizard for the README: builds the programs, makes a demo
# installation in a temporary folder, walks the real wizard under a virtual X server (Xvfb, installed by
# scripts/install-deps.sh) and saves the PNG pictures into docs/screens/, with the first sheet of each
# printed schedule (scripts/print-screens.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${MORVIK_BUILD_DIR:-build}")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target morvik-rendo morvik-export morvik-demo morvik-guiwalk \
  morvik-selectionbench

# A fixed folder, so that the paths shown in the pictures stay the same from one run to the next.
work="${TMPDIR:-/tmp}/morvik-screens"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
"$build/tools/demo/morvik-demo" "$work/demo" --bin-from "$build" >/dev/null
# The walker reads the installation's AppInfo.ini beside itself, like morvik-rendo.
cp "$build/tools/guiwalk/morvik-guiwalk" "$work/demo/bin/"
. "$work/demo/env.sh"
printf '%s\n' 'kanri-2025' >"$work/password"
chmod 600 "$work/password"
mkdir -p "$work/demo/out" docs/screens
rm -f docs/screens/*.png
data="$MORVIK_COMMON_APPDATA/TolvanZaimu/data/0001"
walk=("$work/demo/bin/morvik-guiwalk" --operator 10 --password-file "$work/password" --data "$data")
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
# A Japanese desktop: Qt's own texts and the dates of the file dialog in Japanese. The walker's scratch files
# go into the work folder.
export LANG=ja_JP.UTF-8 TMPDIR="$work"

echo "Walking the wizard started directly ..."
env -u QT_QPA_PLATFORM "${xvfb[@]}" "${walk[@]}" --out "$work/demo/out/rc25.xml" --screens docs/screens >/dev/null
echo "Walking the wizard started by the tax-return product ..."
env -u QT_QPA_PLATFORM "${xvfb[@]}" "${walk[@]}" --screens docs/screens --screens-prefix launched- \
  -- "1,32769,1,$work/demo/out/launched.xml" >/dev/null
# Of the launched run only the pages that differ are kept.
find docs/screens -name 'launched-*' ! -name 'launched-04-*' ! -name 'launched-10-*' -delete
echo "The data selection dialog, stand-alone and client mode, the data place dialog and the shared-data server selection ..."
env -u QT_QPA_PLATFORM "${xvfb[@]}" "$build/tools/selectionbench/morvik-selectionbench" --work "$work/selection" \
  --screens docs/screens >/dev/null
echo "The printed schedules, the first sheet of each ..."
bash scripts/print-screens.sh >/dev/null
ls docs/screens
