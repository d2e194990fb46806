#!/usr/bin/env python3
"""The viewer's first screen of a large text beside `less -S`, for two
builds of the viewer in one run (for instance main's and this tree's): for
a text of about 1 MB and one of about 4 MB (9,000 lines each, CR LF), the
time until the first page is on an 80 x 25 pseudo-terminal (median of
interleaved runs), the instructions of the whole run up to that page
(valgrind --tool=callgrind) and its system calls (strace -c -f).
Usage: bench/zeigtext_first_screen.py BEFORE_BUILD AFTER_BUILD [RUNS]
       (RUNS: interleaved runs per program and size, default 9)"""
import os, re, select, shutil, statistics, sys, tempfile, time

from pty_pane import spawn

if len(sys.argv) < 3:
    sys.exit(__doc__)
builds = {"before": sys.argv[1], "after": sys.argv[2]}
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 9
viewers = {}
for name, build in builds.items():
    viewers[name] = os.path.realpath(os.path.join(build, "bin", "zeigtext"))
    if not os.access(viewers[name], os.X_OK):
        sys.exit(f"build first: {viewers[name]} is missing")
tools = {t: shutil.which(t) for t in ("less", "valgrind", "strace")}
for t, where in tools.items():
    if not where:
        sys.exit(f"{t} is missing (bash scripts/deps.sh installs it)")

LINES = 9000
work = tempfile.mkdtemp()


def make_text(name, width):
    """LINES lines of `width` characters on average, each starting with its number."""
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        for i in range(1, LINES + 1):
            s = f"Zeile {i} "
            n = width - 40 + (i * 37) % 81
            while len(s) < n:
                s += chr(ord("a") + (len(s) + i) % 26)
            f.write(s.encode() + b"\r\n")
    return path


texts = [("1 MB", make_text("EINS.TXT", 110)), ("4 MB", make_text("VIER.TXT", 455))]


def run(argv, env, rows, quit_key, timeout=120.0):
    """Runs argv on an 80 x 25 pty until row `rows` of the text is shown;
    the milliseconds that took."""
    pid, fd = spawn(argv, env, work)
    start = time.monotonic()
    # A line is there when "Zeile N" is: its blank may be sent as a cursor move.
    markers = [f"Zeile {rows} ".encode(), f"Zeile\x1b[C{rows}\x1b[".encode()]
    buf = b""
    end = start + timeout
    while not any(m in buf for m in markers):
        r, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if not r:
            raise SystemExit(f"{argv[0]}: timed out waiting for the first page")
        buf += os.read(fd, 1 << 16)
    ms = (time.monotonic() - start) * 1000
    os.write(fd, quit_key)
    while True:
        try:
            if not os.read(fd, 1 << 16):
                break
        except OSError:  # the program has ended and closed the terminal
            break
    os.close(fd)
    os.waitpid(pid, 0)
    return ms


# (name, argv prefix, env, rows of the first page, quit key)
programs = [(f"zeigtext {n}", [v], {"QZ_DRIVE_C": work}, 22, b"\x1b") for n, v in viewers.items()]
programs.append(("less -S", [tools["less"], "-S"], {"LESSHISTFILE": "-"}, 24, b"q"))


def instructions(prog, text):
    name, argv, env, rows, quit_key = prog
    out = os.path.join(work, "callgrind.out")
    run([tools["valgrind"], "--tool=callgrind", f"--callgrind-out-file={out}", *argv, os.path.basename(text)],
        env, rows, quit_key)
    with open(out) as f:
        total = re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M)
    os.unlink(out)
    return int(total.group(1))


def syscalls(prog, text):
    name, argv, env, rows, quit_key = prog
    out = os.path.join(work, "strace.out")
    run([tools["strace"], "-c", "-f", "-o", out, *argv, os.path.basename(text)], env, rows, quit_key)
    with open(out) as f:
        total = re.search(r"^\s*100\.00\s+\S+\s+\S+\s+(\d+)", f.read(), re.M)
    os.unlink(out)
    return int(total.group(1))


print(f"texts: {LINES} lines each; terminal 80 x 25; {runs} interleaved runs per program and size")
print(f"{'text':<6} {'program':<16} {'first page':>11} {'x less':>7} {'instructions':>14} {'system calls':>13}")
for size_name, text in texts:
    times = {p[0]: [] for p in programs}
    for _ in range(runs):
        for prog in programs:
            name, argv, env, rows, quit_key = prog
            times[name].append(run([*argv, os.path.basename(text)], env, rows, quit_key))
    less_ms = statistics.median(times["less -S"])
    for prog in programs:
        name = prog[0]
        ms = statistics.median(times[name])
        print(f"{size_name:<6} {name:<16} {ms:>8.2f} ms {ms / less_ms:>7.2f} {instructions(prog, text):>14,} "
              f"{syscalls(prog, text):>13,}")
print(f"sizes: " + ", ".join(f"{n} = {os.path.getsize(t):,} bytes" for n, t in texts))
shutil.rmtree(work)
