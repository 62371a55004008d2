#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests, on a Unix socket in a temporary folder (no TCP).
#   scripts/pg-test-server.sh start   makes and starts one; prints the lines to eval:
#                                     VP_TEST_DATABASE (the URI the tests connect with),
#                                     PGPASSFILE (the program role's password, as libpq reads it)
#                                     and VP_TEST_SERVER (the folder, for stop)
#   scripts/pg-test-server.sh stop [FOLDER]   stops it and removes the folder ($VP_TEST_SERVER
#                                     when not given)
#   scripts/pg-test-server.sh halt FOLDER | resume FOLDER   stops it keeping its data, and starts
#                                     it again (the tests of a server gone mid-step)
# Under root the server runs as the user postgres (or nobody), which the server demands. The
# tests connect as the role videoprokat, which is no superuser: it may only create databases.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/pg-server-user.sh"

start() {
  [ -x "$bin/initdb" ] || { echo "Нет $bin/initdb: установите пакет postgresql-15." >&2; exit 1; }
  umask 077
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vp-pg.XXXXXX")
  pick_server_user
  [ "$(id -u)" -eq 0 ] && chown "$server_user" "$dir"
  chmod 700 "$dir"
  # The superuser's password stays in the folder, read only by the server's user.
  head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$dir/.super"
  head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$dir/.role"
  [ "$(id -u)" -eq 0 ] && chown "$server_user" "$dir/.super"
  as_server_user "$bin/initdb" -D "$dir/data" -U postgres --pwfile="$dir/.super" \
    --auth-local=scram-sha-256 --auth-host=reject -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  run_server resume "$dir" || { cat "$dir/server.log" >&2; exit 1; }
  local super_pass role_pass
  super_pass=$(cat "$dir/.super")
  role_pass=$(cat "$dir/.role")
  rm -f "$dir/.role"
  # The role's password in a password file as libpq reads it; the superuser's only for here.
  printf '*:*:*:%s:%s\n' "$role" "$role_pass" >"$dir/pgpass"
  PGPASSWORD=$super_pass "$bin/psql" -q -X -v ON_ERROR_STOP=1 -h "$dir" -U postgres -d postgres \
    -v role="$role" -v pass="$role_pass" >/dev/null <<'SQL'
CREATE ROLE :"role" LOGIN NOSUPERUSER NOCREATEROLE CREATEDB PASSWORD :'pass';
CREATE DATABASE :"role" OWNER :"role";
SQL
  echo "export VP_TEST_SERVER='$dir'"
  echo "export PGPASSFILE='$dir/pgpass'"
  echo "export VP_TEST_DATABASE='postgresql:///$role?host=$dir&user=$role'"
}

stop() {
  dir=${1:-${VP_TEST_SERVER:-}}
  [ -n "$dir" ] && [ -d "$dir/data" ] || { echo "Нет папки сервера для остановки." >&2; exit 1; }
  server_user=$(stat -c %U "$dir/data")
  as_server_user "$bin/pg_ctl" -D "$dir/data" -w -s -m fast stop >&2 || true
  rm -rf "$dir"
}

run_server() {
  dir=$2
  [ -n "$dir" ] && [ -d "$dir/data" ] || { echo "Нет папки сервера." >&2; exit 1; }
  server_user=$(stat -c %U "$dir/data")
  if [ "$1" = halt ]; then
    as_server_user "$bin/pg_ctl" -D "$dir/data" -w -s -m fast stop >&2
  else
    as_server_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c max_connections=200" start >&2
  fi
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  halt | resume) run_server "$1" "${2:-}" ;;
  *) echo "Использование: $0 start | stop [ПАПКА] | halt ПАПКА | resume ПАПКА" >&2; exit 2 ;;
esac
