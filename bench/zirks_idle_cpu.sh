#!/usr/bin/env bash
# CPU time zirks uses per second of wall time while it sits in its main loop, waiting
# for the capsule's next fall step, in a 960 x 720 window under Xvfb.
#
# Usage: bench/zirks_idle_cpu.sh [ZIRKS] [SECONDS]   (default build/release/src/app/zirks, 10 s)
set -euo pipefail
cd "$(dirname "$0")/.."
zirks=${1:-build/release/src/app/zirks}
seconds=${2:-10}
[[ -x $zirks ]] || { echo "no zirks at $zirks (build it first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
zirks_pid=
cleanup() {
    [[ -n $zirks_pid ]] && kill "$zirks_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

"$zirks" >"$work/zirks.log" 2>&1 &
zirks_pid=$!
for _ in $(seq 100); do
    xdotool search --name '^Zirks$' >/dev/null 2>&1 && break
    sleep 0.1
done
# Past start-up, into the steady fall of the first capsule.
sleep 1

clock_ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$zirks_pid/stat"; }
wall() { date +%s.%N; }

cpu0=$(cpu_ticks)
wall0=$(wall)
sleep "$seconds"
cpu1=$(cpu_ticks)
wall1=$(wall)
kill -0 "$zirks_pid" 2>/dev/null || { cat "$work/zirks.log" >&2; echo "zirks ended early" >&2; exit 1; }

awk -v c0="$cpu0" -v c1="$cpu1" -v w0="$wall0" -v w1="$wall1" -v hz="$clock_ticks" 'BEGIN {
    cpu = (c1 - c0) / hz; wall = w1 - w0
    printf "zirks idle in its main loop: %.2f s CPU in %.2f s wall = %.1f%% of one core\n",
           cpu, wall, 100 * cpu / wall
}'
