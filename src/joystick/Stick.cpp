/*
 * Calibrates an analogue stick and turns its position into key codes. CalibrateStick must run
 * first: it fills two records of edge readings, one count apart, and ReadStick then compares each
 * pass's reading with both. Asking about the button uses up its latched press, so the order of the
 * queries matters throughout.
 */
#include "joystick/Stick.h"

#include "platform/Keys.h"

namespace zirks {

namespace {

std::int16_t Axis(platform::Host& host, int axis) {
    return static_cast<std::int16_t>(host.StickAxis(axis));
}

// Returns once the button is up and no press is left unreported.
void WaitWhileButtonActive(platform::Host& host) {
    while (ButtonActive(host)) {
    }
}

bool IsEither(std::int16_t reading, std::int16_t first, std::int16_t second) {
    return reading == first || reading == second;
}

} // namespace

bool ButtonActive(platform::Host& host) {
    // Both queries run before the result is formed: a short-circuiting || would skip the second
    // whenever the first was true.
    const bool pressed = host.ButtonPressedSince();
    const bool down = host.ButtonDown();
    return pressed || down;
}

void CalibrateStick(platform::Host& host, StickCalibration& calibration, std::ostream& out) {
    StickRecord& one = calibration.Record1;
    StickRecord& two = calibration.Record2;

    // The prompts are printed exactly as the game always printed them, "botton" and the
    // capital C included: a player or a script that waits for these lines finds them.
    out << "Joystick Calibration, please wait...\n" << std::flush;
    // Keeps the highest of ten readings on each axis, starting from what the record already holds
    // (0 in a fresh one).
    for (int sample = 0; sample < 10; ++sample) {
        const std::int16_t x = Axis(host, 0);
        const std::int16_t y = Axis(host, 1);
        if (x > one.CentreX)
            one.CentreX = x;
        if (y > one.CentreY)
            one.CentreY = y;
    }
    two.CentreX = static_cast<std::int16_t>(one.CentreX - 1);
    two.CentreY = static_cast<std::int16_t>(one.CentreY - 1);
    one.TopY = one.CentreY;
    one.LeftX = one.CentreX;
    // A button still held from before would end the next loop after a single sample.
    WaitWhileButtonActive(host);

    out << "Move joystick to upper left corner then press botton\n" << std::flush;
    // The body runs before the button is asked, so at least one sample is taken. The extremes
    // start at the centre and only move up and left.
    do {
        const std::int16_t x = Axis(host, 0);
        const std::int16_t y = Axis(host, 1);
        if (y < one.TopY)
            one.TopY = y;
        if (x < one.LeftX)
            one.LeftX = x;
    } while (!ButtonActive(host));
    two.TopY = static_cast<std::int16_t>(one.TopY + 1);
    two.LeftX = static_cast<std::int16_t>(one.LeftX - 1);

    out << "Move joystick to lower right corner then press botton\n" << std::flush;
    // The press that ended the upper left corner must be released first, or it would end this one
    // too.
    WaitWhileButtonActive(host);
    do {
        const std::int16_t x = Axis(host, 0);
        const std::int16_t y = Axis(host, 1);
        if (y > one.BottomY)
            one.BottomY = y;
        if (x > one.RightX)
            one.RightX = x;
    } while (!ButtonActive(host));
    // With a largest x of 250 the records hold 250 and 249, and ReadStick takes either as right.
    two.BottomY = static_cast<std::int16_t>(one.BottomY - 1);
    two.RightX = static_cast<std::int16_t>(one.RightX - 1);
}

StickCommand ReadStick(platform::Host& host, Services& services,
                       const StickCalibration& calibration) {
    const StickRecord& one = calibration.Record1;
    const StickRecord& two = calibration.Record2;
    StickCommand command;

    const std::int16_t x = Axis(host, 0);
    const std::int16_t y = Axis(host, 1);
    command.KeyString = services.PollKey();
    if (command.KeyString == platform::OrdinaryKey(platform::chars::Esc)) {
        command.SetsKeyCode = true;
        command.KeyCode = platform::KeyEsc;
    }
    // Later tests override earlier ones: either lower corner gives the Space action.
    if (IsEither(x, one.LeftX, two.LeftX)) {
        command.SetsKeyCode = true;
        command.KeyCode = platform::KeyLeft;
        command.KeyString = platform::OrdinaryKey(platform::chars::Space);
    }
    if (IsEither(x, one.RightX, two.RightX)) {
        command.SetsKeyCode = true;
        command.KeyCode = platform::KeyRight;
        command.KeyString = platform::OrdinaryKey(platform::chars::Space);
    }
    if (IsEither(y, one.BottomY, two.BottomY)) {
        command.SetsKeyCode = true;
        command.KeyCode = platform::KeySpace;
        command.KeyString = platform::OrdinaryKey(platform::chars::Space);
    }
    // Asks for the latched press only, so holding the button down turns the capsule once.
    command.Rotate = host.ButtonPressedSince();
    return command;
}

} // namespace zirks
