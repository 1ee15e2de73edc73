# Shared by the whole-program benchmarks: where the programs are, a private X server,
# and the CPU time a process has used. Source it; it sets `set -euo pipefail`.
set -euo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$bench_dir/.." && pwd)

# The build directory: the first argument, else $ZIRKS_BUILD, else build/release.
bench_build_dir() {
    local dir=${1:-${ZIRKS_BUILD:-$source_dir/build/release}}
    [[ -x $dir/src/app/zirks && -x $dir/src/app/zirks-sim ]] || {
        echo "no zirks and zirks-sim built in $dir; build first, e.g." >&2
        echo "  cmake --preset release && cmake --build --preset release" >&2
        exit 2
    }
    (cd "$dir" && pwd)
}

bench_cleanups=()
bench_cleanup() {
    local i
    for ((i = ${#bench_cleanups[@]} - 1; i >= 0; i--)); do
        eval "${bench_cleanups[i]}" 2>/dev/null || true
    done
}
trap bench_cleanup EXIT

# A private Xvfb of the given size (default 960x720); exports DISPLAY. -noreset keeps
# the server from starting afresh, and turning clients away, whenever its last client
# leaves.
start_xvfb() {
    local size=${1:-960x720}
    local display_fd display=
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -noreset -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    local pid=$!
    bench_cleanups+=("kill $pid")
    for _ in $(seq 100); do
        read -r -t 0.1 -u "$display_fd" display && break
    done
    [[ -n $display ]] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$display
}

# Waits for the game's window; prints its id.
wait_for_window() {
    timeout 20 xdotool search --sync --onlyvisible --name '^Zirks$' | head -1
}

# User plus system CPU seconds a process has used so far.
cpu_seconds() {
    local fields
    read -r -a fields < <(sed 's/^.*) //' "/proc/$1/stat")
    # After the command name: state is field 3, utime field 14, stime field 15.
    awk -v u="${fields[11]}" -v s="${fields[12]}" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.3f\n", (u + s) / hz }'
}

now_seconds() { date +%s.%N; }

# What the figures were taken on.
machine_line() {
    local cpu
    cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
    echo "$cpu, $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB, $(. /etc/os-release && echo "$PRETTY_NAME"), $(uname -r)"
}
