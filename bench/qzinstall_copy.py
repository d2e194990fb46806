#!/usr/bin/env python3
"""The installer copying a product tree, side by side with cp -r in the same
run: trees of 500 and 2,000 files (12.5 and 50 MB, sizes from 100 bytes to
1 MB, in 20 subdirectories), and flat media of 1,000 and 4,000 small files
(100 bytes to 10 kB) in one directory, which show how the cost of a file
grows with the directory it goes into. Each is installed by qzinstall in an
80 x 25 pseudo-terminal, driven as a user does (Enter on the menu, Enter on
the path, Enter in the end box), and copied by cp -r; three rounds each,
alternating, the median shown. Printed: the whole process time of both,
the copy alone (from the Enter on the path to the end box) and per file,
the bytes sent to the terminal per line of output (COPY lines and the
rest), and the CPU the installer uses while it waits in its menu (10 s).
Usage: bench/qzinstall_copy.py [BUILD_DIR]   (default: build)"""
import fcntl, os, pty, random, select, shutil, statistics, struct, subprocess, sys, tempfile, termios, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
installer = os.path.realpath(os.path.join(build, "bin", "qzinstall"))
if not os.access(installer, os.X_OK):
    sys.exit(f"build first: {installer} is missing")

ROUNDS = 3
SUBDIRS = 20


def make_tree(root, files, total_mb, subdirs=SUBDIRS):
    """files in the root and `subdirs` subdirectories. With total_mb: one
    in 70 is 1 MB, the others log-uniform from 100 bytes up, scaled to
    total_mb; without: all log-uniform from 100 bytes to 10 kB."""
    rng = random.Random(files)
    if total_mb is None:
        sizes = [int(100 * (100 ** rng.random())) for _ in range(files)]
    else:
        big = max(1, files // 70)
        small = [int(100 * (640 ** rng.random())) for _ in range(files - big)]
        rest = total_mb * 1_000_000 - big * 1_000_000
        scale = rest / sum(small)
        sizes = [1_000_000] * big + [max(100, min(1_000_000, int(s * scale))) for s in small]
    rng.shuffle(sizes)
    os.makedirs(root)
    block = os.urandom(1 << 20)
    per_dir = files // (subdirs + 1)
    for i, size in enumerate(sizes):
        d = min(i // per_dir, subdirs)
        sub = root if d == 0 else os.path.join(root, f"DIR{d:02d}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"F{i:05d}.DAT"), "wb") as f:
            f.write(block[(i * 4099) % 4096:][:size])
    return sum(sizes), min(sizes), max(sizes)


def read_until(fd, marker, sink, timeout=120.0):
    end = time.monotonic() + timeout
    while marker not in sink[-(len(marker) + (1 << 16)):]:
        r, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if not r:
            raise SystemExit(f"qzinstall: timed out waiting for {marker!r}")
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            raise SystemExit("qzinstall ended early")
        sink += chunk
    return sink


def start(medium, disk):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(medium)
        os.execve(installer, [installer], {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8",
                                           "QZ_DRIVE_A": medium, "QZ_DRIVE_C": disk})
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def install(medium, disk):
    """Whole process time, copy time, bytes sent during the copy."""
    began = time.monotonic()
    pid, fd = start(medium, disk)
    out = bytearray()
    read_until(fd, b"Rechners", out)          # the menu's box
    os.write(fd, b"\r")
    read_until(fd, b"Unterverzeichnis", out)  # the path window's box
    mark = len(out)
    copy_began = time.monotonic()
    os.write(fd, b"\r")
    read_until(fd, b"beendet.", out)          # the end box
    copy_time = time.monotonic() - copy_began
    sent = len(out) - mark
    os.write(fd, b"\r")
    while True:
        try:
            if not os.read(fd, 1 << 16):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    os.close(fd)
    return time.monotonic() - began, copy_time, sent


def idle_cost(medium, disk, seconds=10.0):
    pid, fd = start(medium, disk)
    out = bytearray()
    read_until(fd, b"Rechners", out)
    time.sleep(1.0)  # past start-up

    def cpu():
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    c0, t0 = cpu(), time.monotonic()
    end = t0 + seconds
    while time.monotonic() < end:  # keep the terminal drained
        if select.select([fd], [], [], end - time.monotonic())[0]:
            os.read(fd, 1 << 16)
    c1, t1 = cpu(), time.monotonic()
    os.write(fd, b"\x1b")
    try:
        while os.read(fd, 1 << 16):
            pass
    except OSError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    return 100.0 * (c1 - c0) / (t1 - t0), (c1 - c0) * 1000


def compare(medium, files, subdirs, total, smallest, largest, label):
    lines = files + 4 * (subdirs + 1)  # COPY lines; per directory MKDIR, its empty line, the count and its empty line
    cp_times, inst_times, copy_times, sent_bytes = [], [], [], []
    for r in range(ROUNDS):
        for tool in ("cp", "qzinstall"):
            disk = os.path.join(work, "disk")
            shutil.rmtree(disk, ignore_errors=True)
            os.makedirs(disk)
            if tool == "cp":
                t = time.monotonic()
                subprocess.run(["cp", "-r", medium, os.path.join(disk, "KALKULO")], check=True)
                cp_times.append(time.monotonic() - t)
            else:
                whole, copy, sent = install(medium, disk)
                inst_times.append(whole)
                copy_times.append(copy)
                sent_bytes.append(sent)
                assert subprocess.run(["diff", "-r", medium, os.path.join(disk, "KALKULO")]).returncode == 0
    cp_t, inst_t = statistics.median(cp_times), statistics.median(inst_times)
    copy_t = statistics.median(copy_times)
    sent = statistics.median(sent_bytes)
    print(f"{label:>6} {files:>6} {total / 1e6:>6.1f} | {cp_t:>8.3f} {inst_t:>11.3f} {inst_t / cp_t:>6.2f} | "
          f"{copy_t:>12.3f} {1e6 * copy_t / files:>8.0f} {lines:>6} {sent:>10.0f} {sent / lines:>10.1f}")
    print(f"{'':>6} {'':>6} sizes {smallest} B .. {largest} B")


work = tempfile.mkdtemp()
try:
    print(f"{'medium':>6} {'files':>6} {'MB':>6} | {'cp -r s':>8} {'qzinstall s':>11} {'ratio':>6} | "
          f"{'copy alone s':>12} {'us/file':>8} {'lines':>6} {'term bytes':>10} {'bytes/line':>10}")
    for files, mb in ((500, 12.5), (2000, 50)):
        medium = os.path.join(work, f"medium{files}")
        compare(medium, files, SUBDIRS, *make_tree(medium, files, mb), "tree")
    for files in (1000, 4000):
        medium = os.path.join(work, f"flat{files}")
        compare(medium, files, 0, *make_tree(medium, files, None, subdirs=0), "flat")
    pct, ms = idle_cost(os.path.join(work, "medium500"), os.path.join(work, "disk"))
    print(f"idle in the menu: {ms:.1f} ms CPU in 10 s, {pct:.3f} % of one core")
finally:
    shutil.rmtree(work, ignore_errors=True)
