#pragma once
// A part of a test run in a child process of its own, so that a part that hangs (a lock
// held elsewhere, a reader that never reads) fails its test instead of holding up the run.

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zirks::testing {

// Runs `part` in a child, waiting for it at most a minute: its status, or -1 when it did
// not end.
inline int WithinAMinute(const std::function<int()>& part) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(part());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace zirks::testing
