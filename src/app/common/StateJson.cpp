#include "app/common/StateJson.h"

#include "platform/Endings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace zirks::app {

namespace {

// A single-precision value as the shortest decimal that reads back as the same float,
// so 2.1f shows as 2.1 rather than as its widened double.
double Shortest(float value) {
    char text[32];
#if defined(__cpp_lib_to_chars)
    const auto result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = '\0';
#else
    // A standard library without floating-point to_chars (the browser build's): the
    // fewest significant digits that read back as the value.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
#endif
    return std::strtod(text, nullptr);
}

nlohmann::ordered_json Rows(const Grid& grid) {
    auto rows = nlohmann::ordered_json::array();
    for (int row = 1; row <= BottleRows; ++row) {
        auto cells = nlohmann::ordered_json::array();
        for (int column = 1; column <= BottleColumns; ++column)
            cells.push_back(grid(column, row));
        rows.push_back(std::move(cells));
    }
    return rows;
}

} // namespace

nlohmann::ordered_json StateJson(const Game& game, std::int64_t ms,
                                 std::optional<platform::EndReason> end) {
    nlohmann::ordered_json state;
    if (end)
        state["end"] = platform::EndName(*end);
    state["ms"] = ms;
    state["clock"] = Shortest(game.TheServices.LastClock);
    state["level"] = game.State.Level;
    state["score"] = game.State.Score;
    state["zirksLeft"] = game.State.ZirksLeft;
    state["zirkRows"] = game.State.ZirkRows;
    state["fallSpeed"] = Shortest(game.State.FallSpeed);
    state["fastDrop"] = game.State.FastDrop != 0;
    state["landed"] = game.State.Landed != 0;
    const Capsule& capsule = game.Current;
    state["capsule"] = {
        {"column", capsule.Column},
        {"row", capsule.Row},
        {"x", capsule.X},
        {"y", capsule.Y},
        {"orientation", capsule.Orientation},
        {"horizontal", capsule.Horizontal != 0},
        {"colourA", capsule.ColourA},
        {"colourB", capsule.ColourB},
    };
    state["next"] = {
        {"orientation", game.Next.Orientation},
        {"colourA", game.Next.ColourA},
        {"colourB", game.Next.ColourB},
    };
    state["colourGrid"] = Rows(game.ColourGrid);
    state["linkGrid"] = Rows(game.LinkGrid);
    return state;
}

} // namespace zirks::app
