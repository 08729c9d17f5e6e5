#!/bin/bash
# Scratch check: builds a catalogue and a company database from sql/ with isql-fb (embedded engine).
# Usage: build.sh OUTDIR [extra company scripts...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sqldir=$(cd "$here/../../../sql" && pwd)
out=${1:?outdir}; shift || true
mkdir -p "$out"
fb=/usr/lib/x86_64-linux-gnu/firebird/3.0
R="$out/fbroot"
if [ ! -d "$R" ]; then
  mkdir -p "$R/intl"
  ln -s $fb/{plugins,firebird.msg,plugins.conf,lib,UDF} "$R/"
  # fbintl refuses to load through a symlinked folder or file: copy it.
  cp $fb/intl/libfbintl.so "$R/intl/"; cp -L $fb/intl/fbintl.conf "$R/intl/"
  echo "ServerMode = SuperClassic" > "$R/firebird.conf"
fi
export FIREBIRD="$R"
mk() { # db script...
  local db=$1; shift
  rm -f "$db"
  echo "CREATE DATABASE '$db' USER 'SYSDBA' PASSWORD 'x' PAGE_SIZE 8192 DEFAULT CHARACTER SET SJIS_0208;" > "$out/h.sql"
  # Creating with the connection character set SJIS_0208 fails in Firebird 3 ("string right
  # truncation"): create with the default connection set, then work in SJIS_0208.
  isql-fb -q -i "$out/h.sql"
  for s in "$@"; do
    iconv -f UTF-8 -t CP932 "$sqldir/$s" > "$out/run.sql"
    if ! isql-fb -q -ch SJIS_0208 -bail -user SYSDBA "$db" -i "$out/run.sql" > "$out/$s.log" 2>&1; then
      echo "FAILED: $s"; cat "$out/$s.log"; exit 1
    fi
    if [ -s "$out/$s.log" ]; then echo "== $s output:"; iconv -f CP932 -t UTF-8 "$out/$s.log"; fi
  done
}
mk "$out/tlvaccdef.fdb" catalogue.sql ${CATALOGUE_EXTRA:-catalogue_seed.sql}
if [ -f "$sqldir/company.sql" ]; then mk "$out/tlvacc.fdb" company.sql "$@"; fi
echo "built in $out"
