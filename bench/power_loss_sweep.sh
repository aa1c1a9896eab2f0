#!/usr/bin/env bash
# The full power-loss sweep of an update of the simulated 100-gigabit adapter: every flash
# erase and program step of the firmware is a cut point (or, with a number, the ends, both
# sides of every boundary and that many points a stride apart, the stride's first point chosen
# by LUMORA_POWER_SWEEP_SEED, 1 when unset). CI runs the same test with a small sample. Prints
# the number of cut points tried and how many lost nothing.
#
#   [LUMORA_POWER_SWEEP_SEED=N] bench/power_loss_sweep.sh [all|K] [BUILD_DIR]
#                                                     (defaults: all, build/default)
set -euo pipefail
points=${1:-all}
build=${2:-build/default}
cd "$(dirname "$0")/.."
if [ ! -x "$build/tests/e2e/e2e_power_loss" ]; then
    cmake --build "$build" --target e2e_power_loss lumoran64e hostsim
fi
LUMORA_POWER_SWEEP="$points" "$build/tests/e2e/e2e_power_loss" --gtest_brief=1 | grep -E "power-loss sweep| sweep \(|FAILED|PASSED"
