#!/usr/bin/env bash
# Every family's interrupted-update sweep at once: the 100-gigabit adapter, the 40-gigabit
# adapter (fresh, updated once, flat 0x50003), the 10-gigabit Tqk and Vqh, the gigabit gqai
# (EEPROM) and gqab (combo NVM), each cut at every flash step (or, with a number K, the
# boundaries and K points a stride apart) by a power cut and by a write that fails once
# (`e2e_power_loss`, what CI samples), then the failed writes of the older 10-gigabit
# generations and gqab (`e2e_failed_write`'s OlderFailedWrite cases) and the whole writes of
# every family's default image (`e2e_lumora`'s DefaultImage cases). Prints the figures line
# of every sweep and kind (points tried, whole old, whole new, detected and restored by a
# second -u, silently wrong, hung, not restored), the failed tests and the wall time, and
# with --markdown those lines as the rows of a table for bench/README.md.
#
#   [LUMORA_POWER_SWEEP_SEED=N] bench/cut_sweeps.sh [all|K] [BUILD_DIR] [--markdown]
#                                                  (defaults: all, build/default)
set -euo pipefail
points=${1:-all}
build=${2:-build/default}
markdown=${3:-}
cd "$(dirname "$0")/.."
for target in e2e_power_loss e2e_failed_write e2e_lumora; do
    if [ ! -x "$build/tests/e2e/$target" ]; then
        cmake --build "$build" --target "$target" lumoran64e hostsim
    fi
done
log=$(mktemp)
start=$(date +%s.%N)
LUMORA_POWER_SWEEP="$points" "$build/tests/e2e/e2e_power_loss" --gtest_brief=1 2>&1 | tee "$log" |
    grep --line-buffered -E " sweep \(|FAILED|PASSED" | awk '!seen[$0]++ { print; fflush() }' || true
LUMORA_POWER_SWEEP="$points" "$build/tests/e2e/e2e_failed_write" --gtest_brief=1 --gtest_filter='Families/OlderFailedWrite.*' 2>&1 |
    tee -a "$log" | grep --line-buffered -E "FAILED|PASSED" || true
LUMORA_POWER_SWEEP="$points" "$build/tests/e2e/e2e_lumora" --gtest_brief=1 --gtest_filter='Families/DefaultImage.*' \
    2>&1 | tee -a "$log" | grep --line-buffered -E "FAILED|PASSED" || true
awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "cut sweeps (%s): wall %.1f s\n", "'"$points"'", b - a }'
if [ "$markdown" = "--markdown" ]; then
    echo "| sweep | kind | tried | whole old | whole new | detected, restored | silently wrong | hung | not restored |"
    echo "|---|---|---|---|---|---|---|---|---|"
    sed -nE 's/^(.*) sweep \((.*)\): ([0-9]+) points tried, ([0-9]+) whole old, ([0-9]+) whole new, ([0-9]+) detected and restored by a second -u, ([0-9]+) silently wrong, ([0-9]+) hung, ([0-9]+) not restored$/| \1 | \2 | \3 | \4 | \5 | \6 | \7 | \8 | \9 |/p' "$log" | awk '!seen[$0]++'
fi
rm -f "$log"
