#pragma once
// The virtual host, with a way for a test to look in at every key poll and clock read.

#include "hosts/virtual/KeyScript.h"
#include "hosts/virtual/VirtualHost.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

class TestHost : public hosts::VirtualHost {
public:
    explicit TestHost(std::string_view script = "", std::int64_t startMs = hosts::DefaultStartMs,
                      std::int64_t limitMs = hosts::DefaultLimitMs)
        : VirtualHost(hosts::ParseKeyScript(script), startMs, limitMs) {}

    // Called before every key poll and every clock read the game makes.
    std::function<void()> OnPoll;
    std::function<void()> OnClock;

    std::string PollKey() override {
        if (OnPoll)
            OnPoll();
        return VirtualHost::PollKey();
    }
    std::int32_t ClockHundredths() override {
        if (OnClock)
            OnClock();
        return VirtualHost::ClockHundredths();
    }
};

} // namespace zirks::testing
