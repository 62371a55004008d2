#!/usr/bin/env bash
# Builds pg_bench in Release (build-bench) and runs it on a throwaway PostgreSQL server of this
# machine (scripts/pg-test-server.sh, with fsync and synchronous commit on as a shop's server
# has them), stopped at the end.
# Usage: bench/pg_bench.sh [CASSETTES] [SECONDS]   (1M cassettes and 60 s unless given)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
size=${1:-1000000}
case $size in
  *[kK]) size=$(( ${size%?} * 1000 )) ;;
  *[mM]) size=$(( ${size%?} * 1000000 )) ;;
esac
export VP_BENCH_CASSETTES=$size VP_BENCH_SECONDS=${2:-60}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVP_SANITIZE=OFF \
  -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=ON -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" >/dev/null
ninja -C "$build" -j4 pg_bench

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
"$build/bench/pg_bench"
