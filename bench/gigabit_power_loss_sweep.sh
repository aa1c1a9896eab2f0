#!/usr/bin/env bash
# The interrupted-update sweep of an EEPROM update of the default host's gigabit adapter (gqai
# 0x1521; `e2e_power_loss`'s `GigabitPowerLoss` gqai): a reference update counts the EEPROM
# write steps (an SPI page each), then every step (or, with a number K, the ends and K points a
# stride apart) is cut on a fresh host, by a power cut and by a write that fails once, and
# power-cycled. What the adapter runs (its whole EEPROM) against what `-i -c` prints (ETrack
# id, NVM version) is judged as tests/e2e/cut_sweep.h tells, and a second `-u` must end with
# the new image and the ports' MAC addresses kept. CI runs the ends and two points between.
# Prints the figures line per cut kind.
#
#   bench/gigabit_power_loss_sweep.sh [all|K] [BUILD_DIR]   (defaults: all, build/default)
set -euo pipefail
points=${1:-all}
build=${2:-build/default}
cd "$(dirname "$0")/.."
if [ ! -x "$build/tests/e2e/e2e_power_loss" ]; then
    cmake --build "$build" --target e2e_power_loss lumoran64e hostsim
fi
LUMORA_POWER_SWEEP="$points" "$build/tests/e2e/e2e_power_loss" --gtest_brief=1 \
    --gtest_filter='Gigabit/GigabitPowerLoss.*/gqai' | grep -E " sweep \(|FAILED|PASSED"
