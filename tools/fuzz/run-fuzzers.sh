#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR [SECONDS] — runs every fuzz_* target for a bounded
# time each, starting from its committed seed corpus when it has one.
set -euo pipefail
build=$1
seconds=${2:-${PEXLOR_FUZZ_SECONDS:-20}}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
shopt -s nullglob
targets=("$build"/*/fuzz/fuzz_*)
ran=0
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  for dir in "$root"/*/fuzz/seeds/"$name"; do seeds+=("$dir"); done
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" 2>"$build/$name.log" \
    || { tail -50 "$build/$name.log"; echo "fuzz: $name failed" >&2; exit 1; }
  ran=$((ran + 1))
done
echo "fuzz: $ran targets ran clean"
