#pragma once
// The keys as the game reads them. A press is a string: one character for an ordinary
// key, or a zero character followed by the scan code for an extended key (the arrows,
// the function keys and their like). The main loop turns a press into a key code: the
// character's code for an ordinary key, minus the scan code for an extended one.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zirks::platform {

// The keyboard buffer holds this many presses; further presses are dropped.
constexpr std::size_t KeyBufferSize = 15;

// Scan codes of the extended keys.
namespace scan {
constexpr int ShiftTab = 15;
constexpr int F1 = 59; // F1 to F10 follow one another: F10 is 68
constexpr int F10 = 68;
constexpr int Home = 71;
constexpr int Up = 72;
constexpr int PgUp = 73;
constexpr int Left = 75;
constexpr int Right = 77;
constexpr int End = 79;
constexpr int Down = 80;
constexpr int PgDn = 81;
constexpr int Ins = 82;
constexpr int Del = 83;
constexpr int F12 = 134;
} // namespace scan

// Characters of the ordinary keys the game or its hosts name.
namespace chars {
constexpr char Backspace = '\b';
constexpr char Tab = '\t';
constexpr char Enter = '\r';
constexpr char Esc = '\x1b';
constexpr char Space = ' ';
} // namespace chars

// The press of an extended key: a zero character and the scan code.
inline std::string ExtendedKey(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

// The press of an ordinary key.
inline std::string OrdinaryKey(char character) {
    return std::string(1, character);
}

// Key codes the main loop acts on.
constexpr std::int16_t KeyEsc = chars::Esc;
constexpr std::int16_t KeySpace = chars::Space;
constexpr std::int16_t KeyUp = -scan::Up;
constexpr std::int16_t KeyLeft = -scan::Left;
constexpr std::int16_t KeyRight = -scan::Right;
constexpr std::int16_t KeyDown = -scan::Down;

} // namespace zirks::platform
