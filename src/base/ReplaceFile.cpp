/*
 * Writes a file's new contents under a temporary name and renames that over the target.
 * ReplaceWholeFile drives it: resolve the link, make the folders, choose owner and mode, then
 * write, set the mode, sync, close and rename in that order, removing the temporary if one of
 * those steps fails. ClearStaleTemporaries finds leftovers by the same name pattern, so both build
 * it from TemporaryPrefix and TemporaryTail.
 */
#include "base/ReplaceFile.h"

#include "base/ReadFile.h"
#include "base/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zirks::base {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TemporaryTail = ".XXXXXX";

std::string TemporaryPrefix(const fs::path& path) {
    return "." + path.filename().string();
}

// Gives a file made by this process the owner it should have, where it may.
void Own(int fd, uid_t uid, gid_t gid) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_uid != uid || status.st_gid != gid))
        [[maybe_unused]]
        const int ignored = ::fchown(fd, uid, gid);
}

} // namespace

unsigned NewFileMode() {
    // The umask can be read only by setting it, so it is zeroed for a moment and put back. A mask
    // of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void CreateFolders(const fs::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode))
            throw FileError("cannot create the folder " + folder.string() +
                            ": something that is not a folder is there");
        return;
    }
    const fs::path above = folder.parent_path();
    // The root is its own parent, and a one-part relative path has an empty one; without this stop
    // the recursion would not end.
    if (above.empty() || above == folder)
        throw FileError("cannot create the folder " + folder.string() + ": " +
                        std::strerror(errno));
    CreateFolders(above);
    struct stat parent {};
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        throw FileError("cannot create the folder " + folder.string() + ": " +
                        std::strerror(errno));
    if (::stat(above.c_str(), &parent) == 0 && ::stat(folder.c_str(), &status) == 0 &&
        (status.st_uid != parent.st_uid || status.st_gid != parent.st_gid)) [[maybe_unused]]
        const int ignored = ::chown(folder.c_str(), parent.st_uid, parent.st_gid);
}

int RenameIntoPlace(const fs::path& temporary, const fs::path& target) {
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return errno;
    // The rename itself lasts only once the folder is synced.
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // A folder that cannot be synced still holds the new file.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

void ReplaceWholeFile(const fs::path& path, std::string_view bytes, unsigned newMode) {
    const auto fail = [&](const std::string& why) {
        throw FileError("cannot write " + path.string() + ": " + why);
    };
    FollowableLink(path, "cannot write");
    fs::path target = path;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        std::error_code error;
        // The rename has to land on the target's real path; on the link's own path it would
        // replace the link by a plain file.
        target = fs::canonical(path, error);
        if (error)
            fail(error.message());
    }
    const fs::path folder = target.parent_path();
    CreateFolders(folder);
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode))
        fail("it is not a regular file");
    struct stat owner = status;
    if (!exists && ::stat(folder.c_str(), &owner) != 0)
        fail(std::strerror(errno));

    // rename cannot cross file systems, which is why the temporary is not put in a general
    // temporary folder.
    std::string pattern = (folder / TemporaryPrefix(target)).string() + std::string(TemporaryTail);
    // mkostemp writes the chosen name into its argument, so it needs a writable copy ending in a
    // null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        fail(std::strerror(errno));
    const fs::path temporary(name.data());
    // Takes the error number as a value, because unlink may overwrite errno before the message is
    // made.
    const auto discard = [&](int why) {
        ::unlink(temporary.c_str());
        fail(std::strerror(why));
    };
    Own(fd, owner.st_uid, owner.st_gid);
    const mode_t mode = exists ? (status.st_mode & 07777) : static_cast<mode_t>(newMode);
    // The first error is kept and the later steps are skipped, but close runs regardless. fchmod
    // comes after the owner change and the writing, since both can clear the set-user-ID and
    // set-group-ID bits.
    int why = WriteAll(fd, bytes);
    if (why == 0 && ::fchmod(fd, mode) != 0)
        why = errno;
    if (why == 0 && ::fsync(fd) != 0)
        why = errno;
    if (::close(fd) != 0 && why == 0)
        why = errno;
    if (why != 0)
        discard(why);
    if (const int renamed = RenameIntoPlace(temporary, target); renamed != 0)
        discard(renamed);
}

void ClearStaleTemporaries(const fs::path& path) {
    std::error_code error;
    // A linked file's temporaries are beside its target.
    const fs::path file = fs::is_symlink(path, error) ? fs::canonical(path, error) : path;
    if (error)
        return;
    const std::string prefix = TemporaryPrefix(file) + ".";
    // For a file named scores the prefix is ".scores." with 8 characters, and the length is 8 + 7
    // - 1 = 14, as the tail's dot is already in the prefix. So ".scores.aB3xYz" matches and
    // ".scores.old" does not.
    const std::size_t length = prefix.size() + TemporaryTail.size() - 1;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        struct stat status {};
        if (name.size() == length && name.rfind(prefix, 0) == 0 &&
            ::lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
            ::unlink(entry.path().c_str());
    }
}

} // namespace zirks::base
