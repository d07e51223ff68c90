// The helpers' strong deepening.
#include "search/strong/strong_threads.h"

#include "search/search_settings.h"
#include "search/strong/strong_iteration.h"
#include "search/strong/strong_search.h"

namespace {

// A helper's deepening: its iterations go by nextHelperDepth, each from the
// score of its own last one, and each it finishes is published. Its node
// count is that of the strong search (strong_nodes), as the decision's is.
void strongHelperSearch(Position& pos, int helper, void* context) {
    ParallelSearch& run = joinParallelSearch(pos, context);
    beginStrongThread(pos, params.engine_colour, strongDeadline(run.time_budget));
    const uint64_t nodes_before = strong_nodes;
    Cell root[MAX_CELLS];
    int count = 0;
    FOR_EACH_CELL(m, pos.move_list[pos.ply]) root[count++] = m;
    Score last_score = SCORE_INF;  // none yet
    for (int d = 0; (d = nextHelperDepth(run, helper, d)) <= run.last_depth;) {
        const RootOutcome r = strongIteration(pos, root, count, d, last_score);
        run.nodes[helper].store(strong_nodes - nodes_before, std::memory_order_relaxed);
        if (pos.search_aborted || r.move == NONE16) break;
        last_score = r.score;
        bringToFront(root, count, r.move);
        publishHelperIteration(run, d, r.move, r.score);
        if (r.score > WIN_THRESHOLD || r.score < -WIN_THRESHOLD) break;
    }
    pos.abandon = nullptr;
}

}  // namespace

bool startStrongHelpers(ParallelSearch& run, const Position& pos, uint32_t threads, int first_depth, int last_depth,
                        double time_budget) {
    return startParallelWork(run, pos, threads, first_depth, last_depth, 1, time_budget, strongHelperSearch);
}
