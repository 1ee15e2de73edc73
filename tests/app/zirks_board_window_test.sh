#!/usr/bin/env bash
# The window plays for a real zirks-board on 127.0.0.1 (a private Xvfb): a game played
# with a token is sent with S on the end panel and counted; a game whose board went down
# while it was played waits in the outbox until the board is back and zirks --send-outbox
# sends it; with the board down at the start, the game is played as an ordinary one; with
# board-send = always, the game goes without S.
# Skips (status 77) without Xvfb.
#
# Every key is pressed once the window shows the game ready for it: the game's keys once
# its start-up screen shows (the keys that come while the window asks the board for a
# token are not the game's), Esc after Down once the capsule has landed (a dropping
# capsule takes no key), and the end panel's keys once it shows.
#
# Usage: zirks_board_window_test.sh ZIRKS ZIRKS_BOARD PICTURE X11_PROBE PILOT
set -euo pipefail
zirks=$1
board=$2
picture=$3
x11_probe=$4
pilot=$5
wayland_keys=
unset SDL_RENDER_DRIVER SDL_VIDEODRIVER
source "$(dirname "$0")/window_session.sh"
session_start x11

board_pid=
stop_board() {
    [[ -n $board_pid ]] || return 0
    kill -TERM "$board_pid"
    wait "$board_pid" || true
    board_pid=
}
session_cleanups+=(stop_board)

start_board() { # ADDRESS:PORT
    "$board" serve --create --hold-top 0 --listen "$1" --db "$work/board.sqlite" --workers 1 >"$work/board.log" 2>&1 &
    board_pid=$!
    wait_until grep -q '^zirks-board: serving http://' "$work/board.log" ||
        { cat "$work/board.log" >&2; fail "zirks-board did not start"; }
    url=$(sed -n 's|^zirks-board: serving \(http://[^/]*\)/.*|\1|p' "$work/board.log")
}

start_board 127.0.0.1:0
mkdir -p "$XDG_CONFIG_HOME/zirks"
printf 'board = %s\nboard-name = Window Player\n' "$url" >"$XDG_CONFIG_HOME/zirks/zirks.conf"
outbox=$XDG_DATA_HOME/zirks/outbox
waiting() { find "$outbox" -maxdepth 2 -name '*.zsend' 2>/dev/null | wc -l; }
# How many tokens the board has given: the window asks for one after its window opens.
tokens() { sqlite3 -batch "$work/board.sqlite" 'SELECT count(*) FROM tokens' 2>/dev/null || echo 0; }

# Two moves left and a drop, each key once the window shows what the last one did, and
# Esc once the capsule has landed; then the end panel. The capsule falls meanwhile: on a
# machine slow enough it lands before the moves are seen, and the game goes on to Esc
# (what the test needs is a game played, whatever its moves).
landed() { [[ $("$pilot" next "$1" | cut -d" " -f1) -ge 1 ]]; }
play_a_little() { # RECORDING
    local recording=$1
    expect_colours "the start-up screen" "${start_up[@]}"
    expect_capsule "$recording" 4 lying "the capsule in view"
    local column
    for column in 3 2; do
        press Left
        expect_capsule_or_landed "$recording" "$column" "a move left to column $column" || break
    done
    landed "$recording" || press Down
    wait_until landed "$recording" || fail "the dropped capsule did not land"
    press Escape
    expect_colours "Escape shows the end panel" "${panel[@]}"
}
# As expect_capsule, but false (and said) when the capsule landed first.
expect_capsule_or_landed() { # RECORDING COLUMN WHAT
    local recording=$1 column=$2 seen=-
    shown_or_landed() {
        landed "$recording" && return 0
        window_picture "$work/seen.ppm" 2>/dev/null || return 1
        seen=$("$pilot" steer "$recording" "$work/seen.ppm" 2>/dev/null | cut -d" " -f5)
        [[ $seen == "$column",*,1 || $seen == "$column",*,3 ]]
    }
    wait_until shown_or_landed 2>/dev/null ||
        fail "$3: in $wait_seconds s the window showed the capsule at ${seen:--} (column,row,orientation), not lying in column $column, and it did not land"
    if landed "$recording"; then
        echo "ok: $3: the capsule landed first"
        return 1
    fi
    echo "ok: $3 shows in the window"
}

# A game for the board, sent from the end panel and counted.
start_zirks --record "$work/sent.zrec"
play_a_little "$work/sent.zrec"
wait_until grep -q 'joined the board' "$work/zirks.log" || fail "zirks did not join the board"
press s
wait_until grep -q ' counts: score ' "$work/zirks.log" || fail "the game sent was not counted"
[[ $(stat -c %a "$XDG_DATA_HOME/zirks/board-players.json") == 600 ]] ||
    fail "the board's secret is readable by others"
secret=$(jq -r '.[][].secret' "$XDG_DATA_HOME/zirks/board-players.json")
! grep -qF "$secret" "$work/zirks.log" || fail "zirks showed the board's secret"
press Escape
expect_exit 0 "Esc on the end panel after sending"
[[ $(waiting) -eq 0 ]] || fail "a counted game stays in the outbox"
echo "ok: a game played in the window for the board is counted"

# The board goes down during the game: the game waits in the outbox, and goes when the
# board is back.
given=$(tokens)
start_zirks --record "$work/kept.zrec"
wait_until eval '[[ $(tokens) -gt $given ]]' || fail "zirks took no token for its game"
port=${url##*:}
stop_board
play_a_little "$work/kept.zrec"
press s
wait_until grep -q 'cannot be reached' "$work/zirks.log" || fail "zirks did not say the board is away"
wait_until eval '[[ $(waiting) -eq 1 ]]' || fail "the game does not wait in the outbox"
press Escape
expect_exit 0 "Esc on the end panel with the board away"
start_board "127.0.0.1:$port"
wait_until eval '"$zirks" --send-outbox >"$work/send.log" 2>&1; grep -q " counts: score " "$work/send.log"' ||
    { cat "$work/send.log" >&2; fail "the game that waited was not counted once the board was back"; }
[[ $(waiting) -eq 0 ]] || fail "the outbox did not empty"
echo "ok: a game kept while the board was down is counted once it is back"

# The board down at the start: one line says so, and the game is an ordinary one.
stop_board
start_zirks
expect_colours "the start-up screen" "${start_up[@]}"
press Escape
wait_until grep -q 'this game is not played for it' "$work/zirks.log" ||
    fail "zirks did not say the game is not played for the board"
expect_colours "Escape shows the end panel" "${panel[@]}"
press s
press Escape
expect_exit 0 "Esc on the end panel of an ordinary game"
[[ $(waiting) -eq 0 ]] || fail "an ordinary game went into the outbox"
echo "ok: with the board down the window plays an ordinary game"

# With board-send = always, the game goes as it ends, without S.
start_board "127.0.0.1:$port"
printf 'board-send = always\n' >>"$XDG_CONFIG_HOME/zirks/zirks.conf"
start_zirks
expect_colours "the start-up screen" "${start_up[@]}"
press Escape
wait_until grep -q ' counts: score ' "$work/zirks.log" || fail "the game was not sent as it ended"
press Escape
expect_exit 0 "Esc on the end panel of a game sent as it ended"
echo "ok: with board-send = always the game is sent and counted as it ends"
