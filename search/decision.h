// The move decision: staged from cheap and certain to expensive and heuristic.
#pragma once

#include <cstdio>

#include "position/position.h"

// Where the decision writes its MESSAGE lines (the protocol's output).
extern FILE* message_out;

// Milliseconds that the manager's clock may already have run for the next
// move request before the engine read it: a rule change rebuilds the line
// tables without a reply, and the request sent right after it waits in the
// input meanwhile. chooseMove charges them to its budget and clears them.
extern int64_t pre_request_ms;

// The engine's next stone for engine_colour; the Position is left as found.
// Always an empty cell of the board.
Cell chooseMove(Position& pos);

// Sorts root_results[0 .. root_result_count) by score, highest first, stable.
void sortRootResults(Position& pos);

// The alpha-beta time budget in seconds once spent_seconds have gone by,
// from the manager's time settings. A timeout_match of 0 means no match
// limit: the budget then comes from timeout_turn alone.
double timeBudget(double timeout_match, double timeout_turn, double time_left, double spent_seconds);
