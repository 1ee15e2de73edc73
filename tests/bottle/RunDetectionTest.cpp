/*
 * Runs two search functions over bottles read from a text fixture and compares what each one
 * reports with the answer written beside the bottle. LoadCases turns the fixture into cases,
 * ParseBottle makes a grid of each, and ExpectSearch calls one search through a function pointer,
 * so both are judged in the same way. Every case also checks that the grid is unchanged
 * afterwards.
 */
#include "bottle/RunDetection.h"
#include "BottleTesting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zirks::testing {
namespace {

struct Expected {
    std::int16_t found = 0;
    std::int16_t column = 0;
    std::int16_t row = 0;
};

struct RunCase {
    std::string title;
    Expected rowSearch;
    Expected columnSearch;
    std::string bottle;
};

Expected ParseExpected(const std::string& line, const std::string& word) {
    std::istringstream in(line);
    std::string name;
    Expected e;
    in >> name >> e.found;
    if (name != word)
        throw std::runtime_error("expected a '" + word + "' line, got: " + line);
    // A line whose count is 0 needs no position; column and row then keep their 0.
    if (e.found != 0)
        in >> e.column >> e.row;
    return e;
}

std::vector<RunCase> LoadCases() {
    const std::string path = std::string(ZIRKS_FIXTURE_DIR) + "/bottle/runs.txt";
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<RunCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) {
            RunCase c;
            c.title = line.substr(3);
            std::getline(in, line);
            c.rowSearch = ParseExpected(line, "row");
            std::getline(in, line);
            c.columnSearch = ParseExpected(line, "column");
            // The row count is tested before getline, so a full bottle stops without swallowing
            // the next case's header.
            for (int row = 0; row < BottleRows && std::getline(in, line); ++row)
                c.bottle += line + "\n";
            cases.push_back(c);
        }
    }
    return cases;
}

void ExpectSearch(std::int16_t (*search)(const Grid&, std::int16_t&, std::int16_t&),
                  const Grid& grid, const Expected& expected) {
    std::int16_t column = 0;
    std::int16_t row = 0;
    const std::int16_t found = search(grid, column, row);
    EXPECT_EQ(found, expected.found);
    // The position is compared only if a run was both expected and found; otherwise the count
    // check above has already told the story.
    if (expected.found != 0 && found != 0) {
        EXPECT_EQ(column, expected.column);
        EXPECT_EQ(row, expected.row);
    }
}

TEST(RunDetection, BottlesOfTheTable) {
    const std::vector<RunCase> cases = LoadCases();
    // Without this, a fixture that lost its cases would let the loop pass with little or nothing
    // tested.
    ASSERT_GE(cases.size(), 16u);
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.title);
        const TextBottle bottle = ParseBottle(c.bottle);
        const Grid before = bottle.ColourGrid;
        {
            SCOPED_TRACE("row search");
            ExpectSearch(FindRowRun, bottle.ColourGrid, c.rowSearch);
        }
        {
            SCOPED_TRACE("column search");
            ExpectSearch(FindColumnRun, bottle.ColourGrid, c.columnSearch);
        }
        EXPECT_EQ(bottle.ColourGrid, before);
    }
}

} // namespace
} // namespace zirks::testing
