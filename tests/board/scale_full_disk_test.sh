#!/usr/bin/env bash
# A board whose disk is full refuses new games with 503 and loses none it acknowledged;
# with room again, it takes them. The store (an SQLite file, or a PostgreSQL tablespace)
# lives on a small filesystem of the test's own, filled to the last byte by a file that
# is then removed. Needs root to mount it (skipped, status 77, otherwise).
#
# Usage: scale_full_disk_test.sh sqlite|postgresql ZIRKS_BOARD ZIRKS_SIM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/servers.sh"
servers_own_mounts "$@"
kind=$1
export ZIRKS_BOARD=$2
sim=$3
source "$here/scale_board.sh"
load() { python3 "$here/scale_load.py" "$@"; }

games=120
servers_begin
small=$servers_tmp/small
# Larger than SQLite's write-ahead log grows between checkpoints (about 4 MB).
servers_small_disk "$small" 16m
if [[ $kind == sqlite ]]; then
    board_kind=sqlite
    board_db=$small/board.sqlite
else
    board_db postgresql
    mkdir "$small/tablespace"
    servers_give "$small/tablespace"
    chmod 700 "$small/tablespace"
    postgres_sql "CREATE TABLESPACE small LOCATION '$small/tablespace'" postgres
    board_db=$(postgres_createdb zirks_full)
    postgres_sql "ALTER DATABASE zirks_full SET TABLESPACE small" postgres
fi

board_serve serve 0 --workers 0
url=http://127.0.0.1:$serve_port
load prepare "$url" "$servers_tmp/games" --games "$games" --sim "$sim"
python3 - "$servers_tmp/games" <<'PY'
import json, sys
games = json.load(open(sys.argv[1] + "/games.json"))
json.dump(games[:40], open(sys.argv[1] + "/before.json", "w"))
json.dump(games[40:], open(sys.argv[1] + "/after.json", "w"))
PY
sendset() {
    cp "$servers_tmp/games/$1.json" "$servers_tmp/games/games.json"
    shift
    load send "$url" "$servers_tmp/games" "$@"
}

# Games acknowledged while there is room.
sendset before --acks "$servers_tmp/acks" --connections 4 --until-stored 30 ||
    fail "games were not taken while there was room"

# The disk filled to its last byte.
dd if=/dev/zero of="$small/filler" bs=16k status=none 2>/dev/null || true
sync
echo "the small disk is full: $(df -k --output=avail "$small" | tail -1) KB free"
sendset after --acks "$servers_tmp/acks" --connections 4 >"$servers_tmp/full.log" 2>&1 || true
cat "$servers_tmp/full.log"
full=$(grep -o '[0-9]* answered 503' "$servers_tmp/full.log" | grep -o '^[0-9]*')
[[ $full -gt 0 ]] || fail "the full disk refused no game with 503"
cp "$servers_tmp/games/before.json" "$servers_tmp/games/games.json"
curl -fsS -o /dev/null "$url/v1/boards/all" || fail "the board cannot be read while the disk is full"

# Room again: nothing acknowledged was lost, and the rest are taken.
rm -f "$small/filler"
python3 -c 'import json,sys; a=json.load(open(sys.argv[1]+"/before.json")); b=json.load(open(sys.argv[1]+"/after.json")); json.dump(a+b, open(sys.argv[1]+"/games.json","w"))' "$servers_tmp/games"
board_check "$url" "$servers_tmp/games" --acks "$servers_tmp/acks" || fail "an acknowledged game was lost"
load send "$url" "$servers_tmp/games" --acks "$servers_tmp/acks" --connections 4 --until-stored 30 ||
    fail "games were not taken once there was room again"
board_check "$url" "$servers_tmp/games" --acks "$servers_tmp/acks" || fail "a game was stored twice"
[[ $(board_sql 'SELECT count(*) FROM games') == "$games" ]] || fail "the store does not hold $games games"
if [[ $kind == sqlite ]]; then
    [[ $(board_sql 'PRAGMA integrity_check') == ok ]] || fail "the SQLite file is damaged"
fi
echo "PASS"
