#pragma once
// A file replaced in one step, so that a full disk, a crash or a killed program never
// leaves half of it: the new text goes to a temporary file beside it (.NAME.XXXXXX), is
// synced and renamed over the old one, and the folder is synced so that the rename lasts.

// The reading and writing throw FileError: whoever calls them catches it.
#include "base/FileError.h" // IWYU pragma: export

#include <filesystem>
#include <string_view>

namespace zirks::base {

// The mode a new file gets: everyone may read and write, less the umask.
unsigned NewFileMode();

// Replaces the file at `path` by `bytes`, creating its folders if need be. A symbolic
// link is written through to its target and stays a link (FollowableLink says which
// links are followed). The file keeps its permissions and owner; a new one gets `newMode`
// and the folder's owner. Throws FileError, leaving the old file as it was, when any step
// fails.
void ReplaceWholeFile(const std::filesystem::path& path, std::string_view bytes,
                      unsigned newMode = NewFileMode());

// Renames `temporary` over `target` and syncs their folder; 0 or the rename's error number.
int RenameIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Creates the folder and any missing folders above it; each new one belongs to the
// owner of the folder it was made in (root making a player's folder leaves it theirs).
void CreateFolders(const std::filesystem::path& folder);

// Removes the temporary files that a writer of `path` killed in the middle of a write
// left behind. Call only while holding the lock that every writer of the file holds, so
// that none of them is in the middle of a write.
void ClearStaleTemporaries(const std::filesystem::path& path);

} // namespace zirks::base
