#!/usr/bin/env bash
# The board as it runs at scale, on one machine: nginx in front of two `zirks-board serve`
# processes, one PostgreSQL database, three `zirks-board verify` workers.
#   - games sent through nginx are spread over both servers, stored once, judged once each
#     by the workers (every worker takes part), all counted, and the board reads the same
#     through nginx and from each server;
#   - 200 connections trickling their headers to nginx do not hold up a GET of the board;
#   - behind the proxy, the limits per address are the clients' (--proxy);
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
board_serve front_a 0 --workers 0
board_serve front_b 0 --workers 0
for worker in 1 2 3; do
    board_verify "worker$worker" --workers 1 --lease 10
done
nginx_start "$front_a_port" "$front_b_port"
url=http://127.0.0.1:$nginx_port

load prepare "$url" "$servers_tmp/games" --games "$games" --sim "$sim"
load send "$url" "$servers_tmp/games" --acks "$servers_tmp/acks" --connections 16 \
    --until-stored 60 || fail "games sent through nginx were not all stored"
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
    judged=$(grep -c '^game [0-9]*: ' "$servers_tmp/worker$worker.log" || true)
    echo "worker $worker judged $judged games"
    [[ $judged -gt 0 ]] || fail "worker $worker judged no game"
done
judged=$(cat "$servers_tmp"/worker?.log | grep -o '^game [0-9]*:' | sort | uniq -d | head -3)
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

# Behind a proxy the limits are each client's: the address the proxy names in
# X-Forwarded-For, believed from the proxy only (here 127.0.0.1; curl stands in for nginx).
board_unlimited=()
board_serve limited 0 --workers 0 --proxy 127.0.0.1 --address-rate 60
limited=http://127.0.0.1:$limited_port/healthz
statuses() {
    for _ in $(seq 20); do
        curl -s -o /dev/null -w '%{http_code} ' "$@" "$limited"
    done
}
[[ $(statuses -H 'X-Forwarded-For: 192.0.2.1') == *429* ]] || fail "a client behind the proxy was never limited"
[[ $(statuses -H 'X-Forwarded-For: 192.0.2.1, 192.0.2.2' | cut -c1-3) == 200 ]] ||
    fail "one client's limit held up another behind the proxy"
[[ $(statuses --interface 127.0.0.2 -H 'X-Forwarded-For: 192.0.2.3') == *429* ]] ||
    fail "a client that is not the proxy escaped its limit by naming another address"
[[ $(statuses -H 'X-Forwarded-For: 192.0.2.3' | cut -c1-3) == 200 ]] ||
    fail "a client that is not the proxy spent another's limit"

# One server gone: nginx sends its share to the other.
kill -KILL "$front_a_pid"
wait "$front_a_pid" 2>/dev/null || true
for _ in $(seq 20); do
    curl -fsS -o /dev/null "$url/v1/boards/all?limit=10" || fail "a GET failed with one server down"
done
load prepare "$url" "$servers_tmp/more" --games 5 --sim "$sim"
load send "$url" "$servers_tmp/more" --acks "$servers_tmp/more-acks" --connections 2 \
    --until-stored 30 || fail "games were not taken with one server down"
load verdicts "$url" "$servers_tmp/more" --acks "$servers_tmp/more-acks" --within 60 \
    --all-counted || fail "games sent with one server down were not counted"
echo "PASS"
