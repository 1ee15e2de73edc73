#!/usr/bin/env bash
# An SQLite board copied while it serves a load, and the copy checked and served:
#   1. `zirks-board backup` runs while a client sends games one after another and the board's verifier
#      stores verdicts; it ends with a copy while the load still runs;
#   2. `zirks-board check` finds the copy good;
#   3. a board served from the copy holds every game acknowledged before the backup
#      started, with its own bytes, and answers for each;
#   4. backup keeps an existing file unless --force, and sends a PostgreSQL board to
#      pg_dump;
#   5. check finds each kind of damage in a copy (a table of cases).
#
# Usage: backup_test.sh ZIRKS_BOARD ZIRKS_SIM
set -euo pipefail
here=$(dirname "$0")
export ZIRKS_BOARD=$1
sim=$2
source "$here/servers.sh"
source "$here/scale_board.sh"
load() { python3 "$here/scale_load.py" "$@"; }

games=600
servers_begin
board_db sqlite
live_db=$board_db
games_dir=$servers_tmp/games
acks=$servers_tmp/acks
copy=$servers_tmp/copy.sqlite

# 1. The copy under load: one verification thread writes verdicts while the games come.
board_serve serve 0 --workers 1
url=http://127.0.0.1:$serve_port
load prepare "$url" "$games_dir" --games "$games" --sim "$sim"
load send "$url" "$games_dir" --acks "$acks" --connections 1 >"$servers_tmp/send.log" 2>&1 &
sender=$!
servers_track "$sender" sender
acked_at_least() {
    [[ -f $acks && $(wc -l <"$acks") -ge $1 ]] && return 0
    servers_gone "$sender" && return 2
    return 1
}
servers_wait 60 "40 games acknowledged" acked_at_least 40 || fail "the load did not get going"
# What was acknowledged before the backup started: all of it must be in the copy.
cp "$acks" "$servers_tmp/acks.before"
"$zirks_board" backup --db "$live_db" "$copy" >"$servers_tmp/backup.log" 2>&1 ||
    fail "backup failed under load: $(cat "$servers_tmp/backup.log")"
servers_gone "$sender" &&
    fail "the load was over before the backup was: the copy was not taken under load"
before=$(wc -l <"$servers_tmp/acks.before")
{ wait "$sender"; } 2>/dev/null || fail "the load failed: $(tail -3 "$servers_tmp/send.log")"
echo "copied with $before games acknowledged, under a load of $games"
compgen -G "$copy.partial-*" >/dev/null && fail "the backup left its temporary file"

# 2. The copy is good.
"$zirks_board" check "$copy" >"$servers_tmp/check.log" 2>&1 ||
    fail "check refused the copy: $(cat "$servers_tmp/check.log")"

# 3. Served from the copy, as a restore would: every game acknowledged before the backup.
servers_stop_pid "$serve_pid"
board_db=$copy
board_serve restored 0 --workers 0
board_check "http://127.0.0.1:$restored_port" "$games_dir" --acks "$servers_tmp/acks.before" ||
    fail "a game acknowledged before the backup is missing from the copy"
servers_stop_pid "$restored_pid"

# 4. An existing copy is kept; --force replaces it; PostgreSQL is pg_dump's.
cp "$copy" "$servers_tmp/kept.sqlite"
status=0
"$zirks_board" backup --db "$live_db" "$copy" 2>"$servers_tmp/again.err" || status=$?
[[ $status -eq 1 ]] && grep -Fq "already there" "$servers_tmp/again.err" ||
    fail "a second backup to the same file did not refuse (status $status)"
cmp -s "$copy" "$servers_tmp/kept.sqlite" || fail "a refused backup changed the file"
"$zirks_board" backup --db "$live_db" --force "$copy" >/dev/null || fail "backup --force failed"
"$zirks_board" check "$copy" >/dev/null || fail "the copy made with --force is not good"
status=0
"$zirks_board" backup --db postgresql://board@127.0.0.1/board "$servers_tmp/pg.copy" \
    2>"$servers_tmp/pg.err" || status=$?
[[ $status -eq 2 ]] && grep -Fq "pg_dump -Fc" "$servers_tmp/pg.err" ||
    fail "backup of a PostgreSQL board did not point at pg_dump (status $status)"
[[ ! -e $servers_tmp/pg.copy ]] || fail "backup of a PostgreSQL board wrote a file"

# 5. Damage check must find: what is done to a copy of the copy => what check says.
damages=(
    "UPDATE recordings SET bytes = bytes || x'00' WHERE game = (SELECT min(game) FROM recordings) => is not the one stored"
    "DELETE FROM recordings WHERE game = (SELECT max(game) FROM recordings) => has no recording"
    "ALTER TABLE games DROP COLUMN review => the table games has no column review"
    "DROP TABLE tokens => the table tokens is missing"
    "PRAGMA user_version = 1000000 => newer than this program"
    "truncate => not readable as a board"
)
for damage in "${damages[@]}"; do
    change=${damage%% => *} said=${damage#* => }
    damaged=$servers_tmp/damaged.sqlite
    rm -f "$damaged"
    cp "$copy" "$damaged"
    if [[ $change == truncate ]]; then
        truncate -s 8192 "$damaged"
    else
        sqlite3 -bail -batch "$damaged" "PRAGMA foreign_keys = OFF; $change" ||
            fail "could not damage the copy: $change"
    fi
    status=0
    "$zirks_board" check "$damaged" >"$servers_tmp/damaged.out" 2>&1 || status=$?
    [[ $status -eq 1 ]] || fail "check passed a copy after \"$change\" (status $status)"
    grep -Fq -- "$said" "$servers_tmp/damaged.out" ||
        fail "check did not say \"$said\" after \"$change\": $(cat "$servers_tmp/damaged.out")"
done
echo "check found each of ${#damages[@]} kinds of damage"
