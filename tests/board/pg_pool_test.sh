#!/usr/bin/env bash
# Runs the pool's tests against a PostgreSQL server of the test's own on 127.0.0.1, its URL
# in ZIRKS_BOARD_TEST_DB, stopped at the end.
#
# Usage: pg_pool_test.sh TEST_PROGRAM
set -euo pipefail
here=$(dirname "$0")
source "$here/servers.sh"
servers_begin
postgres_start
ZIRKS_BOARD_TEST_DB=$postgres_url "$@"
