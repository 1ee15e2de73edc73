#pragma once
// The machine the game runs on, reduced to what the game needs of it: a keyboard,
// the time of day and (in the joystick build) a stick. The display is not here: the
// game draws into its Screen, and a host shows that Screen when it sees fit.

#include <cstdint>
#include <string>

namespace zirks::platform {

// Why the program ended. Only the app turns this into an exit status. Recordings store
// these values in their end records: a value, once given, never changes.
enum class EndReason : std::uint8_t {
    Esc = 0,       // the player pressed Esc
    Blocked = 1,   // a new capsule found its entry taken
    Completed = 2, // the last level was completed
    TimeLimit = 3, // the simulator's time limit was reached
    Closed = 4,    // the window was closed or the process was asked to stop
};

// Thrown to unwind the whole game back to whoever plays it; PlayGame (game/PlayGame.h) is
// the one place that catches it.
struct ProgramEnd {
    EndReason Reason;
};

class Host {
public:
    virtual ~Host() = default;

    // The oldest waiting key press, taken from the keyboard buffer: empty when no key is
    // waiting, one character for an ordinary key, a zero character and the scan code for
    // an extended key. Never waits for a key; a host may idle until the next input or
    // clock step when the game has drawn nothing since its last poll.
    virtual std::string PollKey() = 0;

    // Hundredths of a second since midnight, moving only at the timer tick
    // (about 18.2 times a second) and falling back to 0 at midnight.
    virtual std::int32_t ClockHundredths() = 0;

    // The first stick: axis 0 horizontal, 1 vertical, 0..255 growing right and down.
    // Hosts without a stick report the centre and a button that is never pressed.
    virtual int StickAxis(int /*axis*/) { return 128; }
    // True when the first button went down at any time since the previous query.
    virtual bool ButtonPressedSince() { return false; }
    // True while the first button is down.
    virtual bool ButtonDown() { return false; }
    // Whether a stick is there to be calibrated.
    virtual bool HasStick() { return false; }
};

} // namespace zirks::platform
