#include "board/Names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>

#include <map>
#include <memory>

namespace zirks::board {

namespace {

NameCheck Bad(std::string problem) {
    return {std::nullopt, std::move(problem)};
}

bool Mark(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

// Shows nothing, or nothing of its own: default-ignorable code points (the Hangul
// fillers among them, joiners, variation selectors) and format characters.
bool Invisible(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           u_charType(c) == U_FORMAT_CHAR;
}

bool Allowed(UChar32 c, bool afterLetter) {
    if (c == ' ' || c == '-' || c == '_')
        return true;
    const std::int32_t category = U_GET_GC_MASK(c);
    if (category & (U_GC_L_MASK | U_GC_ND_MASK))
        return true;
    // Accents and vowel signs, on a letter.
    return afterLetter && (category & U_GC_M_MASK);
}

// A letter of a script kept for history alone (cuneiform, hieroglyphs): no one writes a
// name in it today, and its signs are drawn far wider than a letter.
bool Historic(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return U_SUCCESS(status) && uscript_getUsage(script) == USCRIPT_USAGE_EXCLUDED;
}

int Columns(UChar32 c) {
    if (Mark(c))
        return 0;
    const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

struct CloseChecker {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// Made once; finding a skeleton does not change it, so threads may share it.
const USpoofChecker* Checker() {
    static const std::unique_ptr<USpoofChecker, CloseChecker> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, CloseChecker> made(uspoof_open(&status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return checker.get();
}

// Empty when the server's ICU cannot tell.
std::optional<icu::UnicodeString> KeyOf(const icu::UnicodeString& name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* folded = icu::Normalizer2::getNFKCCasefoldInstance(status);
    const USpoofChecker* checker = Checker();
    if (U_FAILURE(status) || checker == nullptr)
        return std::nullopt;
    const icu::UnicodeString once = folded->normalize(name, status);
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(checker, 0, once, skeleton, &status);
    // A skeleton keeps the case of the letters it maps to (a Cherokee letter becomes a
    // capital A): folded again, it is one key for every way of writing the name.
    const icu::UnicodeString key = folded->normalize(skeleton, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return key;
}

} // namespace

std::string NameKeyOf(std::string_view name) {
    const icu::UnicodeString given = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    std::string key;
    if (const auto folded = KeyOf(given))
        folded->toUTF8String(key);
    return key;
}

NameCheck CheckName(std::string_view text) {
    // Invalid UTF-8 becomes U+FFFD, which no name may hold.
    const icu::UnicodeString given = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* composed = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return Bad("names cannot be checked on this server");
    const icu::UnicodeString name = composed->normalize(given, status);
    if (U_FAILURE(status))
        return Bad("the name is not UTF-8 text");
    const std::int32_t length = name.countChar32();
    if (length < 1 || length > LongestName)
        return Bad("a name is 1 to 16 characters");
    bool afterLetter = false;
    bool letterOrDigit = false;
    int columns = 0;
    for (std::int32_t i = 0; i < name.length(); i = name.moveIndex32(i, 1)) {
        const UChar32 c = name.char32At(i);
        if (Invisible(c))
            return Bad("a name holds no invisible characters (fillers, joiners, format "
                       "characters)");
        if (!Allowed(c, afterLetter))
            return Bad("a name holds letters, digits, spaces, '-' and '_' only");
        if ((U_GET_GC_MASK(c) & U_GC_L_MASK) && Historic(c))
            return Bad("a name is written in a script in use today");
        columns += Columns(c);
        const bool letter = (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
        afterLetter = letter;
        letterOrDigit = letterOrDigit || letter || u_isdigit(c);
    }
    if (!letterOrDigit)
        return Bad("a name needs a letter or a digit");
    // Marks are counted as the letters are written apart (an "á" is an "a" and a mark).
    const icu::Normalizer2* apart = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeString decomposed =
        U_SUCCESS(status) ? apart->normalize(name, status) : icu::UnicodeString();
    if (U_FAILURE(status))
        return Bad("names cannot be checked on this server");
    int marks = 0;
    for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        marks = Mark(decomposed.char32At(i)) ? marks + 1 : 0;
        if (marks > MostMarks)
            return Bad("a letter carries at most " + std::to_string(MostMarks) + " marks");
    }
    if (columns > WidestName)
        return Bad("a name is at most " + std::to_string(WidestName) +
                   " columns wide (a wide character takes two)");
    if (name.startsWith(" ") || name.endsWith(" ") || name.indexOf("  ") >= 0)
        return Bad("a name neither begins nor ends with a space, nor holds two together");
    const auto key = KeyOf(name);
    if (!key)
        return Bad("names cannot be checked on this server");
    CheckedName checked;
    name.toUTF8String(checked.Name);
    key->toUTF8String(checked.Key);
    return {std::move(checked), {}};
}

std::vector<std::string>
MigratedNameKeys(const std::vector<std::pair<std::int64_t, std::string>>& players,
                 const std::function<void(const std::string&)>& clash) {
    std::vector<std::string> keys;
    keys.reserve(players.size());
    // Each key taken, and the player who took it.
    std::map<std::string, std::int64_t> taken;
    for (const auto& [number, name] : players) {
        std::string key = NameKeyOf(name);
        if (const auto first = taken.find(key); first != taken.end() || key.empty()) {
            if (clash && !key.empty())
                clash("the name of player " + std::to_string(number) + " reads as that of player " +
                      std::to_string(first->second) +
                      ": both keep their names, and the name is the older player's");
            key += '\x1f' + std::to_string(number);
        }
        taken.emplace(key, number);
        keys.push_back(std::move(key));
    }
    return keys;
}

} // namespace zirks::board
