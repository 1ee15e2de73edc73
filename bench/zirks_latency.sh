#!/usr/bin/env bash
# Under Xvfb at 960 x 720: the time from starting zirks to its first shown frame (over
# several starts), and the time from a key press to the window showing its effect.
# Both are watched from outside by zirks-probe, which reads the window back from the X
# server and presses keys through XTEST.
#
# Usage: bench/zirks_latency.sh [BUILD_DIR] [STARTS] [PRESSES]   (default 5 starts, 30 presses)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(bench_build_dir "${1:-}")
starts=${2:-5}
presses=${3:-30}
probe=$build/bench/probe/zirks-probe
[[ -x $probe ]] || { echo "no $probe: it needs libxtst-dev at configure time" >&2; exit 2; }
work=$(mktemp -d)
bench_cleanups+=("rm -rf $work")

start_xvfb 960x720
# --classic: Esc closes the window at once (without it Esc ends the game and the window
# waits on its end panel); the best scores and settings go to folders of our own.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

for ((i = 1; i <= starts; i++)); do
    "$probe" first-frame "$build/src/app/zirks" --classic >"$work/start$i.txt"
    grep 'first frame shown' "$work/start$i.txt" | awk '{print $(NF-1)}' >>"$work/first.txt"
    grep 'window mapped' "$work/start$i.txt" | awk '{print $(NF-1)}' >>"$work/mapped.txt"
done
summary() { sort -n "$1" | awk '{v[NR] = $1} END { printf "median %.1f ms, min %.1f ms, max %.1f ms over %d starts", v[int((NR + 1) / 2)], v[1], v[NR], NR }'; }
echo "start to window mapped: $(summary "$work/mapped.txt")"
echo "start to first shown frame: $(summary "$work/first.txt")"

"$build/src/app/zirks" --classic >"$work/zirks.log" 2>&1 &
zirks_pid=$!
bench_cleanups+=("kill $zirks_pid")
wait_for_window >/dev/null || { cat "$work/zirks.log" >&2; echo "no zirks window" >&2; exit 1; }
sleep 1
"$probe" key-latency "$presses"
echo "(one display refresh at 60 Hz is 16.7 ms)"
xdotool key Escape
wait "$zirks_pid"
