#!/usr/bin/env python3
"""The viewer on a large file, side by side with less in the same terminal:
a file of 9,000 lines of 170 to 250 characters (about 1.9 MB) is opened on
an 80 x 25 pseudo-terminal; the time until the first page is on the
terminal, the bytes sent to the terminal for one line scrolled by the Down
key, and how far the screen falls behind a held Down key (200 keys, one
every 30 ms, as a keyboard's repeat sends them).
Usage: bench/zeigtext_scroll.py [BUILD_DIR]   (default: build)"""
import os, select, shutil, statistics, sys, tempfile, time

from pty_pane import spawn

build = sys.argv[1] if len(sys.argv) > 1 else "build"
viewer = os.path.realpath(os.path.join(build, "bin", "zeigtext"))
if not os.access(viewer, os.X_OK):
    sys.exit(f"build first: {viewer} is missing")
less = shutil.which("less")
if not less:
    sys.exit("less is missing (bash scripts/deps.sh installs it)")

LINES = 9000

def line(i):
    s = f"Zeile {i} "
    n = 170 + (i * 37) % 81
    while len(s) < n:
        s += chr(ord("a") + (len(s) + i) % 26)
    return s

work = tempfile.mkdtemp()
path = os.path.join(work, "GROSS.TXT")
with open(path, "wb") as f:
    for i in range(1, LINES + 1):
        f.write(line(i).encode() + b"\r\n")
size = os.path.getsize(path)

def run(argv, env, page_rows, down, quit_key):
    pid, fd = spawn(argv, env, work)
    start = time.monotonic()

    # A line is there when "Zeile N" is: its blank may be sent as a cursor
    # move (ESC [ C) rather than as a blank.
    def read_until(n, buf=b"", timeout=10.0):
        markers = [f"Zeile {n} ".encode(), f"Zeile\x1b[C{n}\x1b[".encode()]
        end = time.monotonic() + timeout
        while not any(m in buf for m in markers):
            r, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
            if not r:
                raise SystemExit(f"{argv[0]}: timed out waiting for line {n}")
            buf += os.read(fd, 1 << 16)
        return buf

    def drain(quiet=0.05):
        buf = b""
        while select.select([fd], [], [], quiet)[0]:
            try:
                buf += os.read(fd, 1 << 16)
            except OSError:  # the program has ended and closed the terminal
                break
        return buf

    # The first page: its last row of text is on the terminal.
    read_until(page_rows)
    first_ms = (time.monotonic() - start) * 1000
    drain(0.3)
    # One line at a time, after the terminal has settled.
    counts = []
    for k in range(1, 51):
        os.write(fd, down)
        got = read_until(page_rows + k) + drain()
        counts.append(len(got))
    # A held key: 200 keys at 33 per second; then the wait until the
    # screen shows the line of the last key.
    shown = page_rows + 50
    t_last = 0.0
    held = b""
    for k in range(200):
        if k:
            time.sleep(0.03)
        held += drain(0)
        os.write(fd, down)
        t_last = time.monotonic()
    read_until(shown + 200, held)
    lag_ms = (time.monotonic() - t_last) * 1000
    os.write(fd, quit_key)
    drain(0.3)
    os.close(fd)
    os.waitpid(pid, 0)
    return first_ms, statistics.median(counts), max(counts), lag_ms

results = [
    ("zeigtext", run([viewer, "GROSS.TXT"], {"QZ_DRIVE_C": work}, 22, b"\x1b[B", b"\x1b")),
    # less turns on the application cursor keys, in which xterm sends ESC O B.
    ("less -S", run([less, "-S", "GROSS.TXT"], {"LESSHISTFILE": "-"}, 24, b"\x1bOB", b"q")),
]
shutil.rmtree(work)
print(f"file: {LINES} lines, {size} bytes; terminal 80 x 25")
print(f"{'program':<10} {'first page':>12} {'bytes/line scroll':>18} {'max':>6} {'held-key lag':>13}")
for name, (first, median, most, lag) in results:
    print(f"{name:<10} {first:>9.1f} ms {median:>18.0f} {most:>6} {lag:>10.1f} ms")
