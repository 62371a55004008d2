#!/usr/bin/env bash
# Builds the program and prepares a demo shop in ./demo-shop (created on the first run, when
# the administrator's password is printed once).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
shop="$root/demo-shop"
if [ ! -d "$shop/Base" ]; then
  "$build/tools/videoprokat-setup" init "$shop" --demo
fi
echo
echo "Демо-магазин: $shop"
echo "Окна программы ещё не готовы; таблицы магазина можно посмотреть так:"
echo "  $build/tools/videoprokat-setup dump $shop/Base/cass.DBF | head"
echo "  $build/tools/videoprokat-setup employee list $shop"
