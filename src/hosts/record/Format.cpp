/*
 * Decodes the bytes of a recording into a header and a list of records, and encodes the numbers
 * and the header that the decoder reads back. ReadRecordingFile loads a file and hands its bytes
 * to ParseRecording, which moves one Reader over them from front to back. Records build on earlier
 * ones, since times may not fall and repeats and clock steps refer to the previous answer of their
 * stream, so they cannot be decoded out of order. Malformed bytes end in a FormatError, while
 * bytes that run out among the records give a shortened Recording.
 */
#include "hosts/record/Format.h"

#include "platform/TimeOfDay.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zirks::hosts::record {

namespace {

// The file stops in the middle of something: not damage, the end of what was written.
struct Stop {};

// A cursor over bytes it does not own, so the buffer must outlive it. Numbers and texts are read
// through Byte, so its bounds check covers them too.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t Offset() const { return at_; }
    bool AtEnd() const { return at_ == bytes_.size(); }

    std::uint8_t Byte() {
        if (at_ >= bytes_.size())
            throw Stop{};
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }

    // Seven bits a byte, lowest group first; a set high bit says that another byte follows. AC 02
    // gives 44 + (2 << 7) = 300.
    std::uint64_t Varint() {
        const std::size_t start = at_;
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t byte = Byte();
            const std::uint64_t bits = byte & 0x7Fu;
            // The tenth byte lands at bit 63, where a single bit still fits; higher ones would be
            // lost in the shift.
            if (shift == 63 && bits > 1)
                break;
            value |= bits << shift;
            if ((byte & 0x80u) == 0)
                return value;
        }
        throw FormatError(start, "a number runs on past 64 bits");
    }

    std::string Text(std::size_t longest, bool printable) {
        const std::size_t start = at_;
        const std::size_t length = Byte();
        // Tested before the text is read, so an impossible length is an error even where the file
        // stops right after it.
        if (length > longest)
            throw FormatError(start, "a text of " + std::to_string(length) +
                                         " bytes, longer than " + std::to_string(longest));
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t byte = Byte();
            if (printable && (byte < 0x20 || byte > 0x7E))
                throw FormatError(at_ - 1, "a text holds an unprintable byte");
            text.push_back(static_cast<char>(byte));
        }
        return text;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

Header ReadHeader(Reader& in) {
    Header header;
    for (char expected : Magic)
        if (in.Byte() != static_cast<std::uint8_t>(expected))
            throw FormatError(0, "not a Zirks recording");
    header.Version = in.Byte();
    if (header.Version != FormatVersion)
        throw FormatError(in.Offset() - 1, "format version " + std::to_string(header.Version) +
                                               " is not known (this program reads version " +
                                               std::to_string(FormatVersion) + ")");
    const std::uint8_t flags = in.Byte();
    if ((flags & ~1u) != 0)
        throw FormatError(in.Offset() - 1, "unknown flags in the header");
    header.Joystick = (flags & 1u) != 0;
    header.StartingLevel = in.Byte();
    if (header.StartingLevel < 1 || header.StartingLevel > 32)
        throw FormatError(in.Offset() - 1, "starting level " +
                                               std::to_string(header.StartingLevel) +
                                               " is not one of 1 to 32");
    const std::size_t startAt = in.Offset();
    const std::uint64_t startMs = in.Varint();
    // Ten milliseconds to a hundredth: the latest start accepted is 86399999.
    if (startMs >= static_cast<std::uint64_t>(HundredthsPerDay) * 10)
        throw FormatError(startAt, "the starting time of day is past midnight");
    header.StartMs = static_cast<std::int64_t>(startMs);
    header.Date = in.Text(MaxText, true);
    header.ProgramVersion = in.Text(MaxText, true);
    header.Made = in.Text(MaxText, true);
    return header;
}

// What the parser remembers of one question: a repeat needs `started`, and the clock steps on from
// `value`, so its first step counts from 0.
struct Stream {
    bool started = false;
    std::int64_t value = 0;
};

// The largest answer a question allows. Key records and repeats leave Value at 0, so they pass the
// shared range check.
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

// Finds the tick by a division rounded up, then converts it back to make sure that it reads
// `hundredths`. For 5 the division is (5965900 + 6553599) / 6553600 = 1.
std::int64_t NextTickHundredths(std::int64_t hundredths) {
    constexpr std::int64_t TicksPerDay = 1573040;
    if (hundredths < 0 || hundredths >= HundredthsPerDay)
        return -1;
    const std::int64_t tick = (hundredths * 1193180 + 6553599) / 6553600;
    if (platform::HundredthsFromTicks(tick) != hundredths)
        return -1;
    // After the day's last tick comes midnight, where the clock reads 0 again.
    return tick + 1 >= TicksPerDay ? 0 : platform::HundredthsFromTicks(tick + 1);
}

// The counterpart of Reader::Varint: 300 becomes AC 02, and 0 still takes one byte.
void PutVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Keeps small steps in either direction short as varints: 0, -1, 1, -2 become 0, 1, 2, 3. For a
// negative value the shift by 63 gives all ones, which flip the doubled bits.
std::uint64_t ZigZag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

// The low bit holds the sign: 5 gives 2 ^ -1 = -3, and 4 gives 2 ^ 0 = 2.
std::int64_t UnZigZag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// The order must match ReadHeader, because nothing in the bytes names a field.
std::string HeaderBytes(const Header& header) {
    std::string out(Magic);
    out.push_back(static_cast<char>(header.Version));
    out.push_back(static_cast<char>(header.Joystick ? 1 : 0));
    out.push_back(static_cast<char>(header.StartingLevel));
    PutVarint(out, static_cast<std::uint64_t>(header.StartMs));
    for (const std::string* text : {&header.Date, &header.ProgramVersion, &header.Made}) {
        // The cut keeps the length within its single byte and within what ReadHeader accepts.
        const std::string field = text->substr(0, MaxText);
        out.push_back(static_cast<char>(field.size()));
        out += field;
    }
    return out;
}

Recording ParseRecording(std::string_view bytes) {
    Reader in(bytes);
    Recording recording;
    try {
        recording.Head = ReadHeader(in);
    } catch (const Stop&) {
        // A file too short for the magic counts as foreign, one that stops later in the header as
        // cut short. Either way there is no Recording to return, unlike a stop among the records.
        if (bytes.size() < Magic.size() || bytes.substr(0, Magic.size()) != Magic)
            throw FormatError(0, "not a Zirks recording");
        throw FormatError(bytes.size(), "the header is cut short");
    }

    // Indexed by the question's own number, which starts at 1; slot 0 stays unused.
    Stream streams[AskCount + 1];
    std::int64_t lastMs = 0;
    bool ended = false;
    while (!in.AtEnd()) {
        const std::size_t start = in.Offset();
        if (ended)
            throw FormatError(start, "data after the end record");
        Record record;
        record.Offset = start;
        try {
            const std::uint8_t tag = in.Byte();
            // Time, check and end records share one timeline, on which equal times are allowed.
            // The cap at half the range keeps the cast from going negative and leaves room for
            // later sums.
            const auto readMs = [&] {
                const std::size_t at = in.Offset();
                const std::uint64_t ms = in.Varint();
                if (ms > static_cast<std::uint64_t>(INT64_MAX / 2) ||
                    static_cast<std::int64_t>(ms) < lastMs)
                    throw FormatError(at, "the time runs backwards");
                lastMs = static_cast<std::int64_t>(ms);
                return lastMs;
            };
            if (tag == TimeTag) {
                record.What = Record::Kind::Time;
                record.Ms = readMs();
            } else if (tag == CheckTag) {
                record.What = Record::Kind::Check;
                record.Ms = readMs();
                std::uint64_t hash = 0;
                for (int i = 0; i < 8; ++i)
                    hash |= static_cast<std::uint64_t>(in.Byte()) << (8 * i);
                record.Hash = hash;
            } else if (tag == EndTag) {
                record.What = Record::Kind::End;
                const std::uint8_t reason = in.Byte();
                if (reason > static_cast<std::uint8_t>(platform::EndReason::Closed))
                    throw FormatError(start + 1, "an unknown way for a game to end");
                record.Reason = static_cast<platform::EndReason>(reason);
                record.Ms = readMs();
                // Set after the whole record is read, so an end record cut in the middle still
                // counts as missing.
                ended = true;
            } else {
                // Tag 0x21 is question 2, the clock, with op 1, a step.
                const int question = tag >> 4;
                const int op = tag & 0x0F;
                if (question < 1 || question > AskCount)
                    throw FormatError(start, "an unknown record");
                record.Question = static_cast<Ask>(question);
                Stream& stream = streams[question];
                const std::size_t valueAt = in.Offset();
                bool once = false;
                if (op == static_cast<int>(Op::Repeat)) {
                    if (!stream.started)
                        throw FormatError(start, "a repeat of an answer never given");
                } else if (record.Question == Ask::Key) {
                    // Op::Value has no value byte here: the key stays empty and a count follows,
                    // so a long run of empty polls fits one record. The other two ops give one key
                    // and no count.
                    if (op == static_cast<int>(Op::Key)) {
                        const char key = static_cast<char>(in.Byte());
                        // A zero byte opens the two-byte text of an extended key, so it cannot be
                        // an ordinary key.
                        if (key == '\0')
                            throw FormatError(valueAt, "not a key");
                        record.Key = std::string(1, key);
                        once = true;
                    } else if (op == static_cast<int>(Op::Extended)) {
                        record.Key = std::string{'\0', static_cast<char>(in.Byte())};
                        once = true;
                    } else if (op != static_cast<int>(Op::Value)) {
                        throw FormatError(start, "an unknown record");
                    }
                } else if (record.Question == Ask::Clock) {
                    if (op == static_cast<int>(Op::Value)) {
                        const std::int64_t step = UnZigZag(in.Varint());
                        // Bounding the step first keeps the sum from overflowing. Midnight is a
                        // large step back: from 8639998 to 3 is -8639995, still within the bound.
                        if (step <= -HundredthsPerDay || step >= HundredthsPerDay)
                            throw FormatError(valueAt, "an answer out of range");
                        record.Value = stream.value + step;
                    } else if (op == static_cast<int>(Op::NextTick)) {
                        if (!stream.started)
                            throw FormatError(start, "the tick after a clock never read");
                        // This is -1 when no tick reads the previous value; the range check below
                        // then refuses the record.
                        record.Value = NextTickHundredths(stream.value);
                    } else {
                        throw FormatError(start, "an unknown record");
                    }
                } else if (op == static_cast<int>(Op::Value)) {
                    record.Value = in.Byte();
                } else {
                    throw FormatError(start, "an unknown record");
                }
                if (record.Value < 0 || record.Value > Limit(record.Question))
                    throw FormatError(valueAt, "an answer out of range");
                record.Fresh = op != static_cast<int>(Op::Repeat);
                // A repeat does not touch the stream, and its own Value is not the answer: whoever
                // replays it must have kept the earlier one.
                if (record.Fresh) {
                    stream.started = true;
                    stream.value = record.Value;
                }
                if (once) {
                    record.Count = 1;
                } else {
                    const std::size_t countAt = in.Offset();
                    record.Count = in.Varint();
                    if (record.Count < 1 || record.Count > MaxRun)
                        throw FormatError(countAt, "a run of " + std::to_string(record.Count) +
                                                       " answers (1 to " + std::to_string(MaxRun) +
                                                       " are possible)");
                }
            }
        } catch (const Stop&) {
            // The half-read record is dropped and CutAt names its first byte; the whole records
            // before it are kept.
            recording.CutShort = true;
            recording.CutAt = start;
            return recording;
        }
        recording.Records.push_back(std::move(record));
    }
    // The bytes stopped exactly between two records, so no Stop was thrown.
    if (!ended) {
        recording.CutShort = true;
        recording.CutAt = bytes.size();
    }
    return recording;
}

Recording ReadRecordingFile(const std::string& path) {
    // Far beyond any game: a recording grows by a few kilobytes a minute.
    constexpr std::size_t Largest = std::size_t{1} << 28;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read recording " + path + ": " + std::strerror(errno));
    std::string bytes;
    char block[65536];
    // A short last block makes read fail although bytes arrived; gcount still brings them in, and
    // the next round gets 0 and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
        // Tested after each block, so an endless input is given up at most one block past the
        // limit.
        if (bytes.size() > Largest)
            throw std::runtime_error(path + ": larger than any recording (" +
                                     std::to_string(Largest >> 20) + " MB)");
    }
    if (in.bad())
        throw std::runtime_error("cannot read recording " + path + ": " + std::strerror(errno));
    try {
        return ParseRecording(bytes);
    } catch (const FormatError& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

std::string WhyNotReplayable(const Header& header) {
    if (header.Joystick && !JoystickBuild)
        return "recorded by the joystick build; it replays only in the joystick build";
    if (!header.Joystick && JoystickBuild)
        return "recorded without the joystick; the joystick build cannot replay it";
    return {};
}

} // namespace zirks::hosts::record
