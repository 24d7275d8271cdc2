#!/usr/bin/env bash
# The benchmarks still build and run: a tiny data set, one short repetition, no timing judged.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$BIN_DIR/gen_data" --customers 200 --transactions 2000 --chosen 50 "$scratch" >/dev/null
# A pass that lists the wrong lines or prints nothing makes the benchmark exit non-zero.
"$BIN_DIR/statement_bench" --benchmark_min_time=0.01 "$scratch" >"$scratch/out" 2>&1 ||
  { cat "$scratch/out"; exit 1; }
grep -q '^pass/2000/' "$scratch/out" || { cat "$scratch/out"; exit 1; }
"$BIN_DIR/pdf_bench" --benchmark_min_time=0.01 --benchmark_filter='pdf/1$' >"$scratch/pdf" 2>&1 ||
  { cat "$scratch/pdf"; exit 1; }
grep -q '^pdf/1 ' "$scratch/pdf" || { cat "$scratch/pdf"; exit 1; }
