/*
 * Translates between the text names of board lists and BoardList values, in both directions.
 * ParseBoardList compares exactly, case included, and gives nothing for a name it doesn't know; a
 * level's name counts only with a number from FirstLevel to LastLevel.
 */
#include "platform/BoardLists.h"

#include "platform/Levels.h"

namespace zirks::platform {

namespace {

constexpr std::string_view LevelPrefix = "level-";

std::optional<int> LevelNumber(std::string_view digits) {
    // With at most three digits the sum below stays within 999 and can't overflow. Leading zeros
    // pass: "007" reads as 7.
    if (digits.empty() || digits.size() > 3)
        return std::nullopt;
    int level = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        level = level * 10 + (digit - '0');
    }
    if (level < FirstLevel || level > LastLevel)
        return std::nullopt;
    return level;
}

} // namespace

std::optional<BoardList> ParseBoardList(std::string_view name) {
    if (name == "all")
        return BoardList{BoardList::Kind::All};
    if (name == "today")
        return BoardList{BoardList::Kind::Today};
    if (name == "week")
        return BoardList{BoardList::Kind::Week};
    if (name.starts_with(LevelPrefix))
        if (const auto level = LevelNumber(name.substr(LevelPrefix.size())))
            return BoardList{BoardList::Kind::Level, *level};
    return std::nullopt;
}

std::string BoardListName(const BoardList& list) {
    switch (list.What) {
    case BoardList::Kind::All:
        return "all";
    case BoardList::Kind::Today:
        return "today";
    case BoardList::Kind::Week:
        return "week";
    case BoardList::Kind::Level:
        break;
    }
    // Only a level list gets here; its number is written as it stands, without a range check.
    return std::string(LevelPrefix) + std::to_string(list.Level);
}

std::string BoardListChoices() {
    return "all, today, week or level-" + std::to_string(FirstLevel) + " to level-" +
           std::to_string(LastLevel);
}

} // namespace zirks::platform
