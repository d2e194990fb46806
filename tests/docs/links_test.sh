#!/usr/bin/env bash
# The link check finds every broken kind of relative link of a small
# fixture, and only those: a missing file, a missing heading of another
# file and of its own, a reference definition.
set -euo pipefail
fixture=$1/tests/docs/broken
rc=0
out=$(cd "$fixture" && python3 "$1/scripts/check_links.py" README.md) || rc=$?
expected="README.md:11: docs/gone.md: no such file
README.md:11: docs/notes.md#nothing-here: no heading of that anchor
README.md:12: #nowhere: no heading of that anchor
README.md:14: docs/gone-too.md: no such file"
[ "$rc" -eq 1 ] || { echo "exit code $rc, not 1"; exit 1; }
[ "$out" = "$expected" ] || { printf 'found:\n%s\nexpected:\n%s\n' "$out" "$expected"; exit 1; }
