#!/usr/bin/env bash
# Builds the Debian package from a clean clone of the committed tree, as a
# packager does, and checks it:
# - `dpkg-buildpackage -us -uc` builds the source package (with the upstream
#   tarball made from the commit, debian/ left out) and the binary package,
#   with every test run by dh_auto_test;
# - `lintian --pedantic` on the .changes (source and binary) says nothing
#   (the overrides in debian/, each with a comment above it, aside);
# - the autopkgtest (debian/tests/example) passes on the built package. Its
#   commands run directly on the package unpacked into a temporary root:
#   autopkgtest's null server would install the package into this machine;
# - a second build in another folder, later, in another time zone and
#   umask, without the tests (nocheck), gives the same bytes in every .deb;
# - a changelog entry with a Debian revision (UPSTREAM-2) builds a package
#   of that version whose programs and manual pages still say UPSTREAM;
# - a new upstream version in the changelog alone changes --version, the
#   manual pages' title line and the package's version.
# Uncommitted changes are not in the clone: the check is of the commit.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=${QZ_JOBS:-$(nproc)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "debian package check: $*" >&2; exit 1; }
[ -z "$(git status --porcelain)" ] ||
  echo "debian package check: uncommitted changes are left out, the package is of commit $(git rev-parse --short HEAD)" >&2

name=qz-begleitprogramme
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
upstream=${version#*:}
upstream=${upstream%-*}
arch=$(dpkg --print-architecture)
deb_version=${version#*:}

# Every clone is of the commit that was HEAD when the check began, also when
# a commit is made meanwhile.
commit=$(git rev-parse HEAD)
# A clone of that commit in $1/$name, with the upstream tarball beside it.
clone() {
  mkdir -p "$1"
  git clone -q --no-checkout "$repo" "$1/$name"
  git -C "$1/$name" checkout -q --detach "$commit"
  git -C "$1/$name" archive --format=tar --prefix="$name-$upstream/" "$commit" -- . ':(exclude)debian' |
    gzip -n -9 >"$1/${name}_$upstream.orig.tar.gz"
}
# dpkg-buildpackage in $1/$name with DEB_BUILD_OPTIONS $2 and the options
# that follow; its output goes to $1/build.log.
build() {
  local dir=$1 options=$2
  shift 2
  (cd "$dir/$name" && DEB_BUILD_OPTIONS="parallel=$jobs $options" dpkg-buildpackage -us -uc "$@") \
    >"$dir/build.log" 2>&1 || { tail -n 60 "$dir/build.log" >&2; fail "dpkg-buildpackage in $dir failed"; }
}

# The packager's build: source and binary, with the tests.
clone "$tmp/one"
build "$tmp/one" ""
grep -q '100% tests passed' "$tmp/one/build.log" || fail "dh_auto_test ran no tests, or not all passed"
changes="$tmp/one/${name}_${deb_version}_$arch.changes"
[ -f "$changes" ] || fail "no .changes: $(ls "$tmp/one")"
grep -q "^Architecture: source $arch" "$changes" || fail "the .changes is not of the source and the binary package"
deb="$tmp/one/${name}_${deb_version}_$arch.deb"

# lintian, as strict as it goes: no tag of any level, and every override
# in debian/ has its reason in a comment above it (or above its group).
lintian_out=$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$changes" 2>&1) ||
  fail "lintian: $lintian_out"
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out" || true)
[ -z "$lintian_out" ] || fail "lintian says: $lintian_out"
for overrides in debian/*lintian-overrides debian/source/lintian-overrides; do
  awk -v file="$overrides" '/^#/ { reason = 1 } /^[[:space:]]*$/ { reason = 0 }
    /^[^#[:space:]]/ && !reason { print file ": no comment above: " $0; bad = 1 } END { exit bad }' "$overrides" || fail "an override without its reason"
done

# The autopkgtest on the unpacked package.
dpkg-deb -x "$deb" "$tmp/root"
# No file of the package names the folder it was built in.
built_in=$(grep -rlF "$tmp/one" "$tmp/root" || true)
[ -z "$built_in" ] || fail "these files name the build folder: $built_in"
mkdir "$tmp/autopkgtest"
QZ_PACKAGE_ROOT="$tmp/root" AUTOPKGTEST_TMP="$tmp/autopkgtest" bash debian/tests/example ||
  fail "the autopkgtest example failed on the package"

# The same commit again, elsewhere and later: the same bytes.
clone "$tmp/two/anderer-ordner"
(umask 0002 && TZ=Pacific/Kiritimati build "$tmp/two/anderer-ordner" nocheck -b)
for first in "$tmp"/one/*.deb; do
  second="$tmp/two/anderer-ordner/$(basename "$first")"
  [ -f "$second" ] || fail "the second build made no $(basename "$first")"
  cmp "$first" "$second" || fail "$(basename "$first") differs between two builds of the same commit"
done

# What the package's programs say: shown_version ROOT -> every program's
# --version, and the title line of its manual page.
shown_versions() {
  for p in qzprint zeigtext qzinstall; do
    "$1/usr/bin/$p" --version | head -1
    zcat "$1/usr/share/man/man1/$p.1.gz" | grep '^\.TH ' | cut -d'"' -f4
  done | sort -u
}
[ "$(shown_versions "$tmp/root")" = "$(printf 'QZ-Begleitprogramme %s\nqzinstall (QZ-Begleitprogramme) %s\nqzprint (QZ-Begleitprogramme) %s\nzeigtext (QZ-Begleitprogramme) %s' \
  "$upstream" "$upstream" "$upstream" "$upstream")" ] || fail "the programs of $version do not say $upstream: $(shown_versions "$tmp/root")"

# A changelog entry on top of the clone's, at $2 (a version), then a binary
# build without the tests; unpacked into $1/root.
entry() {
  local dir=$1/$name new=$2
  { printf '%s (%s) unstable; urgency=medium\n\n  * Rebuilt.\n\n -- %s  %s\n\n' \
      "$name" "$new" "$(dpkg-parsechangelog -l "$dir/debian/changelog" -S Maintainer)" "$(date -R)"
    cat "$dir/debian/changelog"; } >"$dir/debian/changelog.new"
  mv "$dir/debian/changelog.new" "$dir/debian/changelog"
  build "$1" nocheck -b
  dpkg-deb -x "$1/${name}_${new}_$arch.deb" "$1/root"
  [ "$(dpkg-deb -f "$1/${name}_${new}_$arch.deb" Version)" = "$new" ] || fail "the package of entry $new has another version"
}
# A Debian revision: a package of that version, the programs' is upstream's.
entry "$tmp/two/anderer-ordner" "$upstream-2"
[ "$(shown_versions "$tmp/two/anderer-ordner/root")" = "$(shown_versions "$tmp/root")" ] ||
  fail "the Debian revision $upstream-2 changed what the programs say: $(shown_versions "$tmp/two/anderer-ordner/root")"
# A new upstream version: the programs, their manual pages, the package.
bumped="$upstream.1"
entry "$tmp/two/anderer-ordner" "$bumped-1"
[ "$(shown_versions "$tmp/two/anderer-ordner/root")" = "$(shown_versions "$tmp/root" | sed "s/ $upstream\$/ $bumped/")" ] ||
  fail "the upstream version $bumped in the changelog is not what the programs say: $(shown_versions "$tmp/two/anderer-ordner/root")"

echo "debian package check: $(basename "$changes") built with its tests, lintian --pedantic silent, autopkgtest passed," \
  "two builds byte-identical; $upstream-2 and $bumped-1 say $upstream and $bumped"
