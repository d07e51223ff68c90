// The four move operations: the only way stones come onto the Position and
// leave it. A stone made with makeMove is taken back with unmakeMove, one
// made with makeLight with unmakeLight, strictly last in, first out.
//
// makeLight skips the mask slot copy, the key-cell masks, the stretch split
// and the candidate update, so the position it reaches may be classified and
// evaluated but not searched further.
#pragma once

#include "position/position.h"

// cell: an empty cell of the board; colour: 1 or 2.
void makeMove(Position& pos, Cell cell, Colour colour);
void unmakeMove(Position& pos);
void makeLight(Position& pos, Cell cell, Colour colour);
void unmakeLight(Position& pos);
