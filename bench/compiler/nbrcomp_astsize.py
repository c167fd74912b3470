#!/usr/bin/env python3
"""Size of nbrcomp2's tree dump (.ast) against the size of the program.

Three program shapes, each at N and 2N: many small functions (a long chain of items),
one long expression (a long chain of operators) and one long statement list (a long
chain of statements). The dump indents each line by its depth in the tree, up to a
bound, so doubling the program must at most about double the dump: the 2N file at most
2.3 times the N file. Last, a 100,000-term expression, whose code is too large for the
64 KiB memory, must end with its error in under a second.

Usage: bench/compiler/nbrcomp_astsize.py [path/to/nbrcomp2]
       (default: build/run/toolchain/nbrcomp2 of this checkout)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def many_functions(n):
    return "".join(f"function f{k}() {{ local x; x = {k % 100}; }}\n" for k in range(n)) + "function main() { }\n"


def long_expression(n):
    return "function main() { local x, y; y = " + " + ".join(["x"] * n) + "; }\n"


def long_statement_list(n):
    return "function main() { local x;\n" + "x = x;\n" * n + "}\n"


SHAPES = [("many functions", many_functions, 1500),
          ("one long expression", long_expression, 4000),
          ("one long statement list", long_statement_list, 4000)]
LIMIT = 2.3


def compile_in(work, name, source):
    """Compiles source as name.nbr in work; returns (seconds, exit status, stderr)."""
    with open(os.path.join(work, name + ".nbr"), "w") as f:
        f.write(source)
    start = time.perf_counter()
    proc = subprocess.run([COMPILER, name + ".nbr"], cwd=work, capture_output=True, timeout=600)
    return time.perf_counter() - start, proc.returncode, proc.stderr.decode(errors="replace").strip()


def main():
    work = tempfile.mkdtemp(prefix="nbrcomp-astsize-")
    failures = []
    print(f"compiler: {COMPILER}\n")
    print(f"{'shape':<24} {'N':>6} {'.ast N B':>11} {'2N':>6} {'.ast 2N B':>11} {'ratio':>6}")
    for label, make, n in SHAPES:
        sizes = []
        for count in (n, 2 * n):
            name = f"{make.__name__}{count}"
            _, status, err = compile_in(work, name, make(count))
            if status != 0:
                failures.append(f"{label} at {count}: exit {status}: {err}")
            path = os.path.join(work, name + ".ast")
            sizes.append(os.path.getsize(path) if os.path.exists(path) else 0)
        ratio = sizes[1] / sizes[0] if sizes[0] else float("inf")
        note = "" if ratio <= LIMIT else f"   ABOVE {LIMIT}"
        print(f"{label:<24} {n:>6} {sizes[0]:>11} {2 * n:>6} {sizes[1]:>11} {ratio:>6.2f}{note}")
        if ratio > LIMIT:
            failures.append(f"{label}: the 2N dump is {ratio:.2f} times the N dump")

    seconds, status, err = compile_in(work, "huge", long_expression(100000))
    ast = os.path.join(work, "huge.ast")
    ast_size = os.path.getsize(ast) if os.path.exists(ast) else 0
    print(f"\n100,000-term expression: exit {status} in {seconds:.3f} s, .ast {ast_size} B: {err}"
          + ("" if seconds < 1.0 else "   NOT UNDER 1 s"))
    if status == 0 or seconds >= 1.0:
        failures.append(f"100,000-term expression: exit {status} after {seconds:.3f} s")

    for failure in failures:
        print("FAILED:", failure)
    shutil.rmtree(work)
    return 1 if failures else 0


COMPILER = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/run/toolchain/nbrcomp2"))

if __name__ == "__main__":
    if not os.access(COMPILER, os.X_OK):
        sys.exit(f"no compiler at {COMPILER}; build first or pass its path")
    sys.exit(main())
