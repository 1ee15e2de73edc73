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
    Sha256 hash;
    bool started = false;
    std::int64_t value = 0;
    std::uint64_t count = 0;

    void Emit() {
        if (count == 0)
            return;
        const std::array<std::int64_t, 2> run{value, static_cast<std::int64_t>(count)};
        hash.Add(std::string_view(reinterpret_cast<const char*>(run.data()), sizeof run));
        count = 0;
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
        if (record.Fresh && (!stream.started || record.Value != stream.value)) {
            stream.Emit();
            stream.value = record.Value;
            stream.started = true;
        }
        stream.count += record.Count;
    }
    Sha256 all;
    for (Stream& stream : streams) {
        stream.Emit();
        all.Add(stream.hash.Finish());
    }
    all.Add(checks.Finish());
    return all.Finish();
}

} // namespace zirks::board
