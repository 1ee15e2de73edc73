/*
 * Turns recordings between bytes and records, and refuses bytes that break the format.
 * ReadRecordingFile opens a path for ReadRecording, which feeds a RecordReader block by block,
 * while ParseRecording hands it a whole string; both end in Finish, which reads what is left and
 * notes where a recording was cut. In the reader, ReadHeader must succeed before Next is called,
 * and Next picks a decoder by the tag byte, then updates the streams, times and totals that later
 * records are checked against. Running out of bytes throws Stop inside the reader, which rewinds
 * to the start of the header or record so that it can be read again with more bytes. The encoders
 * below the reader write the same layout, so the two sides must change together.
 */
#include "record/Format.h"
#include "platform/Levels.h"

#include "platform/TimeOfDay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zirks::record {

namespace {

// The bytes stop in the middle of something: not damage, the end of what was written so far.
struct Stop {};

// The largest answer a question can have; the last three questions are answered 0 or 1. Keys never
// come here, as KeyAnswer checks them itself.
std::int64_t Limit(Ask question) {
    switch (question) {
    case Ask::Clock:
        return HundredthsPerDay - 1;
    case Ask::StickX:
    case Ask::StickY:
        return 255;
    default:
        return 1;
    }
}

} // namespace

// The second in progress counts as a full one: 0 to 999 ms allow 50,000 answers, 1,000 ms allow
// 100,000. A negative time counts as 0, which keeps the cast to unsigned from making it huge.
std::uint64_t AnswersAllowed(std::int64_t ms) {
    return MostAnswersPerSecond *
           (1 + static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 0)) / 1000);
}

// For example, 100 bytes allow 50,000 + 100 * 1,000 = 150,000 answers.
std::uint64_t AnswersAllowedIn(std::size_t bytes) {
    return MostAnswersPerSecond + MostAnswersPerByte * static_cast<std::uint64_t>(bytes);
}

// The casts through an unsigned byte keep characters above 127 positive. The up arrow, a zero
// character and scan code 72, becomes 256 + 72 = 328.
std::int64_t KeyNumber(std::string_view key) {
    if (key.empty())
        return 0;
    if (key.size() == 2 && key[0] == '\0')
        return ExtendedKey + static_cast<std::uint8_t>(key[1]);
    return static_cast<std::uint8_t>(key[0]);
}

// The inverse of KeyNumber: 328 gives back the zero character and scan code 72, and 0 gives the
// empty string of a poll that found no key.
std::string KeyText(std::int64_t number) {
    if (number == 0)
        return {};
    if (number >= ExtendedKey)
        return std::string{'\0', static_cast<char>(number - ExtendedKey)};
    return std::string(1, static_cast<char>(number));
}

// The one place that takes bytes from the recording. The Stop it throws must reach ReadHeader or
// Next, which put at_ back.
std::uint8_t RecordReader::Byte() {
    if (at_ >= bytes_.size())
        throw Stop{};
    return static_cast<std::uint8_t>(bytes_[at_++]);
}

// Seven bits a byte, the lowest first, with the high bit set on every byte but the last: AC 02 is
// 44 + (2 << 7) = 300.
std::uint64_t RecordReader::Varint() {
    const std::size_t start = at_;
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const std::uint8_t byte = Byte();
        const std::uint64_t bits = byte & 0x7Fu;
        // The tenth byte has room for one bit only; more would be shifted out and lost without
        // notice. A tenth byte that asks for an eleventh ends the loop and is refused below as
        // well.
        if (shift == 63 && bits > 1)
            break;
        value |= bits << shift;
        if ((byte & 0x80u) == 0)
            return value;
    }
    throw FormatError(start, "a number runs on past 64 bits");
}

std::string RecordReader::Text() {
    const std::size_t start = at_;
    const std::size_t length = Byte();
    // Checked before the characters are read, so that an impossible length is reported at once and
    // not taken for a text still to arrive.
    if (length > MaxText)
        throw FormatError(start, "a text of " + std::to_string(length) + " bytes, longer than " +
                                     std::to_string(MaxText));
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = Byte();
        if (byte < 0x20 || byte > 0x7E)
            throw FormatError(at_ - 1, "a text holds an unprintable byte");
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

// May be called again after each More until it returns true; from then on it does nothing.
bool RecordReader::ReadHeader() {
    if (headerRead_)
        return true;
    // A file that does not begin as a recording is told at once, however long it is.
    for (std::size_t i = 0; i < Magic.size() && i < bytes_.size(); ++i)
        if (bytes_[i] != Magic[i])
            throw FormatError(0, "not a Zirks recording");
    // The position may now lie past the end of a short file. Byte compares with >=, so this ends
    // in Stop like any other cut.
    at_ = Magic.size();
    try {
        Header header;
        header.Version = Byte();
        if (header.Version != FormatVersion)
            throw FormatError(at_ - 1, "format version " + std::to_string(header.Version) +
                                           " is not known (this program reads version " +
                                           std::to_string(FormatVersion) + ")");
        const std::uint8_t flags = Byte();
        // Only bit 0, the joystick, has a meaning. A flag this reader does not know could change
        // how the rest is to be read, so it is refused.
        if ((flags & ~1u) != 0)
            throw FormatError(at_ - 1, "unknown flags in the header");
        header.Joystick = (flags & 1u) != 0;
        header.StartingLevel = Byte();
        if (header.StartingLevel < platform::FirstLevel ||
            header.StartingLevel > platform::LastLevel)
            throw FormatError(at_ - 1, "starting level " + std::to_string(header.StartingLevel) +
                                           " is not one of 1 to " +
                                           std::to_string(platform::LastLevel));
        const std::size_t startAt = at_;
        const std::uint64_t startMs = Varint();
        // A day has 86,400,000 ms. The comparison is made unsigned, before the cast, so a huge
        // number cannot turn negative and pass.
        if (startMs >= static_cast<std::uint64_t>(HundredthsPerDay) * 10)
            throw FormatError(startAt, "the starting time of day is past midnight");
        header.StartMs = static_cast<std::int64_t>(startMs);
        header.Date = Text();
        header.ProgramVersion = Text();
        header.PlayedIn = Text();
        // Stored only once every field has been read, so a header that stops halfway leaves
        // header_ as it was.
        header_ = std::move(header);
    } catch (const Stop&) {
        at_ = 0;
        return false;
    }
    headerRead_ = true;
    return true;
}

// After 60,000 ms on the clock, marks up to 5,000 + 60,000 + 3,000 = 68,000 ms are accepted.
std::int64_t MarksAllowedUpTo(std::int64_t clockMs) {
    return MarkAheadMs + clockMs + clockMs / 20;
}

// Next calls this before it stores the new value, so the stream still holds the previous read. The
// sum in clockMs_ is in milliseconds, ten for each hundredth.
void RecordReader::CountClock(std::int64_t value, std::size_t offset) {
    const Stream& clock = streams_[static_cast<int>(Ask::Clock)];
    // The first read counts from the time of day the header gives for the start: what
    // came before it (a stick's calibration) took time the clock shows. A read before the
    // start, or half a day after it, counts as none.
    std::int64_t step = value - (clock.Started ? clock.Value : header_.StartMs / 10);
    // Over midnight, from 8,639,995 to 3, the step is -8,639,992 and becomes 8 hundredths, or 80
    // ms. A clock set back by 5 becomes 8,639,995 instead, more than half a day, and is not
    // counted.
    if (step < 0)
        step += HundredthsPerDay;
    if (step < HundredthsPerDay / 2)
        clockMs_ += step * 10;
    // Every mark so far came before this read, which the time it claims is behind.
    if (lastMs_ > MarksAllowedUpTo(clockMs_))
        throw FormatError(lastMarkAt_, "the recorded time jumps to " + DescribeMs(lastMs_) +
                                           ", ahead of the game's clock (" + DescribeMs(clockMs_) +
                                           " at byte " + std::to_string(offset) + ")");
}

// Equal times are accepted, since two marks can fall in the same millisecond. The upper bound is
// tested first, so the cast in the second test cannot turn negative.
std::int64_t RecordReader::Ms() {
    const std::size_t at = at_;
    const std::uint64_t ms = Varint();
    if (ms > static_cast<std::uint64_t>(INT64_MAX / 2) || static_cast<std::int64_t>(ms) < lastMs_)
        throw FormatError(at, "the time runs backwards");
    return static_cast<std::int64_t>(ms);
}

Record RecordReader::Mark(Record::Kind kind) {
    Record record;
    record.What = kind;
    record.Ms = Ms();
    return record;
}

// The hash is eight bytes, the lowest first. It is only carried here: nothing in the reader
// compares it.
Record RecordReader::Check() {
    Record record = Mark(Record::Kind::Check);
    for (int i = 0; i < 8; ++i)
        record.Hash |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    return record;
}

// The reason comes before the time, unlike in the other marks, so this does not go through Mark.
// Closed has the highest value; a reason added after it must move this bound.
Record RecordReader::End() {
    Record record;
    record.What = Record::Kind::End;
    const std::uint8_t reason = Byte();
    if (reason > static_cast<std::uint8_t>(platform::EndReason::Closed))
        throw FormatError(at_ - 1, "an unknown way for a game to end");
    record.Reason = static_cast<platform::EndReason>(reason);
    record.Ms = Ms();
    return record;
}

// Sets `once` for a pressed key, which tells Answers that no count follows in the bytes. Op::Key
// has the same number as Op::NextTick; the question in the tag tells them apart.
std::int64_t RecordReader::KeyAnswer(int op, bool& once) {
    const std::size_t at = at_;
    if (op == static_cast<int>(Op::Key)) {
        const std::uint8_t key = Byte();
        // Zero is the number for no key, so a press may not use it.
        if (key == 0)
            throw FormatError(at, "not a key");
        once = true;
        return key;
    }
    if (op == static_cast<int>(Op::Extended)) {
        once = true;
        return ExtendedKey + Byte();
    }
    if (op != static_cast<int>(Op::Value))
        throw FormatError(at - 1, "an unknown record");
    // Op::Value on a key poll means no key was waiting: it has no value byte, only the count that
    // Answers reads next.
    return 0;
}

// Steps are taken from the stream's last value, which starts at 0, so the first step is the time
// of day itself.
std::int64_t RecordReader::ClockAnswer(int op, const Stream& stream, std::size_t start) {
    if (op == static_cast<int>(Op::Value)) {
        const std::size_t at = at_;
        const std::int64_t step = UnZigZag(Varint());
        // Keeping the step under a day keeps the sum below from overflowing. Whether the sum is a
        // time of day is checked by Answers.
        if (step <= -HundredthsPerDay || step >= HundredthsPerDay)
            throw FormatError(at, "an answer out of range");
        return stream.Value + step;
    }
    if (op == static_cast<int>(Op::NextTick)) {
        if (!stream.Started)
            throw FormatError(start, "the tick after a clock never read");
        // This is -1 when the previous value is not one a tick reads; the range check in Answers
        // then refuses the record.
        return NextTickHundredths(stream.Value);
    }
    throw FormatError(start, "an unknown record");
}

// Next has already taken the tag, hence the start one byte back. Tag 0x21 splits into question 2,
// the clock, and op 1, a value.
Record RecordReader::Answers(std::uint8_t tag) {
    const std::size_t start = at_ - 1;
    const int question = tag >> 4;
    const int op = tag & 0x0F;
    // Must come before the stream is looked up, as the question is used as its index. Slot 0 of
    // streams_ stays unused.
    if (question < 1 || question > AskCount)
        throw FormatError(start, "an unknown record");
    Record record;
    record.Question = static_cast<Ask>(question);
    Stream& stream = streams_[question];
    const std::size_t valueAt = at_;
    bool once = false;
    record.Fresh = op != static_cast<int>(Op::Repeat);
    if (!record.Fresh) {
        if (!stream.Started)
            throw FormatError(start, "a repeat of an answer never given");
        record.Value = stream.Value;
    } else if (record.Question == Ask::Key) {
        record.Value = KeyAnswer(op, once);
    } else if (record.Question == Ask::Clock) {
        record.Value = ClockAnswer(op, stream, start);
        if (record.Value < 0 || record.Value > Limit(record.Question))
            throw FormatError(valueAt, "an answer out of range");
    } else if (op == static_cast<int>(Op::Value)) {
        record.Value = Byte();
        if (record.Value > Limit(record.Question))
            throw FormatError(valueAt, "an answer out of range");
    } else {
        throw FormatError(start, "an unknown record");
    }
    record.Count = 1;
    // A single key press stands for one answer and has no count in the bytes; every other answer
    // record ends with one.
    if (!once) {
        const std::size_t countAt = at_;
        record.Count = Varint();
        if (record.Count < 1 || record.Count > MaxRun)
            throw FormatError(countAt, "a run of " + std::to_string(record.Count) +
                                           " answers (1 to " + std::to_string(MaxRun) +
                                           " are possible)");
    }
    return record;
}

// The decoders called here move at_ and change no other member, which is what makes it possible to
// rewind and read the same record again.
std::optional<Record> RecordReader::Next() {
    const std::size_t start = at_;
    if (start == bytes_.size())
        return std::nullopt;
    // Tested after the end of the bytes, so a finished recording gives nothing when asked again,
    // and even one more byte is an error.
    if (ended_)
        throw FormatError(start, "data after the end record");
    Record record;
    try {
        const std::uint8_t tag = Byte();
        if (tag == TimeTag)
            record = Mark(Record::Kind::Time);
        else if (tag == CheckTag)
            record = Check();
        else if (tag == EndTag)
            record = End();
        else
            record = Answers(tag);
    } catch (const Stop&) {
        at_ = start;
        return std::nullopt;
    }
    // Only a whole record changes what the next is read against.
    record.Offset = start;
    if (record.What == Record::Kind::Answers) {
        answers_ += record.Count;
        if (answers_ > AnswersAllowed(lastMs_))
            throw FormatError(start,
                              "more answers than any game asks: " + std::to_string(answers_) +
                                  " by " + DescribeMs(lastMs_) + " of recorded time (at most " +
                                  std::to_string(MostAnswersPerSecond) + " in each second)");
        if (answers_ > AnswersAllowedIn(at_))
            throw FormatError(start, "more answers than any game asks: " +
                                         std::to_string(answers_) + " in " + std::to_string(at_) +
                                         " bytes (at most " + std::to_string(MostAnswersPerSecond) +
                                         " and " + std::to_string(MostAnswersPerByte) + " a byte)");
        // Must run before the stream is updated below, since it measures the step from the old
        // value. Repeats leave the clock where it was and need no count.
        if (record.Question == Ask::Clock && record.Fresh)
            CountClock(record.Value, start);
        Stream& stream = streams_[static_cast<int>(record.Question)];
        stream.Started = true;
        stream.Value = record.Value;
    } else {
        // The limits on later answers and the next clock read are measured against this mark.
        lastMs_ = record.Ms;
        lastMarkAt_ = start;
        ended_ = record.What == Record::Kind::End;
    }
    return record;
}

// Ticks are 5.49 hundredths apart and read as 0, 5, 10 and so on: 0 gives 5, and 5 gives 10. For
// 6, the first tick at or after it reads 10, not 6, so the answer is -1.
std::int64_t NextTickHundredths(std::int64_t hundredths) {
    if (hundredths < 0 || hundredths >= HundredthsPerDay)
        return -1;
    const std::int64_t tick = platform::FirstTickFromHundredths(hundredths);
    if (platform::HundredthsFromTicks(tick) != hundredths)
        return -1;
    // Past the day's last whole tick the count starts again from 0, as the BIOS's does.
    return tick + 1 >= platform::TicksPerDay ? 0 : platform::HundredthsFromTicks(tick + 1);
}

// The inverse of RecordReader::Varint. The last byte is written outside the loop, so 0 still takes
// one byte.
void PutVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Folds the sign into the lowest bit so that small steps either way stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. For a negative value the right shift gives all ones, which flips every bit.
std::uint64_t ZigZag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

// For 5, the half is 2 and the low bit gives -1; 2 ^ -1 is -3.
std::int64_t UnZigZag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// The fields must keep the order in which ReadHeader takes them.
std::string HeaderBytes(const Header& header) {
    std::string out(Magic);
    out.push_back(static_cast<char>(header.Version));
    out.push_back(static_cast<char>(header.Joystick ? 1 : 0));
    out.push_back(static_cast<char>(header.StartingLevel));
    PutVarint(out, static_cast<std::uint64_t>(header.StartMs));
    for (const std::string* text : {&header.Date, &header.ProgramVersion, &header.PlayedIn}) {
        // Cut to the length the reader accepts, which also keeps the size within its single byte.
        const std::string field = text->substr(0, MaxText);
        out.push_back(static_cast<char>(field.size()));
        out += field;
    }
    return out;
}

namespace {

// What a recording's bytes say once they are all read: a header that stops is damage (the
// header is written whole before the first answer), a record that stops is a cut.
void Finish(RecordReader& reader, std::size_t size, Recording& recording) {
    if (!reader.ReadHeader()) {
        // ReadHeader has already refused any byte that differs from the magic, so what is left
        // here is an empty file or the first few characters of it.
        if (size < Magic.size())
            throw FormatError(0, "not a Zirks recording");
        throw FormatError(size, "the header is cut short");
    }
    // The records themselves are dropped; reading them is what checks them and moves the reader's
    // offset to the end of the last whole one.
    while (reader.Next()) {
    }
    recording.TheHeader = reader.TheHeader();
    recording.CutShort = !reader.Ended();
    recording.CutAt = reader.Offset();
}

// Closes a file this program opened, whatever way the reading ends.
struct FileCloser {
    int Fd = -1;
    ~FileCloser() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

Recording ParseRecording(std::string bytes) {
    Recording recording;
    RecordReader reader(bytes);
    Finish(reader, bytes.size(), recording);
    // The reader looks into `bytes` without owning them, so they may be moved only now that it has
    // finished.
    recording.Bytes = std::move(bytes);
    return recording;
}

Recording ReadRecordingFile(const std::string& path, std::size_t largest,
                            const std::function<void(const std::string&)>& waiting) {
    // Asked before opening, because opening a FIFO for reading blocks until a writer opens it, and
    // the notice would come too late.
    struct stat named {};
    if (waiting && ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode))
        waiting("waiting for a program to write into the FIFO " + path);
    FileCloser file;
    file.Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (file.Fd < 0)
        throw std::runtime_error("cannot read recording " + path + ": " + std::strerror(errno));
    return ReadRecording(file.Fd, path, largest);
}

// Leaves `fd` open for whoever opened it. If fstat fails, the zeroed status matches no file type
// and the reading goes on without reserving memory.
Recording ReadRecording(int fd, const std::string& name, std::size_t largest) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
        throw std::runtime_error("cannot read recording " + name + ": " + std::strerror(EISDIR));

    Recording recording;
    std::string& bytes = recording.Bytes;
    // A file's whole size at once: a replay holds one copy of it, never two.
    if (S_ISREG(status.st_mode) && status.st_size > 0)
        bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(status.st_size), largest + 1));
    RecordReader reader(bytes);
    try {
        bool headerRead = false;
        char block[65536];
        for (;;) {
            const ssize_t got = ::read(fd, block, sizeof block);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw std::runtime_error("cannot read recording " + name + ": " +
                                         std::strerror(errno));
            if (got == 0)
                break;
            // Appending may move the buffer, which leaves the reader's view pointing at the old
            // one; More must hand it the new view before anything is read.
            bytes.append(block, static_cast<std::size_t>(got));
            // Tested after each block, so at most one block of 64 KB is held beyond the limit.
            if (bytes.size() > largest)
                throw std::runtime_error(name + ": larger than any recording (" +
                                         std::to_string(largest >> 20) + " MB)");
            // Checked as it comes, so that bytes that cannot be a recording stop the reading.
            reader.More(bytes);
            if (!headerRead)
                headerRead = reader.ReadHeader();
            if (headerRead)
                while (reader.Next()) {
                }
        }
        // Settles what the loop could not: whether a header or record still incomplete is damage
        // or a cut, now that no more bytes will come.
        Finish(reader, bytes.size(), recording);
    } catch (const FormatError& error) {
        // The message of a FormatError already gives the byte offset, so only the name is added.
        // The errors thrown above name the file themselves and pass by this handler.
        throw std::runtime_error(name + ": " + error.what());
    }
    return recording;
}

std::string WhyNotReplayable(const Header& header) {
    if (header.Joystick && !JoystickBuild)
        return "recorded by the joystick build; it replays only in the joystick build";
    if (!header.Joystick && JoystickBuild)
        return "recorded without the joystick; the joystick build cannot replay it";
    return {};
}

// The version keeps its default, FormatVersion. The texts are kept whole here; HeaderBytes cuts
// them when they are written.
Header MakeHeader(int startingLevel, std::int64_t startMs, std::string date, std::string playedIn) {
    Header header;
    header.Joystick = JoystickBuild;
    header.StartingLevel = startingLevel;
    header.StartMs = startMs;
    header.Date = std::move(date);
    header.ProgramVersion = ZIRKS_VERSION;
    header.PlayedIn = std::move(playedIn);
    return header;
}

std::string DescribeMs(std::int64_t ms) {
    // Rounded before it is split, so that the seconds never show as 60: 59,960 ms is 600 tenths
    // and reads "1 min 0.0 s".
    const std::int64_t tenths = (ms + 50) / 100;
    const std::int64_t minutes = tenths / 600;
    char text[64];
    if (minutes >= 60)
        std::snprintf(text, sizeof text, "%lld h %lld min %lld.%lld s",
                      static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60),
                      static_cast<long long>(tenths % 600 / 10),
                      static_cast<long long>(tenths % 10));
    else if (minutes > 0)
        std::snprintf(text, sizeof text, "%lld min %lld.%lld s", static_cast<long long>(minutes),
                      static_cast<long long>(tenths % 600 / 10),
                      static_cast<long long>(tenths % 10));
    else
        std::snprintf(text, sizeof text, "%lld.%lld s", static_cast<long long>(tenths / 10),
                      static_cast<long long>(tenths % 10));
    return text;
}

} // namespace zirks::record
