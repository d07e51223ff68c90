// makeMove, unmakeMove, makeLight, unmakeLight, makeLeaf, unmakeLeaf and the
// candidate update.
#include "patterns/move_making.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/threat_bookkeeping.h"
#include "position/position.h"

namespace {

// The candidate update and its undo read and write each field of a node on
// its own, never a node whole, and each log record as one 64-bit word: a load
// that spans two narrower stores (a node's links written one by one, read
// together) waits for them to reach the cache, and the nodes around the
// stone and their records are written and read again within a make and its
// unmake.
static_assert(offsetof(NodeUndo, cell) == 0 && offsetof(NodeUndo, next) == 2 && offsetof(NodeUndo, prev) == 4 &&
              offsetof(NodeUndo, in_list) == 6 && offsetof(NodeUndo, moved) == 7 &&
              std::endian::native == std::endian::little);

inline void logNode(NodeUndo* log, Cell cell, uint8_t in_list, Cell next, Cell prev, uint8_t moved) {
    const uint64_t record = cell | uint64_t{next} << 16 | uint64_t{prev} << 32 | uint64_t{in_list} << 48 |
                            uint64_t{moved} << 56;
    std::memcpy(log, &record, sizeof record);
}

inline NodeUndo loggedNode(const NodeUndo* log) {
    uint64_t record;
    std::memcpy(&record, log, sizeof record);
    return {static_cast<Cell>(record), static_cast<uint16_t>(record >> 16), static_cast<uint16_t>(record >> 32),
            static_cast<uint8_t>(record >> 48), static_cast<uint8_t>(record >> 56)};
}

// Takes the node with these links out of the chain.
inline void unlink(CellNode* nodes, Cell next, Cell prev) {
    nodes[prev].next = next;
    nodes[next].prev = prev;
}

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
        const Cell next = nodes[cell].next, prev = nodes[cell].prev;
        logNode(log++, cell, 1, next, prev, 0);
        unlink(nodes, next, prev);
        nodes[cell].in_list = 0;
        --count;
    }
    const uint16_t* star = geometryFor(pos.size).star2[cell];
    for (int i = 0; i < 16 && star[i] != NONE16; ++i) {
        const Cell n = star[i];
        if (pos.board[n] != 0) continue;
        const uint8_t listed = nodes[n].in_list;
        const Cell next = nodes[n].next, prev = nodes[n].prev;
        logNode(log++, n, listed, next, prev, 1);
        if (listed) unlink(nodes, next, prev);
        else ++count;
        const Cell first = nodes[NO_CELL].next;
        nodes[n].in_list = 1;
        nodes[n].next = first;
        nodes[n].prev = NO_CELL;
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
        const NodeUndo u = loggedNode(&pos.node_undo[i]);
        if (u.moved) {
            const Cell second = nodes[u.cell].next;
            nodes[NO_CELL].next = second;
            nodes[second].prev = NO_CELL;
            --count;
        }
        nodes[u.cell].in_list = u.in_list;
        nodes[u.cell].next = u.next;
        nodes[u.cell].prev = u.prev;
        if (u.in_list) {
            nodes[u.prev].next = u.cell;
            nodes[u.next].prev = u.cell;
            ++count;
        }
    }
    pos.candidates.count = static_cast<uint16_t>(count);
    pos.node_undo_count = mark;
}

// What every kind of make does first: count it, step up a ply, hand the
// turn over and hash the stone in.
inline void stepUp(Position& pos, Cell cell, Colour colour) {
    ++pos.make_count;
    ++pos.ply;
    noteDeepestPly(pos);
    pos.side_to_move = opp(colour);
    pos.hash ^= ZobristKeys[colour][cell];
}

// What unmakeMove and unmakeLight do once the ply is stepped down: the stone
// s of colour k comes off the board, the list of played stones and the hash.
inline void takeBackStone(Position& pos, Cell s, Colour k) {
    liftStone(pos, s, k);
    pos.side_to_move = k;
    pos.hash ^= ZobristKeys[k][s];
    std::memset(pos.last_move_delta, 0, sizeof pos.last_move_delta);
    remove(pos.played, s);
}

// The full make but the candidate update.
void makeWithoutCandidates(Position& pos, Cell cell, Colour colour) {
    stepUp(pos, cell, colour);
    pushBack(pos.played, cell);
    pos.undo_marks[pos.ply] = {pos.mask_undo_count, pos.node_undo_count, cell};
    pos.stone_ply[cell] = pos.ply;
    pos.full_ply = pos.ply;
    updateThreatsFull(pos, cell, colour);
    const int8_t* delta = pos.last_move_delta[colour - 1];
    if (delta[FOUR] > 0 || delta[OPEN_THREE_WIDE] + delta[OPEN_THREE_NARROW] > 0)
        pushBack(pos.threat_stones[colour - 1], cell);
}

}  // namespace

void makeMove(Position& pos, Cell cell, Colour colour) {
    currentCandidates(pos);
    makeWithoutCandidates(pos, cell, colour);
    updateCandidates(pos, cell);
    pos.candidates_ply = pos.ply;
}

void makeThreatMove(Position& pos, Cell cell, Colour colour) { makeWithoutCandidates(pos, cell, colour); }

// Each update put off is applied to the board as it stood after its make:
// the stones of the later makes are lifted first and put back one by one,
// so that the list and the log come out as the eager makes leave them (an
// update that skipped a later stone's cell would leave the list wrong once
// that stone is taken back).
void applyPendingCandidates(Position& pos) {
    const int top = pos.full_ply < pos.ply ? pos.full_ply : pos.ply;
    int p = pos.candidates_ply;
    if (p > top) p = top;  // a guard: the list is never ahead of the board
    uint16_t colours[PLY_SLOTS];
    for (int k = p + 1; k <= top; ++k) {
        const Cell c = pos.undo_marks[k].cell;
        colours[k] = pos.board[c];
        pos.board[c] = 0;
    }
    while (p < top) {
        ++p;
        const Cell c = pos.undo_marks[p].cell;
        pos.board[c] = colours[p];
        pos.undo_marks[p].nodes = pos.node_undo_count;
        updateCandidates(pos, c);
    }
    pos.candidates_ply = static_cast<uint16_t>(p);
}

void unmakeMove(Position& pos) {
    if (pos.ply == 0) return;
    const UndoMark mark = pos.undo_marks[pos.ply];
    if (pos.candidates_ply >= pos.ply) {
        restoreCandidates(pos, mark.nodes);
        pos.candidates_ply = pos.ply - 1;
    }
    --pos.ply;
    pos.full_ply = pos.ply;
    const Cell s = back(pos.played);
    const Colour k = pos.board[s];
    restoreMasks(pos, mark.masks);
    takeBackStone(pos, s, k);
    remove(pos.threat_stones[k - 1], s);
}

void makeLight(Position& pos, Cell cell, Colour colour) {
    stepUp(pos, cell, colour);
    pushBack(pos.played, cell);
    updateThreatsLight(pos, cell, colour);
}

void unmakeLight(Position& pos) {
    if (pos.ply == 0) return;
    const Cell s = back(pos.played);
    --pos.ply;
    takeBackStone(pos, s, pos.board[s]);
}

void makeLeaf(Position& pos, Cell cell, Colour colour) {
    stepUp(pos, cell, colour);
    updateCountersOnly(pos, cell, colour);
}

void unmakeLeaf(Position& pos, Cell cell, Colour colour) {
    --pos.ply;
    pos.side_to_move = colour;
    pos.hash ^= ZobristKeys[colour][cell];
    std::memset(pos.last_move_delta, 0, sizeof pos.last_move_delta);
}
