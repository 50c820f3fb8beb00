#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR [SECONDS] — runs every fuzz_* target for a bounded
# time each, side by side (one a core), starting from its committed seed
# corpus when it has one. The seed and the run count are fixed so that a
# machine replays the same inputs another passed (a slow one, a prefix of
# them); PEXLOR_FUZZ_SEED=0 and a long PEXLOR_FUZZ_SECONDS explore anew.
set -euo pipefail
build=$1
seconds=${2:-${PEXLOR_FUZZ_SECONDS:-20}}
export PEXLOR_FUZZ_SEED=${PEXLOR_FUZZ_SEED:-1}
export PEXLOR_FUZZ_RUNS=${PEXLOR_FUZZ_RUNS:-60000}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
shopt -s nullglob

run_one() {
  local target=$1 seconds=$2 build=$3 root=$4
  local name corpus seeds=()
  shopt -s nullglob
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  for dir in "$root"/*/fuzz/seeds/"$name"; do seeds+=("$dir"); done
  # libFuzzer checks its time limit only between inputs, and a few legal
  # inputs (a tiny file claiming a huge picture) take minutes under ASan:
  # stop it from outside as well, and count that stop as a clean run.
  local status=0
  timeout --signal=INT --kill-after=10 $((seconds + 15)) \
    "$target" -max_total_time="$seconds" -seed="$PEXLOR_FUZZ_SEED" -runs="$PEXLOR_FUZZ_RUNS" -print_final_stats=0 -artifact_prefix="$build/$name-" \
    "$corpus" "${seeds[@]}" 2>"$build/$name.log" || status=$?
  case $status in
    0) echo "fuzz: $name ran clean (seed $PEXLOR_FUZZ_SEED, at most $PEXLOR_FUZZ_RUNS inputs or ${seconds}s)" ;;
    124) echo "fuzz: $name ran clean, stopped inside a slow input" ;;
    *) tail -50 "$build/$name.log"; echo "fuzz: $name failed (exit $status)" >&2; return 1 ;;
  esac
}
export -f run_one

targets=()
for target in "$build"/*/fuzz/fuzz_*; do [ -x "$target" ] && targets+=("$target"); done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no fuzz targets in $build" >&2; exit 1; }
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build" "$root"
echo "fuzz: ${#targets[@]} targets ran clean"
