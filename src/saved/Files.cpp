#include "saved/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zirks::saved {

namespace fs = std::filesystem;

namespace {

std::string Why() {
    return std::strerror(errno);
}

std::optional<fs::path> AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || *value != '/')
        return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> BaseDirectory(const char* variable, const char* underHome) {
    if (auto base = AbsoluteFromEnvironment(variable))
        return *base / "zirks";
    if (auto home = AbsoluteFromEnvironment("HOME"))
        return *home / underHome / "zirks";
    return std::nullopt;
}

void CreateDirectories(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error)
        throw FileError("cannot create the directory " + directory.string() + ": " +
                        error.message());
}

// Writes everything or says why not.
bool WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::optional<fs::path> DataDirectory() {
    return BaseDirectory("XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> ConfigDirectory() {
    return BaseDirectory("XDG_CONFIG_HOME", ".config");
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw FileError("cannot read " + path.string() + ": " + Why());
    }
    std::string text;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const std::string why = Why();
            ::close(fd);
            throw FileError("cannot read " + path.string() + ": " + why);
        }
        if (got == 0)
            break;
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

void WriteWholeFile(const fs::path& path, const std::string& text) {
    const fs::path directory = path.parent_path();
    CreateDirectories(directory);
    std::string temporary = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw FileError("cannot write " + path.string() + ": " + Why());
    const auto fail = [&](const std::string& why) {
        ::unlink(temporary.c_str());
        throw FileError("cannot write " + path.string() + ": " + why);
    };
    if (!WriteAll(fd, text) || ::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
        const std::string why = Why();
        ::close(fd);
        fail(why);
    }
    if (::close(fd) != 0)
        fail(Why());
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        fail(Why());
    // The rename itself lasts only once the directory is synced.
    if (const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

FileLock::FileLock(const fs::path& path) {
    CreateDirectories(path.parent_path());
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw FileError("cannot open the lock file " + path.string() + ": " + Why());
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const std::string why = Why();
            ::close(fd_);
            throw FileError("cannot lock " + path.string() + ": " + why);
        }
    }
}

FileLock::~FileLock() {
    ::close(fd_);
}

} // namespace zirks::saved
