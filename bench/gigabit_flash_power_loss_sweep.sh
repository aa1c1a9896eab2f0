#!/usr/bin/env bash
# The power-loss sweep of a combo NVM update of the gigabit preset's gqab 0x1533 (0000:30:00.0):
# every NVM write step of the update (a shadow-RAM word, a commit, the firmware hand-over, an
# FLSW erase or burst) is a cut point, or with a number K every K-th one and the last. After
# each cut and a power cycle what the adapter runs (its firmware's version and the shadow RAM's
# ETrack id, as `hostsim show` tells it) is the whole old image, the whole new one or a torn
# one; the inventory must print the ETrack id of a whole image it runs, and over a torn one
# ask for the update and say the NVM is inconsistent; a second run must end with 0 and show
# the new version, ETrack id and firmware with the adapter's MAC address kept. A run past 60 s
# is hung. CI runs a sample of it at the module
# (TremixFlashWrite.PowerCutAtASampleOfStepsIsFoundAndMendedByASecondWrite). Prints the
# figures of the end-to-end sweeps: points tried, whole old, whole new, detected and restored
# by a second -u, silently wrong, hung, not restored.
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
run() { (cd "$work" && HOME="$work" XDG_STATE_HOME="$work/state" HOSTSIM_DIR="$1" timeout 60 "$lumora" "${@:2}" -location "$bus" -l > "$work/out" 2>&1) || return $?; }
fresh() {
    rm -rf "$1"
    "$hostsim" create "$1" --preset gigabit > /dev/null
    "$hostsim" set "$1" time_mode virtual > /dev/null
    "$hostsim" show "$1" "$location" > /dev/null
}
field() { python3 -c "import json,sys; d=json.load(sys.stdin)['vosk']; print(d['flash_nvm']['firmware_version'], d['etrack'], d['ports'][0]['mac_nvm'])"; }
running() { "$hostsim" show "$1" "$location" | python3 -c "import json,sys; d=json.load(sys.stdin)['vosk']; print(d['flash_nvm']['firmware_version'], d['etrack'])"; }
printed() { grep -m1 "ETrackId  " "$work/out" || echo none; }

fresh "$work/old"
old_running=$(running "$work/old")
run "$work/old" -i || true
old_printed=$(printed)

fresh "$work/reference"
"$hostsim" image "$work/reference" "$location" --raw --nvm-version 1.64 --etrack 0x80000D60 --fw-version 3.20 -o "$work/new.bin" > /dev/null
printf 'CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n\tDEVICE: 1533\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: new.bin\nEND DEVICE\n' > "$work/pkg.cfg"
run "$work/reference" -u -c pkg.cfg
"$hostsim" power-cycle "$work/reference" > /dev/null
expected=$("$hostsim" show "$work/reference" "$location" | field)
new_running=$(running "$work/reference")
run "$work/reference" -i || true
new_printed=$(printed)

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

tried=0 whole_old=0 whole_new=0 restored=0 silent=0 hung=0 unrestored=0
for cut in $cuts; do
    tried=$((tried + 1))
    host="$work/host"
    fresh "$host"
    "$hostsim" set "$host" "$location" fault.power_loss_after "$cut" > /dev/null
    code=0
    run "$host" -u -c pkg.cfg || code=$?
    "$hostsim" set "$host" "$location" fault.power_loss_after 0 > /dev/null
    "$hostsim" power-cycle "$host" > /dev/null
    runs=$(running "$host")
    inventory=0
    run "$host" -i -c pkg.cfg || inventory=$?
    shown=$(printed)
    flagged=no
    grep -q "Update Required" "$work/out" && grep -q "NVM inconsistent" "$work/out" && flagged=yes
    again=0
    run "$host" -u -c pkg.cfg || again=$?
    "$hostsim" power-cycle "$host" > /dev/null
    got=$("$hostsim" show "$host" "$location" | field)
    if [ "$code" -eq 124 ] || [ "$inventory" -eq 124 ] || [ "$again" -eq 124 ]; then
        hung=$((hung + 1))
        echo "cut $cut: a run outlived 60 s"
    elif { [ "$runs" = "$old_running" ] && [ "$shown" != "$old_printed" ]; } ||
        { [ "$runs" = "$new_running" ] && [ "$shown" != "$new_printed" ]; } ||
        { [ "$runs" != "$old_running" ] && [ "$runs" != "$new_running" ] && [ "$flagged" = no ]; }; then
        silent=$((silent + 1))
        echo "cut $cut: the adapter runs '$runs', the inventory prints '$shown' (flagged: $flagged)"
    elif [ "$again" -ne 0 ] || [ "$got" != "$expected" ]; then
        unrestored=$((unrestored + 1))
        echo "cut $cut: the second run ended with $again, the adapter shows '$got', not '$expected'"
    elif [ "$runs" = "$old_running" ]; then
        whole_old=$((whole_old + 1))
    elif [ "$runs" = "$new_running" ]; then
        whole_new=$((whole_new + 1))
    else
        restored=$((restored + 1))
    fi
done
echo "gigabit gqab ($steps write steps) sweep (power cut): $tried points tried, $whole_old whole old, $whole_new whole new," \
    "$restored detected and restored by a second -u, $silent silently wrong, $hung hung, $unrestored not restored"
