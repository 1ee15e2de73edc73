/*
 * Decodes a name, composes it to NFC, checks its length and characters, and then folds it into the
 * key used for comparison. Each step works on the result of the one before, and the first problem
 * ends the check.
 */
#include "board/Names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace zirks::board {

namespace {

NameCheck Bad(std::string problem) {
    return {std::nullopt, std::move(problem)};
}

// Digits of any script pass. A mark passes only after a letter or another mark, so one that
// follows a digit or a space is refused.
bool Allowed(UChar32 c, bool afterLetter) {
    if (c == ' ' || c == '-' || c == '_')
        return true;
    const std::int32_t category = U_GET_GC_MASK(c);
    if (category & (U_GC_L_MASK | U_GC_ND_MASK))
        return true;
    // Accents and vowel signs, on a letter.
    return afterLetter && (category & U_GC_M_MASK) &&
           !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

} // namespace

NameCheck CheckName(std::string_view text) {
    // Invalid UTF-8 becomes U+FFFD, which no name may hold.
    const icu::UnicodeString given = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* composed = icu::Normalizer2::getNFCInstance(status);
    const icu::Normalizer2* folded = icu::Normalizer2::getNFKCCasefoldInstance(status);
    // ICU calls do nothing once the status holds a failure, so one test covers both instances.
    if (U_FAILURE(status))
        return Bad("names cannot be checked on this server");
    const icu::UnicodeString name = composed->normalize(given, status);
    if (U_FAILURE(status))
        return Bad("the name is not UTF-8 text");
    // Counts code points after composing: "e" with a separate acute accent is one character.
    const std::int32_t length = name.countChar32();
    if (length < 1 || length > LongestName)
        return Bad("a name is 1 to 16 characters");
    bool afterLetter = false;
    bool letterOrDigit = false;
    // Steps by code point, so a surrogate pair is looked at once and whole.
    for (std::int32_t i = 0; i < name.length(); i = name.moveIndex32(i, 1)) {
        const UChar32 c = name.char32At(i);
        if (!Allowed(c, afterLetter))
            return Bad("a name holds letters, digits, spaces, '-' and '_' only");
        const bool letter = (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
        afterLetter = letter;
        letterOrDigit = letterOrDigit || letter || u_isdigit(c);
    }
    // Refuses names such as "-_-".
    if (!letterOrDigit)
        return Bad("a name needs a letter or a digit");
    if (name.startsWith(" ") || name.endsWith(" ") || name.indexOf("  ") >= 0)
        return Bad("a name neither begins nor ends with a space, nor holds two together");
    // Only the key is folded: "Anna" stays the name and "anna" is its key.
    const icu::UnicodeString key = folded->normalize(name, status);
    if (U_FAILURE(status))
        return Bad("the name is not UTF-8 text");
    CheckedName checked;
    name.toUTF8String(checked.Name);
    key.toUTF8String(checked.Key);
    return {std::move(checked), {}};
}

} // namespace zirks::board
