/*
 * Makes recorded games for the board's tests and rewrites their bytes. Most games come from
 * running the simulator into a temporary file and reading it back; the paced one stacks hosts in
 * this process and records to memory, and the bomb is written byte by byte. The rewriting
 * functions first read a recording into its header and records, then cut and paste at the records'
 * offsets, which hold only for the bytes they were read from. A record's end is taken from the
 * next one's offset, so those loops stop one short of the last. Temporary files are named after
 * the process, so calls within one process must come one after another.
 */
#include "Games.h"

#include "app/sim/Sim.h"
#include "autoplay/Bot.h"
#include "base/ClockText.h"
#include "game/PlayGame.h"
#include "hosts/virtual/VirtualHost.h"
#include "platform/Keys.h"
#include "platform/TimeOfDay.h"
#include "record/Format.h"
#include "record/Recorder.h"
#include "record/Replay.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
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
    // What the simulator prints is held back, and shown only in the exception when it fails.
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

// Throws when the header cannot be read; after it, records are taken until the reader has no more
// to give.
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

// Between the game and the computer player: the player is asked for a key only once its
// pace allows, and the keyboard is still polled meanwhile, so that the clock runs on.
class PacedHost : public platform::Host {
public:
    // The machine and the bot are held by reference and must outlive this host; the pace is
    // copied.
    PacedHost(hosts::VirtualHost& machine, autoplay::BotHost& bot, const Pace& pace)
        : machine_(machine), bot_(bot), pace_(pace), random_(pace.Seed) {}

    // The end of the game is checked first, so that no pause still running can delay Esc. The
    // first poll at or after that time gives Esc, the second nothing, the third Esc again.
    std::string PollKey() override {
        if (machine_.ElapsedMs() >= pace_.Seconds * 1000LL) {
            // Esc is thrown away during a fast drop: pressed again until it counts, every
            // other poll, as the flush after each takes one.
            machine_.PollKey();
            escNext_ = !escNext_;
            return escNext_ ? platform::OrdinaryKey(platform::chars::Esc) : std::string();
        }
        // The machine is polled for its clock's sake and its answer dropped: without the poll, the
        // due time might never come.
        if (machine_.ElapsedMs() < dueMs_) {
            machine_.PollKey();
            return {};
        }
        // Only a real key starts a new pause; after an empty answer the bot is asked again at the
        // next poll. With a gap of 200 and a jitter of 50, a key at 1000 ms makes the next one due
        // from 1200 to 1250 ms.
        std::string key = bot_.PollKey();
        if (!key.empty())
            dueMs_ = machine_.ElapsedMs() + pace_.GapMs + Jitter();
        return key;
    }
    // A capsule has landed: the next one is looked at for a while.
    void Landed() {
        // The later of the two times wins, so a landing can lengthen the pause after a key but
        // never shorten it.
        if (pace_.ThinkMs > 0)
            dueMs_ = std::max(dueMs_, machine_.ElapsedMs() + pace_.ThinkMs + Jitter());
    }
    std::int32_t ClockHundredths() override { return machine_.ClockHundredths(); }

private:
    // From 0 to JitterMs, both included, hence the + 1. Without jitter no number is drawn.
    int Jitter() {
        return pace_.JitterMs > 0
                   ? static_cast<int>(random_() % static_cast<unsigned>(pace_.JitterMs + 1))
                   : 0;
    }

    hosts::VirtualHost& machine_;
    autoplay::BotHost& bot_;
    Pace pace_;
    std::mt19937 random_;
    std::int64_t dueMs_ = 0;
    bool escNext_ = false;
};

} // namespace

// Each poll goes from the game to the recorder, then to the paced host, then to the bot or
// straight to the machine. The recorder is outermost so that it writes down the answers the game
// really got, empty polls and Esc among them. The clock text must be one that parses.
std::string PacedBotGame(const std::string& clock, int level, const Pace& pace,
                         const autoplay::Weights& judgement) {
    const std::int64_t startMs = *base::ParseClock(clock);
    hosts::VirtualHost machine({}, startMs);
    autoplay::BotHost bot(machine, false, judgement);
    PacedHost paced(machine, bot, pace);
    record::MemorySink sink;
    record::Recorder recorder(paced, sink, record::MakeHeader(level, startMs, "", "simulator"),
                              [&machine] { return machine.ElapsedMs(); });
    Game game(recorder);
    bot.Follow(game);
    const platform::EndReason end = PlayGame(game, static_cast<std::int16_t>(level), [&] {
        recorder.Landed(game);
        paced.Landed();
    });
    // The end has to be recorded before the sink's bytes are taken.
    recorder.Finish(end);
    return sink.Bytes();
}

// Left and Right stand twice in the table, so each comes up twice as often as any other key. With
// first 0.5 and spread 1, a draw of 250 puts the next key 0.75 s later. One of the two must be
// above zero, or the time would not move on.
std::string PersonKeys(unsigned seed, double first, double spread, int seconds) {
    static const char* Keys[] = {"Left", "Right", "Up", "Down", "Space", "Left", "Right"};
    std::mt19937 random(seed);
    std::ostringstream script;
    double at = 1;
    while (at < seconds) {
        script << at << " " << Keys[random() % 7] << "\n";
        at += first + spread * static_cast<double>(random() % 1000) / 1000;
    }
    script << seconds << " Esc\n";
    return script.str();
}

std::string ScriptedGame(const std::string& clock, int level, const std::string& script) {
    const auto file =
        std::filesystem::temp_directory_path() / ("zirks-board-keys-" + std::to_string(getpid()));
    // The unnamed stream closes at the end of this statement, so the script is all on disk before
    // the simulator opens it.
    std::ofstream(file) << script;
    const std::string bytes =
        Sim({"--keys", file.string(), "--clock", clock, "--level", std::to_string(level)});
    std::filesystem::remove(file);
    return bytes;
}

// The old header is encoded again only to learn its length, which is where the records begin. They
// are copied as they are, even when the new header is longer or shorter.
std::string PlayedIn(std::string bytes, const std::string& playedIn) {
    Read recording = ReadAll(bytes);
    const std::string oldHeader = record::HeaderBytes(recording.head);
    recording.head.PlayedIn = playedIn;
    return record::HeaderBytes(recording.head) + bytes.substr(oldHeader.size());
}

std::string WithInertKey(std::string bytes) {
    const Read recording = ReadAll(bytes);
    const record::ReplayOutcome played = record::ReplayBytes(bytes);
    // A letter, which the game reads and does nothing with, in the middle of a run of
    // polls that found no key, past the middle of the game. A pass of the main loop that
    // reads a key asks a little less or more than one that reads none: the run after
    // the letter is made as long as the game then asks, as one who copies a game would
    // find out by trying.
    for (std::size_t i = recording.records.size() / 2; i + 1 < recording.records.size(); ++i) {
        // Only a run of at least 16 empty polls will do: 16 gives 8 before the letter and 7 after
        // it, so even a shift of -3 leaves 4.
        const record::Record& run = recording.records[i];
        if (run.What != record::Record::Kind::Answers || run.Question != record::Ask::Key ||
            run.Value != 0 || run.Count < 16)
            continue;
        const std::uint64_t first = run.Count / 2;
        // The nearest lengths are tried first: for a run of 100, 50 polls come before the letter,
        // and 49, 48, 50, 47, 51, 46 and 52 are tried after it.
        for (const int shift : {0, -1, 1, -2, 2, -3, 3}) {
            const std::uint64_t rest = run.Count - first - 1 + static_cast<std::uint64_t>(shift);
            std::string rewritten;
            const auto put = [&](record::Op op, std::uint64_t count) {
                rewritten.push_back(static_cast<char>(record::AnswerTag(record::Ask::Key, op)));
                record::PutVarint(rewritten, count);
            };
            put(run.Fresh ? record::Op::Value : record::Op::Repeat, first);
            rewritten.push_back(
                static_cast<char>(record::AnswerTag(record::Ask::Key, record::Op::Key)));
            rewritten.push_back('q');
            // This run has to be a fresh Value, which for a key poll means no key: the answer just
            // before it is now the letter, not an empty poll.
            put(record::Op::Value, rest);
            std::string copy = bytes.substr(0, run.Offset) + rewritten +
                               bytes.substr(recording.records[i + 1].Offset);
            // A copy is taken only if its replay counts and has the same score and landings;
            // otherwise the next shift is tried, then the next run.
            const record::ReplayOutcome replayed = record::ReplayBytes(copy);
            if (replayed.Counts() && replayed.Score == played.Score &&
                replayed.Landings == played.Landings)
                return copy;
        }
    }
    throw std::runtime_error("no run of empty polls takes a letter");
}

// Esc at 20 s keeps the game shorter than the 30 s that the client's tests let pass on the board's
// clock for it.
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

// The hash is at the end of its check record, so its last byte is the one before the next record.
// One bit changes, as from 0x3A to 0x2A, and the length and all offsets stay.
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

// With the end record at byte 200, 197 bytes are left.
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

// Splits the first fresh run of two or more answers that is not of key polls. A count of 300
// becomes 299 and a repeat of 1, so the answers are the same and only the bytes differ.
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
    // The recording needs one clock answer, written as a value with a count of 1; everything after
    // it is key polls, with no check or end record.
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
        // Six bytes are split 3 and 3, because a longest run of 5 would leave a single byte, too
        // few for any record. Seven can take it, as 2 are left.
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

// Reads the whole recording for its last record, so there must be at least one.
std::int64_t LengthMs(const std::string& bytes) {
    return ReadAll(bytes).records.back().Ms;
}

} // namespace zirks::board::testing
