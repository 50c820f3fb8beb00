#!/usr/bin/env bash
# The instructions the overlay loop runs in a simulated second, counted by
# callgrind, for each part of "everything on" alone, for everything on, and
# for it and its crosshair with every composed picture kept:
# figures the machine's load does not move, beside the timed ones of
# overlay_running_cost. The desktop side's simulated work is left out.
#
#   overlay/bench/running_cost_instructions.sh [build/linux]
set -euo pipefail
build=${1:-build/linux}
bench="$build/overlay/bench/overlay_running_cost"
measured_seconds=20  # overlay_running_cost's measured stretch
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
    --toggle-collect='*measured_passes*' --toggle-collect='*deliver_due*' "$bench" "$1" >/dev/null 2>"$out/log"
  awk '/^(summary|totals):/ { print $2; exit }' "$out/cg"
}

parts=("animated crosshair with the ring alone" "status panel with text and frame rate alone"
       "radar 220 px alone" "bind pop-up every 2 s alone")
sum=0
declare -A counted
for part in "${parts[@]}"; do
  n=$(count "$part")
  sum=$((sum + n))
  counted["$part"]=$n
  awk -v name="$part" -v n="$n" -v s="$measured_seconds" 'BEGIN { printf "%s: %.2f M instructions a second\n", name, n / s / 1e6 }'
done
all=$(count "everything on")
counted["everything on"]=$all
awk -v sum="$sum" -v all="$all" -v s="$measured_seconds" 'BEGIN {
  printf "sum of the parts alone: %.2f M instructions a second; everything on: %.2f M, %.2f\xc3\x97 the sum\n",
         sum / s / 1e6, all / s / 1e6, all / sum }'
# The crosshair's 16 MiB budget beside keeping every composed picture.
for name in "everything on" "animated crosshair with the ring alone"; do
  budgeted=${counted["$name"]}
  kept=$(count "$name, every picture kept")
  awk -v name="$name" -v b="$budgeted" -v k="$kept" -v s="$measured_seconds" 'BEGIN {
    printf "%s: the 16 MiB budget %.2f M instructions a second, every picture kept %.2f M: %.2f\xc3\x97\n",
           name, b / s / 1e6, k / s / 1e6, b / k }'
done
