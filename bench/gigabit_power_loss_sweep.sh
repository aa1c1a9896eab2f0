#!/usr/bin/env bash
# The full power-loss sweep of an EEPROM update of the default host's gigabit adapter (gqai
# 0x1521): every EEPROM write step of the update (an SPI page each) is a cut point. After each
# cut and a power cycle the inventory must ask for the update (never "Update Not Available"
# over the damage), and a second run must end with 0 and leave the EEPROM as an uncut update
# does, the adapter's settings kept. CI runs one cut point of it
# (LumoraGigabitUpdateTest.AnEepromImageIsWrittenWithTheAdaptersSettingsKept). Prints the cut
# points tried and how many were restored.
#
#   bench/gigabit_power_loss_sweep.sh [BUILD_DIR]   (default: build/default)
set -euo pipefail
build=${1:-build/default}
cd "$(dirname "$0")/.."
if [ ! -x "$build/sim/hostsim" ] || [ ! -x "$build/lumora/lumoran64e" ]; then
    cmake --build "$build" --target lumoran64e hostsim
fi
build=$(cd "$build" && pwd)
hostsim="$build/sim/hostsim"
lumora="$build/lumora/lumoran64e"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
location=0000:18:00.0
eeprom() { echo "$1/functions/$location/memory/eeprom.bin"; }
run() { (cd "$work" && HOME="$work" XDG_STATE_HOME="$work/state" HOSTSIM_DIR="$1" "$lumora" "${@:2}" > "$work/out" 2>&1) || return $?; }
fresh() {
    rm -rf "$1"
    "$hostsim" create "$1" > /dev/null
    "$hostsim" set "$1" time_mode virtual > /dev/null
    "$hostsim" show "$1" "$location" > /dev/null
}

fresh "$work/reference"
"$hostsim" image "$work/reference" "$location" --eep --nvm-version 1.64 --etrack 0x80000D60 -o "$work/new.eep" > /dev/null
printf 'CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n\tDEVICE: 1521\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tEEP IMAGE: new.eep\nEND DEVICE\n' > "$work/pkg.cfg"
cp "$(eeprom "$work/reference")" "$work/factory.bin"
run "$work/reference" -u -c pkg.cfg
cp "$(eeprom "$work/reference")" "$work/updated.bin"

# Counts the steps: a cut point past the last one leaves the knob partly unspent.
fresh "$work/count"
"$hostsim" set "$work/count" "$location" fault.power_loss_after 1000 > /dev/null
run "$work/count" -u -c pkg.cfg
left=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1])).get('faults', {}).get('power_loss_after', 0))" \
    "$work/count/functions/$location/function.json")
steps=$((1000 - left))

tried=0
restored=0
for cut in $(seq 1 "$steps"); do
    tried=$((tried + 1))
    host="$work/host"
    fresh "$host"
    "$hostsim" set "$host" "$location" fault.power_loss_after "$cut" > /dev/null
    run "$host" -u -c pkg.cfg || true
    "$hostsim" power-cycle "$host" > /dev/null
    code=0
    run "$host" -i -c pkg.cfg || code=$?
    if [ "$code" -ne 51 ]; then
        echo "cut $cut: the inventory ended with $code, not 51"
        continue
    fi
    code=0
    run "$host" -u -c pkg.cfg || code=$?
    if [ "$code" -eq 0 ] && cmp -s "$(eeprom "$host")" "$work/updated.bin"; then
        restored=$((restored + 1))
    else
        echo "cut $cut: the second run ended with $code and the EEPROM differs from an uncut update"
    fi
done
echo "gigabit EEPROM power-loss sweep: $steps write steps, $tried cut points tried, $restored restored"
