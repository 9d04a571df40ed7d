#!/usr/bin/env bash
# Starts one test server the way CTest does, but from a folder far deeper
# than a Unix socket's path may be, with TMPDIR as deep: the server must come
# up, answer, keep its sockets in a short private folder and leave nothing
# behind at stop.
#
#   servers_from_deep_folder.sh SCRIPTS BUILD mysql|mail|http|dns
set -euo pipefail
scripts=$1 build=$2 kind=$3

fail() { echo "FAILED: $*" >&2; exit 1; }

# A folder of at least 150 bytes below the build folder.
deep=$build/deep-folder-$kind
while [ ${#deep} -lt 150 ]; do deep=$deep/a-folder-some-levels-down; done
rm -rf "$build/deep-folder-$kind"
mkdir -p "$deep/tmp"
export TMPDIR=$deep/tmp
[ ${#TMPDIR} -gt 107 ] || fail "the temporary folder $TMPDIR is not deep enough to show anything"

case $kind in
  mysql) script=$scripts/mysql-test-server envfile=$deep/mysqlserver.env rootkey=MYSQL_TEST_ROOT pidkey=MYSQL_TEST_PID ;;
  mail) script=$scripts/mail-test-servers envfile=$deep/mailservers.env rootkey=MAIL_ROOT pidkey=MAIL_PIDS ;;
  http) script=$scripts/http-test-server envfile=$deep/httpserver.env rootkey=HTTP_ROOT pidkey=HTTP_PID ;;
  dns) script=$scripts/dns-test-server envfile=$deep/dnsserver.env rootkey=DNS_ROOT pidkey=DNS_PID ;;
  *) fail "unknown server kind $kind" ;;
esac
env_value() { sed -n "s/^$1=//p" "$envfile" | head -n 1; }

stopped=""
cleanup() { [ -n "$stopped" ] || "$script" stop "$deep" >/dev/null 2>&1 || true; }
trap cleanup EXIT

"$script" start "$deep" || fail "$kind did not start from $deep"
[ -f "$envfile" ] || fail "no env file $envfile"
root=$(env_value "$rootkey")
pids=$(env_value "$pidkey")
[ -d "$root" ] || fail "the server's folder $root does not exist"
case $root in
  "$build"/*) fail "the server's folder $root lies below the build folder" ;;
esac
[ "$(stat -c %a "$root")" = 700 ] || fail "the server's folder $root has mode $(stat -c %a "$root"), not 700"

# Every socket the server made fits a socket's path.
while IFS= read -r sock; do
  [ ${#sock} -le 107 ] || fail "socket path of ${#sock} bytes: $sock"
done < <(find "$root" -type s)

case $kind in
  mysql)
    sock=$(env_value MYSQL_TEST_SOCKET)
    [ -S "$sock" ] || fail "no server socket at $sock"
    answer=$(mariadb --no-defaults --socket="$sock" --user="$(env_value MYSQL_TEST_ADMIN)" \
               --batch --skip-column-names -e "SELECT 6 * 7")
    [ "$answer" = 42 ] || fail "the server answered '$answer' through its socket"
    ;;
  mail)
    [ -n "$(find "$root" -type s)" ] || fail "Dovecot made no socket in $root"
    exec 3<>"/dev/tcp/127.0.0.1/$(env_value IMAP_PORT)"
    IFS= read -r -t 10 greeting <&3 || fail "no IMAP greeting"
    exec 3<&-
    case $greeting in "* OK"*) ;; *) fail "IMAP greeting '$greeting'" ;; esac
    ;;
  http)
    exec 3<>"/dev/tcp/127.0.0.1/$(env_value HTTP_PORT)"
    printf 'GET /version HTTP/1.0\r\n\r\n' >&3
    body=$(cat <&3 | tr -d "\r" | tail -n 1)
    exec 3<&-
    [ "$body" = "Vellumix 9.9.9" ] || fail "GET /version gave '$body'"
    ;;
  dns)
    answer=$(python3 - "$(env_value DNS_PORT)" <<'PY'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(5)
name = b"".join(bytes([len(p)]) + p for p in b"7.2.0.192.dnsbl.test".split(b".")) + b"\0"
s.sendto(b"\x00\x07\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00" + name + b"\x00\x01\x00\x01", ("127.0.0.1", int(sys.argv[1])))
reply = s.recv(512)
print(".".join(str(b) for b in reply[-4:]))
PY
)
    [ "$answer" = 127.0.0.2 ] || fail "the listing answered '$answer'"
    ;;
esac

"$script" stop "$deep" || fail "$kind did not stop"
stopped=1
[ ! -e "$root" ] || fail "the server's folder $root stayed after stop"
[ ! -e "$envfile" ] || fail "the env file stayed after stop"
for pid in $pids; do
  if kill -0 "$pid" 2>/dev/null; then fail "process $pid still runs after stop"; fi
done
rm -rf "$build/deep-folder-$kind"
echo "$kind started and stopped from a folder of ${#deep} bytes, its files in $root"
