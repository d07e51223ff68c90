// ZobristKeys: fixed random 64-bit keys per colour and cell, generated at
// compile time from a fixed seed so every build plays the same search.
#pragma once

#include "position/types.h"

namespace zobrist_detail {

// splitmix64 step
constexpr uint64_t splitmix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct KeyTable {
    uint64_t keys[3][MAX_CELLS];
};

constexpr KeyTable makeKeys() {
    KeyTable table{};
    uint64_t state = 0x4D6F7276616E65ull;  // "Morvane"
    for (int c = 0; c < MAX_CELLS; ++c) table.keys[0][c] = 0;  // row 0: the empty colour, unused
    for (int k = 1; k < 3; ++k)
        for (int c = 0; c < MAX_CELLS; ++c) table.keys[k][c] = splitmix(state);
    return table;
}

inline constexpr KeyTable kTable = makeKeys();

}  // namespace zobrist_detail

// ZobristKeys[colour][cell]
inline constexpr const uint64_t (&ZobristKeys)[3][MAX_CELLS] = zobrist_detail::kTable.keys;
