#!/usr/bin/env bash
# Builds the program and starts it in a demo shop in ./demo-shop (created on the first run,
# when the employees' passwords are printed once). The program works from the folder its
# file is in, so a fresh copy of it is put into the shop folder at every run. Without a screen
# the window is served over VNC, with a password made for the run and printed beside them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
shop="$root/demo-shop"
if [ ! -d "$shop/Base" ]; then
  "$build/tools/videoprokat-setup" init "$shop" --demo
  echo
fi
install -m 755 "$build/app/videoprokat" "$shop/videoprokat"
echo "Демо-магазин: $shop (сотрудники: $("$build/tools/videoprokat-setup" employee list "$shop" | paste -sd, -))"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No screen here: a virtual one, served over VNC to this machine only, on a free port, behind
  # a password made for this run (printed) and an X display only this run's cookie opens.
  exec "$root/scripts/vnc-screen.sh" "$shop/videoprokat"
fi
exec "$shop/videoprokat"
