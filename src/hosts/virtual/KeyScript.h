#pragma once
// Key scripts for the virtual host: one event a line, "SECONDS KEY", times in virtual
// seconds since the start, never decreasing. '#' starts a comment (so '#' itself cannot
// be a key); blank lines are ignored; a UTF-8 byte-order mark before the first line is
// skipped. KEY is a key name (Esc, Space, Enter, Tab, Backspace, Left, Right, Up, Down,
// Home, End, PgUp, PgDn, Ins, Del, F1 ... F10, F12) or one printable character. "Pause"
// is the PC's Pause key: the game stops until the next key, which is swallowed. For the
// stick, "SECONDS stick X Y" (0..255 each) and "SECONDS button down|up". A line holds at
// most MaxLineBytes bytes; SECONDS at most 12 digits before the point.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zirks::hosts {

constexpr std::size_t MaxLineBytes = 4096;

// One line of a script, held in 16 bytes: a long script costs about as much memory as
// its text.
struct ScriptEvent {
    enum class Kind : std::uint8_t { Key, Stick, Button, Pause };

    static ScriptEvent KeyPress(std::int64_t atMs, std::string_view key, std::int32_t line = 0);
    static ScriptEvent StickMove(std::int64_t atMs, int x, int y, std::int32_t line = 0);
    static ScriptEvent ButtonChange(std::int64_t atMs, bool down, std::int32_t line = 0);
    static ScriptEvent PausePress(std::int64_t atMs, std::int32_t line = 0);

    // For a key: what PollKey reports for it (one character, or a NUL and a scan code).
    std::string Key() const;
    // For the stick: its new position; for the button: whether it went down.
    int X() const { return What == Kind::Stick ? data_[0] : 128; }
    int Y() const { return What == Kind::Stick ? data_[1] : 128; }
    bool Down() const { return What == Kind::Button && data_[0] != 0; }

    // Milliseconds since the start at which the event happens.
    std::int64_t AtMs = 0;
    // The script line it came from (0 when made in code).
    std::int32_t Line = 0;
    Kind What = Kind::Key;

private:
    // A key's bytes and their count; the stick's X and Y; the button's state.
    std::array<std::uint8_t, 3> data_{};
};

static_assert(sizeof(ScriptEvent) == 16);

using KeyScript = std::vector<ScriptEvent>;

class ScriptError : public std::runtime_error {
public:
    ScriptError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
    int Line() const { return line_; }

private:
    int line_;
};

// A script that could not be read (as opposed to one with a bad line).
class ScriptReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ScriptError naming the first bad line.
KeyScript ParseKeyScript(std::string_view text);
// Far beyond the script of any game the simulator plays in its ten hours (a key every
// tenth of a second is 4 MB), and what bounds the reading's memory.
inline constexpr std::size_t LargestKeyScript = std::size_t{32} << 20;

// Reads a script from an open file to its end. Throws ScriptError naming the first bad
// line and ScriptReadError (with the system's reason, or the size) when the file cannot
// be read or holds more than LargestKeyScript bytes.
KeyScript ReadKeyScript(int fd);

// What PollKey reports for a key name or a single printable character.
std::optional<std::string> KeyFromName(std::string_view name);

} // namespace zirks::hosts
