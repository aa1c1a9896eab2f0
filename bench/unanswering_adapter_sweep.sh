#!/usr/bin/env bash
# Updates against adapters whose power is cut during the update, on a host that keeps real
# time: for every family (the 100-gigabit, the 40-gigabit, the 10-gigabit Tqk, Vqh, Tqe and
# Tqd, the gigabit EEPROM gqai and flash gqab parts) and several cut points (the first flash
# or EEPROM step and others up to the update's last), a fresh host is updated with power cut
# at that step. The run must end within the bound (default 60 s) with exit code 6, say that
# the adapter no longer answers (or, cut in the activation, that the activation did not
# complete), and leave the instance lock free. CI runs the first step of each family
# (tests/e2e/lumora_unanswering_adapter_test.cpp). Prints per family the points tried, how
# many ended within the bound as they should, and how many hung.
#
#   bench/unanswering_adapter_sweep.sh [POINTS] [BOUND_SECONDS] [BUILD_DIR]
#   (defaults: 6 points a family, 60 s, build/default; FAMILIES="100G 10G-Tqd" runs those alone)
set -euo pipefail
points=${1:-6}
bound=${2:-60}
build=${3:-build/default}
cd "$(dirname "$0")/.."
if [ ! -x "$build/sim/hostsim" ] || [ ! -x "$build/lumora/lumoran64e" ]; then
    cmake --build "$build" --target lumoran64e hostsim
fi
build=$(cd "$build" && pwd)
hostsim="$build/sim/hostsim"
lumora="$build/lumora/lumoran64e"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tengig() { # location device interface
    printf '{"settings":{"loaded_drivers":["parvoxn"],"driver_versions":{"parvoxn":"1.13.1.0"}},"functions":[{"location":"%s","family":"10g","device_id":"0x%s","subsystem_id":"0x0001","revision":"0x01","driver":"parvoxn","interface":"%s"}]}' "$1" "$2" "$3"
}
fortygig() {
    printf '{"settings":{"loaded_drivers":["selkn"],"driver_versions":{"selkn":"2.6.5.0-1OEM.800.1.0.20613240"}},"functions":[{"location":"0000:5e:00.0","family":"40g","device_id":"0x1572","subsystem_id":"0x0001","revision":"0x02","mac_type":"0x50001","driver":"selkn","interface":"vmnic2","bar0_size":"0x400000"}]}'
}

# family | host (preset or json) | location | device | subdevice | image kind line | image arguments | extra line
cases() {
    echo "100G|preset:default|0000:af:00.0|1592|0002|NVM IMAGE|--etrack 0x80020000 --nvm-version 4.50|"
    echo "40G|json:fortygig|0000:5e:00.0|1572|0001|NVM IMAGE|--etrack 0x80000200 --nvm-version 6.01 --fw-version 9.1 --srev 2|RESET TYPE: REBOOT"
    echo "10G-Tqk|json:tengig 0000:41:00.0 57B0 vmnic9|0000:41:00.0|57B0|0001|NVM IMAGE|--etrack 0x80020000 --nvm-version 4.50|"
    echo "10G-Vqh|json:tengig 0000:42:00.0 126F vmnic10|0000:42:00.0|126F|0001|NVM IMAGE|--etrack 0x80020000 --nvm-version 4.50|"
    echo "10G-Tqe|preset:default|0000:3b:00.0|1563|0001|NVM IMAGE|--etrack 0x80020000 --srev 2 --fw-version 2.7|RESET TYPE: REBOOT"
    echo "10G-Tqd|json:tengig 0000:3e:00.0 1528 vmnic6|0000:3e:00.0|1528|0001|NVM IMAGE|--etrack 0x80020000 --nvm-version 0x3021|"
    echo "1G-gqai|preset:default|0000:18:00.0|1521|0001|EEP IMAGE|--eep --nvm-version 1.64 --etrack 0x80000D60|"
    echo "1G-gqab|preset:gigabit|0000:30:00.0|1533|0001|NVM IMAGE|--raw --nvm-version 1.64 --etrack 0x80000D60 --fw-version 3.20|"
}

make_host() { # dir hostspec
    local kind=${2%%:*} spec=${2#*:}
    if [ "$kind" = preset ]; then
        "$hostsim" create "$1" --preset "$spec" > /dev/null
    else
        # shellcheck disable=SC2086
        $spec > "$work/host.json"
        "$hostsim" create "$1" --from "$work/host.json" > /dev/null
    fi
    "$hostsim" set "$1" time_mode real > /dev/null
}
run() { # host arguments...
    (cd "$work" && HOME="$work" XDG_STATE_HOME="$work/state" HOSTSIM_DIR="$1" timeout "$((bound * 3))" "$lumora" "${@:2}" > "$work/out" 2>&1) || return $?
}
steps_of() { # host location
    python3 -c "import json,sys; print(json.load(open(sys.argv[1])).get('faults', {}).get('power_loss_after', 0))" \
        "$1/functions/$2/function.json"
}
lock_free() { # host
    python3 - "$1/var/run/lumora.pid" << 'EOF'
import fcntl, os, sys
if not os.path.exists(sys.argv[1]):
    sys.exit(0)
fd = os.open(sys.argv[1], os.O_RDWR)
try:
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 0, 0)
except OSError:
    sys.exit(1)
EOF
}

while IFS='|' read -r family spec location device subdevice kind image extra; do
    case " ${FAMILIES:-$family} " in *" $family "*) ;; *) continue ;; esac
    pristine="$work/pristine"
    rm -rf "$pristine"
    make_host "$pristine" "$spec"
    run "$pristine" -i > /dev/null || true
    # shellcheck disable=SC2086
    "$hostsim" image "$pristine" "$location" $image -o "$work/new.bin" > /dev/null
    {
        printf 'CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: %s\n' "$device"
        printf '\tSUBVENDOR: 1E6C\n\tSUBDEVICE: %s\n\t%s: new.bin\n' "$subdevice" "$kind"
        [ -n "$extra" ] && printf '\t%s\n' "$extra"
        printf 'END DEVICE\n'
    } > "$work/pkg.cfg"
    # The update's steps as far as the model counts them (a cut point past the last leaves the
    # knob partly unspent); a model that does not spend the knob gets points up to 1024.
    rm -rf "$work/count"
    cp -r "$pristine" "$work/count"
    "$hostsim" set "$work/count" time_mode virtual > /dev/null
    "$hostsim" set "$work/count" "$location" fault.power_loss_after 1000000 > /dev/null
    run "$work/count" -u -c pkg.cfg -l || true
    total=$((1000000 - $(steps_of "$work/count" "$location")))
    if [ "$total" -le 0 ]; then
        total=1024
    fi
    cuts=$(python3 -c "import sys; t,k=int(sys.argv[1]),int(sys.argv[2]); print(' '.join(str(n) for n in sorted({1, t} | {max(1, round(t ** (i / max(1, k - 1)))) for i in range(k)})))" "$total" "$points")
    tried=0
    within=0
    hung=0
    past=0
    longest=0
    for cut in $cuts; do
        tried=$((tried + 1))
        host="$work/host"
        rm -rf "$host"
        cp -r "$pristine" "$host"
        "$hostsim" set "$host" "$location" fault.power_loss_after "$cut" > /dev/null
        start=$(date +%s.%N)
        code=0
        run "$host" -u -c pkg.cfg -l || code=$?
        took=$(python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.1f}')" "$start" "$(date +%s.%N)")
        longest=$(python3 -c "import sys; print(max(float(sys.argv[1]), float(sys.argv[2])))" "$longest" "$took")
        [ -n "${VERBOSE:-}" ] && echo "$family cut $cut: exit $code in ${took}s"
        if python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > float(sys.argv[2]) else 1)" "$took" "$bound"; then
            hung=$((hung + 1))
            echo "$family cut $cut of $total: still running after ${took}s (exit $code)"
        elif [ "$code" -eq 0 ]; then
            past=$((past + 1)) # the update ended before the cut point
        elif [ "$code" -eq 6 ] && lock_free "$host" &&
            grep -q -e "The adapter no longer answers; power-cycle the host" -e "The activation of the new image did not complete" "$work/out"; then
            within=$((within + 1))
        else
            echo "$family cut $cut of $total: ended in ${took}s with exit $code without the adapter's state"
        fi
    done
    echo "$family: $tried cut points up to step $total tried, $within ended within ${bound}s as they should, $hung hung, $past past the update's end (longest run ${longest}s)"
done < <(cases)
