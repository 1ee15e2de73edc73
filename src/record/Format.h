#pragma once
// The recording file: a header, then the answers the host gave the game, a check record
// after every landing and an end record. docs/recording-format.md describes the bytes.

#include "platform/Host.h"
#include "platform/TimeOfDay.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zirks::record {

inline constexpr std::string_view Magic = "ZIRKSREC";
inline constexpr int FormatVersion = 1;
// The longest run of equal answers one record holds; longer runs take several records.
inline constexpr std::uint64_t MaxRun = 1u << 24;
// The longest text field of the header.
inline constexpr std::size_t MaxText = 64;
// Far beyond any game (a recording grows by a few kilobytes a minute), and what bounds a
// replay's memory: a replay holds the file and at most four times as much read ahead.
inline constexpr std::size_t LargestRecording = std::size_t{1} << 28;

// The most answers a recording may hold per second of recorded time, and before the
// recorded time has moved. Every host asks far fewer: a game in the simulator about
// 1,000 a second, in the window up to 2,900 over a second; a file of long runs of
// repeats, which would hold a replay for minutes, is refused at the first run past it.
inline constexpr std::uint64_t MostAnswersPerSecond = 50000;
// How many answers a recording may hold before `ms` of recorded time have passed: those
// of the second in progress and of every second before it.
std::uint64_t AnswersAllowed(std::int64_t ms);
// Recorded time can be made up (a time mark may jump, as after a pause), so the answers
// are bounded by the bytes too: at most as many as in the first second, and 1,000 for
// every byte so far. A game's recording holds about 3 (the simulator) to 30 (the window)
// a byte, up to about 330 over a delay the game waits out reading the clock; a file of
// long runs, whatever times it claims, costs a replay no more than its size.
inline constexpr std::uint64_t MostAnswersPerByte = 1000;
std::uint64_t AnswersAllowedIn(std::size_t bytes);

// Recorded time follows the game's clock: counted from the start's time of day in the
// header (midnight counted forward, a step of half a day or more not at all), the marks
// may run ahead of the clock's answers by a few seconds and a twentieth, no more, whenever
// the clock is read. Between reads they may run on (a pause jumps the mark after it before
// the clock is read again; the bonus box waits for a key without reading it), but the
// next read shows the time that passed. A mark that jumps where the clock does not would
// have a replay wait for time no game took.
inline constexpr std::int64_t MarkAheadMs = 5000;
std::int64_t MarksAllowedUpTo(std::int64_t clockMs);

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
    std::string PlayedIn;
};

// The header of a game this program records: this build and this program's version.
Header MakeHeader(int startingLevel, std::int64_t startMs, std::string date, std::string playedIn);

// The questions the game asks its host, one stream of answers each.
enum class Ask : std::uint8_t { Key = 1, Clock, StickX, StickY, Pressed, Down, HasStick };
inline constexpr int AskCount = 7;

// A key poll's answer as a number: 0 for no key, an ordinary key's character (1 to 255),
// or ExtendedKey plus the scan code of an extended key.
inline constexpr std::int64_t ExtendedKey = 0x100;
std::int64_t KeyNumber(std::string_view key);
std::string KeyText(std::int64_t number);

struct Record {
    enum class Kind : std::uint8_t { Answers, Time, Check, End };
    Kind What = Kind::Answers;
    // Answers: `Count` answers to `Question`; the first is `Value` when `Fresh` (for a key
    // poll its KeyNumber), else all repeat the previous answer of that stream.
    Ask Question = Ask::Key;
    bool Fresh = false;
    std::int64_t Value = 0;
    std::uint64_t Count = 0;
    // Time, Check and End: milliseconds since the start as the recording host measured.
    std::int64_t Ms = 0;
    std::uint64_t Hash = 0;
    platform::EndReason Reason = platform::EndReason::Esc;
    // Where the record begins in the file.
    std::size_t Offset = 0;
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

// Reads a recording record by record, checking each as it comes: the header first, then
// every record against the ones before it (a repeat needs an answer, the time never runs
// back, the answers stay within AnswersAllowed, nothing follows the end). The bytes may
// arrive in pieces: Next() answers nothing where they stop, and More() gives the rest.
class RecordReader {
public:
    explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

    // The same bytes and more after them.
    void More(std::string_view bytes) { bytes_ = bytes; }
    // Reads the header: false when the bytes stop inside it; throws FormatError.
    bool ReadHeader();
    const Header& TheHeader() const { return header_; }
    // The next record, or nothing where the bytes stop (inside a record, or at its end);
    // throws FormatError.
    std::optional<Record> Next();

    // Where the next record begins: after the last complete one.
    std::size_t Offset() const { return at_; }
    bool HeaderDone() const { return headerRead_; }
    bool Ended() const { return ended_; }
    std::uint64_t Answers() const { return answers_; }

private:
    struct Stream {
        bool Started = false;
        std::int64_t Value = 0;
    };

    std::uint8_t Byte();
    std::uint64_t Varint();
    std::string Text();
    std::int64_t Ms();
    Record Mark(Record::Kind kind);
    Record Check();
    Record End();
    Record Answers(std::uint8_t tag);
    std::int64_t KeyAnswer(int op, bool& once);
    std::int64_t ClockAnswer(int op, const Stream& stream, std::size_t start);

    // Counts a fresh clock answer (of the record at `offset`), and refuses the marks that
    // ran ahead of it.
    void CountClock(std::int64_t value, std::size_t offset);

    std::string_view bytes_;
    std::size_t at_ = 0;
    Header header_;
    bool headerRead_ = false;
    Stream streams_[AskCount + 1];
    std::int64_t lastMs_ = 0;
    // Milliseconds the clock's answers have moved since the start.
    std::int64_t clockMs_ = 0;
    // Where the last mark begins.
    std::size_t lastMarkAt_ = 0;
    std::uint64_t answers_ = 0;
    bool ended_ = false;
};

// A recording read whole and checked from its first byte to its last.
struct Recording {
    Header TheHeader;
    std::string Bytes;
    // The file stops without an end record, maybe inside a record (a game killed or a
    // machine crashed): everything before `CutAt` is replayed.
    bool CutShort = false;
    std::size_t CutAt = 0;
};

// Throws FormatError for anything that is not a whole header followed by well-formed
// records; a file that simply stops is CutShort.
Recording ParseRecording(std::string bytes);

// Reads and checks a recording file, stopping at the first bytes that cannot be one; throws
// std::runtime_error naming the file (and the byte offset when the bytes are at fault).
// A FIFO is waited for until a program writes into it, and `waiting` hears of the wait.
Recording ReadRecordingFile(const std::string& path, std::size_t largest = LargestRecording,
                            const std::function<void(const std::string&)>& waiting = {});
// The same from a file already open, `name` naming it in the messages.
Recording ReadRecording(int fd, const std::string& name, std::size_t largest = LargestRecording);

// Why this build cannot replay a recording (made by the other build), or empty.
std::string WhyNotReplayable(const Header& header);

// "2 min 13.4 s" for 133400 ms.
std::string DescribeMs(std::int64_t ms);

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
using platform::HundredthsPerDay;

} // namespace zirks::record
