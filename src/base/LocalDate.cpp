/*
 * Formats the current local time in a 64-byte buffer; a failed conversion or too long a result
 * gives an empty string.
 */
#include "base/LocalDate.h"

#include <ctime>

namespace zirks::base {

std::string LocalNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return {};
    char text[64];
    if (std::strftime(text, sizeof text, format, &local) == 0)
        return {};
    return text;
}

} // namespace zirks::base
