// The recording format read record by record: what each record says, and for damaged
// bytes the offset and the words the reader names them with.

#include "record/Format.h"
#include "Crafted.h"
#include "platform/TimeOfDay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zirks::testing {
namespace {

namespace record = zirks::record;
using record::Ask;
using Kind = record::Record::Kind;

// The offset of the first record in a recording that starts with the default header, so the tests
// need no fixed number for it.
const std::size_t HeaderSize = Crafted().Size();
// The clock reads what the timer's ticks give: noon's tick.
const std::int64_t Noon = platform::HundredthsFromTicks(786520);

// The bytes of one case and what their last record should read as; records before it only set the
// stream up.
struct Said {
    const char* name;
    Crafted bytes;
    record::Record expected;
};

// Leaves What at its default. The test relies on that being Kind::Answers when it chooses which
// fields to compare.
record::Record Answers(Ask question, bool fresh, std::int64_t value, std::uint64_t count) {
    record::Record r;
    r.Question = question;
    r.Fresh = fresh;
    r.Value = value;
    r.Count = count;
    return r;
}

// The defaults are expectations too: the test compares Hash and Reason for each mark, so a time
// mark has to read back with hash 0 and reason Esc.
record::Record Mark(Kind kind, std::int64_t ms, std::uint64_t hash = 0,
                    platform::EndReason reason = platform::EndReason::Esc) {
    record::Record r;
    r.What = kind;
    r.Ms = ms;
    r.Hash = hash;
    r.Reason = reason;
    return r;
}

// Each record kind, read after a first record that gives the streams an answer to go on.
TEST(RecordFormat, EachRecordSaysWhatItHolds) {
    const std::int64_t noon = Noon;
    const Said cases[] = {
        {"no key", Crafted().NoKey(7), Answers(Ask::Key, true, 0, 7)},
        {"a key", Crafted().Key('a'), Answers(Ask::Key, true, 'a', 1)},
        {"an extended key", Crafted().Extended(0x4B),
         Answers(Ask::Key, true, record::ExtendedKey + 0x4B, 1)},
        {"a repeated key poll", Crafted().Key('a').Repeat(Ask::Key, 3),
         Answers(Ask::Key, false, 'a', 3)},
        {"a clock step", Crafted().Clock(noon, 2).Clock(-5, 4),
         Answers(Ask::Clock, true, noon - 5, 4)},
        {"the next tick", Crafted().Clock(noon, 1).NextTick(9),
         Answers(Ask::Clock, true, record::NextTickHundredths(noon), 9)},
        {"a stick axis", Crafted().Value(Ask::StickY, 200, 5), Answers(Ask::StickY, true, 200, 5)},
        {"a button", Crafted().Value(Ask::Down, 1, 1).Repeat(Ask::Down, 9000),
         Answers(Ask::Down, false, 1, 9000)},
        {"a time mark", Crafted().Time(1500), Mark(Kind::Time, 1500)},
        {"a check", Crafted().Check(2000, 0x0123456789ABCDEFu),
         Mark(Kind::Check, 2000, 0x0123456789ABCDEFu)},
        {"an end", Crafted().End(1, 2500), Mark(Kind::End, 2500, 0, platform::EndReason::Blocked)},
    };
    for (const Said& said : cases) {
        SCOPED_TRACE(said.name);
        const std::vector<record::Record> records = ReadRecords(said.bytes.Bytes());
        ASSERT_FALSE(records.empty());
        const record::Record& got = records.back();
        const record::Record& want = said.expected;
        EXPECT_EQ(got.What, want.What);
        if (want.What == Kind::Answers) {
            EXPECT_EQ(got.Question, want.Question);
            EXPECT_EQ(got.Fresh, want.Fresh);
            EXPECT_EQ(got.Value, want.Value);
            EXPECT_EQ(got.Count, want.Count);
        } else {
            EXPECT_EQ(got.Ms, want.Ms);
            EXPECT_EQ(got.Hash, want.Hash);
            EXPECT_EQ(got.Reason, want.Reason);
        }
        EXPECT_EQ(records.front().Offset, HeaderSize);
    }
}

// A case builds its bytes through a function, so they are made only when its turn comes, under its
// own trace name.
struct Damaged {
    const char* name;
    // The bytes, and the offset of the byte at fault.
    std::function<std::pair<std::string, std::size_t>()> make;
    // Only a part of the full error text, which also carries the offset in front and may go on
    // after it.
    const char* message;
};

// Bad bytes from `at` on, after a good beginning.
std::pair<std::string, std::size_t> After(Crafted good, const std::function<void(Crafted&)>& bad,
                                          std::size_t into = 0) {
    // The size is taken before the bad record is appended, so it is the offset of that record's
    // tag. `into` moves on from there: 1 points at the byte after the tag. `good` is a copy, free
    // to be changed.
    const std::size_t at = good.Size() + into;
    bad(good);
    return {good.Bytes(), at};
}

// Changes a copy of the default header with no records after it, so the fault can only be in the
// header.
std::string HeaderWith(const std::function<void(std::string&)>& change) {
    std::string bytes = Crafted().Bytes();
    change(bytes);
    return bytes;
}

// Every way the bytes can be wrong names its offset; reading stops there, and a good
// beginning is no excuse.
TEST(RecordFormat, DamagedBytesAreNamedAtTheirOffset) {
    const Damaged cases[] = {
        {"nothing",
         [] {
             return std::pair{std::string(), std::size_t{0}};
         },
         "not a Zirks recording"},
        {"another file",
         [] {
             return std::pair{std::string("PNG\x89 and so on"), std::size_t{0}};
         },
         "not a Zirks recording"},
        {"zeros",
         [] {
             return std::pair{std::string(4096, '\0'), std::size_t{0}};
         },
         "not a Zirks recording"},
        {"another version",
         [] {
             return std::pair{HeaderWith([](std::string& b) { b[8] = 2; }), std::size_t{8}};
         },
         "format version 2 is not known"},
        {"unknown flags",
         [] {
             return std::pair{HeaderWith([](std::string& b) { b[9] = 4; }), std::size_t{9}};
         },
         "unknown flags in the header"},
        {"level 33",
         [] {
             return std::pair{HeaderWith([](std::string& b) { b[10] = 33; }), std::size_t{10}};
         },
         "starting level 33 is not one of 1 to 32"},
        {"an unprintable text",
         [] {
             return std::pair{HeaderWith([](std::string& b) { b[HeaderSize - 2] = '\x1b'; }),
                              HeaderSize - 2};
         },
         "a text holds an unprintable byte"},
        {"the header cut short",
         [] {
             return std::pair{Crafted().Bytes().substr(0, 12), std::size_t{12}};
         },
         "the header is cut short"},
        {"an unknown tag",
         [] { return After(Crafted().NoKey(1), [](Crafted& c) { c.Byte(0x81).Varint(1); }); },
         "an unknown record"},
        {"an unknown key op",
         [] { return After(Crafted().NoKey(1), [](Crafted& c) { c.Byte(0x14).Byte(1); }); },
         "an unknown record"},
        {"a key of 0",
         [] {
             return After(
                 Crafted(), [](Crafted& c) { c.Key('\0'); }, 1);
         },
         "not a key"},
        {"a run of 0",
         [] {
             return After(
                 Crafted(), [](Crafted& c) { c.NoKey(0); }, 1);
         },
         "a run of 0 answers"},
        {"a run past 2^24",
         [] {
             return After(
                 Crafted(), [](Crafted& c) { c.NoKey((1 << 24) + 1); }, 1);
         },
         "a run of 16777217 answers"},
        {"a repeat of nothing",
         [] { return After(Crafted().NoKey(1), [](Crafted& c) { c.Repeat(Ask::Clock, 1); }); },
         "a repeat of an answer never given"},
        {"the tick after nothing",
         [] { return After(Crafted(), [](Crafted& c) { c.NextTick(1); }); },
         "the tick after a clock never read"},
        {"a clock before midnight",
         [] {
             return After(
                 Crafted(), [](Crafted& c) { c.Clock(-1, 1); }, 1);
         },
         "an answer out of range"},
        {"a button pressed twice",
         [] {
             return After(
                 Crafted(), [](Crafted& c) { c.Value(Ask::Pressed, 2, 1); }, 1);
         },
         "an answer out of range"},
        {"an unknown ending",
         [] {
             return After(
                 Crafted(), [](Crafted& c) { c.End(5, 0); }, 1);
         },
         "an unknown way for a game to end"},
        {"time running back",
         [] {
             return After(
                 Crafted().Time(900), [](Crafted& c) { c.Time(899); }, 1);
         },
         "the time runs backwards"},
        {"a number past 64 bits",
         [] {
             return After(
                 Crafted(),
                 [](Crafted& c) {
                     c.Byte(record::TimeTag);
                     for (int i = 0; i < 10; ++i)
                         c.Byte(0xFF);
                     c.Byte(1);
                 },
                 1);
         },
         "a number runs on past 64 bits"},
        {"bytes after the end",
         [] { return After(Crafted().NoKey(1).End(0, 10), [](Crafted& c) { c.NoKey(1); }); },
         "data after the end record"},
        // Answers faster than any host asks: the first run past the bound is refused.
        {"50001 answers before time has moved",
         [] { return After(Crafted().NoKey(50000), [](Crafted& c) { c.Repeat(Ask::Key, 1); }); },
         "more answers than any game asks: 50001 by 0.0 s of recorded time"},
        {"100001 answers in the first 1.9 s",
         [] {
             // Time marks that stand still, so that the bytes allow more than the time.
             return After(Crafted()
                              .NoKey(50000)
                              .Time(1999)
                              .Time(1999)
                              .Time(1999)
                              .Time(1999)
                              .Time(1999)
                              .Repeat(Ask::Key, 50000),
                          [](Crafted& c) { c.Repeat(Ask::Key, 1); });
         },
         "more answers than any game asks: 100001 by 2.0 s"},
        {"an hour made up, then runs",
         [] {
             return After(Crafted().NoKey(1).Time(3600000),
                          [](Crafted& c) { c.Repeat(Ask::Key, 1 << 24); });
         },
         "more answers than any game asks: 16777217 in 44 bytes (at most 50000 and 1000 a "
         "byte)"},
        // Marks made to jump, the clock standing still when next read: a replay would wait
        // for them.
        {"a mark 100 hours in",
         [] {
             return After(Crafted().NoKey(1).Clock(0, 1).Time(1000),
                          [](Crafted& c) { c.Time(360000000).NoKey(1).Clock(0, 1); });
         },
         "the recorded time jumps to 100 h 0 min 0.0 s, ahead of the game's clock (0.0 s at "
         "byte "},
        {"a mark of 2^62 - 1 ms",
         [] {
             const std::uint64_t far = (std::uint64_t{1} << 62) - 1;
             return After(Crafted().NoKey(1).Clock(0, 1),
                          [far](Crafted& c) { c.Time(far).Clock(0, 1); });
         },
         "the recorded time jumps to "},
        {"2 KB of runs of empty polls",
         [] {
             return std::pair{Crafted::EmptyPolls(2048), HeaderSize};
         },
         "more answers than any game asks: 16777216"},
        {"20 KB of runs of one clock value",
         [] {
             return std::pair{Crafted::SameClock(20480), HeaderSize};
         },
         "more answers than any game asks: 16777216"},
        {"346 bytes of polls and reads by turns",
         [] {
             return std::pair{Crafted::PollsAndReads(346), HeaderSize};
         },
         "more answers than any game asks: 16777216"},
    };
    for (const Damaged& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        const auto [bytes, at] = damaged.make();
        try {
            record::ParseRecording(bytes);
            ADD_FAILURE() << "read as a recording";
        } catch (const record::FormatError& error) {
            EXPECT_EQ(error.Offset(), at) << error.what();
            EXPECT_NE(std::string(error.what()).find(damaged.message), std::string::npos)
                << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("byte " + std::to_string(at) + ": ", 0), 0u)
                << error.what();
        }
    }
}

// What a game does to its recorded time is read: a pause jumps the mark after it before the
// clock is read again, and the window may be closed in a pause.
TEST(RecordFormat, APauseJumpsTheRecordedTimeAsTheClockDoes) {
    const std::string paused = Crafted()
                                   .NoKey(1)
                                   .Clock(0, 1)
                                   .Time(1000)
                                   .NoKey(1)
                                   .Time(3601000)
                                   .Clock(360100, 1)
                                   .NoKey(1)
                                   .Time(3602000)
                                   .End(0, 3602000)
                                   .Bytes();
    EXPECT_NO_THROW(record::ParseRecording(paused));
    // The bonus box waits for a key without reading the clock: the marks run on, and the
    // clock shows the wait when it is next read; or the game ends there.
    Crafted bonus;
    bonus.NoKey(1).Clock(0, 1);
    for (std::uint64_t ms = 1000; ms <= 60000; ms += 1000)
        bonus.Repeat(Ask::Key, 64).Time(ms);
    const std::string ended = Crafted(bonus).End(0, 61000).Bytes();
    EXPECT_NO_THROW(record::ParseRecording(ended));
    EXPECT_NO_THROW(record::ParseRecording(bonus.Clock(6000, 1).Time(61000).End(0, 61000).Bytes()));
    // A stick's calibration before the clock is first read, half a minute after the start
    // (noon, in the header).
    const std::string calibrated =
        Crafted().Value(Ask::StickX, 100, 1).Time(30000).Clock(4323000, 1).End(0, 30000).Bytes();
    EXPECT_NO_THROW(record::ParseRecording(calibrated));
    const std::string closed =
        Crafted().NoKey(1).Clock(0, 1).Time(1000).NoKey(1).End(4, 7200000).Bytes();
    EXPECT_NO_THROW(record::ParseRecording(closed));
    // Slightly ahead, as a host's two clocks drift: read.
    const std::string drifting =
        Crafted().NoKey(1).Clock(0, 1).Time(4000).Clock(0, 1).End(0, 4900).Bytes();
    EXPECT_NO_THROW(record::ParseRecording(drifting));
}

// A file that stops, inside a record or after a whole one, is cut short where the last
// whole record ends; a complete one with its end record is not.
TEST(RecordFormat, AFileThatStopsIsCutShortAfterItsLastWholeRecord) {
    const Crafted game = Crafted().NoKey(3).Clock(4320000, 2).Check(50, 7).Time(1000).End(0, 1200);
    // The same records up to the check, built again, give the length of that part of the game.
    const std::size_t checkEnds = Crafted().NoKey(3).Clock(4320000, 2).Check(50, 7).Size();
    const record::Recording whole = record::ParseRecording(game.Bytes());
    EXPECT_FALSE(whole.CutShort);
    // The cuts fall right after the check, after the tag of the time mark, and after the first of
    // the two bytes that 1000 takes. One byte more would complete the mark and move CutAt.
    for (std::size_t size : {checkEnds, checkEnds + 1, checkEnds + 2}) {
        SCOPED_TRACE(size);
        const record::Recording cut = record::ParseRecording(game.Bytes().substr(0, size));
        EXPECT_TRUE(cut.CutShort);
        EXPECT_EQ(cut.CutAt, checkEnds);
    }
}

// Read a byte at a time, as from a pipe, the records are those of the whole file.
TEST(RecordFormat, BytesInPiecesReadAsTheWhole) {
    const std::string bytes =
        Crafted().NoKey(3).Key('x').Clock(Noon, 2).NextTick(4).Check(50, 7).End(0, 90).Bytes();
    const std::vector<record::Record> whole = ReadRecords(bytes);
    std::vector<record::Record> pieces;
    record::RecordReader reader({});
    bool header = false;
    for (std::size_t size = 1; size <= bytes.size(); ++size) {
        reader.More(std::string_view(bytes).substr(0, size));
        header = header || reader.ReadHeader();
        if (header)
            while (const auto next = reader.Next())
                pieces.push_back(*next);
    }
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pieces[i].Offset, whole[i].Offset);
        EXPECT_EQ(pieces[i].Value, whole[i].Value);
        EXPECT_EQ(pieces[i].Count, whole[i].Count);
    }
    EXPECT_TRUE(reader.Ended());
}

// The reading of a file stops at the first bytes that cannot be a recording, however much
// follows them.
TEST(RecordFormat, AnEndlessFileOfZerosIsRefusedAtItsFirstByte) {
    try {
        // The device never comes to an end, so a reader that loaded the whole file before looking
        // at it would not return.
        record::ReadRecordingFile("/dev/zero");
        ADD_FAILURE() << "read as a recording";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "/dev/zero: byte 0: not a Zirks recording");
    }
}

TEST(RecordFormat, AnswersAllowedGrowWithEveryWholeSecond) {
    // The first 50000 are there at time 0, and each whole second adds as many: 999 ms adds
    // nothing, and 60500 ms counts as 60 seconds, which makes 61 * 50000.
    EXPECT_EQ(record::AnswersAllowed(0), 50000u);
    EXPECT_EQ(record::AnswersAllowed(999), 50000u);
    EXPECT_EQ(record::AnswersAllowed(1000), 100000u);
    EXPECT_EQ(record::AnswersAllowed(60500), 61u * 50000u);
}

} // namespace
} // namespace zirks::testing
