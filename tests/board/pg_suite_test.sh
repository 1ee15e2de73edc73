#!/usr/bin/env bash
# Runs a board test program with its boards in PostgreSQL: a server of the test's own on
# 127.0.0.1, its URL in ZIRKS_BOARD_TEST_DB, stopped at the end.
#
# Usage: pg_suite_test.sh TEST_PROGRAM [ARGS…]
set -euo pipefail
here=$(dirname "$0")
source "$here/servers.sh"
servers_begin
postgres_start
ZIRKS_BOARD_TEST_DB=$postgres_url "$@"
# The program kept its boards here, not in a file of its own.
players=$(postgres_sql 'SELECT count(*) FROM players' 2>/dev/null || echo 0)
[[ $players -gt 0 ]] || fail "$1 left no player in PostgreSQL: it did not use ZIRKS_BOARD_TEST_DB"
echo "the boards were kept in PostgreSQL: $players players"
