#include "saved/Files.h"

#include "base/ReplaceFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zirks::saved {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || *value != '/')
        return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> BaseDirectory(const char* variable, const char* underHome) {
    // The variable already names the base folder, so only "zirks" is added; `underHome` is used
    // with HOME alone.
    if (auto base = AbsoluteFromEnvironment(variable))
        return *base / "zirks";
    if (auto home = AbsoluteFromEnvironment("HOME"))
        return *home / underHome / "zirks";
    return std::nullopt;
}

} // namespace

std::optional<fs::path> DataDirectory() {
    return BaseDirectory("XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> ConfigDirectory() {
    return BaseDirectory("XDG_CONFIG_HOME", ".config");
}

FileLock::FileLock(const fs::path& path, std::optional<std::chrono::milliseconds> longest) {
    const auto fail = [&](const std::string& why) {
        if (fd_ >= 0)
            ::close(fd_);
        throw FileError("cannot lock " + path.string() + ": " + why);
    };
    const fs::path folder = path.parent_path();
    base::CreateFolders(folder);
    // Read-only is enough for a lock, so a lock file left by another user still serves;
    // O_NONBLOCK keeps a pipe put in its place from holding the program.
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool created = false;
    for (int attempt = 0; fd_ < 0 && attempt < 10; ++attempt) {
        fd_ = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
        created = fd_ >= 0;
        // Removed between the two opens: the next round makes it again.
        if (fd_ < 0 && errno == EEXIST)
            fd_ = ::open(path.c_str(), flags);
        if (fd_ < 0 && errno != ENOENT)
            break;
    }
    if (fd_ < 0)
        fail(errno == ELOOP ? "it is a link; a lock file is never followed" : std::strerror(errno));
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        fail(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        fail("it is not a regular file");
    struct stat owner {};
    const bool folderKnown = ::stat(folder.c_str(), &owner) == 0;
    // Only a file made here and now is surely the lock: an older one may be a hard link
    // to any file at all, and must keep its owner.
    if (created && status.st_nlink == 1 && status.st_uid == ::geteuid() && folderKnown &&
        owner.st_uid != status.st_uid && ::fchown(fd_, owner.st_uid, owner.st_gid) == 0)
        status.st_uid = owner.st_uid;
    // A lock the folder's owner keeps, open to others (as it once was made), is closed to
    // them. One kept by somebody else is left as it is, so that it still serves them.
    if ((status.st_mode & 077) != 0 && status.st_nlink == 1 && folderKnown &&
        status.st_uid == owner.st_uid) [[maybe_unused]]
        const int ignored = ::fchmod(fd_, status.st_mode & 0700);

    const auto until = std::chrono::steady_clock::now() + longest.value_or(std::chrono::hours(0));
    for (;;) {
        if (::flock(fd_, longest ? LOCK_EX | LOCK_NB : LOCK_EX) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            fail(std::strerror(errno));
        if (std::chrono::steady_clock::now() >= until) {
            ::close(fd_);
            throw Held("cannot lock " + path.string() + ": another program holds it");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FileLock::~FileLock() {
    ::close(fd_);
}

} // namespace zirks::saved
