// checkOutcome and findForcedMove.
#include "threats/outcome.h"

#include "patterns/line_patterns.h"
#include "position/move_making.h"
#include "position/position.h"

uint16_t checkOutcome(const Position& pos, Colour a, uint16_t& distance) {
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

namespace {

// Walks the current candidates and returns the first cell whose light trial
// for colour passes test (read on the delta), or NONE16.
template <typename Test>
Cell firstPassingTrial(Position& pos, Colour colour, Test test) {
    const CellList& candidates = pos.candidates;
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
