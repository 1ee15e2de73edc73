#pragma once
// Files kept between runs: where they live (the XDG base directories), how large they
// may be, and the lock that writers which read before they write hold while they do.
// Reading and replacing them whole is base's (base/ReadFile.h, base/ReplaceFile.h).

#include "base/FileError.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

namespace zirks::saved {

using base::FileError;

// Far more than any settings file or score table a person keeps; a larger file is not
// read (a mistaken link to something else, or junk).
constexpr std::size_t KeptFileLimit = 1 << 20;

// $XDG_DATA_HOME/zirks (default ~/.local/share/zirks) and $XDG_CONFIG_HOME/zirks
// (default ~/.config/zirks). A variable that is unset, empty or not an absolute path
// counts as unset; without HOME either there is no such directory.
std::optional<std::filesystem::path> DataDirectory();
std::optional<std::filesystem::path> ConfigDirectory();

// An exclusive lock on `path` (created if missing, never through a link), held until
// destruction; waits for another holder to let go, for at most `longest` when given. The
// lock file is its owner's alone to open (mode 0600), as any reader could hold a shared
// lock on it; one found open to others is closed to them. A lock file this program has
// just made in another user's folder is given to that user, so that their own later runs
// can take it; no other file's owner is ever changed. Throws FileError when the lock file
// cannot be opened, Held when it is still held once `longest` is over.
class FileLock {
public:
    // Another program held the lock for all of `longest`.
    struct Held : FileError {
        using FileError::FileError;
    };

    explicit FileLock(const std::filesystem::path& path,
                      std::optional<std::chrono::milliseconds> longest = std::nullopt);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace zirks::saved
