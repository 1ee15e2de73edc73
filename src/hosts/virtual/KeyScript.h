#pragma once
// Key scripts for the virtual host: one event a line, "SECONDS KEY", times in virtual
// seconds since the start, never decreasing. '#' starts a comment; blank lines are
// ignored. KEY is a key name (Esc, Space, Enter, Tab, Backspace, Left, Right, Up, Down,
// Home, End, PgUp, PgDn, Ins, Del, F1 ... F10, F12) or one printable character. "Pause"
// is the PC's Pause key: the game stops until the next key, which is swallowed. For the
// stick, "SECONDS stick X Y" (0..255 each) and "SECONDS button down|up".

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zirks::hosts {

struct ScriptEvent {
    enum class Kind { Key, Stick, Button, Pause };

    // Milliseconds since the start at which the event happens.
    std::int64_t AtMs = 0;
    Kind What = Kind::Key;
    // For a key: what PollKey reports for it.
    std::string Key;
    // For the stick: its new position; for the button: whether it went down.
    int X = 128;
    int Y = 128;
    bool Down = false;
    int Line = 0;
};

using KeyScript = std::vector<ScriptEvent>;

class ScriptError : public std::runtime_error {
public:
    ScriptError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
    int Line() const { return line_; }

private:
    int line_;
};

// Throws ScriptError naming the first bad line.
KeyScript ParseKeyScript(std::istream& in);
KeyScript ParseKeyScript(std::string_view text);

// What PollKey reports for a key name or a single printable character.
std::optional<std::string> KeyFromName(std::string_view name);

// A non-negative decimal ("12", "0.25", "3.") in thousandths, rounded to the nearest
// (halves up), or truncated up (ceiling) when `ceiling` is set.
std::optional<std::int64_t> ThousandthsFromDecimal(std::string_view text, bool ceiling = false);

} // namespace zirks::hosts
