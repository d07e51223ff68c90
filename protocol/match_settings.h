// The two routines that begin play: a new match (START) and a new game.
#pragma once

#include "position/position.h"
#include "search/search_settings.h"

// Builds every table, loads the defaults and empties the game (START).
void startMatch(Position& pos, uint16_t size);
// Brings the Position to an empty board of the given rule and size.
void resetGame(Position& pos, uint16_t rule, uint16_t size);
