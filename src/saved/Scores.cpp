#include "saved/Scores.h"

#include "base/Bounded.h"
#include "base/Quote.h"
#include "base/ReadFile.h"
#include "base/ReplaceFile.h"
#include "base/WriteAll.h"
#include "platform/Endings.h"
#include "platform/Levels.h"
#include "saved/EndingWords.h"
#include "saved/Files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zirks::saved {

namespace fs = std::filesystem;

namespace {

// The leading # makes ReadLines skip this line as a comment.
constexpr std::string_view Header =
    "# zirks best scores: SCORE LEVEL ENDED START DATE [RECORDING]\n";

constexpr std::string_view RecordingPrefix = "best-";
constexpr std::string_view RecordingSuffix = ".zrec";
// A game whose score could not be kept, its recording kept aside with a name that says so.
constexpr std::string_view AsideRecordingPrefix = "score-not-kept-";
// Another program holding the table's lock longer than this (it is held for a moment
// only) is told of, and the game's end goes on without the table.
constexpr std::chrono::milliseconds LockWait{5000};
// Far more games than can end in one second with one score.
constexpr int MostSameNames = 1000;

// The way a kept game ended: a game in the window never meets a time limit.
bool IsEnding(std::string_view word) {
    const auto reason = platform::EndReasonNamed(word);
    return reason && *reason != platform::EndReason::TimeLimit;
}

bool IsDate(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS
    if (text.size() != 19)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the shape is tested: '0' in `want` stands for any digit, while the separators must
        // match exactly.
        const char want = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
        if (want == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != want)
            return false;
    }
    return true;
}

bool IsPlainFileName(std::string_view name) {
    // A recording is named relative to the table's folder, so a name that could lead out of it is
    // refused.
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

std::vector<std::string_view> Words(std::string_view line) {
    // The words are views into `line` and are valid only as long as its text is.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        // A CR is a space, so that a table written with CR LF line ends reads the same.
        const auto space = [&] { return line[i] == ' ' || line[i] == '\t' || line[i] == '\r'; };
        while (i < line.size() && space())
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !space())
            ++i;
        // Blanks at the end of the line leave nothing after them, and no empty word is added.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool Better(const ScoreEntry& a, const ScoreEntry& b) {
    // Strictly greater, so equal scores count as equivalent: sorting leaves them in file order,
    // and RankAmong puts a newcomer after them.
    return a.Score > b.Score;
}

// The ten best of the lines that read, best first, and the lines that do not.
std::vector<ScoreEntry> ReadLines(const std::string& text, std::string* damaged) {
    std::vector<ScoreEntry> entries;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        // For a last line without a newline this goes past the end of the text and stops the loop.
        at = end + 1;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        // Unreadable lines are collected only when the caller gives a place for them; with a null
        // `damaged` they are skipped.
        if (auto entry = ParseScoreLine(line))
            entries.push_back(std::move(*entry));
        else if (damaged != nullptr)
            *damaged += line + '\n';
    }
    // The sort comes before the cut, so a table whose lines are out of order still keeps its
    // highest scores.
    std::stable_sort(entries.begin(), entries.end(), Better);
    if (entries.size() > BestScoresKept)
        entries.resize(BestScoresKept);
    return entries;
}

std::string TableText(const std::vector<ScoreEntry>& entries) {
    std::string text(Header);
    for (const ScoreEntry& entry : entries)
        text += ScoreLine(entry) + '\n';
    return text;
}

// Every writer of a kept file holds its lock, so a temporary left beside it is a killed
// writer's.
void Replace(const fs::path& file, const std::string& text,
             unsigned newMode = base::NewFileMode()) {
    // Without the lock this could take away a temporary that another writer is still filling.
    base::ClearStaleTemporaries(file);
    base::ReplaceWholeFile(file, text, newMode);
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name KeepRecording gives, and only such a name: best-YYYY-MM-DDTHH-MM-SS-SCORE.zrec,
// or with -N after the score. Any other file in the folder is somebody else's.
bool IsRecordingName(std::string_view name) {
    if (name.size() <= RecordingPrefix.size() + RecordingSuffix.size() ||
        name.substr(0, RecordingPrefix.size()) != RecordingPrefix ||
        name.substr(name.size() - RecordingSuffix.size()) != RecordingSuffix)
        return false;
    const std::string_view stem = name.substr(
        RecordingPrefix.size(), name.size() - RecordingPrefix.size() - RecordingSuffix.size());
    // The date with its colons made dashes: YYYY-MM-DDTHH-MM-SS
    constexpr std::size_t dateSize = 19;
    if (stem.size() < dateSize + 2 || stem[dateSize] != '-')
        return false;
    std::string date(stem.substr(0, dateSize));
    if (date[13] != '-' || date[16] != '-')
        return false;
    date[13] = date[16] = ':';
    if (!IsDate(date))
        return false;
    const std::string_view rest = stem.substr(dateSize + 1);
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos)
        return AllDigits(rest);
    const std::string_view number = rest.substr(dash + 1);
    return AllDigits(rest.substr(0, dash)) && AllDigits(number) && number[0] != '0';
}

// A recording's temporary that a killed writer left: .best-...zrec.XXXXXX
bool IsRecordingTemporary(std::string_view name) {
    constexpr std::size_t tail = 7; // .XXXXXX
    // In ".best-1.zrec.abcdef" the first dot and the last seven characters are cut off, leaving
    // "best-1.zrec" to be tested.
    return name.size() > tail + 1 && name[0] == '.' &&
           IsRecordingName(name.substr(1, name.size() - 1 - tail)) &&
           name[name.size() - tail] == '.';
}

} // namespace

std::size_t RankAmong(const std::vector<ScoreEntry>& entries, const ScoreEntry& entry) {
    // Needs `entries` sorted best first. Among 900, 500, 500 and 100 a new 500 stops at the 100,
    // index 3, and so ranks 4th. A rank past BestScoresKept becomes 0, meaning no place.
    const auto place = std::upper_bound(entries.begin(), entries.end(), entry, Better);
    const auto rank = static_cast<std::size_t>(place - entries.begin()) + 1;
    return rank > BestScoresKept ? 0 : rank;
}

std::optional<ScoreEntry> ParseScoreLine(std::string_view line) {
    const auto words = Words(line);
    // The recording is the one optional word. A line is taken whole or not at all: one bad field,
    // an unknown ending or a seventh word makes it unreadable.
    if (words.size() != 5 && words.size() != 6)
        return std::nullopt;
    ScoreEntry entry;
    const auto score = base::ParseBoundedAs<std::int32_t>(words[0], 0, 2'147'483'647);
    const auto level =
        base::ParseBoundedAs<int>(words[1], platform::FirstLevel, platform::LastLevel);
    const auto start =
        base::ParseBoundedAs<int>(words[3], platform::FirstLevel, platform::LastLevel);
    if (!score || !level || !start || !IsEnding(words[2]) || !IsDate(words[4]))
        return std::nullopt;
    entry.Score = *score;
    entry.Level = *level;
    entry.Ended = std::string(words[2]);
    entry.StartLevel = *start;
    entry.Date = std::string(words[4]);
    if (words.size() == 6) {
        if (!IsPlainFileName(words[5]))
            return std::nullopt;
        entry.Recording = std::string(words[5]);
    }
    return entry;
}

std::string ScoreLine(const ScoreEntry& entry) {
    std::string line = std::to_string(entry.Score) + " " + std::to_string(entry.Level) + " " +
                       entry.Ended + " " + std::to_string(entry.StartLevel) + " " + entry.Date;
    if (!entry.Recording.empty())
        line += " " + entry.Recording;
    return line;
}

std::string GroupedScore(std::int32_t score) {
    const std::string digits = std::to_string(score);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is left: 1234567 gets one before the
        // 2 and one before the 5. The last test keeps -123 from becoming "-,123".
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-')
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string FormatScoreTable(const std::vector<ScoreEntry>& entries) {
    // The column of endings is as wide as its longest words, that of scores as the
    // highest score, grouped.
    int endingWidth = static_cast<int>(BestColumns[3].size());
    for (const EndingWords& ending : EndingsInWords)
        endingWidth = std::max(endingWidth, static_cast<int>(ending.Words.size()));
    const auto column = [](std::size_t i) { return std::string(BestColumns[i]); };
    char header[160];
    std::snprintf(header, sizeof header, "%4s %13s  %5s  %-*s  %11s  %-19s  Recording\n",
                  column(0).c_str(), column(1).c_str(), column(2).c_str(), endingWidth,
                  column(3).c_str(), column(4).c_str(), column(5).c_str());
    std::string out = header;
    int rank = 0;
    for (const ScoreEntry& entry : entries) {
        std::string date = entry.Date;
        std::replace(date.begin(), date.end(), 'T', ' ');
        char line[160];
        std::snprintf(line, sizeof line, "%4d %13s  %5d  %-*s  %11d  %-19s  ", ++rank,
                      GroupedScore(entry.Score).c_str(), entry.Level, endingWidth,
                      EndWordsNamed(entry.Ended).c_str(), entry.StartLevel, date.c_str());
        const std::string& name = entry.Recording;
        std::string text = line;
        text += base::Printable(name, name.size()) == name ? name : base::Quoted(name, 200);
        text.erase(text.find_last_not_of(' ') + 1);
        out += text + '\n';
    }
    return out;
}

ScoreTable::ScoreTable(fs::path file, Warn warn) : file_(std::move(file)), warn_(std::move(warn)) {}

ScoreTable::Contents ScoreTable::ReadSettingAside() {
    Contents contents;
    std::optional<std::string> text;
    try {
        text = base::ReadWholeFile(file_, KeptFileLimit);
    } catch (const FileError& error) {
        warn_(error.what());
        contents.Readable = false;
        return contents;
    }
    if (!text)
        return contents;
    std::string damaged;
    contents.Entries = ReadLines(*text, &damaged);
    if (damaged.empty())
        return contents;

    // Unreadable lines go beside the table before the table is written without them.
    const fs::path aside = file_.string() + ".damaged";
    try {
        std::string kept = base::ReadWholeFile(aside, KeptFileLimit).value_or("");
        // As private as the table they came from.
        std::error_code error;
        const auto mode = fs::status(file_, error).permissions();
        Replace(aside, kept + damaged, static_cast<unsigned>(mode) & base::NewFileMode());
    } catch (const FileError& error) {
        warn_(file_.string() + " is damaged, and its unreadable lines cannot be kept aside (" +
              error.what() + "); it is left as it is");
        contents.Readable = false;
        return contents;
    }
    try {
        Replace(file_, TableText(contents.Entries));
    } catch (const FileError& error) {
        warn_(error.what());
    }
    warn_(file_.string() + " is damaged: its unreadable lines are kept in " + aside.string());
    return contents;
}

std::optional<std::vector<ScoreEntry>> ScoreTable::Read() {
    try {
        // A lock just found held, as the game ended, is not waited for again to show the
        // table on its end panel.
        FileLock lock(file_.string() + ".lock",
                      heldLately_ ? std::chrono::milliseconds(0) : LockWait);
        heldLately_ = false;
        Contents contents = ReadSettingAside();
        if (!contents.Readable)
            return std::nullopt;
        return std::move(contents.Entries);
    } catch (const FileError& error) {
        // Without the lock the table may still be read as it is.
        if (!heldLately_ || dynamic_cast<const FileLock::Held*>(&error) == nullptr)
            warn_(error.what());
        try {
            return ReadLines(base::ReadWholeFile(file_, KeptFileLimit).value_or(""), nullptr);
        } catch (const FileError&) {
            return std::nullopt;
        }
    }
}

std::string ScoreTable::KeepRecording(const std::vector<ScoreEntry>& entries,
                                      const ScoreEntry& entry, std::string_view recording) {
    std::string stem =
        std::string(RecordingPrefix) + entry.Date + "-" + std::to_string(entry.Score);
    std::replace(stem.begin(), stem.end(), ':', '-');
    std::set<std::string> named;
    for (const ScoreEntry& kept : entries)
        named.insert(kept.Recording);
    const fs::path folder = file_.parent_path();
    // Games ending in the same second with the same score are told apart by a number; a
    // folder that cannot be looked into finds every name taken.
    std::string name = stem + std::string(RecordingSuffix);
    // Why a name cannot be looked at (its path too long, say), which no other name mends.
    std::error_code unseen;
    const auto taken = [&] {
        std::error_code error;
        const bool there =
            named.count(name) > 0 ||
            fs::symlink_status(folder / name, error).type() != fs::file_type::not_found;
        if (error && error != std::errc::no_such_file_or_directory)
            unseen = error;
        return there;
    };
    for (int n = 2; taken(); ++n) {
        if (unseen) {
            warn_("the game's recording is not kept: cannot look at " + (folder / name).string() +
                  ": " + unseen.message());
            return {};
        }
        if (n > MostSameNames) {
            warn_("the game's recording is not kept: no free name beside " + file_.string());
            return {};
        }
        name = stem + "-" + std::to_string(n) + std::string(RecordingSuffix);
    }
    try {
        base::ReplaceWholeFile(folder / name, recording);
    } catch (const FileError& failure) {
        warn_(std::string("the game's recording is not kept: ") + failure.what());
        return {};
    }
    return name;
}

void ScoreTable::ForgetOldRecordings(const std::vector<ScoreEntry>& entries) {
    std::set<std::string> named;
    for (const ScoreEntry& entry : entries)
        named.insert(entry.Recording);
    // A line set aside as damaged may still name its game's recording, which stays for
    // whoever mends the line.
    try {
        const std::string damaged =
            base::ReadWholeFile(file_.string() + ".damaged", KeptFileLimit).value_or("");
        for (const std::string_view word : Words(damaged))
            named.insert(std::string(word));
    } catch (const FileError&) {
        // Unread, the damaged lines might name any recording: none is removed.
        return;
    }
    std::error_code error;
    for (const auto& file : fs::directory_iterator(file_.parent_path(), error)) {
        const std::string name = file.path().filename().string();
        if ((IsRecordingName(name) && named.count(name) == 0) || IsRecordingTemporary(name))
            fs::remove(file.path(), error);
    }
}

void ScoreTable::KeepAside(const ScoreEntry& entry, std::string_view recording) {
    if (recording.empty())
        return;
    std::string stem =
        std::string(AsideRecordingPrefix) + entry.Date + "-" + std::to_string(entry.Score);
    std::replace(stem.begin(), stem.end(), ':', '-');
    const fs::path folder = file_.parent_path();
    // Without the table's lock, a name is claimed by making the file.
    for (int n = 1; n <= MostSameNames; ++n) {
        const std::string name = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) +
                                 std::string(RecordingSuffix);
        const fs::path path = folder / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              base::NewFileMode());
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            warn_("the game's recording is not kept either: cannot write " + path.string() + ": " +
                  std::strerror(errno));
            return;
        }
        // Made just now, it is the folder's owner's, as everything beside the table is.
        struct stat place {};
        if (::stat(folder.c_str(), &place) == 0 && place.st_uid != ::geteuid()) [[maybe_unused]]
            const int ignored = ::fchown(fd, place.st_uid, place.st_gid);
        const int failed = base::WriteAll(fd, recording);
        const int synced = ::fsync(fd) == 0 ? 0 : errno;
        const int closed = ::close(fd) == 0 ? 0 : errno;
        if (const int why = failed != 0 ? failed : synced != 0 ? synced : closed; why != 0) {
            ::unlink(path.c_str());
            warn_("the game's recording is not kept either: cannot write " + path.string() + ": " +
                  std::strerror(why));
            return;
        }
        warn_("the game's recording is kept in " + path.string());
        return;
    }
    warn_("the game's recording is not kept either: no free name beside " + file_.string());
}

int ScoreTable::Add(ScoreEntry entry, std::string_view recording) {
    lastKept_ = false;
    std::optional<FileLock> lock;
    try {
        lock.emplace(file_.string() + ".lock", LockWait);
        heldLately_ = false;
    } catch (const FileLock::Held& error) {
        heldLately_ = true;
        warn_(std::string(error.what()) + "; this game's score is not kept");
        KeepAside(entry, recording);
        return 0;
    } catch (const FileError& error) {
        warn_(std::string(error.what()) + "; this game's score is not kept");
        return 0;
    }
    try {
        Contents contents = ReadSettingAside();
        if (!contents.Readable) {
            warn_("this game's score is not kept, so as not to lose the table in " +
                  file_.string());
            return 0;
        }
        auto& entries = contents.Entries;
        const std::size_t rank = RankAmong(entries, entry);
        lastKept_ = true;
        if (rank == 0)
            return 0;
        lastKept_ = false;
        const auto place = entries.begin() + static_cast<std::ptrdiff_t>(rank - 1);
        entry.Recording =
            recording.empty() ? std::string() : KeepRecording(entries, entry, recording);
        entries.insert(place, entry);
        if (entries.size() > BestScoresKept)
            entries.resize(BestScoresKept);
        try {
            Replace(file_, TableText(entries));
        } catch (const FileError&) {
            std::error_code ignored;
            if (!entry.Recording.empty())
                fs::remove(file_.parent_path() / entry.Recording, ignored);
            throw;
        }
        lastKept_ = true;
        ForgetOldRecordings(entries);
        return static_cast<int>(rank);
    } catch (const FileError& error) {
        warn_(std::string(error.what()) + "; this game's score is not kept");
        return 0;
    }
}

} // namespace zirks::saved
