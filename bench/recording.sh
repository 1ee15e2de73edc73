#!/usr/bin/env bash
# What recording costs: the CPU of the zirks window while it waits and while a held
# arrow key repeats, without and with --record (one run after the other, to be compared
# as ratios), and the size of recordings per minute of play: the window's held-arrow
# run above, a demo game in the window (the computer presses a key at every timer tick,
# far more than a person), and zirks-sim's computer player (no pause between keys at
# all: an upper bound).
#
# Usage: bench/recording.sh [BUILD_DIR] [SECONDS]   (default build/release, 10 s each)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(bench_build_dir "${1:-}")
seconds=${2:-10}
work=$(mktemp -d)
bench_cleanups+=("rm -rf $work")

per_minute() { # label, file, seconds of play
    awk -v label="$1" -v bytes="$(stat -c %s "$2")" -v s="$3" \
        'BEGIN { printf "%s: %d bytes in %.0f s, %.1f KB per minute\n", label, bytes, s, bytes * 60 / s / 1000 }'
}

echo "-- the window without a recording"
"$bench_dir/zirks_cpu.sh" "$build" "$seconds" | grep -v 'peak memory'
echo "-- the window recording"
start=$(now_seconds)
"$bench_dir/zirks_cpu.sh" "$build" "$seconds" --record "$work/cpu.zrec" | grep -v 'peak memory'
played=$(awk -v a="$start" -v b="$(now_seconds)" 'BEGIN { print b - a }')
per_minute "recording of that run (waiting, then key repeat)" "$work/cpu.zrec" "$played"
"$build/src/app/zirks-sim" --replay "$work/cpu.zrec" >/dev/null ||
    { echo "the recording does not replay" >&2; exit 1; }

start_xvfb 960x720
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
"$build/src/app/zirks" --demo --record "$work/demo.zrec" >"$work/demo.log" 2>&1 &
demo_pid=$!
bench_cleanups+=("kill $demo_pid")
window=$(wait_for_window) || { cat "$work/demo.log" >&2; echo "no zirks window" >&2; exit 1; }
start=$(now_seconds)
sleep $((seconds * 3))
xdotool windowfocus --sync "$window" key Escape
wait "$demo_pid" || { cat "$work/demo.log" >&2; echo "the demo failed" >&2; exit 1; }
played=$(awk -v a="$start" -v b="$(now_seconds)" 'BEGIN { print b - a }')
per_minute "recording of a demo game in the window" "$work/demo.zrec" "$played"
"$build/src/app/zirks-sim" --replay "$work/demo.zrec" --dump "$work/demo.json" ||
    { echo "the demo's recording does not replay" >&2; exit 1; }

"$build/src/app/zirks-sim" --bot --max-seconds 600 --record "$work/bot.zrec"
per_minute "recording of zirks-sim --bot, 10 virtual minutes" "$work/bot.zrec" 600
