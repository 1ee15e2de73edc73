#pragma once
// What a board's process asks of the system, in one place for `serve` and `verify`: the
// time, the name its leases go under, and the signals that stop it cleanly.

#include "board/Storage.h"

#include <string>

namespace zirks::board {

// Milliseconds since the epoch, by the system's clock.
TimeMs SystemNow();

// The system's time now, in UTC to the millisecond ("2027-01-03T15:04:05.123Z"), for the
// lines of the logs.
std::string UtcNowText();

// The name a process holds its leases under: the machine and the process, unique among
// the processes of a board.
std::string WorkerName();

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread and every thread it starts from
// now on, so that only WaitForStopSignal takes them. Call it before any thread starts.
void BlockStopSignals();

// Waits for one of the stopping signals; gives its number.
int WaitForStopSignal();

} // namespace zirks::board
