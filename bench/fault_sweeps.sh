#!/usr/bin/env bash
# The whole fault sweeps whose test run makes a sample only:
#   release  the 40-gigabit module's bring-up and release with the N-th allocation failing,
#            once and from then on, for every N, on every road (the test `unit_module5`
#            cases SelkAllocationSweep; allocations are counted in the test build only), and the
#            10-gigabit module's the same way (`unit_module3` cases ParvoxAllocationSweep)
#   gigabit  the gigabit module's bring-up and release with the N-th allocation failing, on
#            both roads (the test `unit_module0` cases TremixAllocationSweep)
#   smbi     the bit-banged EEPROM write and the locked PHY read with SMBI held by another
#            agent for every count of reads from one to past the polling window's edge (the
#            test `unit_module3` case SoftwareSemaphoreHeldForSomeReads; every held read
#            rewrites the function's description, so this one takes about an hour)
#   nvmwrite the 40-gigabit structured write with its N-th flash update or erase failing, for
#            every N (the test `unit_module5` cases SelkWriteSweep): nothing kept is lost
#   selkpower the default host's 40-gigabit update with power cut at every flash step, fresh
#            and updated once before (bench/selk_power_loss_sweep.sh, the test `e2e_power_loss`
#            cases SelkPowerLoss): never silently wrong, the settings kept by a second update
# Prints the points run, the failures found and the wall time of each.
#
#   bench/fault_sweeps.sh [release|gigabit|smbi|nvmwrite|selkpower|all] [BUILD_DIR]
#       (defaults: all; build/test for release and gigabit, build/default for the others)
set -euo pipefail
which=${1:-all}
cd "$(dirname "$0")/.."

run() {  # name, build folder, target, gtest filter, variable
    local name=$1 build=$2 target=$3 filter=$4 variable=$5
    if [ ! -x "$build/tests/$target" ]; then
        cmake --build "$build" --target "$target"
    fi
    local log start end
    log=$(mktemp)
    start=$(date +%s.%N)
    env "$variable=all" "$build/tests/$target" --gtest_filter="$filter" --gtest_brief=1 2>&1 | tee "$log" |
        grep --line-buffered -E "^\[ sweep    \]|FAILED|PASSED|SKIPPED" || true
    end=$(date +%s.%N)
    awk -v name="$name" -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" '
        /^\[ sweep    \] .*chances;/ { for (i = 1; i <= NF; ++i) if ($i == "chances;") points += $(i - 1) }
        /^\[ sweep    \] smbi_stuck: [0-9]+ holds on/ { points += $5 * $8; failed += $10; counted = 1 }
        /^\[  FAILED  \] .*\(/ { tests += 1 }
        /: Failure$/ { checks += 1 }
        /^\[==========\] .* ran\./ { finished = 1 }
        END {
              if (!finished) printf "%s sweep: the test did not finish (crashed or stopped)\n", name
              printf "%s sweep: %d points run, %d failures found (%d failed checks, %d failed tests), wall %.1f s\n",
                     name, points, counted ? failed : checks, checks, tests, wall }' "$log"
    rm -f "$log"
}

case "$which" in
release|all) run release "${2:-build/test}" unit_module5 'Faults/SelkAllocationSweep.*' LUMORA_SELK_RELEASE_SWEEP ;;&
release|all) run release "${2:-build/test}" unit_module3 'Faults/ParvoxAllocationSweep.*' LUMORA_PARVOX_RELEASE_SWEEP ;;&
gigabit|all) run gigabit "${2:-build/test}" unit_module0 'Faults/TremixAllocationSweep.*' LUMORA_TREMIX_BRINGUP_SWEEP ;;&
smbi|all) run smbi "${2:-build/default}" unit_module3 'ParvoxFaultSweeps.SoftwareSemaphoreHeldForSomeReads' LUMORA_SMBI_SWEEP ;;&
selkpower|all)
    start=$(date +%s.%N)
    bench/selk_power_loss_sweep.sh all "${2:-build/default}" || true
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "selkpower sweep: wall %.1f s\n", b - a }' ;;&
nvmwrite|all) run nvmwrite "${2:-build/default}" unit_module5 'Kinds/SelkWriteSweep.*' LUMORA_SELK_WRITE_SWEEP ;;
release|gigabit|smbi|selkpower) ;;
*) echo "usage: $0 [release|gigabit|smbi|nvmwrite|selkpower|all] [BUILD_DIR]" >&2; exit 2 ;;
esac
