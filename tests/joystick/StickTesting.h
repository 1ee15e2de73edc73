#pragma once
// A virtual host whose stick a test can also hold by hand, and a calibration script
// whose records are known.

#include "hosts/virtual/KeyScript.h"
#include "hosts/virtual/VirtualHost.h"
#include "joystick/Stick.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

namespace zirks {

inline std::ostream& operator<<(std::ostream& out, const StickRecord& r) {
    return out << "{centre " << r.CentreX << ", " << r.CentreY << "; top " << r.TopY << ", bottom "
               << r.BottomY << "; left " << r.LeftX << ", right " << r.RightX << "}";
}

} // namespace zirks

namespace zirks::testing {

class StickHost : public hosts::VirtualHost {
public:
    // A short time limit, so that a wait that never ends fails the test instead of
    // hanging it.
    explicit StickHost(std::string_view script, std::int64_t limitMs = 120'000)
        : VirtualHost(hosts::ParseKeyScript(script), hosts::DefaultStartMs, limitMs) {}

    // Once set, the stick stands here whatever the script says.
    std::optional<std::pair<int, int>> HeldAt;
    // Called before every stick query, after the time has moved on.
    std::function<void()> OnStickQuery;

    int StickAxis(int axis) override {
        const int scripted = VirtualHost::StickAxis(axis);
        Report();
        if (!HeldAt)
            return scripted;
        return axis == 0 ? HeldAt->first : HeldAt->second;
    }
    bool ButtonPressedSince() override {
        const bool pressed = VirtualHost::ButtonPressedSince();
        Report();
        return pressed;
    }
    bool ButtonDown() override {
        const bool down = VirtualHost::ButtonDown();
        Report();
        return down;
    }

private:
    void Report() {
        if (OnStickQuery)
            OnStickQuery();
    }
};

// The player measures a centre that wanders a little during the ten samples, then the
// upper-left and lower-right corners, pressing and letting go of the button after each;
// the stick is back in the middle when play starts.
inline constexpr std::string_view CalibrationScript = "0 stick 130 125\n"
                                                      "0.005 stick 131 120\n"
                                                      "0.009 stick 129 126\n"
                                                      // after the ten centre samples
                                                      "0.021 stick 200 200\n"
                                                      "0.1 stick 3 5\n"
                                                      "0.2 button down\n"
                                                      "0.3 button up\n"
                                                      "0.4 stick 250 245\n"
                                                      "0.5 button down\n"
                                                      "0.55 stick 128 128\n"
                                                      "0.6 button up\n";

inline const StickRecord MeasuredRecord{
    .CentreX = 131, .CentreY = 126, .TopY = 5, .BottomY = 245, .LeftX = 3, .RightX = 250};
inline const StickRecord MovedRecord{
    .CentreX = 130, .CentreY = 125, .TopY = 6, .BottomY = 244, .LeftX = 2, .RightX = 249};

inline constexpr std::string_view Prompts =
    "Joystick Calibration, please wait...\n"
    "Move joystick to upper left corner then press botton\n"
    "Move joystick to lower right corner then press botton\n";

} // namespace zirks::testing
