#include "board/VerifyWorker.h"

#include "base/Quote.h"
#include "board/Process.h"
#include "board/Verifiers.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace zirks::board {

namespace {

// Written beside its final name and renamed, so that a reader never sees half of it.
void WriteHeld(const std::string& path, const std::vector<Id>& games) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        for (const Id game : games)
            out << game << "\n";
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + part);
    }
    std::error_code error;
    std::filesystem::rename(part, path, error);
    if (error)
        throw std::runtime_error("cannot rename " + part + ": " + error.message());
}

} // namespace

std::string VerdictLine(Id game, const Outcome& outcome, double seconds) {
    std::ostringstream line;
    line << UtcNowText() << " game " << game << ": " << VerdictName(outcome.What);
    if (outcome.What == Verdict::Counted) {
        line << ", score " << outcome.Score << ", level " << outcome.Level;
    } else {
        // A reason may quote the recording: never a byte that would move the terminal of
        // whoever reads the log.
        line << ": " << base::Printable(outcome.Reason);
    }
    line << " (replay " << std::llround(seconds * 1000) << " ms)";
    return line.str();
}

void RunVerifyWorker(Storage& store, const VerifyWorkerOptions& options, std::ostream& log) {
    std::mutex logged;
    // Trouble is told when it begins and when it changes, not on every round while the
    // database is away.
    std::string trouble;
    std::atomic<bool> claimedOnce = false;
    {
        Verifiers verifiers(
            store, options.Limits, SystemNow, options.Threads, WorkerName(), options.LeaseMs,
            [&](Id game, const Outcome& outcome, double seconds) {
                const std::string line = VerdictLine(game, outcome, seconds);
                std::lock_guard lock(logged);
                trouble.clear();
                log << line << std::endl;
            },
            [&](const std::string& what) {
                std::lock_guard lock(logged);
                if (what != trouble) {
                    trouble = what;
                    log << "trouble: " << base::Printable(what) << std::endl;
                }
            },
            [&](const std::vector<Id>& games) {
                if (options.StopAfterClaim.empty() || claimedOnce.exchange(true))
                    return;
                WriteHeld(options.StopAfterClaim, games);
                {
                    std::lock_guard lock(logged);
                    log << "holding " << (games.size() == 1 ? "game" : "games");
                    for (const Id game : games)
                        log << " " << game;
                    log << ": stopped until continued" << std::endl;
                }
                // Raised on this thread, not sent to the process: another thread might take
                // a signal sent to the process while this one went on to judge its games.
                // Every thread stops where it is, until SIGCONT.
                std::raise(SIGSTOP);
            });
        const int received = WaitForStopSignal();
        std::lock_guard lock(logged);
        log << "stopping on signal " << received << " after the games in hand" << std::endl;
    }
}

} // namespace zirks::board
