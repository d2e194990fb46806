#!/usr/bin/env python3
"""The installer reading its medium in place from a file, beside the Debian
tools that unpack the same file into a folder, in one run:
1. a product of 1.3 MB (64 files in the root and two subdirectories) as a
   1.44 MB floppy image (mkfs.fat, mcopy) and as a ZIP of the same files:
   `qzinstall --medium=IMAGE` and `--medium=ZIP` against `mcopy -s` of the
   image and `bsdtar -x` of the ZIP into a folder;
2. archives of 500 and 2,000 small files (100 bytes to 10 kB, in 20
   subdirectories), as ZIP and as TAR.GZ, the entries stored in a shuffled
   order so that reading them in name order is not reading them in archive
   order: listing and reading every file (the installation) per entry, so
   that the growth shows (linear: the same time per entry at 2,000 as at
   500).
Each installation runs qzinstall in an 80 x 25 pseudo-terminal driven as a
user does (Enter on the menu, Enter on the path, Enter in the end box);
the time is the whole process. Three rounds each, alternating, the median.
Usage: bench/qzinstall_media.py [BUILD_DIR]   (default: build)"""
import os, pty, random, select, shutil, statistics, struct, subprocess, sys, tempfile, termios, time, fcntl

build = sys.argv[1] if len(sys.argv) > 1 else "build"
installer = os.path.realpath(os.path.join(build, "bin", "qzinstall"))
if not os.access(installer, os.X_OK):
    sys.exit(f"build first: {installer} is missing")
for tool in ("mkfs.fat", "mcopy", "bsdtar"):
    if shutil.which(tool) is None:
        sys.exit(f"{tool} is missing: bash scripts/deps.sh test")
ROUNDS = 3
ENV = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "MTOOLS_SKIP_CHECK": "1"}


def make_tree(root, files, subdirs, low, high, seed):
    rng = random.Random(seed)
    block = os.urandom(1 << 20)
    per_dir = max(1, files // (subdirs + 1))
    paths = []
    for i in range(files):
        d = min(i // per_dir, subdirs)
        sub = root if d == 0 else os.path.join(root, f"DIR{d:02d}")
        os.makedirs(sub, exist_ok=True)
        size = int(low * ((high / low) ** rng.random()))
        path = os.path.join(sub, f"F{i:05d}.DAT")
        with open(path, "wb") as f:
            f.write(block[(i * 4099) % 4096:][:size])
        paths.append(os.path.relpath(path, root))
    rng.shuffle(paths)
    return paths


def read_until(fd, marker, sink, timeout=60.0):
    end = time.monotonic() + timeout
    while marker not in sink[-(len(marker) + (1 << 16)):]:
        r, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if not r:
            raise SystemExit(f"qzinstall: timed out waiting for {marker!r}: " + sink[-600:].decode(errors="replace"))
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            raise SystemExit("qzinstall ended early: " + sink[-400:].decode(errors="replace"))
        sink += chunk
    return sink


def install(medium, disk):
    """The whole process time of installing from `medium` into C:\\KALKULO."""
    began = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(disk)
        os.execve(installer, [installer, "--medium=" + medium], dict(ENV, QZ_DRIVE_C=disk))
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    out = bytearray()
    read_until(fd, b"Rechners", out)
    os.write(fd, b"\r")
    read_until(fd, b"Unterverzeichnis", out)
    os.write(fd, b"\r")
    # The batch file comes right before the end box: the copy is done. (The
    # screen is sent as changes only, so its texts are no safe markers.)
    bat = os.path.join(disk, "KALKULO.BAT")
    deadline = time.monotonic() + 300
    while not os.path.exists(bat):
        if time.monotonic() > deadline:
            raise SystemExit("qzinstall: no KALKULO.BAT")
        if select.select([fd], [], [], 0.002)[0]:
            os.read(fd, 1 << 16)
    os.write(fd, b"\r")  # closes the end box, read there when it waits
    while True:
        r = select.select([fd], [], [], 2.0)[0]
        if not r:
            os.write(fd, b"\r")
            continue
        try:
            if not os.read(fd, 1 << 16):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    os.close(fd)
    return time.monotonic() - began


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def timed(argv, **kw):
    t = time.monotonic()
    subprocess.run(argv, check=True, env=ENV, **kw)
    return time.monotonic() - t


work = tempfile.mkdtemp()
try:
    # 1. A floppy's worth.
    tree = os.path.join(work, "produkt")
    make_tree(tree, 64, 2, 200, 120000, 1)
    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    img, zipf = os.path.join(work, "DISK1.IMG"), os.path.join(work, "disk1.zip")
    subprocess.run(["mkfs.fat", "-C", img, "1440"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["mcopy", "-s", "-i", img] + [os.path.join(tree, n) for n in sorted(os.listdir(tree))] + ["::/"],
                   check=True, env=ENV)
    subprocess.run(["bsdtar", "-a", "-cf", zipf] + sorted(os.listdir(tree)), check=True, cwd=tree)
    runs = {k: [] for k in ("inst img", "mcopy -s", "inst zip", "bsdtar -x")}
    for _ in range(ROUNDS):
        disk = fresh(os.path.join(work, "disk"))
        runs["inst img"].append(install(img, disk))
        assert subprocess.run(["diff", "-r", tree, os.path.join(disk, "KALKULO")]).returncode == 0
        out = fresh(os.path.join(work, "out"))
        runs["mcopy -s"].append(timed(["mcopy", "-s", "-i", img, "::/*", out]))
        disk = fresh(os.path.join(work, "disk"))
        runs["inst zip"].append(install(zipf, disk))
        assert subprocess.run(["diff", "-r", tree, os.path.join(disk, "KALKULO")]).returncode == 0
        out = fresh(os.path.join(work, "out"))
        runs["bsdtar -x"].append(timed(["bsdtar", "-xf", zipf, "-C", out]))
    print(f"product of 64 files, {total / 1e6:.2f} MB (median of {ROUNDS}, whole process):")
    for k, v in runs.items():
        print(f"  {k:<10} {statistics.median(v) * 1000:8.1f} ms")

    # 2. Growth with the entries of an archive.
    print("listing and reading every file of an archive stored in shuffled order:")
    print(f"  {'kind':<7} {'entries':>7} {'inst s':>8} {'us/entry':>9} {'bsdtar -x s':>12}")
    times = {}
    for files in (500, 2000):
        tree = os.path.join(work, f"t{files}")
        order = make_tree(tree, files, 20, 100, 10000, files)
        listfile = os.path.join(work, f"order{files}")
        with open(listfile, "w") as f:
            f.write("\n".join(order) + "\n")
        for kind, name in (("zip", f"a{files}.zip"), ("tar.gz", f"a{files}.tar.gz")):
            archive = os.path.join(work, name)
            subprocess.run(["bsdtar", "-a", "-cf", archive, "-T", listfile], check=True, cwd=tree)
            inst, unpack = [], []
            for _ in range(ROUNDS):
                disk = fresh(os.path.join(work, "disk"))
                inst.append(install(archive, disk))
                out = fresh(os.path.join(work, "out"))
                unpack.append(timed(["bsdtar", "-xf", archive, "-C", out]))
            assert subprocess.run(["diff", "-r", tree, os.path.join(disk, "KALKULO")]).returncode == 0
            t = statistics.median(inst)
            times[(kind, files)] = t
            print(f"  {kind:<7} {files:>7} {t:>8.3f} {1e6 * t / files:>9.0f} {statistics.median(unpack):>12.3f}")
    # The fixed cost of a run (terminal, screens, the end box's tone) aside:
    # what each of the 1,500 further entries costs.
    for kind in ("zip", "tar.gz"):
        extra = (times[(kind, 2000)] - times[(kind, 500)]) / 1500
        print(f"  {kind}: each entry beyond 500 costs {1e6 * extra:.0f} us")
finally:
    shutil.rmtree(work, ignore_errors=True)
