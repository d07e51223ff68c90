// The strong profile's static evaluation.
#pragma once

#include "position/position.h"
#include "search/strong/strong_weights.h"

// Score of the current position for colour, the side to move: the weighted
// terms of strongFeatures without the combination cells.
Score strongEvaluate(const Position& pos, Colour colour);

// The cells where one stone makes two threats at once (four-three, double
// four, double three; under Renju not the fouls of the first player), found
// from the key-cell masks of a position reached by full makes, for the side
// to move there (mover) and the other side. A few of each are enough.
constexpr int COMBO_CELLS = 8;
struct ComboCells {
    Colour mover;
    int mover_count, other_count;
    Cell mover_cells[COMBO_CELLS];
    Cell other_cells[COMBO_CELLS];
};
void findComboCells(const Position& pos, Colour mover, ComboCells& out);

// strongEvaluate at a leaf one light make below the position the combo
// cells were found in, where the mover played last: the other side, now to
// move, counts the combination cells that stone cannot have touched, and the
// mover those it still has.
Score strongEvaluateLeaf(const Position& pos, Cell last, const ComboCells& combos);

// The terms the two evaluations weigh (STRONG_WEIGHTS), for colour to move,
// into f[STRONG_FEATURES]. With combos (found one make above, last being
// that make's cell) the combination terms of strongEvaluateLeaf; without
// (nullptr) they are 0. The tuning tool reads the same terms.
void strongFeatures(const Position& pos, Colour colour, const ComboCells* combos, Cell last, int16_t* f);
