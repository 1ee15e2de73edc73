#!/bin/bash
# zirks-sim's outputs for the committed key scripts and for bot games at several levels
# and clocks, compared byte for byte with the fingerprints the program gave when they
# were last reviewed: a change around the game must leave every one of them as it was.
#
#   sim_outputs.sh ZIRKS_SIM            compare with tests/sim/outputs.sha256
#   sim_outputs.sh --write ZIRKS_SIM    write that file again (review the diff)
#
# A recording holds the day it was made; its date is masked before it is fingerprinted
# (its program version is not: a new version writes this file again).
set -euo pipefail

write=0
if [[ ${1:-} == --write ]]; then
    write=1
    shift
fi
sim=$(realpath "${1:?usage: sim_outputs.sh [--write] ZIRKS_SIM}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fixtures=$here/../fixtures
expected=$here/outputs.sha256

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
actual=$work/fingerprints

# The date field of a recording's header: after the magic, version, flags, level and
# the start time (a varint), a length byte and the date itself.
mask_date() {
    python3 - "$1" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
at = 8 + 3
while data[at] & 0x80:
    at += 1
at += 1
length = data[at]
data[at + 1:at + 1 + length] = b'D' * length
open(path, 'wb').write(bytes(data))
PY
}

# One case: a name and zirks-sim's arguments, run in a folder of its own (files it reads
# are named relative to it, as its messages name them); every file it writes, its standard output,
# its messages and its exit status are fingerprinted.
run() {
    local name=$1
    shift
    local dir=$work/$name
    mkdir -p "$dir"
    local status=0
    (cd "$dir" && "$sim" "$@" >stdout 2>stderr) || status=$?
    echo "$status" >"$dir/status"
    [[ -f $dir/game.zrec ]] && mask_date "$dir/game.zrec"
    local file
    for file in $(cd "$dir" && ls | LC_ALL=C sort); do
        printf '%s  %s/%s\n' "$(sha256sum <"$dir/$file" | cut -d' ' -f1)" "$name" "$file"
    done >>"$actual"
}

outputs=(--dump dump.json --trace trace.jsonl --screenshot shot.png)
for script in level1-cleared steering; do
    run "keys-$script" --keys "$fixtures/game/$script.keys" "${outputs[@]}" --record game.zrec
    run "replay-$script" --replay "../keys-$script/game.zrec" "${outputs[@]}"
done
run keys-midnight --clock 23:59:58.50 --keys "$fixtures/game/steering.keys" "${outputs[@]}"
run keys-level7 --level 7 --keys "$fixtures/game/level1-cleared.keys" --dump dump.json
for game in "1 00:00:00.00 120" "4 12:00:00.00 120" "10 23:59:50.00 90" "17 06:30:00.00 60" \
    "25 18:45:12.34 60" "32 12:00:00.00 45"; do
    read -r level clock seconds <<<"$game"
    run "bot-$level-${clock//:/}" --bot --level "$level" --clock "$clock" \
        --max-seconds "$seconds" "${outputs[@]}" --record game.zrec
done
run replay-bot-10 --replay ../bot-10-235950.00/game.zrec "${outputs[@]}"
# A recording that stops in the middle, and one the game departs from.
mkdir "$work/damaged"
head -c 2000 "$work/bot-4-120000.00/game.zrec" >"$work/damaged/cut.zrec"
run replay-cut --replay ../damaged/cut.zrec --dump dump.json --trace trace.jsonl
python3 - "$work/bot-1-000000.00/game.zrec" "$work/damaged/departs.zrec" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[-40] ^= 0x01
open(sys.argv[2], 'wb').write(bytes(data))
PY
run replay-departs --replay ../damaged/departs.zrec --dump dump.json
# What the options refuse.
run bad-level --level 33 --dump dump.json
run bad-clock --clock 25:00:00.00 --dump dump.json
run bad-seconds --max-seconds -1 --dump dump.json

if ((write)); then
    cp "$actual" "$expected"
    echo "wrote $expected ($(wc -l <"$expected") fingerprints)"
    exit 0
fi
if ! diff -u "$expected" "$actual"; then
    echo "zirks-sim's outputs differ from $expected (lines with + are today's)" >&2
    exit 1
fi
echo "all $(wc -l <"$expected") outputs as before"
