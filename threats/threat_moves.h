// What the VCF and VCT searches share: the one reply to a four, and the
// fail-hard loop over a node's moves.
#pragma once

#include "patterns/threat_bookkeeping.h"
#include "position/move_making.h"
#include "position/position.h"

// The first cell of the current candidates where colour would complete a
// five (the block of its four), or NONE16.
inline Cell firstFiveCell(const Position& pos, Colour colour) {
    const CellList& candidates = pos.candidates;
    FOR_EACH_CELL(e, candidates) {
        if (isKeyCell(pos, e, colour, FIVE_CELL)) return e;
    }
    return NONE16;
}

// Searches the moves of a threat-search node, front to back, with child(depth
// - 1, other side, -beta, -alpha) scoring each from the child's side. The full
// make is used where the child still generates moves, the light make at the
// last ply. The attacker's first proven win ends the node: no shorter win is
// sought.
template <typename Child>
Score searchThreatMoves(Position& pos, const CellList& moves, int depth, Colour attacker, Colour side, Cell& best_move, Score alpha,
                        Score beta, Child child) {
    FOR_EACH_CELL(e, moves) {
        const bool full = depth > 1;
        if (full)
            makeMove(pos, e, side);
        else
            makeLight(pos, e, side);
        const Score v = -child(-beta, -alpha);
        if (full)
            unmakeMove(pos);
        else
            unmakeLight(pos);
        if (v >= beta) return beta;
        if (v > alpha) {
            alpha = v;
            best_move = e;
        }
        if (side == attacker && alpha > WIN_THRESHOLD) return alpha;
    }
    return alpha;
}
