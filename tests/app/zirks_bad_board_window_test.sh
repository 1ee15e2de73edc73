#!/usr/bin/env bash
# The window and a score board out of order (tests/app/bad_board.py on 127.0.0.1, on a
# private Xvfb): whatever the board does, the window opens at once and Esc and SIGTERM end
# it at once, while it asks for a token the board trickles, while S on the end panel waits
# for a board that takes the game a byte at a time, and while the outbox sends to it.
# Skips (status 77) without Xvfb or python3.
#
# Usage: zirks_bad_board_window_test.sh ZIRKS PICTURE X11_PROBE
set -euo pipefail
zirks=$1
picture=$2
x11_probe=$3
wayland_keys=
unset SDL_RENDER_DRIVER SDL_VIDEODRIVER
command -v python3 >/dev/null || { echo "SKIP: no python3"; exit 77; }
source "$(dirname "$0")/window_session.sh"
session_start x11

board_pid=
stop_board() {
    [[ -n $board_pid ]] || return 0
    kill -TERM "$board_pid" 2>/dev/null || true
    wait "$board_pid" 2>/dev/null || true
    board_pid=
}
session_cleanups+=(stop_board)
start_board() { # MANNER
    stop_board
    rm -f "$work/port" "$work/board.log"
    python3 "$(dirname "$0")/bad_board.py" "$work/port" "$1" >"$work/board.log" 2>&1 &
    board_pid=$!
    wait_until test -s "$work/port" || { cat "$work/board.log" >&2; fail "bad_board.py did not start"; }
    mkdir -p "$XDG_CONFIG_HOME/zirks"
    printf 'board = http://127.0.0.1:%s\nboard-name = Slow Player\n' "$(cat "$work/port")" \
        >"$XDG_CONFIG_HOME/zirks/zirks.conf"
}
asked() { grep -q "$1" "$work/board.log"; }
outbox=$XDG_DATA_HOME/zirks/outbox
waiting() { find "$outbox" -maxdepth 1 -name '*.zsend' 2>/dev/null | wc -l; }

# A board that trickles every answer: the window shows while it joins, and Esc or SIGTERM
# end it then and there.
start_board trickles
for ending in Escape TERM; do
    start_zirks
    wait_until asked "POST /v1/players" || fail "zirks did not ask the board to join"
    if [[ $ending == TERM ]]; then kill -TERM "$zirks_pid"; else press Escape; fi
    expect_exit 0 "$ending while the board trickles its answer"
done

# A board that takes the game a byte at a time: SENDING... shows, and Esc quits at once;
# the game waits in the outbox.
start_board slow-games
start_zirks
expect_colours "the start-up screen" "${start_up[@]}"
press Escape
expect_colours "Escape shows the end panel" "${panel[@]}"
press s
wait_until asked "POST /v1/games" || fail "zirks did not send the game"
press Escape
expect_exit 0 "Esc while the board takes the game a byte at a time"
[[ $(waiting) -eq 1 ]] || fail "the game that was not taken does not wait in the outbox"
echo "ok: a game the board did not take waits in the outbox"

# With that game waiting, the window opens and its game starts while the outbox tries the
# board again, and SIGTERM ends it then.
: >"$work/board.log"
start_zirks
expect_colours "the start-up screen while the outbox sends" "${start_up[@]}"
wait_until eval '[[ $(grep -c "POST /v1/games" "$work/board.log") -ge 1 ]]' ||
    fail "zirks did not send what waits in the outbox"
kill -TERM "$zirks_pid"
expect_exit 0 "SIGTERM while the outbox sends"
[[ $(waiting) -eq 1 ]] || fail "the game that was not taken no longer waits in the outbox"
echo "ok: the outbox sends while the game is played, and ends with the window"
