#!/usr/bin/env bash
# Runs every benchmark program of a build folder and prints medians of repeated runs.
set -euo pipefail
dir=${1:-build/release}
# Benchmarks that build a year of sales count local days in the shops' own time zone.
export TZ=${TZ:-America/Mexico_City}
for b in "$dir"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
