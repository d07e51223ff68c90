// The strong profile's static evaluation.
#pragma once

#include "position/position.h"

// Score of the current position for colour, the side to move: the weighted
// counter difference of the exact profile, the move the side to move still
// has in hand and the other side's double three.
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
