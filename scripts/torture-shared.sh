#!/usr/bin/env bash
# Kills shared-data receives and sends at random moments and checks what each kill leaves behind: the
# working copy and the server copy each the old or the new complete copy (checksums of the database files of
# the data set and its two members), the marks (status files, the catalogue's KYOYULOCK) agreeing with the
# copies once the next run has rolled the killed transfer back or completed it, and that next run's own
# transfer succeeding. Then a send onto a share on a small tmpfs that fills during the copy, and a server
# folder removed during a receive and during a send. Run as: scripts/torture.sh shared [kills]
#
# The data set is the demo's shared data set made consolidated (two members) and padded to over 300 MB; the
# demo installation is made in a scratch folder and removed at the end. The build folder is build/ or
# MORVIK_BUILD_DIR (morvik-shared, morvik-demo, morvik-export, morvik-rendo built).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${MORVIK_BUILD_DIR:-build}")
kills=${1:-50}
for t in tools/sharedrun/morvik-shared tools/demo/morvik-demo morvik-export morvik-rendo; do
  if [ ! -x "$build/$t" ]; then
    echo "torture.sh shared: $build/$t is missing (cmake --build $build --target $(basename "$t"))" >&2
    exit 2
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvik-shared-torture.XXXXXX")
mounted=""
cleanup() {
  if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

demo="$scratch/demo"
"$build/tools/demo/morvik-demo" "$demo" --bin-from "$build" >"$scratch/demo.log" 2>&1
cp "$build/tools/sharedrun/morvik-shared" "$demo/bin/"
. "$demo/env.sh"
data="$MORVIK_COMMON_APPDATA/TolvanZaimu/data"
work="$data/0006"
share="$demo/server/TlvShare"
server="$share/sv0001"
password='kanri-2025'
files="tlvacc.fdb BUNSAN01/tlvacc.fdb BUNSAN02/tlvacc.fdb"

echo "Making the shared data set consolidated (two members) and padding it to over 300 MB ..."
cp -a "$data/0005/BUNSAN01" "$data/0005/BUNSAN02" "$server/"
sed -i 's/^GASSANKBN=0\r$/GASSANKBN=1\r/' "$server/tlvacc.ini"
gfix -user SYSDBA -write async "$server/tlvacc.fdb"
isql-fb -q -user SYSDBA "$server/tlvacc.fdb" >/dev/null <<'EOF'
CREATE TABLE TORTURE_PADDING (ID INTEGER, B BLOB SUB_TYPE 0);
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 10000) DO BEGIN
  INSERT INTO TORTURE_PADDING VALUES (:I, RPAD('', 32000, 'x') || :I); I = I + 1; END END^
SET TERM ; ^
COMMIT;
EOF
gfix -user SYSDBA -write sync "$server/tlvacc.fdb"
echo "The data set: $(du -sm "$server" | cut -f1) MB in $server"

shared() { # action: the exit status of a whole run; its output in $scratch/last.log
  printf '%s\n' "$password" | "$demo/bin/morvik-shared" "$1" --work "$work" --operator 10 --password-stdin \
    >"$scratch/last.log" 2>&1
}
sums() { # folder: the checksums of the data set's database files, "absent" without the folder
  local f out=""
  if [ ! -d "$1" ]; then
    echo absent
    return
  fi
  for f in $files; do
    if [ -f "$1/$f" ]; then out="$out$(sum_of "$1/$f")/"; else out="${out}-/"; fi
  done
  echo "$out"
}
sum_of() { # file: its checksum, kept while the file (inode, size, time of change) is the same
  local key sum
  key=$(stat -c '%d:%i:%s:%.9Z' "$1")
  sum=$(grep -m1 "^$key " "$scratch/sums" 2>/dev/null | cut -d' ' -f2 || true)
  if [ -z "$sum" ]; then
    sum=$(sha256sum "$1" | cut -c1-16)
    echo "$key $sum" >>"$scratch/sums"
  fi
  echo "$sum"
}
marks() { # the state line of morvik-shared
  shared state >/dev/null || true
  tail -n 1 "$scratch/last.log"
}
touch_member() { # database: one asset more, so that the new copy differs from the old one
  "$build/tools/demo/morvik-demo" --ledger "$1" 1 --append --seed "$RANDOM" >/dev/null
}
leftovers() { # temporary names or journals left beside either copy
  find "$data" "$share" -maxdepth 1 \( -name '.*.~*' -o -name '.*.transfer' \) | wc -l
}
received_marks="KYOYULOCK=1 WORK_SHARE=2 SERVER_SHARE=2 SERVER_STATUS=1 WORK_STATUS=1"
stored_marks="KYOYULOCK=0 WORK_SHARE=1 SERVER_SHARE=1 SERVER_STATUS=1 WORK_STATUS=1"
ensure() { # received|stored: brings the data set there with an untimed transfer
  local m
  m=$(marks)
  if [ "$1" = received ] && [ "$m" != "$received_marks" ]; then shared receive || true; fi
  if [ "$1" = stored ] && [ "${m%% *}" = "KYOYULOCK=1" ]; then shared send || true; fi
}

# The times of an untimed receive and send, for the kill moments.
start=$(date +%s%N)
shared receive
receive_ms=$((($(date +%s%N) - start) / 1000000))
start=$(date +%s%N)
shared send
send_ms=$((($(date +%s%N) - start) / 1000000))
echo "A whole receive takes ${receive_ms} ms, a send ${send_ms} ms (each with its login); killing each $kills times."
echo

cases=0
lost=0
partial=0
stuck=0
printf '%4s  %-8s %8s  %-8s %-8s %-9s %s\n' case kind after_ms work server marks result

# check kind label old_w new_w old_s new_s: one case's verdict after the kill, the recovery and the next run
check() {
  local kind=$1 label=$2 old_w=$3 new_w=$4 old_s=$5 new_s=$6 w s m verdict=ok wstate sstate mstate=ok
  w=$(sums "$work")
  s=$(sums "$server")
  wstate=old
  [ "$w" = "$new_w" ] && [ "$w" != "$old_w" ] && wstate=new
  if [ "$w" != "$old_w" ] && [ "$w" != "$new_w" ]; then
    if [ "$w" = absent ]; then wstate=LOST lost=$((lost + 1)); else wstate=PARTIAL partial=$((partial + 1)); fi
    verdict=FAILED
  fi
  sstate=old
  [ "$s" = "$new_s" ] && [ "$s" != "$old_s" ] && sstate=new
  if [ "$s" != "$old_s" ] && [ "$s" != "$new_s" ]; then
    if [ "$s" = absent ]; then sstate=LOST lost=$((lost + 1)); else sstate=PARTIAL partial=$((partial + 1)); fi
    verdict=FAILED
  fi
  # The next run finds what the killed one left and rolls it back or completes it.
  shared recover || true
  m=$(marks)
  w=$(sums "$work")
  s=$(sums "$server")
  if [ "$m" = "$received_marks" ]; then
    # Received: the working copy is the server's; a send that was rolled back left the server copy old.
    [ "$kind" = receive ] && [ "$w" != "$s" ] && mstate=STUCK
    [ "$kind" = send ] && [ "$s" != "$old_s" ] && mstate=STUCK
  elif [ "$m" = "$stored_marks" ]; then
    [ "$kind" = send ] && [ "$w" != "$s" ] && mstate=STUCK
    [ "$kind" = receive ] && [ "$w" != "$old_w" ] && mstate=STUCK
  else
    mstate=STUCK
  fi
  [ "$(leftovers)" -eq 0 ] || mstate=STUCK
  # ... and its own transfer works.
  if [ "$mstate" = ok ]; then
    if [ "$kind" = receive ]; then ensure received; [ "$(marks)" = "$received_marks" ] || mstate=STUCK; fi
    if [ "$kind" = send ]; then ensure stored; [ "$(marks)" = "$stored_marks" ] || mstate=STUCK; fi
  fi
  if [ "$mstate" != ok ]; then
    stuck=$((stuck + 1))
    verdict=FAILED
    echo "        marks after the recovery: $m" >&2
  fi
  cases=$((cases + 1))
  printf '%4d  %-8s %8s  %-8s %-8s %-9s %s\n' "$cases" "$kind" "$label" "$wstate" "$sstate" "$mstate" "$verdict"
}

killed() { # action ms: the transfer killed with SIGKILL after ms
  printf '%s\n' "$password" | "$demo/bin/morvik-shared" "$1" --work "$work" --operator 10 --password-stdin \
    >"$scratch/killed.log" 2>&1 &
  local pid=$!
  sleep "$(awk -v ms="$2" 'BEGIN { printf "%.3f", ms / 1000 }')"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

for i in $(seq 1 "$kills"); do
  # Receive: another computer sent a changed member meanwhile.
  ensure stored
  touch_member "$server/BUNSAN01/tlvacc.fdb"
  old_w=$(sums "$work")
  old_s=$(sums "$server")
  ms=$((RANDOM % (receive_ms + 1)))
  killed receive "$ms"
  check receive "$ms" "$old_w" "$old_s" "$old_s" "$old_s"

  # Send: the working copy was worked on.
  ensure received
  touch_member "$work/BUNSAN02/tlvacc.fdb"
  old_w=$(sums "$work")
  old_s=$(sums "$server")
  ms=$((RANDOM % (send_ms + 1)))
  killed send "$ms"
  check send "$ms" "$old_w" "$old_w" "$old_s" "$old_w"
done 2> >(grep -v ' Killed ' >&2)

# A share on a small tmpfs that fills during the send: the server copy stays whole, nothing is sent.
ensure received
touch_member "$work/BUNSAN02/tlvacc.fdb"
old_w=$(sums "$work")
old_s=$(sums "$server")
size_mb=$(($(du -sm "$server" | cut -f1) + 60))
cp -a "$server" "$scratch/sv0001.saved"
if mount -t tmpfs -o "size=${size_mb}m" tmpfs "$share" 2>/dev/null; then
  mounted="$share"
  cp -a "$scratch/sv0001.saved" "$server"
  verdict=ok
  if shared send; then verdict=FAILED; fi
  grep -q '空き容量' "$scratch/last.log" || verdict=FAILED
  w=$(sums "$work")
  s=$(sums "$server")
  if [ "$w" != "$old_w" ]; then verdict=FAILED lost=$((lost + 1)); fi
  if [ "$s" != "$old_s" ]; then verdict=FAILED partial=$((partial + 1)); fi
  if [ "$(marks)" != "$received_marks" ] || [ "$(leftovers)" -ne 0 ]; then verdict=FAILED stuck=$((stuck + 1)); fi
  cases=$((cases + 1))
  printf '%4d  %-8s %8s  %-8s %-8s %-9s %s\n' "$cases" send "full" old old ok "$verdict"
  umount "$share"
  mounted=""
  rm -rf "$server"
  cp -a "$scratch/sv0001.saved" "$server"
else
  echo "      (no tmpfs could be mounted: the full-disk case needs root)"
fi
rm -rf "$scratch/sv0001.saved"

# The server folder removed during a receive, and during a send (which makes it again).
for kind in receive send; do
  if [ "$kind" = receive ]; then ensure stored; else ensure received; fi
  old_w=$(sums "$work")
  old_s=$(sums "$server")
  cp -a "$server" "$scratch/sv0001.saved"
  printf '%s\n' "$password" | "$demo/bin/morvik-shared" "$kind" --work "$work" --operator 10 --password-stdin \
    >"$scratch/removed.log" 2>&1 &
  pid=$!
  sleep 0.8
  # The transfer may write into the folder while it goes.
  rm -rf "$server" 2>/dev/null || rm -rf "$server"
  wait "$pid" || true
  w=$(sums "$work")
  s=$(sums "$server")
  verdict=ok
  wstate=old
  if [ "$w" != "$old_w" ]; then
    wstate=new
    if [ "$kind" = send ] || [ "$w" != "$old_s" ]; then
      wstate=PARTIAL verdict=FAILED partial=$((partial + 1))
    fi
  fi
  # The server copy is gone by the user's hand, or the send made it anew.
  sstate=absent
  if [ "$s" != absent ]; then
    sstate=new
    if [ "$s" != "$old_w" ]; then sstate=PARTIAL verdict=FAILED partial=$((partial + 1)); fi
  fi
  shared recover || true
  [ "$(leftovers)" -eq 0 ] || { verdict=FAILED; stuck=$((stuck + 1)); }
  rm -rf "$server"
  cp -a "$scratch/sv0001.saved" "$server"
  rm -rf "$scratch/sv0001.saved"
  cases=$((cases + 1))
  printf '%4d  %-8s %8s  %-8s %-8s %-9s %s\n' "$cases" "$kind" removed "$wstate" "$sstate" - "$verdict"
done

echo
echo "shared: $cases cases, lost $lost, partial $partial, stuck marks $stuck"
[ "$lost" -eq 0 ] && [ "$partial" -eq 0 ] && [ "$stuck" -eq 0 ]
