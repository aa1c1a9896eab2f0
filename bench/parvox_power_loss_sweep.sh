#!/usr/bin/env bash
# The full power-loss sweep of the simulated Tqk and Vqh firmware: an NVM copy written page
# by page, activated and run by an EMP reset, with power cut at every flash step in turn
# (each erase, each page, each of the commit's four steps), then a power cycle and, where
# the old firmware came back, a second run. CI runs the same test with a sample of the cut
# points. Prints the cut points tried and how many lost nothing.
#
#   bench/parvox_power_loss_sweep.sh [BUILD_DIR]          (default: build/default)
set -euo pipefail
build=${1:-build/default}
cd "$(dirname "$0")/.."
if [ ! -x "$build/tests/unit_module3" ]; then
    cmake --build "$build" --target unit_module3
fi
LUMORA_PARVOX_POWER_SWEEP=all "$build/tests/unit_module3" --gtest_brief=1 \
    --gtest_filter='ParvoxSimPowerLoss.*' | grep -E "power-loss sweep|FAILED|PASSED"
