// A PostgreSQL URL as the board prints it: never with its password.

#include "board/PgStorage.h"

#include <gtest/gtest.h>

namespace zirks::board {
namespace {

TEST(PgUrl, IsPrintedWithoutItsPassword) {
    struct Case {
        const char* url;
        const char* shown;
    };
    for (const Case& c : {
             Case{"postgresql://board:s3cret@db.example.net:5432/zirks_board",
                  "postgresql://board:***@db.example.net:5432/zirks_board"},
             Case{"postgres://board:p%40ss@db/zirks", "postgres://board:***@db/zirks"},
             Case{"postgresql://board@db/zirks", "postgresql://board@db/zirks"},
             Case{"postgresql://db/zirks?password=s3cret&sslmode=verify-full",
                  "postgresql://db/zirks?password=***&sslmode=verify-full"},
             Case{"postgresql://board:s3cret@db/zirks?sslpassword=key",
                  "postgresql://board:***@db/zirks?sslpassword=***"},
             Case{"postgresql://[::1]:5432/zirks", "postgresql://[::1]:5432/zirks"},
         })
        EXPECT_EQ(WithoutPassword(c.url), c.shown) << c.url;
}

TEST(PgUrl, NamesPostgreSqlBySchemeOnly) {
    EXPECT_TRUE(IsPgUrl("postgresql://db/zirks"));
    EXPECT_TRUE(IsPgUrl("postgres://db/zirks"));
    EXPECT_FALSE(IsPgUrl("board.sqlite"));
    EXPECT_FALSE(IsPgUrl("./postgresql://db"));
}

} // namespace
} // namespace zirks::board
