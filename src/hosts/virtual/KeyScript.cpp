/*
 * Turns script text into a list of timed events in the order of the lines. Both entry points, one
 * for text in memory and one for a file descriptor, cut their input into lines and feed them to
 * one ScriptParser, which carries the line count, the last time and the events from line to line.
 * The list is taken from the parser after the last line; a bad line throws instead, and the events
 * gathered before it are dropped.
 */
#include "hosts/virtual/KeyScript.h"

#include "base/Bounded.h"
#include "base/Decimal.h"
#include "base/Quote.h"
#include "platform/Keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace zirks::hosts {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // tolower is undefined for negative values other than EOF, hence the casts for bytes above
    // 127.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// More than three characters are refused before parsing, so a padded "0007" is not taken for 7.
std::optional<int> ParseStickValue(std::string_view text) {
    if (text.size() > 3)
        return std::nullopt;
    return base::ParseBoundedAs<int>(text, 0, 255);
}

} // namespace

// A single character is settled first and keeps its case, so "a" and "A" are different keys, while
// the longer names match in either case.
std::optional<std::string> KeyFromName(std::string_view name) {
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        // Allows 33 to 126: the space character has to be written as Space, and a lone byte beyond
        // ASCII is no key.
        if (c > 32 && c < 127)
            return std::string(1, name[0]);
        return std::nullopt;
    }
    namespace chars = platform::chars;
    static const std::array<std::pair<std::string_view, char>, 5> ordinary{{
        {"Esc", chars::Esc},
        {"Space", chars::Space},
        {"Enter", chars::Enter},
        {"Tab", chars::Tab},
        {"Backspace", chars::Backspace},
    }};
    for (const auto& [keyName, code] : ordinary)
        if (EqualsIgnoringCase(name, keyName))
            return platform::OrdinaryKey(code);
    namespace scan = platform::scan;
    static const std::array<std::pair<std::string_view, int>, 11> extended{{
        {"Up", scan::Up},
        {"Down", scan::Down},
        {"Left", scan::Left},
        {"Right", scan::Right},
        {"Home", scan::Home},
        {"End", scan::End},
        {"PgUp", scan::PgUp},
        {"PgDn", scan::PgDn},
        {"Ins", scan::Ins},
        {"Del", scan::Del},
        {"F12", scan::F12},
    }};
    for (const auto& [keyName, code] : extended)
        if (EqualsIgnoringCase(name, keyName))
            return platform::ExtendedKey(code);
    // Relies on the scan codes of F1 to F10 being consecutive: F3 is scan::F1 + 2. F12 lies
    // outside this run and has its own entry above; F11 is unknown.
    for (int f = 1; f <= 10; ++f)
        if (EqualsIgnoringCase(name, "F" + std::to_string(f)))
            return platform::ExtendedKey(scan::F1 + f - 1);
    return std::nullopt;
}

// Keeps at most two bytes and puts their count in the third slot. An extended key begins with a
// NUL, so a terminator could not mark where the key ends.
ScriptEvent ScriptEvent::KeyPress(std::int64_t atMs, std::string_view key, std::int32_t line) {
    ScriptEvent event;
    event.AtMs = atMs;
    event.Line = line;
    event.What = Kind::Key;
    const std::size_t length = std::min<std::size_t>(key.size(), 2);
    for (std::size_t i = 0; i < length; ++i)
        event.data_[i] = static_cast<std::uint8_t>(key[i]);
    event.data_[2] = static_cast<std::uint8_t>(length);
    return event;
}

// The position is narrowed to bytes, so X and Y must already be within 0 to 255; 256 would become
// 0. The parser sees to this with ParseStickValue.
ScriptEvent ScriptEvent::StickMove(std::int64_t atMs, int x, int y, std::int32_t line) {
    ScriptEvent event;
    event.AtMs = atMs;
    event.Line = line;
    event.What = Kind::Stick;
    event.data_ = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0};
    return event;
}

ScriptEvent ScriptEvent::ButtonChange(std::int64_t atMs, bool down, std::int32_t line) {
    ScriptEvent event;
    event.AtMs = atMs;
    event.Line = line;
    event.What = Kind::Button;
    event.data_ = {static_cast<std::uint8_t>(down ? 1 : 0), 0, 0};
    return event;
}

ScriptEvent ScriptEvent::PausePress(std::int64_t atMs, std::int32_t line) {
    ScriptEvent event;
    event.AtMs = atMs;
    event.Line = line;
    event.What = Kind::Pause;
    return event;
}

std::string ScriptEvent::Key() const {
    if (What != Kind::Key)
        return {};
    // The length is given explicitly because a string built from the pointer alone would stop at
    // an extended key's leading NUL.
    return std::string(reinterpret_cast<const char*>(data_.data()), data_[2]);
}

namespace {

// Counting '\r' as blank lets lines that end in CR LF read the same as those ending in LF.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one line at a time and keeps what the lines so far have made.
class ScriptParser {
public:
    void Line(std::string_view text);
    // A line about to grow past the limit.
    [[noreturn]] void TooLong() const {
        // The line in question has not been passed to Line yet, so line_ still holds the number of
        // the one before.
        throw ScriptError(line_ + 1,
                          "the line is longer than " + std::to_string(MaxLineBytes) + " bytes");
    }
    // Moves the events out, so it is for one call, after the last line.
    KeyScript Take() { return std::move(script_); }

private:
    KeyScript script_;
    // Unset until a line with a time has been read, so the first event may come at any time.
    std::optional<base::Decimal> previous_;
    int line_ = 0;
};

void ScriptParser::Line(std::string_view text) {
    // Counted before any return, so that blank and comment lines keep the reported numbers in step
    // with the file.
    const int line = ++line_;
    if (line == 1 && text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // The comment goes before the split, and needs no blank in front: "1.5 a#b" presses a.
    if (const auto hash = text.find('#'); hash != std::string_view::npos)
        text = text.substr(0, hash);
    std::array<std::string_view, 5> tokens;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        // Tokens past the fifth are counted but not stored, so the exact counts checked below
        // still refuse a line with too many.
        if (count < tokens.size())
            tokens[count] = text.substr(i, end - i);
        ++count;
        i = end;
    }
    // A blank line leaves previous_ as it was.
    if (count == 0)
        return;
    if (count < 2)
        throw ScriptError(line, "expected a time and a key, got " + base::Quoted(tokens[0]));

    const auto time = base::ParseDecimal(tokens[0]);
    if (!time) {
        if (base::TooManyWholeDigits(tokens[0]))
            throw ScriptError(line, base::Quoted(tokens[0]) + " has more than " +
                                        std::to_string(base::MaxWholeDigits) +
                                        " digits before the point");
        throw ScriptError(line, base::Quoted(tokens[0]) +
                                    " is not a time in seconds (a non-negative decimal)");
    }
    // Compares the decimals themselves, before they are turned into milliseconds. Equal times
    // pass, and such events keep the order of their lines.
    if (previous_ && *time < *previous_)
        throw ScriptError(line,
                          "time " + std::string(tokens[0]) + " is earlier than the line before");
    previous_ = time;

    const std::int64_t atMs = base::Thousandths(*time, false);
    const std::string_view what = tokens[1];
    if (EqualsIgnoringCase(what, "stick")) {
        // Four tokens are the time, the word, X and Y. With another count both stay unset, so a
        // wrong count and a bad value share one message.
        const auto x = count == 4 ? ParseStickValue(tokens[2]) : std::nullopt;
        const auto y = count == 4 ? ParseStickValue(tokens[3]) : std::nullopt;
        if (!x || !y)
            throw ScriptError(line, "expected \"stick X Y\" with X and Y from 0 to 255");
        script_.push_back(ScriptEvent::StickMove(atMs, *x, *y, line));
    } else if (EqualsIgnoringCase(what, "button")) {
        if (count != 3 ||
            !(EqualsIgnoringCase(tokens[2], "down") || EqualsIgnoringCase(tokens[2], "up")))
            throw ScriptError(line, "expected \"button down\" or \"button up\"");
        script_.push_back(
            ScriptEvent::ButtonChange(atMs, EqualsIgnoringCase(tokens[2], "down"), line));
    } else if (EqualsIgnoringCase(what, "pause")) {
        if (count > 2) {
            // what is a view into text, so the pointer difference is its offset: for "2 pause b"
            // it is 2, and the message quotes "pause b".
            const auto from = static_cast<std::size_t>(what.data() - text.data());
            throw ScriptError(line, "expected one key after the time, got " +
                                        base::Quoted(text.substr(from)));
        }
        script_.push_back(ScriptEvent::PausePress(atMs, line));
    } else {
        if (count > 2) {
            const auto from = static_cast<std::size_t>(what.data() - text.data());
            throw ScriptError(line, "expected one key after the time, got " +
                                        base::Quoted(text.substr(from)));
        }
        const auto key = KeyFromName(what);
        if (!key)
            throw ScriptError(line, "unknown key " + base::Quoted(what));
        script_.push_back(ScriptEvent::KeyPress(atMs, *key, line));
    }
}

} // namespace

// A newline at the very end starts no further line, and empty text gives an empty script.
KeyScript ParseKeyScript(std::string_view text) {
    ScriptParser parser;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        if (line.size() > MaxLineBytes)
            parser.TooLong();
        parser.Line(line);
        // The last line may lack a newline; npos + 1 would wrap to 0 and the loop would never end.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    }
    return parser.Take();
}

// Reads in chunks and parses as it goes, so the whole text is never held at once. The descriptor
// is left open for the caller to close.
KeyScript ReadKeyScript(int fd) {
    ScriptParser parser;
    std::array<char, 65536> chunk;
    // The start of a line whose end has not been read yet, carried from one chunk to the next.
    std::string pending;
    std::size_t read = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            // A signal arrived before any data did, so the read is simply repeated.
            if (errno == EINTR)
                continue;
            throw ScriptReadError(std::strerror(errno));
        }
        if (got == 0)
            break;
        read += static_cast<std::size_t>(got);
        // Checked before the chunk is parsed; a script of exactly LargestKeyScript bytes still
        // passes.
        if (read > LargestKeyScript)
            throw ScriptReadError("larger than any key script (" +
                                  std::to_string(LargestKeyScript >> 20) + " MB)");
        std::string_view rest(chunk.data(), static_cast<std::size_t>(got));
        while (!rest.empty()) {
            const auto newline = rest.find('\n');
            const std::string_view piece = rest.substr(0, newline);
            // Checked before appending, so pending cannot outgrow the limit even when no newline
            // ever comes. With 4000 bytes held, 96 more are accepted and 97 throw.
            if (pending.size() + piece.size() > MaxLineBytes)
                parser.TooLong();
            if (newline == std::string_view::npos) {
                pending.append(piece);
                break;
            }
            if (pending.empty()) {
                // A line lying whole in the chunk is parsed in place. The events copy the bytes
                // they need, so the chunk can be overwritten afterwards.
                parser.Line(piece);
            } else {
                pending.append(piece);
                parser.Line(pending);
                // Cleared after the parse, because Line works on views into pending.
                pending.clear();
            }
            rest.remove_prefix(newline + 1);
        }
    }
    // The last line when the file does not end in a newline.
    if (!pending.empty())
        parser.Line(pending);
    return parser.Take();
}

} // namespace zirks::hosts
