#!/usr/bin/env bash
# Simulated seconds per wall second of zirks-sim, start-up and all:
#  - scripted games: 20 games (20 start clocks, so 20 different games) of a key script that
#    lays each capsule at one of four places and drops it, until the bottle fills;
#  - where the simulator has its computer player, ten virtual minutes of its play.
#
# Usage: bench/sim_speed.sh [BUILD_DIR] [REPEATS]   (default 3 repeats; the best is reported)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(bench_build_dir "${1:-}")
repeats=${2:-3}
sim=$build/src/app/zirks-sim
work=$(mktemp -d)
bench_cleanups+=("rm -rf $work")

# A capsule enters at columns 4 and 5; it goes to columns 1-2, 3-4, 5-6 or 7-8 in turn and
# drops, one every 1.2 virtual seconds, so the bottle fills evenly.
awk 'BEGIN {
    split("3 1 1 3", counts, " "); split("Left Left Right Right", keys, " ")
    t = 0.3
    for (n = 0; t < 3600; n++) {
        k = n % 4 + 1
        for (i = 0; i < counts[k]; i++) print t + 0.05 * i, keys[k]
        print t + 0.3, "Down"
        t += 1.2
    }
    print 3600, "Esc"
}' >"$work/spread.keys"

dumped_ms() { grep -o '"ms": *[0-9]*' "$1" | grep -o '[0-9]*$'; }

scripted_games() {
    local total=0 game
    for ((game = 0; game < 20; game++)); do
        local clock
        clock=$(printf '%02d:%02d:%02d.%02d' $((8 + game / 2)) $((game * 7 % 60)) $((game * 13 % 60)) $((game * 29 % 100)))
        "$sim" --clock "$clock" --keys "$work/spread.keys" --dump "$work/dump.json" >/dev/null
        total=$((total + $(dumped_ms "$work/dump.json")))
    done
    echo "$total"
}

best_rate=
for ((i = 0; i < repeats; i++)); do
    start=$(now_seconds)
    ms=$(scripted_games)
    end=$(now_seconds)
    line=$(awk -v ms="$ms" -v s="$start" -v e="$end" 'BEGIN { printf "%.0f %.1f %.3f", ms / 1000 / (e - s), ms / 1000, e - s }')
    read -r rate virtual wall <<<"$line"
    if [[ -z $best_rate ]] || ((rate > best_rate)); then
        best_rate=$rate best_virtual=$virtual best_wall=$wall
    fi
done
echo "zirks-sim, 20 scripted games to a full bottle: $best_rate simulated seconds per wall second ($best_virtual virtual s in $best_wall wall s, best of $repeats)"

if "$sim" --help 2>&1 | grep -q -- '--bot'; then
    start=$(now_seconds)
    "$sim" --bot --max-seconds 600 --dump "$work/dump.json" >/dev/null
    end=$(now_seconds)
    awk -v ms="$(dumped_ms "$work/dump.json")" -v s="$start" -v e="$end" \
        'BEGIN { printf "zirks-sim --bot, up to 10 virtual minutes: %.0f simulated seconds per wall second (%.1f virtual s in %.3f wall s)\n", ms / 1000 / (e - s), ms / 1000, e - s }'
fi
