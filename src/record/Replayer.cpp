#include "record/Replayer.h"

#include "record/StateHash.h"

#include <algorithm>
#include <utility>

namespace zirks::record {

using platform::EndReason;
using platform::ProgramEnd;

namespace {

// How often, in answers, a replay whose recorded time stands still is looked at.
constexpr std::uint64_t LookEvery = 4096;
// Marks come at least once a second while the game asks; a longer jump is time the clock
// was not read in.
constexpr std::int64_t UnclockedJumpMs = 1000;

} // namespace

Replayer::Replayer(std::string_view bytes, const Header& header, std::int64_t limitMs,
                   std::uint64_t maxAnswers)
    : reader_(bytes), limitMs_(limitMs), maxAnswers_(maxAnswers), lastClock_(header.StartMs / 10) {
    reader_.ReadHeader();
    recordAt_ = reader_.Offset();
}

void Replayer::Depart(const char* what) const {
    throw Departure{landings_ + 1, ms_, recordAt_, what};
}

void Replayer::Cut() const {
    throw CutShort{landings_, ms_, reader_.Offset()};
}

void Replayer::Tell() {
    if (Look && !Look(ms_)) {
        stopped_ = true;
        throw ProgramEnd{EndReason::Closed};
    }
}

void Replayer::SetMs(std::int64_t ms) {
    ms_ = ms;
    Tell();
}

void Replayer::MarkMs(std::int64_t ms) {
    // A mark well past what the clock has shown tells of time the game spent without
    // reading it (a pause, the bonus box): the clock, when it is read again, shows the
    // same time, which is not to pass twice.
    if (ms - ms_ > UnclockedJumpMs)
        unclocked_ += ms - ms_;
    SetMs(ms);
}

std::optional<Record> Replayer::Read() {
    std::optional<Record> record = reader_.Next();
    recordAt_ = record ? record->Offset : reader_.Offset();
    return record;
}

void Replayer::SkipTimeMarks(std::optional<Record>& record) {
    while (record && record->What == Record::Kind::Time) {
        MarkMs(record->Ms);
        record = Read();
    }
}

bool Replayer::AllAnswered() const {
    for (const Stream& stream : streams_)
        if (stream.Left != 0 || !stream.Waiting.empty())
            return false;
    return true;
}

void Replayer::Take(Ask question, Stream& stream) {
    const Queued run = stream.Waiting.front();
    stream.Waiting.pop_front();
    stream.Left = run.Count & ~Fresh;
    if ((run.Count & Fresh) == 0)
        return;
    stream.Value = run.Value;
    if (question != Ask::Clock)
        return;
    if (NextTickHundredths(run.Value) < 0)
        clockTicksOnly_ = false;
    // The clock tells the pace; a step back (midnight) counts forward.
    std::int64_t step = run.Value - lastClock_;
    if (step < 0)
        step += HundredthsPerDay;
    if (step > HundredthsPerDay / 2)
        step = 0;
    lastClock_ = run.Value;
    std::int64_t stepMs = step * 10;
    const std::int64_t shown = std::min(unclocked_, stepMs);
    unclocked_ -= shown;
    stepMs -= shown;
    if (stepMs != 0)
        SetMs(ms_ + stepMs);
}

Replayer::Stream& Replayer::Answer(Ask question) {
    Stream& stream = streams_[static_cast<int>(question)];
    while (stream.Left == 0) {
        if (!stream.Waiting.empty()) {
            Take(question, stream);
            continue;
        }
        const std::optional<Record> record = Read();
        if (!record)
            Cut();
        switch (record->What) {
        case Record::Kind::Answers:
            streams_[static_cast<int>(record->Question)].Waiting.push_back(
                {static_cast<std::int32_t>(record->Value),
                 static_cast<std::uint32_t>(record->Count) | (record->Fresh ? Fresh : 0)});
            break;
        case Record::Kind::Time:
            MarkMs(record->Ms);
            break;
        case Record::Kind::Check:
            Depart("the recording lands before the game does");
        case Record::Kind::End:
            // A host ends the game in the middle of a question (a time limit, a closed
            // window); the game itself ends only between them.
            if ((record->Reason != EndReason::TimeLimit && record->Reason != EndReason::Closed) ||
                !AllAnswered())
                Depart("the recording ends while the game plays on");
            MarkMs(record->Ms);
            throw ProgramEnd{record->Reason};
        }
    }
    if (answers_ == maxAnswers_) {
        limited_ = true;
        throw ProgramEnd{EndReason::TimeLimit};
    }
    ++answers_;
    --stream.Left;
    if (answers_ % LookEvery == 0)
        Tell();
    return stream;
}

void Replayer::CheckTime() {
    if (ms_ >= limitMs_) {
        limited_ = true;
        throw ProgramEnd{EndReason::TimeLimit};
    }
}

std::string Replayer::PollKey() {
    CheckTime();
    const std::int64_t key = Answer(Ask::Key).Value;
    if (key != 0 && OnKey)
        OnKey(key);
    return KeyText(key);
}

std::int32_t Replayer::ClockHundredths() {
    return static_cast<std::int32_t>(Answer(Ask::Clock).Value);
}

int Replayer::StickAxis(int axis) {
    CheckTime();
    return static_cast<int>(Answer(axis == 0 ? Ask::StickX : Ask::StickY).Value);
}

bool Replayer::ButtonPressedSince() {
    CheckTime();
    return Answer(Ask::Pressed).Value != 0;
}

bool Replayer::ButtonDown() {
    CheckTime();
    return Answer(Ask::Down).Value != 0;
}

bool Replayer::HasStick() {
    return Answer(Ask::HasStick).Value != 0;
}

void Replayer::Landed(const Game& game) {
    if (!AllAnswered())
        Depart("the game lands before it has asked all that the recording answers");
    std::optional<Record> record = Read();
    SkipTimeMarks(record);
    if (!record)
        Cut();
    if (record->What != Record::Kind::Check)
        Depart("the game lands where the recording does not");
    ++landings_;
    MarkMs(record->Ms);
    if (StateHash(game) != record->Hash)
        throw Departure{landings_, ms_, record->Offset,
                        "the state after the landing is not the one recorded"};
}

void Replayer::Finish(EndReason reason) {
    if (limited_ || stopped_)
        return;
    if (!AllAnswered())
        Depart("the game ends before it has asked all that the recording answers");
    std::optional<Record> record = Read();
    SkipTimeMarks(record);
    if (!record) {
        if (!reader_.Ended())
            Cut();
        return; // the end record was the question that ended the game
    }
    if (record->What != Record::Kind::End || record->Reason != reason)
        Depart("the game ends where the recording does not, or in another way");
    MarkMs(record->Ms);
}

} // namespace zirks::record
