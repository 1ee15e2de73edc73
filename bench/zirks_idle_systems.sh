#!/usr/bin/env bash
# CPU per wall second of the zirks window waiting for its fall steps (level 1, no keys),
# on X11 (a private Xvfb, 1280 x 1024) and on Wayland (a private headless sway drawing on
# the processor, 1280 x 720), one after the other in the same run, through the window
# tests' session helper; also what the display server itself took meanwhile. The window
# is 960 x 720 on both.
#
# Usage: bench/zirks_idle_systems.sh [BUILD_DIR] [SECONDS]   (default build/release, 10 s)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(bench_build_dir "${1:-}")
seconds=${2:-10}
zirks=$build/src/app/zirks
picture=$build/tests/app/zirks_window_picture
x11_probe=$build/tests/app/zirks_x11_probe
wayland_keys=$build/tests/app/zirks_wayland_keys
[[ -x $picture && -x $x11_probe && -x $wayland_keys ]] ||
    { echo "the window tests' tools are not built in $build" >&2; exit 2; }

idle() { # x11 | wayland
    (
        source "$source_dir/tests/app/window_session.sh"
        session_start "$1" >/dev/null
        unset SDL_RENDER_DRIVER SDL_VIDEODRIVER
        start_zirks --classic
        sleep 1
        local cpu0 server0 wall0 cpu1 server1 wall1
        cpu0=$(cpu_seconds "$zirks_pid")
        server0=$(cpu_seconds "$server_pid")
        wall0=$(now_seconds)
        sleep "$seconds"
        cpu1=$(cpu_seconds "$zirks_pid")
        server1=$(cpu_seconds "$server_pid")
        wall1=$(now_seconds)
        kill -0 "$zirks_pid" || { echo "zirks ended while waiting" >&2; exit 1; }
        awk -v c0="$cpu0" -v c1="$cpu1" -v s0="$server0" -v s1="$server1" -v w0="$wall0" \
            -v w1="$wall1" -v label="$1" \
            'BEGIN { printf "%s: zirks %.2f%% of one core (%.2f s CPU in %.2f s); the display server %.2f%%\n", label, 100 * (c1 - c0) / (w1 - w0), c1 - c0, w1 - w0, 100 * (s1 - s0) / (w1 - w0) }'
        kill -TERM "$zirks_pid"
        wait "$zirks_pid" || true
        zirks_pid=
    )
}

idle x11
idle wayland
