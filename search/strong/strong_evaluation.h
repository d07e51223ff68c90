// The strong profile's static evaluation.
#pragma once

#include "position/position.h"

// Score of the current position for colour, the side to move: the weighted
// counter difference of the exact profile, plus the move the side to move
// still has in hand.
Score strongEvaluate(const Position& pos, Colour colour);
