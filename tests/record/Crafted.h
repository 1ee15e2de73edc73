#pragma once
// Recordings made by hand, record by record, for the cases no game writes: damaged
// bytes, and files of long runs of repeats that would hold a replay for hours; and a
// recording's records read back, for the tests that look inside one.

#include "record/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zirks::testing {

// A whole recording's records after its header, in the order of the file.
inline std::vector<record::Record> ReadRecords(const std::string& bytes) {
    record::RecordReader reader(bytes);
    EXPECT_TRUE(reader.ReadHeader());
    std::vector<record::Record> records;
    while (const auto next = reader.Next())
        records.push_back(*next);
    return records;
}

class Crafted {
public:
    // A header as the simulator writes it: level 1, noon, no date.
    Crafted() : bytes_(record::HeaderBytes(DefaultHeader())) {}
    explicit Crafted(const record::Header& header) : bytes_(record::HeaderBytes(header)) {}

    static record::Header DefaultHeader() {
        record::Header header;
        header.Joystick = record::JoystickBuild;
        header.StartMs = 12 * 3600 * 1000;
        header.ProgramVersion = "1.0.0";
        header.PlayedIn = "simulator";
        return header;
    }

    Crafted& NoKey(std::uint64_t count) { return Tag(Ask::Key, Op::Value).Varint(count); }
    Crafted& Key(char key) { return Tag(Ask::Key, Op::Key).Byte(static_cast<std::uint8_t>(key)); }
    Crafted& Extended(std::uint8_t scan) { return Tag(Ask::Key, Op::Extended).Byte(scan); }
    Crafted& Repeat(record::Ask question, std::uint64_t count) {
        return Tag(question, Op::Repeat).Varint(count);
    }
    Crafted& Clock(std::int64_t step, std::uint64_t count) {
        return Tag(Ask::Clock, Op::Value).Varint(record::ZigZag(step)).Varint(count);
    }
    Crafted& NextTick(std::uint64_t count) { return Tag(Ask::Clock, Op::NextTick).Varint(count); }
    Crafted& Value(record::Ask question, std::uint8_t value, std::uint64_t count) {
        return Tag(question, Op::Value).Byte(value).Varint(count);
    }
    Crafted& Time(std::uint64_t ms) { return Byte(record::TimeTag).Varint(ms); }
    Crafted& Check(std::uint64_t ms, std::uint64_t hash) {
        Byte(record::CheckTag).Varint(ms);
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<std::uint8_t>(hash >> (8 * i)));
        return *this;
    }
    Crafted& End(std::uint8_t reason, std::uint64_t ms) {
        return Byte(record::EndTag).Byte(reason).Varint(ms);
    }
    Crafted& Byte(std::uint8_t byte) {
        bytes_.push_back(static_cast<char>(byte));
        return *this;
    }
    Crafted& Varint(std::uint64_t value) {
        record::PutVarint(bytes_, value);
        return *this;
    }

    std::size_t Size() const { return bytes_.size(); }
    const std::string& Bytes() const { return bytes_; }

    // Runs of 2^24 empty key polls until the file is `size` bytes or a little more.
    static std::string EmptyPolls(std::size_t size) {
        Crafted crafted;
        crafted.NoKey(record::MaxRun);
        while (crafted.Size() < size)
            crafted.Repeat(Ask::Key, record::MaxRun);
        return crafted.Bytes();
    }
    // Runs of 2^24 reads of one clock value.
    static std::string SameClock(std::size_t size) {
        Crafted crafted;
        crafted.Clock(0, record::MaxRun);
        while (crafted.Size() < size)
            crafted.Repeat(Ask::Clock, record::MaxRun);
        return crafted.Bytes();
    }
    // Key polls and clock reads by turns, each a run of 2^24.
    static std::string PollsAndReads(std::size_t size) {
        Crafted crafted;
        crafted.NoKey(record::MaxRun).Clock(0, record::MaxRun);
        while (crafted.Size() < size)
            crafted.Repeat(Ask::Key, record::MaxRun).Repeat(Ask::Clock, record::MaxRun);
        return crafted.Bytes();
    }

private:
    using Ask = record::Ask;
    using Op = record::Op;
    Crafted& Tag(Ask question, Op op) { return Byte(record::AnswerTag(question, op)); }

    std::string bytes_;
};

} // namespace zirks::testing
