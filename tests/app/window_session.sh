# Sourced by the window tests: a private display of one window system and the zirks
# window on it. X11 is a private Xvfb; Wayland is a private sway, headless, drawing on
# the processor, with no input devices but the tests' own virtual keyboard (sway refuses
# to run as root, so it runs as nobody in a private runtime folder; clients connect
# through WAYLAND_DISPLAY). Either way the test sees one set of calls:
#
#   session_start x11|wayland   the display, or status 77 when its server is missing
#   start_zirks OPTION...       zirks, up to its window's first picture (its standard
#                               output into $zirks_stdout when set)
#   press KEY...                keys to the window, as xdotool names them
#   window_picture OUT.ppm      the 320 x 200 picture the window shows
#   expect_colours WHAT POINT.. waits until the picture shows those colours there (the
#                               start-up screen's: "${start_up[@]}", the end panel's:
#                               "${panel[@]}")
#   window_size                 "WIDTH HEIGHT"
#   window_title                the window's title
#   close_window                the way the window's close button does
#   expect_capsule RECORDING COLUMN lying|standing WHAT
#                               waits until the window shows the falling capsule there
#   expect_exit STATUS WHAT     zirks ends by itself with STATUS
#   fail MESSAGE                the test fails, with what zirks said
#   wait_until COMMAND...       waits for the command to succeed, wait_seconds at most
#
# The caller sets zirks, picture (the zirks_window_picture tool), x11_probe and
# wayland_keys, and for expect_capsule pilot (the zirks_record_pilot tool). Everything
# goes into $work, removed at the end.

source "$(dirname "${BASH_SOURCE[0]}")/../reachable_tmp.sh"
# The compositor runs as nobody when the tests run as root: its folder must be reachable.
work=$(mktemp -d "$(reachable_tmp)/zirks-window.XXXXXX")
session=
server_pid=
keys_pid=
zirks_pid=
session_cleanups=()
# Ends a process the session started, and waits until it has: zirks writes its best
# scores as it ends, and $work may go only after that.
stop_process() { # PID
    [[ -n $1 ]] || return 0
    kill "$1" 2>/dev/null || return 0
    wait_until eval "! kill -0 $1 2>/dev/null" 2>/dev/null || kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
session_cleanup() {
    stop_process "$zirks_pid"
    local cleanup
    for cleanup in "${session_cleanups[@]}"; do eval "$cleanup" 2>/dev/null || true; done
    stop_process "$keys_pid"
    stop_process "$server_pid"
    [[ -n ${ZIRKS_KEEP_TEST_FILES:-} ]] && echo "files kept in $work" >&2 || rm -rf "$work"
}
trap session_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [[ -f $work/zirks.log ]] && sed 's/^/zirks: /' "$work/zirks.log" >&2
    exit 1
}

# How long any wait of the window tests lasts at most: long enough for a loaded machine,
# where a window may take seconds to open and each try may itself take seconds.
wait_seconds=60

# Waits up to wait_seconds for a command to succeed, by the clock, not by a count of
# tries; when it gives up it says what it waited for.
wait_until() {
    local deadline=$((SECONDS + wait_seconds))
    until "$@"; do
        if ((SECONDS >= deadline)); then
            echo "waited $wait_seconds s in vain for: $*" >&2
            return 1
        fi
        sleep 0.1
    done
}

# A private X server: Xvfb picks a free number and writes it to the pipe. Without
# -noreset the server starts afresh each time its last client leaves, and a client that
# connects just then is turned away.
start_x_server() { # SIZE
    exec 3>"$work/display"
    Xvfb -displayfd 3 -noreset -screen 0 "${1}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    server_pid=$!
    exec 3>&-
    # Until it has said its number, or has ended without.
    wait_until eval '[[ -s $work/display ]] || ! kill -0 "$server_pid" 2>/dev/null' || true
    [[ -s $work/display ]] || {
        cat "$work/xvfb.log" >&2
        echo "FAIL: Xvfb did not start: no display number from it in $wait_seconds s" >&2
        exit 1
    }
    export DISPLAY=:$(head -1 "$work/display")
    unset WAYLAND_DISPLAY
}

# A private sway with one 1280 x 720 output, and the tests' keyboard on its seat.
start_wayland_compositor() {
    local runtime=$work/sway-runtime
    local as=()
    mkdir -m 0700 "$runtime"
    if [[ $(id -u) -eq 0 ]]; then
        as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        chown 65534:65534 "$runtime"
        chmod o+x "$work"
    fi
    cat >"$work/sway.conf" <<'CONF'
xwayland disable
output HEADLESS-1 resolution 1280x720
default_border none
default_floating_border none
for_window [app_id="zirks"] floating enable
CONF
    chmod o+r "$work/sway.conf"
    env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        "${as[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
    server_pid=$!
    wait_until compgen -G "$runtime/wayland-*[0-9]" >/dev/null ||
        { cat "$work/sway.log" >&2; echo "sway did not start" >&2; exit 1; }
    export WAYLAND_DISPLAY=$(compgen -G "$runtime/wayland-*[0-9]" | head -1)
    wait_until compgen -G "$runtime/sway-ipc.*.sock" >/dev/null ||
        { cat "$work/sway.log" >&2; echo "sway did not answer" >&2; exit 1; }
    export SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*.sock" | head -1)
    unset DISPLAY
    # The clients' own runtime folder, for what SDL keeps there.
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    mkfifo "$work/keys"
    "$wayland_keys" 150 <"$work/keys" >"$work/keys.out" 2>"$work/keys.log" &
    keys_pid=$!
    exec 4>"$work/keys"
    wait_until grep -qx ready "$work/keys.out" ||
        { cat "$work/keys.log" >&2; echo "the tests' keyboard did not start" >&2; exit 1; }
}

session_start() { # x11 | wayland
    session=$1
    case $session in
    x11)
        command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
        command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }
        start_x_server "${2:-1280x1024}"
        ;;
    wayland)
        command -v sway >/dev/null || { echo "sway is not installed: skipped"; exit 77; }
        for tool in grim swaymsg jq setpriv; do
            command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 1; }
        done
        [[ -x $wayland_keys ]] || { echo "the tests' Wayland keyboard was not built: skipped"; exit 77; }
        start_wayland_compositor
        ;;
    *)
        echo "unknown window system $session" >&2
        exit 2
        ;;
    esac
    # The best scores and settings go to the test's own folders.
    export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
}

# The window, looked up afresh each time.
# SDL may replace its first X11 window while it sets up the renderer; a minimised window
# is not visible.
x11_window() {
    local window
    window=$(xdotool search --onlyvisible --name '^Zirks( \(paused\))?$' 2>/dev/null | tail -1)
    [[ -n $window ]] || window=$(xdotool search --name '^Zirks( \(paused\))?$' 2>/dev/null | tail -1)
    echo "$window"
}

# The sway container of the zirks window, as JSON.
sway_window() {
    swaymsg -t get_tree 2>/dev/null |
        jq -c 'first(.. | objects | select(.app_id? == "zirks"))'
}

window_size() {
    case $session in
    x11) "$x11_probe" size "$(x11_window)" 2>/dev/null ;;
    wayland) sway_window | jq -r '"\(.rect.width) \(.rect.height)"' 2>/dev/null ;;
    esac
}

window_title() {
    case $session in
    x11) xdotool getwindowname "$(x11_window)" 2>/dev/null ;;
    wayland) sway_window | jq -r .name 2>/dev/null ;;
    esac
}

window_picture() { # OUT.ppm
    local image=$work/window-image.ppm
    rm -f "$image"
    case $session in
    x11) "$x11_probe" image "$(x11_window)" "$image" 2>/dev/null || return 1 ;;
    wayland)
        local geometry
        geometry=$(sway_window | jq -r '"\(.rect.x),\(.rect.y) \(.rect.width)x\(.rect.height)"') ||
            return 1
        grim -t ppm -g "$geometry" "$image" 2>/dev/null || return 1
        ;;
    esac
    "$picture" of "$image" "$1"
}

# The colours of screen pixels in the window's picture.
picture_colours() { # X,Y ...
    window_picture "$work/colours.ppm" 2>/dev/null && "$picture" at "$work/colours.ppm" "$@"
}

close_window() {
    case $session in
    x11) "$x11_probe" close "$(x11_window)" ;;
    wayland) swaymsg '[app_id="zirks"] kill' >/dev/null ;;
    esac
}

press() { # KEY ...
    case $session in
    x11) xdotool key --delay 150 "$@" ;;
    wayland) echo "$*" >&4 ;;
    esac
}

start_zirks() { # OPTION ...
    # A background job starts with SIGINT ignored; zirks gets the default, as from a
    # terminal.
    # zirks_stdout, when set, names where standard output goes instead of the log.
    if [[ -n ${zirks_stdout:-} ]]; then
        env --default-signal=INT "$zirks" "$@" >"$zirks_stdout" 2>"$work/zirks.log" &
    else
        env --default-signal=INT "$zirks" "$@" >"$work/zirks.log" 2>&1 &
    fi
    zirks_pid=$!
    # Seen once is enough: a short replay may have closed its window again before a
    # second look.
    local opened=
    wait_until eval '{ [[ -n $(window_size) ]] && opened=1; } || ! kill -0 "$zirks_pid" 2>/dev/null' ||
        true
    [[ -n $opened ]] || {
        kill -0 "$zirks_pid" 2>/dev/null || fail "zirks ended before its window opened"
        fail "no window titled Zirks within $wait_seconds s"
    }
    if [[ $session == x11 ]]; then
        xdotool mousemove --window "$(x11_window)" 480 360 2>/dev/null || true
        xdotool windowfocus --sync "$(x11_window)" 2>/dev/null || true
    fi
}

# Screen pixels and the colours every start-up screen shows there: the red ground, the
# blue and green triangles, the bottle's white inner frame and its empty inside.
start_up=("60,20 aa0000" "10,100 0000aa" "315,100 00aa00" "107,100 ffffff" "200,100 000000")
# The end panel's white frame and black inside, over the backdrop at the left.
panel=("35,100 ffffff" "40,100 000000" "60,20 000000")

# Waits until the window's picture shows the colours wanted at the screen pixels given.
expect_colours() { # WHAT "X,Y RRGGBB" ...
    local what=$1
    shift
    local points=() wanted=() point
    for point in "$@"; do
        points+=("${point% *}")
        wanted+=("${point#* }")
    done
    local colours=()
    shows_colours() {
        mapfile -t colours < <(picture_colours "${points[@]}" 2>/dev/null) || true
        [[ "${colours[*]}" == "${wanted[*]}" ]] || ! kill -0 "$zirks_pid" 2>/dev/null
    }
    wait_until shows_colours 2>/dev/null || true
    [[ "${colours[*]}" == "${wanted[*]}" ]] && { echo "ok: $what"; return; }
    kill -0 "$zirks_pid" 2>/dev/null || fail "zirks ended before $what"
    fail "$what: in $wait_seconds s the picture showed ${colours[*]:-nothing}, not ${wanted[*]}"
}

# Waits until the window shows the falling capsule of the game recorded in RECORDING in
# COLUMN, lying or standing.
expect_capsule() { # RECORDING COLUMN lying|standing WHAT
    local recording=$1 column=$2 way=$3 seen=-
    capsule_there() {
        window_picture "$work/seen.ppm" 2>/dev/null || return 1
        seen=$("$pilot" steer "$recording" "$work/seen.ppm" 2>/dev/null | cut -d" " -f5)
        case ${seen#*,*,} in
        1 | 3) [[ $seen == "$column",* && $way == lying ]] ;;
        2 | 4) [[ $seen == "$column",* && $way == standing ]] ;;
        *) return 1 ;;
        esac
    }
    wait_until capsule_there 2>/dev/null ||
        fail "$4: in $wait_seconds s the window showed the capsule at ${seen:--} (column,row,orientation), not $way in column $column"
    echo "ok: $4 shows in the window"
}

# Waits for zirks to end by itself and checks its exit status.
expect_exit() { # STATUS WHAT
    local want=$1 what=$2 status=
    wait_until eval '! kill -0 "$zirks_pid" 2>/dev/null' || fail "zirks did not end in $wait_seconds s after $what"
    wait "$zirks_pid" && status=0 || status=$?
    zirks_pid=
    [[ $status -eq $want ]] || fail "zirks exited with $status after $what, not $want"
    echo "ok: $what ends zirks with status $want"
}
