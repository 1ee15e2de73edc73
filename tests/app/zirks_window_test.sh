#!/usr/bin/env bash
# zirks in a real window system, one behaviour a run: SYSTEM is x11 (a private Xvfb) or
# wayland (a private headless sway); CASE is one of the functions below. Skips (status
# 77) when the window system's server is not installed. No case sets SDL_RENDER_DRIVER
# or SDL_VIDEODRIVER: the window chooses its renderer and its video driver itself.
#
# Usage: zirks_window_test.sh SYSTEM CASE ZIRKS ZIRKS_SIM PICTURE PILOT X11_PROBE WAYLAND_KEYS
set -euo pipefail
system=$1
case=$2
zirks=$3
sim=$4
picture=$5
pilot=$6
x11_probe=$7
wayland_keys=$8
unset SDL_RENDER_DRIVER SDL_VIDEODRIVER
source "$(dirname "$0")/window_session.sh"
session_start "$system"

# The window is 960 x 720 on both: the default size fits Xvfb's 1280 x 1024 and sway's
# 1280 x 720.
if [[ $system == x11 ]]; then
    full_size="1280 1024"
else
    full_size="1280 720"
fi

# "PAUSED" in its frame in the middle of the bottle.
paused=("127,91 ffffff" "128,91 000000")

expect_size() { # "WIDTH HEIGHT" WHAT
    local want=$1
    wait_until eval '[[ $(window_size) == "$want" ]]' ||
        fail "after $2 the window is $(window_size), not $want"
    echo "ok: $2 gives a window of $want"
}

expect_title() { # TITLE WHAT
    local want=$1
    wait_until eval '[[ $(window_title) == "$want" ]]' ||
        fail "$2: the title is \"$(window_title)\", not \"$want\""
    echo "ok: $2"
}

# The window's last picture is the picture zirks-sim --replay ends on: the game, started
# with its last frame held on show, has ended; the window is then closed.
expect_replay_picture() { # RECORDING WHAT
    local recording=$1 what=$2
    # The recording is whole once the game has ended on the key.
    wait_until eval '"$sim" --replay "$recording" --dump "$work/replay.json" --screenshot "$work/replay.png" >"$work/sim.out" 2>"$work/sim.log" && grep -q "^{\"end\":\"esc\"," "$work/replay.json"' ||
        { cat "$work/sim.out" "$work/sim.log" >&2; fail "$what: the replay ends as $(head -c 40 "$work/replay.json")"; }
    wait_until eval 'window_picture "$work/window.ppm" && "$picture" same "$work/window.ppm" "$work/replay.png" 2>/dev/null' ||
        { "$picture" same "$work/window.ppm" "$work/replay.png" || true; fail "$what: the window's last picture is not the replay's"; }
    echo "ok: $what: the window's last picture is zirks-sim's"
    close_window
    expect_exit 0 "closing the window on the last picture"
}

# A capsule field of the replay's final state.
replayed() { # FIELD
    jq -r ".capsule.$1" "$work/replay.json"
}

case_start_up() {
    start_zirks
    expect_size "960 720" "starting"
    expect_colours "the window shows the start-up screen" "${start_up[@]}"
    close_window
    expect_exit 0 "closing the window"
    # The whole start-up picture, against the simulator's for the same recorded game.
    ZIRKS_HOLD_LAST_FRAME=1 start_zirks --classic --record "$work/start.zrec"
    expect_colours "the start-up screen again" "${start_up[@]}"
    press Escape
    expect_replay_picture "$work/start.zrec" "Esc at the start-up screen"
}

case_moves() {
    ZIRKS_HOLD_LAST_FRAME=1 start_zirks --classic --record "$work/moves.zrec"
    expect_colours "the start-up screen" "${start_up[@]}"
    # Where the capsule is with no key pressed: it enters in the same place, lying the
    # same way, whatever the bottle holds.
    "$sim" --max-seconds 1 --dump "$work/first.json" >"$work/sim.out" || fail "zirks-sim did not run"
    local from turned
    from=$(jq -r .capsule.column "$work/first.json")
    turned=$(jq -r .capsule.orientation "$work/first.json")
    # Each key once the window shows what the one before it did: the game takes one key
    # a pass, and keys that come together are lost but the first.
    expect_capsule "$work/moves.zrec" "$from" lying "the capsule in view"
    press Left
    expect_capsule "$work/moves.zrec" $((from - 1)) lying "a move left"
    press Left
    expect_capsule "$work/moves.zrec" $((from - 2)) lying "a second move left"
    press Up
    expect_capsule "$work/moves.zrec" $((from - 2)) standing "a turn"
    press Escape
    expect_replay_picture "$work/moves.zrec" "two moves left and a turn"
    [[ $(replayed column) -eq $((from - 2)) ]] ||
        fail "the capsule is in column $(replayed column), not $((from - 2))"
    [[ $(replayed orientation) != "$turned" ]] || fail "the capsule did not turn"
    echo "ok: the capsule moved two columns left and turned"

    ZIRKS_HOLD_LAST_FRAME=1 start_zirks --classic --record "$work/drop.zrec"
    expect_colours "the start-up screen" "${start_up[@]}"
    press Down
    wait_until eval '[[ $("$pilot" next "$work/drop.zrec" | cut -d" " -f1) -ge 1 ]]' ||
        fail "the dropped capsule did not land"
    press Escape
    expect_replay_picture "$work/drop.zrec" "a drop"
}

case_end_panel() {
    start_zirks
    expect_colours "the start-up screen" "${start_up[@]}"
    press Escape
    expect_colours "Escape shows the end panel" "${panel[@]}"
    press Return
    expect_colours "Enter on the end panel plays again" "${start_up[@]}"
    press Escape
    expect_colours "Escape shows the end panel again" "${panel[@]}"
    press Escape
    expect_exit 0 "Escape on the end panel"
    "$zirks" --scores >"$work/scores.txt" || fail "zirks --scores failed"
    [[ $(grep -c ' Ended with Esc ' "$work/scores.txt") -eq 2 ]] ||
        fail "two games should be kept: $(cat "$work/scores.txt")"
    echo "ok: zirks --scores lists both games"
}

case_pause() {
    start_zirks
    expect_colours "the start-up screen" "${start_up[@]}"
    press Pause
    expect_colours "Pause shows PAUSED over the picture" "${paused[@]}"
    expect_title "Zirks (paused)" "the title says the game is paused"
    # Nothing moves while paused: the picture looks the same a second on.
    window_picture "$work/before.ppm"
    sleep 1
    window_picture "$work/after.ppm"
    "$picture" same "$work/before.ppm" "$work/after.ppm" || fail "the game moved while paused"
    echo "ok: nothing moves while paused"
    press x
    expect_colours "a key ends the pause" "127,91 000000"
    expect_title "Zirks" "the title is Zirks again"
    press Escape
    expect_colours "Escape shows the end panel" "${panel[@]}"
    press Escape
    expect_exit 0 "Escape on the end panel"
}

# The window losing the focus pauses the game; back in view, a key goes on with it. X11
# needs a window manager for the focus to go anywhere; on Wayland the compositor shows
# another workspace.
case_focus_loss() {
    if [[ $system == x11 ]]; then
        start_window_manager
        start_zirks
        expect_colours "the start-up screen" "${start_up[@]}"
        xdotool windowminimize --sync "$(x11_window)"
    else
        start_zirks
        expect_colours "the start-up screen" "${start_up[@]}"
        swaymsg workspace other >/dev/null
    fi
    expect_title "Zirks (paused)" "losing the focus pauses the game"
    if [[ $system == x11 ]]; then
        xdotool windowactivate --sync "$(x11_window)" 2>/dev/null || true
    else
        swaymsg workspace 1 >/dev/null
    fi
    expect_colours "the window in view again says PAUSED" "${paused[@]}"
    press x
    expect_colours "a key goes on with the game" "127,91 000000"
    expect_title "Zirks" "the title is Zirks again"
    press Escape
    expect_colours "Escape shows the end panel" "${panel[@]}"
    press Escape
    expect_exit 0 "Escape on the end panel"
}

start_window_manager() {
    command -v openbox >/dev/null || { echo "openbox is not installed: skipped"; exit 77; }
    openbox >"$work/openbox.log" 2>&1 &
    session_cleanups+=("stop_process $!")
    wait_until "$x11_probe" wm || { cat "$work/openbox.log" >&2; fail "openbox did not start"; }
}

# F11 and back. Without a window manager on X11 the host itself gives the window the
# screen's size and its own back; a Wayland compositor does that itself.
case_fullscreen() {
    start_zirks
    expect_colours "the start-up screen" "${start_up[@]}"
    press F11
    expect_size "$full_size" "F11"
    expect_colours "the full screen shows the picture across the screen" "${start_up[@]:0:4}"
    press F11
    expect_size "960 720" "F11 again"
    expect_colours "the window shows the whole picture again" "${start_up[@]:0:4}"
    close_window
    expect_exit 0 "closing the window after the full screen"
    if [[ $system == x11 ]]; then
        # With a window manager, F11 fills the screen and Alt+Enter gives the window back.
        start_window_manager
        start_zirks
        xdotool windowactivate --sync "$(x11_window)" 2>/dev/null || true
        press F11
        expect_size "$full_size" "F11 under a window manager"
        press alt+Return
        expect_size "960 720" "Alt+Enter under a window manager"
        kill -TERM "$zirks_pid"
        expect_exit 0 "SIGTERM"
    fi
}

case_classic() {
    start_zirks --classic --level 7
    expect_colours "the start-up screen" "${start_up[@]}"
    press Escape
    expect_exit 0 "Escape with --classic"
    "$zirks" --scores >"$work/scores.txt" || fail "zirks --scores failed"
    grep -qE '^ +[0-9]+ +0 +7 +Ended with Esc +7 ' "$work/scores.txt" ||
        fail "the --level 7 game is missing: $(cat "$work/scores.txt")"
    echo "ok: zirks --scores lists the game started at level 7"
}

case_quitting() {
    start_zirks
    expect_colours "the start-up screen" "${start_up[@]}"
    press Escape
    expect_colours "the end panel" "${panel[@]}"
    close_window
    expect_exit 0 "closing the window on the end panel"
    start_zirks
    expect_colours "the start-up screen" "${start_up[@]}"
    close_window
    expect_exit 0 "closing the window"
    local signal
    for signal in TERM HUP INT; do
        start_zirks
        expect_colours "the start-up screen" "${start_up[@]}"
        kill -"$signal" "$zirks_pid"
        expect_exit 0 "SIG$signal"
    done
}

# What is too large for the desktop gives the largest window that fits, and says so; the
# picture's shape gives the window's.
case_sizes() {
    local desktop=${full_size/ / x }
    start_zirks --scale 16
    local scaled
    scaled=$([[ $system == x11 ]] && echo "1280 960 4" || echo "960 720 3")
    read -r width height scale <<<"$scaled"
    expect_size "$width $height" "--scale 16"
    grep -qx "zirks: --scale 16 does not fit the desktop ($desktop): the window is $width x $height (--scale $scale)" "$work/zirks.log" ||
        fail "--scale 16 did not say what it did"
    echo "ok: --scale 16 says it opens --scale $scale"
    kill -TERM "$zirks_pid"
    expect_exit 0 "SIGTERM"
    mkdir -p "$work/config/zirks"
    echo "window-size = 16384x16384" >"$work/config/zirks/zirks.conf"
    start_zirks
    expect_size "$full_size" "window-size = 16384x16384"
    grep -qx "zirks: window-size = 16384x16384 does not fit the desktop ($desktop): the window is $desktop" "$work/zirks.log" ||
        fail "window-size = 16384x16384 did not say what it did"
    echo "ok: window-size = 16384x16384 says it opens the desktop's size"
    kill -TERM "$zirks_pid"
    expect_exit 0 "SIGTERM"
    # A place remembered on a monitor since unplugged: the window opens on the desktop.
    if [[ $system == x11 ]]; then
        echo "window-position = 3000,2000" >"$work/config/zirks/zirks.conf"
        start_zirks
        grep -q "^zirks: window-position = 3000,2000 is off the desktop (1280 x 1024 at 0,0): the window opens at " "$work/zirks.log" ||
            fail "window-position = 3000,2000 did not say where the window opens"
        local x y
        read -r x y < <(xdotool getwindowgeometry "$(x11_window)" | sed -n 's/^ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p')
        ((x >= 0 && x < 1280 && y >= 0 && y < 1024)) || fail "window-position = 3000,2000 opens the window at $x,$y"
        echo "ok: window-position = 3000,2000 opens the window at $x,$y on the desktop"
        kill -TERM "$zirks_pid"
        expect_exit 0 "SIGTERM"
    fi
    # Square pixels: the default window is 8:5.
    echo "picture = square" >"$work/config/zirks/zirks.conf"
    start_zirks
    expect_size "960 600" "picture = square"
    kill -TERM "$zirks_pid"
    expect_exit 0 "SIGTERM"
}

# Settings: an extra key for a control, a bad line told once with its place, and on X11
# the window's size kept for the next start when the player changed it.
case_settings() {
    mkdir -p "$work/config/zirks"
    printf '# mine\nquit = q\npause = Escape, p\nspeed = fast\n' >"$work/config/zirks/zirks.conf"
    start_zirks
    expect_colours "the start-up screen" "${start_up[@]}"
    [[ $(head -1 "$work/zirks.log") == "zirks: warning: $work/config/zirks/zirks.conf, line 4: unknown setting \"speed\"" ]] ||
        fail "the bad settings line should give one warning"
    echo "ok: a bad settings line gives one warning naming the file and the line"
    [[ $(tail -n +2 "$work/zirks.log") == "zirks: warning: pause: Escape keeps its own meaning (Esc ends, Enter plays, the arrows move); it is not bound to pause" ]] ||
        fail "pause = Escape should give one warning"
    # Esc still ends the game, and Enter on the end panel plays again.
    press Escape
    expect_colours "Esc ends the game whatever pause = says" "${panel[@]}"
    press Return
    expect_colours "Enter plays again" "${start_up[@]}"
    echo "ok: pause = Escape leaves Esc its meaning, and says so"
    if [[ $system == x11 ]]; then
        xdotool windowsize --sync "$(x11_window)" 640 480 2>/dev/null || xdotool windowsize "$(x11_window)" 640 480
    else
        swaymsg '[app_id="zirks"] resize set 640 px 480 px' >/dev/null
    fi
    expect_size "640 480" "resizing"
    press q
    expect_colours "q from the settings ends the game" "${panel[@]}"
    kill -TERM "$zirks_pid"
    expect_exit 0 "SIGTERM on the end panel"
    grep -qx "window-size = 640x480" "$work/config/zirks/zirks.conf" ||
        fail "the window's size was not kept: $(cat "$work/config/zirks/zirks.conf")"
    grep -qx "speed = fast" "$work/config/zirks/zirks.conf" || fail "the player's own lines were lost"
    echo "ok: the window's size is kept in the settings, every other line with it"
    start_zirks
    expect_size "640 480" "starting again"
    kill -TERM "$zirks_pid"
    expect_exit 0 "SIGTERM"
}

# colour-signs = yes: the window marks each piece with its colour's sign, a plus on blue,
# a cross on red, a ring on yellow; the recording and the picture zirks-sim takes of it
# stay unmarked.
case_colour_signs() {
    mkdir -p "$work/config/zirks"
    echo "colour-signs = yes" >"$work/config/zirks/zirks.conf"
    ZIRKS_HOLD_LAST_FRAME=1 start_zirks --classic --record "$work/signs.zrec"
    expect_colours "the start-up screen" "${start_up[@]}"
    press Escape
    wait_until eval '"$sim" --replay "$work/signs.zrec" --dump "$work/replay.json" --screenshot "$work/replay.png" >"$work/sim.out" 2>"$work/sim.log" && grep -q "^{\"end\":\"esc\"," "$work/replay.json"' ||
        { cat "$work/sim.out" "$work/sim.log" >&2; fail "the game played with signs does not replay: $(head -c 40 "$work/replay.json")"; }
    # The next capsule's two halves, each 13 x 9 pixels from (257, 37) and (270, 37): the
    # sign's middle pixel (a plus's and a cross's), and its top-left one (a ring's).
    local left middle corner piece point sign wanted=() shapes=()
    for left in 257 270; do
        middle=$((left + 6)),41
        corner=$((left + 4)),39
        piece=$("$picture" at "$work/replay.png" "$middle") || fail "cannot read the replay's picture"
        case $piece in
        0000aa) point=$middle sign=ffffff shapes+=(plus) ;;
        aa0000) point=$middle sign=ffffff shapes+=(cross) ;;
        ffff55) point=$corner sign=000000 shapes+=(ring) ;;
        *) fail "the next capsule's half at $middle is $piece, no piece's colour" ;;
        esac
        [[ $("$picture" at "$work/replay.png" "$point") != "$sign" ]] ||
            fail "zirks-sim's picture of the game shows a sign at $point"
        wanted+=("$point $sign")
    done
    echo "ok: zirks-sim's picture of the same game is unmarked"
    expect_colours "the window marks the next capsule's halves (${shapes[*]})" "${wanted[@]}" "${start_up[@]}"
    window_picture "$work/window.ppm"
    ! "$picture" same "$work/window.ppm" "$work/replay.png" 2>/dev/null ||
        fail "the window shows the game without its signs"
    echo "ok: the window's picture is zirks-sim's with the signs over it"
    close_window
    expect_exit 0 "closing the window on the marked picture"
}

# Which window system: the other one's display missing is no matter; the one asked for
# missing is told in one line.
case_video() {
    local log=$work/video.log
    if [[ $system == x11 ]]; then
        WAYLAND_DISPLAY=$work/nowhere start_zirks
        expect_colours "with no compositor at WAYLAND_DISPLAY the window opens on X11" "${start_up[@]}"
        kill -TERM "$zirks_pid"
        expect_exit 0 "SIGTERM"
        [[ ! -s $work/zirks.log ]] || fail "the missing compositor was told: $(cat "$work/zirks.log")"
        echo "ok: without a word"
        DISPLAY=:99999 "$zirks" >"$log" 2>&1 && fail "zirks started without its X server"
        [[ $(cat "$log") == "zirks: cannot open a window: no X server answers at DISPLAY=:99999" ]] ||
            fail "a missing X server should give one line, not: $(cat "$log")"
        echo "ok: a missing X server is told in one line"
        mkdir -p "$work/config/zirks"
        echo "video = wayland" >"$work/config/zirks/zirks.conf"
        mkdir -m 0700 "$work/no-compositor"
        XDG_RUNTIME_DIR=$work/no-compositor "$zirks" >"$log" 2>&1 &&
            fail "zirks opened a window with video = wayland and no compositor"
        [[ $(cat "$log") == "zirks: cannot open a window: no Wayland compositor answers (WAYLAND_DISPLAY is not set)" ]] ||
            fail "video = wayland without a compositor should give one line, not: $(cat "$log")"
        echo "ok: video = wayland without a compositor is told in one line"
        SDL_VIDEODRIVER=x11 start_zirks
        expect_colours "SDL_VIDEODRIVER=x11 wins over the setting" "${start_up[@]}"
        kill -TERM "$zirks_pid"
        expect_exit 0 "SIGTERM"
        rm "$work/config/zirks/zirks.conf"
    else
        DISPLAY=:99999 start_zirks
        expect_colours "on a Wayland session the window is a Wayland window" "${start_up[@]}"
        kill -TERM "$zirks_pid"
        expect_exit 0 "SIGTERM"
        [[ ! -s $work/zirks.log ]] || fail "zirks said: $(cat "$work/zirks.log")"
        echo "ok: without a word"
        mkdir -p "$work/config/zirks"
        echo "video = x11" >"$work/config/zirks/zirks.conf"
        DISPLAY=:99999 "$zirks" >"$log" 2>&1 && fail "zirks opened a window with video = x11"
        [[ $(cat "$log") == "zirks: cannot open a window: no X server answers at DISPLAY=:99999" ]] ||
            fail "video = x11 without an X server should give one line, not: $(cat "$log")"
        echo "ok: video = x11 asks for X11, and its absence is told in one line"
        rm "$work/config/zirks/zirks.conf"
        SDL_VIDEODRIVER=x11 "$zirks" >"$log" 2>&1 && fail "SDL_VIDEODRIVER=x11 opened a window"
        [[ $(wc -l <"$log") -eq 1 && $(cat "$log") == "zirks: cannot open a window: SDL_VIDEODRIVER=x11: "* ]] ||
            fail "SDL_VIDEODRIVER=x11 without an X server should give one line, not: $(cat "$log")"
        echo "ok: SDL_VIDEODRIVER forces a driver, told in one line when it fails"
        WAYLAND_DISPLAY=$work/nowhere "$zirks" >"$log" 2>&1 && fail "zirks started without its compositor"
        [[ $(cat "$log") == "zirks: cannot open a window: no Wayland compositor answers at WAYLAND_DISPLAY=$work/nowhere" ]] ||
            fail "a missing compositor should give one line, not: $(cat "$log")"
        echo "ok: a missing compositor is told in one line"
    fi
    # No renderer named: the one that opens draws, whatever SDL_RENDER_DRIVER names.
    SDL_RENDER_DRIVER=none-such start_zirks
    expect_colours "a renderer that does not exist gives way to one that opens" "${start_up[@]}"
    kill -TERM "$zirks_pid"
    expect_exit 0 "SIGTERM"
}

# Another program destroying the X11 window ends the game with one line that says so.
case_destroyed() {
    [[ $system == x11 ]] || { echo "only an X11 window can be destroyed by another program: skipped"; exit 77; }
    start_zirks
    expect_colours "the start-up screen" "${start_up[@]}"
    "$x11_probe" destroy "$(x11_window)"
    expect_exit 0 "the window destroyed by another program"
    [[ $(cat "$work/zirks.log") == "zirks: the window was destroyed by another program; the game ends" ]] ||
        fail "a destroyed window should give one line"
    echo "ok: a destroyed window is told in one line"
}

# A --record - reader that closes its end, or stops reading, neither ends nor holds the
# game: one line says the recording stopped and why, the game goes on to its end panel,
# and zirks exits 1.
case_recording_readers() {
    mkfifo "$work/reader"
    stopped_once() {
        [[ $(grep -c "^zirks: the recording stopped: cannot write standard output: $1" "$work/zirks.log") -eq 1 ]]
    }
    local reader_pid
    # head takes the first bytes and goes.
    head -c 10 <"$work/reader" >/dev/null &
    zirks_stdout=$work/reader start_zirks --record -
    wait_until stopped_once "Broken pipe" || fail "no line said the recording stopped when its reader closed"
    kill -0 "$zirks_pid" || fail "zirks ended with its recording's reader"
    expect_colours "the start-up screen after the reader closed" "${start_up[@]}"
    press Escape
    expect_colours "Escape shows the end panel" "${panel[@]}"
    press Escape
    expect_exit 1 "Escape on the end panel of a game whose recording stopped"
    "$zirks" --scores >"$work/scores.txt" || fail "zirks --scores failed"
    [[ $(grep -c ' Ended with Esc ' "$work/scores.txt") -eq 1 ]] || fail "the game is not kept: $(cat "$work/scores.txt")"
    echo "ok: a reader that closes its end stops the recording, not the game"

    : >"$work/zirks.log"
    head -c 10 <"$work/reader" >/dev/null &
    zirks_stdout=$work/reader start_zirks --demo --record -
    wait_until stopped_once "Broken pipe" || fail "no line said the demo's recording stopped"
    kill -0 "$zirks_pid" || fail "the demo ended with its recording's reader"
    close_window
    expect_exit 1 "closing the demo whose recording stopped"
    echo "ok: a reader that closes its end stops the demo's recording, not the demo"

    # A reader with the smallest pipe there is, which it fills itself and never reads.
    : >"$work/zirks.log"
    perl -e 'open(my $f, "+<", $ARGV[0]) or die; fcntl($f, 1031, 4096) or die;
             syswrite($f, "-" x 4096) == 4096 or die; open(my $o, ">", $ARGV[1]); close $o;
             sleep' "$work/reader" "$work/full" &
    reader_pid=$!
    session_cleanups+=("kill $reader_pid")
    wait_until test -e "$work/full" || fail "the reader did not fill its pipe"
    zirks_stdout=$work/reader start_zirks --demo --record -
    expect_colours "the demo's start-up screen" "${start_up[@]}"
    # Held in a write, the window would take no key any more.
    press Escape
    expect_exit 1 "Escape on a demo whose recording's reader stopped"
    stopped_once "the program reading it" || fail "no line said the reader stopped reading"
    kill "$reader_pid"
    echo "ok: a reader that stops reading never holds the game"
}

# Another program holding the best scores' lock delays a game's end a few seconds only:
# the end panel says this score could not be kept, and its recording is kept aside.
case_unkept_score() {
    local data=$XDG_DATA_HOME/zirks holder
    mkdir -p "$data"
    # The shell becomes sleep, whose end lets flock go.
    flock -s -o "$data/scores.lock" sh -c 'echo $$ >"$1"; exec sleep 600' sh "$work/holder" &
    wait_until test -s "$work/holder" || fail "flock did not take the lock"
    holder=$(cat "$work/holder")
    session_cleanups+=("kill $holder")
    start_zirks
    expect_colours "the start-up screen" "${start_up[@]}"
    press Escape
    expect_colours "Escape shows the end panel" "${panel[@]}"
    # The panel's line below the best scores, in red.
    local points=() x y
    for ((y = 144; y < 152; y++)); do
        for ((x = 48; x < 280; x++)); do points+=("$x,$y"); done
    done
    wait_until eval 'picture_colours "${points[@]}" | grep -q ff5555' ||
        fail "the end panel does not say the score could not be kept"
    grep -q 'scores.lock: another program holds it; this game.s score is not kept' "$work/zirks.log" ||
        fail "the terminal does not say why the score was not kept"
    compgen -G "$data/score-not-kept-*.zrec" >/dev/null || fail "the game's recording was not kept aside"
    press Escape
    expect_exit 0 "Escape on the end panel"
    kill "$holder"
    echo "ok: a held lock delays the game's end a moment, and the panel says the score was not kept"
}

declare -F "case_${case//-/_}" >/dev/null || { echo "no case $case" >&2; exit 2; }
"case_${case//-/_}"
