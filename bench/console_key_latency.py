#!/usr/bin/env python3
"""Key latency of a full-screen program that has been idle: the console's
test program runs on a pseudo-terminal; after each pause an arrow key is
written and the time until the program's screen shows it is taken.
Usage: bench/console_key_latency.py [BUILD_DIR]   (default: build)"""
import os, pty, select, statistics, sys, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
probe = os.path.join(build, "tests", "console_probe")
if not os.access(probe, os.X_OK):
    sys.exit(f"build first: {probe} is missing")

pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm"
    os.execv(probe, [probe])

def read_until(marker, timeout=5.0):
    buf = b""
    end = time.monotonic() + timeout
    while marker not in buf:
        left = end - time.monotonic()
        if left <= 0:
            raise SystemExit(f"timed out waiting for {marker!r}")
        r, _, _ = select.select([fd], [], [], left)
        if r:
            buf += os.read(fd, 65536)
    return time.monotonic()

read_until(b"PROBE")
# Only what changed is sent: the key codes 72 and 80 where the last one stood.
keys = [(b"\x1b[A", b"72"), (b"\x1b[B", b"80")]
times = []
for i in range(20):
    time.sleep(0.3)  # long enough for the idle poll to have backed off fully
    key, shown = keys[i % 2]
    start = time.monotonic()
    os.write(fd, key)
    times.append((read_until(shown) - start) * 1000)
os.write(fd, b"\x1b")
read_until(b"PROBE beendet")
os.waitpid(pid, 0)
print(f"key to screen after idling: median {statistics.median(times):.2f} ms, "
      f"max {max(times):.2f} ms over {len(times)} keys")
