#!/usr/bin/env bash
# The direct-call check passes on the tree as it is and fails on a copy of
# it with a kernel call planted past the seam: a ::stat in the files of
# the DOS side, a ::pread in a medium; a call the allow-list names for its
# file (the handler's write) stays allowed.
set -euo pipefail
root=$1
python3 "$root/scripts/check_direct_calls.py" "$root" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$root/scripts/check_direct_calls.py" "$work/scripts/"
cp -r "$root/src" "$work/src"
printf '\nint Planted(const char* p, struct stat* st) { return ::stat(p, st); }\n' >>"$work/src/platform/host/dos/files.cpp"
printf '\nlong Planted(int fd, char* b) { return ::pread(fd, b, 1, 0); }\n' >>"$work/src/platform/host/volume/medium.cpp"
printf '\nvoid Planted(int fd) { (void)!::write(fd, "x", 1); }\n' >>"$work/src/platform/host/sys/signal_regime.cpp"
rc=0
out=$(python3 "$work/scripts/check_direct_calls.py" "$work") || rc=$?
files_line=$(wc -l <"$work/src/platform/host/dos/files.cpp")
medium_line=$(wc -l <"$work/src/platform/host/volume/medium.cpp")
expected="src/platform/host/dos/files.cpp:$files_line: ::stat bypasses the system-call seam (Sys().stat)
src/platform/host/volume/medium.cpp:$medium_line: ::pread bypasses the system-call seam (Sys().pread)
direct calls: 2 offence(s)"
[ "$rc" -eq 1 ] || { echo "exit code $rc, not 1"; exit 1; }
[ "$out" = "$expected" ] || { printf 'found:\n%s\nexpected:\n%s\n' "$out" "$expected"; exit 1; }
