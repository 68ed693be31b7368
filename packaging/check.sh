#!/usr/bin/env bash
# Builds both packages from a clean clone of the committed tree and checks
# them: the .tar.gz holds bin/quv and the man page; the Debian package has
# no lintian error and, unpacked into a scratch root, gives a quv that
# translates the example game as checked in, and a man page that man
# renders.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone -q "$src" "$work/src"
cmake -S "$work/src" -B "$work/build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
(cd "$work/build" && cpack >/dev/null)

deb=$(ls "$work"/build/quv_*.deb)
tgz=$(ls "$work"/build/quv-*.tar.gz)
echo "packages: $(basename "$deb") $(basename "$tgz")"
tar -tzf "$tgz" | grep -q '/bin/quv$'
tar -tzf "$tgz" | grep -q '/share/man/man1/quv.1.gz$'

# Debian's policy checker: an error (a missing copyright file, an
# uncompressed man page or changelog) fails the check; warnings are shown.
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb"
  echo "lintian: no errors"
else
  echo "lintian not installed: the package policy is not checked" >&2
  exit 1
fi

dpkg-deb -f "$deb" Package Version Maintainer Description | sed 's/^/  /'
dpkg-deb -x "$deb" "$work/root"
quv="$work/root/usr/bin/quv"
"$quv" --version
mkdir "$work/game"
cp "$src/examples/schatz.adv" "$work/game/"
(cd "$work/game" && LC_ALL=C "$quv" schatz >/dev/null)
cmp "$work/game/schatz.kmr" "$src/examples/schatz.kmr"
cmp "$work/game/proto.kmi" "$src/examples/proto.kmi"
MANWIDTH=80 man -l "$work/root/usr/share/man/man1/quv.1.gz" > "$work/man.txt" 2>/dev/null
grep -q -- '--output-dir' "$work/man.txt"
echo "package check passed"
