#!/usr/bin/env python3
"""Times qzprint over one directory of many sheets, next to cat.

For 250, 1,000 and 4,000 sheets of 66 lines in one directory it runs
`qzprint '*'` into a printer file, once without a header file and QZ.TEX and
once with both, and `cat` of the same sheets into one file, in pairs, and
prints the time per sheet, its growth from the smallest to the largest
directory and the ratio of the whole run to cat, in wall time and in
processor time (which a loaded machine disturbs less), and qzprint's peak
resident memory. Then it prints one sheet by its name, in paired runs
against cat of that sheet, and once more with both writing to /dev/null,
which leaves the programs' own work without the file system's for their
output file. Each of the two creates or empties its output file within
its time: qzprint its printer file, cat the file its output goes to,
opened and closed around it as the shell does for `cat > file`.

Given --bin more than once (say the programs of the code before a change
and after it), every measurement is made for each of them, one row each;
the build is numbered in the order given. With --syscalls it also counts
the system calls of one run of 1,000 sheets (`strace -f -c`, the whole
process) per sheet for each program and variant.

Usage: python3 bench/qzprint_sheets.py [--runs N] [--sizes 250,1000,4000]
           [--single-runs N] [--bin DIR ...] [--syscalls] [--cat-file-outside]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLE = os.path.join(ROOT, "examples", "kalkulo")
LINES = 66


def write_sheet(path, number):
    lines = [f"Blatt {number:05d} Kostenrechnung"]
    for k in range(1, LINES + 1):
        lines.append(f"Position {k:02d}  [{k * 12.5:8.2f}]".replace(".", ","))
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp437"))


def make_directory(path, count):
    os.makedirs(path)
    names = []
    for i in range(count):
        name = f"B{i:05d}.KLK"
        write_sheet(os.path.join(path, name), i)
        names.append(name)
    # LPT1 with an initial and a reset sequence, as a real definition has.
    with open(os.path.join(path, "QZ.PDF"), "wb") as f:
        f.write(b"NAME LPT1\r\nINIT1 27 64\r\nREINIT 27 64\r\n")
    return names


def add_header_and_texts(path):
    for name in ("QZ.HDF", "QZ.TEX"):
        shutil.copy(os.path.join(EXAMPLE, name), os.path.join(path, name))


def timed(argv, cwd, env, output=None, output_outside=False):
    """Runs argv; its wall time and the processor time it used (user and
    system, with its children), which a loaded machine disturbs less. With `output`, standard output goes
    into that file, created or emptied when it is opened and closed by the
    program's end, as the shell does for `cat ... > file`: qzprint creates
    or empties its printer file in its own time, so cat is timed with its
    own file too. Our copy of the descriptor is closed as soon as the
    program runs, so that the last close (where the file system may start
    writing out a file that was emptied) is the program's.
    `output_outside` opens and closes the file outside the timed span."""
    def spawn():
        proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=fd if fd is not None else subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        if fd is not None and not output_outside:
            os.close(fd)
        _, status, usage = os.wait4(proc.pid, 0)
        return proc, status, usage

    fd = None
    if output and output_outside:
        fd = os.open(output, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    start = time.perf_counter()
    if output and not output_outside:
        fd = os.open(output, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    proc, status, usage = spawn()
    wall = time.perf_counter() - start
    if fd is not None and output_outside:
        os.close(fd)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} ended with {proc.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def peak_memory(program, argument, directory, env):
    """The peak resident memory (KiB) of one run, as /usr/bin/time -v
    reports it ("Maximum resident set size"). Measured through time, whose
    own small process is what the count starts from, not this one's."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, program, argument], cwd=directory,
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        return int(report.read().split()[-1])


def paired(qzprint, argument, directory, names, runs, cat_outside=False, to_null=False):
    """Runs qzprint and cat in turns; returns the medians of their wall
    times and of the per-pair ratios of wall and of processor time. With
    `to_null` both write to /dev/null: what is left is the programs' own
    work, without the file system's for their output file."""
    out = os.devnull if to_null else os.path.join(os.path.dirname(directory), "lpt1.prn")
    env = dict(os.environ, QZ_DRIVE_C=directory, QZ_LPT1=out)
    env.pop("QZ_HEAP", None)
    cat_out = os.path.join(os.path.dirname(directory), "cat.out")
    ours, cats, ratios, cpu_ratios = [], [], [], []
    for r in range(runs):
        def run_ours():
            return timed([qzprint, argument], directory, env)

        def run_cat():
            return timed(["cat"] + names, directory, env, None if to_null else cat_out, cat_outside)

        # Alternate which goes first, so that neither always finds the
        # page cache warmed by the other.
        if r % 2 == 0:
            a, b = run_ours(), run_cat()
        else:
            b, a = run_cat(), run_ours()
        ours.append(a[0])
        cats.append(b[0])
        ratios.append(a[0] / b[0])
        cpu_ratios.append(a[1] / max(b[1], 1e-6))
    pages = len(names) if to_null else open(out, "rb").read().count(b"\f")
    if pages != len(names):
        sys.exit(f"qzprint printed {pages} pages of {len(names)} sheets in {directory}")
    return (statistics.median(ours), statistics.median(cats), statistics.median(ratios),
            statistics.median(cpu_ratios), peak_memory(qzprint, argument, directory, env))


def syscalls_per_sheet(qzprint, directory, count):
    """System calls of one whole run over the directory, per sheet."""
    out = os.path.join(os.path.dirname(directory), "lpt1.prn")
    log = os.path.join(os.path.dirname(directory), "strace.txt")
    env = dict(os.environ, QZ_DRIVE_C=directory, QZ_LPT1=out)
    env.pop("QZ_HEAP", None)
    subprocess.run(["strace", "-f", "-c", "-o", log, qzprint, "*"], cwd=directory, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    with open(log) as f:
        total = [line.split() for line in f if line.split()[-1:] == ["total"]]
    # % time, seconds, usecs/call, calls, errors, "total"
    return int(total[0][3]) / count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--single-runs", type=int, default=40)
    parser.add_argument("--sizes", default="250,1000,4000")
    parser.add_argument("--bin", action="append")
    parser.add_argument("--syscalls", action="store_true")
    parser.add_argument("--cat-file-outside", action="store_true",
                        help="open and close cat's output file outside its timed span "
                             "(as this benchmark did before), to compare with older figures")
    args = parser.parse_args()
    bins = args.bin or [os.path.join(ROOT, "build", "bin")]
    programs = [os.path.abspath(os.path.join(b, "qzprint")) for b in bins]
    for qzprint in programs:
        if not os.access(qzprint, os.X_OK):
            sys.exit(f"build first: {qzprint} is missing")
    sizes = [int(s) for s in args.sizes.split(",")]
    variants = ("no header, no QZ.TEX", "header and QZ.TEX")
    per_sheet = {(b, v): {} for b in range(len(programs)) for v in variants}
    to_cat = {(b, v): {} for b in range(len(programs)) for v in variants}
    work = tempfile.mkdtemp(prefix="qzbench.")
    try:
        for b, qzprint in enumerate(programs):
            print(f"build {b}: {qzprint}")
        print(f"qzprint '*' into a file, cat of the same sheets into one file; "
              f"medians of {args.runs} paired runs")
        print(f"{'sheets':>7} {'build':>5}  {'variant':<21} {'qzprint ms':>11} {'us/sheet':>9} "
              f"{'cat ms':>8} {'x cat':>6} {'x cat CPU':>10} {'peak KiB':>9}")
        for n in sizes:
            directory = os.path.join(work, f"s{n}", "c")
            names = make_directory(directory, n)
            for variant in variants:
                if variant == variants[1]:
                    add_header_and_texts(directory)
                for b, qzprint in enumerate(programs):
                    t, c, ratio, cpu, peak = paired(qzprint, "*", directory, names, args.runs,
                                                    args.cat_file_outside)
                    per_sheet[b, variant][n] = t / n
                    to_cat[b, variant][n] = ratio
                    print(f"{n:>7} {b:>5}  {variant:<21} {t * 1e3:>11.1f} {t / n * 1e6:>9.1f} "
                          f"{c * 1e3:>8.1f} {ratio:>6.2f} {cpu:>10.2f} {peak:>9}")
            shutil.rmtree(os.path.dirname(directory))
        for b in range(len(programs)):
            if len(sizes) > 1:
                small, large = sizes[0], sizes[-1]
                for variant in variants:
                    growth = per_sheet[b, variant][large] / per_sheet[b, variant][small]
                    print(f"build {b}: time per sheet at {large} / at {small} ({variant}): {growth:.2f} "
                          f"(goal: at most 1.3)")
            for variant in variants:
                if 1000 in to_cat[b, variant]:
                    print(f"build {b}: 1000 sheets ({variant}): {to_cat[b, variant][1000]:.2f} x cat "
                          f"(goal: at most 2.5)")
                if 4000 in to_cat[b, variant]:
                    print(f"build {b}: 4000 sheets ({variant}): {to_cat[b, variant][4000]:.2f} x cat "
                          f"(goal: at most 3)")
        print(f"\none sheet printed by its name, cat of that sheet; "
              f"medians of {args.single_runs} paired runs")
        for variant in variants:
            directory = os.path.join(work, "one", "c")
            if os.path.exists(directory):
                shutil.rmtree(os.path.dirname(directory))
            names = make_directory(directory, 1)
            if variant == variants[1]:
                add_header_and_texts(directory)
            for b, qzprint in enumerate(programs):
                t, c, ratio, cpu, _ = paired(qzprint, "B00000", directory, names, args.single_runs,
                                               args.cat_file_outside)
                print(f"  build {b} {variant:<21} qzprint {t * 1e3:.2f} ms, cat {c * 1e3:.2f} ms, "
                      f"{ratio:.2f} x cat (goal: at most 1.3), processor time {cpu:.2f} x cat")
                t, c, ratio, cpu, _ = paired(qzprint, "B00000", directory, names, args.single_runs,
                                               to_null=True)
                print(f"  {'':7} {'both into /dev/null':<21} qzprint {t * 1e3:.2f} ms, cat {c * 1e3:.2f} ms, "
                      f"{ratio:.2f} x cat, processor time {cpu:.2f} x cat")
        if args.syscalls:
            print("\nsystem calls per sheet, 1000 sheets, whole run (strace -f -c)")
            directory = os.path.join(work, "calls", "c")
            make_directory(directory, 1000)
            for variant in variants:
                if variant == variants[1]:
                    add_header_and_texts(directory)
                for b, qzprint in enumerate(programs):
                    print(f"  build {b} {variant:<21} {syscalls_per_sheet(qzprint, directory, 1000):.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
