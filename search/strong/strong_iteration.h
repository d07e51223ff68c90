// The pieces of the strong deepening that every searching thread runs: the
// decision's thread and the helpers beside it (strong_threads.h) each search
// the root with their own position and their own killers.
#pragma once

#include "position/position.h"

// The moves an inner node of the strong search lists at most (the exact
// profile: 14): params.node_move_limit while a strong search runs.
constexpr uint16_t STRONG_NODE_MOVE_LIMIT = 20;

struct RootOutcome {
    Score score;
    Cell move;  // the best move searched to the end, NONE16 when none was
};

// The clock reading at which a search of time_budget seconds from
// search_start stops (1e9 or more: NO_DEADLINE).
int64_t strongDeadline(double time_budget);
// Starts the calling thread's search of pos for engine, until deadline.
void beginStrongThread(Position& pos, Colour engine, int64_t deadline);
// The first depth of a deepening that goes to last_depth at most.
int strongFirstDepth(int last_depth);
// One iteration of depth over root[0 .. count), in an aspiration window
// around last_score, the last iteration's score: a proven score, or
// SCORE_INF for none, opens the full window. The root moves come first to
// last in their order; pos.search_aborted tells whether it was cut short.
RootOutcome strongIteration(Position& pos, Cell* root, int count, int depth, Score last_score);
// The root moves keep their order but for the new best, which goes first.
void bringToFront(Cell* root, int count, Cell best);
