#!/usr/bin/env bash
# Simulated seconds per wall second of zirks-sim: a long key script played to its end
# (moves, turns and drops every few tenths of a second until the bottle fills), and, where
# the simulator has its computer player, an hour of virtual time played by it.
#
# Usage: bench/sim_speed.sh [BUILD_DIR] [REPEATS]   (default 5 repeats; the best is reported)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(bench_build_dir "${1:-}")
repeats=${2:-5}
sim=$build/src/app/zirks-sim
work=$(mktemp -d)
bench_cleanups+=("rm -rf $work")

# Every 0.3 s a key from a cycle that spreads the capsules over the bottle, so the game
# lasts a while; Esc after an hour of virtual time in case it never fills.
awk 'BEGIN {
    split("Left Left Left Up Space Down Right Right Up Space Down Left Down Right Right Right Down Up Left Down", keys, " ")
    n = 0
    for (t = 0.5; t < 3600; t += 0.3) print t, keys[(n++ % 20) + 1]
    print 3600, "Esc"
}' >"$work/long.keys"

run() { # label, then the simulator's options
    local label=$1
    shift
    local best=
    for ((i = 0; i < repeats; i++)); do
        local start end
        start=$(now_seconds)
        "$sim" "$@" --dump "$work/dump.json" >/dev/null
        end=$(now_seconds)
        local ms
        ms=$(grep -o '"ms": *[0-9]*' "$work/dump.json" | grep -o '[0-9]*$')
        local rate
        rate=$(awk -v ms="$ms" -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", ms / 1000 / (e - s) }')
        if [[ -z $best ]] || ((rate > best)); then
            best=$rate
            best_line=$(awk -v ms="$ms" -v s="$start" -v e="$end" -v r="$rate" 'BEGIN { printf "%.1f virtual s in %.3f wall s", ms / 1000, e - s }')
        fi
    done
    echo "$label: $best simulated seconds per wall second ($best_line; best of $repeats)"
}

run "zirks-sim, long key script" --keys "$work/long.keys"
if "$sim" --help 2>&1 | grep -q -- '--bot'; then
    run "zirks-sim --bot, up to an hour" --bot --max-seconds 3600
fi
