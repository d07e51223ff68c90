// The search on the opponent's time.
#include "search/pondering.h"

#include "search/alpha_beta.h"
#include "search/decision.h"
#include "search/move_generation.h"
#include "search/parallel_search.h"
#include "search/search_settings.h"
#include "search/strong/strong_search.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"

namespace {

// A budget that bounds nothing but the stop request (and a node limit).
constexpr double UNTIL_STOPPED = 1e9;

// The exact profile's deepening of list for side.
void ponderExact(Position& pos, CellList& list, Colour side) {
    const uint32_t threads = searchThreads();
    static ParallelSearch parallel;
    int d = params.start_depth;
    const bool helped =
        list.count > 1 && threads > 1 && startParallelSearch(parallel, pos, threads, d, params.max_depth, UNTIL_STOPPED);
    for (; list.count > 0 && d <= params.max_depth; d += 2) {
        if (helped) noteMainDepth(parallel, d);
        Cell out = NONE16;
        pos.root_result_count = 0;
        alphaBeta(pos, d, side, out, -SCORE_INF, SCORE_INF, true, UNTIL_STOPPED);
        if (pos.search_aborted || pos.root_result_count == 0) break;
        sortRootResults(pos);
        clear(list);
        for (int i = 0; i < pos.root_result_count; ++i) pushBack(list, pos.root_results[i].cell);
    }
    if (helped) stopParallelSearch(parallel);
}

}  // namespace

void ponder(Position& pos) {
    const Colour side = opp(params.engine_colour);
    uint16_t distance = 0;
    if (pos.ply + 1 >= pos.size * pos.size || checkOutcome(pos, side, distance) != OUTCOME_NONE) return;
    // The searches score the root for engine_colour: for now the side to move.
    const uint16_t engine = params.engine_colour;
    params.engine_colour = side;
    // The one-ply order of an inner node: the two-ply one takes milliseconds
    // no stop request can cut short.
    generateMoves(pos, side);
    CellList& list = pos.move_list[pos.ply];
    search_start = clockMs();
    pos.nodes = 0;
    pos.node_limit = limits.max_nodes > 0 ? limits.max_nodes : UINT64_MAX;
    pos.search_aborted = 0;
    if (limits.search_profile == SEARCH_PROFILE_STRONG) {
        // The strong profile fills the table with its own search, whose
        // scores its decisions read; it needs two moves to choose from.
        if (list.count > 1) strongPonder(pos);
    } else {
        ponderExact(pos, list, side);
    }
    params.engine_colour = engine;
    clear(list);
    pos.root_result_count = 0;
    pos.search_aborted = 0;
    pos.nodes = 0;
    pos.node_limit = UINT64_MAX;
}
