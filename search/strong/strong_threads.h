// The strong search on several threads: the helpers of the parallel search
// (search/parallel_search.h) run the strong deepening, a ply an iteration,
// each on its own copy of the position and with its own killers, and fill
// the shared table ahead of the decision's thread. What the threads share:
// the transposition table (written and read without locks, hash_table.h),
// the run (as ParallelSearch says) and the settings and tables they only
// read; the position, the search state and the node counter (thread_local)
// are each thread's own.
#pragma once

#include "search/parallel_search.h"

// Starts the helpers beside the strong deepening of pos's root moves
// (move_list[pos.ply]) for engine_colour, with threads threads in all and
// the budget counted from search_start. Returns whether any helper runs;
// stopParallelSearch(run) stops them.
bool startStrongHelpers(ParallelSearch& run, const Position& pos, uint32_t threads, int first_depth, int last_depth,
                        double time_budget);
