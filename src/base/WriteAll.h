#pragma once
// Every byte to a file descriptor, or the reason why not.

#include <cstddef>
#include <functional>
#include <string_view>

#include <sys/types.h>

namespace zirks::base {

// write(2), or a stand-in that fails on purpose.
using WriteFunction = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Writes all of `bytes`, going on after short writes and interrupted ones. 0 when done,
// else the error number: a write that takes nothing counts as a full disk (ENOSPC)
// rather than being tried again for ever.
int WriteAll(int fd, std::string_view bytes, const WriteFunction& write = {});

} // namespace zirks::base
