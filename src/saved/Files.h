#pragma once
// Files kept between runs: where they live (the XDG base directories), how large they
// may be, and the lock that writers which read before they write hold while they do.
// Reading and replacing them whole is base's (base/ReadFile.h, base/ReplaceFile.h).

#include "base/FileError.h"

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
// destruction; waits for another holder to let go. A lock file made in another user's
// folder is given to that user, so that their own later runs can take it. Throws
// FileError when the lock file cannot be opened.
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
