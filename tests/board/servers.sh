# Real servers for the board's tests, sourced by a test script: a PostgreSQL 15 server and
# nginx, each in a folder of its own under the test's temporary folder, listening on
# 127.0.0.1 only, run as an unprivileged user (both refuse or discourage root), and stopped
# when the test ends however it ends. Every server is a child of the test's shell (none is
# left to daemonise), so a test runner that kills the test's process tree stops them too.
#
#   source servers.sh
#   servers_begin                 # the temporary folder $servers_tmp, the trap
#   postgres_start                # $postgres_url (no password in it: see $PGPASSFILE)
#   nginx_start PORT_A PORT_B     # $nginx_port, proxying to 127.0.0.1:PORT_A and PORT_B
#   servers_track PID NAME        # any other process to stop at the end (SIGKILL after 10 s)
#   servers_wait S WHAT COMMAND…  # waits up to S seconds until COMMAND succeeds
#   fail REASON                   # ends the test; REASON is its last line, after the logs
#
# The password of the database is made afresh for each run and reaches the clients through
# a password file ($PGPASSFILE), never on a command line that `ps` would show.

servers_tmp=
servers_pids=()
servers_signals=()
servers_mounts=()
# Why the test failed, said last: its own reason, what it waited for in vain, or the
# command that failed.
servers_failure=
source "$(dirname "${BASH_SOURCE[0]}")/../reachable_tmp.sh"

servers_missed=()
servers_failed_command=

# The user the servers run as: when the test runs as root (as CI does), the "nobody" user;
# otherwise the test's own user. A prefix of the command, so that a server started in the
# background is the process $! names (setpriv becomes it).
servers_as=()
if [[ $(id -u) -eq 0 ]]; then
    servers_as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi

servers_give() {
    if [[ $(id -u) -eq 0 ]]; then
        chown -R 65534:65534 "$@"
    fi
}

servers_begin() {
    servers_tmp=$(mktemp -d "$(reachable_tmp)/zirks-board.XXXXXX")
    chmod 755 "$servers_tmp"
    trap servers_end EXIT
    # A command that fails where nothing tests it ends the test (set -e); it is named as the
    # reason, in a function too (set -E).
    set -E
    trap 'servers_failed_command="${BASH_SOURCE[0]##*/} line $LINENO: $BASH_COMMAND (status $?)"' ERR
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

servers_track() {
    servers_pids+=("$1")
    servers_signals+=("${3:-TERM}")
}

# Hundredths of a second since the machine started, for deadlines: a clock that is never
# set back.
servers_now() {
    local up rest
    read -r up rest </proc/uptime
    echo $((10#${up/./}))
}

# Waits until COMMAND… succeeds (status 0), looking again every tenth of a second, for at
# most SECONDS. A status of 2 or more means it never will (the process it waits for has
# died, say): the wait ends at once. On a timeout, "waited SECONDS s for WHAT" is among
# the reasons a failing test gives; the status is COMMAND's last.
servers_wait() {
    local seconds=$1 what=$2
    shift 2
    local until=$(($(servers_now) + seconds * 100)) status=0
    while :; do
        status=0
        "$@" || status=$?
        [[ $status -eq 1 ]] || break
        if (($(servers_now) >= until)); then
            servers_missed+=("waited $seconds s for $what")
            break
        fi
        sleep 0.1
    done
    [[ $status -lt 2 ]] || servers_missed+=("gave up waiting for $what")
    return "$status"
}

servers_gone() {
    ! kill -0 "$1" 2>/dev/null
}

# Stops a process: SIGNAL (SIGTERM unless named), then SIGKILL if it has not ended within
# 10 seconds. A stopped process (SIGSTOP) is continued, so that it takes the signal.
servers_stop_pid() {
    local pid=$1 signal=${2:-TERM}
    kill -"$signal" "$pid" 2>/dev/null || return 0
    kill -CONT "$pid" 2>/dev/null || true
    local until=$(($(servers_now) + 1000))
    while kill -0 "$pid" 2>/dev/null && (($(servers_now) < until)); do
        sleep 0.1
    done
    servers_kill "$pid"
}

# Kills a process at once and reaps it, without the shell's notice that it was killed.
servers_kill() {
    { kill -KILL "$1" && wait "$1"; } 2>/dev/null || true
}

# Ends the test as failed; the reason is said last, after the servers' logs.
fail() {
    servers_failure=$*
    exit 1
}

# Stops everything, the last started first, and removes the temporary folder.
servers_end() {
    local status=$?
    trap - EXIT
    local i
    for ((i = ${#servers_pids[@]} - 1; i >= 0; i--)); do
        servers_stop_pid "${servers_pids[i]}" "${servers_signals[i]}"
    done
    servers_pids=()
    servers_signals=()
    for ((i = ${#servers_mounts[@]} - 1; i >= 0; i--)); do
        umount "${servers_mounts[i]}" 2>/dev/null || umount -l "${servers_mounts[i]}" || true
    done
    servers_mounts=()
    if [[ -n $servers_tmp && -d $servers_tmp ]]; then
        if [[ $status -ne 0 && $status -ne 77 ]]; then
            servers_show_logs >&2
        fi
        rm -rf "$servers_tmp"
    fi
    if [[ $status -ne 0 && $status -ne 77 ]]; then
        local missed
        for missed in "${servers_missed[@]}"; do
            echo "$missed" >&2
        done
        if [[ -n $servers_failure ]]; then
            echo "FAIL: $servers_failure" >&2
        elif [[ -n $servers_failed_command ]]; then
            echo "FAIL: $servers_failed_command" >&2
        else
            echo "FAIL: exit status $status" >&2
        fi
    fi
    exit "$status"
}

servers_show_logs() {
    local log
    for log in "$servers_tmp"/*.log "$servers_tmp"/*/*.log; do
        [[ -s $log ]] || continue
        echo "--- last lines of ${log#"$servers_tmp"/}"
        servers_said_once <"$log" | tail -n 30
    done
}

# A log with each run of one notice said once, and how many times it came: PostgreSQL
# ends every session with the same line, nginx tells every failed connection. Lines are
# the same notice when they differ only in the time and process they begin with.
servers_said_once() {
    awk '
        function say() { if (count) print last (count > 1 ? "  (" count " times)" : "") }
        {
            key = $0
            # PostgreSQL: "2024-01-02 03:04:05.678 UTC [123] "
            sub(/^[0-9-]+ [0-9:.]+ [A-Z]+ \[[0-9]+\] /, "", key)
            # nginx: "2024/01/02 03:04:05 [error] 12#12: *34 "
            sub(/^[0-9\/]+ [0-9:]+ \[[a-z]+\] [0-9]+#[0-9]+: (\*[0-9]+ )?/, "", key)
            if (count && key == previous) { count++; next }
            say()
            previous = key; last = $0; count = 1
        }
        END { say() }'
}

# A small filesystem of its own (tmpfs, SIZE such as 4m) at DIR, for a test that fills
# it; unmounted at the end. Skips the test (status 77) where mounting is not allowed.
servers_small_disk() {
    local dir=$1 size=$2
    mkdir -p "$dir"
    if ! mount -t tmpfs -o "size=$size,mode=0755" zirks-test "$dir" 2>"$servers_tmp/mount.err"; then
        echo "cannot mount a small filesystem here ($(cat "$servers_tmp/mount.err")): skipped"
        exit 77
    fi
    servers_mounts+=("$dir")
}

# Runs the calling test script again in a mount namespace of its own, so that a
# filesystem it mounts is gone when it ends, however it ends. Skips the test (status 77)
# when the system does not allow it (not root, or a container without the right).
servers_own_mounts() {
    [[ -n ${ZIRKS_OWN_MOUNTS:-} ]] && return 0
    if [[ $(id -u) -ne 0 ]]; then
        echo "mounting a small filesystem needs root: skipped"
        exit 77
    fi
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "no mount namespace of its own here: skipped"
        exit 77
    fi
    ZIRKS_OWN_MOUNTS=1 exec unshare --mount --propagation private -- bash "$0" "$@"
}

# A port nothing listens on now. Another program may take it before the server does; the
# servers are started again on a new port when that happens.
servers_free_port() {
    python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# Waits until something accepts connections on 127.0.0.1:PORT, for at most SECONDS, while
# the process PID lives.
servers_wait_port() {
    local port=$1 pid=$2 seconds=${3:-30}
    servers_wait "$seconds" "a server (process $pid) to accept connections on port $port" \
        servers_accepts "$port" "$pid"
}

servers_accepts() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    servers_gone "$2" && return 2
    return 1
}

servers_need() {
    local tool
    for tool in "$@"; do
        if [[ ! -x $tool ]] && ! command -v "$tool" >/dev/null; then
            echo "$tool is not installed: skipped (scripts/deps test installs it)"
            exit 77
        fi
    done
}

postgres_bin=${ZIRKS_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}

postgres_start() {
    servers_need "$postgres_bin/initdb" "$postgres_bin/postgres" "$postgres_bin/pg_isready" \
        "$postgres_bin/psql" python3
    local dir=$servers_tmp/postgres
    mkdir -p "$dir"
    local password
    password=$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')
    printf '%s\n' "$password" >"$dir/password"
    servers_give "$dir"
    chmod 700 "$dir"
    (cd "$dir" && "${servers_as[@]}" env LC_ALL=C "$postgres_bin/initdb" --pgdata="$dir/data" \
        --username=zirks --auth=scram-sha-256 --pwfile="$dir/password" --encoding=UTF8 \
        --no-instructions >"$dir/initdb.log" 2>&1) || fail "initdb failed"
    # Its log says only how it went, once it has gone well.
    rm -f "$dir/password" "$dir/initdb.log"

    local attempt
    for attempt in 1 2 3; do
        postgres_run "$(servers_free_port)" && break
        [[ $attempt -eq 3 ]] || echo "PostgreSQL did not start, once more" >&2
    done
    [[ -n $postgres_pid ]] || fail "PostgreSQL did not start"
    local port=$postgres_port

    export PGPASSFILE=$servers_tmp/pgpass
    printf '127.0.0.1:%s:*:zirks:%s\n' "$port" "$password" >"$PGPASSFILE"
    chmod 600 "$PGPASSFILE"
    postgres_createdb zirks_board >/dev/null
    postgres_url="postgresql://zirks@127.0.0.1:$port/zirks_board"
}

# Starts the server of $servers_tmp/postgres on PORT and waits until it takes connections.
postgres_run() {
    local port=$1 dir=$servers_tmp/postgres
    "${servers_as[@]}" "$postgres_bin/postgres" -D "$dir/data" -c listen_addresses=127.0.0.1 \
        -c port="$port" -c unix_socket_directories= -c max_connections=200 \
        -c shared_buffers=32MB >>"$dir/server.log" 2>&1 &
    local pid=$!
    postgres_pid=
    if ! servers_wait 30 "PostgreSQL to take connections on port $port" \
        postgres_ready "$port" "$pid"; then
        servers_kill "$pid"
        return 1
    fi
    # SIGINT is PostgreSQL's fast shutdown: it ends the sessions and stops at once (SIGTERM
    # would wait for every client to leave).
    servers_track "$pid" postgres INT
    postgres_pid=$pid
    postgres_port=$port
}

postgres_ready() {
    "$postgres_bin/pg_isready" -q -h 127.0.0.1 -p "$1" && return 0
    servers_gone "$2" && return 2
    return 1
}

# Stops the server (every session ends) and starts it again on its port.
postgres_restart() {
    servers_stop_pid "$postgres_pid" INT
    postgres_run "$postgres_port"
}

# Another database on the same server, for a test that wants a store of its own; prints
# its URL.
postgres_createdb() {
    echo 'CREATE DATABASE :"name";' | "$postgres_bin/psql" -X -q -h 127.0.0.1 \
        -p "$postgres_port" -U zirks -d postgres -v ON_ERROR_STOP=1 -v name="$1" >/dev/null
    echo "postgresql://zirks@127.0.0.1:$postgres_port/$1"
}

postgres_sql() {
    "$postgres_bin/psql" -X -q -t -A -h 127.0.0.1 -p "$postgres_port" -U zirks \
        -d "${2:-zirks_board}" -v ON_ERROR_STOP=1 -c "$1"
}

# nginx in front of two board servers, with a configuration of the test's own.
nginx_start() {
    local nginx=${ZIRKS_NGINX:-/usr/sbin/nginx}
    servers_need "$nginx" python3
    local dir=$servers_tmp/nginx
    mkdir -p "$dir"
    local attempt port pid
    for attempt in 1 2 3; do
        port=$(servers_free_port)
        sed -e "s|@PREFIX@|$dir|g" -e "s|@PORT@|$port|g" -e "s|@UPSTREAM_A@|127.0.0.1:$1|g" \
            -e "s|@UPSTREAM_B@|127.0.0.1:$2|g" "$(dirname "${BASH_SOURCE[0]}")/scale_nginx.conf" \
            >"$dir/nginx.conf"
        servers_give "$dir"
        # The error log named on the command line is the one nginx opens before it reads
        # its configuration (the default is a system folder).
        "${servers_as[@]}" "$nginx" -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" \
            -g 'daemon off;' >"$dir/console.log" 2>&1 &
        pid=$!
        if servers_wait_port "$port" "$pid" 30; then
            break
        fi
        servers_kill "$pid"
        pid=
    done
    [[ -n $pid ]] || fail "nginx did not start"
    servers_track "$pid" nginx
    nginx_pid=$pid
    nginx_port=$port
}
