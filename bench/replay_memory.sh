#!/usr/bin/env bash
# What a replay costs per file size: the peak memory (resident set) and the time of
# zirks-sim --replay, for genuine recordings of the computer player (1, 10 and 60 virtual
# minutes) and for files made to cost the most memory a recording can: key presses only,
# two bytes each, and no clock answer, so that the replayer reads the whole file ahead
# for the clock the game asks first. Optionally the same files through a second
# zirks-sim (an older build) in the same run, to compare as ratios.
#
# Usage: [ZIRKS_REPLAY_MB="1 4 16 64"] bench/replay_memory.sh [BUILD_DIR] [OTHER_ZIRKS_SIM]
# (default build/release)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(bench_build_dir "${1:-}")
other=${2:-}
work=$(mktemp -d)
bench_cleanups+=("rm -rf $work")
sim=$build/src/app/zirks-sim
# The sizes of the read-ahead files, in MB.
sizes=${ZIRKS_REPLAY_MB:-1 4 16 64}

# Key presses, a time mark every 25,000 (a second of recorded time: half what a second may
# hold), until the file is MB megabytes.
read_ahead_file() { # MB, path
    python3 - "$1" "$2" <<'PY'
import sys
size = int(sys.argv[1]) << 20
def varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append(v & 0x7F | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)
head = b'ZIRKSREC' + bytes([1, 0, 1]) + varint(43200000) + b'\x00' + b'\x05' + b'1.0.0' + b'\x09simulator'
second = b'\x12x\x12y' * 12500
out = bytearray(head)
ms = 0
while len(out) < size:
    out += second
    ms += 1000
    out += b'\x01' + varint(ms)
open(sys.argv[2], 'wb').write(out)
PY
}

measure() { # label, zirks-sim, file
    local bytes peak seconds
    bytes=$(stat -c %s "$3")
    /usr/bin/time -f '%M %e' -o "$work/time" "$2" --replay "$3" >/dev/null 2>&1 || true
    read -r peak seconds <"$work/time"
    awk -v label="$1" -v b="$bytes" -v p="$peak" -v s="$seconds" 'BEGIN {
        printf "%-44s %9.2f MB file  %9.1f MB peak  %6.1f x file  %6.2f s\n",
               label, b / 1048576, p / 1024, p * 1024 / b, s }'
}

for minutes in 1 10 60; do
    "$sim" --bot --max-seconds $((minutes * 60)) --record "$work/bot$minutes.zrec"
done
for mb in $sizes; do
    read_ahead_file "$mb" "$work/ahead$mb.zrec"
done

for program in "$sim" ${other:+"$other"}; do
    echo "-- $program"
    for minutes in 1 10 60; do
        measure "bot game, $minutes virtual min" "$program" "$work/bot$minutes.zrec"
    done
    for mb in $sizes; do
        measure "key presses only, read ahead whole" "$program" "$work/ahead$mb.zrec"
    done
done
