/*
 * Gathers figures about the board and writes them as text in the Prometheus format. Judged adds up
 * verdicts and replay times in memory, while Text reads the game counts from the store and keeps
 * them for keep_ so that frequent scrapes do not each query it. The two sets have a mutex each,
 * and Text never holds both at once.
 */
#include "board/BoardFigures.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace zirks::board {

namespace {

// The format wants these two lines ahead of a metric's samples, so this is called once for each
// name, before its first value.
void Head(std::ostringstream& out, const char* name, const char* type, const char* help) {
    out << "# HELP " << name << " " << help << "\n# TYPE " << name << " " << type << "\n";
}

} // namespace

// The store and the board are kept by reference and must outlive this object.
BoardFigures::BoardFigures(Storage& store, const Board& board, std::function<TimeMs()> now,
                           std::chrono::milliseconds keep)
    : store_(store), board_(board), now_(std::move(now)), keep_(keep) {}

void BoardFigures::Judged(Verdict what, double seconds) {
    std::lock_guard lock(judgedMutex_);
    // Whatever is not Counted is added to the refused, so this is to be called only with a final
    // verdict.
    ++(what == Verdict::Counted ? counted_ : refused_);
    // One replay raises every bucket whose bound it does not exceed: with bounds of 1, 5 and 10, a
    // replay of 3 seconds would raise the last two. The buckets are thus cumulative already, as
    // the format requires, and Text prints them without summing.
    for (std::size_t i = 0; i < Bounds.size(); ++i)
        if (seconds <= Bounds[i])
            ++below_[i];
    ++replays_;
    seconds_ += seconds;
}

std::string BoardFigures::Text() {
    std::ostringstream out;
    std::optional<Stored> stored;
    {
        // Held while the store is read, so scrapes that arrive together wait for one read instead
        // of each making their own.
        std::lock_guard lock(storedMutex_);
        // The age of the kept figures is measured on the steady clock, which a change of the
        // system time does not move; now_ serves for the times of games.
        const auto now = std::chrono::steady_clock::now();
        if (!stored_ || now - read_ >= keep_) {
            // A store that fails leaves its figures out of this scrape (the failure shows in
            // the counter below and at /readyz); the next scrape asks again.
            try {
                // Filled apart and assigned only when all three reads have succeeded, so figures
                // of a failed read are never mixed with older ones.
                Stored fresh;
                fresh.Counts = store_.CountGames();
                fresh.Queued = store_.QueuedCount();
                fresh.OldestUnclaimed = store_.OldestUnclaimed(now_());
                stored_ = fresh;
                read_ = now;
            } catch (const std::exception&) {
                stored_.reset();
            }
        }
        // Copied under the lock, so that the text below is written without holding up other
        // scrapes.
        stored = stored_;
    }
    if (stored) {
        Head(out, "zirks_board_queued_games", "gauge", "Games waiting for a verdict.");
        out << "zirks_board_queued_games " << stored->Queued << "\n";
        Head(out, "zirks_board_oldest_unclaimed_seconds", "gauge",
             "Seconds the oldest queued game no verifier holds has waited (0: none waits).");
        // Worked out at each scrape from when the game came, so that it grows between reads.
        const TimeMs waited =
            stored->OldestUnclaimed ? std::max<TimeMs>(0, now_() - *stored->OldestUnclaimed) : 0;
        out << "zirks_board_oldest_unclaimed_seconds " << static_cast<double>(waited) / 1000
            << "\n";
        Head(out, "zirks_board_games", "gauge", "Games stored, by state.");
        const std::pair<const char*, std::int64_t> states[] = {{"counted", stored->Counts.Counted},
                                                               {"refused", stored->Counts.Refused},
                                                               {"queued", stored->Counts.Queued},
                                                               {"held", stored->Counts.Held}};
        for (const auto& [state, count] : states)
            out << "zirks_board_games{state=\"" << state << "\"} " << count << "\n";
    }
    Head(out, "zirks_board_store_failures_total", "counter",
         "Answers of 503 because the store failed.");
    out << "zirks_board_store_failures_total " << board_.StoreFailures() << "\n";

    // Held to the end, so the buckets, the sum and the count all describe the same replays even
    // while verdicts come in.
    std::lock_guard lock(judgedMutex_);
    Head(out, "zirks_board_verdicts_total", "counter",
         "Verdicts this process's verification threads stored, by kind.");
    out << "zirks_board_verdicts_total{verdict=\"counted\"} " << counted_ << "\n";
    out << "zirks_board_verdicts_total{verdict=\"refused\"} " << refused_ << "\n";
    Head(out, "zirks_board_verify_seconds", "histogram",
         "Seconds one replay took in this process's verification threads.");
    for (std::size_t i = 0; i < Bounds.size(); ++i)
        out << "zirks_board_verify_seconds_bucket{le=\"" << Bounds[i] << "\"} " << below_[i]
            << "\n";
    // The last bucket has no bound and so must equal the count below; it also takes in the replays
    // longer than the highest bound.
    out << "zirks_board_verify_seconds_bucket{le=\"+Inf\"} " << replays_ << "\n";
    out << "zirks_board_verify_seconds_sum " << seconds_ << "\n";
    out << "zirks_board_verify_seconds_count " << replays_ << "\n";
    return out.str();
}

} // namespace zirks::board
