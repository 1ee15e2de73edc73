#pragma once
// The lists a score board keeps, named as addresses and settings name them: every game
// ("all"), today's, this week's, and the games started at one level ("level-7").

#include <optional>
#include <string>
#include <string_view>

namespace zirks::platform {

struct BoardList {
    enum class Kind { All, Today, Week, Level };
    Kind What = Kind::All;
    int Level = 0; // the starting level, for Kind::Level
    bool operator==(const BoardList&) const = default;
};

// The list a name names, written exactly (lower case, the level in decimal digits), or
// nothing.
std::optional<BoardList> ParseBoardList(std::string_view name);
// The list's name, as ParseBoardList reads it ("level-7", never "level-07").
std::string BoardListName(const BoardList& list);
// "all, today, week or level-1 to level-32", for messages that list the choices.
std::string BoardListChoices();

} // namespace zirks::platform
