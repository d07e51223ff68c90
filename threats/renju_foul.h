// The exact Renju foul test, read from the board alone.
//
// The threat bookkeeping's counters tell a double three from the shapes on
// each line, which misses the threes that cannot really become a straight
// four (their straight-four cell is itself a foul). This test follows the
// rules through that recursion, so it serves where the answer must be right:
// the list of forbidden cells, and the last check of a chosen move.
#pragma once

#include "position/position.h"
#include "position/types.h"

// True when a stone of pos.first_colour on the empty cell would be a foul:
// an overline, two or more fours, or two or more threes, unless the stone
// makes an exact five. False for an occupied or off-board cell. pos is only
// read; the recursion works on a copy of the board.
bool isRenjuFoul(const Position& pos, Cell cell);

// isRenjuFoul for the stone of pos.first_colour on cell as if it were not
// there yet (the cell may hold it or be empty): whether playing it was a foul.
bool isRenjuFoulStone(const Position& pos, Cell cell);

// Writes every empty cell where it would be a foul, in increasing cell
// order, and returns how many. out must hold pos.size * pos.size cells.
int listRenjuFouls(const Position& pos, Cell* out);
