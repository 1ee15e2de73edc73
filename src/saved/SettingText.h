#pragma once
// The small readers the settings' lines and values share.

#include <string>
#include <string_view>

namespace zirks::saved {

std::string_view Trim(std::string_view text);
std::string Lower(std::string_view text);

} // namespace zirks::saved
