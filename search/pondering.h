// Thinking on the opponent's time: after the engine's move, the alpha-beta
// search of the position for the side to move (the search profile's own),
// on the threads given, for nothing but the transposition table it fills,
// which the next decision starts from.
#pragma once

#include "position/position.h"

// Searches pos for the side to move, the engine's opponent, deeper and deeper, until the stop
// request is raised (or the deepest iteration is done), then leaves pos,
// the engine's colour and everything the next decision reads but the table
// as they were. Writes nothing. A node limit keeps it on one thread, as it
// keeps the decision.
void ponder(Position& pos);
