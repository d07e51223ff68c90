// Static evaluation: a weighted difference of the two colours' threat counters.
#pragma once

#include "position/position.h"

// Score of the current position from colour's point of view; antisymmetric:
// evaluate(pos, 1) == -evaluate(pos, 2). FIVE, OPEN_FOUR and OVERLINE carry no weight
// (the outcome test scores them before any leaf is evaluated).
Score evaluate(const Position& pos, Colour colour);
// The same weighted difference over a pair of counter rows.
Score evaluateCounters(const int8_t (&counters)[2][PATTERN_KIND_COUNT], Colour colour);
