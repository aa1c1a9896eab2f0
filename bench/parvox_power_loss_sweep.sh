#!/usr/bin/env bash
# The full power-loss sweep of the simulated Tqk and Vqh firmware: an NVM copy written page
# by page, activated and run by an EMP reset, with power cut at every flash step in turn
# (each erase, each page, each of the commit's four steps), then a power cycle and, where
# the old firmware came back, a second run. CI runs the same test with a sample of the cut
# points. Prints the cut points tried and how many lost nothing.
#
#   [LUMORA_POWER_SWEEP_SEED=N] bench/parvox_power_loss_sweep.sh [BUILD_DIR [all|K]]
#                                                      (defaults: build/default, all)
set -euo pipefail
build=${1:-build/default}
cd "$(dirname "$0")/.."
if [ ! -x "$build/tests/unit_module3" ]; then
    cmake --build "$build" --target unit_module3
fi
LUMORA_PARVOX_POWER_SWEEP=all "$build/tests/unit_module3" --gtest_brief=1 \
    --gtest_filter='ParvoxSimPowerLoss.*' | grep -E "power-loss sweep| sweep \(|FAILED|PASSED"
# The whole update through the update tool on Tqk and Vqh, every flash step a cut point (or,
# with a number K as the second argument, the boundaries and K points between).
if [ ! -x "$build/tests/e2e/e2e_power_loss" ]; then
    cmake --build "$build" --target e2e_power_loss lumoran64e hostsim
fi
LUMORA_POWER_SWEEP="${2:-all}" "$build/tests/e2e/e2e_power_loss" --gtest_brief=1 \
    --gtest_filter='*TenGigPowerLoss*' | grep -E "power-loss sweep| sweep \(|FAILED|PASSED"
