#pragma once
// Steering with an analogue joystick: calibration at start-up, then the stick's
// position moves the capsule and its button turns it. The keyboard is kept for Esc.

#include "platform/Host.h"
#include "services/Services.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace zirks {

struct StickRecord {
    std::int16_t CentreX = 0;
    std::int16_t CentreY = 0;
    std::int16_t TopY = 0;
    std::int16_t BottomY = 0;
    std::int16_t LeftX = 0;
    std::int16_t RightX = 0;
    bool operator==(const StickRecord&) const = default;
};

// Record 1 holds the measured extremes; record 2 the same moved by one count, so that
// a reading one below an extreme still counts.
struct StickCalibration {
    StickRecord Record1;
    StickRecord Record2;
};

// Queries whether the button went down since the last query, then whether it is down
// now; always both.
bool ButtonActive(platform::Host& host);

// Measures the centre and the two corners, printing the prompts to `out`.
void CalibrateStick(platform::Host& host, StickCalibration& calibration, std::ostream& out);

// What one main-loop pass takes from the stick (and the keyboard, for Esc).
struct StickCommand {
    std::string KeyString;
    bool SetsKeyCode = false;
    std::int16_t KeyCode = 0;
    // The button went down since the last pass: the capsule turns.
    bool Rotate = false;
};

StickCommand ReadStick(platform::Host& host, Services& services,
                       const StickCalibration& calibration);

} // namespace zirks
