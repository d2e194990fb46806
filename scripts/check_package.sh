#!/usr/bin/env bash
# Checks what a user gets from a built tree: check_package.sh BUILD_DIR
# - the manual pages (as built, with the version) are clean for groff and
#   man, and lexgrog finds NAME;
# - `cmake --install` into a temporary prefix lands the programs, their
#   manual pages, the example folder, the documentation and the settings
#   template (in the documentation folder: only /usr puts it into /etc);
# - `cpack -G DEB` builds a package that lintian passes without an error or
#   a warning, every file of it dated the changelog's date, whose control
#   data has the Depends and /etc/qz.conf as a conffile; unpacked into a temporary root (dpkg-deb -x) it holds the
#   documentation folder with the copyright file and the changelog of its
#   version, a settings template that the programs read without a report,
#   and programs whose `--version` is the package's upstream version (the
#   package's without the Debian revision).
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
  page="$build/man/$p.1"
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
# Debian's name for the changelog: changelog.Debian.gz for a version with a
# Debian revision, changelog.gz for a native one.
changelog=changelog.gz
[[ $(dpkg-parsechangelog -l debian/changelog -S Version) == *-* ]] && changelog=changelog.Debian.gz
for f in README.md docs/reference.md copyright $changelog qz.conf; do
  [ -f "$tmp/prefix/share/doc/qz-begleitprogramme/$f" ] || fail "cmake --install: share/doc/qz-begleitprogramme/$f missing"
done
[ -e "$tmp/prefix/etc" ] && fail "cmake --install into a prefix other than /usr made etc/"

(cd "$build" && cpack -G DEB -B "$tmp/deb" >"$tmp/cpack.log" 2>&1) || fail "cpack -G DEB failed"
deb=$(ls "$tmp"/deb/*.deb)
# lintian as Debian runs it on an upload: not one error or warning (what it
# is told to accept, each with its reason, is debian/qz-begleitprogramme.lintian-overrides).
lintian_rc=0
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) || lintian_rc=$?
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out" || true)
[ "$lintian_rc" -eq 0 ] || fail "lintian finds errors or warnings: $lintian_out"
[ -z "$lintian_out" ] || fail "lintian says: $lintian_out"
info=$(dpkg-deb -I "$deb")
version=$(dpkg-deb -f "$deb" Version)
upstream=${version#*:}
upstream=${upstream%-*}
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[ "$maintainer" = "Die Entwickler der QZ-Begleitprogramme <entwickler@qz-begleitprogramme.example>" ] ||
  fail "Maintainer of the package: $maintainer"
dpkg-deb -e "$deb" "$tmp/control"
[ "$(cat "$tmp/control/conffiles")" = "/etc/qz.conf" ] || fail "conffiles of the package: $(cat "$tmp/control/conffiles")"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for lib in libc6 libcairo2 libfontconfig1 libtinfo6 libarchive13 fonts-dejavu-core; do
  grep -q "$lib" <<<"$depends" || fail "Depends of the package lacks $lib: $depends"
done
grep -q '^ Recommends: cups-client' <<<"$info" || fail "the package does not recommend cups-client"
dpkg-deb -x "$deb" "$tmp/root"
# Every file of the package has the changelog's date as its time
# (SOURCE_DATE_EPOCH), so that two builds give the same bytes.
changelog_time=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
times=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC0 tar -t --full-time -v | awk '{ print $4 " " $5 }' | sort -u)
[ "$times" = "$(TZ=UTC0 date -d "@$changelog_time" '+%Y-%m-%d %H:%M:%S')" ] ||
  fail "the files of the package have other times than the changelog's date: $times"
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
  shown=$("$tmp/root/usr/bin/$p" --version | head -1)
  [ "$shown" = "$p (QZ-Begleitprogramme) $upstream" ] || fail "$p --version from the package $version: $shown"
  title=$(zcat "$tmp/root/usr/share/man/man1/$p.1.gz" | grep '^\.TH ')
  grep -qF "\"QZ-Begleitprogramme $upstream\"" <<<"$title" || fail "the manual page of $p is not of version $upstream: $title"
  file -b "$tmp/root/usr/bin/$p" | grep -q 'not stripped' && fail "$p in the package is not stripped"
  # The distribution's hardening: relocations bound at start-up, fortified calls.
  readelf -d "$tmp/root/usr/bin/$p" | grep -q 'BIND_NOW' || fail "$p in the package is not linked with -z now"
done
# The symbols are taken whole first: grep -q ending the pipe early would
# fail it under pipefail once the table is longer than the pipe holds.
symbols=$(objdump -T "$tmp/root/usr/bin/qzprint")
grep -q '__[a-z]*_chk' <<<"$symbols" || fail "qzprint in the package uses no fortified calls"

# The documentation folder: README, the machine-readable copyright file
# with the licence, the changelog whose top entry is this version.
doc="$tmp/root/usr/share/doc/qz-begleitprogramme"
for f in README.md copyright $changelog; do
  [ -f "$doc/$f" ] || fail "the package lacks usr/share/doc/qz-begleitprogramme/$f"
done
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'Copyright: 2026 Die Entwickler der QZ-Begleitprogramme' "$doc/copyright" || fail "the copyright file names no holder"
# The licence's text, as LICENSE has it, after its title and copyright line.
licence=$(awk 'text { sub(/^ /, ""); sub(/^\.$/, ""); print } prev == "" && $0 == "License: Expat" { text = 1 } { prev = $0 }' \
  "$doc/copyright")
[ "$licence" = "$(sed -n '5,$p' LICENSE)" ] ||
  fail "the copyright file does not hold the licence of LICENSE"
zcat "$doc/$changelog" >"$tmp/changelog"
[ "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" = "$version" ] || fail "the changelog's top entry is not $version"

# /etc/qz.conf: every setting there, commented out; as it is, the programs
# read it without a report, and with every setting taken in, they accept
# every line (only the example folders are missing on this machine).
conf="$tmp/root/etc/qz.conf"
[ -f "$conf" ] || fail "the package lacks etc/qz.conf"
for name in QZ_DRIVE_A QZ_LPT1 QZ_LPT2 QZ_LPT3 QZ_PAPER QZ_NUMLOCK QZ_MOUSE QZ_HEAP; do
  grep -q "^#$name = " "$conf" || fail "etc/qz.conf has no commented-out $name"
done
grep -q '^QZ_' "$conf" && fail "etc/qz.conf sets something: $(grep '^QZ_' "$conf")"
reports=$(HOME="$tmp" QZ_CONFIG="$conf" "$tmp/root/usr/bin/qzprint" --version 2>&1 >/dev/null)
[ -z "$reports" ] || fail "etc/qz.conf as packaged is reported: $reports"
sed 's/^#\(QZ_[A-Z0-9_]* = \)/\1/' "$conf" >"$tmp/all.conf"
reports=$(HOME="$tmp" QZ_CONFIG="$tmp/all.conf" "$tmp/root/usr/bin/qzprint" --version 2>&1 >/dev/null |
  grep -v ': QZ_DRIVE_[A-Z]: Verzeichnis "[^"]*" nicht vorhanden, Einstellung ignoriert$' || true)
[ -z "$reports" ] || fail "a setting of etc/qz.conf, taken in, is reported: $reports"
# The virtual printer is a helper program, where the pdf ports find it from
# bin/; users do not start it.
[ -x "$tmp/root/usr/libexec/qz/qz-pdf-printer" ] || fail "the package lacks libexec/qz/qz-pdf-printer"
[ -e "$tmp/root/usr/bin/qz-pdf-printer" ] && fail "qz-pdf-printer is in bin/, not among the helper programs"
cp -r examples/kalkulo "$tmp/kalkulo"
(cd "$tmp/kalkulo" && QZ_CONFIG= QZ_DRIVE_C="$tmp/kalkulo" QZ_LPT1="pdf:$tmp/forms.pdf" \
  "$tmp/root/usr/bin/qzprint" BERICHT >/dev/null) || fail "qzprint from the package cannot print a PDF"
head -c 5 "$tmp/forms.pdf" | grep -q '%PDF-' || fail "qzprint from the package wrote no PDF"
echo "package check: $(basename "$deb"), ${#programs[@]} programs, lintian clean; Depends: $depends"
