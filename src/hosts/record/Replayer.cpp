/*
 * Answers the game's questions from a Recording and compares its landings and its end with the
 * check and end records. Answer, Landed and Finish all advance the same `next_` through the record
 * list, while each question keeps a queue of records already passed but not yet used. The queues
 * point into `recording_`, so its records must stay in place during the replay. A mismatch, a
 * recording that stops early and the end of the game leave as exceptions.
 */
#include "hosts/record/Replayer.h"

#include "hosts/record/StateHash.h"

#include <cstdio>
#include <utility>

namespace zirks::hosts::record {

using platform::EndReason;
using platform::ProgramEnd;

// Rounds to tenths before splitting, so that 59960 ms becomes 600 tenths and reads "1 min 0.0 s",
// not "60.0 s".
std::string DescribeMs(std::int64_t ms) {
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

Replayer::Replayer(Recording recording, std::int64_t limitMs)
    : recording_(std::move(recording)), limitMs_(limitMs),
      lastClock_(recording_.Head.StartMs / 10) {}

void Replayer::Depart() const {
    throw Departure{landings_ + 1, ms_};
}

void Replayer::Cut() const {
    throw CutShort{landings_, ms_, recording_.CutAt};
}

void Replayer::SetMs(std::int64_t ms) {
    ms_ = ms;
    if (Pace)
        Pace(ms_);
}

// False while a stream has part of a run left or a record waiting, which means the game asked less
// than was recorded.
bool Replayer::AllAnswered() const {
    for (const Stream& stream : streams_)
        if (stream.left != 0 || !stream.queued.empty())
            return false;
    return true;
}

// Takes the next answer to `question`, reading on in the list until its stream has one. Records
// met for other questions are queued for them, so questions need not come in exactly the recorded
// order between two checks.
Replayer::Stream& Replayer::Answer(Ask question) {
    Stream& stream = streams_[static_cast<int>(question)];
    while (stream.left == 0) {
        if (!stream.queued.empty()) {
            const Record* record = stream.queued.front();
            stream.queued.pop_front();
            if (record->Fresh) {
                stream.value = record->Value;
                stream.key = record->Key;
                if (question == Ask::Clock) {
                    // The clock tells the pace; a step back (midnight) counts forward.
                    std::int64_t step = record->Value - lastClock_;
                    // From 8639998 to 3 the step is -8639995, and a day more makes it 5, or 50 ms.
                    if (step < 0)
                        step += HundredthsPerDay;
                    // More than half a day forward is taken for a small step back: 100 to 90 gives
                    // 8639990, and the time stays put.
                    if (step > HundredthsPerDay / 2)
                        step = 0;
                    lastClock_ = record->Value;
                    if (step != 0)
                        SetMs(ms_ + step * 10);
                }
            }
            stream.left = record->Count;
            continue;
        }
        if (next_ == recording_.Records.size())
            Cut();
        const Record& record = recording_.Records[next_];
        switch (record.What) {
        case Record::Kind::Answers:
            ++next_;
            streams_[static_cast<int>(record.Question)].queued.push_back(&record);
            break;
        case Record::Kind::Time:
            ++next_;
            SetMs(record.Ms);
            break;
        case Record::Kind::Check:
            // The recording lands before the game asks this.
            Depart();
        case Record::Kind::End:
            // A host ends the game in the middle of a question (a time limit, a closed
            // window); the game itself ends only between them.
            if ((record.Reason != EndReason::TimeLimit && record.Reason != EndReason::Closed) ||
                !AllAnswered())
                Depart();
            // Moves past the end record, so that Finish finds the list used up and accepts the
            // end.
            ++next_;
            SetMs(record.Ms);
            throw ProgramEnd{record.Reason};
        }
    }
    if (AnswerBudget == 0) {
        stoppedShort_ = true;
        throw ProgramEnd{EndReason::TimeLimit};
    }
    --AnswerBudget;
    --stream.left;
    return stream;
}

// Asked before an answer is taken, so the stream keeps it when the limit ends the game.
void Replayer::CheckTime() {
    if (ms_ >= limitMs_) {
        stoppedShort_ = true;
        throw ProgramEnd{EndReason::TimeLimit};
    }
}

std::string Replayer::PollKey() {
    CheckTime();
    return Answer(Ask::Key).key;
}

std::int32_t Replayer::ClockHundredths() {
    return static_cast<std::int32_t>(Answer(Ask::Clock).value);
}

int Replayer::StickAxis(int axis) {
    CheckTime();
    return static_cast<int>(Answer(axis == 0 ? Ask::StickX : Ask::StickY).value);
}

bool Replayer::ButtonPressedSince() {
    CheckTime();
    return Answer(Ask::Pressed).value != 0;
}

bool Replayer::ButtonDown() {
    CheckTime();
    return Answer(Ask::Down).value != 0;
}

bool Replayer::HasStick() {
    return Answer(Ask::HasStick).value != 0;
}

void Replayer::Landed(const Game& game) {
    // Answers left over here belong before the check record, so the game has skipped questions.
    if (!AllAnswered())
        Depart();
    while (next_ < recording_.Records.size() &&
           recording_.Records[next_].What == Record::Kind::Time)
        SetMs(recording_.Records[next_++].Ms);
    if (next_ == recording_.Records.size())
        Cut();
    const Record& record = recording_.Records[next_];
    if (record.What != Record::Kind::Check)
        Depart();
    ++next_;
    // Counted before the hash is compared, so the exception below names this landing; Depart would
    // add one more.
    ++landings_;
    SetMs(record.Ms);
    if (StateHash(game) != record.Hash)
        throw Departure{landings_, ms_};
}

void Replayer::Finish(EndReason reason) {
    // A replay stopped by its own limits has not reached the recorded end, so there is nothing to
    // compare.
    if (stoppedShort_)
        return;
    if (!AllAnswered())
        Depart();
    while (next_ < recording_.Records.size() &&
           recording_.Records[next_].What == Record::Kind::Time)
        SetMs(recording_.Records[next_++].Ms);
    if (next_ == recording_.Records.size()) {
        if (recording_.CutShort)
            Cut();
        return; // the end record was the question that ended the game
    }
    const Record& record = recording_.Records[next_];
    // An answer or a check still to come also departs: the game ended earlier than recorded.
    if (record.What != Record::Kind::End || record.Reason != reason)
        Depart();
    ++next_;
    SetMs(record.Ms);
}

} // namespace zirks::hosts::record
