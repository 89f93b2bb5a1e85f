# shellcheck shell=bash disable=SC2034  # sourced: its variables are the sourcing script's
# Shared by the converter's whole-process comparisons (sourced, not run): takes the build folder
# and the number of runs from the script's arguments, builds converter_bench there, and gives
#   $bench     the benchmark program
#   $work      a folder of its own, removed on exit
#   $runs      how many times measure runs its command
#   measure LABEL COMMAND...   COMMAND timed whole, with its peak memory, by /usr/bin/time
# Run from the source tree's top (each script cds there first).
build=${1:-build/bench}
runs=${2:-5}
cmake --build "$build" --target converter_bench >/dev/null
bench="$build/bench/converter/converter_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {
  local label=$1
  shift
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "$label %e s wall, %U s user, %M KiB peak" "$@" 2>&1 >/dev/null | tail -n 1
  done
}
