#!/usr/bin/env bash
# The Debian package as scripts/package.sh makes it from the built programs (build dir $1):
# lintian finds no error (the script checks), the metainfo validates, it holds both programs,
# the menu entry with its icon, the metainfo and both manual pages, and the programs in it run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
for tool in lintian appstreamcli dpkg-shlibdeps man; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh dpkg-dev lintian appstream)"; exit 77; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

deb=$("$root/scripts/package.sh" --programs "$build" --out "$work" | tail -1) || { echo "FAIL: package.sh"; exit 1; }
[ -f "$deb" ] || { echo "FAIL: no package at «$deb»"; exit 1; }
version=$(sed -n 's/^project(videoprokat VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ "$(basename "$deb")" = "videoprokat_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/videoprokat ./usr/bin/videoprokat-setup \
         ./usr/share/applications/ru.videoprokat.videoprokat.desktop \
         ./usr/share/icons/hicolor/scalable/apps/videoprokat.svg \
         ./usr/share/metainfo/ru.videoprokat.videoprokat.metainfo.xml \
         ./usr/share/man/man1/videoprokat.1.gz ./usr/share/man/man1/videoprokat-setup.1.gz \
         ./usr/share/doc/videoprokat/copyright ./usr/share/doc/videoprokat/changelog.gz; do
  grep -qxF "$f" <<<"$listing" || fail "the package lacks $f"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "no dependency on Qt Widgets"

dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/ru.videoprokat.videoprokat.metainfo.xml" >/dev/null ||
  fail "appstreamcli refuses the metainfo"
grep -qx 'Icon=videoprokat' "$work/root/usr/share/applications/ru.videoprokat.videoprokat.desktop" || fail "menu entry's icon"
grep -qx 'Exec=videoprokat' "$work/root/usr/share/applications/ru.videoprokat.videoprokat.desktop" || fail "menu entry's command"
for page in videoprokat videoprokat-setup; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
for p in videoprokat videoprokat-setup; do
  got=$(QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/$p" --version) || fail "$p --version failed"
  [ "$got" = "$p $version" ] || fail "$p --version said «$got»"
done

[ "$failures" -eq 0 ] || exit 1
echo "OK: $(basename "$deb")"
