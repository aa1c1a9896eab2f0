#!/usr/bin/env bash
# The interrupted-update sweep of a combo NVM update of the gigabit preset's gqab 0x1533
# (0000:30:00.0; `e2e_power_loss`'s `GigabitPowerLoss` gqab): a reference update counts the NVM
# write steps (a shadow-RAM word, a commit, the firmware hand-over, an FLSW erase or burst),
# then the ends and K points a stride apart (or, with "all", every step) are cut on a fresh
# host, by a power cut and by a write that fails once, and power-cycled. What the adapter runs
# (its firmware's version and the shadow RAM's ETrack id, as `hostsim show` tells it) against
# what `-i -c` prints (ETrack id, NVM version) is judged as tests/e2e/cut_sweep.h tells (a torn
# image must be flagged with "Update Required" and "NVM inconsistent"), and a second `-u` must
# end with the new firmware and ETrack id and the ports' MAC addresses kept. A run past 60 s is
# hung. CI does not run it (its cuts after the firmware hand-over are silently wrong). Prints
# the figures line per cut kind.
#
#   bench/gigabit_flash_power_loss_sweep.sh [all|K] [BUILD_DIR]   (defaults: 64, build/default)
set -euo pipefail
points=${1:-64}
build=${2:-build/default}
cd "$(dirname "$0")/.."
if [ ! -x "$build/tests/e2e/e2e_power_loss" ]; then
    cmake --build "$build" --target e2e_power_loss lumoran64e hostsim
fi
LUMORA_POWER_SWEEP="$points" "$build/tests/e2e/e2e_power_loss" --gtest_brief=1 \
    --gtest_filter='Gigabit/GigabitPowerLoss.*/gqab' | grep -E " sweep \(|FAILED|PASSED" || true
