#!/usr/bin/env bash
# Recordings of games played in a real window replay exactly in zirks-sim. Under a
# private X server the test plays a game with keys sent through the server (moves,
# turns and drops chosen by the computer player's planner from the recording so far,
# until a run is cleared and a capsule has landed after it), takes a picture of the
# window and presses Esc. zirks-sim --replay must end with "esc", agree with every check
# record and show the window's last picture pixel for pixel. The same for a demo game
# that clears a level and passes the bonus box. Skips (status 77) without Xvfb.
#
# Usage: zirks_record_window_test.sh ZIRKS ZIRKS_SIM X11_PROBE PILOT
set -euo pipefail
zirks=$1
sim=$2
probe=$3
pilot=$4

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
    [[ -n ${ZIRKS_KEEP_TEST_FILES:-} ]] && echo "files kept in $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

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

fail() {
    echo "FAIL: $*" >&2
    [[ -f $work/zirks.log ]] && sed 's/^/zirks: /' "$work/zirks.log" >&2
    exit 1
}

find_window() {
    xdotool search --onlyvisible --name '^Zirks$' 2>/dev/null | tail -1
}

# The best scores and the settings go to folders of the test's own.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

start_zirks() {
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
    xdotool mousemove --window "$window" 480 360
    xdotool windowfocus --sync "$window" 2>/dev/null || true
}

# The window's last frame: the probe presses Esc as soon as the picture changes (a
# capsule moved or fell one row), so that the game ends before the next change, and
# goes on taking pictures until the window has closed. Writes the picture Esc was
# pressed on to $1 and the last one to $1.last.
shoot_and_escape() {
    "$probe" step-escape "$window" "$1" "$1.last"
}

# Whether the replay's last screen is the window's picture at Esc, or its last one.
same_picture() {
    "$pilot" same "$1" "$2" 2>/dev/null || "$pilot" same "$1.last" "$2"
}

expect_exit() {
    local what=$1 status=
    for _ in $(seq 100); do
        kill -0 "$zirks_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$zirks_pid" 2>/dev/null && fail "zirks did not end after $what"
    wait "$zirks_pid" && status=0 || status=$?
    zirks_pid=
    [[ $status -eq 0 ]] || fail "zirks exited with $status after $what"
}

compare_pictures=yes

# The replay must end as the window did, with every check matching, on the same picture.
check_replay() {
    local recording=$1 shot=$2 what=$3
    local status=0
    "$sim" --replay "$recording" --dump "$work/dump.json" --screenshot "$work/replay.png" \
        2>"$work/sim.log" || status=$?
    [[ $status -eq 0 ]] || { cat "$work/sim.log" >&2; fail "$what: zirks-sim --replay exits with $status"; }
    ! grep -q '^zirks-sim:' "$work/sim.log" || { cat "$work/sim.log" >&2; fail "$what: zirks-sim --replay complains"; }
    grep -q '^{"end":"esc",' "$work/dump.json" || fail "$what: the replay ends as $(head -c 40 "$work/dump.json")"
    if [[ -z $compare_pictures ]]; then
        echo "ok: $what replays to \"esc\" with every check matching (its last frame never reached the screen: pictures not compared)"
        return
    fi
    same_picture "$shot" "$work/replay.png" || fail "$what: the replay's last screen is not the window's"
    echo "ok: $what replays to \"esc\" with every check matching and the window's last picture"
}

# A game played by keys through the X server, steered by the planner.
start_zirks --classic --record "$work/game.zrec"
played=
last=0
# A slow machine may lose a key (the game takes one key a pass and drops the rest, as it
# always did) and so a planned landing: the keys come well apart, and the game may take
# up to three minutes to clear its run.
for _ in $(seq 3600); do
    kill -0 "$zirks_pid" 2>/dev/null || fail "the game ended before a run was cleared"
    read -r landings cleared level keys < <("$pilot" next "$work/game.zrec") || true
    if [[ ${cleared:-0} -gt 0 && ${landings:-0} -gt $cleared ]]; then
        played=yes
        break
    fi
    if [[ ${landings:-0} -gt $last && -n ${keys:-} ]]; then
        last=$landings
        # shellcheck disable=SC2086
        xdotool key --delay 150 $keys
    fi
    sleep 0.05
done
[[ -n $played ]] || fail "no run cleared in the keyboard game"
echo "ok: the keyboard game cleared a run at landing $cleared and landed $landings capsules"
shoot_and_escape "$work/game.ppm"
expect_exit "Esc in the keyboard game"
check_replay "$work/game.zrec" "$work/game.ppm" "the keyboard game"

# The game entered the best scores, and its recording is kept beside the table.
kept=$(awk '!/^#/ && NF >= 6 { print $6; exit }' "$XDG_DATA_HOME/zirks/scores")
[[ -n $kept ]] || fail "the best scores name no recording: $(cat "$XDG_DATA_HOME/zirks/scores")"
cmp -s "$XDG_DATA_HOME/zirks/$kept" "$work/game.zrec" ||
    fail "the recording kept with the best scores ($kept) is not the game's"
echo "ok: the best scores keep the game's recording as $kept"

# The computer player clears level 1, passes the bonus box and plays on. It presses a
# key at every timer tick and a key from the person counts only once its capsule is not
# dropping fast, so now and then the game moves on after the picture at Esc and its
# last frame is not shown before the window closes: such a game is played again, up to
# five times.
demo() {
    start_zirks --demo --record "$work/demo.zrec"
    local played=
    for _ in $(seq 1800); do
        kill -0 "$zirks_pid" 2>/dev/null || fail "the demo ended before level 2"
        read -r landings cleared level keys < <("$pilot" next "$work/demo.zrec") || true
        if [[ ${level:-1} -ge 2 ]]; then
            [[ -z $played ]] && played=$landings
            [[ $landings -gt $played ]] && break
        fi
        sleep 0.1
    done
    [[ -n $played && $landings -gt $played ]] || fail "the demo did not reach level 2"
    echo "ok: the demo cleared level 1, passed the bonus box and landed on level 2"
    shoot_and_escape "$work/demo.ppm"
    expect_exit "a key in the demo"
}
# The window closes as soon as the demo has ended, and the demo ends only once its fast
# drop is over, so its very last frame may never reach the screen (the more often, the
# slower the machine). The picture is compared when one of three demos shows it; the
# ending and every check record always are.
compare_pictures=
for attempt in 1 2 3; do
    demo
    "$sim" --replay "$work/demo.zrec" --screenshot "$work/replay.png" 2>/dev/null || true
    if same_picture "$work/demo.ppm" "$work/replay.png" 2>/dev/null; then
        compare_pictures=yes
        break
    fi
    echo "the demo went on after its last picture (attempt $attempt)"
done
check_replay "$work/demo.zrec" "$work/demo.ppm" "the demo game"
compare_pictures=yes

# The window replays a recording at its pace, here sixteen times as fast, to its end;
# slowed down, Esc stops it.
start_zirks --replay "$work/demo.zrec" --speed 16
expect_exit "the end of a replay"
! grep -q '^zirks:' "$work/zirks.log" || fail "the replay in the window complains"
echo "ok: the window replays the demo to its end"
start_zirks --replay "$work/demo.zrec" --speed 0.25
xdotool key Escape
expect_exit "Esc while replaying"
echo "ok: Esc stops a replay in the window"
# A signal stops a slowed replay as Esc does.
start_zirks --replay "$work/demo.zrec" --speed 0.25
kill -TERM "$zirks_pid"
expect_exit "SIGTERM while replaying"
echo "ok: SIGTERM stops a replay in the window"

# A file of runs of 2^24 empty polls, which once held the window for minutes without a
# frame, is refused before the window opens: header (level 1, midnight, empty texts),
# then the runs.
{
    printf 'ZIRKSREC\001\000\001\000\000\000\000\021\200\200\200\010'
    for _ in $(seq 400); do printf '\020\200\200\200\010'; done
} >"$work/bomb.zrec"
status=0
"$zirks" --replay "$work/bomb.zrec" >"$work/bomb.log" 2>&1 || status=$?
[[ $status -eq 2 ]] || fail "zirks --replay of an answer bomb exits with $status"
grep -q "^zirks: $work/bomb.zrec: byte 15: more answers than any game asks" "$work/bomb.log" ||
    fail "zirks --replay of an answer bomb says: $(cat "$work/bomb.log")"
echo "ok: a file of runs of repeated answers is refused before the window opens"
