// How a game ended, as recordings store it and as the programs name it. The stored codes
// are in every recording ever made: a change to them is a change of the file format.

#include "hosts/virtual/VirtualHost.h"
#include "platform/Endings.h"
#include "record/Format.h"
#include "record/Recorder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zirks::record {
namespace {

using hosts::VirtualHost;
using platform::EndReason;

struct Ending {
    EndReason reason;
    std::uint8_t stored;
    const char* name;
};

constexpr Ending Endings[] = {
    {EndReason::Esc, 0, "esc"},
    {EndReason::Blocked, 1, "blocked"},
    {EndReason::Completed, 2, "completed"},
    {EndReason::TimeLimit, 3, "time-limit"},
    {EndReason::Closed, 4, "closed"},
};

TEST(EndCodes, ARecordingStoresEachEndingByItsOwnCodeAndReadsItBack) {
    for (const Ending& ending : Endings) {
        VirtualHost host;
        MemorySink sink;
        Recorder recorder(host, sink, MakeHeader(1, 0, "2026-12-21", "simulator"),
                          [] { return std::int64_t{0}; });
        recorder.Finish(ending.reason);
        const std::string& bytes = sink.Bytes();
        // The end record: its tag, the code, and the time (0, one byte).
        ASSERT_GE(bytes.size(), 3u) << ending.name;
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[bytes.size() - 3]), EndTag) << ending.name;
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[bytes.size() - 2]), ending.stored) << ending.name;

        RecordReader reader(bytes);
        ASSERT_TRUE(reader.ReadHeader());
        std::optional<Record> last;
        while (const auto record = reader.Next())
            last = record;
        ASSERT_TRUE(last && last->What == Record::Kind::End) << ending.name;
        EXPECT_EQ(last->Reason, ending.reason) << ending.name;
    }
}

TEST(EndCodes, EveryEndingHasOneNameThatNamesItBack) {
    std::set<std::string> names;
    for (const Ending& ending : Endings) {
        EXPECT_EQ(std::string(platform::EndName(ending.reason)), ending.name);
        EXPECT_EQ(platform::EndReasonNamed(ending.name), ending.reason);
        names.insert(ending.name);
    }
    EXPECT_EQ(names.size(), platform::EndingNames.size());
    EXPECT_FALSE(platform::EndReasonNamed("unknown"));
}

} // namespace
} // namespace zirks::record
