#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the game: zirks-sim plays a few
# capsules of level 6 from a key script and writes its final screen, which is then shown
# the way the window shows it (each pixel 1.2 times as tall as wide) at 960 x 720.
#
# Usage: bench/docs_screenshot.sh [BUILD_DIR]   (default build/release)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(bench_build_dir "${1:-}")
work=$(mktemp -d)
bench_cleanups+=("rm -rf $work")

cat >"$work/moves.keys" <<'KEYS'
# six capsules laid across the bottle and dropped, the seventh still falling
0.30 Left
0.35 Left
0.40 Left
0.60 Down
1.50 Right
1.55 Right
1.60 Right
1.80 Down
2.70 Left
2.75 Up
3.00 Down
3.90 Right
3.95 Up
4.20 Down
5.10 Left
5.15 Left
5.40 Down
6.30 Right
6.35 Right
6.60 Down
7.50 Up
KEYS
# Level 6, for a bottle with zirks of every colour.
"$build/src/app/zirks-sim" --level 6 --keys "$work/moves.keys" --max-seconds 8.4 \
    --screenshot "$work/screen.png"
convert "$work/screen.png" -filter point -resize '960x720!' -strip "$source_dir/docs/screenshot.png"
echo "wrote $source_dir/docs/screenshot.png"
