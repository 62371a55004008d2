#!/usr/bin/env bash
# Reads all cassettes of the benchmark shop with our dump and with the other dBASE readers of
# this machine, and the bare file with cat (the read floor), best of three wall-clock runs
# each, and prints a table.
# Usage: bench/compare_dump.sh [BUILD_DIR [TABLE_FILE]]
#   BUILD_DIR   the Release build folder (default: build-bench beside this script's folder)
#   TABLE_FILE  a cass.DBF to read; by default make-bench-shop writes one into a temp folder,
#               of $CASSETTES cassettes (else $VP_BENCH_CASSETTES, as bench/run.sh sets it;
#               100000 unless set)
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
table=${2:-}
runs=3

work=$(mktemp -d "${TMPDIR:-/tmp}/vp-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ -z $table ]]; then
  maker=$build/bench/make-bench-shop
  if [[ ! -x $maker ]]; then
    echo "compare_dump: $maker is not built (run bench/run.sh)" >&2
    exit 1
  fi
  "$maker" "$work/shop" "${CASSETTES:-${VP_BENCH_CASSETTES:-100000}}" >/dev/null || exit 1
  table=$work/shop/cass.DBF
fi
echo "table: $table ($(stat -c %s "$table") bytes)"

# Best wall-clock time of $runs runs in milliseconds, or "failed"; output goes to /dev/null.
best_ms() {
  local best="" start end ms i
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/out.csv"
    start=$(date +%s%N)
    if ! "$@" >/dev/null 2>"$work/err"; then
      echo "failed: $(head -c 200 "$work/err" | tr '\n' ' ')"
      return
    fi
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000 ))
    if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
  done
  printf '%d.%01d' $((best / 1000)) $(((best % 1000) / 100))
}

dbfread_all() {
  /usr/bin/python3 -c '
import sys, dbfread
n = 0
for record in dbfread.DBF(sys.argv[1], encoding="cp1251"):
    n += 1
print(n)' "$1"
}

setup=""
for candidate in "$build/tools/videoprokat-setup" "$build/videoprokat-setup"; do
  if [[ -x $candidate ]]; then setup=$candidate; break; fi
done

declare -a names results
add() { names+=("$1"); results+=("$2"); }

add "cat (the read floor)" "$(best_ms cat "$table")"
if [[ -n $setup ]]; then
  add "videoprokat-setup dump" "$(best_ms "$setup" dump "$table")"
else
  add "videoprokat-setup dump" "not built yet (tools/ has no videoprokat-setup target)"
fi
add "pgdbf -s cp1251" "$(best_ms pgdbf -s cp1251 "$table")"
add "dbview -b" "$(best_ms dbview -b "$table")"
add "python3 dbfread" "$(best_ms dbfread_all "$table")"
add "ogr2ogr -f CSV" "$(best_ms ogr2ogr -f CSV "$work/out.csv" "$table")"

printf '\n%-26s %s\n' "reader" "best of $runs, ms"
printf '%-26s %s\n' "--------------------------" "----------------"
for i in "${!names[@]}"; do printf '%-26s %s\n' "${names[$i]}" "${results[$i]}"; done

floor=${results[0]}
ours=${results[1]}
pg=${results[2]}
if [[ $ours =~ ^[0-9.]+$ && $pg =~ ^[0-9.]+$ && $floor =~ ^[0-9.]+$ ]]; then
  echo
  awk -v a="$pg" -v b="$ours" 'BEGIN { printf "ours is %.2fx as fast as pgdbf\n", a / b }'
  awk -v a="$ours" -v f="$floor" 'BEGIN { printf "ours takes %.1fx the read floor\n", a / f }'
fi
