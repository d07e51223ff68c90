// Where a cell stands in the candidate list, worked out from the stones
// around it instead of read from the list.
//
// The list is empty after the new-game reset. Each full make's update takes
// its stone's cell off and moves the empty cells of star2 around the stone to
// the front, in star2 order, so the last of them ends up first; an unmake
// undoes exactly that. So a listed cell stands where the latest stone within
// two steps of it put it, and the list runs in decreasing (ply of that stone,
// slot of the cell in that stone's star2). A cell with no stone within two
// steps is not listed.
//
// The threat searches' makes put the list's update off (currentCandidates);
// this order holds all the same, so a node that needs a handful of cells in
// the list's order can sort them by candidateRank and leave the list as it is.
#pragma once

#include <bit>

#include "patterns/geometry.h"
#include "position/position.h"

namespace candidate_order_detail {

// Slot in star2[s] of the cell at (dx, dy) from s, index [dy + 2][dx + 2],
// as buildNeighbourTables lays star2 out before it drops the cells off the
// board: distance 2 then 1, rows dy = d, 0, -d, columns dx = d, 0, -d. -1:
// not a star2 offset.
struct Star2Slots {
    int8_t slot[5][5];
};

constexpr Star2Slots makeStar2Slots() {
    Star2Slots t{};
    for (auto& row : t.slot)
        for (int8_t& s : row) s = -1;
    int k = 0;
    for (int d = 2; d >= 1; --d)
        for (int dy : {d, 0, -d})
            for (int dx : {d, 0, -d}) {
                if (dx == 0 && dy == 0) continue;
                t.slot[dy + 2][dx + 2] = static_cast<int8_t>(k++);
            }
    return t;
}

inline constexpr Star2Slots star2_slots = makeStar2Slots();

// The slot of a cell in star2[s] for s at line position k - 2 from it along
// direction d, k = 0, 1, 3, 4 (2 is the cell itself): one step along d is
// (1, 0), (0, 1), (1, 1) or (-1, 1).
struct LineSlots {
    int8_t slot[4][5];
};

constexpr LineSlots makeLineSlots() {
    LineSlots t{};
    const int step_x[4] = {1, 0, 1, -1}, step_y[4] = {0, 1, 1, 1};
    for (int d = 0; d < 4; ++d)
        for (int k = 0; k < 5; ++k) {
            const int m = 2 - k;  // steps from s to the cell
            t.slot[d][k] = k == 2 ? int8_t{-1} : star2_slots.slot[m * step_y[d] + 2][m * step_x[d] + 2];
        }
    return t;
}

inline constexpr LineSlots line_slots = makeLineSlots();

// The largest (stone's ply, slot of the cell in its star2) over the stones
// within two steps of the cell, found on the line stones of its four lines.
inline uint32_t latestNearStone(const Position& pos, Cell cell) {
    const LineCoords& g = lineCoordsFor(pos.size);
    uint32_t rank = 0;
    for (int d = 0; d < 4; ++d) {
        const int first = g.line_first[d][cell], at = g.line_pos[d][cell];
        const uint32_t stones = pos.line_stones[0][d][first] | pos.line_stones[1][d][first];
        // Bit k: line position at + k - 2, the cell's own left out.
        uint32_t near = (at >= 2 ? stones >> (at - 2) : stones << (2 - at)) & 0b11011u;
        for (; near; near &= near - 1) {
            const int k = std::countr_zero(near);
            const Cell s = static_cast<Cell>(first + (at + k - 2) * g.dir_step[d]);
            const uint32_t r = uint32_t{pos.stone_ply[s]} << 4 | static_cast<uint32_t>(line_slots.slot[d][k]);
            if (r > rank) rank = r;
        }
    }
    return rank;
}

// The slot of the cell at (x, y) in star2[s], or -1 when it is not there.
inline int slotAround(const LineCoords& g, Cell s, int x, int y) {
    const int dx = x - g.line_pos[0][s], dy = y - g.line_pos[1][s];
    if (dx < -2 || dx > 2 || dy < -2 || dy > 2) return -1;
    return star2_slots.slot[dy + 2][dx + 2];
}

}  // namespace candidate_order_detail

// 0 when cell (empty) is not in the candidate list; otherwise a number that is
// larger the nearer the front the cell stands. Valid at a node reached by
// full makes only (makeMove, makeThreatMove): a light stone has no ply.
inline uint32_t candidateRank(const Position& pos, Cell cell) {
    using namespace candidate_order_detail;
    const LineCoords& g = lineCoordsFor(pos.size);
    const int x = g.line_pos[0][cell], y = g.line_pos[1][cell];
    // The latest stones first, newest first: the first of them near the cell
    // decides, as no stone near it is later. The cells a node asks about are
    // mostly near the last few. Otherwise the lines through the cell show the
    // stones near it.
    Cell s = back(pos.played);
    for (int k = 0; k < 4 && s < MAX_CELLS; ++k, s = pos.played.nodes[s].prev) {
        const int slot = slotAround(g, s, x, y);
        if (slot >= 0) return uint32_t{pos.stone_ply[s]} << 4 | static_cast<uint32_t>(slot);
    }
    return latestNearStone(pos, cell);
}
