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

}  // namespace candidate_order_detail

// 0 when cell (empty) is not in the candidate list; otherwise a number that is
// larger the nearer the front the cell stands. Valid at a node reached by
// full makes only (makeMove, makeThreatMove): a light stone has no ply.
inline uint32_t candidateRank(const Position& pos, Cell cell) {
    using candidate_order_detail::star2_slots;
    const LineCoords& g = lineCoordsFor(pos.size);
    const int x = g.line_pos[0][cell], y = g.line_pos[1][cell];
    // The latest stone decides wherever it is near: no stone is later.
    const Cell last = back(pos.played);
    if (last < MAX_CELLS) {
        const int dx = x - g.line_pos[0][last], dy = y - g.line_pos[1][last];
        if (dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2 && star2_slots.slot[dy + 2][dx + 2] >= 0)
            return uint32_t{pos.stone_ply[last]} << 4 | static_cast<uint32_t>(star2_slots.slot[dy + 2][dx + 2]);
    }
    uint32_t rank = 0;
    const uint16_t* star = geometryFor(pos.size).star2[cell];
    for (int i = 0; i < 16 && star[i] != NONE16; ++i) {
        const Cell s = star[i];
        if (pos.board[s] == 0) continue;
        // cell seen from s: the opposite offset.
        const int dx = x - g.line_pos[0][s], dy = y - g.line_pos[1][s];
        const uint32_t r = uint32_t{pos.stone_ply[s]} << 4 | static_cast<uint32_t>(star2_slots.slot[dy + 2][dx + 2]);
        if (r > rank) rank = r;
    }
    return rank;
}
