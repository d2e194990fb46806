#!/usr/bin/env bash
# Checks what a user gets from a built tree: check_package.sh BUILD_DIR
# - the manual pages are clean for groff and man, and lexgrog finds NAME;
# - `cmake --install` into a temporary prefix lands the programs, their
#   manual pages and the example folder;
# - `cpack -G DEB` builds a package whose control data has the Depends, and
#   the programs unpacked from it run `--version`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

programs=()
for p in qzprint zeigtext qzinstall; do
  [ -x "$build/bin/$p" ] && programs+=("$p")
done

for p in "${programs[@]}"; do
  page="man/$p.1"
  [ -f "$page" ] || fail "$page missing"
  warnings=$(groff -ww -mandoc -K utf8 -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"
  lexgrog "$page" | grep -q "\"$p - " || fail "lexgrog finds no NAME in $page"
done

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
[ -x "$tmp/prefix/libexec/qz/qz-pdf-printer" ] || fail "cmake --install: libexec/qz/qz-pdf-printer missing"
for p in "${programs[@]}"; do
  [ -x "$tmp/prefix/bin/$p" ] || fail "cmake --install: bin/$p missing"
  [ -f "$tmp/prefix/share/man/man1/$p.1.gz" ] || fail "cmake --install: share/man/man1/$p.1.gz missing"
done
for f in BERICHT.KLK QZ.PDF QZ.HDF QZ.TEX ZEIGTEXT.TEX; do
  [ -f "$tmp/prefix/share/qz/examples/kalkulo/$f" ] || fail "cmake --install: example $f missing"
done

(cd "$build" && cpack -G DEB -B "$tmp/deb" >"$tmp/cpack.log" 2>&1) || fail "cpack -G DEB failed"
deb=$(ls "$tmp"/deb/*.deb)
info=$(dpkg-deb -I "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for lib in libc6 libcairo2 libfontconfig1 fonts-dejavu-core; do
  grep -q "$lib" <<<"$depends" || fail "Depends of the package lacks $lib: $depends"
done
grep -q '^ Recommends: cups-client' <<<"$info" || fail "the package does not recommend cups-client"
dpkg-deb -x "$deb" "$tmp/root"
# Every shared library a packaged program needs itself comes from a package
# in Depends (what those libraries need in turn, their packages depend on).
for bin in "$tmp"/root/usr/bin/* "$tmp"/root/usr/libexec/qz/*; do
  [ -f "$bin" ] || continue
  loaded=$(ldd "$bin")
  for name in $(objdump -p "$bin" | sed -n 's/^ *NEEDED *//p'); do
    so=$(grep -o "/[^ ]*/$name" <<<"$loaded" | head -1)
    pkg=$( (dpkg -S "$so" || dpkg -S "$(realpath "$so")") 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$pkg" ] || fail "$(basename "$bin") needs $name, which no installed package holds"
    grep -q "\b$pkg\b" <<<"$depends" || fail "$(basename "$bin") needs $name of $pkg, not in Depends: $depends"
  done
done
for p in "${programs[@]}"; do
  version=$("$tmp/root/usr/bin/$p" --version | head -1)
  [ "$version" = "$p (QZ-Begleitprogramme) 1.0" ] || fail "$p --version from the package: $version"
  file -b "$tmp/root/usr/bin/$p" | grep -q 'not stripped' && fail "$p in the package is not stripped"
done
# The virtual printer is a helper program, where the pdf ports find it from
# bin/; users do not start it.
[ -x "$tmp/root/usr/libexec/qz/qz-pdf-printer" ] || fail "the package lacks libexec/qz/qz-pdf-printer"
[ -e "$tmp/root/usr/bin/qz-pdf-printer" ] && fail "qz-pdf-printer is in bin/, not among the helper programs"
cp -r examples/kalkulo "$tmp/kalkulo"
(cd "$tmp/kalkulo" && QZ_CONFIG= QZ_DRIVE_C="$tmp/kalkulo" QZ_LPT1="pdf:$tmp/forms.pdf" \
  "$tmp/root/usr/bin/qzprint" BERICHT >/dev/null) || fail "qzprint from the package cannot print a PDF"
head -c 5 "$tmp/forms.pdf" | grep -q '%PDF-' || fail "qzprint from the package wrote no PDF"
echo "package check: $(basename "$deb"), ${#programs[@]} programs; Depends: $depends"
