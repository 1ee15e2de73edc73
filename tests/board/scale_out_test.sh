#!/usr/bin/env bash
# The board as it runs at scale, on one machine: nginx in front of two `zirks-board serve`
# processes, one PostgreSQL database, three `zirks-board verify` workers.
#   - games sent through nginx are spread over both servers, stored once, judged once each
#     by the workers (every worker takes part: each claims games and stops, and all go on
#     once all three hold some), all counted, and the board reads the same through nginx
#     and from each server;
#   - 200 connections trickling their headers to nginx do not hold up a GET of the board;
#   - with one server killed, nginx sends everything to the other: reads and new games go on.
#
# Usage: scale_out_test.sh ZIRKS_BOARD ZIRKS_SIM
set -euo pipefail
here=$(dirname "$0")
export ZIRKS_BOARD=$1
sim=$2
source "$here/servers.sh"
source "$here/scale_board.sh"
load() { python3 "$here/scale_load.py" "$@"; }

games=150
servers_begin
board_db postgresql
# The servers only take and serve games; the workers judge them.
board_serve front_a 0 --workers 0 --behind-proxy 127.0.0.1
board_serve front_b 0 --workers 0 --behind-proxy 127.0.0.1
nginx_start "$front_a_port" "$front_b_port"
url=http://127.0.0.1:$nginx_port

load prepare "$url" "$servers_tmp/games" --games "$games" --sim "$sim"
load send "$url" "$servers_tmp/games" --acks "$servers_tmp/acks" --connections 16 \
    --until-stored 60 || fail "games sent through nginx were not all stored"
# Each worker stops right after its first claim, so that one alone cannot judge every game
# before the others look; they go on together once all three hold games. Their leases
# (300 s, the default) outlast the test, so that the games each holds are its own to judge.
for worker in 1 2 3; do
    board_verify "worker$worker" --workers 1 --stop-after-claim "$servers_tmp/worker$worker.held"
done
board_wait_held 60 worker1 worker2 worker3 || fail "the workers did not all claim games"
kill -CONT "$worker1_pid" "$worker2_pid" "$worker3_pid"
load verdicts "$url" "$servers_tmp/games" --acks "$servers_tmp/acks" --within 120 \
    --all-counted || fail "the workers did not count every game"
board_check "$url" "$servers_tmp/games" --acks "$servers_tmp/acks"
[[ $(board_sql 'SELECT count(*) FROM games') == "$games" ]] || fail "a game was stored twice"

# Both servers answered, and every worker judged games, none a game another judged.
for port in "$front_a_port" "$front_b_port"; do
    answered=$(grep -c "^127.0.0.1:$port " "$servers_tmp/nginx/access.log" || true)
    echo "the server on port $port answered $answered requests"
    [[ $answered -gt 0 ]] || fail "nginx sent nothing to the server on port $port"
done
for worker in 1 2 3; do
    judged=$(grep -c '^[-0-9T:.]*Z game [0-9]*: ' "$servers_tmp/worker$worker.log" || true)
    echo "worker $worker judged $judged games"
    while read -r game; do
        grep -q "^[-0-9T:.]*Z game $game: " "$servers_tmp/worker$worker.log" ||
            fail "worker $worker did not judge game $game, which it held"
    done <"$servers_tmp/worker$worker.held"
done
judged=$(cat "$servers_tmp"/worker?.log | grep -o '^[-0-9T:.]*Z game [0-9]*:' | cut -d' ' -f2- | sort | uniq -d | head -3)
[[ -z $judged ]] || fail "games judged twice: $judged"

# One board, wherever it is read.
rows=$(curl -fsS "$url/v1/boards/all?limit=100")
[[ $(curl -fsS "http://127.0.0.1:$front_a_port/v1/boards/all?limit=100") == "$rows" ]] ||
    fail "the first server reads another board"
[[ $(curl -fsS "http://127.0.0.1:$front_b_port/v1/boards/all?limit=100") == "$rows" ]] ||
    fail "the second server reads another board"
[[ $(grep -o '"rank"' <<<"$rows" | wc -l) -gt 0 ]] || fail "the board is empty: $rows"

# Slow clients hold nginx's connections, not the servers' threads.
python3 "$here/scale_slow_clients.py" "$nginx_port" "/v1/boards/all?limit=10" --count 200 \
    --hold 30 --get-timeout 10 || fail "slow connections held up a GET"

# One server gone: nginx sends its share to the other.
servers_kill "$front_a_pid"
for _ in $(seq 20); do
    curl -fsS -o /dev/null "$url/v1/boards/all?limit=10" || fail "a GET failed with one server down"
done
load prepare "$url" "$servers_tmp/more" --games 5 --sim "$sim"
load send "$url" "$servers_tmp/more" --acks "$servers_tmp/more-acks" --connections 2 \
    --until-stored 30 || fail "games were not taken with one server down"
load verdicts "$url" "$servers_tmp/more" --acks "$servers_tmp/more-acks" --within 60 \
    --all-counted || fail "games sent with one server down were not counted"
echo "PASS"
