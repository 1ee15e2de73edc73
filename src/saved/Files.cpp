/*
 * Finds the folders for the program's kept files from the environment, and holds an exclusive lock
 * on a file for as long as a FileLock lives. The constructor either ends with the lock held or
 * throws with its descriptor closed.
 */
#include "saved/Files.h"

#include "base/ReplaceFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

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

FileLock::FileLock(const fs::path& path) {
    // A constructor that throws never runs its destructor, so the descriptor is closed here.
    const auto fail = [&](const std::string& why) {
        if (fd_ >= 0)
            ::close(fd_);
        throw FileError("cannot lock " + path.string() + ": " + why);
    };
    const fs::path folder = path.parent_path();
    base::CreateFolders(folder);
    // Read-only is enough for a lock, so a lock file left by another user still serves;
    // O_NONBLOCK keeps a pipe put in its place from holding the program.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0)
        fail(errno == ELOOP ? "it is a link; a lock file is never followed" : std::strerror(errno));
    struct stat status {};
    // Asks about the open descriptor, not the path, so the answer is for the very file that gets
    // locked.
    if (::fstat(fd_, &status) != 0)
        fail(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        fail("it is not a regular file");
    struct stat owner {};
    if (status.st_uid == ::geteuid() && ::stat(folder.c_str(), &owner) == 0 &&
        owner.st_uid != status.st_uid) [[maybe_unused]]
        const int ignored = ::fchown(fd_, owner.st_uid, owner.st_gid);
    // A signal can interrupt the wait; only then is it tried again.
    while (::flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR)
            fail(std::strerror(errno));
}

FileLock::~FileLock() {
    ::close(fd_);
}

} // namespace zirks::saved
