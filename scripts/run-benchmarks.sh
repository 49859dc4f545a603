#!/usr/bin/env bash
# Runs every benchmark program of the build (bench_*), one after another. They measure and
# never assert; extra arguments go to each program (e.g. --benchmark_filter=Receipt).
# Usage: scripts/run-benchmarks.sh [BUILD] [benchmark options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true

shopt -s nullglob
programs=("$build"/bench/bench_*)
if [ ${#programs[@]} -eq 0 ]; then
  echo "no benchmark programs in $build/bench (build first)" >&2
  exit 1
fi
status=0
for program in "${programs[@]}"; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" "$@" || status=$?
done
exit $status
