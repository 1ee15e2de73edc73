#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the game: zirks-sim plays a few
# capsules from a key script and writes its final screen, which is then shown the way the
# window shows it (each pixel 1.2 times as tall as wide) at 960 x 720.
#
# Usage: bench/docs_screenshot.sh [BUILD_DIR]   (default build/release)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(bench_build_dir "${1:-}")
work=$(mktemp -d)
bench_cleanups+=("rm -rf $work")

cat >"$work/moves.keys" <<'KEYS'
# a few capsules spread over the bottle, the last one still falling
0.4 Left
0.5 Left
0.6 Left
0.7 Down
7.0 Right
7.1 Right
7.2 Right
7.3 Up
7.4 Down
14.0 Left
14.1 Up
14.2 Down
21.0 Right
21.1 Down
28.0 Left
28.1 Left
KEYS
"$build/src/app/zirks-sim" --keys "$work/moves.keys" --max-seconds 29.5 \
    --screenshot "$work/screen.png"
convert "$work/screen.png" -filter point -resize '960x720!' -strip "$source_dir/docs/screenshot.png"
echo "wrote $source_dir/docs/screenshot.png"
