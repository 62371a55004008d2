#!/usr/bin/env bash
# Builds the project's fuzz targets with clang (fuzz/) and runs each on its seed corpus:
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS is each target's budget (300 unless given); the targets are all of them unless named
# (table index memo_dump zip day_file recount_note recount_date). What a run finds new is kept
# in build/fuzz/corpus/TARGET, never in the committed seeds; a crash leaves its input in
# build/fuzz/crash-TARGET-* and this script fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(table index memo_dump zip day_file recount_note recount_date)
if ! command -v clang++ >/dev/null; then
  echo "Нет компилятора clang++ (пакеты clang, libclang-rt-14-dev): ./scripts/install-deps.sh его поставит." >&2
  exit 1
fi
build="$root/build/fuzz"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  echo "== $t: ${seconds} s"
  if ! "$build/${t}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
      -artifact_prefix="$build/crash-$t-" -print_final_stats=1 "$corpus" "$root/fuzz/corpus/$t" 2>"$build/$t.log"; then
    echo "FAIL: $t found a crash (build/fuzz/crash-$t-*, log build/fuzz/$t.log)"
    tail -40 "$build/$t.log"
    failed=1
  else
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/$t.log" | tail -1 || true
  fi
done
exit "$failed"
