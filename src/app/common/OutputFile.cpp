/*
 * Sends output either straight to a descriptor or into a temporary file that is renamed over its
 * target at the end. The constructor picks the way, and an empty temporary_ afterwards means
 * straight, which Finish and Commit go by. owned_ tells whether fd_ is this object's to close,
 * which standard output's is not. Calls run Write, Finish, Commit, and Commit finishes by itself;
 * Discard drops whatever is left. IdentifyFile and SameFile stand apart and compare paths without
 * opening them.
 */
#include "app/common/OutputFile.h"

#include "base/Quote.h"
#include "base/ReplaceFile.h"
#include "base/WriteAll.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zirks::app {

namespace {

// "a.txt" gives ".", "/a.txt" gives "/" and "out/a.txt" gives "out".
std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string DescribeOutput(const std::string& path) {
    if (path == "-")
        return "standard output";
    return base::ShownPath(path);
}

OutputFile::OutputFile(std::string option, std::string path, int standardOutput)
    : option_(std::move(option)), path_(std::move(path)) {
    if (path_ == "-") {
        fd_ = standardOutput;
        return;
    }
    if (path_.empty())
        Fail("cannot write", ENOENT);

    struct stat status {};
    std::string target = path_;
    if (::lstat(path_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        // Replace what the link points to, not the link.
        if (char* resolved = ::realpath(path_.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    // Refills `status` from the target itself, since lstat above may have described the link; the
    // permissions copied below come from this call.
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        Fail("cannot write", EISDIR);
    if (exists && !S_ISREG(status.st_mode)) {
        // A device, a pipe or a socket: there is nothing to rename into place.
        fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            Fail("cannot write", errno);
        owned_ = true;
        return;
    }

    // The temporary file sits in the target's own folder because a rename cannot cross file
    // systems. For "out/a.txt" the pattern is "out/.a.txt.XXXXXX"; mkostemp overwrites the X's in
    // place, hence the writable, NUL-ended buffer.
    std::string pattern = Folder(target) + "/." + BaseName(target) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int why = errno;
        // A folder that cannot take a new file may still hold a file that can be
        // written: write that one straight.
        if (exists && (why == EACCES || why == EPERM || why == EROFS)) {
            // temporary_ stays empty on this path, so Commit has nothing to rename.
            fd_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
            if (fd_ >= 0) {
                owned_ = true;
                return;
            }
        }
        Fail("cannot write", why);
    }
    owned_ = true;
    temporary_.assign(name.data());
    target_ = target;
    // An existing file keeps its permissions; a new one gets what the umask allows.
    const mode_t mode =
        exists ? (status.st_mode & 07777) : static_cast<mode_t>(base::NewFileMode());
    // mkostemp creates the file readable and writable by its owner alone, so the mode has to be
    // set explicitly.
    if (::fchmod(fd_, mode) != 0) {
        const int why = errno;
        // A constructor that throws gets no destructor call, so the temporary file must be removed
        // here. `why` is saved first because close and unlink may change errno.
        Discard();
        Fail("cannot write", why);
    }
}

OutputFile::~OutputFile() {
    Discard();
}

// Can be called repeatedly: each call leaves the fields so that the next finds nothing to close or
// remove.
void OutputFile::Discard() noexcept {
    if (owned_ && fd_ >= 0)
        ::close(fd_);
    owned_ = false;
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

void OutputFile::Fail(const std::string& what, int error) const {
    std::string message = what + " " + DescribeOutput(path_) + " (" + option_ + "): ";
    message += std::strerror(error);
    throw OutputError(message);
}

void OutputFile::Write(std::string_view bytes) {
    if (fd_ < 0 || finished_)
        Fail("cannot write", EBADF);
    if (const int why = base::WriteAll(fd_, bytes); why != 0)
        Fail("cannot write", why);
}

void OutputFile::Finish() {
    if (finished_)
        return;
    if (fd_ < 0)
        Fail("cannot write", EBADF);
    // Syncing comes before the rename, so that the final name is not given to data still waiting
    // to be written. Straight output skips it, as pipes and terminals generally cannot be synced.
    if (!temporary_.empty() && ::fsync(fd_) != 0) {
        const int why = errno;
        Discard();
        Fail("cannot write", why);
    }
    if (owned_) {
        // fd_ is cleared before closing so that Discard cannot close the same number a second
        // time.
        const int fd = std::exchange(fd_, -1);
        owned_ = false;
        if (::close(fd) != 0 && errno != EINTR) {
            const int why = errno;
            Discard();
            Fail("cannot write", why);
        }
    }
    fd_ = -1;
    finished_ = true;
}

void OutputFile::Commit() {
    Finish();
    if (temporary_.empty())
        return;
    if (const int why = base::RenameIntoPlace(temporary_, target_); why != 0) {
        Discard();
        Fail("cannot write", why);
    }
    // Once renamed, the temporary name is forgotten, or the destructor would try to unlink it.
    temporary_.clear();
}

FileIdentity IdentifyFile(const std::string& path, int standardStream) {
    FileIdentity identity;
    struct stat status {};
    const bool found =
        path == "-" ? ::fstat(standardStream, &status) == 0 : ::stat(path.c_str(), &status) == 0;
    if (found) {
        identity.Exists = true;
        identity.Device = status.st_dev;
        identity.Inode = status.st_ino;
        identity.Regular = S_ISREG(status.st_mode);
        identity.Sink = S_ISCHR(status.st_mode);
    }
    if (path == "-") {
        identity.Path = "-";
        return identity;
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    // Resolves the part of the path that exists and tidies the rest, so a file yet to be created
    // can be compared too.
    std::filesystem::path normal = std::filesystem::weakly_canonical(absolute, error);
    identity.Path = (error ? absolute.lexically_normal() : normal).string();
    return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    // Must come first: /dev/null given twice has equal device and inode numbers and would count as
    // one file.
    if (a.Sink || b.Sink)
        return false;
    if (a.Exists && b.Exists)
        return a.Device == b.Device && a.Inode == b.Inode;
    return a.Path == b.Path;
}

} // namespace zirks::app
