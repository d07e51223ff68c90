// What lasts for a whole match (search parameters, the engine's colour, the
// manager's time limits) and the two routines that begin play.
#pragma once

#include "position/position.h"

struct SearchParams {
    // Weight j belongs to threat counter j + 3: FOUR, OPEN_THREE_WIDE,
    // OPEN_THREE_NARROW, CLOSED_THREE, OPEN_TWO_WIDE, OPEN_TWO_NARROW,
    // CLOSED_TWO, OPEN_ONE_WIDE, OPEN_ONE_NARROW, CLOSED_ONE.
    int32_t eval_weight[10];
    uint16_t engine_colour;
    uint16_t root_move_limit;
    uint16_t node_move_limit;
    uint16_t start_depth;
    uint16_t max_depth;
    uint16_t vcf_depth;
    uint16_t vct_depth;
};

extern SearchParams params;

// The manager's time settings in seconds; 0.0 until INFO sets them, kept
// across START and RESTART.
extern double timeout_match;
extern double timeout_turn;
extern double time_left;

void loadDefaultParams();
// Builds every table, loads the defaults and empties the game (START).
void startMatch(Position& pos, uint16_t size);
// Brings the Position to an empty board of the given rule and size.
void resetGame(Position& pos, uint16_t rule, uint16_t size);
