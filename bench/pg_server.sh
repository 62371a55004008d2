# Sourced by the database benchmarks: a throwaway PostgreSQL server of this machine
# (scripts/pg-test-server.sh) restarted with fsync on and the shared buffers a shop's server
# would have, stopped when the script ends. Sets VP_BENCH_DATABASE. Needs $root.
eval "$("$root/scripts/pg-test-server.sh" start)"
trap '"$root/scripts/pg-test-server.sh" stop "$VP_TEST_SERVER"' EXIT
# The test server runs without fsync for speed; a benchmark wants what a shop's server does.
super=$(cat "$VP_TEST_SERVER/.super")
PGPASSWORD=$super /usr/lib/postgresql/15/bin/psql -q -X -h "$VP_TEST_SERVER" -U postgres -d postgres \
  -c "ALTER SYSTEM SET fsync = on" -c "ALTER SYSTEM SET shared_buffers = '512MB'" >/dev/null
server_user=$(stat -c %U "$VP_TEST_SERVER/data")
if [ "$(id -u)" -eq 0 ]; then run=(runuser -u "$server_user" --); else run=(); fi
"${run[@]}" /usr/lib/postgresql/15/bin/pg_ctl -D "$VP_TEST_SERVER/data" -w -s restart \
  -o "-c listen_addresses='' -c unix_socket_directories='$VP_TEST_SERVER' -c max_connections=200" >&2
export VP_BENCH_DATABASE=$VP_TEST_DATABASE
echo "nproc: $(nproc)"
echo "load: $(uptime)"
