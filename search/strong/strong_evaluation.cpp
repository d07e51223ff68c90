// strongFeatures, strongEvaluate, the combination cells and strongEvaluateLeaf.
#include "search/strong/strong_evaluation.h"

#include <bit>

#include "patterns/line_patterns.h"
#include "patterns/threat_bookkeeping.h"
#include "search/strong/strong_weights.h"

namespace {

int liveThrees(const int8_t* c) { return c[OPEN_THREE_WIDE] + c[OPEN_THREE_NARROW]; }

// Whether a stone of colour on the cell with this mask makes two threats.
bool comboMask(uint64_t mask, Colour colour, bool foul_rules) {
    const uint64_t four = (mask >> (32 * (colour - 1) + 4 * FOUR_CELL)) & 0xF;
    const uint64_t three = (mask >> (32 * (colour - 1) + 4 * THREE_CELL)) & 0xF;
    if (four != 0 && (three & ~four) != 0) return true;
    if (foul_rules) return false;
    return std::popcount(four) >= 2 || std::popcount(three) >= 2;
}

// Whether a stone on a can have changed the lines through b: the same row,
// column or diagonal, within four cells.
bool inReach(const Position& pos, Cell a, Cell b) {
    const int dx = a % pos.size - b % pos.size, dy = a / pos.size - b / pos.size;
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    return (ax == 0 || ay == 0 || ax == ay) && ax <= 4 && ay <= 4;
}

}  // namespace

void strongFeatures(const Position& pos, Colour colour, const ComboCells* combos, Cell last, int16_t* f) {
    const int8_t (&counters)[2][PATTERN_KIND_COUNT] = pos.threat_counters[pos.ply];
    const int8_t* own = counters[colour - 1];
    const int8_t* other = counters[opp(colour) - 1];
    for (int k = FOUR; k <= CLOSED_ONE; ++k) {
        f[F_OWN + k - FOUR] = own[k];
        f[F_OTHER + k - FOUR] = other[k];
    }
    f[F_TEMPO] = 1;
    // Two live threes of the side that just moved, against no four to win a
    // tempo with: one stone rarely stops both; less so when a closed three
    // gives the side to move a four to play first.
    const bool double_three = liveThrees(other) >= 2 && own[FOUR] == 0;
    f[F_DOUBLE_THREE] = double_three && own[CLOSED_THREE] == 0;
    f[F_DOUBLE_THREE_ANSWERED] = double_three && own[CLOSED_THREE] > 0;
    for (int i = F_COMBO_TO_MOVE; i < STRONG_FEATURES; ++i) f[i] = 0;
    if (combos == nullptr) return;
    // A combination cell of the side to move that the last stone cannot
    // have touched: with nothing to answer it with (no three of the other
    // side to make a four from) it wins; otherwise it is still the strongest
    // threat on the board.
    for (int i = 0; i < combos->other_count; ++i) {
        const Cell c = combos->other_cells[i];
        if (c == last || inReach(pos, c, last)) continue;
        const bool answered = other[CLOSED_THREE] + liveThrees(other) > 0;
        ++f[answered ? F_COMBO_TO_MOVE_ANSWERED : F_COMBO_TO_MOVE];
        break;
    }
    // Combination cells of the side that just moved: one can be stopped,
    // two rarely.
    int waiting_combos = 0;
    for (int i = 0; i < combos->mover_count; ++i)
        if (combos->mover_cells[i] != last) ++waiting_combos;
    f[F_COMBO_WAITING] = waiting_combos == 1;
    f[F_COMBOS_WAITING] = waiting_combos >= 2;
}

namespace {

Score weighted(const int16_t* f) {
    Score score = 0;
    for (int i = 0; i < STRONG_FEATURES; ++i) score += STRONG_WEIGHTS[i] * f[i];
    return score;
}

}  // namespace

Score strongEvaluate(const Position& pos, Colour colour) {
    int16_t f[STRONG_FEATURES];
    strongFeatures(pos, colour, nullptr, NONE16, f);
    return weighted(f);
}

void findComboCells(const Position& pos, Colour mover, ComboCells& out) {
    out.mover = mover;
    out.mover_count = out.other_count = 0;
    const Colour other = opp(mover);
    const bool renju = pos.rule == 4;
    FOR_EACH_CELL(c, pos.candidates) {
        const uint64_t mask = pos.cell_masks[c];
        if (mask == 0) continue;
        if (out.mover_count < COMBO_CELLS && comboMask(mask, mover, renju && mover == pos.first_colour))
            out.mover_cells[out.mover_count++] = c;
        if (out.other_count < COMBO_CELLS && comboMask(mask, other, renju && other == pos.first_colour))
            out.other_cells[out.other_count++] = c;
    }
}

Score strongEvaluateLeaf(const Position& pos, Cell last, const ComboCells& combos) {
    // The side to move now is the other side of the position they were found in.
    int16_t f[STRONG_FEATURES];
    strongFeatures(pos, opp(combos.mover), &combos, last, f);
    return weighted(f);
}
