#!/usr/bin/env bash
# Recordings of games played in a real window replay exactly in zirks-sim, on X11 (a
# private Xvfb) and on Wayland (a private headless sway). The test plays a game with keys
# sent through the window system (moves, turns and drops chosen by the computer player's
# planner from the recording so far, one at a time as the window shows the capsule, until
# a run is cleared and a capsule has landed after it), then presses Esc. zirks-sim --replay must end with "esc", agree with every
# check record and end on the window's last picture pixel for pixel: zirks holds its last
# frame on show until the window is closed (ZIRKS_HOLD_LAST_FRAME). The same for a demo
# game that clears a level and passes the bonus box. Skips (status 77) without the window
# system's server.
#
# Usage: zirks_record_window_test.sh SYSTEM ZIRKS ZIRKS_SIM PICTURE PILOT X11_PROBE WAYLAND_KEYS
set -euo pipefail
system=$1
zirks=$2
sim=$3
picture=$4
pilot=$5
x11_probe=$6
wayland_keys=$7
unset SDL_RENDER_DRIVER SDL_VIDEODRIVER
source "$(dirname "$0")/window_session.sh"
session_start "$system"

# The replay must end as the window did, with every check matching, on the window's last
# picture.
check_replay() { # RECORDING WHAT
    local recording=$1 what=$2
    # The recording is whole once the game has ended on the key.
    wait_until eval '"$sim" --replay "$recording" --dump "$work/dump.json" --screenshot "$work/replay.png" >"$work/sim.out" 2>"$work/sim.log" && grep -q "^{\"end\":\"esc\"," "$work/dump.json"' ||
        { cat "$work/sim.out" "$work/sim.log" >&2; fail "$what: the replay ends as $(head -c 40 "$work/dump.json")"; }
    ! grep -q '^zirks-sim:' "$work/sim.log" || { cat "$work/sim.log" >&2; fail "$what: zirks-sim --replay complains"; }
    wait_until eval 'window_picture "$work/window.ppm" && "$picture" same "$work/window.ppm" "$work/replay.png" 2>/dev/null' ||
        { "$picture" same "$work/window.ppm" "$work/replay.png" || true; fail "$what: the replay's last screen is not the window's"; }
    echo "ok: $what replays to \"esc\" with every check matching and the window's last picture"
    close_window
    expect_exit 0 "closing the window on $what's last picture"
}

# A game played by keys through the window system, one key at a time as a person would:
# the test looks at the window and presses the key that starts the planner's way from
# where the capsule is shown, then the next once the window shows that key's move made
# (or out of reach: the capsule has fallen meanwhile); after Down, the last key, nothing
# is pressed before the capsule lands. A key the game refused, or a row fallen meanwhile,
# only changes the way. Once a run is cleared and a capsule has landed after it, Esc is
# the next key. The game may take up to three minutes to clear its run.
ZIRKS_HOLD_LAST_FRAME=1 start_zirks --classic --record "$work/game.zrec"
steer_seconds=180
deadline=$((SECONDS + steer_seconds))
pressed=()
landings=0
seen=-
while :; do
    ((SECONDS < deadline)) ||
        fail "no run cleared in the keyboard game in $steer_seconds s: $landings landings, the capsule last seen at $seen, the last keys $(tail -3 "$work/presses" 2>/dev/null | paste -sd';'); $(tail -1 "$work/pilot.log" 2>/dev/null)"
    kill -0 "$zirks_pid" 2>/dev/null || fail "zirks ended before a run was cleared"
    if ! window_picture "$work/seen.ppm" 2>>"$work/pilot.log" ||
        ! read -r landings cleared level end seen key < <("$pilot" steer "$work/game.zrec" \
            "$work/seen.ppm" "${pressed[@]}" 2>>"$work/pilot.log"); then
        # No picture yet, or no recording: the window and the game are starting.
        landings=${landings:-0} seen=${seen:--}
        sleep 0.1
        continue
    fi
    [[ $end == cut-short ]] ||
        fail "the keyboard game ended ($end) at landing $landings before a run was cleared"
    [[ $key == - ]] && continue
    [[ $cleared -gt 0 && $landings -gt $cleared ]] && break
    press "$key"
    pressed=("$landings" "$seen" "$key")
    echo "landing $landings: $key at $seen" >>"$work/presses"
done
echo "ok: the keyboard game cleared a run at landing $cleared and landed $landings capsules"
press Escape
check_replay "$work/game.zrec" "the keyboard game"

# The game entered the best scores, and its recording is kept beside the table.
kept=$(awk '!/^#/ && NF >= 6 { print $6; exit }' "$XDG_DATA_HOME/zirks/scores")
[[ -n $kept ]] || fail "the best scores name no recording: $(cat "$XDG_DATA_HOME/zirks/scores")"
cmp -s "$XDG_DATA_HOME/zirks/$kept" "$work/game.zrec" ||
    fail "the recording kept with the best scores ($kept) is not the game's"
echo "ok: the best scores keep the game's recording as $kept"

# The computer player clears level 1, passes the bonus box and plays on; a key ends the
# demo.
ZIRKS_HOLD_LAST_FRAME=1 start_zirks --demo --record "$work/demo.zrec"
played=
landings=0
# The first landing on level 2, then one more.
on_level_two() {
    kill -0 "$zirks_pid" 2>/dev/null || return 0
    read -r landings cleared level < <("$pilot" next "$work/demo.zrec" 2>>"$work/pilot.log") ||
        return 1
    [[ $level -ge 2 ]] || return 1
    [[ -n $played ]] || played=$landings
    [[ $landings -gt $played ]]
}
demo_seconds=180
wait_seconds=$demo_seconds wait_until on_level_two || true
kill -0 "$zirks_pid" 2>/dev/null || fail "the demo ended before level 2"
[[ -n $played && $landings -gt $played ]] ||
    fail "the demo did not land on level 2 in $demo_seconds s: $landings landings, $(tail -1 "$work/pilot.log" 2>/dev/null)"
echo "ok: the demo cleared level 1, passed the bonus box and landed on level 2"
press Escape
check_replay "$work/demo.zrec" "the demo game"

# The window replays a recording at its pace, here sixteen times as fast, to its end;
# slowed down, Esc stops it.
start_zirks --replay "$work/demo.zrec" --speed 16
expect_exit 0 "the end of a replay"
! grep -q '^zirks:' "$work/zirks.log" || fail "the replay in the window complains"
echo "ok: the window replays the demo to its end"
start_zirks --replay "$work/demo.zrec" --speed 0.25
press Escape
expect_exit 0 "Esc while replaying"
echo "ok: Esc stops a replay in the window"
# A signal, or the window's close button, stops a slowed replay as Esc does.
start_zirks --replay "$work/demo.zrec" --speed 0.25
kill -TERM "$zirks_pid"
expect_exit 0 "SIGTERM while replaying"
start_zirks --replay "$work/demo.zrec" --speed 0.25
close_window
expect_exit 0 "closing the window while replaying"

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
