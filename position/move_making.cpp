// makeMove, unmakeMove, makeLight, unmakeLight, makeLeaf, unmakeLeaf and the
// candidate update.
#include "position/move_making.h"

#include <cstring>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/threat_bookkeeping.h"
#include "position/position.h"

namespace {

// The candidates after the stone: minus the cell just played, with every
// empty neighbour within two steps moved to the front. star2 lists the
// distance-2 ring before the distance-1 ring, so the nearest ring ends up
// first: most recently touched first. Each node the update rewrites is
// logged as it was, for the unmake.
void updateCandidates(Position& pos, Cell cell) {
    CellNode* nodes = pos.candidates.nodes;
    NodeUndo* log = pos.node_undo + pos.node_undo_count;
    int count = pos.candidates.count;
    if (nodes[cell].in_list) {
        const CellNode old = nodes[cell];
        *log++ = {old, cell, 0};
        nodes[old.prev].next = old.next;
        nodes[old.next].prev = old.prev;
        nodes[cell].in_list = 0;
        --count;
    }
    const uint16_t* star = geometryFor(pos.size).star2[cell];
    for (int i = 0; i < 16 && star[i] != NONE16; ++i) {
        const Cell n = star[i];
        if (pos.board[n] != 0) continue;
        const CellNode old = nodes[n];
        *log++ = {old, n, 1};
        if (old.in_list) {
            nodes[old.prev].next = old.next;
            nodes[old.next].prev = old.prev;
        } else {
            ++count;
        }
        const Cell first = nodes[NO_CELL].next;
        nodes[n] = {1, first, NO_CELL};
        nodes[NO_CELL].next = n;
        nodes[first].prev = n;
    }
    pos.candidates.count = static_cast<uint16_t>(count);
    pos.node_undo_count = static_cast<uint16_t>(log - pos.node_undo);
}

// Undoes the logged node changes newest first: a cell moved to the front is
// taken off it, and a cell that was listed goes back between its old
// neighbours, which are next to each other again once everything logged
// after it is undone.
void restoreCandidates(Position& pos, uint16_t mark) {
    CellNode* nodes = pos.candidates.nodes;
    int count = pos.candidates.count;
    for (int i = pos.node_undo_count; i-- > mark;) {
        const NodeUndo& u = pos.node_undo[i];
        if (u.moved) {
            const Cell second = nodes[u.cell].next;
            nodes[NO_CELL].next = second;
            nodes[second].prev = NO_CELL;
            --count;
        }
        nodes[u.cell] = u.node;
        if (u.node.in_list) {
            nodes[u.node.prev].next = u.cell;
            nodes[u.node.next].prev = u.cell;
            ++count;
        }
    }
    pos.candidates.count = static_cast<uint16_t>(count);
    pos.node_undo_count = mark;
}

}  // namespace

void makeMove(Position& pos, Cell cell, Colour colour) {
    ++pos.make_count;
    ++pos.ply;
    noteDeepestPly(pos);
    pos.side_to_move = opp(colour);
    pos.hash ^= ZobristKeys[colour][cell];
    pushBack(pos.played, cell);
    pos.undo_marks[pos.ply] = {pos.mask_undo_count, pos.node_undo_count};
    updateThreatsFull(pos, cell, colour);
    updateCandidates(pos, cell);
    const int8_t* delta = pos.last_move_delta[colour - 1];
    if (delta[FOUR] > 0 || delta[OPEN_THREE_WIDE] + delta[OPEN_THREE_NARROW] > 0)
        pushBack(pos.threat_stones[colour - 1], cell);
}

// The colour of the stone taken back is read from its cell: B, W and BOARD
// lines may place one colour twice in a row, so the side to move does not
// always name it. Afterwards it is that colour's turn again.
void unmakeMove(Position& pos) {
    if (pos.ply == 0) return;
    const UndoMark mark = pos.undo_marks[pos.ply];
    --pos.ply;
    const Cell s = back(pos.played);
    const Colour k = pos.board[s];
    restoreCandidates(pos, mark.nodes);
    restoreMasks(pos, mark.masks);
    liftStone(pos, s, k);
    pos.side_to_move = k;
    pos.hash ^= ZobristKeys[k][s];
    std::memset(pos.last_move_delta, 0, sizeof pos.last_move_delta);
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
