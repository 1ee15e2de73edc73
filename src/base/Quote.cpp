/*
 * Escapes text for messages in one pass. Escape walks the bytes, copies what PrintableUtf8 or the
 * ASCII range accepts, writes the rest as escapes, and reports whether the limit stopped it before
 * the end. Quoted and Printable differ in whether quotes and backslashes are escaped and in how
 * they mark a cut; ShownPath goes through Quoted only when a path is not plain.
 */
#include "base/Quote.h"

#include <cstdint>
#include <utility>

namespace zirks::base {

namespace {

// The length of the well-formed UTF-8 sequence of a printable character at the start
// of `text`, or 0. C1 controls (U+0080 to U+009F) are terminal commands, not text.
std::size_t PrintableUtf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // 0xC0 and 0xC1 are left out because they could only start an overlong form of an ASCII
    // character.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        code = code << 6 | (next & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF || code < 0xA0)
        return 0;
    // Invisible characters that change how the text around them shows (a soft hyphen,
    // zero widths, the direction marks, the byte-order mark) are shown as escapes too.
    const bool invisible =
        code == 0xAD || (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
        (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB);
    if (invisible)
        return 0;
    return length;
}

// The escaped text and whether it was cut short.
std::pair<std::string, bool> Escape(std::string_view text, std::size_t limit, bool quoting) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string quoted;
    std::size_t shown = 0;
    std::size_t i = 0;
    while (i < text.size() && shown < limit) {
        const auto c = static_cast<unsigned char>(text[i]);
        // When the sequence is refused, only its first byte is escaped below, and the next byte is
        // judged anew.
        if (const std::size_t length = c >= 0x80 ? PrintableUtf8(text.substr(i)) : 0) {
            quoted.append(text.substr(i, length));
            i += length;
        } else {
            switch (c) {
            case '"':
                quoted += quoting ? "\\\"" : "\"";
                break;
            case '\\':
                quoted += quoting ? "\\\\" : "\\";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    quoted += static_cast<char>(c);
                } else {
                    quoted += "\\x";
                    quoted += Hex[c >> 4];
                    quoted += Hex[c & 0xF];
                }
            }
            ++i;
        }
        // An escape or a multibyte character counts as one, so the result can hold more bytes than
        // `limit`.
        ++shown;
    }
    return {quoted, i < text.size()};
}

} // namespace

std::string Quoted(std::string_view text, std::size_t limit) {
    const auto [escaped, cut] = Escape(text, limit, true);
    return '"' + escaped + (cut ? "\"..." : "\"");
}

std::string Printable(std::string_view text, std::size_t limit) {
    const auto [escaped, cut] = Escape(text, limit, false);
    return cut ? escaped + "..." : escaped;
}

std::string ShownPath(std::string_view path) {
    // An empty path goes to Quoted, so that the message shows "" rather than a gap.
    bool plain = !path.empty();
    // Bytes from 0x80 up are caught whether char is signed (negative, so below the space) or
    // unsigned (above 0x7F).
    for (const char c : path)
        if (c <= ' ' || c >= 0x7F || c == '"' || c == '\\')
            plain = false;
    return plain ? std::string(path) : Quoted(path, 200);
}

} // namespace zirks::base
