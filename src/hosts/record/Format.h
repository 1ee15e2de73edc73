#pragma once
// The recording file: a header, then the answers the host gave the game, a check record
// after every landing and an end record. docs/recording-format.md describes the bytes.

#include "platform/Host.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zirks::hosts::record {

inline constexpr std::string_view Magic = "ZIRKSREC";
inline constexpr int FormatVersion = 1;
// The longest run of equal answers one record holds; longer runs take several records.
inline constexpr std::uint64_t MaxRun = 1u << 24;
// The longest text field of the header, and the longest key answer.
inline constexpr std::size_t MaxText = 64;
inline constexpr std::size_t MaxKey = 2;

struct Header {
    int Version = FormatVersion;
    bool Joystick = false;
    int StartingLevel = 1;
    // Wall-clock time of day at the start, in milliseconds since midnight, and the date
    // as "YYYY-MM-DD".
    std::int64_t StartMs = 0;
    std::string Date;
    std::string ProgramVersion;
    // Where the game was played: "window", "simulator", "web page", with " (demo)" or
    // " (bot)" when the computer played.
    std::string Made;
};

// The questions the game asks its host, one stream of answers each.
enum class Ask : std::uint8_t { Key = 1, Clock, StickX, StickY, Pressed, Down, HasStick };
inline constexpr int AskCount = 7;

struct Record {
    enum class Kind : std::uint8_t { Answers, Time, Check, End };
    Kind What = Kind::Answers;
    // Answers: `Count` answers to `Question`; the first is `Value` (or `Key`) when `Fresh`,
    // else all repeat the previous answer of that stream.
    Ask Question = Ask::Key;
    bool Fresh = false;
    std::int64_t Value = 0;
    std::string Key;
    std::uint64_t Count = 0;
    // Time, Check and End: milliseconds since the start as the recording host measured.
    std::int64_t Ms = 0;
    std::uint64_t Hash = 0;
    platform::EndReason Reason = platform::EndReason::Esc;
    // Where the record begins in the file.
    std::size_t Offset = 0;
};

struct Recording {
    Header Head;
    std::vector<Record> Records;
    // The file stops without an end record, maybe inside a record (a game killed or a
    // machine crashed): everything before `CutAt` is replayed.
    bool CutShort = false;
    std::size_t CutAt = 0;
};

// A file that cannot be read as a recording: what() names the byte offset.
class FormatError : public std::runtime_error {
public:
    FormatError(std::size_t offset, const std::string& message)
        : std::runtime_error("byte " + std::to_string(offset) + ": " + message), offset_(offset) {}
    std::size_t Offset() const { return offset_; }

private:
    std::size_t offset_;
};

// Throws FormatError for anything that is not a whole header followed by well-formed
// records; a file that simply stops is CutShort.
Recording ParseRecording(std::string_view bytes);

// Reads and parses a recording file; throws std::runtime_error naming the file (and the
// byte offset when the bytes are at fault).
Recording ReadRecordingFile(const std::string& path);

// Why this build cannot replay a recording (made by the other build), or empty.
std::string WhyNotReplayable(const Header& header);

#if ZIRKS_JOYSTICK
inline constexpr bool JoystickBuild = true;
#else
inline constexpr bool JoystickBuild = false;
#endif

// The encoding pieces the recorder shares with the reader.
void PutVarint(std::string& out, std::uint64_t value);
std::uint64_t ZigZag(std::int64_t value);
std::int64_t UnZigZag(std::uint64_t value);
std::string HeaderBytes(const Header& header);

inline constexpr std::uint8_t TimeTag = 0x01;
inline constexpr std::uint8_t CheckTag = 0x02;
inline constexpr std::uint8_t EndTag = 0x03;
// Answer records: the question in the high four bits, how the answer is given below.
enum class Op : std::uint8_t {
    Repeat = 0,   // the previous answer again, COUNT times
    Value = 1,    // a value (the clock: a step from the previous value), COUNT times
    NextTick = 2, // the clock: the value of the timer's next tick, COUNT times
    Key = 2,      // a key poll: an ordinary key, once
    Extended = 3, // a key poll: an extended key (its scan code), once
};
inline std::uint8_t AnswerTag(Ask question, Op op) {
    return static_cast<std::uint8_t>(static_cast<int>(question) << 4 | static_cast<int>(op));
}

// The clock value of the tick after the one that reads `hundredths`, or -1 when no tick
// reads that value.
std::int64_t NextTickHundredths(std::int64_t hundredths);

// The clock answers hundredths since midnight.
inline constexpr std::int64_t HundredthsPerDay = 8640000;

} // namespace zirks::hosts::record
