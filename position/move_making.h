// The four move operations: the only way stones come onto the Position and
// leave it. A stone made with makeMove is taken back with unmakeMove, one
// made with makeLight with unmakeLight, strictly last in, first out.
//
// makeLight skips the mask slot copy, the key-cell masks, the stretch split
// and the candidate update, so the position it reaches may be classified and
// evaluated but not searched further.
#pragma once

#include "position/types.h"

// Makes of either kind since the counter was last reset: the node count of
// the threat searches, kept for the benchmarks' signatures.
extern uint64_t make_count;

// cell: an empty cell of the board; colour: 1 or 2.
void makeMove(Cell cell, Colour colour);
void unmakeMove();
void makeLight(Cell cell, Colour colour);
void unmakeLight();
