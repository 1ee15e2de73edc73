// Arbitrary bytes as the best-scores table, in a scratch folder, with a game added.
// Whatever it held, the table is then clean: at most ten lines, best first, each read
// back as written, the new game's recording there when its line names one, and no byte
// of a name reaching the terminal raw.

#include "saved/Scores.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

using namespace zirks::saved;
namespace fs = std::filesystem;

[[noreturn]] void Wrong(const std::string& what) {
    std::fprintf(stderr, "scores reader: %s\n", what.c_str());
    std::abort();
}

const fs::path& Folder() {
    static const fs::path folder = [] {
        // In memory where the machine has it: every write is synced.
        std::string pattern = (fs::exists("/dev/shm") ? "/dev/shm" : "/tmp");
        pattern += "/zirks-fuzz-scores.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            Wrong("no scratch folder");
        std::atexit([] { fs::remove_all(Folder()); });
        return fs::path(pattern);
    }();
    return folder;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& folder = Folder();
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
    std::ofstream(folder / "scores", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    ScoreEntry game;
    game.Score = 5000;
    game.Date = "2026-12-21T12:00:00";
    ScoreTable table(folder / "scores", [](const std::string&) {});
    const int rank = table.Add(game, "a recording");

    const std::string text = Read(folder / "scores");
    std::istringstream lines(text);
    int kept = 0;
    std::int32_t previous = 2'147'483'647;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto entry = ParseScoreLine(line);
        if (!entry)
            Wrong("a line that does not read: " + line);
        if (ScoreLine(*entry) != line)
            Wrong("a line not as it is written: " + line);
        if (entry->Score > previous)
            Wrong("not best first");
        previous = entry->Score;
        if (kept + 1 == rank &&
            (entry->Score != game.Score || Read(folder / entry->Recording) != "a recording"))
            Wrong("the new game's line does not name its recording: " + line);
        ++kept;
    }
    if (kept > static_cast<int>(BestScoresKept))
        Wrong("more than ten lines");
    for (const char c : FormatScoreTable(table.Load()))
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            Wrong("a byte shown raw");
    return 0;
}
