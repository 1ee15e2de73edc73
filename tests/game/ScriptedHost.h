#pragma once
// A host for the game's tests: a clock of whole virtual milliseconds that moves on by one
// at every key poll and every clock read, keys that join a 15-press buffer at their
// time, and a time limit that ends the game the way the simulator's does.

#include "platform/Host.h"
#include "platform/TimeOfDay.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace zirks::testing {

inline const std::string KeyEscString = "\x1b";
inline const std::string KeySpaceString = " ";
inline std::string Extended(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}
inline const std::string KeyUpString = Extended(72);
inline const std::string KeyDownString = Extended(80);
inline const std::string KeyLeftString = Extended(75);
inline const std::string KeyRightString = Extended(77);

class ScriptedHost : public platform::Host {
public:
    // Starts at the given time of day, 12:00 by default.
    explicit ScriptedHost(std::int64_t startMs = 12LL * 60 * 60 * 1000) : startMs_(startMs) {}

    // The key joins the buffer at the first poll at least `atMs` after the start.
    void Press(std::string key, std::int64_t atMs = 0) {
        script_.emplace_back(atMs, std::move(key));
    }
    void LimitMs(std::int64_t ms) { limitMs_ = ms; }

    std::int64_t ElapsedMs() const { return elapsedMs_; }
    std::int64_t Polls() const { return polls_; }
    bool Idle() const { return script_.empty() && buffer_.empty(); }

    // Called at every poll, before the poll looks at the buffer.
    std::function<void()> OnPoll;
    // Called at every clock read.
    std::function<void()> OnClock;

    std::string PollKey() override {
        ++elapsedMs_;
        ++polls_;
        if (elapsedMs_ >= limitMs_)
            throw platform::ProgramEnd{platform::EndReason::TimeLimit};
        while (!script_.empty() && script_.front().first <= elapsedMs_) {
            if (buffer_.size() < 15)
                buffer_.push_back(script_.front().second);
            script_.pop_front();
        }
        if (OnPoll)
            OnPoll();
        if (buffer_.empty())
            return {};
        std::string key = buffer_.front();
        buffer_.pop_front();
        return key;
    }

    std::int32_t ClockHundredths() override {
        ++elapsedMs_;
        if (OnClock)
            OnClock();
        const std::int64_t ms = (startMs_ + elapsedMs_) % platform::MsPerDay;
        return platform::HundredthsFromTicks(platform::TicksFromMs(ms));
    }

    // Puts a key straight into the buffer, as if it had been pressed a moment ago.
    void Buffer(std::string key) { buffer_.push_back(std::move(key)); }

private:
    std::int64_t startMs_;
    std::int64_t elapsedMs_ = 0;
    std::int64_t polls_ = 0;
    std::int64_t limitMs_ = 36000LL * 1000;
    std::deque<std::pair<std::int64_t, std::string>> script_;
    std::deque<std::string> buffer_;
};

} // namespace zirks::testing
