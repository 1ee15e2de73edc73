/*
 * Calls write, the real one or the one passed in, until the view is empty, dropping the accepted
 * bytes from its front so that the next call resumes there. Empty input returns 0 without a call.
 */
#include "base/WriteAll.h"

#include <cerrno>

#include <unistd.h>

namespace zirks::base {

int WriteAll(int fd, std::string_view bytes, const WriteFunction& write) {
    while (!bytes.empty()) {
        const ssize_t written =
            write ? write(fd, bytes.data(), bytes.size()) : ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace zirks::base
