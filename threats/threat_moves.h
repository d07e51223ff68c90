// What the VCF and VCT searches share: the one reply to a four, a node's
// list of moves, and the fail-hard loop over them.
#pragma once

#include <cstring>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "patterns/threat_bookkeeping.h"
#include "position/position.h"
#include "threats/caro_fours.h"
#include "threats/sound_threats.h"

// The first cell of the candidates where colour would complete a five (the
// block of its four), or NONE16; with no candidate update pending.
inline Cell firstFiveCell(const Position& pos, Colour colour) {
    const CellList& candidates = pos.candidates;
    FOR_EACH_CELL(e, candidates) {
        if (isKeyCell(pos, e, colour, FIVE_CELL)) return e;
    }
    return NONE16;
}

// firstFiveCell at a threat-search node. Below the root colour made the last
// stone, and the node before it, colour to move, had no four of colour (it
// would have ended the line), so every five cell of colour lies within four
// steps of that stone on its lines. When exactly one is there it is the only
// one on the board, and the candidates' order cannot matter, so they are not
// brought up to date; otherwise, and at the root (where the manager may have
// placed any stones), the candidates decide.
//
// Five cells mark fours alone: with no four of colour on the board before
// the last stone, those near it are among the cells its make logged, a
// handful against the 32 of the star.
inline Cell blockOfFour(Position& pos, Colour colour, bool at_root) {
    const Cell last = back(pos.played);
    if (!at_root && last < MAX_CELLS && pos.board[last] == colour) {
        Cell found = NONE16;
        int count = 0;
        if (pos.threat_counters[pos.ply - 1][colour - 1][FOUR] == 0) {
            const LineCoords& g = lineCoordsFor(pos.size);
            const int x = g.line_pos[0][last], y = g.line_pos[1][last];
            for (int i = pos.undo_marks[pos.ply].masks; i < pos.mask_undo_count; ++i) {
                const Cell e = pos.mask_undo[i].cell;
                if (!isKeyCell(pos, e, colour, FIVE_CELL)) continue;
                // Logged cells lie on the stone's lines: only the distance counts.
                const int dx = g.line_pos[0][e] - x, dy = g.line_pos[1][e] - y;
                if (dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4) {
                    found = e;
                    ++count;
                }
            }
        } else {
            const BoardGeometry& geo = geometryFor(pos.size);
            const uint16_t* star = geo.star4[last];
            for (int i = 0; i < geo.star4_within4[last]; ++i) {
                if (isKeyCell(pos, star[i], colour, FIVE_CELL)) {
                    found = star[i];
                    ++count;
                }
            }
        }
        if (count == 1) return found;
    }
    currentCandidates(pos);
    return firstFiveCell(pos, colour);
}

// Whether checkExactOutcome at a node reached by a leaf make (side a to
// move) reads more than the counters: the exact foul test of the last stone
// (Renju), or a straight-four cell for a live three (rule 1, and the first
// player under Renju); under caro, checkCaroOutcome's count on the board of
// what stops the opponent's two fours.
inline bool leafNeedsBoard(const Position& pos, Colour a) {
    const Colour o = opp(a), b = pos.first_colour, w = opp(b);
    const int8_t (*t)[PATTERN_KIND_COUNT] = pos.threat_counters[pos.ply];
    const int8_t (*dl)[PATTERN_KIND_COUNT] = pos.last_move_delta;
    if (t[0][FIVE] > 0 || t[1][FIVE] > 0) return false;
    if (isCaroRule(pos.rule))
        return t[a - 1][OPEN_FOUR] + t[a - 1][FOUR] == 0 && t[o - 1][OPEN_FOUR] == 0 && t[o - 1][FOUR] >= 2;
    if (pos.rule == 4) {
        if (t[w - 1][OVERLINE] > 0 || t[b - 1][OVERLINE] > 0) return false;
        if (dl[b - 1][OPEN_FOUR] + dl[b - 1][FOUR] >= 2 ||
            dl[b - 1][OPEN_THREE_WIDE] + dl[b - 1][OPEN_THREE_NARROW] >= 2)
            return true;
    }
    if (t[a - 1][OPEN_FOUR] > 0 || t[a - 1][FOUR] > 0 || t[o - 1][OPEN_FOUR] > 0 || t[o - 1][FOUR] > 0) return false;
    return (pos.rule == 1 || a == b) && t[a - 1][OPEN_THREE_WIDE] + t[a - 1][OPEN_THREE_NARROW] > 0;
}

// The moves of one threat-search node, each cell once, in the order added.
// Every node keeps one on its stack, and a new one needs only its membership
// bits cleared (56 bytes) where a CellList would need a node per cell.
struct ThreatMoves {
    uint64_t listed[(MAX_CELLS + 63) / 64];
    int count;
    Cell cells[MAX_CELLS];
};

inline void clearMoves(ThreatMoves& moves) {
    std::memset(moves.listed, 0, sizeof moves.listed);
    moves.count = 0;
}

// Appends cell unless it is already listed.
inline void addMove(ThreatMoves& moves, Cell cell) {
    uint64_t& word = moves.listed[cell >> 6];
    const uint64_t bit = uint64_t{1} << (cell & 63);
    if (word & bit) return;
    word |= bit;
    moves.cells[moves.count++] = cell;
}

// The replies to colour's four at a threat-search node: its block, or under
// caro every cell that stops all its fives (none when two fours cannot be
// stopped by one stone).
inline void addFourReplies(Position& pos, Colour colour, bool at_root, ThreatMoves& moves) {
    if (isCaroRule(pos.rule)) {
        const CaroFourReplies replies = caroFourReplies(pos, colour);
        for (int i = 0; i < replies.count; ++i) addMove(moves, replies.cells[i]);
        return;
    }
    const Cell block = blockOfFour(pos, colour, at_root);
    if (block != NONE16) addMove(moves, block);
}

// Searches the moves of a threat-search node, front to back, with child(depth
// - 1, other side, -beta, -alpha) scoring each from the child's side. The full
// make is used where the child still generates moves; at the last ply the
// child only counts itself and runs checkOutcome (the counters, the delta and
// the ply), which is all the leaf make writes (but see leafNeedsBoard). The attacker's first proven
// win ends the node: no shorter win is sought.
// The loop may be run over the moves first .. end - 1 alone.
template <typename Child>
Score searchThreatMoves(Position& pos, const ThreatMoves& moves, int depth, Colour attacker, Colour side, Cell& best_move,
                        Score alpha, Score beta, Child child, int first = 0, int end = MAX_CELLS) {
    if (end > moves.count) end = moves.count;
    for (int i = first; i < end; ++i) {
        const Cell e = moves.cells[i];
        bool full = depth > 1;
        if (full) {
            makeThreatMove(pos, e, side);
        } else {
            makeLeaf(pos, e, side);
            // Under rule 1 and Renju the switch's outcome test may need the
            // board and the masks at the leaf too, and under caro the test
            // of two fours: then it is made in full.
            if (((sound_threats && (pos.rule == 1 || pos.rule == 4)) || isCaroRule(pos.rule)) &&
                leafNeedsBoard(pos, opp(side))) {
                unmakeLeaf(pos, e, side);
                makeThreatMove(pos, e, side);
                full = true;
            }
        }
        const Score v = -child(-beta, -alpha);
        if (full)
            unmakeMove(pos);
        else
            unmakeLeaf(pos, e, side);
        if (v >= beta) return beta;
        if (v > alpha) {
            alpha = v;
            best_move = e;
        }
        if (side == attacker && alpha > WIN_THRESHOLD) return alpha;
    }
    return alpha;
}
