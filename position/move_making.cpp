// makeMove, unmakeMove, makeLight, unmakeLight, makeLeaf, unmakeLeaf and the
// candidate update.
#include "position/move_making.h"

#include <cstring>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/threat_bookkeeping.h"
#include "position/position.h"

namespace {

// The new slot's candidates: the previous ones, minus the cell just played,
// with every empty neighbour within two steps moved to the front. star2 lists
// the distance-2 ring before the distance-1 ring, so the nearest ring ends up
// first: most recently touched first.
void updateCandidates(Position& pos, Cell cell, int cells) {
    CellList& list = pos.candidates[pos.ply];
    copyList(list, pos.candidates[pos.ply - 1], cells);
    remove(list, cell);
    const uint16_t* star = geometryFor(pos.size).star2[cell];
    for (int i = 0; i < 16 && star[i] != NONE16; ++i) {
        const Cell n = star[i];
        if (pos.board[n] != 0) continue;
        remove(list, n);
        pushFront(list, n);
    }
}

}  // namespace

void makeMove(Position& pos, Cell cell, Colour colour) {
    ++pos.make_count;
    ++pos.ply;
    noteDeepestPly(pos);
    pos.side_to_move = opp(colour);
    pos.hash ^= ZobristKeys[colour][cell];
    pushBack(pos.played, cell);
    // Off the board the masks and the candidate nodes stay as the new-game
    // reset left them in every slot, so only the board's cells are copied.
    const int cells = pos.size * pos.size;
    std::memcpy(pos.cell_masks[pos.ply], pos.cell_masks[pos.ply - 1], cells * sizeof pos.cell_masks[0][0]);
    updateThreatsFull(pos, cell, colour);
    splitSpans(pos, cell, colour);
    updateCandidates(pos, cell, cells);
    const int8_t* delta = pos.last_move_delta[colour - 1];
    if (delta[FOUR] > 0 || delta[OPEN_THREE_WIDE] + delta[OPEN_THREE_NARROW] > 0)
        pushBack(pos.threat_stones[colour - 1], cell);
}

// The colour of the stone taken back is read from its cell: B, W and BOARD
// lines may place one colour twice in a row, so the side to move does not
// always name it. Afterwards it is that colour's turn again.
void unmakeMove(Position& pos) {
    if (pos.ply == 0) return;
    --pos.ply;
    const Cell s = back(pos.played);
    const Colour k = pos.board[s];
    liftStone(pos, s, k);
    pos.side_to_move = k;
    pos.hash ^= ZobristKeys[k][s];
    std::memset(pos.last_move_delta, 0, sizeof pos.last_move_delta);
    restoreSpans(pos, s, k);
    remove(pos.played, s);
    remove(pos.threat_stones[k - 1], s);
}

void makeLight(Position& pos, Cell cell, Colour colour) {
    ++pos.make_count;
    ++pos.ply;
    noteDeepestPly(pos);
    pos.side_to_move = opp(colour);
    pos.hash ^= ZobristKeys[colour][cell];
    pushBack(pos.played, cell);
    updateThreatsLight(pos, cell, colour);
}

void unmakeLight(Position& pos) {
    if (pos.ply == 0) return;
    const Cell s = back(pos.played);
    --pos.ply;
    const Colour k = pos.board[s];
    liftStone(pos, s, k);
    pos.side_to_move = k;
    pos.hash ^= ZobristKeys[k][s];
    std::memset(pos.last_move_delta, 0, sizeof pos.last_move_delta);
    remove(pos.played, s);
}

void makeLeaf(Position& pos, Cell cell, Colour colour) {
    ++pos.make_count;
    ++pos.ply;
    noteDeepestPly(pos);
    pos.side_to_move = opp(colour);
    pos.hash ^= ZobristKeys[colour][cell];
    updateCountersOnly(pos, cell, colour);
}

void unmakeLeaf(Position& pos, Cell cell, Colour colour) {
    --pos.ply;
    pos.side_to_move = colour;
    pos.hash ^= ZobristKeys[colour][cell];
    std::memset(pos.last_move_delta, 0, sizeof pos.last_move_delta);
}
