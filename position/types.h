// Basic value types and constants shared by every subsystem of the engine.
#pragma once

#include <cstdint>

// A cell is x + y * size (x the column, y the row, both from 0). Every per-cell
// array is sized for the 20 x 20 board; a 15 x 15 board uses the first 225.
using Cell = uint16_t;
// 1 and 2 are the two colours, 0 marks an empty cell.
using Colour = uint16_t;
// Scores are always from the point of view of the side to move (negamax).
// A position won for the side to move scores WIN_SCORE - ply - distance, so
// quicker wins score higher; a lost one scores the negation; a full board 0.
// Anything above WIN_THRESHOLD is a proven win, below its negation a proven loss.
using Score = int32_t;

constexpr int MAX_CELLS = 400;
// Per-ply slots 0 .. 400: the stone that fills the last cell of a 20 x 20
// board writes slot 400, so the arrays get one slot more than there are cells.
constexpr int PLY_SLOTS = MAX_CELLS + 1;

constexpr Cell NO_CELL = 400;   // front anchor of a CellList
constexpr Cell LIST_END = 401;  // back anchor of a CellList
constexpr uint16_t NONE16 = 0xFFFF;  // "no cell" / end of a fixed-size list

constexpr Score WIN_SCORE = 10000000;
constexpr Score SCORE_INF = 10000001;
constexpr Score WIN_THRESHOLD = 9999600;

inline constexpr Colour opp(Colour k) { return k == 1 ? 2 : 1; }
