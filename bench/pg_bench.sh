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

. "$root/bench/pg_server.sh"
"$build/bench/pg_bench"
