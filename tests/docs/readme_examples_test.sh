#!/usr/bin/env bash
# Runs the shell examples of the README's simulator section as a reader would, right after
# scripts/play: in a fresh folder laid out like the source tree, whose
# build/release/src/app is this build's programs. Every example must succeed and leave
# what it promises.
#
# Usage: readme_examples_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir=${1:?usage: readme_examples_test.sh SOURCE_DIR BUILD_DIR}
build_dir=${2:?usage: readme_examples_test.sh SOURCE_DIR BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The examples find the programs where scripts/play builds them, so it must build both.
build_line=$(grep -E '^cmake --build --preset release' "$source_dir/scripts/play") ||
    { echo "FAIL: scripts/play builds nothing with the release preset" >&2; exit 1; }
for target in zirks zirks-sim; do
    grep -Eq -- "--target( [^ ]+)* $target( |$)" <<<"$build_line" ||
        fail "scripts/play does not build $target: $build_line"
done

# The sh blocks between "## The simulator" and the next section, in order.
awk '/^## The simulator/ { inside = 1; next }
     /^## / { inside = 0 }
     inside && /^```sh$/ { code = 1; next }
     inside && /^```$/ { code = 0; next }
     inside && code' "$source_dir/README.md" >"$work/examples.sh"
[[ -s $work/examples.sh ]] || { echo "FAIL: no sh examples in the README's simulator section" >&2; exit 1; }
echo "== the examples"
cat "$work/examples.sh"

tree=$work/tree
mkdir -p "$tree/build/release/src"
ln -s "$build_dir/src/app" "$tree/build/release/src/app"
status=0
(cd "$tree" && bash -euo pipefail "$work/examples.sh") \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
echo "== what they printed"
cat "$work/out.txt"
[[ -s $work/err.txt ]] && { echo "== on standard error"; cat "$work/err.txt"; }
[[ $status -eq 0 ]] || { echo "FAIL: the examples exited $status" >&2; exit 1; }

# What each example promises.
[[ -f $tree/moves.txt ]] || fail "no moves.txt"
[[ $(file -b "$tree/shot.png" 2>/dev/null) == "PNG image data, 320 x 200,"* ]] ||
    fail "shot.png is not a 320 x 200 PNG: $(file -b "$tree/shot.png" 2>&1)"
[[ -s $tree/trace.jsonl ]] || fail "trace.jsonl is empty"
while IFS= read -r line; do
    [[ $line == '{"ms":'*'"linkGrid":'*'}' ]] || fail "trace line is not a state: $line"
done <"$tree/trace.jsonl"
# The two --dump - examples: the script ends on Esc, the computer player on the time limit.
grep -q '"end": *"esc"' "$work/out.txt" || fail "no dump of the scripted game ending on Esc"
grep -q '"end": *"time-limit"' "$work/out.txt" || fail "no dump of the computer player's game"

[[ $failures -eq 0 ]] || { echo "$failures failure(s)" >&2; exit 1; }
echo "the README's simulator examples work as written"
