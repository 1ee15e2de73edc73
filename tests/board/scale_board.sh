# The board's own processes for the tests that run it for real, sourced after servers.sh:
# `zirks-board serve` and `zirks-board verify`, tracked so that servers_end stops them,
# and a look into the database the test gave them.
#
#   board_db sqlite|postgresql    # $board_db: a fresh store of that kind
#   board_serve NAME [PORT] ARGS  # $NAME_pid, $NAME_port (PORT 0 or none: a free one)
#   board_verify NAME ARGS        # $NAME_pid
#   board_sql "SQL"               # one value per line from the store
#   board_wait_held S NAME…       # waits up to S seconds until each worker NAME, started
#                                 # with --stop-after-claim $servers_tmp/NAME.held, has
#                                 # stopped holding the games that file names
#   board_check URL DIR --acks F  # every acknowledged game stored with its bytes, once

zirks_board=${ZIRKS_BOARD:?ZIRKS_BOARD names the zirks-board program}

# Limits for a load from one address: the tests send hundreds of requests a second.
board_unlimited=(--address-rate 1000000000 --player-rate 1000000000
    --players-per-hour 1000000000 --tokens-per-hour 1000000000
    --player-bytes-a-day 1099511627776 --address-bytes-a-day 1099511627776 --hold-top 0
    --live-tokens 1000000)

board_db() {
    board_kind=$1
    case $board_kind in
    sqlite) board_db=$servers_tmp/board/board.sqlite ;;
    postgresql)
        [[ -n ${postgres_url:-} ]] || postgres_start
        board_db=$postgres_url
        ;;
    *)
        echo "board_db: sqlite or postgresql, not $board_kind" >&2
        return 1
        ;;
    esac
}

board_serve() {
    local name=$1 port=${2:-0}
    shift 2 || shift $#
    local log=$servers_tmp/$name.log
    "$zirks_board" serve --create --listen "127.0.0.1:$port" --db "$board_db" "${board_unlimited[@]}" \
        "$@" >"$log" 2>&1 &
    local pid=$!
    servers_track "$pid" "$name"
    printf -v "${name}_pid" %s "$pid"
    servers_wait 30 "$name (zirks-board serve) to say its address" board_serving "$log" "$pid" ||
        fail "$name: zirks-board serve did not start"
    local address
    address=$(grep -o -m1 "$board_serving" "$log")
    address=${address#serving http://127.0.0.1:}
    printf -v "${name}_port" %s "${address%/}"
}

board_serving='serving http://127\.0\.0\.1:[0-9]*/'

# Whether the server's log says the address it serves at; status 2 once the server has
# ended without saying it.
board_serving() {
    grep -q "$board_serving" "$1" 2>/dev/null && return 0
    servers_gone "$2" && return 2
    return 1
}

board_verify() {
    local name=$1
    shift
    "$zirks_board" verify --create --hold-top 0 --db "$board_db" "$@" >"$servers_tmp/$name.log" 2>&1 &
    local pid=$!
    servers_track "$pid" "$name"
    printf -v "${name}_pid" %s "$pid"
}

board_sql() {
    if [[ $board_kind == sqlite ]]; then
        sqlite3 -bail -batch "$board_db" "$1"
    else
        postgres_sql "$1" "${board_db##*/}"
    fi
}

# Waits up to SECONDS until each worker NAME (started with --stop-after-claim
# $servers_tmp/NAME.held) has written that file and stopped itself: it holds the games the
# file names, and judges none until it is continued (SIGCONT).
board_wait_held() {
    local seconds=$1
    shift
    servers_wait "$seconds" "$* (zirks-board verify) to claim games and stop" board_all_hold "$@"
}

board_all_hold() {
    local name pid_var status
    for name in "$@"; do
        pid_var=${name}_pid
        status=0
        board_holds "$servers_tmp/$name.held" "${!pid_var}" || status=$?
        [[ $status -eq 0 ]] || return "$status"
    done
}

board_holds() {
    # The third field of /proc/PID/stat is the process's state: T when stopped by a
    # signal, Z when it has ended and is not yet reaped.
    local stat
    { stat=$(<"/proc/$2/stat"); } 2>/dev/null || return 2
    stat=${stat##*) }
    stat=${stat%% *}
    [[ $stat != Z ]] || return 2
    [[ -s $1 && $stat == T ]]
}

# Every stored game as "GAME|DIGEST|BYTES", in hexadecimal, for scale_load.py check.
board_dump() {
    if [[ $board_kind == sqlite ]]; then
        board_sql "SELECT g.id, lower(hex(g.digest)), lower(hex(r.bytes)) FROM games g
                   JOIN recordings r ON r.game = g.id" >"$1"
    else
        board_sql "SELECT g.id, encode(g.digest, 'hex'), encode(r.bytes, 'hex') FROM games g
                   JOIN recordings r ON r.game = g.id" >"$1"
    fi
}

# Every acknowledged game stored with its bytes, once.
board_check() {
    board_dump "$servers_tmp/stored"
    python3 "$(dirname "${BASH_SOURCE[0]}")/scale_load.py" check "$@" --stored "$servers_tmp/stored"
}

