#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, when missing, and
# any further packages named as arguments. Runs apt-get directly as root, through sudo otherwise,
# and waits while another program holds the package manager's lock.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libbenchmark-dev libsodium-dev
  qt6-base-dev qt6-translations-l10n fonts-liberation2 fonts-dejavu-core fonts-paratype
  qt6-charts-dev libqt6opengl6-dev libarchive-dev
  python3 python3-dbfread python3-dbf gdal-bin poppler-utils
  libdbd-xbase-perl fp-compiler fp-units-db unrtf
  tigervnc-standalone-server iproute2
  postgresql-15 libpq-dev
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Устанавливаются пакеты: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# Another apt or an unattended upgrade may hold the package manager's lock: wait for it (up
# to ten minutes) rather than fail.
wait_lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${wait_lock[@]}" update -q
"${sudo[@]}" apt-get "${wait_lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
