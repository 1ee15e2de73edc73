#include "Games.h"

#include "app/sim/Sim.h"
#include "base/ClockText.h"
#include "platform/TimeOfDay.h"
#include "record/Format.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace zirks::board::testing {

namespace record = zirks::record;

namespace {

std::string Sim(std::vector<std::string> args) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("zirks-board-game-" + std::to_string(getpid()) + ".zrec");
    args.insert(args.end(), {"--record", file.string()});
    std::ostringstream quiet;
    app::SimIo io;
    io.Text = &quiet;
    io.Err = &quiet;
    io.Terminal = &quiet;
    if (app::RunSim(args, io) != 0)
        throw std::runtime_error("zirks-sim failed: " + quiet.str());
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(file);
    return bytes.str();
}

struct Read {
    record::Header head;
    std::vector<record::Record> records;
};

Read ReadAll(const std::string& bytes) {
    record::RecordReader reader(bytes);
    Read read;
    if (!reader.ReadHeader())
        throw std::runtime_error("no header");
    read.head = reader.TheHeader();
    while (const auto next = reader.Next())
        read.records.push_back(*next);
    return read;
}

} // namespace

std::string PersonGame(const std::string& clock, int level) {
    const auto script =
        std::filesystem::temp_directory_path() / ("zirks-board-keys-" + std::to_string(getpid()));
    std::ofstream(script) << "1 Left\n2 Left\n2.5 Down\n4 Right\n5 Up\n5.8 Down\n7 Right\n"
                             "8 Right\n9 Down\n11 Up\n12 Up\n13 Down\n15 Left\n16 Down\n"
                             "20 Esc\n";
    const std::string bytes =
        Sim({"--keys", script.string(), "--clock", clock, "--level", std::to_string(level)});
    std::filesystem::remove(script);
    return bytes;
}

std::string BotGame(const std::string& clock, int level) {
    return Sim({"--bot", "--clock", clock, "--level", std::to_string(level)});
}

std::string FlipLastCheck(std::string bytes) {
    const Read recording = ReadAll(bytes);
    std::size_t hashEnd = 0;
    for (std::size_t i = 0; i + 1 < recording.records.size(); ++i)
        if (recording.records[i].What == record::Record::Kind::Check)
            hashEnd = recording.records[i + 1].Offset;
    if (hashEnd == 0)
        throw std::runtime_error("no landing to damage");
    bytes[hashEnd - 1] = static_cast<char>(bytes[hashEnd - 1] ^ 0x10);
    return bytes;
}

std::string CutShort(std::string bytes) {
    const Read recording = ReadAll(bytes);
    bytes.resize(recording.records.back().Offset - 3);
    return bytes;
}

std::string Redated(std::string bytes, const std::string& date) {
    Read recording = ReadAll(bytes);
    const std::string oldHeader = record::HeaderBytes(recording.head);
    recording.head.Date = date;
    return record::HeaderBytes(recording.head) + bytes.substr(oldHeader.size());
}

std::string Reencoded(std::string bytes) {
    const Read recording = ReadAll(bytes);
    for (std::size_t i = 0; i + 1 < recording.records.size(); ++i) {
        const record::Record& run = recording.records[i];
        if (run.What != record::Record::Kind::Answers || !run.Fresh || run.Count < 2 ||
            run.Question == record::Ask::Key)
            continue;
        // The count ends the record: write one answer fewer, then one repeat of it.
        std::string count, less, repeat;
        record::PutVarint(count, run.Count);
        record::PutVarint(less, run.Count - 1);
        repeat.push_back(static_cast<char>(record::AnswerTag(run.Question, record::Op::Repeat)));
        record::PutVarint(repeat, 1);
        const std::size_t end = recording.records[i + 1].Offset;
        return bytes.substr(0, end - count.size()) + less + repeat + bytes.substr(end);
    }
    throw std::runtime_error("no run to split");
}

std::string AnswerBomb(const std::string& clock) {
    record::Header head;
    head.Joystick = record::JoystickBuild;
    head.StartMs = *base::ParseClock(clock);
    head.ProgramVersion = "1.0.0";
    head.PlayedIn = "simulator";
    std::string bytes = record::HeaderBytes(head);
    // The clock once (the tick at the start), then no key, 2^24 times over and over.
    const std::int64_t tick =
        platform::HundredthsFromTicks(platform::TicksFromHundredths(head.StartMs / 10));
    bytes.push_back(static_cast<char>(record::AnswerTag(record::Ask::Clock, record::Op::Value)));
    record::PutVarint(bytes, record::ZigZag(tick));
    record::PutVarint(bytes, 1);
    bytes.push_back(static_cast<char>(record::AnswerTag(record::Ask::Key, record::Op::Value)));
    record::PutVarint(bytes, record::MaxRun);
    const auto repeat = [&](std::uint64_t count) {
        bytes.push_back(static_cast<char>(record::AnswerTag(record::Ask::Key, record::Op::Repeat)));
        record::PutVarint(bytes, count);
    };
    constexpr std::size_t Size = 346;
    while (bytes.size() < Size) {
        const std::size_t left = Size - bytes.size();
        // A repeat record is its tag and a varint: 1 and 2^7 and 2^14 take 2, 3 and 4
        // bytes, the longest run 5; any left over from 2 up ends exactly.
        if (left >= 7 || left == 5)
            repeat(record::MaxRun);
        else if (left == 6)
            repeat(1u << 7), repeat(1u << 7);
        else
            repeat(left == 2 ? 1u : left == 3 ? 1u << 7 : 1u << 14);
    }
    return bytes;
}

std::int64_t LengthMs(const std::string& bytes) {
    return ReadAll(bytes).records.back().Ms;
}

} // namespace zirks::board::testing
