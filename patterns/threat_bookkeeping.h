// Incremental threat bookkeeping: every move updates, with a handful of line
// table lookups, the per-ply threat counters, the last-move delta and the
// key-cell masks of both colours. The stretches are read from the line stones
// when needed.
//
// A move at a cell changes only the eight stretches through it (the mover's
// four and the opponent's four): their old classification is removed and the
// new one added. The light variant keeps only the counters and the delta; it
// serves probe moves and last-ply moves, which are taken back before any
// other move is made.
//
// cell_masks[cell] bit 32 * (colour - 1) + 4 * key kind + direction is set
// when a stretch of that colour in that direction has the empty cell as a key
// cell of that kind. The full update logs every mask it changes, and
// restoreMasks writes them back.
#pragma once

#include <bit>

#include "patterns/geometry.h"
#include "position/position.h"

constexpr int LINE_ADD = 0;
constexpr int LINE_REMOVE = 1;

// The (colour, key kind) bit group of a cell mask: one bit per direction.
inline constexpr uint64_t keyBits(Colour colour, int key_kind) {
    return uint64_t{0xF} << (32 * (colour - 1) + 4 * key_kind);
}

// True when cell is a key cell of kind key_kind for colour in the current
// masks (in any direction). Valid after full moves only: after a light make
// the masks are still those of the position before it.
inline bool isKeyCell(const Position& pos, Cell cell, Colour colour, int key_kind) {
    return (pos.cell_masks[cell] & keyBits(colour, key_kind)) != 0;
}

// The stretch through line position at, on a line whose last position is
// last, that holds none of the stones `blockers`: its first and last line
// positions.
struct PositionSpan {
    int lo, hi;
};

inline PositionSpan spanBetween(uint32_t blockers, int at, int last) {
    const uint32_t below = blockers & ((1u << at) - 1), above = blockers >> at >> 1;
    return {below ? 32 - std::countl_zero(below) : 0, above ? at + std::countr_zero(above) : last};
}

// The stretch of colour through cell along direction d that holds no stone of
// the other colour, as its lowest and highest cell; read from the line stones
// (meaningless on a cell that holds a stone of the other colour).
inline LineSpan lineSpan(const Position& pos, Cell cell, int d, Colour colour) {
    const LineCoords& g = lineCoordsFor(pos.size);
    const int first = g.line_first[d][cell], step = g.dir_step[d];
    const PositionSpan span = spanBetween(pos.line_stones[opp(colour) - 1][d][first], g.line_pos[d][cell],
                                          g.line_length[d][cell] - 1);
    return {static_cast<uint16_t>(first + span.lo * step), static_cast<uint16_t>(first + span.hi * step)};
}

void updateThreatsFull(Position& pos, Cell cell, Colour colour);
void updateThreatsLight(Position& pos, Cell cell, Colour colour);
// The light update without the stone: the counters and the delta of the
// current slot as updateThreatsLight leaves them, the board untouched.
void updateCountersOnly(Position& pos, Cell cell, Colour colour);
// The counters that makeLight(pos, cell, colour) would leave in the next
// slot, worked out without making the move.
void countersAfter(Position& pos, Cell cell, Colour colour, int8_t (&counters)[2][PATTERN_KIND_COUNT]);
void updateLineFull(Position& pos, Cell start, int length, int step, Colour colour, int mode);
void updateLineLight(Position& pos, Cell start, int length, int step, Colour colour, int mode);
// dst := src + delta over a pair of counter rows (2 * PATTERN_KIND_COUNT
// bytes each), byte by byte modulo 256: the addition every make applies.
void sumThreatCounters(int8_t* dst, const int8_t* src, const int8_t* delta);
// Writes back the masks logged since the log held `mark` records.
void restoreMasks(Position& pos, uint16_t mark);

// Empties a cell that holds a stone of colour (the unmakes' counterpart of
// the board write in the updates).
void liftStone(Position& pos, Cell cell, Colour colour);
