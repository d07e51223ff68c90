// The four move operations: the only way stones come onto the Position and
// leave it. A stone made with makeMove is taken back with unmakeMove, one
// made with makeLight with unmakeLight, strictly last in, first out.
//
// makeLight skips the key-cell masks and the candidate update, so the
// position it reaches may be classified and evaluated but not searched
// further.
//
// makeLeaf goes further for the leaves of the alpha-beta search: it writes
// only what a leaf reads (the counters and the delta of the new slot, the
// ply, the side to move and the hash) and leaves the board, the line bits
// and the stone lists as they were. unmakeLeaf takes it back, given the same
// cell and colour.
#pragma once

#include "position/position.h"

// cell: an empty cell of the board; colour: 1 or 2.
void makeMove(Position& pos, Cell cell, Colour colour);
void unmakeMove(Position& pos);
void makeLight(Position& pos, Cell cell, Colour colour);
void unmakeLight(Position& pos);
void makeLeaf(Position& pos, Cell cell, Colour colour);
void unmakeLeaf(Position& pos, Cell cell, Colour colour);
