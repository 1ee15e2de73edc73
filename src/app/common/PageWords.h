#pragma once
// What the page's panels say and how they read a pad, taken from the tables the window
// uses too, so that the page keeps no copy of its own: the best table's column headings,
// each ending in words, the end panel's titles and the pads' buttons on a panel.

#include <string>
#include <vector>

namespace zirks::app {

// {"columns": [...], "endings": {NAME: WORDS...}, "titles": {NAME: TITLE...},
//  "otherTitle": TITLE, "pads": {"press": MASK, "back":..., "again":..., "earlier":...,
//  "later":...}, "gameKeys": [...]}: endings by their names (platform/Endings.h), every
// one there; titles only for those that have their own; each mask the standard layout's
// bits of the buttons that make the move; `gameKeys` the browser's names of the game's
// keys, which the web host knows (hosts/web/WebKeys.h GameKeyNames).
std::string PageWordsJson(const std::vector<std::string>& gameKeys);

} // namespace zirks::app
