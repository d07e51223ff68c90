// Game-end detection and the forced-move test.
//
// checkOutcome is the terminal and near-terminal test that every node of every
// search runs first; it reads only the threat counters and the last-move delta.
// findForcedMove is the first stage of the move decision: an immediate five,
// the block of an open four, or an open four made from one's own three.
#pragma once

#include "patterns/line_patterns.h"
#include "position/position.h"
#include "threats/sound_threats.h"

constexpr uint16_t OUTCOME_DRAW = 400;
constexpr uint16_t OUTCOME_NONE = 0xFFFF;

// Result: the winning colour (1 or 2), OUTCOME_DRAW or OUTCOME_NONE. distance
// (written unless OUTCOME_NONE) counts the plies until the five stands:
// 0 decided now, 1 the side to move makes five, 2 the opponent makes five
// whatever happens, 3 the side to move makes an open four now.
// Inline, as every node of every search runs it first.
inline uint16_t checkOutcome(const Position& pos, Colour a, uint16_t& distance) {
    const Colour o = opp(a);
    const int8_t (*t)[PATTERN_KIND_COUNT] = pos.threat_counters[pos.ply];
    const int8_t (*dl)[PATTERN_KIND_COUNT] = pos.last_move_delta;
    // 1-2. A five on the board; colour 1 is looked at first.
    if (t[0][FIVE] > 0) return distance = 0, 1;
    if (t[1][FIVE] > 0) return distance = 0, 2;
    // 3. Full board.
    if (pos.ply >= pos.size * pos.size) return distance = 0, OUTCOME_DRAW;
    // 4. Renju: the first player loses by an overline, and by a four-four or a
    //    three-three made with the last move (a five made by it came first).
    if (pos.rule == 4) {
        const Colour b = pos.first_colour, w = opp(b);
        if (t[w - 1][OVERLINE] > 0 || t[b - 1][OVERLINE] > 0) return distance = 0, w;
        if (dl[b - 1][OPEN_FOUR] + dl[b - 1][FOUR] >= 2 ||
            dl[b - 1][OPEN_THREE_WIDE] + dl[b - 1][OPEN_THREE_NARROW] >= 2)
            return distance = 0, w;
    }
    // 5. The side to move completes a five next.
    if (t[a - 1][OPEN_FOUR] > 0 || t[a - 1][FOUR] > 0) return distance = 1, a;
    // 6-7. The opponent has a five that cannot be stopped.
    if (t[o - 1][OPEN_FOUR] > 0) return distance = 2, o;
    if (t[o - 1][FOUR] >= 2) return distance = 2, o;
    // 8. A live three against no four becomes an open four now.
    if (t[a - 1][OPEN_THREE_WIDE] + t[a - 1][OPEN_THREE_NARROW] > 0 && t[o - 1][FOUR] == 0)
        return distance = 3, a;
    return OUTCOME_NONE;
}

// Score of a decided node for the side to move, as every search scores it.
inline Score outcomeScore(uint16_t result, Colour side, uint16_t distance, int ply) {
    if (result == OUTCOME_DRAW) return 0;
    return result == side ? WIN_SCORE - ply - distance : -WIN_SCORE + ply + distance;
}

// On true the forced cell has been appended to the current move_list.
bool findForcedMove(Position& pos, Colour colour);

// Whether colour's live threes in the counters may be none: under rule 1
// (a four that would end in an overline is no straight four) and for the
// first player under Renju (also a foul on the way).
bool exactThrees(const Position& pos, Colour colour);

// Whether a stone of colour on the empty cell leaves two cells where it
// would win with five (its own four before it is none), by the rows on the
// board, and is no foul for the first player under Renju.
bool makesStraightFour(Position& pos, Cell cell, Colour colour);

// A cell where colour makes an open four now (the defence cells of its live
// threes are tried, in cell order), or NONE16. Where exactThrees, the five
// cells are counted on the board, and for the first player under Renju the
// stone must be no foul by the exact test: a three whose every such cell
// fails threatens nothing. Trial stones only (the masks must be current:
// full makes); pos is left as found.
Cell straightFourCell(Position& pos, Colour colour);

// checkOutcome with the switch on, under rule 1 and Renju: a double four or
// double three the counters see in the last stone is a Renju foul only by
// the exact test, and a live three counts only where straightFourCell finds
// a cell for it (exactThrees). Full makes only.
uint16_t checkExactOutcome(Position& pos, Colour a, uint16_t& distance);

// checkOutcome under caro, where the opponent's two fours win only when no
// one stone stops both (counted on the board). Full makes only.
uint16_t checkCaroOutcome(Position& pos, Colour a, uint16_t& distance);

// The outcome test of the threat searches. Under free-style the counters'
// results already hold: a live three always has a cell that makes an open
// four, and two fours made in a threat search have two five cells.
// Under caro two fours may share the one cell that stops both: the count is
// made on the board (checkCaroOutcome).
inline uint16_t checkThreatOutcome(Position& pos, Colour a, uint16_t& distance) {
    if (!sound_threats || (pos.rule != 1 && pos.rule != 4)) {
        if (isCaroRule(pos.rule)) return checkCaroOutcome(pos, a, distance);
        return checkOutcome(pos, a, distance);
    }
    return checkExactOutcome(pos, a, distance);
}

// The move that realises a win of side the outcome test finds at a root
// (distance 1: the five, 3: the open four), or NONE16: then it is no win.
Cell realisingMove(Position& pos, Colour side, uint16_t distance);

// At a threat search's root with the switch on, a win of side the outcome
// test finds there is answered with the move that realises it (written to
// best_move); true when there is none: the root is searched as undecided.
inline bool rootWinUnrealised(Position& pos, uint16_t result, Colour side, uint16_t distance, bool at_root,
                              Cell& best_move) {
    if (!sound_threats || !at_root || result != side || distance == 0) return false;
    const Cell move = realisingMove(pos, side, distance);
    if (move == NONE16) return true;
    best_move = move;
    return false;
}
