// The helpers' iterative deepening of the parallel alpha-beta search.
#include "search/parallel_search.h"

#include "search/alpha_beta.h"
#include "search/decision.h"
#include "search/search_settings.h"

// Runs helper threads that deepen the same root beside the decision's thread. startParallelWork
// resets the shared run and then wakes the pool; each helper binds its position to the run, takes
// depths from nextHelperDepth and publishes the iterations it completes. The decision's thread
// steers them through main_depth and ends them with stopParallelSearch, which must come before the
// run is started again.
uint64_t parallel_helper_nodes = 0;

namespace {

void helperSearch(Position& pos, int helper, void* context) {
    ParallelSearch& run = joinParallelSearch(pos, context);
    CellList& list = pos.move_list[pos.ply];
    // d carries the depth just finished into the next choice. With last_depth 10 and step 2,
    // helper 0 quits once the main depth is 10, since 12 is too deep.
    for (int d = 0; (d = nextHelperDepth(run, helper, d)) <= run.last_depth;) {
        pos.root_result_count = 0;
        Cell out = NONE16;
        helperAlphaBeta(pos, d, params.engine_colour, out, -SCORE_INF, SCORE_INF, run.time_budget, run.nodes[helper]);
        run.nodes[helper].store(pos.nodes, std::memory_order_relaxed);
        // An aborted iteration may have scored only some root moves, so it neither reorders the
        // list nor gets published.
        if (pos.search_aborted || pos.root_result_count == 0) break;
        sortRootResults(pos);
        clear(list);
        for (int i = 0; i < pos.root_result_count; ++i) pushBack(list, pos.root_results[i].cell);
        publishHelperIteration(run, d, pos.root_results[0].cell, pos.root_results[0].score);
    }
    pos.abandon = nullptr;
}

}  // namespace

bool startParallelSearch(ParallelSearch& run, const Position& pos, uint32_t threads, int first_depth,
                         int last_depth, double time_budget) {
    return startParallelWork(run, pos, threads, first_depth, last_depth, 2, time_budget, helperSearch);
}

bool startParallelWork(ParallelSearch& run, const Position& pos, uint32_t threads, int first_depth,
                       int last_depth, int step, double time_budget, HelperWork work) {
    run.first_depth = first_depth;
    run.last_depth = last_depth;
    run.step = step;
    run.time_budget = time_budget;
    run.stop.store(false);
    run.main_depth.store(first_depth);
    for (auto& n : run.nodes) n.store(0);
    run.best_depth = 0;
    run.best_cell = NONE16;
    run.best_score = 0;
    // Helpers may already be running before this assignment, so their work must not read
    // run.helpers.
    run.helpers = startHelperWork(pos, static_cast<int>(threads) - 1, work, &run);
    return run.helpers > 0;
}

ParallelSearch& joinParallelSearch(Position& pos, void* context) {
    ParallelSearch& run = *static_cast<ParallelSearch*>(context);
    pos.abandon = &run.stop;
    pos.nodes = 0;
    pos.node_limit = UINT64_MAX;
    pos.search_aborted = 0;
    return run;
}

// With step 2 and main depth 6, helper 0 gets 8 and helper 1 gets 6, or 8 once it has done 6. A
// helper that lags skips depths: done 4 at main depth 10 gives helper 1 depth 10.
int nextHelperDepth(const ParallelSearch& run, int helper, int done) {
    const int ahead = helper % 2 == 0 ? run.step : 0;
    const int main_depth = run.main_depth.load(std::memory_order_relaxed);
    int d = main_depth + ahead;
    if (done + run.step > d) d = done + run.step;
    return d;
}

void publishHelperIteration(ParallelSearch& run, int depth, Cell cell, Score score) {
    std::lock_guard<std::mutex> lock(run.mutex);
    // The first helper to finish a depth keeps the record; equal or shallower results arriving
    // later are dropped.
    if (depth <= run.best_depth) return;
    run.best_depth = depth;
    run.best_cell = cell;
    run.best_score = score;
}

void noteMainDepth(ParallelSearch& run, int depth) { run.main_depth.store(depth, std::memory_order_relaxed); }

uint64_t helperNodes(const ParallelSearch& run) {
    uint64_t sum = 0;
    for (int h = 0; h < run.helpers; ++h) sum += run.nodes[h].load(std::memory_order_relaxed);
    return sum;
}

void stopParallelSearch(ParallelSearch& run) {
    // The flag must precede the wait, or the helpers would search on to last_depth. Summing after
    // the wait catches their final counts.
    run.stop.store(true);
    waitForHelperWork(run.helpers);
    parallel_helper_nodes += helperNodes(run);
}
