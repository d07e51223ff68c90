// The Position record: board, stone count (also the ply index), hash key,
// stone lists, line stretches and the per-ply slots of the threat bookkeeping.
//
// Every function that reads or changes a position receives it as its first
// parameter: the protocol owns the game's position, and a search worker owns a
// copy of its own, so no two threads ever share one.
//
// Every search works on this record by making moves and taking them back in
// strict last-in, first-out order, so taking a move back never restores slot
// data: the slot below the abandoned one still describes its position.
#pragma once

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

// The same stone's key cells as line positions (bit p = position p along the
// line from its lowest cell): those of the two stretches through the cell,
// which the stone ends, and per key kind those of the stretches it leaves
// (the mover's with the stone, the two pieces of the other's). Worked out
// only when a full make needs them; key: the memo key they are valid for.
struct GainKeyCells {
    uint64_t key;
    uint32_t own_ended, other_ended;
    uint32_t own_keys[4], other_keys[4];
};

constexpr int GAIN_WAYS = 4;

struct RootResult {
    Cell cell;
    Score score;
};

struct Position {
    uint16_t rule;          // 0 free-style, 1 exact five, 4 Renju (others: free-style)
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
    // Makes of either kind since the counter was last reset: the node count
    // of the threat searches, kept for the benchmarks' signatures.
    uint64_t make_count;
    uint16_t board[MAX_CELLS];
    int8_t last_move_delta[2][PATTERN_KIND_COUNT];
    // [cell][direction][colour - 1]: the stretch of that colour through the
    // cell that holds no stone of the other colour.
    LineSpan line_span[MAX_CELLS][4][2];
    CellList played;
    CellList threat_stones[2];
    RootResult root_results[MAX_CELLS];
    uint16_t root_result_count;
    // Stones of each colour per board line, bit i = position i along the line;
    // the line is named by its lowest cell. This lets the bookkeeping read a
    // stretch's line code with one shift instead of walking its cells.
    uint32_t line_stones[2][4][MAX_CELLS];
    int8_t threat_counters[PLY_SLOTS][2][PATTERN_KIND_COUNT];
    CellList candidates[PLY_SLOTS];
    CellList move_list[PLY_SLOTS];
    uint64_t cell_masks[PLY_SLOTS][MAX_CELLS];
    // The makes' memo of gains, [mover - 1][cell][direction][way]. Between
    // two neighbouring nodes only the four lines through one stone differ, so
    // most cells' gains are still valid in the child; each slot keeps a few,
    // so that the parent's gain is often still there after a child's stone is
    // taken back. gain_keys names the line contents, rule, first colour and
    // board size a way was worked out for (0: never), so a stale way is never
    // read, only worked out again; gain_ways_filled counts the ways filled, so
    // that the next one to fill is the one filled longest ago.
    alignas(64) uint64_t gain_keys[2][MAX_CELLS][4][GAIN_WAYS] = {};
    uint8_t gain_ways_filled[2][MAX_CELLS][4];
    GainLanes gain_lanes[2][MAX_CELLS][4][GAIN_WAYS];
    GainKeyCells gain_key_cells[2][MAX_CELLS][4][GAIN_WAYS] = {};
};

// Every make calls this after raising the ply.
inline void noteDeepestPly(Position& pos) {
    if (pos.ply > pos.deepest_ply) pos.deepest_ply = pos.ply;
}

// Recomputes the hash from the board (debug checks and tests).
uint64_t recomputeHash(const Position& pos);
