/*
 * Reduces a recorded game to a 32-byte SHA-256, so that recordings of one game can be matched. A
 * replay's hook hands each landing to a Fingerprinter, which hashes the first TellingLandings
 * states, and Finish mixes in AnswersFingerprint when the landings were few. GameFingerprint runs
 * that whole path itself, from reading the bytes to the finished digest.
 */
#include "board/Fingerprint.h"

#include "board/Digest.h"
#include "record/Format.h"
#include "record/Replay.h"
#include "record/StateHash.h"

#include <array>
#include <cstdint>
#include <memory>

namespace zirks::board {

namespace {

using record::AskCount;
using record::FormatError;
using record::Record;
using record::RecordReader;

// One question's answers, as runs merged across records.
struct Stream {
    Sha256 Hash;
    bool Started = false;
    std::int64_t Value = 0;
    std::uint64_t Count = 0;

    // Hashes the open run as its value and then its count, 16 bytes in the machine's own byte
    // order. A run of no answers adds nothing.
    void Emit() {
        if (Count == 0)
            return;
        const std::array<std::int64_t, 2> run{Value, static_cast<std::int64_t>(Count)};
        Hash.Add(std::string_view(reinterpret_cast<const char*>(run.data()), sizeof run));
        Count = 0;
    }
};

} // namespace

std::string AnswersFingerprint(std::string_view bytes) {
    RecordReader reader(bytes);
    if (!reader.ReadHeader())
        throw FormatError(bytes.size(), "the header is cut short");
    std::array<Stream, AskCount + 1> streams;
    Sha256 checks;
    while (const auto next = reader.Next()) {
        const Record& record = *next;
        if (record.What == Record::Kind::Check) {
            checks.Add(
                std::string_view(reinterpret_cast<const char*>(&record.Hash), sizeof record.Hash));
            continue;
        }
        if (record.What != Record::Kind::Answers)
            continue;
        Stream& stream = streams[static_cast<int>(record.Question)];
        // A run ends only when a fresh answer changes the value: 5 three times, 5 twice and 7 once
        // are hashed as (5, 5) and (7, 1). Other records just lengthen the open run.
        if (record.Fresh && (!stream.Started || record.Value != stream.Value)) {
            stream.Emit();
            stream.Value = record.Value;
            stream.Started = true;
        }
        stream.Count += record.Count;
    }
    Sha256 all;
    for (Stream& stream : streams) {
        // The last run is still open and would be lost without this. A question never asked adds a
        // digest too, so each stream keeps its place.
        stream.Emit();
        all.Add(stream.Hash.Finish());
    }
    all.Add(checks.Finish());
    return all.Finish();
}

struct Fingerprinter::State {
    Sha256 Landings;
    int Count = 0;
};

Fingerprinter::Fingerprinter() : state_(std::make_unique<State>()) {}

Fingerprinter::~Fingerprinter() = default;

void Fingerprinter::Landed(const Game& game) {
    if (++state_->Count > TellingLandings)
        return;
    // The check record's hash stands for the state at the landing; the replay has
    // matched it against the game's own.
    const std::uint64_t hash = record::StateHash(game);
    // Lowest byte first, whatever the machine's own order.
    std::array<char, 8> little{};
    for (std::size_t i = 0; i < little.size(); ++i)
        little[i] = static_cast<char>(hash >> (8 * i));
    state_->Landings.Add(std::string_view(little.data(), little.size()));
}

// Seven landings take in the answers, eight do not. Finishing restarts the Landings hash but
// leaves Count, so a Fingerprinter serves one game and one Finish.
std::string Fingerprinter::Finish(std::string_view bytes) {
    Sha256 all;
    all.Add(state_->Landings.Finish());
    if (state_->Count < FewLandings)
        all.Add(AnswersFingerprint(bytes));
    return all.Finish();
}

std::string GameFingerprint(std::string_view bytes) {
    // The bytes are read through first, so that what is no recording throws.
    AnswersFingerprint(bytes);
    Fingerprinter fingerprinter;
    record::ReplayHooks hooks;
    hooks.Landed = [&](const Game& game, std::int64_t) { fingerprinter.Landed(game); };
    record::ReplayBytes(bytes, {}, hooks);
    return fingerprinter.Finish(bytes);
}

} // namespace zirks::board
