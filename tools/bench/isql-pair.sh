#!/bin/bash
# The whole morvik-export process against the database engine's own isql dumping the same six statements
# (and the company row) to a file, run in rounds one right after the other so that both meet the same load
# of the machine. Several morvik-export programs (for example an older build and a newer one) can be given;
# each round runs isql and then each of them. Prints every round and the medians of wall and processor
# time, and each program's ratio to isql.
#
#   tools/bench/isql-pair.sh <demo folder> <data folder> <operator> <password file> <rounds> \
#       <morvik-export> [<morvik-export> ...]
#
# The demo folder is one morvik-demo made (its env.sh is sourced); the data folder holds tlvacc.fdb (fill
# it with `morvik-demo --ledger <folder>/tlvacc.fdb <count> --replace`). Each program is copied beside
# the installation's AppInfo.ini, which it reads from its own folder.
set -euo pipefail

if [ $# -lt 6 ]; then
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
demo=$(realpath "$1")
data=$(realpath "$2")
operator=$3
password=$(realpath "$4")
rounds=$5
shift 5

# shellcheck disable=SC1091
. "$demo/env.sh"
export FIREBIRD="$MORVIK_RUNTIME_DIR/morvik-firebird-$(id -u)"
work=$(mktemp -d "${TMPDIR:-/tmp}/morvik-isql-pair-XXXXXX")
trap 'rm -rf "$work"' EXIT

programs=()
i=0
for exe in "$@"; do
    i=$((i + 1))
    mkdir -p "$work/bin$i"
    cp "$exe" "$work/bin$i/morvik-export"
    cp "$demo/bin/AppInfo.ini" "$work/bin$i/"
    programs+=("$work/bin$i/morvik-export")
done

db="$data/tlvacc.fdb"
# The first run makes the engine's root folder the statements below use.
"${programs[0]}" --data "$data" --out "$work/warm.xml" --operator "$operator" --password-file "$password" \
    --stand-alone >/dev/null
rm -f "$work/warm.xml"

read -r kishu kimatu < <(echo "SELECT KISHU,KIMATU FROM ACCDEF1;" |
    isql-fb -user SYSDBA -ch SJIS_0208 -q "$db" | awk 'NF == 2 && $1 ~ /^[0-9]/ { print $1, $2 }')
head1="SELECT KS.*,K.KNAME FROM KS_SISAN KS INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)"
order="ORDER BY KS.KANRI,KS.REC"
cat >"$work/dump.sql" <<EOF
SELECT KISHU,KIMATU,KAISI,SIME,SDAI_HASUU1 FROM ACCDEF1;
$head1 WHERE KS.GSHOUHOU=1 $order;
$head1 WHERE KS.GSHOUHOU=2 $order;
$head1 WHERE KS.GSHOUHOU=6 $order;
$head1 WHERE KS.GSHOUHOU=3 $order;
$head1 WHERE (KS.GSHOUHOU=5) AND (KS.SYUTODATE>='$kishu' AND KS.SYUTODATE<='$kimatu') $order;
$head1 WHERE KS.GSHOUHOU=4 $order;
EOF

# "wall user+sys" of one command.
timed() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
        cat "$work/err" >&2
        exit 1
    }
    awk '{ printf "%.3f %.3f", $1, $2 + $3 }' "$work/time"
}

echo "load before: $(uptime)"
header="round  isql wall  isql cpu"
for ((p = 1; p <= ${#programs[@]}; p++)); do header+="  exp$p wall  exp$p cpu"; done
echo "$header"
: >"$work/all"
for ((r = 1; r <= rounds; r++)); do
    rm -f "$work/dump.txt"
    line=$(timed isql-fb -user SYSDBA -ch SJIS_0208 -q -i "$work/dump.sql" -o "$work/dump.txt" "$db")
    for p in "${programs[@]}"; do
        rm -f "$work/out.xml"
        line+=" $(timed "$p" --data "$data" --out "$work/out.xml" --operator "$operator" \
            --password-file "$password" --stand-alone)"
    done
    echo "$line" >>"$work/all"
    printf '%5d' "$r"
    for v in $line; do printf ' %9s' "$v"; done
    echo
done
echo "load after: $(uptime)"
echo "dump $(stat -c %s "$work/dump.txt") bytes, file $(stat -c %s "$work/out.xml") bytes"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
columns=$((2 + 2 * ${#programs[@]}))
medians=()
for ((c = 1; c <= columns; c++)); do medians+=("$(awk -v c=$c '{ print $c }' "$work/all" | median)"); done
printf 'median'
for v in "${medians[@]}"; do printf ' %9s' "$v"; done
echo
for ((p = 1; p <= ${#programs[@]}; p++)); do
    w=${medians[$((2 * p))]} u=${medians[$((2 * p + 1))]}
    awk -v p="$p" -v w="$w" -v u="$u" -v iw="${medians[0]}" -v iu="${medians[1]}" \
        'BEGIN { printf "exp%d / isql: wall %.2fx, cpu %.2fx\n", p, w / iw, u / iu }'
done
# Ratio of the medians of each round's own ratio (robust to a round that met a burst of load).
for ((p = 1; p <= ${#programs[@]}; p++)); do
    awk -v c=$((2 * p + 1)) '{ print $c / $1 }' "$work/all" | median |
        awk -v p="$p" '{ printf "exp%d / isql, median of the rounds'"'"' wall ratios: %.2fx\n", p, $1 }'
done
