#!/usr/bin/env python3
"""Fuzzing of nbrcomp2 for a bounded time: generated programs and mutations of them
(flipped, inserted, deleted and repeated bytes and tokens, spliced programs, CR LF line
ends, bytes above 0x7F and NUL). Every run must end with status 0 and all six output
files, or with status 1 or 2 and one known message; anything else is kept as a finding:
a crash (a signal, a sanitizer report, another status), a hang (no end within the time
limit), an unknown message, or missing output files.

Best run against the sanitizer build:
    cmake -S . -B build-asan -G Ninja -DKORVA_SANITIZE=address && cmake --build build-asan
    bench/compiler/nbrcomp_fuzz.py --seconds 300

Usage: nbrcomp_fuzz.py [--compiler PATH] [--seconds N] [--jobs N] [--seed N] [--findings DIR]
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vmgen  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUTPUTS = ["ast", "dbg", "sym", "bin", "hdr", "ihx"]
RUN_LIMIT_SECONDS = 10

# Every message a run may end with (the whole standard error output).
KNOWN_MESSAGES = [re.compile(p, re.S) for p in [
    r"Parser error in line \d+: (syntax error|memory exhausted)\n",
    r"Error in line \d+: Re-declaration of (identifier|goto label) `[^']*'\n",
    r"Error in line \d+: Extern declaration of `[^']*' with (initializer|implementation)!\n",
    r"Error in line \d+: empty array '[^']*'\n",
    r"Error in line \d+: Declaration and implementation of `[^']*'\nhave a different number of arguments!\n",
    r"Error in line \d+: Goto label `[^']*' used but not declared!\n",
    r"Error in line \d+: Too many (arguments|local variables), at most 32 are allowed!\n",
    r"Error in line \d+: Too many arguments for a user function, at most 255 are allowed!\n",
    r"Error in line \d+: Array `[^']*' is larger than 65535 bytes!\n",
    r"Error in line \d+: String literal is longer than 65534 characters!\n",
    r"Unkown (function|identifier|global identifier) `[^']*' in line \d+!\n",
    r"Identifier `[^']*' used incorrectly in line \d+!\n",
    r"Call of function `[^']*' with incorrect number of arguments in line \d+!\n",
    r"Fond (break|continue) outside loop in line \d+!\n",
    r"Got forward declaration but no implementation for function `[^']*'!\n",
    r"Double-write on memory cell 0x[0-9a-f]{4}!\n",
    r"Program does not fit in the 64 KiB image: its code and data take \d+ bytes!\n",
    r"Data at 0x[0-9a-f]{4} is not covered by any section!\n",
]]

TOKENS = [b"if", b"else", b"do", b"for", b"while", b"break;", b"continue;", b"goto L;", b"L:", b"return",
          b"function", b"local", b"global", b"global8u", b"global8s", b"array8u", b"array8s", b"array16",
          b"$ptr8u", b"$ptr8s", b"$ptr16", b"$ptrf", b"$line", b"$vmip", b"$vmsp", b"$vmsfp", b"$extern 0x10",
          b"$memaddr 0xfff0", b"$section 0 0xffff S", b"$trampoline 0 f0", b"$uf8", b"<<", b">>", b"&&", b"||",
          b"<=", b"==", b"!=", b">=", b"++", b"--", b"+=", b"<<=", b"^=", b"(", b")", b"{", b"}", b"[", b"]",
          b";", b",", b"?", b":", b"&", b"-", b"~", b"!", b"0x7fffffff", b"99999999999", b"0b101", b"017",
          b"-128", b"255", b"\"text\"", b"\"a\\\"b\"", b"/*", b"*/", b"//", b"\n", b"\r\n", b"\x80", b"\xff",
          b"\x00", b"x", b"a0", b"f0"]


def random_program(rng):
    """A small generated program with the language's rarer forms mixed in."""
    program = vmgen.Program(seed=rng.randrange(1 << 30), statements_per_function=rng.randint(1, 60))
    for _ in range(rng.randint(1, 4)):
        program.add_function()
    source = program.vm_source().encode()
    extras = [
        b"array8u text[] = \"hello\";\narray16 table[4] = {1, -2, 0x7fff};\n",
        b"$section 0x0000 0xffff SRAM\n",
        b"function g(p, q) { local t; t = $ptr16[p, q]; $ptr8u[p] = t++; L: if (t) goto L; return &q; }\n",
        b"function h() { local i; for (i = 0; i < 10; i++) { if (i == 3) continue; $uf2(i, \"s\"); } do i--; while (i); }\n",
        b"$memaddr 0x4000\nglobal8s far = -1;\n",
    ]
    for extra in rng.sample(extras, rng.randint(0, len(extras))):
        source += extra
    return source


def mutate(rng, data, corpus):
    data = bytearray(data)
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3, 5, 8])):
        choice = rng.random()
        pos = rng.randrange(len(data) + 1)
        if choice < 0.2 and data:
            data[rng.randrange(len(data))] = rng.randrange(256)
        elif choice < 0.4:
            data[pos:pos] = rng.choice(TOKENS)
        elif choice < 0.55 and data:
            end = min(len(data), pos + rng.randint(1, 40))
            del data[pos:end]
        elif choice < 0.7 and data:
            end = min(len(data), pos + rng.randint(1, 60))
            data[pos:pos] = data[pos:end] * rng.randint(2, 50)
        elif choice < 0.8:
            other = rng.choice(corpus)
            cut = rng.randrange(len(other) + 1)
            data = data[:pos] + other[cut:]
        elif choice < 0.85:
            data = bytearray(bytes(data).replace(b"\n", b"\r\n"))
        elif choice < 0.9:
            depth = rng.randint(100, 6000)
            data[pos:pos] = b"(" * depth + b"1" + b")" * depth
        else:
            del data[pos:]
    return bytes(data)


def run_one(compiler, source, workdir):
    path = os.path.join(workdir, "f.nbr")
    with open(path, "wb") as f:
        f.write(source)
    for ext in OUTPUTS:
        try:
            os.remove(os.path.join(workdir, "f." + ext))
        except FileNotFoundError:
            pass
    try:
        result = subprocess.run([compiler, "f.nbr"], cwd=workdir, capture_output=True, timeout=RUN_LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        return "hang", b"", None
    err = result.stderr
    present = [ext for ext in OUTPUTS if os.path.isfile(os.path.join(workdir, "f." + ext))]
    if result.returncode < 0 or result.returncode not in (0, 1, 2) or b"Sanitizer" in err or b"runtime error" in err:
        return "crash", err, result.returncode
    if result.stdout:
        return "stdout", result.stdout, result.returncode
    if result.returncode == 0:
        ok = not err and present == OUTPUTS
        return (None if ok else "outputs"), err, 0
    if not any(p.fullmatch(err.decode("latin-1")) for p in KNOWN_MESSAGES):
        return "message", err, result.returncode
    return None, b"", result.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    default = os.path.join(ROOT, "build-asan/run/toolchain/nbrcomp2")
    if not os.path.exists(default):
        default = os.path.join(ROOT, "build/run/toolchain/nbrcomp2")
    parser.add_argument("--compiler", default=default)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--findings", default=os.path.join(tempfile.gettempdir(), "nbrcomp-fuzz-findings"))
    args = parser.parse_args()
    compiler = os.path.abspath(args.compiler)
    if not os.access(compiler, os.X_OK):
        sys.exit(f"no compiler at {compiler}")
    print(f"compiler {compiler}, seed {args.seed}, {args.seconds:.0f} s, {args.jobs} jobs")

    rng = random.Random(args.seed)
    corpus = [random_program(rng) for _ in range(50)]
    workdirs = [tempfile.mkdtemp(prefix="nbrcomp-fuzz-job-") for _ in range(args.jobs)]
    try:
        runs, findings, counts = fuzz(args, compiler, rng, corpus, workdirs)
    finally:
        # The jobs' scratch folders hold only the last input and the compiler's outputs;
        # whatever was found is already copied to the findings folder.
        for workdir in workdirs:
            shutil.rmtree(workdir, ignore_errors=True)
    print(f"{runs} runs: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    print(f"{findings} findings" + (f" in {args.findings}" if findings else ""))
    return 1 if findings else 0


def fuzz(args, compiler, rng, corpus, workdirs):
    deadline = time.monotonic() + args.seconds
    counts = {}
    findings = 0
    runs = 0

    def job(index, source):
        return source, run_one(compiler, source, workdirs[index])

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        while time.monotonic() < deadline:
            batch = []
            for i in range(args.jobs):
                base = rng.choice(corpus)
                source = base if rng.random() < 0.1 else mutate(rng, base, corpus)
                batch.append(pool.submit(job, i, source))
            for future in batch:
                source, (kind, detail, status) = future.result()
                runs += 1
                outcome = kind or f"status {status}"
                counts[outcome] = counts.get(outcome, 0) + 1
                if kind:
                    findings += 1
                    os.makedirs(args.findings, exist_ok=True)
                    stem = os.path.join(args.findings, f"{kind}-{args.seed}-{runs}")
                    with open(stem + ".nbr", "wb") as f:
                        f.write(source)
                    with open(stem + ".txt", "wb") as f:
                        f.write(detail)
                    print(f"finding: {kind}: {stem}.nbr")
                elif rng.random() < 0.05 and len(source) < 200000:
                    corpus.append(source)  # keep some mutants to mutate further
    return runs, findings, counts


if __name__ == "__main__":
    sys.exit(main())
