#!/usr/bin/env bash
# The update tool's cost per family on hosts of 1, 4, 16 and 64 adapters alike (`hostsim create
# --copies`), each host in virtual time with the base drivers only:
#   -i   the inventory against a package naming the family's image: CPU seconds per adapter
#        (at 1, 4, 16 and 64 adapters) and its ratio to the 1-adapter figure (flat is 1.0);
#   -u   the update with that package: CPU seconds per adapter (1, 4, 16) and the peak
#        resident size, its growth over the size of an inventory without a package on the same
#        host, and that growth as a multiple of the image file.
# Each figure is the median of RUNS runs (default 3), every run on a fresh copy of the host;
# CPU (user and system) and peak RSS come from GNU time, the simulated host runs inside the
# tool, so its work is counted too. An -i line prints the run's exit code (51 when the package
# is newer than the adapter); an update that does not end with 0 marks its line FAILED.
# Beside each figure the goal: -u at most 0.5 s CPU an adapter and a peak growth of at most 2x
# the image at 16 adapters, -i at most 0.05 s CPU an adapter.
#
#   bench/family_costs.sh [FAMILY...] [-- BUILD_DIR]
#       families: 100g 40g tqe tqk vqh tqd gqai (default: all); BUILD_DIR default build/default
#   RUNS=N COUNTS_I="1 4 16 64" COUNTS_U="1 4 16" override the runs and the sizes; HOSTSIM=PATH
#   makes the hosts with another hostsim (for a tree whose hostsim has no --copies); KEEP=1
#   leaves the hosts, the last run's console and time files in the temporary folder.
#   A run that ends with another exit code than the work gives prints the tail of its console.
set -euo pipefail
cd "$(dirname "$0")/.."
families=()
build=build/default
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then
        build=$2
        shift 2
        continue
    fi
    families+=("$1")
    shift
done
[ ${#families[@]} -eq 0 ] && families=(100g 40g tqe tqk vqh tqd gqai)
runs=${RUNS:-3}
counts_i=${COUNTS_I:-1 4 16 64}
counts_u=${COUNTS_U:-1 4 16}
case $build in /*) ;; *) build=$PWD/$build ;; esac
hostsim=${HOSTSIM:-$build/sim/hostsim}
lumora=$build/lumora/lumoran64e
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
root=$(mktemp -d /tmp/family_costs.XXXXXX)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$root"' EXIT

# family: preset, location, device id, config key, image options
spec() {
    case $1 in
    100g) echo "default 0000:af:00.0 1592 NVM --etrack 0x80020000 --nvm-version 4.50" ;;
    40g) echo "default 0000:5e:00.0 1572 NVM --etrack 0x80000200 --nvm-version 6.01" ;;
    tqe) echo "default 0000:3b:00.0 1563 NVM --etrack 0x80020000 --nvm-version 0x3021" ;;
    tqk) echo "tengig 0000:41:00.0 57B0 NVM --etrack 0x80020000 --nvm-version 4.50" ;;
    vqh) echo "tengig 0000:42:00.0 126F NVM --etrack 0x80020000 --nvm-version 4.50" ;;
    tqd) echo "tengig 0000:3e:00.0 1528 NVM --etrack 0x80020000 --nvm-version 0x3021" ;;
    gqai) echo "default 0000:18:00.0 1521 EEP --eep --nvm-version 1.64 --etrack 0x80000D60" ;;
    *) echo "unknown family $1" >&2; return 1 ;;
    esac
}

make_host() {  # dir preset location count
    "$hostsim" create "$1" --preset "$2" --copies "$3" "$4" >/dev/null
    "$hostsim" set "$1" time_mode virtual
    # A simulated chip is made (its factory image written, its firmware's first power-up run) the
    # first time anything reaches its function. Shown once here, every function of the pristine
    # host holds its made chips, as a real adapter's flash is written before any tool runs, so
    # that no run counts the simulator's making of them (before, `hostsim image` made the first
    # function's alone and the runs made the copies' chips).
    "$hostsim" show "$1" >/dev/null
}

# One run on a fresh copy of the pristine host: prints "cpu_seconds peak_kib exit_code".
run_once() {  # pristine work args...
    local pristine=$1 work=$2
    shift 2
    rm -rf "$work"
    cp -a "$pristine" "$work"
    local rc=0
    (cd "$work" && env -u ZT_DEBUG_LOG -u VEM_DEBUGLOG -u ZT_DEBUG_SYSLOG -u TAV_CONFIG HOSTSIM_DIR="$work" \
        HOME="$work" XDG_STATE_HOME="$work/state" /usr/bin/time -f "%U %S %M" -o "$work/time.txt" \
        "$lumora" "$@" </dev/null >"$work/console.txt" 2>&1) || rc=$?
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 51 ]; then
        { echo "exit $rc of: $*"; tail -n 5 "$work/console.txt"; } >&2
    fi
    tail -n 1 "$work/time.txt" | awk -v rc=$rc '{ printf "%.4f %d %d\n", $1 + $2, $3, rc }'
}

# The median run of RUNS (by CPU): "cpu peak rc", the worst exit code of them.
median_of() {  # pristine work args...
    local lines="" worst=0 i
    for ((i = 0; i < runs; ++i)); do
        local line
        line=$(run_once "$@")
        lines+="$line"$'\n'
        local rc=${line##* }
        [ "$rc" -gt "$worst" ] && worst=$rc
    done
    printf "%s" "$lines" | sort -n | awk -v n=$runs -v w=$worst 'NR == int((n + 1) / 2) { print $1, $2, w }'
}

printf "runs per figure: %d (median), build %s\n" "$runs" "$build"
for family in "${families[@]}"; do
    read -r preset location device key imageopts < <(spec "$family")
    base="$root/$family"
    mkdir -p "$base"
    make_host "$base/h1" "$preset" "$location" 1
    # shellcheck disable=SC2086
    "$hostsim" image "$base/h1" "$location" $imageopts -o "$base/image" >/dev/null
    # The section names the function's own subsystem ids, so that the package matches it.
    shown=$("$hostsim" show "$base/h1" "$location")
    subvendor=$(sed -n 's/.*"subsystem_vendor_id": "0x\([0-9a-fA-F]*\)".*/\1/p' <<<"$shown" | head -n 1)
    subdevice=$(sed -n 's/.*"subsystem_id": "0x\([0-9a-fA-F]*\)".*/\1/p' <<<"$shown" | head -n 1)
    printf 'CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Bench\n\tVENDOR: 1E6C\n\tDEVICE: %s\n\tSUBVENDOR: %s\n\tSUBDEVICE: %s\n\t%s IMAGE: %s\n\tRESET TYPE: REBOOT\nEND DEVICE\n' \
        "$device" "${subvendor^^}" "${subdevice^^}" "$key" "$base/image" >"$base/package.cfg"
    image_kib=$(( $(stat -c %s "$base/image") / 1024 ))
    printf "\n%s (device 0x%s at %s, preset %s): image %d KiB\n" "$family" "$device" "$location" "$preset" "$image_kib"
    first_i=""
    for n in $counts_i; do
        [ -d "$base/h$n" ] || make_host "$base/h$n" "$preset" "$location" "$n"
        read -r cpu _ rc < <(median_of "$base/h$n" "$base/work" -i -c "$base/package.cfg")
        per=$(awk -v c="$cpu" -v n="$n" 'BEGIN { printf "%.4f", c / n }')
        [ -z "$first_i" ] && first_i=$per
        printf "  -i %3d adapters: cpu %.3f s, %.4f s per adapter (ratio to 1: %.2f; goal 0.05: %s), exit %s\n" "$n" "$cpu" \
            "$per" "$(awk -v a="$per" -v b="$first_i" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
            "$(awk -v a="$per" 'BEGIN { print (a <= 0.05 ? "met" : "not met") }')" "$rc"
    done
    for n in $counts_u; do
        [ -d "$base/h$n" ] || make_host "$base/h$n" "$preset" "$location" "$n"
        read -r _ rest_kib _ < <(median_of "$base/h$n" "$base/work" -i)
        read -r cpu peak rc < <(median_of "$base/h$n" "$base/work" -u -c "$base/package.cfg" -l "$base/work/u.log")
        per=$(awk -v c="$cpu" -v n="$n" 'BEGIN { printf "%.4f", c / n }')
        grown=$((peak - rest_kib))
        ratio=$(awk -v g="$grown" -v i="$image_kib" 'BEGIN { printf "%.2f", g / i }')
        status=""
        [ "$rc" -ne 0 ] && status=" FAILED (exit $rc)"
        printf "  -u %3d adapters: cpu %.3f s, %.4f s per adapter (goal 0.5: %s); peak RSS %.1f MiB, growth %.1f MiB over the inventory's %.1f: %sx the image%s%s\n" \
            "$n" "$cpu" "$per" "$(awk -v a="$per" 'BEGIN { print (a <= 0.5 ? "met" : "not met") }')" \
            "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$grown" 'BEGIN { print k / 1024 }')" \
            "$(awk -v k="$rest_kib" 'BEGIN { print k / 1024 }')" "$ratio" \
            "$([ "$n" -eq 16 ] && awk -v r="$ratio" 'BEGIN { print (r <= 2 ? " (goal 2x: met)" : " (goal 2x: not met)") }')" \
            "$status"
    done
    [ -n "${KEEP:-}" ] || rm -rf "$base"
done
