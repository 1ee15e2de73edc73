#!/usr/bin/env bash
# CPU per wall second of the zirks window under Xvfb at 960 x 720: while the game just
# waits for its fall steps, and while an arrow key is held down so key repeat moves the
# capsule back and forth. Also the peak memory of the whole run.
#
# Usage: bench/zirks_cpu.sh [BUILD_DIR] [SECONDS] [ZIRKS OPTION...]
#        (default build/release, 10 s each; the options go to zirks, e.g. --record FILE)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(bench_build_dir "${1:-}")
seconds=${2:-10}
zirks_options=("${@:3}")
work=$(mktemp -d)
bench_cleanups+=("rm -rf $work")

start_xvfb 960x720
# Xvfb repeats a held key after 660 ms, 25 times a second.

# --classic: Esc closes the window at once; the best scores go to a folder of our own.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
/usr/bin/time -v -o "$work/time.txt" "$build/src/app/zirks" --classic "${zirks_options[@]}" \
    >"$work/zirks.log" 2>&1 &
time_pid=$!
bench_cleanups+=("kill $time_pid")
window=$(wait_for_window) || { cat "$work/zirks.log" >&2; echo "no zirks window" >&2; exit 1; }
zirks_pid=$(pgrep -P "$time_pid" | head -1)
xdotool windowfocus --sync "$window"
sleep 1

measure() { # label, then a command that runs for the measured time
    local label=$1
    shift
    local cpu0 wall0 cpu1 wall1
    cpu0=$(cpu_seconds "$zirks_pid")
    wall0=$(now_seconds)
    "$@"
    cpu1=$(cpu_seconds "$zirks_pid")
    wall1=$(now_seconds)
    awk -v c0="$cpu0" -v c1="$cpu1" -v w0="$wall0" -v w1="$wall1" -v label="$label" \
        'BEGIN { printf "%s: %.2f%% of one core (%.2f s CPU in %.2f s)\n", label, 100 * (c1 - c0) / (w1 - w0), c1 - c0, w1 - w0 }'
}

hold_arrows() { # alternates a held Left and a held Right, two seconds each
    local end=$((SECONDS + seconds)) key=Left
    while ((SECONDS < end)); do
        xdotool keydown $key
        sleep 2
        xdotool keyup $key
        [[ $key == Left ]] && key=Right || key=Left
    done
}

kill -0 "$zirks_pid" || { echo "zirks ended early" >&2; exit 1; }
measure "waiting for fall steps" sleep "$seconds"
kill -0 "$zirks_pid" || { echo "zirks ended while waiting (the bottle filled up?)" >&2; exit 1; }
measure "arrow held down, key repeat moving the capsule" hold_arrows
kill -0 "$zirks_pid" || { echo "zirks ended during key repeat (the bottle filled up?)" >&2; exit 1; }

xdotool key Escape
status=0
wait "$time_pid" || status=$?
[[ $status -eq 0 ]] || { cat "$work/zirks.log" "$work/time.txt" >&2; echo "zirks exited $status" >&2; exit 1; }
peak_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
awk -v k="$peak_kib" 'BEGIN { printf "peak memory (maximum resident set): %.1f MiB\n", k / 1024 }'
