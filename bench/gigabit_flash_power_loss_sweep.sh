#!/usr/bin/env bash
# The power-loss sweep of a combo NVM update of the gigabit preset's gqab 0x1533 (0000:30:00.0):
# every NVM write step of the update (a shadow-RAM word, a commit, the firmware hand-over, an
# FLSW erase or burst) is a cut point, or with a number K every K-th one and the last. After
# each cut and a power cycle the inventory must show the new version only over valid words
# (else ask for the update), and a second run must end with 0 and show the new version, ETrack
# id and firmware with the adapter's MAC address kept. CI runs a sample of it at the module
# (TremixFlashWrite.PowerCutAtASampleOfStepsIsFoundAndMendedByASecondWrite). Prints the cut
# points tried and how many were restored.
#
#   bench/gigabit_flash_power_loss_sweep.sh [all|K] [BUILD_DIR]   (defaults: all, build/default)
set -euo pipefail
stride=${1:-all}
build=${2:-build/default}
cd "$(dirname "$0")/.."
if [ ! -x "$build/sim/hostsim" ] || [ ! -x "$build/lumora/lumoran64e" ]; then
    cmake --build "$build" --target lumoran64e hostsim
fi
build=$(cd "$build" && pwd)
hostsim="$build/sim/hostsim"
lumora="$build/lumora/lumoran64e"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
location=0000:30:00.0
bus=00:048
run() { (cd "$work" && HOME="$work" XDG_STATE_HOME="$work/state" HOSTSIM_DIR="$1" "$lumora" "${@:2}" -location "$bus" -l > "$work/out" 2>&1) || return $?; }
fresh() {
    rm -rf "$1"
    "$hostsim" create "$1" --preset gigabit > /dev/null
    "$hostsim" set "$1" time_mode virtual > /dev/null
    "$hostsim" show "$1" "$location" > /dev/null
}
field() { python3 -c "import json,sys; d=json.load(sys.stdin)['vosk']; print(d['flash_nvm']['firmware_version'], d['etrack'], d['ports'][0]['mac_nvm'])"; }

fresh "$work/reference"
"$hostsim" image "$work/reference" "$location" --raw --nvm-version 1.64 --etrack 0x80000D60 --fw-version 3.20 -o "$work/new.bin" > /dev/null
printf 'CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n\tDEVICE: 1533\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: new.bin\nEND DEVICE\n' > "$work/pkg.cfg"
run "$work/reference" -u -c pkg.cfg
"$hostsim" power-cycle "$work/reference" > /dev/null
expected=$("$hostsim" show "$work/reference" "$location" | field)

# Counts the steps: a cut point past the last one leaves the knob partly unspent.
fresh "$work/count"
"$hostsim" set "$work/count" "$location" fault.power_loss_after 100000 > /dev/null
run "$work/count" -u -c pkg.cfg
left=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1])).get('faults', {}).get('power_loss_after', 0))" \
    "$work/count/functions/$location/function.json")
steps=$((100000 - left))
if [ "$stride" = all ]; then
    cuts=$(seq 1 "$steps")
else
    cuts="$(seq 1 "$stride" "$steps") $steps"
fi

tried=0
restored=0
for cut in $cuts; do
    tried=$((tried + 1))
    host="$work/host"
    fresh "$host"
    "$hostsim" set "$host" "$location" fault.power_loss_after "$cut" > /dev/null
    run "$host" -u -c pkg.cfg || true
    "$hostsim" set "$host" "$location" fault.power_loss_after 0 > /dev/null
    "$hostsim" power-cycle "$host" > /dev/null
    code=0
    run "$host" -i -c pkg.cfg || code=$?
    if [ "$code" -ne 51 ] && ! grep -q "Update Not Available" "$work/out"; then
        echo "cut $cut: the inventory ended with $code"
        continue
    fi
    if grep -q "Update Not Available" "$work/out" && ! grep -q "checksum             : Valid" "$work/out"; then
        echo "cut $cut: shown as updated over an invalid checksum"
        continue
    fi
    code=0
    run "$host" -u -c pkg.cfg || code=$?
    "$hostsim" power-cycle "$host" > /dev/null
    got=$("$hostsim" show "$host" "$location" | field)
    if [ "$code" -eq 0 ] && [ "$got" = "$expected" ]; then
        restored=$((restored + 1))
    else
        echo "cut $cut: the second run ended with $code, the adapter shows '$got', not '$expected'"
    fi
done
echo "gigabit flash power-loss sweep: $steps write steps, $tried cut points tried, $restored restored"
