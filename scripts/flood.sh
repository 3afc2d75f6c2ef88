#!/usr/bin/env bash
# Three printout instruments (velt-sim on pseudo-terminals) each print one long printout as the program starts,
# RUNS times over, a fresh process each time, JOBS at once: every result must be a row of the journal (or a line
# of the log). Prints each run's verdict and how long after its open each listener purged its line.
#   scripts/flood.sh [RUNS [RESULTS [JOBS]]]        (20 runs of 3 x 4,000 results, 4 at once unless given)
# Uses build/ unless VELT_BUILD names another build folder (build-asan, build-tsan).
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${VELT_BUILD:-$here/../build}
runs=${1:-20} results=${2:-4000} jobs=${3:-4}
test=$build/tests/Devices/e2e/test_devices_e2e
[ -x "$test" ] || { echo "no $test: build test_devices_e2e first" >&2; exit 1; }
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
one() {
  QT_QPA_PLATFORM=offscreen VELT_FLOOD_RESULTS=$results "$test" \
    --gtest_filter=InstrumentsEndToEnd.ThreeLongPrintoutsAtStartAreFiledWhole >"$out/$1.txt" 2>&1
  echo $? >"$out/$1.rc"
}
for ((k = 1; k <= runs; ++k)); do
  one "$k" &
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
done
wait
failed=0
for ((k = 1; k <= runs; ++k)); do
  rc=$(cat "$out/$k.rc")
  gaps=$(grep -o 'COM[0-9]*: purged [0-9]* ms' "$out/$k.txt" | sed 's/ after.*//' | tr '\n' ' ')
  if [ "$rc" = 0 ]; then
    echo "run $k: filed whole; $gaps"
  else
    failed=$((failed + 1))
    echo "run $k: FAILED; $gaps"
    grep -v '^result ' "$out/$k.txt" | grep -A12 'Failure' | head -40
  fi
done
echo "$((runs - failed)) passed, $failed failed"
((failed == 0))
