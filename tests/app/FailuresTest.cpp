/*
 * Checks RunReportingFailures, which runs a callable and turns its outcome into an exit status and
 * text on the given stream. One test throws from inside the callable and expects status 1 with a
 * single line; the other returns normally and expects its status back and an empty stream.
 */
#include "app/window/Failures.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>

namespace zirks::app {
namespace {

TEST(Failures, AnyExceptionEndsTheProgramWithOneLineAndStatusOne) {
    struct Case {
        const char* what;
        void (*fail)();
        const char* message;
    };
    // The byte 0x1B must come out as the four visible characters \x1B. The text of bad_alloc's
    // what() varies between standard libraries, so that case expects fixed words.
    const Case cases[] = {
        {"a runtime error", [] { throw std::runtime_error("cannot write scores.tmp: No space"); },
         "zirks: cannot write scores.tmp: No space\n"},
        {"a logic error", [] { throw std::out_of_range("cell (9, 1) is outside the bottle"); },
         "zirks: cell (9, 1) is outside the bottle\n"},
        {"no memory", [] { throw std::bad_alloc(); }, "zirks: out of memory\n"},
        {"an unprintable message", [] { throw std::runtime_error("bad \x1b[2J name"); },
         "zirks: bad \\x1B[2J name\n"},
        {"not an exception", [] { throw 42; }, "zirks: stopped by an error of unknown kind\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        EXPECT_EQ(RunReportingFailures("zirks", err,
                                       [&] {
                                           // Each fail throws, so the return only gives the lambda
                                           // its int result.
                                           c.fail();
                                           return 0;
                                       }),
                  1)
            << c.what;
        EXPECT_EQ(err.str(), c.message) << c.what;
    }
}

TEST(Failures, AProgramThatEndsOnItsOwnKeepsItsStatusAndSaysNothing) {
    // Status 1 is also what a failure gives; there only the empty stream tells the two apart.
    for (int status : {0, 1, 2}) {
        std::ostringstream err;
        EXPECT_EQ(RunReportingFailures("zirks", err, [&] { return status; }), status);
        EXPECT_EQ(err.str(), "");
    }
}

} // namespace
} // namespace zirks::app
