#pragma once
// `zirks-board verify`: verification in a process of its own, so that re-playing games
// scales out over machines. Its threads claim queued games from the shared store with a
// lease, re-play them and store the verdicts; a worker that dies holds its games only
// until their leases run out, and then another claims them.

#include "board/Storage.h"
#include "board/Verifiers.h"
#include "board/Verify.h"

#include <iosfwd>
#include <string>

namespace zirks::board {

struct VerifyWorkerOptions {
    int Threads = 1;
    // How long a claimed game is this worker's to judge: far more than a replay's
    // processor limit, so that only a worker that died loses its games to another.
    TimeMs LeaseMs = DefaultLease;
    VerifyLimits Limits;
    // For tests: once the first claim is stored, the numbers of the games claimed are
    // written to this file (one a line, the file whole when it appears) and the process
    // stops itself (SIGSTOP), holding them, until it is continued (SIGCONT) or killed. A
    // test then knows what the worker holds, however fast it judges.
    std::string StopAfterClaim;
};

// A verdict as the log tells it, one line without its end: the time now (UTC, ISO 8601 to
// the millisecond), the game, its verdict and how long the replay took, e.g.
// "2027-01-03T15:04:05.123Z game 7: counted, score 1200, level 3 (replay 412 ms)".
std::string VerdictLine(Id game, const Outcome& outcome, double seconds);

// Verifies until SIGTERM, SIGINT or SIGHUP, then finishes the games in hand and returns.
// Each verdict is told on `log` as one line; so is trouble with the store, once until the
// store answers again. The caller blocks those signals in every thread before calling
// (BlockStopSignals, board/Process.h) so that only this call receives them.
void RunVerifyWorker(Storage& store, const VerifyWorkerOptions& options, std::ostream& log);

} // namespace zirks::board
