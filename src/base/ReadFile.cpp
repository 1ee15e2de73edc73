/*
 * Reads a whole file into a string, refusing what is not a regular file or exceeds the limit. The
 * path is looked at first, then opened, and type and size are taken from the open descriptor, so
 * they belong to the very file that is read. A second look at the path must agree with the first.
 * Only a path with nothing there gives an empty result; other failures throw FileError.
 */
#include "base/ReadFile.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zirks::base {

namespace fs = std::filesystem;

namespace {

std::string Fault(const char* doing, const fs::path& path, const std::string& why) {
    return std::string(doing) + " " + path.string() + ": " + why;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a pipe (FIFO), not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    // The caller asks only about files that are not regular, so devices are what remains.
    return "it is a device, not a regular file";
}

// Closes the descriptor however the reading ends.
struct Descriptor {
    int Fd;
    ~Descriptor() { ::close(Fd); }
};

} // namespace

void FollowableLink(const fs::path& path, const char* doing) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return;
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        if (errno == ENOENT)
            throw FileError(Fault(doing, path,
                                  "it links to a file that is not there (a folder "
                                  "not mounted?), so it is left alone"));
        throw FileError(Fault(doing, path, std::strerror(errno)));
    }
    // One's own link passes whoever owns the target. For a process of user 1000, a link of user
    // 1001 passes if 1001 also owns the target, and is refused if 1000 does.
    if (link.st_uid != ::geteuid() && target.st_uid != link.st_uid)
        throw FileError(Fault(doing, path,
                              "it is another user's link to a file that user does not own; it is "
                              "not followed"));
}

std::optional<std::string> ReadWholeFile(const fs::path& path, std::size_t limit) {
    constexpr const char* doing = "cannot read";
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw FileError(Fault(doing, path, std::strerror(errno)));
    }
    FollowableLink(path, doing);
    // Without O_NONBLOCK a pipe would hold the program until someone writes into it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw FileError(Fault(doing, path, std::strerror(errno)));
    // Made as soon as the opening succeeds, so that every throw below closes the descriptor.
    const Descriptor closing{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw FileError(Fault(doing, path, std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        throw FileError(Fault(doing, path, KindOf(status.st_mode)));
    // A link changed between the look and the opening is looked at again.
    struct stat after {};
    if (::lstat(path.c_str(), &after) != 0 || after.st_ino != before.st_ino ||
        after.st_dev != before.st_dev)
        throw FileError(Fault(doing, path, "it changed while it was being opened"));
    // The ownership rule of FollowableLink again, this time against the owner of the file actually
    // opened.
    if (S_ISLNK(after.st_mode) && after.st_uid != ::geteuid() && status.st_uid != after.st_uid)
        throw FileError(Fault(doing, path,
                              "it is another user's link to a file that user does not own; it is "
                              "not followed"));
    const auto tooLarge = [&] {
        return FileError(
            Fault(doing, path, "it is larger than " + std::to_string(limit) + " bytes"));
    };
    if (static_cast<std::uintmax_t>(status.st_size) > limit)
        throw tooLarge();
    std::string text;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(Fault(doing, path, std::strerror(errno)));
        }
        if (got == 0)
            break;
        text.append(chunk.data(), static_cast<std::size_t>(got));
        // The file may grow after fstat gave its size, so the bytes read are counted too; the text
        // passes the limit by at most one chunk.
        if (text.size() > limit)
            throw tooLarge();
    }
    return text;
}

} // namespace zirks::base
