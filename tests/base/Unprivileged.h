#pragma once
// Running part of a test as another, unprivileged user (nobody, 65534), as a player's
// own program runs when root set the files up, or as root runs on a player's files.

#include <functional>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zirks::testing {

constexpr uid_t Nobody = 65534;

inline bool IsRoot() {
    return ::geteuid() == 0;
}

// Runs `part` in a child process as nobody, with no groups, and returns its exit status
// (its return value), or -1 when the child could not become nobody or died. Only root
// can do this.
inline int AsNobody(const std::function<int()>& part) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
            ::setresuid(Nobody, Nobody, Nobody) != 0)
            ::_exit(126);
        ::_exit(part());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace zirks::testing
