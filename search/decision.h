// The move decision: staged from cheap and certain to expensive and heuristic.
#pragma once

#include <cstdio>

#include "position/position.h"

// Where the decision writes its MESSAGE lines (the protocol's output).
extern FILE* message_out;

// The engine's next stone for engine_colour; the Position is left as found.
// Always an empty cell of the board. The time settings' budget counts from
// request_ms, the clockMs() reading at which the request arrived (REQUEST_NOW:
// from the call), so that time the request spent waiting is charged too.
constexpr int64_t REQUEST_NOW = INT64_MIN;
Cell chooseMove(Position& pos, int64_t request_ms = REQUEST_NOW);

// Sorts root_results[0 .. root_result_count) by score, highest first, stable.
void sortRootResults(Position& pos);

// The alpha-beta time budget in seconds once spent_seconds have gone by,
// from the manager's time settings. A timeout_match of 0 means no match
// limit: the budget then comes from timeout_turn alone.
double timeBudget(double timeout_match, double timeout_turn, double time_left, double spent_seconds);
