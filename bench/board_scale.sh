#!/usr/bin/env bash
# The board at scale, on this machine: GAMES short games sent over 32 keep-alive
# connections to one `zirks-board serve` directly, and through nginx to two, both on one
# PostgreSQL database; then verified by one `zirks-board verify` worker and by three (one
# thread each), started once every game is queued. Prints the acknowledgements a second,
# their latency and how long the workers took to judge the queue, so that the
# arrangements compare within one run; and how long a GET takes while 200 connections
# trickle their headers, to nginx and to a server directly.
#
# Usage: bench/board_scale.sh BUILD_DIR [GAMES]   (GAMES: 1000 unless given)
set -euo pipefail
build=$(cd "${1:?usage: bench/board_scale.sh BUILD_DIR [GAMES]}" && pwd)
games=${2:-1000}
tests=$(cd "$(dirname "$0")/../tests/board" && pwd)
export ZIRKS_BOARD=$build/src/app/zirks-board
sim=$build/src/app/zirks-sim
source "$tests/servers.sh"
source "$tests/scale_board.sh"
load() { python3 "$tests/scale_load.py" "$@"; }

servers_begin
postgres_start

# One arrangement: FRONT is "direct" or "nginx", WORKERS how many verify processes.
arrangement() {
    local front=$1 workers=$2 database=board_$1_$2
    board_kind=postgresql
    board_db=$(postgres_createdb "$database")
    local url
    board_serve "a_$database" 0 --workers 0
    local port_a_var=a_${database}_port
    if [[ $front == nginx ]]; then
        board_serve "b_$database" 0 --workers 0
        local port_b_var=b_${database}_port
        nginx_start "${!port_a_var}" "${!port_b_var}"
        url=http://127.0.0.1:$nginx_port
    else
        url=http://127.0.0.1:${!port_a_var}
    fi
    echo "--- $front, $workers verify worker(s), $games games"
    local dir=$servers_tmp/$database
    load prepare "$url" "$dir" --games "$games" --sim "$sim" >/dev/null
    load send "$url" "$dir" --acks "$dir/acks" --connections 32 --until-stored 120
    for worker in $(seq "$workers"); do
        board_verify "w${worker}_$database" --workers 1
    done
    load verdicts "$url" "$dir" --acks "$dir/acks" --within 600 >/dev/null
    echo "verdicts: $(board_sql "SELECT count(*) || ' in ' || (max(verified) - min(verified)) ||
        ' ms, first to last' FROM games")"
    echo "tables: $(board_sql "SELECT pg_size_pretty(sum(pg_total_relation_size(t))) FROM
        unnest(array['players', 'tokens', 'games', 'recordings']::regclass[]) AS t"), of which
        the recordings' bytes $(board_sql "SELECT pg_size_pretty(sum(length(bytes))) FROM recordings")"
    if [[ $front == nginx ]]; then
        python3 "$tests/scale_slow_clients.py" "$nginx_port" "/v1/boards/all?limit=10" \
            --count 200 --hold 30 --get-timeout 10 | sed 's/^/nginx: /'
    else
        python3 "$tests/scale_slow_clients.py" "${!port_a_var}" "/v1/boards/all?limit=10" \
            --count 200 --hold 30 --get-timeout 10 2>&1 | sed 's/^/directly: /' || true
    fi
}

arrangement direct 1
arrangement nginx 3
