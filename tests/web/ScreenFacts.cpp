// Writes what the browser tests read the canvas by, as JSON, from the game's own
// definitions: the screen's size and colours, where the bottle and the preview lie, the
// cell's size, the zirk's picture, the light shade of each piece kind and where the
// panel's numbers stand. The tests then never keep a copy of their own.
//
//   zirks_screen_facts OUT.json

#include "bottle/Bottle.h"
#include "checks/CellPictures.h"
#include "game/Game.h"
#include "screen/Layout.h"
#include "screen/Screen.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

using namespace zirks;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zirks_screen_facts OUT.json\n");
        return 2;
    }
    nlohmann::ordered_json facts;
    facts["width"] = ScreenWidth;
    facts["height"] = ScreenHeight;
    facts["standardColours"] = StandardColours;
    const BottleGeometry geometry = MeasureBottle();
    facts["bottle"] = {{"left", geometry.BottleLeft}, {"top", geometry.BottleTop},
                       {"columns", BottleColumns},    {"rows", BottleRows},
                       {"cellWidth", CellWidth},      {"cellHeight", CellHeight}};
    facts["preview"] = {{"x", Game::PreviewX}, {"y", Game::PreviewY}};
    nlohmann::ordered_json light;
    for (const auto& [base, lit] : GamePieceColours.Entries)
        light[std::to_string(base)] = lit;
    facts["lightOf"] = light;
    facts["zirkMask"] = CellPictureNamed("zirk");
    const auto place = [](const PanelText& text) { return std::array{text.Row, text.Column}; };
    facts["panel"] = {{"score", place(panel::Score)},
                      {"zirksLeft", place(panel::ZirksLeft)},
                      {"level", place(panel::Level)}};

    std::ofstream out(argv[1], std::ios::trunc);
    out << facts.dump(2) << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "zirks_screen_facts: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
