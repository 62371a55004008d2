#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench) and runs them: the record store at shop
# scale, then the dump compared with other dBASE readers. Extra arguments go to store_bench.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench

# The other dBASE readers the dump is compared with.
"$root/scripts/install-deps.sh" pgdbf dbview
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVP_SANITIZE=OFF \
  -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=ON >/dev/null
ninja -C "$build" store_bench make-bench-shop
# The setup tool is someone else's target; the comparison says so when it is missing.
ninja -C "$build" videoprokat-setup >/dev/null 2>&1 || true

echo "nproc: $(nproc)"
"$build/bench/store_bench" "$@"
"$root/bench/compare_dump.sh" "$build"
