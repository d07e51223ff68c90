// evaluate.
#include "search/evaluation.h"
#include "search/search_settings.h"

#include "patterns/line_patterns.h"
#include "position/position.h"

// Scoring reads only the counter rows stored for the current ply, so the board is not scanned
// here.
Score evaluate(const Position& pos, Colour colour) { return evaluateCounters(pos.threat_counters[pos.ply], colour); }

Score evaluateCounters(const int8_t (&counters)[2][PATTERN_KIND_COUNT], Colour colour) {
    const int8_t* own = counters[colour - 1];
    const int8_t* other = counters[opp(colour) - 1];
    Score score = 0;
    // Index 0 belongs to FOUR; swapping the colours only flips the sign.
    for (int k = FOUR; k <= CLOSED_ONE; ++k) score += params.eval_weight[k - FOUR] * (own[k] - other[k]);
    return score;
}
