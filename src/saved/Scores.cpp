#include "saved/Scores.h"

#include "saved/Files.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <sstream>

namespace zirks::saved {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Header =
    "# zirks best scores: SCORE LEVEL ENDED START DATE [RECORDING]\n";

template <typename Number>
std::optional<Number> Whole(std::string_view text, Number low, Number high) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

bool IsEnding(std::string_view word) {
    return word == "blocked" || word == "esc" || word == "completed" || word == "closed";
}

bool IsDate(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS
    if (text.size() != 19)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char want = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
        if (want == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != want)
            return false;
    }
    return true;
}

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool Better(const ScoreEntry& a, const ScoreEntry& b) {
    return a.Score > b.Score;
}

} // namespace

std::optional<ScoreEntry> ParseScoreLine(std::string_view line) {
    const auto words = Words(line);
    if (words.size() != 5 && words.size() != 6)
        return std::nullopt;
    ScoreEntry entry;
    const auto score = Whole<std::int32_t>(words[0], 0, 2'147'483'647);
    const auto level = Whole<int>(words[1], 1, 32);
    const auto start = Whole<int>(words[3], 1, 32);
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
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-')
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string FormatScoreTable(const std::vector<ScoreEntry>& entries) {
    std::ostringstream out;
    out << "rank      score  level  ended      from  date                 recording\n";
    int rank = 0;
    for (const ScoreEntry& entry : entries) {
        std::string date = entry.Date;
        std::replace(date.begin(), date.end(), 'T', ' ');
        char line[160];
        std::snprintf(line, sizeof line, "%4d %10s  %5d  %-9s  %4d  %-19s  %s", ++rank,
                      GroupedScore(entry.Score).c_str(), entry.Level, entry.Ended.c_str(),
                      entry.StartLevel, date.c_str(), entry.Recording.c_str());
        std::string text = line;
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << '\n';
    }
    return out.str();
}

std::string LocalDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

ScoreTable::ScoreTable(fs::path file, Warn warn) : file_(std::move(file)), warn_(std::move(warn)) {}

ScoreTable::Contents ScoreTable::ReadSettingAside() {
    Contents contents;
    std::optional<std::string> text;
    try {
        text = ReadWholeFile(file_);
    } catch (const FileError& error) {
        warn_(error.what());
        contents.readable = false;
        return contents;
    }
    if (!text)
        return contents;
    std::string damaged;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (auto entry = ParseScoreLine(line))
            contents.entries.push_back(std::move(*entry));
        else
            damaged += line + '\n';
    }
    std::stable_sort(contents.entries.begin(), contents.entries.end(), Better);
    if (contents.entries.size() > BestScoresKept)
        contents.entries.resize(BestScoresKept);
    if (damaged.empty())
        return contents;

    // Unreadable lines go beside the table before the table is written without them.
    const fs::path aside = file_.string() + ".damaged";
    try {
        std::string kept = ReadWholeFile(aside).value_or("");
        WriteWholeFile(aside, kept + damaged);
    } catch (const FileError& error) {
        warn_(file_.string() + " is damaged, and its unreadable lines cannot be kept aside (" +
              error.what() + "); it is left as it is");
        contents.readable = false;
        return contents;
    }
    std::string clean(Header);
    for (const ScoreEntry& entry : contents.entries)
        clean += ScoreLine(entry) + '\n';
    try {
        WriteWholeFile(file_, clean);
    } catch (const FileError& error) {
        warn_(error.what());
    }
    warn_(file_.string() + " is damaged: its unreadable lines are kept in " + aside.string());
    return contents;
}

std::vector<ScoreEntry> ScoreTable::Load() {
    try {
        FileLock lock(file_.string() + ".lock");
        return ReadSettingAside().entries;
    } catch (const FileError& error) {
        // Without the lock the table may still be read as it is.
        warn_(error.what());
        try {
            std::vector<ScoreEntry> entries;
            std::istringstream lines(ReadWholeFile(file_).value_or(""));
            for (std::string line; std::getline(lines, line);)
                if (auto entry = ParseScoreLine(line))
                    entries.push_back(std::move(*entry));
            std::stable_sort(entries.begin(), entries.end(), Better);
            if (entries.size() > BestScoresKept)
                entries.resize(BestScoresKept);
            return entries;
        } catch (const FileError&) {
            return {};
        }
    }
}

int ScoreTable::Add(const ScoreEntry& entry) {
    try {
        FileLock lock(file_.string() + ".lock");
        Contents contents = ReadSettingAside();
        if (!contents.readable) {
            warn_("this game's score is not kept, so as not to lose the table in " +
                  file_.string());
            return 0;
        }
        auto& entries = contents.entries;
        // A new game goes below earlier ones of the same score.
        const auto place = std::upper_bound(entries.begin(), entries.end(), entry, Better);
        const auto rank = static_cast<std::size_t>(place - entries.begin()) + 1;
        if (rank > BestScoresKept)
            return 0;
        entries.insert(place, entry);
        if (entries.size() > BestScoresKept)
            entries.resize(BestScoresKept);
        std::string text(Header);
        for (const ScoreEntry& kept : entries)
            text += ScoreLine(kept) + '\n';
        WriteWholeFile(file_, text);
        return static_cast<int>(rank);
    } catch (const FileError& error) {
        warn_(std::string(error.what()) + "; this game's score is not kept");
        return 0;
    }
}

} // namespace zirks::saved
