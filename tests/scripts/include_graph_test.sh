#!/usr/bin/env bash
# The include check itself: silent on a tree whose parts point down, and naming each fault of
# a tree with a window that reaches into the main window, a circle, ui/ using the shop and Qt
# below the windows.
set -eu
check=$(dirname "$0")/../../scripts/include_graph.py
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/{app,catalog,shop,ui,store}
echo 'target_sources(vp_windows PRIVATE UnitCass.cpp)' > "$tree/catalog/CMakeLists.txt"
echo '#include "shop/shop_day.h"' > "$tree/catalog/UnitCass.cpp"
echo '#include "store/table.h"' > "$tree/shop/shop_day.h"
echo '#include "store/table.h"' > "$tree/ui/data_grid.cpp"
printf '#include "catalog/UnitCass.h"\n#include "shop/shop_day.h"\n' > "$tree/app/Procat.cpp"
touch "$tree/app/Procat.h" "$tree/catalog/UnitCass.h" "$tree/store/table.h"
python3 "$check" --root "$tree" --check || { echo "a sound tree was refused"; exit 1; }

echo '#include "app/Procat.h"' >> "$tree/catalog/UnitCass.cpp"
echo '#include "shop/shop_day.h"' >> "$tree/ui/data_grid.cpp"
echo '#include <QString>' >> "$tree/shop/shop_day.h"
if out=$(python3 "$check" --root "$tree" --check); then
  echo "the faults went unnoticed"
  exit 1
fi
for fault in "catalog/UnitCass.cpp includes the main window" \
             "a circle between parts: app windows -> catalog windows -> app windows" \
             "ui/data_grid.cpp includes shop/shop_day.h" \
             "shop/shop_day.h includes <QString>"; do
  grep -qF "$fault" <<<"$out" || { echo "not named: $fault"; echo "$out"; exit 1; }
done
