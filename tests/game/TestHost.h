#pragma once
// The virtual host, with a way for a test to look in at every key poll and clock read.

#include "hosts/virtual/KeyScript.h"
#include "hosts/virtual/VirtualHost.h"
#include "platform/Keys.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zirks::testing {

using platform::ExtendedKey;
inline const std::string KeyEscString = platform::OrdinaryKey(platform::chars::Esc);
inline const std::string KeySpaceString = platform::OrdinaryKey(platform::chars::Space);
inline const std::string KeyUpString = ExtendedKey(platform::scan::Up);
inline const std::string KeyDownString = ExtendedKey(platform::scan::Down);
inline const std::string KeyLeftString = ExtendedKey(platform::scan::Left);
inline const std::string KeyRightString = ExtendedKey(platform::scan::Right);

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
