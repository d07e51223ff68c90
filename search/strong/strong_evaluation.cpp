// strongEvaluate.
#include "search/strong/strong_evaluation.h"

#include "patterns/line_patterns.h"
#include "search/evaluation.h"

namespace {

// The side to move plays next: its threats are a move nearer than the
// other side's.
constexpr Score TEMPO = 150;
// Two live threes of the side that just moved, against no four to win a
// tempo with: one stone rarely stops both. Half as much when a closed three
// gives the side to move a four to play first.
constexpr Score DOUBLE_THREE = 2500;

int liveThrees(const int8_t* c) { return c[OPEN_THREE_WIDE] + c[OPEN_THREE_NARROW]; }

}  // namespace

Score strongEvaluate(const Position& pos, Colour colour) {
    const int8_t (&counters)[2][PATTERN_KIND_COUNT] = pos.threat_counters[pos.ply];
    const int8_t* own = counters[colour - 1];
    const int8_t* other = counters[opp(colour) - 1];
    Score score = evaluateCounters(counters, colour) + TEMPO;
    if (liveThrees(other) >= 2 && own[FOUR] == 0) score -= own[CLOSED_THREE] > 0 ? DOUBLE_THREE / 2 : DOUBLE_THREE;
    return score;
}
