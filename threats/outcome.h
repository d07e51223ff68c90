// Game-end detection and the forced-move test.
//
// checkOutcome is the terminal and near-terminal test that every node of every
// search runs first; it reads only the threat counters and the last-move delta.
// findForcedMove is the first stage of the move decision: an immediate five,
// the block of an open four, or an open four made from one's own three.
#pragma once

#include "position/position.h"

constexpr uint16_t OUTCOME_DRAW = 400;
constexpr uint16_t OUTCOME_NONE = 0xFFFF;

// Result: the winning colour (1 or 2), OUTCOME_DRAW or OUTCOME_NONE. distance
// (written unless OUTCOME_NONE) counts the plies until the five stands:
// 0 decided now, 1 the side to move makes five, 2 the opponent makes five
// whatever happens, 3 the side to move makes an open four now.
uint16_t checkOutcome(const Position& pos, Colour colour, uint16_t& distance);

// Score of a decided node for the side to move, as every search scores it.
inline Score outcomeScore(uint16_t result, Colour side, uint16_t distance, int ply) {
    if (result == OUTCOME_DRAW) return 0;
    return result == side ? WIN_SCORE - ply - distance : -WIN_SCORE + ply + distance;
}

// On true the forced cell has been appended to the current move_list.
bool findForcedMove(Position& pos, Colour colour);
