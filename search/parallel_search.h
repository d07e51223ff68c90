// The alpha-beta search of a decision on several threads: the helper threads
// search the same root as the decision's own thread, each from its own copy
// of the position and with its own iterative deepening, and the positions
// they finish fill the shared transposition table ahead of it. The first
// helper and every second one after it keep one iteration deeper than the
// decision's thread, the others at its depth, so that the table holds deeper entries as soon as the
// decision's thread needs them and the helpers at one depth seldom search
// the same nodes at the same moment. The decision's own iteration decides;
// a helper's finished iteration deeper than its own may stand in for it.
//
// The scheme serves both search profiles: the threads, the stop, the depths
// and the helpers' results are kept here, and each profile gives the
// deepening its helpers run (HelperWork) and the plies an iteration adds.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "position/position.h"
#include "search/root_threat_checks.h"

// What the decision's thread and the helpers share during one search. The
// decision's thread fills the settings before the start and reads the rest
// after the helpers have been waited for, except the atomics; best is
// written and read under mutex.
struct ParallelSearch {
    int first_depth;
    int last_depth;
    int step;  // the plies an iteration adds
    double time_budget;
    std::atomic<bool> stop;
    // The depth of the iteration the decision's thread is on.
    std::atomic<int> main_depth;
    std::atomic<uint64_t> nodes[MAX_SEARCH_THREADS];  // each helper's, as published
    int helpers;
    std::mutex mutex;
    int best_depth;  // the deepest iteration a helper finished (0: none)
    Cell best_cell;
    Score best_score;
};

// The nodes the helpers of every parallel search so far have counted (for
// the benchmarks); written by the decision's thread only.
extern uint64_t parallel_helper_nodes;

// Starts the helpers of a decision with threads threads in all (those the
// pool provides) on pos's root moves (move_list[pos.ply]), their budget
// counted from search_start. Returns whether any helper runs.
bool startParallelSearch(ParallelSearch& run, const Position& pos, uint32_t threads, int first_depth,
                         int last_depth, double time_budget);
// The same with the deepening work of another search, whose iterations add
// step plies; work gets &run as its context.
bool startParallelWork(ParallelSearch& run, const Position& pos, uint32_t threads, int first_depth,
                       int last_depth, int step, double time_budget, HelperWork work);
// For a helper's deepening: the run its work got as context, with pos made
// ready for it (stopped by the run's stop, no node limit; the work sets
// pos.abandon back to nullptr when done); the depth helper searches after
// finishing depth done (0: none yet); the record of an iteration it finished.
ParallelSearch& joinParallelSearch(Position& pos, void* context);
int nextHelperDepth(const ParallelSearch& run, int helper, int done);
void publishHelperIteration(ParallelSearch& run, int depth, Cell cell, Score score);
// Tells the helpers the depth the decision's thread starts now.
void noteMainDepth(ParallelSearch& run, int depth);
// The nodes the helpers have counted so far.
uint64_t helperNodes(const ParallelSearch& run);
// Stops the helpers at once and waits for them.
void stopParallelSearch(ParallelSearch& run);
