// VCT search.
#include "threats/vct.h"

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "patterns/threat_bookkeeping.h"
#include "position/position.h"
#include "threats/key_cell_sets.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"
#include "threats/threat_moves.h"
#include "threats/vcf.h"
#include "threats/vct_memo.h"
#include "threats/vct_split.h"

const uint16_t vcf_depth_for_vct[39] = {0,  2,  2,  4,  4,  6,  6,  8,  8,  10, 10, 12, 12,
                                        14, 14, 16, 16, 18, 18, 20, 20, 22, 22, 24, 24, 26,
                                        26, 28, 28, 30, 30, 32, 32, 34, 34, 36, 36, 38, 38};

namespace {

// The first star4_within3 neighbours of the attacker's last threat stone; an
// empty neighbourhood when it has made no threat yet.
struct Neighbourhood {
    const uint16_t* cells;
    int count;
};

Neighbourhood neighbourhoodOf(Position& pos, Cell centre) {
    if (centre >= MAX_CELLS) return {nullptr, 0};
    const BoardGeometry& geo = geometryFor(pos.size);
    return {geo.star4[centre], geo.star4_within3[centre]};
}

// Takes the cells that pass test from the candidates (at the root) or from
// the neighbourhood (below it), in list order.
template <typename Test>
void collectMoves(Position& pos, bool from_candidates, const Neighbourhood& near, ThreatMoves& moves, Test test) {
    if (from_candidates) {
        const CellList& candidates = currentCandidates(pos);
        FOR_EACH_CELL(e, candidates) {
            if (test(e)) addMove(moves, e);
        }
    } else {
        for (int i = 0; i < near.count; ++i)
            if (test(near.cells[i])) addMove(moves, near.cells[i]);
    }
}

// The attacker's moves at a node where it is to move.
void addAttackerMoves(Position& pos, Colour attacker, bool at_root, const Neighbourhood& near, ThreatMoves& moves) {
    const Colour o = opp(attacker);
    const int8_t* theirs = pos.threat_counters[pos.ply][o - 1];
    if (theirs[FOUR] > 0) {
        // 3.1 Facing a four: the block on its five cell, nothing else.
        addFourReplies(pos, o, at_root, moves);
    } else if (theirs[OPEN_THREE_WIDE] + theirs[OPEN_THREE_NARROW] > 0) {
        // 3.2 The defender's counter-three must be answered: a four, or a
        // new three that also stops the defender's three.
        collectMoves(pos, at_root, near, moves, [&](Cell e) {
            return isKeyCell(pos, e, attacker, FOUR_CELL) ||
                   (isKeyCell(pos, e, attacker, THREE_CELL) && isKeyCell(pos, e, o, THREE_DEFENCE_CELL));
        });
    } else {
        // 3.3 A free attacker makes a four or a three.
        collectMoves(pos, at_root, near, moves, [&](Cell e) {
            return isKeyCell(pos, e, attacker, FOUR_CELL) || isKeyCell(pos, e, attacker, THREE_CELL);
        });
    }
}

// What a node of one searchVct call knows from the nodes above it. The
// key-cell sets are brought from an ancestor through the mask log, whose
// records are the call's own only above the ply it began at.
struct VctLine {
    int first_ply;  // the ply the call began at
    // The defender's four cells at the nearest defender node above that
    // listed them (for its counter-VCF), or none.
    const CellSet* defender_fours;
    int fours_ply;
};

// The defender's four cells, for the counter-VCF: from the nearest node
// above that has them, else from the whole board.
void defenderFours(Position& pos, Colour defender, const VctLine& line, CellSet& fours) {
    if (line.defender_fours != nullptr) {
        fours = *line.defender_fours;
        recheckChangedCells(pos, line.fours_ply, defender, FOUR_CELL, fours);
    } else {
        collectKeyCells(pos, defender, FOUR_CELL, fours);
    }
}

// Adds the attacker's three-defence cells (colour a), in the candidates'
// order. At the nearest ply above with no live three of a there was no such
// cell (the cells mark live threes alone), so they are among the cells the
// makes since then logged. With a live three of a at every ply since the
// call began, the candidate list is walked.
void addThreeDefences(Position& pos, Colour a, const VctLine& line, ThreatMoves& moves) {
    for (int q = pos.ply - 1; q >= line.first_ply; --q) {
        const int8_t* then = pos.threat_counters[q][a - 1];
        if (then[OPEN_THREE_WIDE] + then[OPEN_THREE_NARROW] > 0) continue;
        CellSet defences;
        clearSet(defences);
        recheckChangedCells(pos, q, a, THREE_DEFENCE_CELL, defences);
        addInCandidateOrder(pos, defences, moves);
        return;
    }
    const CellList& candidates = currentCandidates(pos);
    FOR_EACH_CELL(e, candidates) {
        if (isKeyCell(pos, e, a, THREE_DEFENCE_CELL)) addMove(moves, e);
    }
}

Score vctNode(Position& pos, const VctLine& line, int depth, Colour attacker, Colour side, Cell& best_move, Score alpha,
              Score beta, bool at_root);

// A node below the root, through the memo of the sound searches where it
// holds the node (threats/vct_memo.h).
Score vctChild(Position& pos, const VctLine& line, int depth, Colour attacker, Colour side, Score alpha, Score beta) {
    Cell scratch = NONE16;
    if (!sound_threats) return vctNode(pos, line, depth, attacker, side, scratch, alpha, beta, false);
    // A root's moves may be searched on different threads: each begins
    // with an empty memo.
    if (pos.ply == line.first_ply + 1) emptyMemo(pos);
    Score v;
    if (readMemo(pos, depth, attacker, side, alpha, beta, v)) return v;
    v = vctNode(pos, line, depth, attacker, side, scratch, alpha, beta, false);
    if (!pos.threat_timed_out) writeMemo(pos, depth, attacker, side, alpha, beta, v);
    return v;
}

Score vctNode(Position& pos, const VctLine& line, int depth, Colour attacker, Colour side, Cell& best_move, Score alpha,
              Score beta, bool at_root) {
    if (threatTimeUp(pos)) return 0;  // out of time: no win found along this line
    const Colour o = opp(side);
    // 1.
    const Neighbourhood near = neighbourhoodOf(pos, back(pos.threat_stones[attacker - 1]));

    // 2.
    uint16_t distance = 0;
    const uint16_t r = checkThreatOutcome(pos, side, distance);
    if (r != OUTCOME_NONE && !rootWinUnrealised(pos, r, side, distance, at_root, best_move))
        return outcomeScore(r, side, distance, pos.ply);
    if (depth == 0) return 0;

    // 3. The moves of this node.
    ThreatMoves moves;
    clearMoves(moves);
    Cell scratch = NONE16;
    VctLine below = line;
    CellSet fours;
    if (side == attacker) {
        addAttackerMoves(pos, attacker, at_root, near, moves);
    } else {
        const int8_t* theirs = pos.threat_counters[pos.ply][o - 1];
        if (theirs[FOUR] > 0) {
            // 3.1 Facing a four: the block on its five cell, nothing else.
            addFourReplies(pos, o, at_root, moves);
        } else if (theirs[OPEN_THREE_WIDE] + theirs[OPEN_THREE_NARROW] > 0) {
            // A three that cannot become a straight four leaves the defender
            // free: the attacker's last move was no threat.
            if (sound_threats && exactThrees(pos, o) && straightFourCell(pos, o) == NONE16) return 0;
            // 3.2 The defender faces a live three: its own VCF first. Its
            // root would list the defender's four cells from the candidates.
            // The node's own list holds them meanwhile.
            defenderFours(pos, side, line, fours);
            below.defender_fours = &fours;
            below.fours_ply = pos.ply;
            addInCandidateOrder(pos, fours, moves);
            // The sound searches skip it right after the defender's own four
            // and its block, as a VCF further up began with that four; the
            // fours anywhere below play out the rest.
            const bool after_own_four = sound_threats && pos.ply >= line.first_ply + 2 &&
                                        pos.threat_counters[pos.ply - 1][side - 1][FOUR] > 0;
            const Score v = after_own_four ? 0
                                           : searchVcfFromFours(pos, vcf_depth_for_vct[depth], side, moves, scratch,
                                                                -SCORE_INF, SCORE_INF);
            if (v > WIN_THRESHOLD) return v;
            clearMoves(moves);
            // A four anywhere answers the three as well as one near it.
            if (sound_threats)
                addInCandidateOrder(pos, fours, moves);
            else
                collectMoves(pos, false, near, moves, [&](Cell e) { return isKeyCell(pos, e, side, FOUR_CELL); });
            addThreeDefences(pos, o, line, moves);
        }
    }
    // 4. (A free defender means the attacker's last move was no threat.)
    if (moves.count == 0) return 0;

    // 5-6.
    auto child = [&](Score a, Score b) { return vctChild(pos, below, depth - 1, attacker, o, a, b); };
    if (side != attacker || pos.share == nullptr || depth < MIN_SPLIT_DEPTH || moves.count < 2)
        return searchThreatMoves(pos, moves, depth, attacker, side, best_move, alpha, beta, child);
    // Shared with idle threads, if any: all the moves where beta lets the
    // others be searched from a guess meanwhile, else the others once the
    // first is searched here (its loop ends the node or leaves the alpha the
    // next one has).
    if (beta > 0 && worthSharing(pos, depth, moves.count))
        return searchSharedMoves(pos, moves, 0, line.first_ply, depth, attacker, side, best_move, alpha, beta);
    alpha = searchThreatMoves(pos, moves, depth, attacker, side, best_move, alpha, beta, child, 0, 1);
    if (alpha >= beta || alpha > WIN_THRESHOLD) return alpha;
    if (!worthSharing(pos, depth, moves.count - 1))
        return searchThreatMoves(pos, moves, depth, attacker, side, best_move, alpha, beta, child, 1);
    return searchSharedMoves(pos, moves, 1, line.first_ply, depth, attacker, side, best_move, alpha, beta);
}

}  // namespace

void listVctRootMoves(Position& pos, Colour attacker, ThreatMoves& moves) {
    clearMoves(moves);
    addAttackerMoves(pos, attacker, true, neighbourhoodOf(pos, back(pos.threat_stones[attacker - 1])), moves);
}

Score searchVct(Position& pos, int depth, Colour attacker, Colour side, Cell& best_move, Score alpha, Score beta, bool at_root) {
    const VctLine line{pos.ply, nullptr, 0};
    return vctNode(pos, line, depth, attacker, side, best_move, alpha, beta, at_root);
}

bool vctRootEndsEarly(Position& pos, int depth, Colour attacker, ThreatMoves& moves, Score& score, Cell& move) {
    score = 0;
    move = NONE16;
    if (threatTimeUp(pos)) return true;
    uint16_t distance = 0;
    const uint16_t r = checkThreatOutcome(pos, attacker, distance);
    const bool decided = r != OUTCOME_NONE && !rootWinUnrealised(pos, r, attacker, distance, true, move);
    if (decided) score = outcomeScore(r, attacker, distance, pos.ply);
    if (decided || depth == 0) return true;
    listVctRootMoves(pos, attacker, moves);
    return moves.count == 0;
}

Score searchVctSibling(Position& pos, int line_ply, int depth, Colour attacker, Colour side, Cell move, Score alpha,
                       Score beta) {
    // A line from the VCT's root with no key-cell sets brought down: a
    // node works them out from the board, which gives the same sets.
    const VctLine line{line_ply, nullptr, 0};
    ThreatMoves one;
    clearMoves(one);
    addMove(one, move);
    Cell scratch = NONE16;
    return searchThreatMoves(pos, one, depth, attacker, side, scratch, alpha, beta, [&](Score a, Score b) {
        return vctChild(pos, line, depth - 1, attacker, opp(side), a, b);
    });
}

Score searchVctRootMove(Position& pos, int depth, Colour attacker, Cell move, Score alpha) {
    // The line begins at the root, as in the root's own loop: the nodes
    // below read the root move's make from the log.
    return searchVctSibling(pos, pos.ply, depth, attacker, attacker, move, alpha, SCORE_INF);
}
