#!/usr/bin/env bash
# A board killed in the middle of its work loses nothing it acknowledged. With SQLite or
# PostgreSQL (the test's own server):
#   1. `serve` is killed with SIGKILL while games are being sent to it (by the sender, right
#      after an acknowledgement, with the other connections' games in flight); started
#      again, its store is intact, every game it acknowledged is stored with its bytes, and
#      sending every game again stores the missing ones and no game twice;
#   2. a `verify` worker is killed with SIGKILL while it holds games (it stops itself right
#      after its first claim and says which games it holds); they wait until the lease
#      runs out (no one else judges them while the lease holds), then another worker
#      claims and judges them, and every game gets exactly one verdict;
#   3. sending everything once more gives 200 and the same game for every one;
#   4. (PostgreSQL) the database restarted under them: the server and the worker connect
#      again by themselves and go on.
#
# Usage: scale_faults_test.sh sqlite|postgresql ZIRKS_BOARD ZIRKS_SIM
set -euo pipefail
here=$(dirname "$0")
kind=$1
export ZIRKS_BOARD=$2
sim=$3
source "$here/servers.sh"
source "$here/scale_board.sh"
load() { python3 "$here/scale_load.py" "$@"; }

games=200
lease=3
servers_begin
board_db "$kind"
games_dir=$servers_tmp/games
acks=$servers_tmp/acks

# 1. The server killed in the middle of a load. No verifiers yet: the games stay queued
# for the second part.
board_serve serve 0 --workers 0
url=http://127.0.0.1:$serve_port
load prepare "$url" "$games_dir" --games "$games" --sim "$sim"
load send "$url" "$games_dir" --acks "$acks" --connections 8 --kill-after 40 \
    --kill-pid "$serve_pid" >"$servers_tmp/send1.log" 2>&1 &
sender=$!
servers_track "$sender" sender
# Waited for in the shell's own wait, so that its notice of the server's death is kept
# out of the test's output.
{ wait "$sender"; } 2>/dev/null || fail "the load did not kill the server after 40 acknowledgements"
{ wait "$serve_pid"; } 2>/dev/null || true
acked=$(wc -l <"$acks")
echo "the server was killed after acknowledging $acked of $games games"
# The check below is about the games that were in flight when the server died.
[[ $acked -lt $games ]] ||
    fail "all $games games were acknowledged before the server was killed: the check that none is lost would check nothing"

if [[ $kind == sqlite ]]; then
    [[ $(board_sql 'PRAGMA integrity_check') == ok ]] || fail "the SQLite file is damaged"
fi
board_serve serve_again "$serve_port" --workers 0
board_check "$url" "$games_dir" --acks "$acks" || fail "an acknowledged game was lost"
load send "$url" "$games_dir" --acks "$acks" --connections 8 --until-stored 60 ||
    fail "the games were not all stored when sent again"
board_check "$url" "$games_dir" --acks "$acks" || fail "sending again stored a game twice"
[[ $(board_sql 'SELECT count(*) FROM games') == "$games" ]] ||
    fail "the store holds $(board_sql 'SELECT count(*) FROM games') games, not $games"

# 2. A worker killed while it holds games: one thread, which stops the worker right after
# its first claim, holding the games it names.
board_verify first --workers 1 --lease "$lease" --stop-after-claim "$servers_tmp/first.held"
board_wait_held 60 first || fail "the worker did not claim games"
mapfile -t held <"$servers_tmp/first.held"
servers_kill "$first_pid"
held_list=$(IFS=,; echo "${held[*]}")
[[ $(board_sql "SELECT count(*) FROM games WHERE id IN ($held_list) AND verdict = 'queued'
                AND lease_owner IS NOT NULL") == "${#held[@]}" ]] ||
    fail "the store does not have games $held_list queued and claimed, as the worker said:" \
        "$(board_sql "SELECT id, verdict, lease_owner, lease_until FROM games WHERE id IN ($held_list)")"
# Each game's lease as the claim stored it (a verdict clears it).
board_sql "SELECT id || ' ' || lease_until FROM games WHERE id IN ($held_list)" \
    >"$servers_tmp/leases"
echo "the worker was killed holding games $held_list"

board_verify second --workers 2 --lease "$lease"
load verdicts "$url" "$games_dir" --acks "$acks" --within 60 || fail "games were left without a verdict"
[[ $(board_sql "SELECT count(*) FROM games WHERE lease_owner IS NOT NULL OR verdict = 'queued'") == 0 ]] ||
    fail "games are still queued or claimed"
after=()
while read -r game until <&3; do
    verified=$(board_sql "SELECT verified FROM games WHERE id = $game")
    [[ $verified -ge $until ]] ||
        fail "game $game was judged at $verified, inside the dead worker's lease (to $until)"
    grep -q "^[-0-9T:.]*Z game $game: " "$servers_tmp/second.log" ||
        fail "the second worker did not judge game $game"
    ! grep -q "^[-0-9T:.]*Z game $game: " "$servers_tmp/first.log" || fail "the killed worker had judged game $game"
    after+=("$((verified - until))")
done 3<"$servers_tmp/leases"
echo "the games it held were judged ${after[*]} ms after their leases ran out"

# 3. Everything sent once more: no duplicates.
: >"$servers_tmp/acks3"
load send "$url" "$games_dir" --acks "$servers_tmp/acks3" --connections 8 --until-stored 30 ||
    fail "the games were not all acknowledged the third time"
[[ $(grep -c ' 200$' "$servers_tmp/acks3") == "$games" ]] || fail "a game sent again was stored anew"
cat "$servers_tmp/acks3" >>"$acks"
board_check "$url" "$games_dir" --acks "$acks" || fail "a game is stored twice"
[[ $(board_sql 'SELECT count(*) FROM games') == "$games" ]] || fail "the store holds a game twice"
if [[ $kind == sqlite ]]; then
    [[ $(board_sql 'PRAGMA integrity_check') == ok ]] || fail "the SQLite file is damaged"
fi

# 4. PostgreSQL restarted under the running server and worker: every session they held
# is gone; they connect again by themselves and go on.
if [[ $kind == postgresql ]]; then
    postgres_restart || fail "PostgreSQL did not start again"
    load prepare "$url" "$servers_tmp/more" --games 10 --sim "$sim" ||
        fail "the server did not take requests after the database restarted"
    load send "$url" "$servers_tmp/more" --acks "$servers_tmp/more-acks" --connections 4 \
        --until-stored 30 || fail "games were not stored after the database restarted"
    load verdicts "$url" "$servers_tmp/more" --acks "$servers_tmp/more-acks" --within 60 ||
        fail "the worker gave no verdicts after the database restarted"
fi
echo "PASS"
