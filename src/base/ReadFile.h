#pragma once
// A whole small file read at once, without ever waiting: whatever sits at the path (a
// pipe, a device, a folder, a link into someone else's file) is looked at before it is
// read, and only a regular file of a sensible size is.

// The reading and writing throw FileError: whoever calls them catches it.
#include "base/FileError.h" // IWYU pragma: export

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace zirks::base {

// The whole file, or nothing when there is nothing at the path. Throws FileError naming
// the file and saying why when something is there but cannot be read: no rights, not a
// regular file, more than `limit` bytes, a link to a missing file (a folder not mounted
// is not an empty one), or a link that is not safe to follow (see FollowableLink).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t limit);

// Throws FileError if `path` is a symbolic link that this process should not follow: one
// whose target is missing, or one made by another user into a file that user does not
// own (a program with more rights than the link's owner would otherwise read or replace
// for them what they could not). Says nothing for anything else.
void FollowableLink(const std::filesystem::path& path, const char* doing);

} // namespace zirks::base
