// The words and pad buttons the page takes from the program rather than keeping its own:
// every ending the program can name has its words, and the page's panels answer a pad as
// the window's end panel does.

#include "app/common/PageWords.h"
#include "platform/Endings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace zirks::app {
namespace {

using nlohmann::json;

const json Words = json::parse(PageWordsJson({"ArrowLeft"}));

TEST(PageWords, EveryEndingTheProgramNamesHasItsOwnWords) {
    ASSERT_TRUE(Words["endings"].is_object()) << Words.dump();
    std::set<std::string> said;
    for (const platform::EndingName& ending : platform::EndingNames) {
        const json& words = Words["endings"][ending.Name];
        ASSERT_TRUE(words.is_string()) << ending.Name;
        EXPECT_FALSE(words.get<std::string>().empty()) << ending.Name;
        said.insert(words.get<std::string>());
    }
    // No two endings read alike, and the page is given no name the program never gives.
    EXPECT_EQ(said.size(), platform::EndingNames.size());
    EXPECT_EQ(Words["endings"].size(), platform::EndingNames.size());
    EXPECT_EQ(Words["endings"]["esc"], "Ended with Esc");
    EXPECT_EQ(Words["endings"]["blocked"], "Bottle full");
}

TEST(PageWords, TheBestTableAndTheEndPanelAreHeadedAsTheWindowHeadsThem) {
    EXPECT_EQ(Words["columns"],
              json::array({"#", "Score", "Level", "How it ended", "First level", "Date"}));
    EXPECT_EQ(Words["titles"], (json{{"esc", "Game over"},
                                     {"blocked", "The bottle is full"},
                                     {"completed", "All 32 levels done"}}));
    EXPECT_EQ(Words["otherTitle"], "Game over");
    EXPECT_EQ(Words["gameKeys"], json::array({"ArrowLeft"}));
}

TEST(PageWords, ThePadsButtonsOnAPanelAreTheStandardLayoutsBits) {
    constexpr unsigned a = 1u << 0, b = 1u << 1, back = 1u << 8, start = 1u << 9;
    constexpr unsigned up = 1u << 12, down = 1u << 13, left = 1u << 14, right = 1u << 15;
    const json& pads = Words["pads"];
    EXPECT_EQ(pads, (json{{"press", a},
                          {"back", b | back},
                          {"again", start},
                          {"earlier", up | left},
                          {"later", down | right}}));
}

} // namespace
} // namespace zirks::app
