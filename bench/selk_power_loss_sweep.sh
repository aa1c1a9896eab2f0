#!/usr/bin/env bash
# The full power-loss sweep of the structured update of the default host's 40-gigabit adapter,
# fresh and on an adapter updated once before, and of the flat update of a MAC type 0x50003
# function (its option ROM and module 14 written in place, module 14's shadow RAM committed
# after it): every flash step of the update (each free-area erase, each 4 KB page, each of a
# shadow-RAM commit's four steps) is a cut point (or, with a
# number K, the ends, both sides of every commit and of the EMP image's last chunk and K points
# a stride apart, the stride's first point chosen by LUMORA_POWER_SWEEP_SEED, 1 when unset).
# Each cut is followed by a power cycle, the check that the adapter is never silently wrong and
# a second update. CI runs the same test with a small sample. Prints the cut points tried, how
# many ended with the settings kept and how many took the recovery road.
#
#   [LUMORA_POWER_SWEEP_SEED=N] bench/selk_power_loss_sweep.sh [all|K] [BUILD_DIR]
#                                                          (defaults: all, build/default)
set -euo pipefail
points=${1:-all}
build=${2:-build/default}
cd "$(dirname "$0")/.."
if [ ! -x "$build/tests/e2e/e2e_power_loss" ]; then
    cmake --build "$build" --target e2e_power_loss lumoran64e hostsim
fi
LUMORA_POWER_SWEEP="$points" "$build/tests/e2e/e2e_power_loss" --gtest_brief=1 \
    --gtest_filter='*/SelkPowerLoss.*' | grep -E "power-loss sweep| sweep \(|FAILED|PASSED"
