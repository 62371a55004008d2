#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench) and runs them: the record store at shop
# scale, the windows' grids and desk operations headless, then the dump compared with other
# dBASE readers.
# Usage: bench/run.sh [CASSETTES] [benchmark arguments...]
#   CASSETTES  the shop's size (100000 unless given; 10k, 1M and the like are understood); the
#              shop has half as many clients
#   the rest goes to every benchmark program (e.g. --benchmark_filter=...)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench

if [[ $# -gt 0 && $1 =~ ^[0-9]+[kKmM]?$ ]]; then
  size=$1
  shift
  case $size in
    *[kK]) size=$(( ${size%?} * 1000 )) ;;
    *[mM]) size=$(( ${size%?} * 1000000 )) ;;
  esac
  export VP_BENCH_CASSETTES=$size
fi

# The other dBASE readers the dump is compared with.
"$root/scripts/install-deps.sh" pgdbf dbview
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVP_SANITIZE=OFF \
  -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=ON >/dev/null
ninja -C "$build"

echo "nproc: $(nproc)"
echo "cassettes: ${VP_BENCH_CASSETTES:-100000}"
echo "load: $(uptime)"
export QT_QPA_PLATFORM=offscreen
for bench in "$build"/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
"$root/bench/compare_dump.sh" "$build"
