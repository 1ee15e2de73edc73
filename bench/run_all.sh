#!/usr/bin/env bash
# Every benchmark, one after the other, each printing its figures; what bench/README.md
# records. Build with optimisation first, e.g.
#   cmake --preset release && cmake --build --preset release
#
# Usage: bench/run_all.sh [BUILD_DIR]   (default build/release)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(bench_build_dir "${1:-}")

echo "machine: $(machine_line)"
echo "build: $build ($(grep -m1 '^CMAKE_BUILD_TYPE:' "$build/CMakeCache.txt" | cut -d= -f2))"
echo

echo "== the game's inner costs (Google Benchmark)"
"$build/bench/GameCosts" --benchmark_min_time=1 2>&1 | grep -v 'Library was built as DEBUG'
echo

echo "== zirks under Xvfb: CPU and peak memory"
"$bench_dir/zirks_cpu.sh" "$build"
"$bench_dir/zirks_idle_systems.sh" "$build"
echo

echo "== zirks under Xvfb: first frame and key press latency"
"$bench_dir/zirks_latency.sh" "$build"
echo

echo "== recordings: the window's CPU while recording, and their size"
"$bench_dir/recording.sh" "$build"
echo

echo "== replays: peak memory and time per file size"
"$bench_dir/replay_memory.sh" "$build"
echo

echo "== zirks-sim speed"
"$bench_dir/sim_speed.sh" "$build"

# The computer player's games, where that benchmark is built.
if [[ -x $build/bench/BotGames ]]; then
    echo
    echo "== the computer player's games"
    "$build/bench/BotGames"
fi

# The score board on loopback: ingest, verdicts, verifying, the database's size.
if [[ -x $build/bench/board/BoardLoad ]]; then
    echo
    echo "== the score board"
    "$build/bench/board/BoardLoad" "$build/src/app/zirks-board" 1000 32
    echo
    echo "== the score board, 512 connections"
    "$build/bench/board/BoardLoad" "$build/src/app/zirks-board" 2000 512 | grep '^ingest'
    echo
    echo "== the score board under hostile traffic"
    python3 "$bench_dir/board/hostile_load.py" "$build/src/app/zirks-board"
fi

# The browser edition, where it is built and the browser tests have installed their packages.
if [[ -f $bench_dir/../build/web/site/index.html && -d $bench_dir/../tests/web/node_modules ]]; then
    echo
    echo "== the browser edition in headless Chromium"
    node "$bench_dir/web.mjs"
fi
