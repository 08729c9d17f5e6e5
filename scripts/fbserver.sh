#!/usr/bin/env bash
# The local Firebird server for client (server) mode: Debian's firebird3.0-server on 127.0.0.1:3050.
#
#   fbserver.sh start   starts the server when nothing listens on port 3050 yet (the guardian fbguard,
#                       running as the server's own user "firebird") and creates the program's database
#                       user; a server that was already running is used as it is
#   fbserver.sh stop    stops the server, but only when "start" started it
#   fbserver.sh user    creates (or updates) the program's database user on the running server
#   fbserver.sh status  exit status 0 when the server answers on port 3050
#
# Run as root. The SYSDBA password is the one the Debian package wrote to /etc/firebird/3.0/SYSDBA.password;
# it is passed to isql through the environment, never on a command line. The program's database user is
# MORVIK_DB_USER / MORVIK_DB_PASSWORD, by default the AppInfo.ini defaults TOLVAN / qopzel.
set -euo pipefail

port=3050
host=127.0.0.1
run_dir=/run/firebird3.0
# Written by "start" when it started the server: the guardian's process id. "stop" ends only that process.
state=${MORVIK_FBSERVER_STATE:-$run_dir/morvik-started.pid}
password_file=/etc/firebird/3.0/SYSDBA.password
db_user=${MORVIK_DB_USER:-TOLVAN}
db_password=${MORVIK_DB_PASSWORD:-qopzel}

die() { echo "fbserver.sh: $*" >&2; exit 1; }

listening() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }

need_root() { [ "$(id -u)" -eq 0 ] || die "must run as root"; }

sysdba_password() {
  [ -r "$password_file" ] || die "$password_file is missing (is firebird3.0-server installed?)"
  # The file is shell assignments written by the package (ISC_USER, ISC_PASSWORD); read it in a subshell.
  (set +u; . "$password_file"; printf '%s' "${ISC_PASSWORD:-}")
}

# Runs SQL read from the standard input through isql as SYSDBA over TCP.
isql_sysdba() {
  local pw
  pw=$(sysdba_password)
  [ -n "$pw" ] || die "no SYSDBA password in $password_file"
  ISC_USER=SYSDBA ISC_PASSWORD="$pw" isql-fb -q -bail "$@"
}

create_user() {
  listening || die "no server on $host:$port"
  # Users are managed from any attachment; a scratch database in the server's temporary folder serves.
  local scratch=/tmp/firebird/morvik-users-$$.fdb
  case "$db_user$db_password" in *\'*) die "quotes are not allowed in the database user or password";; esac
  isql_sysdba <<SQL >/dev/null || die "cannot create the database user $db_user (wrong SYSDBA password?)"
SET SQL DIALECT 3;
CREATE DATABASE '$host/$port:$scratch';
CREATE OR ALTER USER $db_user PASSWORD '$db_password' USING PLUGIN Srp;
COMMIT;
-- The program restores backups through the server, which creates database files.
GRANT CREATE DATABASE TO USER $db_user;
-- The program asks the server which databases are attached (is a data set in use by another client?),
-- which the server answers to its administrators only.
CREATE OR ALTER GLOBAL MAPPING MORVIK_DB_ADMIN USING PLUGIN Srp FROM USER $db_user TO ROLE RDB\$ADMIN;
COMMIT;
DROP DATABASE;
SQL
  echo "fbserver.sh: database user $db_user ready"
}

start() {
  need_root
  if listening; then
    echo "fbserver.sh: a server already answers on $host:$port; using it"
    create_user
    return
  fi
  [ -x /usr/sbin/fbguard ] || die "/usr/sbin/fbguard is missing: install firebird3.0-server"
  # Debian's firebird.conf binds the server to "localhost" (RemoteBindAddress), and the programs reach it
  # by that name; a minimal system (a container, a bootstrap root) may have no /etc/hosts to resolve it.
  if ! getent hosts localhost >/dev/null; then
    echo "127.0.0.1 localhost" >>/etc/hosts
    echo "fbserver.sh: localhost did not resolve; added it to /etc/hosts"
  fi
  id firebird >/dev/null 2>&1 || die "the user firebird is missing: install firebird3.0-server"
  # What the service unit and tmpfiles.d would prepare on a booted system.
  install -d -o firebird -g firebird -m 0755 "$run_dir"
  install -d -o firebird -g firebird -m 0770 /tmp/firebird
  # The lock folder is shared with the embedded engine of the programs and tests, which run as root and
  # leave files there (fb_init, the lock tables) that the server, running as its own user, must open too; a
  # server that cannot open them dies at its start. Root keeps its access whoever owns them.
  chown -R firebird:firebird /tmp/firebird
  log=/var/log/firebird/firebird3.0.log
  if [ -f "$log" ]; then chown firebird:firebird "$log"; fi
  rm -f "$run_dir/firebird.pid" "$run_dir/fb_guard"
  if ! (cd /tmp && runuser -u firebird -- /usr/sbin/fbguard -daemon -forever -pidfile "$run_dir/firebird.pid"); then
    [ -f "$log" ] && tail -n 20 "$log" >&2
    die "fbguard could not start the server"
  fi
  local guard=""
  for _ in $(seq 1 100); do
    guard=$(pgrep -n -x -u firebird fbguard || true)
    if [ -n "$guard" ] && listening; then break; fi
    sleep 0.1
  done
  [ -n "$guard" ] || die "fbguard did not start"
  listening || die "the server did not open $host:$port"
  echo "$guard" >"$state"
  echo "fbserver.sh: server started (fbguard $guard, user firebird, $host:$port)"
  create_user
}

stop() {
  need_root
  if [ ! -f "$state" ]; then
    echo "fbserver.sh: not started by this script; left running"
    return
  fi
  local guard
  guard=$(cat "$state")
  # Only the guardian recorded at the start, and only while it is still that program.
  if [ -n "$guard" ] && [ "$(ps -o comm= -p "$guard" 2>/dev/null)" = fbguard ]; then
    kill "$guard" # the guardian stops its server and ends
    for _ in $(seq 1 100); do
      kill -0 "$guard" 2>/dev/null || break
      sleep 0.1
    done
  fi
  for _ in $(seq 1 100); do
    listening || break
    sleep 0.1
  done
  rm -f "$state"
  listening && die "something still answers on $host:$port"
  echo "fbserver.sh: server stopped"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  user) need_root; create_user ;;
  status) listening ;;
  *) echo "usage: fbserver.sh start|stop|user|status" >&2; exit 2 ;;
esac
