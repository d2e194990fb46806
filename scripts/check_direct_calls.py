#!/usr/bin/env python3
"""Checks that the host layer makes its system calls through the seam.

Every kernel call of src/ goes through the table of
src/platform/host/sys/sys_io.cpp (Sys().open, Sys().pread, ...), so that tests
can make it fail and count it, and a call past the seam shows in a grep. A
direct call (`::stat(`, `::pread(`) anywhere else is an offence, except
those of the allow-list below, each with its reason. Prints each offence
and exits 1 when there is one.
Usage: check_direct_calls.py [ROOT]   (ROOT: the repository, by default
this script's parent folder)
"""
import pathlib
import re
import sys

CALLS = (
    "access chdir clock_gettime close closedir dup dup2 fchmod fcntl fstat fsync ftruncate getcwd ioctl "
    "isatty kill link lseek lstat mkdir nanosleep open openat opendir pipe pipe2 poll posix_spawn pread "
    "pwrite raise read readdir readlink realpath rename renameat2 rmdir select sigaction sigprocmask stat "
    "statvfs tcgetattr tcsetattr umask unlink waitpid write"
).split()
CALL = re.compile(r"(?<![\w.>])::(" + "|".join(CALLS) + r")\s*\(")

# (file, call): why the call may be direct there.
ALLOWED = {
    ("src/platform/host/sys/sys_io.cpp", "*"): "the seam itself: the real calls of the table",
    ("src/platform/host/sys/signal_action.cpp", "sigaction"): "signal dispositions, set and restored around handlers",
    ("src/platform/host/sys/signal_regime.cpp", "sigprocmask"): "the mask around the handler's own state",
    ("src/platform/host/sys/signal_regime.cpp", "write"): "handler context: only async-signal-safe calls, no table",
    ("src/platform/host/sys/signal_regime.cpp", "tcsetattr"): "handler context: the terminal restored before re-raising",
    ("src/platform/host/sys/signal_regime.cpp", "unlink"): "handler context: the partial file deleted before the end",
    ("src/platform/host/sys/signal_regime.cpp", "raise"): "handler context: the signal raised again after the restore",
    ("src/platform/printer/pdf_printer_main.cpp", "sigprocmask"): "the PDF printer's own process start",
    ("src/platform/term/signals.cpp", "write"): "handler context: the self-pipe's wake byte",
    ("src/platform/term/signals.cpp", "read"): "the self-pipe drained, non-blocking, in the key loop",
    ("src/platform/term/terminal.cpp", "*"): "the terminal's own descriptor and modes (moved to the seam by its owners)",
    ("src/platform/console/print_console.cpp", "*"): "the print console's standard input (moved to the seam by its owners)",
    ("src/platform/console/console.cpp", "isatty"): "whether standard error is a terminal, once at start",
}


def allowed(rel, call):
    return (rel, call) in ALLOWED or (rel, "*") in ALLOWED


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        text = path.read_text(encoding="utf-8", errors="replace")
        for m in CALL.finditer(text):
            if not allowed(rel, m.group(1)):
                line = text.count("\n", 0, m.start()) + 1
                problems.append(f"{rel}:{line}: ::{m.group(1)} bypasses the system-call seam (Sys().{m.group(1)})")
    for p in problems:
        print(p)
    if problems:
        print(f"direct calls: {len(problems)} offence(s)")
        return 1
    print("direct calls: every system call goes through the seam")
    return 0


if __name__ == "__main__":
    sys.exit(main())
