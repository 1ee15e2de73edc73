#include "board/Fingerprint.h"

#include "board/Digest.h"
#include "record/Format.h"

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

    void Emit() {
        if (Count == 0)
            return;
        const std::array<std::int64_t, 2> run{Value, static_cast<std::int64_t>(Count)};
        Hash.Add(std::string_view(reinterpret_cast<const char*>(run.data()), sizeof run));
        Count = 0;
    }
};

} // namespace

std::string GameFingerprint(std::string_view bytes) {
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
        if (record.Fresh && (!stream.Started || record.Value != stream.Value)) {
            stream.Emit();
            stream.Value = record.Value;
            stream.Started = true;
        }
        stream.Count += record.Count;
    }
    Sha256 all;
    for (Stream& stream : streams) {
        stream.Emit();
        all.Add(stream.Hash.Finish());
    }
    all.Add(checks.Finish());
    return all.Finish();
}

} // namespace zirks::board
