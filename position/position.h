// The Position record: board, stone count (also the ply index), hash key,
// stone lists, line stones and the per-ply slots of the threat bookkeeping.
//
// Every function that reads or changes a position receives it as its first
// parameter: the protocol owns the game's position, and a search worker owns a
// copy of its own, so no two threads ever share one.
//
// Every search works on this record by making moves and taking them back in
// strict last-in, first-out order. What is kept per ply (the counters, the
// move lists) is never restored: the slot below the abandoned one still
// describes its position. The masks and the candidates are kept once, for
// the position as it stands, and restored from a log of what changed.
#pragma once

#include <atomic>

#include "position/cell_list.h"
#include "position/position.h"
#include "position/zobrist.h"

constexpr int PATTERN_KIND_COUNT = 13;

// A stretch of one board line through a cell, as its lowest and highest cell.
struct LineSpan {
    uint16_t lo;
    uint16_t hi;
};

// What a stone of one colour on an empty cell changes along one direction:
// the counters of the mover and of the other colour, lane k = pattern kind k.
struct alignas(32) GainLanes {
    int8_t own[16];
    int8_t other[16];
};

// What the same stone changes in the key-cell masks of its four lines, one
// direction a record (bit p = position p along the line from its lowest
// cell). A mask's bits of one colour and direction come only from the one
// stretch of that colour through the cell, so the stone's change is fixed by
// the line's stones alone: the stretches it ends (the mover's and the other
// colour's through the cell) lose their key cells, and the ones it leaves
// (the mover's with the stone, the two pieces of the other's) mark theirs.
// flips[p] holds the key kinds whose bit turns over at position p, the
// mover's in the low nibble and the other colour's in the high one, and
// touched the positions where any does; a cell whose kinds come out the same
// is not touched. Only full makes read them.
struct alignas(32) GainKeyCells {
    uint32_t touched;
    uint8_t flips[20];
};
static_assert(sizeof(GainKeyCells) == 32);

// One way of the memo: the counter changes that every make reads, and beside
// them, in the same cache line, the key-cell changes that a full make reads
// with them.
struct alignas(64) GainWay {
    GainLanes lanes;
    GainKeyCells keys;
};
static_assert(sizeof(GainWay) == 64);

constexpr int GAIN_WAYS = 4;

// One mask a full make overwrote, and its value before.
struct MaskUndo {
    uint64_t mask;
    Cell cell;
};

// One candidate node a full make overwrote, as it was before: its flag and
// links. moved: the make put the cell at the front, so its unmake first
// takes it off again.
struct NodeUndo {
    Cell cell;
    uint16_t next, prev;
    uint8_t in_list, moved;
};
static_assert(sizeof(NodeUndo) == 8);

// Where the two logs ended before a full make, and its cell. nodes is
// written when the make's candidate update is applied (which a threat
// search's make puts off).
struct UndoMark {
    uint16_t masks, nodes;
    Cell cell;
};

// A full make writes the masks of at most the four lines through its cell,
// each logged once, and the candidate nodes of its cell and of the 16 cells
// around it; the board holds at most MAX_CELLS stones.
constexpr int MASK_UNDO_CAPACITY = MAX_CELLS * 4 * 20;
constexpr int NODE_UNDO_CAPACITY = MAX_CELLS * 17;
static_assert(MASK_UNDO_CAPACITY <= UINT16_MAX && NODE_UNDO_CAPACITY <= UINT16_MAX, "the logs count in 16 bits");

struct RootResult {
    Cell cell;
    Score score;
};

struct VctShare;

struct Position {
    uint16_t rule;          // 0 free-style, 1 exact five, 4 Renju, 8 caro, 9 caro with exact five
    uint16_t size;          // 15 or 20; 0 before the first START
    uint16_t first_colour;  // colour of the game's first stone; Renju binds it
    uint16_t side_to_move;  // read only by the unmakes
    uint16_t ply;           // stones on the board, index of the current slot
    // The highest ply a make has reached since the new-game reset: the
    // slots above it are still as the reset left them, so the next reset
    // clears only the slots up to it. A new record has never been reset
    // (its lists are not even linked to their anchors): every slot counts.
    uint16_t deepest_ply = PLY_SLOTS - 1;
    uint64_t hash;          // XOR of ZobristKeys over the stones
    uint8_t search_aborted;
    // The budget of the search running on this position (each searching
    // thread has a position of its own): nodes counted since the decision
    // began and their limit, the threat searches' deadline (absolute
    // clockMs(); negative: none) and whether a threat-search node found the
    // budget spent; the nodes left before the clock is read again.
    uint8_t threat_timed_out;
    int32_t clock_countdown;
    int64_t threat_deadline_ms = INT64_MAX;
    uint64_t nodes;
    uint64_t node_limit = UINT64_MAX;
    // Raised by another thread when the search on this position is no longer
    // needed, read with the clock; nullptr: nothing can abandon it.
    const std::atomic<bool>* abandon = nullptr;
    // While a stage of threat searches runs on several threads: what they
    // share to split the searches' nodes, this thread's slot there and how
    // many nodes it has open; nullptr: the searches run alone.
    VctShare* share = nullptr;
    int share_slot = 0, share_level = 0;
    // Makes of either kind since the counter was last reset: the node count
    // of the threat searches, kept for the benchmarks' signatures.
    uint64_t make_count;
    uint16_t board[MAX_CELLS];
    // The ply a full make reached with the stone on the cell (meaningful on
    // cells that hold one): the candidates' order follows from it
    // (candidateRank), so a threat-search node can order cells without
    // bringing the list up to date.
    uint16_t stone_ply[MAX_CELLS];
    int8_t last_move_delta[2][PATTERN_KIND_COUNT];
    CellList played;
    CellList threat_stones[2];
    RootResult root_results[MAX_CELLS];
    uint16_t root_result_count;
    // Stones of each colour per board line, bit i = position i along the line;
    // the line is named by its lowest cell. This lets the bookkeeping read a
    // stretch's line code with one shift instead of walking its cells.
    uint32_t line_stones[2][4][MAX_CELLS];
    int8_t threat_counters[PLY_SLOTS][2][PATTERN_KIND_COUNT];
    CellList move_list[PLY_SLOTS];
    // The key-cell masks and the candidates of the position as it stands. A
    // full make changes a few dozen masks and list nodes of the thousands
    // there are, so rather than copying them it logs the values it
    // overwrites, and its unmake writes them back, newest first.
    uint64_t cell_masks[MAX_CELLS];
    CellList candidates;
    // The candidates describe the position of ply candidates_ply; the full
    // makes above it, up to full_ply (the latest full make's ply), have their
    // updates still to apply: most threat-search nodes never read the list,
    // so their makes leave it alone until a node does (currentCandidates).
    uint16_t candidates_ply, full_ply;
    UndoMark undo_marks[PLY_SLOTS];  // [ply]: the logs' ends before the full make that reached ply
    uint16_t mask_undo_count, node_undo_count;
    MaskUndo mask_undo[MASK_UNDO_CAPACITY];
    NodeUndo node_undo[NODE_UNDO_CAPACITY];
    // The makes' memo of gains, [mover - 1][cell][direction][way]. Between
    // two neighbouring nodes only the four lines through one stone differ, so
    // most cells' gains are still valid in the child; each slot keeps a few,
    // so that the parent's gain is often still there after a child's stone is
    // taken back. gain_keys names the line contents, rule, first colour and
    // board size a way was worked out for (0: never), so a stale way is never
    // read, only worked out again; gain_ways_filled counts the ways filled, so
    // that the next one to fill is the one filled longest ago. A way's key
    // cells are worked out when a full make first needs them: bit w of
    // gain_key_cells_ready says those of way w are.
    alignas(64) uint64_t gain_keys[2][MAX_CELLS][4][GAIN_WAYS] = {};
    uint8_t gain_ways_filled[2][MAX_CELLS][4];
    uint8_t gain_key_cells_ready[2][MAX_CELLS][4];
    GainWay gain_ways[2][MAX_CELLS][4][GAIN_WAYS];
};

// Every make calls this after raising the ply.
inline void noteDeepestPly(Position& pos) {
    if (pos.ply > pos.deepest_ply) pos.deepest_ply = pos.ply;
}

// dst := src as far as a search from src's ply reads it: every field above
// but abandon and the share fields (dst's own), the root results and the
// memo of gains, board cells only: of the per-ply slots only those of the
// current ply, the masks and the candidates as they stand (src has no
// candidate update pending: no threat search is running on it), and of the
// undo logs their lengths but not their records. So dst serves searches from that ply but no unmake
// beyond it; the memo is a cache that is exact whatever it holds. Off the
// board dst must be as the new-game reset leaves every slot (and a position
// value-initialised is): the first copy onto a position of another board
// size copies it whole. A field added above must be added here.
void copySearchRoot(Position& dst, const Position& src);

// Recomputes the hash from the board (debug checks and tests).
uint64_t recomputeHash(const Position& pos);
