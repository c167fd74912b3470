#!/usr/bin/env python3
"""Benchmark of nbrcomp2: compile time and peak memory for generated programs of 5,000
to 40,000 lines (functions of about 50 statements), the same programs in plain C
compiled by tcc for comparison, and a program whose image fills 64 KiB.

Targets: at least 100,000 source lines per second, a 64 KiB program in under 0.5 s, and
time roughly linear in size (doubling the size at most 2.5 times the time).

Usage: bench/compiler/nbrcomp_bench.py [path/to/nbrcomp2]
       (default: build/run/toolchain/nbrcomp2 of this checkout)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vmgen  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SIZES = [5000, 10000, 20000, 40000]
REPEAT = 5


def ensure_tcc():
    if shutil.which("tcc"):
        return True
    print("Installing tcc from Debian's packages for the comparison ...")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "tcc"], env=env)
    return shutil.which("tcc") is not None


def timed_run(argv, cwd):
    """Runs argv in cwd; returns (seconds, peak resident KiB, exit status, stderr)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read().decode(errors="replace")
    _, wait_status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(wait_status)
    return elapsed, usage.ru_maxrss, proc.returncode, err


def measure(argv, cwd):
    """The median time and the highest peak memory of REPEAT runs, and the last run's outcome."""
    runs = [timed_run(argv, cwd) for _ in range(REPEAT)]
    _, _, status, err = runs[-1]
    return statistics.median(r[0] for r in runs), max(r[1] for r in runs), status, err


def main():
    compiler = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/run/toolchain/nbrcomp2"))
    if not os.access(compiler, os.X_OK):
        sys.exit(f"no compiler at {compiler}; build first or pass its path")
    have_tcc = ensure_tcc()
    work = tempfile.mkdtemp(prefix="nbrcomp-bench-")
    print(f"compiler: {compiler}\nwork folder: {work}\n")
    print(f"{'lines':>7} {'image B':>8} {'time s':>8} {'lines/s':>9} {'peak MiB':>9} {'.ast MiB':>9} {'tcc s':>7} {'ratio':>6}")
    failures = []
    times = {}
    for lines in SIZES:
        program = vmgen.Program(seed=lines).grow_to_lines(lines)
        name = f"gen{lines}"
        with open(os.path.join(work, name + ".nbr"), "w") as f:
            f.write(program.vm_source())
        with open(os.path.join(work, name + ".c"), "w") as f:
            f.write(program.c_source())
        seconds, rss, status, err = measure([compiler, name + ".nbr"], work)
        if status != 0:
            failures.append(f"{name}.nbr: exit {status}: {err.strip()}")
        image = os.path.getsize(os.path.join(work, name + ".bin")) if status == 0 else 0
        ast = os.path.getsize(os.path.join(work, name + ".ast")) / 2**20
        tcc_text, ratio_text = "-", "-"
        if have_tcc:
            tcc_s, _, tcc_status, tcc_err = measure(["tcc", "-c", name + ".c", "-o", name + ".o"], work)
            if tcc_status != 0:
                failures.append(f"{name}.c: tcc exit {tcc_status}: {tcc_err.strip()[:200]}")
            tcc_text, ratio_text = f"{tcc_s:.3f}", f"{seconds / tcc_s:.1f}"
        times[lines] = seconds
        print(f"{lines:>7} {image:>8} {seconds:>8.3f} {lines / seconds:>9.0f} {rss / 1024:>9.1f} {ast:>9.1f} {tcc_text:>7} {ratio_text:>6}")

    print()
    for small, large in zip(SIZES, SIZES[1:]):
        ratio = times[large] / times[small]
        print(f"time({large}) / time({small}) = {ratio:.2f}" + ("" if ratio <= 2.5 else "   ABOVE 2.5"))
    slowest = min(lines / times[lines] for lines in SIZES)
    print(f"lowest throughput: {slowest:.0f} lines/s" + ("" if slowest >= 100000 else "   BELOW 100,000"))

    source, expected = vmgen.dense_program_filling(65536 - 64, seed=64)
    with open(os.path.join(work, "full.nbr"), "w") as f:
        f.write(source)
    seconds, rss, status, err = measure([compiler, "full.nbr"], work)
    image = os.path.getsize(os.path.join(work, "full.bin")) if status == 0 else 0
    print(f"64 KiB program: {source.count(chr(10))} lines, image {image} bytes, {seconds:.3f} s, peak {rss / 1024:.1f} MiB"
          + ("" if seconds < 0.5 else "   ABOVE 0.5 s"))
    if status != 0:
        failures.append(f"full.nbr: exit {status}: {err.strip()}")

    for failure in failures:
        print("FAILED:", failure)
    shutil.rmtree(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
