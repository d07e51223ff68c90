// Static evaluation: a weighted difference of the two colours' threat counters.
#pragma once

#include "position/types.h"

// Score of the current position from colour's point of view; antisymmetric:
// evaluate(1) == -evaluate(2). FIVE, OPEN_FOUR and OVERLINE carry no weight
// (the outcome test scores them before any leaf is evaluated).
Score evaluate(Colour colour);
