// The four move operations: the only way stones come onto the Position and
// leave it. A stone made with makeMove is taken back with unmakeMove, one
// made with makeLight with unmakeLight, strictly last in, first out.
//
// makeLight skips the key-cell masks and the candidate update, so the
// position it reaches may be classified and evaluated but not searched
// further.
//
// makeThreatMove is makeMove for the threat searches: it puts the candidate
// update off until a node reads the candidates through currentCandidates,
// and most nodes never do. unmakeMove takes it back too.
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
void makeThreatMove(Position& pos, Cell cell, Colour colour);
void unmakeMove(Position& pos);

// Applies the candidate updates the threat makes put off, oldest first.
// Only at a node reached by full makes: a light stone above them would hide
// its cell from their updates.
void applyPendingCandidates(Position& pos);

// The candidates of the position as it stands: every reader of the list
// inside a threat search goes through here (a node that needs only a few
// cells in the list's order sorts them by candidateRank instead).
inline const CellList& currentCandidates(Position& pos) {
    if (pos.candidates_ply < pos.full_ply) applyPendingCandidates(pos);
    return pos.candidates;
}
void makeLight(Position& pos, Cell cell, Colour colour);
void unmakeLight(Position& pos);
void makeLeaf(Position& pos, Cell cell, Colour colour);
void unmakeLeaf(Position& pos, Cell cell, Colour colour);
