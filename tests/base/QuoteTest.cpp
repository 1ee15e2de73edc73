#include "base/Quote.h"

#include <gtest/gtest.h>

namespace zirks::base {
namespace {

TEST(Quote, ShowsTextAsItIsAndEveryUnprintableByteAsAnEscape) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"Left", "\"Left\""},
        {"", "\"\""},
        {"say \"hi\" \\ ok", "\"say \\\"hi\\\" \\\\ ok\""},
        {std::string("a\0b", 3), "\"a\\x00b\""},
        {"\t\r\n\x7f\x1b[2J", "\"\\t\\r\\n\\x7F\\x1B[2J\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2\""},
        // A C1 control, a lone continuation byte, a cut sequence, an overlong form, a
        // surrogate, the byte-order mark and a direction override.
        {"\xc2\x9b", "\"\\xC2\\x9B\""},
        {"\x80", "\"\\x80\""},
        {"\xe2\x82", "\"\\xE2\\x82\""},
        {"\xc0\xaf", "\"\\xC0\\xAF\""},
        {"\xed\xa0\x80", "\"\\xED\\xA0\\x80\""},
        {"\xef\xbb\xbf", "\"\\xEF\\xBB\\xBF\""},
        {"\xe2\x80\xae", "\"\\xE2\\x80\\xAE\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Quoted(c.text), c.quoted) << c.text;
}

TEST(Quote, CutsLongTextShortAfterTheLimit) {
    EXPECT_EQ(Quoted(std::string(60, 'x')), '"' + std::string(60, 'x') + '"');
    EXPECT_EQ(Quoted(std::string(61, 'x')), '"' + std::string(60, 'x') + "\"...");
    // The limit counts characters shown, whatever their escapes cost.
    EXPECT_EQ(Quoted(std::string(100, '\0'), 2), "\"\\x00\\x00\"...");
    EXPECT_EQ(Quoted("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\"\xc3\xa9\xc3\xa9\"...");
    EXPECT_EQ(Printable("a \"b\" \x01", 400), "a \"b\" \\x01");
}

} // namespace
} // namespace zirks::base
