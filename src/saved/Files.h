#pragma once
// Files kept between runs: where they live (the XDG base directories), and how they are
// written so that a full disk, a crash or two programs at once lose nothing: the whole
// file goes to a temporary name beside it, is synced and then renamed over the old one,
// and writers that read before they write hold a lock file while they do.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace zirks::saved {

// A file could not be read or written; what() names it and says why.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// $XDG_DATA_HOME/zirks (default ~/.local/share/zirks) and $XDG_CONFIG_HOME/zirks
// (default ~/.config/zirks). A variable that is unset, empty or not an absolute path
// counts as unset; without HOME either there is no such directory.
std::optional<std::filesystem::path> DataDirectory();
std::optional<std::filesystem::path> ConfigDirectory();

// The whole file, or nothing when it does not exist. Throws FileError when it exists
// but cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Replaces the file by `text` in one step, creating its directory if need be. Throws
// FileError, leaving the old file as it was, when any step fails.
void WriteWholeFile(const std::filesystem::path& path, const std::string& text);

// An exclusive lock on `path` (created if missing), held until destruction; waits for
// another holder to let go. Throws FileError when the lock file cannot be opened.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace zirks::saved
