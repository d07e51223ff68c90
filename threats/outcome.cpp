// findForcedMove (checkOutcome is inline in the header).
#include "threats/outcome.h"

#include "patterns/line_patterns.h"
#include "position/move_making.h"
#include "position/position.h"

namespace {

// Walks the current candidates and returns the first cell whose light trial
// for colour passes test (read on the delta), or NONE16.
template <typename Test>
Cell firstPassingTrial(Position& pos, Colour colour, Test test) {
    const CellList& candidates = currentCandidates(pos);
    FOR_EACH_CELL(e, candidates) {
        makeLight(pos, e, colour);
        const bool passes = test(pos.last_move_delta);
        unmakeLight(pos);
        if (passes) return e;
    }
    return NONE16;
}

}  // namespace

bool findForcedMove(Position& pos, Colour a) {
    const Colour o = opp(a);
    const int ai = a - 1, oi = o - 1;
    const int8_t (*t)[PATTERN_KIND_COUNT] = pos.threat_counters[pos.ply];
    // Read before any trial: the trials overwrite the slot above, not this one.
    const bool own_four = t[ai][OPEN_FOUR] > 0 || t[ai][FOUR] > 0;
    const bool their_open_four = t[oi][OPEN_FOUR] > 0;
    const bool own_three = t[ai][OPEN_THREE_WIDE] + t[ai][OPEN_THREE_NARROW] > 0 && t[oi][FOUR] == 0;
    const bool renju_first = pos.rule == 4 && a == pos.first_colour;

    Cell found = NONE16;
    if (own_four) found = firstPassingTrial(pos, a, [&](const int8_t (*d)[PATTERN_KIND_COUNT]) { return d[ai][FIVE] > 0; });
    if (found == NONE16 && their_open_four)
        found = firstPassingTrial(pos, a, [&](const int8_t (*d)[PATTERN_KIND_COUNT]) { return d[oi][OPEN_FOUR] < 0; });
    if (found == NONE16 && own_three)
        found = firstPassingTrial(pos, a, [&](const int8_t (*d)[PATTERN_KIND_COUNT]) {
            // The first player under Renju may not make a four-four on the way.
            if (renju_first) return d[ai][OPEN_FOUR] == 1 && d[ai][FOUR] == 0;
            return d[ai][OPEN_FOUR] > 0;
        });
    if (found == NONE16) return false;
    pushBack(pos.move_list[pos.ply], found);
    return true;
}
