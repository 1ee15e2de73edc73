#!/usr/bin/env bash
# The window's replay viewer and the recorded time (a private Xvfb): a recording's long
# pause replays with PAUSED on show; with --strict, a replay stopped before the
# recording's end exits 1; a file whose time marks jump ahead of the game's clock is
# refused, with the byte, before the window opens. Skips (status 77) without Xvfb.
#
# Usage: zirks_replay_window_test.sh ZIRKS ZIRKS_SIM PICTURE X11_PROBE
set -euo pipefail
zirks=$1
sim=$2
picture=$3
x11_probe=$4
wayland_keys=
unset SDL_RENDER_DRIVER SDL_VIDEODRIVER
source "$(dirname "$0")/window_session.sh"
session_start x11

# "PAUSED" in its frame in the middle of the bottle.
paused=("127,91 ffffff" "128,91 000000")

# A game paused for ten minutes two seconds in, as the simulator plays it.
printf '2 pause\n602 space\n604 esc\n' >"$work/paused.keys"
"$sim" --keys "$work/paused.keys" --record "$work/paused.zrec" >/dev/null ||
    fail "zirks-sim did not record the paused game"

start_zirks --replay "$work/paused.zrec" --strict
expect_colours "the recording's pause replays as a pause" "${paused[@]}"
press Escape
expect_exit 1 "Esc with --strict before the recording's end"
grep -q "^zirks: $work/paused.zrec: the replay was stopped .* in, before the recording's end$" "$work/zirks.log" ||
    fail "a replay stopped with --strict does not say so"
echo "ok: with --strict a replay stopped before its end exits 1 and says so"
for ending in TERM close; do
    start_zirks --replay "$work/paused.zrec" --strict
    expect_colours "the pause again" "${paused[@]}"
    if [[ $ending == TERM ]]; then kill -TERM "$zirks_pid"; else close_window; fi
    expect_exit 1 "$ending with --strict before the recording's end"
done
start_zirks --replay "$work/paused.zrec"
expect_colours "the pause, without --strict" "${paused[@]}"
press Escape
expect_exit 0 "Esc without --strict"

# A mark 100 hours in, the clock standing still: a replay would wait for it. Header
# (level 1, midnight, empty texts), a poll, a clock read, marks at 1 s and 100 h, a poll
# and a clock read that has not moved.
printf 'ZIRKSREC\001\000\001\000\000\000\000\021\001\041\000\001\001\350\007\001\200\324\324\253\001\021\001\041\000\001' >"$work/jump.zrec"
status=0
"$zirks" --replay "$work/jump.zrec" --speed 16 >"$work/jump.log" 2>&1 || status=$?
[[ $status -eq 2 ]] || fail "zirks --replay of a mark 100 hours in exits with $status"
grep -q "^zirks: .*byte 23: the recorded time jumps to 100 h 0 min 0.0 s, ahead of the game's clock" "$work/jump.log" ||
    fail "zirks --replay of a mark 100 hours in says: $(cat "$work/jump.log")"
echo "ok: a time mark ahead of the game's clock is refused with its byte"

# The last mark of a file cut short (a game killed in a pause) is no later than the file,
# however far it jumps: here the paused game's recording cut at the mark after its pause,
# that mark made 2^62 - 1 ms, where the wait once overflowed and nothing waited. It
# replays as a pause, and Esc stops it.
python3 - "$work/paused.zrec" "$work/far.zrec" <<'CUT' || fail "no mark after the pause in the paused game's recording"
import sys
data = open(sys.argv[1], "rb").read()
def varint(at):
    value, shift = 0, 0
    while at < len(data):
        value |= (data[at] & 0x7F) << shift
        shift += 7
        at += 1
        if data[at - 1] < 0x80:
            return value
    return None
# A time record (tag 1) of a time just after the pause, which ends 602 s in.
at = next(i for i in range(40, len(data)) if data[i] == 1 and 601000 <= (varint(i + 1) or 0) <= 604000)
far = (1 << 62) - 1
encoded = bytearray()
while True:
    encoded.append((far & 0x7F) | (0x80 if far >= 0x80 else 0))
    far >>= 7
    if not far:
        break
open(sys.argv[2], "wb").write(data[:at] + b"\x01" + bytes(encoded))
CUT
start_zirks --replay "$work/far.zrec" --speed 16
expect_colours "a mark 2^62 - 1 ms in waits as a pause" "${paused[@]}"
press Escape
expect_exit 0 "Esc in the pause of a mark 2^62 - 1 ms in"
