/*
 * Feeds the chosen parts of a game, in a fixed order and at fixed widths, through one running hash
 * that a replay compares with the recorded one. Changing the order, a width or the set of values
 * makes recordings already written depart at their first check.
 */
#include "record/StateHash.h"

namespace zirks::record {

namespace {

// 64-bit FNV-1a over the values, each as two (or four) little-endian bytes, so the hash
// is the same on every machine.
class Fnv {
public:
    void Add(std::int64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash_ ^= static_cast<std::uint64_t>(value >> (8 * i)) & 0xFFu;
            hash_ *= 0x100000001B3u;
        }
    }
    void Add16(std::int16_t value) { Add(value, 2); }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325u;
};

} // namespace

std::uint64_t StateHash(const Game& game) {
    Fnv fnv;
    fnv.Add16(game.State.Level);
    // Four bytes, as with two, scores 65536 apart would hash alike.
    fnv.Add(game.State.Score, 4);
    fnv.Add16(game.State.ZirksLeft);
    for (const Grid* grid : {&game.ColourGrid, &game.LinkGrid})
        for (int row = 1; row <= BottleRows; ++row)
            for (int column = 1; column <= BottleColumns; ++column)
                fnv.Add16((*grid)(column, row));
    const Capsule& current = game.Current;
    for (std::int16_t value :
         {current.Column, current.Row, current.X, current.Y, current.Orientation,
          current.Horizontal, current.ColourA, current.ColourB})
        fnv.Add16(value);
    for (std::int16_t value : {game.Next.Orientation, game.Next.ColourA, game.Next.ColourB})
        fnv.Add16(value);
    return fnv.Value();
}

} // namespace zirks::record
