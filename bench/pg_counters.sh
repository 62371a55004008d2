#!/usr/bin/env bash
# The counters alone (pg-counters), Release, on a throwaway server of this machine with fsync
# on: a shop of CASSETTES moved into the database, then COUNTERS counters for SECONDS.
# Usage: bench/pg_counters.sh [CASSETTES] [SECONDS] [COUNTERS] [own-members]
#        (1M cassettes, 60 s and 8 counters unless given)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
size=${1:-1000000}
case $size in
  *[kK]) size=$(( ${size%?} * 1000 )) ;;
  *[mM]) size=$(( ${size%?} * 1000000 )) ;;
esac
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVP_SANITIZE=OFF \
  -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=ON -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" >/dev/null
ninja -C "$build" -j4 pg-counters
. "$root/bench/pg_server.sh"
"$build/bench/pg-counters" "$VP_BENCH_DATABASE" "${3:-8}" "${2:-60}" "$size" ${4:+"$4"}
