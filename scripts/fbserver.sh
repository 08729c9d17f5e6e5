#!/usr/bin/env bash
# The local Firebird server for client (server) mode: Debian's firebird3.0-server on 127.0.0.1:3050.
#
#   fbserver.sh start   starts the server when nothing listens on port 3050 yet (the guardian fbguard,
#                       running as the server's own user "firebird", bound to 127.0.0.1 in firebird.conf)
#                       and sets up the program's database user; a server that was already running is used
#                       as it is
#   fbserver.sh stop    stops the server, but only when "start" started it
#   fbserver.sh user    creates the program's database user on the running server, or gives it a new
#                       password
#   fbserver.sh status  exit status 0 when the server answers on port 3050
#
# Run as root. The SYSDBA password is the one the Debian package wrote to /etc/firebird/3.0/SYSDBA.password;
# it is passed to isql through the environment, never on a command line.
#
# The program's database user is MORVIK_DB_USER (default TOLVAN, the AppInfo.ini default). It is an ordinary
# user of the server: it may create databases (a restore does) and works in the catalogue and the company
# databases through their role MORVIK_APP; it administers nothing (an earlier set-up mapped it to RDB$ADMIN;
# that mapping is removed here). Its password is MORVIK_DB_PASSWORD when given, else one generated for this
# office, printed once and stored nowhere: each client is given it once in the data-server settings
# ("サーバー設定" in the login). The programs lower-case the password they read, so it is lower case. The
# built-in default "qopzel", which every copy of the program knows, is refused unless
# MORVIK_DB_ALLOW_BUILTIN_PASSWORD=yes says otherwise (a test server, never an office's).
#
# "start" on a server whose user exists changes no password unless MORVIK_DB_PASSWORD is given; it only
# brings the user's rights to the above.
set -euo pipefail

port=3050
host=127.0.0.1
run_dir=/run/firebird3.0
# Written by "start" when it started the server: the guardian's process id. "stop" ends only that process.
state=${MORVIK_FBSERVER_STATE:-$run_dir/morvik-started.pid}
password_file=/etc/firebird/3.0/SYSDBA.password
db_user=${MORVIK_DB_USER:-TOLVAN}
db_password=${MORVIK_DB_PASSWORD:-}
builtin_password=qopzel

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

# A password for this office: 20 characters of lower-case letters and digits from the kernel's generator.
generate_password() {
  local pw=""
  while [ ${#pw} -lt 20 ]; do
    pw+=$(head -c 64 /dev/urandom | tr -dc 'a-z0-9' || true)
  done
  printf '%s' "${pw:0:20}"
}

check_password() {
  case "$1" in *[!a-z0-9._+-]*) die "the password may hold lower-case letters, digits and . _ + - only (the programs lower-case what they read)";; esac
  if [ "$1" = "$builtin_password" ] && [ "${MORVIK_DB_ALLOW_BUILTIN_PASSWORD:-}" != yes ]; then
    die "refusing the built-in password \"$builtin_password\", which every copy of the program knows; leave MORVIK_DB_PASSWORD unset to have one generated, or set MORVIK_DB_ALLOW_BUILTIN_PASSWORD=yes on a test server"
  fi
}

# Runs SQL read from the standard input as SYSDBA in a scratch database of the server's temporary folder
# (users and mappings are managed from any attachment), which goes again at the end.
isql_scratch() {
  local scratch=/tmp/firebird/morvik-users-$$-$RANDOM.fdb
  { echo "SET SQL DIALECT 3; CREATE DATABASE '$host/$port:$scratch';"; cat; echo "COMMIT; DROP DATABASE;"; } |
    isql_sysdba
}

# Whether the database user exists on the server.
user_exists() {
  local out
  out=$(isql_scratch 2>/dev/null <<SQL
SET HEADING OFF;
SELECT 'USERS=' || COUNT(*) FROM SEC\$USERS WHERE SEC\$USER_NAME = '$db_user';
SQL
) || die "cannot ask the server for its users (wrong SYSDBA password?)"
  ! grep -q 'USERS=0' <<<"$out"
}

# Creates the user or sets its password ($1: "always" sets one, "missing" only for a new user), and brings its
# rights to those of an ordinary user with CREATE DATABASE.
set_up_user() {
  listening || die "no server on $host:$port"
  case "$db_user" in *[!A-Za-z0-9_]*|"") die "the database user may hold letters, digits and _ only";; esac
  db_user=$(printf '%s' "$db_user" | tr 'a-z' 'A-Z')
  local password="$db_password" generated="" password_sql=""
  if [ -n "$password" ]; then
    check_password "$password"
  elif [ "$1" = always ] || ! user_exists; then
    password=$(generate_password)
    generated=yes
  fi
  [ -n "$password" ] && password_sql="CREATE OR ALTER USER $db_user PASSWORD '$password' USING PLUGIN Srp; COMMIT;"
  isql_scratch <<SQL >/dev/null || die "cannot set up the database user $db_user"
$password_sql
-- The program restores backups through the server, which creates database files.
GRANT CREATE DATABASE TO USER $db_user;
COMMIT;
-- An earlier set-up made the user a server administrator; that goes.
SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (EXISTS(SELECT 1 FROM SEC\$GLOBAL_AUTH_MAPPING WHERE SEC\$MAP_NAME = 'MORVIK_DB_ADMIN')) THEN
    EXECUTE STATEMENT 'DROP GLOBAL MAPPING MORVIK_DB_ADMIN';
END^
SET TERM ; ^
COMMIT;
ALTER USER $db_user REVOKE ADMIN ROLE;
COMMIT;
SQL
  echo "fbserver.sh: database user $db_user ready (no administrator rights)"
  if [ -n "$generated" ]; then
    # Shown this once; kept nowhere on this computer.
    echo "fbserver.sh: the password of $db_user on this server is: $password"
    echo "fbserver.sh: give it to each client once (login, サーバー設定, データベースのパスワード)"
  fi
}

start() {
  need_root
  if listening; then
    echo "fbserver.sh: a server already answers on $host:$port; using it"
    set_up_user missing
    return
  fi
  [ -x /usr/sbin/fbguard ] || die "/usr/sbin/fbguard is missing: install firebird3.0-server"
  # Debian's firebird.conf binds the server to "localhost" (RemoteBindAddress), the first address that
  # name resolves to, and the programs reach it by that name. A minimal system (a container, a bootstrap
  # root) may have no /etc/hosts, and a name server's answer can put ::1 first: the server would listen on
  # IPv6 only, where nothing here looks for it.
  if ! grep -Eq '^127\.0\.0\.1[[:space:]]+(.*[[:space:]])?localhost([[:space:]]|$)' /etc/hosts 2>/dev/null; then
    echo "127.0.0.1 localhost" >>/etc/hosts
    echo "fbserver.sh: /etc/hosts did not name 127.0.0.1 localhost; added it"
  fi
  # Debian's /etc/hosts also names ::1 localhost, which name lookups give first: bound to "localhost", the
  # server would listen on ::1 alone. The address Debian means, the loopback of IPv4, is named instead.
  local conf=/etc/firebird/3.0/firebird.conf bind='^([[:space:]]*RemoteBindAddress[[:space:]]*=[[:space:]]*)localhost[[:space:]]*$'
  if [ -f "$conf" ] && grep -Eq "$bind" "$conf"; then
    sed -i -E "s/$bind/\1127.0.0.1/" "$conf"
    echo "fbserver.sh: the server's RemoteBindAddress is now 127.0.0.1 (was localhost) in $conf"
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
  set_up_user missing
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
  user) need_root; set_up_user always ;;
  status) listening ;;
  *) echo "usage: fbserver.sh start|stop|user|status" >&2; exit 2 ;;
esac
