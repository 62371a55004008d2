#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench) and runs them: the record store at shop
# scale, the windows' grids and desk operations headless, then the dump compared with other
# dBASE readers. Extra arguments go to every benchmark program (e.g. --benchmark_filter=...).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench

# The other dBASE readers the dump is compared with.
"$root/scripts/install-deps.sh" pgdbf dbview
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVP_SANITIZE=OFF \
  -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=ON >/dev/null
ninja -C "$build"

echo "nproc: $(nproc)"
export QT_QPA_PLATFORM=offscreen
for bench in "$build"/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
"$root/bench/compare_dump.sh" "$build"
