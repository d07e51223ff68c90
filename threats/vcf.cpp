// VCF search.
#include "threats/vcf.h"

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "patterns/threat_bookkeeping.h"
#include "position/position.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"
#include "threats/threat_moves.h"

namespace {

// Steps 5-6 of a node: its moves in order, each child a node below the root.
Score searchVcfMoves(Position& pos, const ThreatMoves& moves, int depth, Colour attacker, Colour side, Cell& best_move,
                     Score alpha, Score beta) {
    Cell scratch = NONE16;
    return searchThreatMoves(pos, moves, depth, attacker, side, best_move, alpha, beta, [&](Score a, Score b) {
        return searchVcf(pos, depth - 1, attacker, opp(side), scratch, a, b, false);
    });
}

}  // namespace

Score searchVcf(Position& pos, int depth, Colour attacker, Colour side, Cell& best_move, Score alpha, Score beta, bool at_root) {
    if (threatTimeUp(pos)) return 0;  // out of time: no win found along this line
    const Colour o = opp(side);
    // 1. The centre of the attacker's moves below the root: its latest four.
    const Cell centre = back(pos.threat_stones[attacker - 1]);

    // 2. Decided positions end the line; depth 0 is undecided.
    uint16_t distance = 0;
    const uint16_t r = checkThreatOutcome(pos, side, distance);
    if (r != OUTCOME_NONE && !rootWinUnrealised(pos, r, side, distance, at_root, best_move))
        return outcomeScore(r, side, distance, pos.ply);
    if (depth == 0) return 0;

    // 3. The moves of this node.
    ThreatMoves moves;
    clearMoves(moves);
    if (pos.threat_counters[pos.ply][o - 1][FOUR] > 0) {
        // Facing a four there is one move, the block on its five cell (more
        // under caro).
        addFourReplies(pos, o, at_root, moves);
    } else if (side != attacker) {
        // The attacker made no four: the defender is free, the VCF failed.
    } else if (at_root) {
        const CellList& candidates = currentCandidates(pos);
        FOR_EACH_CELL(e, candidates) {
            if (isKeyCell(pos, e, side, FOUR_CELL)) addMove(moves, e);
        }
    } else if (centre < MAX_CELLS) {
        // Below the root the next four lies near the last one. With no four
        // made yet there is no centre and no move.
        const BoardGeometry& geo = geometryFor(pos.size);
        for (int i = 0; i < geo.star4_within4[centre]; ++i) {
            const Cell e = geo.star4[centre][i];
            if (isKeyCell(pos, e, side, FOUR_CELL)) addMove(moves, e);
        }
    }
    // 4.
    if (moves.count == 0) return 0;

    // 5-6.
    return searchVcfMoves(pos, moves, depth, attacker, side, best_move, alpha, beta);
}

Score searchVcfFromFours(Position& pos, int depth, Colour side, const ThreatMoves& fours, Cell& best_move, Score alpha,
                         Score beta) {
    // The root's steps 1-3 but the clock are the caller's.
    if (threatTimeUp(pos)) return 0;
    if (fours.count == 0) return 0;
    return searchVcfMoves(pos, fours, depth, side, side, best_move, alpha, beta);
}
