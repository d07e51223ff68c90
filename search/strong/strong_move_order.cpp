// strongGenerateMoves and strongMoveScore.
#include "search/strong/strong_move_order.h"

#include "patterns/line_patterns.h"
#include "patterns/threat_bookkeeping.h"
#include "search/move_generation.h"
#include "search/strong/strong_weights.h"

Score strongMoveScore(Position& pos, Cell cell, Colour colour) {
    int8_t after[2][PATTERN_KIND_COUNT];
    countersAfter(pos, cell, colour, after);
    // The other side is to move after the stone: its terms, negated.
    const int8_t* mover = after[colour - 1];
    const int8_t* next = after[opp(colour) - 1];
    Score score = 0;
    for (int k = FOUR; k <= CLOSED_ONE; ++k)
        score -= STRONG_WEIGHTS[F_OWN + k - FOUR] * next[k] + STRONG_WEIGHTS[F_OTHER + k - FOUR] * mover[k];
    // Under Renju the first player's double three is a foul, no threat.
    const bool foul_rules = pos.rule == 4 && colour == pos.first_colour;
    if (!foul_rules && mover[OPEN_THREE_WIDE] + mover[OPEN_THREE_NARROW] >= 2 && next[FOUR] == 0)
        score -= STRONG_WEIGHTS[next[CLOSED_THREE] > 0 ? F_DOUBLE_THREE_ANSWERED : F_DOUBLE_THREE];
    return score;
}

void strongGenerateMoves(Position& pos, Colour colour) { generateScoredMoves(pos, colour, strongMoveScore); }
