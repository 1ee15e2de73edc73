// Arbitrary bytes as a recording: read, and when they read as one, replayed on the
// replaying host with every landing checked against its check record. However the bytes
// are made, the reader names what is wrong or the replay ends: by the recording's end,
// by departing from it, by being cut short, or by the bound on answers.

#include "checks/Invariants.h"
#include "game/Game.h"
#include "record/Replay.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace zirks;
namespace record = zirks::record;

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
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    record::ReplayLimits limits = record::ReplayLimits::ForRecordedTime(LongestMs);
    limits.MaxAnswers = std::min(limits.MaxAnswers, AnswerBudget);
    record::ReplayHooks watch;
    watch.Landing = [](const Game& game) {
        if (const std::string broken = checks::FindBrokenInvariant(game); !broken.empty())
            Broken("after a landing", broken);
    };
    const record::ReplayOutcome outcome = record::ReplayBytes(bytes, limits, watch);
    if (outcome.Offset > size)
        Broken("in the replay", "an offset past the end of the bytes");
    return 0;
}
