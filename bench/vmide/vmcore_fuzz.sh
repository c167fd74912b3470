#!/usr/bin/env bash
# Fuzzes the VM tools' core (assembler, disassembler, header import, interpreter) for a
# bounded time in the sanitizer build, which it configures and builds when missing.
# Usage: bench/vmide/vmcore_fuzz.sh [SECONDS] [SEED]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
build=build-asan
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DKORVA_SANITIZE=address
cmake --build "$build" --target fuzz_vmcore
args=(--seconds "$seconds" --findings "$build/fuzz-findings")
[ $# -ge 2 ] && args+=(--seed "$2")
"$build/bench/fuzz_vmcore" "${args[@]}"
