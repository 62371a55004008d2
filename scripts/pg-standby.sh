#!/usr/bin/env bash
# A throwaway primary and a streaming standby (made with pg_basebackup) for the failover tests,
# each on a Unix socket in its own folder under one temporary folder (no TCP).
#   scripts/pg-standby.sh start [--sync]   makes both; prints the lines to eval:
#       VP_PAIR (the folder), PGPASSFILE (the program role's password),
#       VP_PAIR_URI (both hosts, target_session_attrs=read-write: libpq picks the primary),
#       VP_PAIR_PRIMARY_URI and VP_PAIR_STANDBY_URI (each server alone).
#     --sync: the primary waits for the standby at every commit (synchronous_standby_names).
#   scripts/pg-standby.sh kill-primary [FOLDER]   the primary stopped at once (immediate: no
#                                                 shutdown checkpoint, as if its PC went off)
#   scripts/pg-standby.sh promote [FOLDER]        the standby made the primary
#   scripts/pg-standby.sh pause-standby|resume-standby [FOLDER]
#                                                 the standby's WAL receiver stopped (SIGSTOP)
#                                                 and let go on: a standby falling behind
#   scripts/pg-standby.sh stop [FOLDER]           stops both and removes the folder ($VP_PAIR
#                                                 when not given)
# Under root the servers run as the user postgres (or nobody), which the server demands. The
# program's role videoprokat is no superuser; replication runs as the superuser postgres over
# the local socket, with its password in a file only the servers' user reads.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/pg-server-user.sh"

server_options() {  # socket folder
  echo "-c listen_addresses='' -c unix_socket_directories='$1' -c fsync=off -c max_connections=100"
}

start() {
  [ -x "$bin/initdb" ] || { echo "Нет $bin/initdb: установите пакет postgresql-15." >&2; exit 1; }
  local sync=0
  [ "${1:-}" = "--sync" ] && sync=1
  umask 077
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vp-pair.XXXXXX")
  pick_server_user
  mkdir -p "$dir/primary" "$dir/standby"
  [ "$(id -u)" -eq 0 ] && chown "$server_user" "$dir" "$dir/primary" "$dir/standby"
  chmod 700 "$dir"
  head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$dir/.super"
  head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$dir/.role"
  local super_pass role_pass
  super_pass=$(cat "$dir/.super")
  role_pass=$(cat "$dir/.role")
  rm -f "$dir/.role"
  # The servers' user reads the superuser's password for replication from its own pgpass file.
  printf '*:*:*:postgres:%s\n' "$super_pass" >"$dir/.replpass"
  [ "$(id -u)" -eq 0 ] && chown "$server_user" "$dir/.super" "$dir/.replpass"
  chmod 600 "$dir/.super" "$dir/.replpass"

  as_server_user "$bin/initdb" -D "$dir/primary/data" -U postgres --pwfile="$dir/.super" \
    --auth-local=scram-sha-256 --auth-host=reject -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  # Replication over the local socket, for the superuser only, with its password.
  echo "local replication postgres scram-sha-256" | as_server_user tee -a "$dir/primary/data/pg_hba.conf" >/dev/null
  {
    echo "wal_level = replica"
    echo "max_wal_senders = 5"
    echo "wal_keep_size = '64MB'"
    echo "hot_standby = on"
  } | as_server_user tee -a "$dir/primary/data/postgresql.conf" >/dev/null
  as_server_user "$bin/pg_ctl" -D "$dir/primary/data" -l "$dir/primary.log" -w -s \
    -o "$(server_options "$dir/primary")" start >&2 || { cat "$dir/primary.log" >&2; exit 1; }

  printf '*:*:*:%s:%s\n' "$role" "$role_pass" >"$dir/pgpass"
  PGPASSWORD=$super_pass "$bin/psql" -q -X -v ON_ERROR_STOP=1 -h "$dir/primary" -U postgres -d postgres \
    -v role="$role" -v pass="$role_pass" >/dev/null <<'SQL'
CREATE ROLE :"role" LOGIN NOSUPERUSER NOCREATEROLE CREATEDB PASSWORD :'pass';
CREATE DATABASE :"role" OWNER :"role";
SQL

  # The standby: the primary's files as they are now, then its WAL streamed as it is written.
  as_server_user env PGPASSFILE="$dir/.replpass" "$bin/pg_basebackup" -h "$dir/primary" -U postgres \
    -D "$dir/standby/data" -X stream -R -c fast >"$dir/basebackup.log" 2>&1 ||
    { cat "$dir/basebackup.log" >&2; exit 1; }
  # -R wrote primary_conninfo with the password file's name; the standby names itself so the
  # primary's synchronous_standby_names finds it.
  echo "primary_conninfo = 'host=$dir/primary user=postgres passfile=$dir/.replpass application_name=standby'" |
    as_server_user tee -a "$dir/standby/data/postgresql.auto.conf" >/dev/null
  as_server_user "$bin/pg_ctl" -D "$dir/standby/data" -l "$dir/standby.log" -w -s \
    -o "$(server_options "$dir/standby")" start >&2 || { cat "$dir/standby.log" >&2; exit 1; }
  # With --sync the primary waits for the standby at every commit from now on (set only now:
  # before the standby streamed, the role's own creation would have waited for it).
  if [ $sync -eq 1 ]; then
    PGPASSWORD=$super_pass "$bin/psql" -q -X -v ON_ERROR_STOP=1 -h "$dir/primary" -U postgres -d postgres \
      -c "ALTER SYSTEM SET synchronous_standby_names = 'standby'" -c "SELECT pg_reload_conf()" >/dev/null
  fi
  # Ready once the primary sees the standby streaming (and, with --sync, as its synchronous one).
  for _ in $(seq 1 100); do
    state=$(PGPASSWORD=$super_pass "$bin/psql" -X -At -h "$dir/primary" -U postgres -d postgres \
      -c "SELECT state || ' ' || sync_state FROM pg_stat_replication WHERE application_name = 'standby'" 2>/dev/null || true)
    case "$state" in
      "streaming sync") break ;;
      "streaming async") [ $sync -eq 0 ] && break ;;
    esac
    sleep 0.1
  done
  case "$state" in
    streaming*) ;;
    *) echo "Резервный сервер не подключился к основному." >&2; cat "$dir/standby.log" >&2; exit 1 ;;
  esac

  echo "export VP_PAIR='$dir'"
  echo "export PGPASSFILE='$dir/pgpass'"
  echo "export VP_PAIR_URI='postgresql:///$role?host=$dir/primary,$dir/standby&user=$role&target_session_attrs=read-write&connect_timeout=2'"
  echo "export VP_PAIR_PRIMARY_URI='postgresql:///$role?host=$dir/primary&user=$role'"
  echo "export VP_PAIR_STANDBY_URI='postgresql:///$role?host=$dir/standby&user=$role'"
}

pair_dir() {
  dir=${1:-${VP_PAIR:-}}
  [ -n "$dir" ] && [ -d "$dir/primary" ] || { echo "Нет папки пары серверов." >&2; exit 1; }
  server_user=$(stat -c %U "$dir/primary")
}

kill_primary() {
  pair_dir "${1:-}"
  as_server_user "$bin/pg_ctl" -D "$dir/primary/data" -w -s -m immediate stop >&2
}

promote() {
  pair_dir "${1:-}"
  as_server_user "$bin/pg_ctl" -D "$dir/standby/data" -w -s promote >&2
}

# The standby's WAL receiver: a child of its postmaster.
walreceiver() {
  local postmaster
  postmaster=$(head -1 "$dir/standby/data/postmaster.pid")
  ps --ppid "$postmaster" -o pid=,args= | awk '/walreceiver/ {print $1}'
}

signal_standby() {
  pair_dir "${2:-}"
  local pid
  pid=$(walreceiver)
  [ -n "$pid" ] || { echo "У резервного сервера нет процесса приёма WAL." >&2; exit 1; }
  kill "-$1" "$pid"
}

stop() {
  pair_dir "${1:-}"
  for side in primary standby; do
    if [ -f "$dir/$side/data/postmaster.pid" ]; then
      as_server_user "$bin/pg_ctl" -D "$dir/$side/data" -w -s -m fast stop >&2 || true
    fi
  done
  rm -rf "$dir"
}

case "${1:-}" in
  start) start "${2:-}" ;;
  kill-primary) kill_primary "${2:-}" ;;
  promote) promote "${2:-}" ;;
  pause-standby) signal_standby STOP "${2:-}" ;;
  resume-standby) signal_standby CONT "${2:-}" ;;
  stop) stop "${2:-}" ;;
  *) echo "Использование: $0 start [--sync] | kill-primary | promote | pause-standby | resume-standby | stop [ПАПКА]" >&2; exit 2 ;;
esac
