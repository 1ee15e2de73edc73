// Arbitrary bytes as a recording: read, and when they read as one, replayed on the
// replaying host with every landing checked against its check record. However the bytes
// are made, the reader names what is wrong or the replay ends: by the recording's end,
// by departing from it, by being cut short, or by the bound on answers.

#include "app/PlayGame.h"
#include "checks/Invariants.h"
#include "game/Game.h"
#include "hosts/record/Format.h"
#include "hosts/record/Replayer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace zirks;
namespace record = zirks::hosts::record;

// Far more answers than any input of the fuzzer's length holds in a real game, and few
// enough that a run of huge repeats ends within moments.
constexpr std::uint64_t AnswerBudget = 400000;
// Recorded time, for the clock answers and time marks that move it.
constexpr std::int64_t LongestMs = 120000;

[[noreturn]] void Broken(const char* when, const std::string& what) {
    std::fprintf(stderr, "broken invariant %s: %s\n", when, what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    record::Recording recording;
    try {
        recording =
            record::ParseRecording(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const record::FormatError& error) {
        if (error.Offset() > size)
            Broken("in the reader", "an offset past the end of the bytes");
        return 0;
    }
    for (const record::Record& r : recording.Records)
        if (r.Offset >= size)
            Broken("in the reader", "a record past the end of the bytes");
    if (!record::WhyNotReplayable(recording.Head).empty())
        return 0;

    const int level = recording.Head.StartingLevel;
    record::Replayer replayer(std::move(recording), LongestMs);
    replayer.AnswerBudget = AnswerBudget;
    auto game = std::make_unique<Game>(replayer);
    std::ostringstream terminal;
    game->Terminal = &terminal;
    try {
        replayer.Finish(app::PlayGame(*game, static_cast<std::int16_t>(level), [&] {
            if (const std::string broken = checks::FindBrokenInvariant(*game); !broken.empty())
                Broken("after a landing", broken);
            replayer.Landed(*game);
        }));
    } catch (const record::Departure&) {
    } catch (const record::CutShort&) {
    }
    return 0;
}
