#!/usr/bin/env bash
# Takes the README's pictures of the program in a demo shop under a virtual X display (Xvfb)
# and writes them to doc/img/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" xvfb xauth
build="$root/build/shots"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVP_BUILD_TESTS=OFF \
      -DVP_BUILD_BENCH=OFF -DVP_BUILD_SCREENSHOTS=ON >/dev/null
cmake --build "$build" --target take-screenshots
mkdir -p "$root/doc/img"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/doc/screenshots/take-screenshots" "$root/doc/img"
