#pragma once
// The table of the ten best games, one game a line:
//   SCORE LEVEL ENDED START DATE [RECORDING]
// the score, the level reached, how the game ended (blocked, esc, completed, closed), the
// level it started at, the local date and time it ended (YYYY-MM-DDTHH:MM:SS) and, when
// there is one, the file name of its recording beside the table. '#' starts a comment;
// lines may end in CR LF.

#include "saved/Warn.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirks::saved {

constexpr std::size_t BestScoresKept = 10;

struct ScoreEntry {
    std::int32_t Score = 0;
    int Level = 1;
    std::string Ended = "esc";
    int StartLevel = 1;
    std::string Date;
    std::string Recording;

    bool operator==(const ScoreEntry&) const = default;
};

// One line of the file, or nothing when it is not one.
std::optional<ScoreEntry> ParseScoreLine(std::string_view line);
std::string ScoreLine(const ScoreEntry& entry);

// The rank (1 to 10) a finished game takes among `entries`, best first, or 0 when it does
// not enter: a new game goes below earlier ones of the same score.
std::size_t RankAmong(const std::vector<ScoreEntry>& entries, const ScoreEntry& entry);

// "12,345": a score with commas between groups of three digits.
std::string GroupedScore(std::int32_t score);
// The table for a terminal, headed and worded as the page's (saved/EndingWords.h), with
// a rank on every line; a recording's name that a terminal could take for a command is
// shown quoted, with escapes.
std::string FormatScoreTable(const std::vector<ScoreEntry>& entries);

// The table in a file, shared safely by programs running at once: every change re-reads
// the file under a lock and writes it whole. Lines that cannot be read are moved to
// FILE.damaged beside it, with one warning; play goes on either way. A table that cannot
// be read at all (no rights, not a regular file, a link to nothing) is never written,
// and nothing beside it is touched.
//
// The best games' recordings are kept beside the table as best-DATE-SCORE[-N].zrec, N
// making the name one that no file and no line has; each is written, named in the table
// and removed once no line names it (nor a line set aside in FILE.damaged), all under the
// table's lock. No other file beside the table is ever removed.
class ScoreTable {
public:
    ScoreTable(std::filesystem::path file, Warn warn);

    const std::filesystem::path& File() const { return file_; }

    // The best games, best first; nothing when the table cannot be read (the warning
    // says why), empty when there is no table yet.
    std::optional<std::vector<ScoreEntry>> Read();
    // The same, empty when the table cannot be read.
    std::vector<ScoreEntry> Load() { return Read().value_or(std::vector<ScoreEntry>{}); }

    // Adds a finished game, with its recording when `recording` holds one (the entry's
    // own Recording field is ignored). Its rank (1 to 10) when it entered the table, 0
    // when not (also when the table could not be kept; the warning says why).
    // Another program holding the table's lock for seconds is waited for no longer: the
    // game's recording is then kept aside as score-not-kept-DATE-SCORE[-N].zrec.
    int Add(ScoreEntry entry, std::string_view recording = {});
    // Whether the last Add could keep its game (or found it below the ten best): false
    // when the table could not be read, written or locked.
    bool LastAddKept() const { return lastKept_; }

private:
    struct Contents {
        std::vector<ScoreEntry> Entries;
        bool Readable = true;
    };
    // Call these with the lock held.
    Contents ReadSettingAside();
    std::string KeepRecording(const std::vector<ScoreEntry>& entries, const ScoreEntry& entry,
                              std::string_view recording);
    void ForgetOldRecordings(const std::vector<ScoreEntry>& entries);
    // Without the lock.
    void KeepAside(const ScoreEntry& entry, std::string_view recording);

    std::filesystem::path file_;
    Warn warn_;
    bool lastKept_ = false;
    // The last Add found the lock held all the time it waited.
    bool heldLately_ = false;
};

} // namespace zirks::saved
