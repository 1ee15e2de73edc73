#include "base/WriteAll.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace zirks::base {
namespace {

// Everything a pipe's read end gets until its write end is closed.
std::string Drain(int fd) {
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        got.append(chunk, static_cast<std::size_t>(n));
    return got;
}

TEST(WriteAll, GoesOnAfterShortAndInterruptedWritesAndStopsAtOneThatTakesNothing) {
    const std::string text(100'000, 'z');
    struct Case {
        const char* what;
        // Given the call's number, what the stand-in does: write at most this many bytes
        // through the real pipe, or -1 for EINTR, or 0 for a write that takes nothing.
        std::function<ssize_t(int call)> step;
        int result;
        std::size_t arrives;
    };
    const Case cases[] = {
        {"short writes", [](int) { return 7; }, 0, text.size()},
        {"interrupted writes", [](int call) { return call % 2 == 0 ? -1 : 4096; }, 0, text.size()},
        {"a write of nothing", [](int call) { return call < 3 ? 1000 : 0; }, ENOSPC, 3000},
    };
    for (const Case& c : cases) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        std::string got;
        std::thread reader([&] { got = Drain(pipe[0]); });
        int call = 0;
        const auto write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
            const ssize_t step = c.step(call++);
            if (step < 0) {
                errno = EINTR;
                return -1;
            }
            return step == 0 ? 0
                             : ::write(fd, data, std::min(size, static_cast<std::size_t>(step)));
        };
        EXPECT_EQ(WriteAll(pipe[1], text, write), c.result) << c.what;
        ::close(pipe[1]);
        reader.join();
        ::close(pipe[0]);
        EXPECT_EQ(got, text.substr(0, c.arrives)) << c.what;
    }
}

TEST(WriteAll, SaysWhyARealWriteFails) {
    // A full disk, and a pipe nobody reads any more.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_EQ(WriteAll(full, "a score"), ENOSPC);
    ::close(full);

    std::signal(SIGPIPE, SIG_IGN);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);
    EXPECT_EQ(WriteAll(pipe[1], "a score"), EPIPE);
    ::close(pipe[1]);
}

} // namespace
} // namespace zirks::base
