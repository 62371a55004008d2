#!/usr/bin/env bash
# Builds the Debian package of both programs: videoprokat_VERSION_ARCH.deb in OUT (build/deb
# by default), with the menu entry, the icon, the AppStream metainfo and the manual pages,
# then checks it with lintian and appstreamcli.
#
#   scripts/package.sh [--out DIR] [--programs DIR]
#
# --programs DIR packages the programs already built in DIR (its app/ and tools/) instead of
# making a Release build in build/package; the tests use it to check the package quickly.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/deb"
programs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    *) echo "Неизвестный аргумент: $1" >&2; exit 2 ;;
  esac
done

# What the packaging needs besides the build.
"$root/scripts/install-deps.sh" dpkg-dev lintian appstream

version=$(sed -n 's/^project(videoprokat VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "В CMakeLists.txt не найдена версия программы" >&2; exit 1; }
arch=$(dpkg --print-architecture)
id=ru.videoprokat.videoprokat

if [ -z "$programs" ]; then
  programs="$root/build/package"
  # Debian's hardening flags, as a package built by dpkg-buildpackage would have them.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S "$root" -B "$programs" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVP_BUILD_TESTS=OFF -DVP_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >/dev/null
  cmake --build "$programs" -j"${VP_JOBS:-4}" --target videoprokat videoprokat-setup
fi

mkdir -p "$out"
stage=$(mktemp -d "$out/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
pkg="$stage/videoprokat"
doc="$pkg/usr/share/doc/videoprokat"
install -d "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/share/applications" "$pkg/usr/share/metainfo" \
  "$pkg/usr/share/icons/hicolor/scalable/apps" "$pkg/usr/share/man/man1" "$doc"
for p in app/videoprokat tools/videoprokat-setup; do
  install -m 755 "$programs/$p" "$pkg/usr/bin/"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$pkg/usr/bin/$(basename "$p")"
done
install -m 644 "$root/packaging/$id.desktop" "$pkg/usr/share/applications/"
install -m 644 "$root/packaging/$id.metainfo.xml" "$pkg/usr/share/metainfo/"
install -m 644 "$root/packaging/videoprokat.svg" "$pkg/usr/share/icons/hicolor/scalable/apps/"
for page in videoprokat.1 videoprokat-setup.1; do
  gzip -9n <"$root/packaging/$page" >"$pkg/usr/share/man/man1/$page.gz"
done
gzip -9n <"$root/NEWS" >"$doc/NEWS.gz"
install -m 644 "$root/README.md" "$doc/"
# A native package: its own changelog, in Debian's form.
date=$(date -R -d "$(sed -n 's/.*<release version="'"$version"'" date="\([0-9-]*\)".*/\1/p' "$root/packaging/$id.metainfo.xml")")
{
  echo "videoprokat ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version: see NEWS.gz."
  echo
  echo " -- Videoprokat developers <maintainers@videoprokat.ru>  $date"
} | gzip -9n >"$doc/changelog.gz"
cat >"$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: videoprokat

Files: *
Copyright: 2026-2027 Videoprokat developers
License: GPL-3+

License: GPL-3+
 This program is free software: you can redistribute it and/or modify it under the terms
 of the GNU General Public License as published by the Free Software Foundation, either
 version 3 of the License, or (at your option) any later version.
 .
 This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY;
 without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.
 See the GNU General Public License for more details.
 .
 On Debian systems, the complete text of the GNU General Public License version 3 can be
 found in "/usr/share/common-licenses/GPL-3".
EOF
chmod 644 "$doc"/*

# The libraries the programs link, as dpkg-shlibdeps names their packages.
mkdir -p "$stage/debian"
printf 'Source: videoprokat\n\nPackage: videoprokat\nArchitecture: any\n' >"$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O "${pkg#"$stage"/}/usr/bin/videoprokat" "${pkg#"$stage"/}/usr/bin/videoprokat-setup" 2>/dev/null |
          sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps не назвал библиотек программы" >&2; exit 1; }
size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
cat >"$pkg/DEBIAN/control" <<EOF
Package: videoprokat
Version: $version
Architecture: $arch
Maintainer: Videoprokat developers <maintainers@videoprokat.ru>
Installed-Size: $size
Depends: $depends
Recommends: qt6-translations-l10n, fonts-liberation2, fonts-dejavu-core, fonts-paratype
Section: misc
Priority: optional
Description: counter program of a video cassette rental shop
 Issuing cassettes to members and against a deposit, taking them back with
 fines, the daily overdue charge, the cassette catalogue, the register of
 members with their payments, employee sign-in and a journal of each day's
 takings, in Russian. The data are dBASE tables that other dBASE programs
 read as well.
 .
 The package also holds videoprokat-setup, the administrator's tool: it makes
 a shop folder, manages employees and their passwords, dumps any dBASE table
 as CSV, and backs a shop up and restores it.
EOF

(cd "$pkg" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 644 "$pkg/DEBIAN/md5sums" "$pkg/DEBIAN/control"

deb="$out/videoprokat_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
appstreamcli validate --no-net "$pkg/usr/share/metainfo/$id.metainfo.xml" >/dev/null
# Errors fail the build; warnings are shown.
lintian --fail-on error --suppress-tags no-manual-page "$deb"
echo "$deb"
