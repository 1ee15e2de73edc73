// The small readers the board's HTTP side decides by: whether a browser takes gzip, whether
// a revalidation names the file as it is, which addresses may read /metrics, and the
// page's policy, which must name its own inline code and nothing of a script it loads.

#include "board/HttpMetrics.h"
#include "board/SiteFiles.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zirks::board {
namespace {

TEST(BoardHttp, AcceptEncodingTakesGzipUnlessItsWeightIsZero) {
    const struct {
        const char* value;
        bool takes;
    } cases[] = {
        {"gzip", true},
        {"gzip, deflate, br", true},
        {"br, gzip;q=0.5", true},
        {"GZip", true},
        {"x-gzip", true},
        {"br", false},
        {"", false},
        {"identity", false},
        {"gzip;q=0", false},
        {"gzip; q=0.000", false},
        {"gzipped", false},
        {"gzip;q=0.001", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AcceptsGzip(c.value), c.takes) << c.value;
}

TEST(BoardHttp, IfNoneMatchNamesATagOfItsListOrAny) {
    const struct {
        const char* value;
        bool matches;
    } cases[] = {
        {R"("abc")", true},     {R"("x", "abc")", true}, {R"(W/"abc")", true}, {"*", true},
        {R"("abc.gz")", false}, {R"("ab")", false},      {"", false},          {"abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoneMatch(c.value, R"("abc")"), c.matches) << c.value;
}

TEST(BoardHttp, AddressRangesHoldTheirAddressesOnly) {
    const AddressRanges ranges({"127.0.0.0/8", "10.1.2.3", "fd00::/64", "::1"});
    const struct {
        const char* address;
        bool held;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.1.2", true},
        {"128.0.0.1", false},
        {"10.1.2.3", true},
        {"10.1.2.4", false},
        {"fd00::17", true},
        {"fd00:0:0:1::", false},
        {"::1", true},
        {"::2", false},
        {"::ffff:10.1.2.4", false},
        {"not an address", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ranges.Holds(c.address), c.held) << c.address;
    EXPECT_TRUE(AddressRanges({"0.0.0.0/0"}).Holds("203.0.113.9"));
    EXPECT_FALSE(AddressRanges({"0.0.0.0/0"}).Holds("2001:db8::1"));
    EXPECT_TRUE(AddressRanges({"10.0.0.0/9"}).Holds("10.127.0.1"));
    EXPECT_FALSE(AddressRanges({"10.0.0.0/9"}).Holds("10.128.0.1"));
    for (const char* bad : {"localhost", "10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x"})
        EXPECT_THROW(AddressRanges({bad}), std::runtime_error) << bad;
}

TEST(BoardHttp, ThePagesPolicyNamesItsOwnInlineCodeOnly) {
    // The script's digest is sha256("a()") in base64.
    const std::string policy = SitePolicy("<html><script src=\"x.js\"></script>"
                                          "<SCRIPT>a()</SCRIPT><style>b{}</style>"
                                          "<scripts>c()</scripts></html>");
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval' "
                          "'sha256-qVpDBgj7bpq5hMAcGp3AOc79J3Y1Z4HvySTwKrWDoy4='"),
              std::string::npos)
        << policy;
    EXPECT_NE(policy.find("style-src 'self' 'sha256-"), std::string::npos) << policy;
    int digests = 0;
    for (auto at = policy.find("'sha256-"); at != std::string::npos;
         at = policy.find("'sha256-", at + 1))
        ++digests;
    EXPECT_EQ(digests, 2) << "one for the script and one for the style: " << policy;
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
    // Not a page: nothing inline runs.
    EXPECT_EQ(SitePolicy("").find("'sha256-"), std::string::npos);
}

} // namespace
} // namespace zirks::board
