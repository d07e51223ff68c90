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

// The star2 offsets in a padded cell map of side SIDE, slot by slot: slot k
// of a cell holds the cell whose own slot k ^ 7 (same ring, the opposite ray)
// holds the first.
template <int SIDE>
struct PaddedStar2 {
    int offset[16];
};

template <int SIDE>
constexpr PaddedStar2<SIDE> makePaddedStar2() {
    PaddedStar2<SIDE> t{};
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (star2_slots.slot[dy + 2][dx + 2] >= 0) t.offset[star2_slots.slot[dy + 2][dx + 2]] = dy * SIDE + dx;
    return t;
}

// The largest (stone's ply, slot of the cell in its star2) over the stones
// within two steps of the cell at (x, y).
template <int SIDE>
inline uint32_t latestNearStone(const Position& pos, const int16_t (&map)[SIDE][SIDE], int x, int y) {
    static constexpr PaddedStar2<SIDE> star = makePaddedStar2<SIDE>();
    const int16_t* at = &map[y + 4][x + 4];
    uint32_t rank = 0;
    for (int k = 0; k < 16; ++k) {
        const int s = at[star.offset[k]];
        if (s < 0 || pos.board[s] == 0) continue;
        const uint32_t r = uint32_t{pos.stone_ply[s]} << 4 | static_cast<uint32_t>(k ^ 7);
        if (r > rank) rank = r;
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
    // mostly near the last few.
    Cell s = back(pos.played);
    for (int k = 0; k < 4 && s < MAX_CELLS; ++k, s = pos.played.nodes[s].prev) {
        const int slot = slotAround(g, s, x, y);
        if (slot >= 0) return uint32_t{pos.stone_ply[s]} << 4 | static_cast<uint32_t>(slot);
    }
    return pos.size == 20 ? latestNearStone(pos, cell_map_20, x, y) : latestNearStone(pos, cell_map_15, x, y);
}
