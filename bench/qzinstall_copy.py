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
Given several build directories (say one of the code before a change and
one after), every round runs cp -r and then each build's installer in turn,
one row for each. With --syscalls it also counts the system calls of one
whole installer run per build and medium under `strace -f -c` and prints
them per copied file (strace slows the run; its times are not used).
Usage: bench/qzinstall_copy.py [--syscalls] [--rounds N] [BUILD_DIR ...]   (default: build)"""
import fcntl, os, pty, random, select, shutil, statistics, struct, subprocess, sys, tempfile, termios, time

args = sys.argv[1:]
count_calls = "--syscalls" in args
ROUNDS = 3
if "--rounds" in args:
    at = args.index("--rounds")
    ROUNDS = int(args[at + 1])
    del args[at:at + 2]
builds = [a for a in args if a != "--syscalls"] or ["build"]
installers = []
for build in builds:
    installer = os.path.realpath(os.path.join(build, "bin", "qzinstall"))
    if not os.access(installer, os.X_OK):
        sys.exit(f"build first: {installer} is missing")
    installers.append(installer)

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


def read_until(fd, marker, sink, timeout=120.0, since=0):
    """Reads until `marker` appears in what arrived after position `since`.
    Words on the screen are no markers once the screen has shown them
    before: the renderer skips cells that did not change, so a word can
    arrive cut by cursor moves."""
    end = time.monotonic() + timeout
    while marker not in sink[max(since, len(sink) - len(marker) - (1 << 16)):]:
        r, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if not r:
            raise SystemExit(f"qzinstall: timed out waiting for {marker!r}")
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            raise SystemExit("qzinstall ended early")
        sink += chunk
    return sink


def start(installer, medium, disk, wrapper=()):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(medium)
        argv = list(wrapper) + [installer]
        os.execve(argv[0], argv, {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8",
                                           "QZ_DRIVE_A": medium, "QZ_DRIVE_C": disk})
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def install(installer, medium, disk, wrapper=()):
    """Whole process time, copy time, bytes sent during the copy."""
    began = time.monotonic()
    pid, fd = start(installer, medium, disk, wrapper)
    out = bytearray()
    read_until(fd, b"Rechners", out)          # the menu's box
    os.write(fd, b"\r")
    read_until(fd, b"Unterverzeichnis", out)  # the path window's box
    mark = len(out)
    copy_began = time.monotonic()
    os.write(fd, b"\r")
    # The end box rings the bell as it opens (nothing else rings during a
    # copy that goes well); the screen with the box follows at once, then
    # the program waits for a key. The copy ends with the last of that.
    read_until(fd, b"\a", out, since=mark)
    last = time.monotonic()
    while select.select([fd], [], [], 0.05)[0]:
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            raise SystemExit("qzinstall ended early")
        out += chunk
        last = time.monotonic()
    copy_time = last - copy_began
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


def idle_cost(installer, medium, disk, seconds=10.0):
    pid, fd = start(installer, medium, disk)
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


def fresh_disk():
    disk = os.path.join(work, "disk")
    shutil.rmtree(disk, ignore_errors=True)
    os.makedirs(disk)
    return disk


def syscalls_per_file(installer, medium, files):
    """System calls of one whole installer run (start, menu, copy, end
    box), counted by strace over all threads, per copied file."""
    disk = fresh_disk()
    log = os.path.join(work, "strace.txt")
    install(installer, medium, disk, ("/usr/bin/strace", "-f", "-c", "-o", log))
    with open(log) as f:
        total = [line for line in f if line.split()[-1:] == ["total"]]
    # % time, seconds, usecs/call, calls, errors, "total"
    calls = int(total[0].split()[3]) if total else 0
    return calls / files


def peak_memory(installer, medium):
    """The peak resident memory (KiB) of one more whole installation, as
    /usr/bin/time -v reports it ("Maximum resident set size")."""
    with tempfile.NamedTemporaryFile("r") as report:
        install(installer, medium, fresh_disk(), ("/usr/bin/time", "-f", "%M", "-o", report.name))
        return int(report.read().split()[-1])


def compare(medium, files, subdirs, total, smallest, largest, label):
    lines = files + 4 * (subdirs + 1)  # COPY lines; per directory MKDIR, its empty line, the count and its empty line
    cp_times = []
    runs = [([], [], []) for _ in installers]
    for r in range(ROUNDS):
        disk = fresh_disk()
        t = time.monotonic()
        subprocess.run(["cp", "-r", medium, os.path.join(disk, "KALKULO")], check=True)
        cp_times.append(time.monotonic() - t)
        for n, installer in enumerate(installers):
            disk = fresh_disk()
            whole, copy, sent = install(installer, medium, disk)
            for column, value in zip(runs[n], (whole, copy, sent)):
                column.append(value)
            assert subprocess.run(["diff", "-r", medium, os.path.join(disk, "KALKULO")]).returncode == 0
    cp_t = statistics.median(cp_times)
    peaks = [peak_memory(installer, medium) for installer in installers]
    for n, installer in enumerate(installers):
        inst_t, copy_t, sent = (statistics.median(column) for column in runs[n])
        calls = f" {syscalls_per_file(installer, medium, files):>9.1f}" if count_calls else ""
        print(f"{label:>6} {files:>6} {total / 1e6:>6.1f} {n:>5} | {cp_t:>8.3f} {inst_t:>11.3f} {inst_t / cp_t:>6.2f} | "
              f"{copy_t:>12.3f} {copy_t / cp_t:>6.2f} {1e6 * copy_t / files:>8.0f} {lines:>6} {sent:>10.0f} "
              f"{sent / lines:>10.1f} {peaks[n]:>8}{calls}")
    print(f"{'':>6} {'':>6} sizes {smallest} B .. {largest} B")


work = tempfile.mkdtemp()
try:
    for n, build in enumerate(builds):
        print(f"build {n}: {installers[n]}")
    print(f"{'medium':>6} {'files':>6} {'MB':>6} {'build':>5} | {'cp -r s':>8} {'qzinstall s':>11} {'ratio':>6} | "
          f"{'copy alone s':>12} {'x cp':>6} {'us/file':>8} {'lines':>6} {'term bytes':>10} {'bytes/line':>10}"
          f" {'peak KiB':>8}"
          + (f" {'calls/file':>9}" if count_calls else ""))
    for files, mb in ((500, 12.5), (2000, 50)):
        medium = os.path.join(work, f"medium{files}")
        compare(medium, files, SUBDIRS, *make_tree(medium, files, mb), "tree")
    for files in (1000, 4000):
        medium = os.path.join(work, f"flat{files}")
        compare(medium, files, 0, *make_tree(medium, files, None, subdirs=0), "flat")
    for n, installer in enumerate(installers):
        pct, ms = idle_cost(installer, os.path.join(work, "medium500"), os.path.join(work, "disk"))
        print(f"build {n} idle in the menu: {ms:.1f} ms CPU in 10 s, {pct:.3f} % of one core")
finally:
    shutil.rmtree(work, ignore_errors=True)
