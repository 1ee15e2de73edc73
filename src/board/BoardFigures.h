#pragma once
// The board's own figures for /metrics, beside the HTTP ones: the queue and the games
// stored by state (read from the store at most every few seconds, so that scrapes cost
// little however many games there are), the answers the store failed, and the verdicts
// this process's verification threads gave with the time each replay took.

#include "board/Board.h"
#include "board/Storage.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zirks::board {

class BoardFigures {
public:
    // The store's figures are read again once `keep` has passed since the last read.
    BoardFigures(Storage& store, const Board& board, std::function<TimeMs()> now,
                 std::chrono::milliseconds keep = std::chrono::seconds(5));

    // A verdict one of this process's threads stored, and the seconds its replay took.
    void Judged(Verdict what, double seconds);

    // The figures in the text exposition format, every name beginning zirks_board_.
    std::string Text();

private:
    static constexpr std::array<double, 11> Bounds = {0.01, 0.05, 0.1, 0.25, 0.5, 1,
                                                      2.5,  5,    10,  30,   60};
    struct Stored {
        Storage::GameCounts Counts;
        std::int64_t Queued = 0;
        std::optional<TimeMs> OldestUnclaimed;
    };

    Storage& store_;
    const Board& board_;
    std::function<TimeMs()> now_;
    std::chrono::milliseconds keep_;

    std::mutex storedMutex_;
    std::optional<Stored> stored_;
    std::chrono::steady_clock::time_point read_;

    std::mutex judgedMutex_;
    std::int64_t counted_ = 0;
    std::int64_t refused_ = 0;
    std::array<std::int64_t, Bounds.size()> below_{};
    std::int64_t replays_ = 0;
    double seconds_ = 0;
};

} // namespace zirks::board
