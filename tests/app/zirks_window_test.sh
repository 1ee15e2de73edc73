#!/usr/bin/env bash
# zirks in a real X server: its window shows the start-up screen; Escape ends the game
# and shows the end panel, Enter there plays again and Escape quits with status 0, as do
# a close request from the window's close button, SIGTERM, SIGHUP and SIGINT; --classic ends
# at once; Pause stops the game under "PAUSED"; the best scores are kept. Under a window
# manager F11 and Alt+Enter switch the full screen and minimising pauses. Skips (status
# 77) when Xvfb is not installed.
#
# Usage: zirks_window_test.sh ZIRKS X11_PROBE
set -euo pipefail
zirks=$1
probe=$2

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
zirks_pid=
cleanup() {
    [[ -n $zirks_pid ]] && kill "$zirks_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to the pipe. Without
# -noreset the server starts afresh each time its last client leaves, and a client that
# connects just then (the next zirks, openbox) is turned away.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$work/display")
unset WAYLAND_DISPLAY
# The best scores and settings go to the test's own directories.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

fail() {
    echo "FAIL: $*" >&2
    [[ -f $work/zirks.log ]] && sed 's/^/zirks: /' "$work/zirks.log" >&2
    exit 1
}

# SDL may replace its first window while it sets up the renderer, so the window is looked
# up afresh until one answers.
find_window() {
    xdotool search --onlyvisible --name '^Zirks( \(paused\))?$' 2>/dev/null | tail -1
}

start_zirks() {
    # A background job starts with SIGINT ignored; give zirks the default, as from a
    # terminal.
    env --default-signal=INT "$zirks" "$@" >"$work/zirks.log" 2>&1 &
    zirks_pid=$!
    window=
    for _ in $(seq 100); do
        window=$(find_window) || true
        [[ -n $window ]] && "$probe" size "$window" >/dev/null 2>&1 && break
        window=
        kill -0 "$zirks_pid" 2>/dev/null || fail "zirks ended before its window opened"
        sleep 0.1
    done
    [[ -n $window ]] || fail "no window titled Zirks"
}

# Waits for zirks to end by itself and checks its exit status.
expect_exit() {
    local want=$1 what=$2 status=
    for _ in $(seq 100); do
        kill -0 "$zirks_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$zirks_pid" 2>/dev/null && fail "zirks did not end after $what"
    wait "$zirks_pid" && status=0 || status=$?
    zirks_pid=
    [[ $status -eq $want ]] || fail "zirks exited with $status after $what, not $want"
    echo "ok: $what ends zirks with status $want"
}

# Screen pixels and the colours the start-up screen shows there: the red ground, the
# blue and green triangles, the bottle's white inner frame and its empty inside.
points=("60,20 aa0000" "10,100 0000aa" "315,100 00aa00" "107,100 ffffff" "200,100 000000")

# The window pixel in the middle of screen pixel (x, y): 3 wide and 3.6 tall at 960 x 720.
# On a full 1280 x 1024 screen (full=yes): 4 wide and 4.8 tall, 32 pixels down.
window_point() {
    local x=${1%,*} y=${1#*,}
    if [[ ${full:-} == yes ]]; then
        echo "$((4 * x + 2)),$((32 + (48 * y + 24) / 10))"
    else
        echo "$((3 * x + 1)),$(((36 * y + 18) / 10))"
    fi
}

coordinates=()
expected=()
for point in "${points[@]}"; do
    coordinates+=("$(window_point "${point% *}")")
    expected+=("${point#* }")
done

# Waits until the window shows the start-up screen at 960 x 720: by then the game is in
# its main loop, looking at the keyboard and the clock.
wait_for_start_up_screen() {
    shown=
    size=
    for _ in $(seq 100); do
        window=$(find_window) || true
        size=$("$probe" size "$window" 2>/dev/null) || size=
        mapfile -t colours < <("$probe" sample "$window" "${coordinates[@]}" 2>/dev/null) || true
        if [[ $size == "960 720" && "${colours[*]}" == "${expected[*]}" ]]; then
            shown=yes
            break
        fi
        kill -0 "$zirks_pid" 2>/dev/null || fail "zirks ended before it showed the start-up screen"
        sleep 0.1
    done
    [[ $size == "960 720" ]] || fail "window is ${size:-missing}, not 960 720"
    [[ -n $shown ]] ||
        fail "start-up screen not shown: sampled ${colours[*]:-nothing}, wanted ${expected[*]}"
}

start_zirks
wait_for_start_up_screen
echo "ok: the window is 960 x 720"
echo "ok: the window shows the start-up screen"

# Waits until the window shows the colours wanted at the screen pixels given.
expect_colours() {
    local what=$1
    shift
    local coordinates=() expected=() point colours=()
    for point in "$@"; do
        coordinates+=("$(window_point "${point% *}")")
        expected+=("${point#* }")
    done
    for _ in $(seq 50); do
        mapfile -t colours < <("$probe" sample "$(find_window)" "${coordinates[@]}" 2>/dev/null) || true
        [[ "${colours[*]}" == "${expected[*]}" ]] && { echo "ok: $what"; return; }
        sleep 0.1
    done
    fail "$what: sampled ${colours[*]:-nothing}, wanted ${expected[*]}"
}

# The end panel's white frame and black inside, over the backdrop at the left.
panel=("35,100 ffffff" "40,100 000000" "60,20 000000")
# "PAUSED" in its frame in the middle of the bottle.
paused=("127,91 ffffff" "128,91 000000")

focus() {
    window=$(find_window)
    xdotool mousemove --window "$window" 480 360
    xdotool windowfocus --sync "$window" 2>/dev/null || true
}

focus
xdotool key Escape
expect_colours "Escape shows the end panel" "${panel[@]}"
kill -0 "$zirks_pid" 2>/dev/null || fail "zirks ended at the end of the game"
xdotool key Return
expect_colours "Enter on the end panel plays again" "${points[@]}"
xdotool key Pause
expect_colours "Pause shows PAUSED over the picture" "${paused[@]}"
[[ $(xdotool getwindowname "$(find_window)") == "Zirks (paused)" ]] ||
    fail "the title while paused is $(xdotool getwindowname "$(find_window)")"
echo "ok: the title says the game is paused"
# Nothing moves while paused: the falling capsule's column looks the same a second on.
column=()
for y in $(seq 10 9 100); do column+=("160,$y"); done
mapfile -t before < <("$probe" sample "$(find_window)" $(for p in "${column[@]}"; do window_point "$p"; done))
sleep 1
mapfile -t after < <("$probe" sample "$(find_window)" $(for p in "${column[@]}"; do window_point "$p"; done))
[[ "${before[*]}" == "${after[*]}" ]] || fail "the capsule moved while paused"
echo "ok: nothing moves while paused"
xdotool key x
expect_colours "a key ends the pause" "127,91 000000"
[[ $(xdotool getwindowname "$(find_window)") == "Zirks" ]] || fail "the title stayed paused"
xdotool key Escape
expect_colours "Escape shows the end panel again" "${panel[@]}"
xdotool key Escape
expect_exit 0 "Escape on the end panel"

start_zirks --classic --level 7
focus
xdotool key Escape
expect_exit 0 "Escape with --classic"

"$zirks" --scores >"$work/scores.txt" || fail "zirks --scores failed"
[[ $(grep -c ' esc ' "$work/scores.txt") -eq 3 ]] || fail "three games should be kept: $(cat "$work/scores.txt")"
grep -qE '^ +[0-9]+ +0 +7 +esc +7 ' "$work/scores.txt" || fail "the --level 7 game is missing: $(cat "$work/scores.txt")"
echo "ok: zirks --scores lists the three games, one started at level 7"

start_zirks
focus
xdotool key Escape
expect_colours "the end panel once more" "${panel[@]}"
"$probe" close "$(find_window)"
expect_exit 0 "closing the window on the end panel"

# Without a window manager the host itself gives the window the screen's size and its
# own back, and the picture fills what the window really is.
wait_for_size() {
    local want=$1 what=$2 size=
    for _ in $(seq 100); do
        size=$("$probe" size "$(find_window)" 2>/dev/null) || size=
        [[ $size == "$want" ]] && break
        sleep 0.1
    done
    [[ $size == "$want" ]] || fail "after $what the window is ${size:-missing}, not $want"
    echo "ok: $what gives a window of $want"
}

start_zirks
focus
xdotool key F11
wait_for_size "1280 1024" "F11 without a window manager"
# 1280 x 960 of picture, 32 pixels below the top: the bottle's white frame, its inside.
full=yes expect_colours "the full screen shows the picture across the screen" "107,100 ffffff" "200,100 000000" "60,20 aa0000"
focus
xdotool key F11
wait_for_size "960 720" "F11 again without a window manager"
expect_colours "the window shows the whole picture again" "${points[@]:0:4}"
kill -TERM "$zirks_pid"
expect_exit 0 "SIGTERM after the full screen"

# A --scale too large for the screen gives the largest window that fits, and says so.
start_zirks --scale 16
wait_for_size "1280 960" "--scale 16 on a 1280 x 1024 screen"
grep -q "^zirks: --scale 16 does not fit the desktop (1280 x 1024): the window is 1280 x 960 (--scale 4)$" "$work/zirks.log" ||
    fail "--scale 16 did not say what it did: $(cat "$work/zirks.log")"
echo "ok: --scale 16 says it opens --scale 4"
kill -TERM "$zirks_pid"
expect_exit 0 "SIGTERM"

# Settings: an extra key for a control, a bad line told once with its place, and the
# window's size kept for the next start when the player changed it.
mkdir -p "$work/config/zirks"
printf '# mine\nquit = q\nspeed = fast\n' >"$work/config/zirks/zirks.conf"
start_zirks
wait_for_start_up_screen
[[ $(cat "$work/zirks.log") == "zirks: warning: $work/config/zirks/zirks.conf, line 3: unknown setting \"speed\"" ]] ||
    fail "the bad settings line should give one warning, not: $(cat "$work/zirks.log")"
echo "ok: a bad settings line gives one warning naming the file and the line"
xdotool windowsize --sync "$(find_window)" 640 480 2>/dev/null || xdotool windowsize "$(find_window)" 640 480
wait_for_size "640 480" "resizing"
games=$(grep -c ' esc ' "$work/data/zirks/scores")
focus
xdotool key q
for _ in $(seq 50); do
    [[ $(grep -c ' esc ' "$work/data/zirks/scores") -gt $games ]] && break
    sleep 0.1
done
[[ $(grep -c ' esc ' "$work/data/zirks/scores") -gt $games ]] || fail "q from the settings did not end the game"
echo "ok: a key from the settings ends the game"
kill -TERM "$zirks_pid"
expect_exit 0 "SIGTERM on the end panel"
grep -qx "window-size = 640x480" "$work/config/zirks/zirks.conf" ||
    fail "the window's size was not kept: $(cat "$work/config/zirks/zirks.conf")"
grep -qx "speed = fast" "$work/config/zirks/zirks.conf" || fail "the player's own lines were lost"
echo "ok: the window's size is kept in the settings, every other line with it"
start_zirks
wait_for_size "640 480" "starting again"
kill -TERM "$zirks_pid"
expect_exit 0 "SIGTERM"
rm "$work/config/zirks/zirks.conf"

# Another program destroying the window ends the game with one line that says so.
start_zirks
wait_for_start_up_screen
"$probe" destroy "$window"
expect_exit 0 "the window destroyed by another program"
[[ $(cat "$work/zirks.log") == "zirks: the window was destroyed by another program; the game ends" ]] ||
    fail "a destroyed window should give one line, not: $(cat "$work/zirks.log")"
echo "ok: a destroyed window is told in one line"

# A display that is not there is named in one line.
DISPLAY=:99999 "$zirks" >"$work/nodisplay.log" 2>&1 && fail "zirks started without its X server"
[[ $(cat "$work/nodisplay.log") == "zirks: cannot open a window: no X server answers at DISPLAY=:99999" ]] ||
    fail "a missing X server should give one line, not: $(cat "$work/nodisplay.log")"
echo "ok: a missing X server is told in one line"

start_zirks
wait_for_start_up_screen
"$probe" close "$window"
expect_exit 0 "closing the window"

start_zirks
wait_for_start_up_screen
kill -TERM "$zirks_pid"
expect_exit 0 "SIGTERM"

start_zirks
wait_for_start_up_screen
kill -HUP "$zirks_pid"
expect_exit 0 "SIGHUP"

start_zirks
wait_for_start_up_screen
kill -INT "$zirks_pid"
expect_exit 0 "SIGINT"

# Full screen needs a window manager to grant it; with one, F11 fills the screen and
# Alt+Enter gives the window back.
if command -v openbox >/dev/null; then
    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
        "$probe" wm && break
        sleep 0.1
    done
    "$probe" wm || { cat "$work/openbox.log" >&2; fail "openbox did not start"; }
    start_zirks
    wait_for_size "960 720" "starting"
    xdotool windowactivate --sync "$(find_window)" 2>/dev/null || true
    xdotool key F11
    wait_for_size "1280 1024" "F11"
    xdotool key alt+Return
    wait_for_size "960 720" "Alt+Enter"
    # Minimised, the game pauses; back in view, a key goes on with it.
    xdotool windowminimize --sync "$(find_window)"
    for _ in $(seq 50); do
        [[ $(xdotool search --name '^Zirks \(paused\)$' 2>/dev/null) ]] && break
        sleep 0.1
    done
    [[ $(xdotool search --name '^Zirks \(paused\)$' 2>/dev/null) ]] ||
        fail "minimising the window did not pause the game"
    echo "ok: minimising the window pauses the game"
    xdotool windowactivate --sync "$(xdotool search --name '^Zirks \(paused\)$' | tail -1)" 2>/dev/null || true
    expect_colours "the paused window shown again says PAUSED" "${paused[@]}"
    xdotool key x
    expect_colours "a key goes on with the game" "127,91 000000"
    xdotool key Escape
    expect_colours "Escape after full screen shows the end panel" "${panel[@]}"
    xdotool key Escape
    expect_exit 0 "Escape after full screen"
    kill "$wm_pid" 2>/dev/null || true
else
    echo "openbox is not installed: full screen not checked"
fi
