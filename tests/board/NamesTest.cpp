// Players' names: what passes, what is refused and why, and which names are one name.

#include "board/Names.h"

#include <gtest/gtest.h>

#include <string>

namespace zirks::board {
namespace {

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct Named {
    const char* what;
    std::string name;
    // Empty when the name passes, else a part of the problem told.
    const char* problem;
};

TEST(Names, NamesThatHideOrOverflowAreRefused) {
    const std::string acute = "\u0301";
    const Named cases[] = {
        {"a plain name", "Ada", ""},
        {"letters of another script", "Ἀθηνᾶ", ""},
        {"a wide name of eight characters", "山田太郎山田太郎", ""},
        {"an accented letter", "Zoë-Renée", ""},
        {"three marks on a letter", "a" + Repeated(acute, 3), ""},
        {"four marks on a letter", "a" + Repeated(acute, 4), "at most 3 marks"},
        {"fifteen marks on a letter", "a" + Repeated(acute, 15), "at most 3 marks"},
        {"the Hangul filler alone", "\u3164", "invisible"},
        {"the halfwidth Hangul filler in a name", "Ada\uFFA0", "invisible"},
        {"a zero-width joiner", "A\u200Dda", "invisible"},
        {"a soft hyphen", "A\u00ADda", "invisible"},
        {"a variation selector", "Ada\uFE0F", "invisible"},
        {"a right-to-left mark", "Ada\u200F", "invisible"},
        {"sixteen wide characters", Repeated("山", 16), "columns wide"},
        {"thirteen wide characters", Repeated("山", 13), "columns wide"},
        {"twelve wide characters", Repeated("山", 12), ""},
        {"sixteen cuneiform signs", Repeated("\U00012000", 16), "script in use today"},
        {"one cuneiform sign", "\U00012000", "script in use today"},
        {"a control character", "Ad\ta", "letters, digits"},
    };
    for (const Named& c : cases) {
        const NameCheck check = CheckName(c.name);
        if (*c.problem == '\0') {
            EXPECT_TRUE(check.Good) << c.what << ": " << check.Problem;
        } else {
            EXPECT_FALSE(check.Good) << c.what;
            EXPECT_NE(check.Problem.find(c.problem), std::string::npos)
                << c.what << ": " << check.Problem;
        }
    }
}

struct Pair {
    const char* what;
    const char* first;
    const char* second;
    bool same;
};

TEST(Names, NamesThatReadAlikeShareAKey) {
    const Pair pairs[] = {
        {"case", "Ada", "ADA", true},
        {"a Cyrillic capital A", "Ada", "\u0410da", true},
        {"a Greek capital Alpha", "Ada", "\u0391da", true},
        {"a Cherokee letter A", "Ada", "\u13AAda", true},
        {"fullwidth letters", "Ada", "\uFF21\uFF44\uFF41", true},
        {"a digit one for an l", "Carl", "Car1", true},
        {"a digit zero for an O", "OTTO", "0TT0", true},
        {"another name", "Ada", "Ida", false},
        {"an accent", "Zoe", "Zoë", false},
    };
    for (const Pair& p : pairs) {
        const NameCheck first = CheckName(p.first);
        const NameCheck second = CheckName(p.second);
        ASSERT_TRUE(first.Good) << p.what << ": " << first.Problem;
        ASSERT_TRUE(second.Good) << p.what << ": " << second.Problem;
        EXPECT_EQ(first.Good->Key == second.Good->Key, p.same)
            << p.what << ": " << first.Good->Key << " / " << second.Good->Key;
        // A name kept before gets the key a new one would.
        EXPECT_EQ(NameKeyOf(first.Good->Name), first.Good->Key) << p.what;
    }
}

} // namespace
} // namespace zirks::board
