#!/usr/bin/env bash
# The soak: 200 whole games of the computer player under AddressSanitizer and
# UndefinedBehaviorSanitizer, every invariant checked at every landing and at each end,
# starting at levels 1 to 32 and at times spread over the day, every tenth just before
# midnight. Builds its own sanitized tree with the benchmarks (build/soak) unless given
# one. The bot plays without its look at the next capsule (Lookahead=0, as in the
# fuzzer): its games end in a few levels instead of nearly all completing level 32, so
# 200 whole games fit in about half an hour on four cores; ZIRKS_BOT_WEIGHTS overrides.
# Prints the games' figures and the wall time; exits non-zero on any finding.
#
# Usage: bench/soak.sh [BUILD_DIR] [GAMES] [THREADS]   (default build/soak 200 4)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/soak}
games=${2:-200}
threads=${3:-4}
if [[ ! -x $build/bench/BotGames ]]; then
    cmake --preset asan -B "$build" -DZIRKS_BENCH=ON -DZIRKS_TESTS=OFF >/dev/null
    cmake --build "$build" --target BotGames
fi
grep -q '^ZIRKS_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" ||
    { echo "soak: $build is not a sanitized build" >&2; exit 2; }
start=$(date +%s)
ZIRKS_BOT_WEIGHTS=${ZIRKS_BOT_WEIGHTS:-Lookahead=0} "$build/bench/BotGames" --games "$games" --threads "$threads" --soak --check
echo "soak: $games games in $(( $(date +%s) - start )) s wall, no sanitizer report, no broken invariant"
