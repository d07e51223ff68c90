// alphaBeta and orderRootMoves.
#include "search/alpha_beta.h"

#include <cmath>

#include "patterns/move_making.h"
#include "position/position.h"
#include "search/evaluation.h"
#include "search/hash_table.h"
#include "search/move_generation.h"
#include "search/search_settings.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"

int64_t search_start = 0;
uint64_t alpha_beta_nodes = 0;

namespace {

constexpr int HASH_PREFETCH_AHEAD = 4;

// Where a helper thread's root publishes its node count.
thread_local std::atomic<uint64_t>* helper_nodes_out = nullptr;

// The clock reading at which a bounded search stops: the first whole
// millisecond at which clock - search_start + TIME_LIMIT_SLACK_MS reaches
// time_budget; none for a budget too large to be a time limit (a search
// bounded by nodes or depth only).
int64_t deadlineOf(double time_budget) {
    if (!(time_budget < 1e9)) return NO_DEADLINE;
    return search_start - TIME_LIMIT_SLACK_MS + static_cast<int64_t>(std::ceil(time_budget * 1000.0));
}

// The search; Helper: on a helper thread of a parallel search, which counts
// its nodes only in pos.nodes (its searches are always bounded) and
// publishes them at the root.
template <bool Helper>
Score search(Position& pos, int depth, Colour side, Cell& best_move, Score alpha, Score beta, bool at_root,
             double time_budget) {
    if constexpr (!Helper) ++alpha_beta_nodes;
    const Colour other = opp(side);
    // 1. Budget test (time, node limit, stop request): once it is spent,
    // every node answers what is worst for the engine.
    if (time_budget != 0.0) {
        if (at_root) readClockAtNextNode(pos);
        if (pos.search_aborted || budgetSpent(pos, [time_budget] { return deadlineOf(time_budget); })) {
            pos.search_aborted = 1;
            return side == params.engine_colour ? -WIN_SCORE : WIN_SCORE;
        }
    }
    // 2. The root is never answered from the table: it must fill root_results.
    if (!at_root) {
        const HashProbe hit = probeHash(pos, depth, alpha, beta);
        if (hit.found) return hit.score;
    }
    // 3.
    uint16_t distance = 0;
    const uint16_t w = checkOutcome(pos, side, distance);
    if (w != OUTCOME_NONE) return outcomeScore(w, side, distance, pos.ply);
    // 4.
    if (depth == 0) return evaluate(pos, side);

    // 5. Depth-1 nodes try every candidate unordered: their children are leaves.
    const bool light = depth == 1;
    if (!light && !at_root) generateMoves(pos, side);
    const CellList& moves = light ? pos.candidates : pos.move_list[pos.ply];
    // 6.
    if (at_root) pos.root_result_count = 0;

    // 7.
    uint8_t bound = BOUND_UPPER;
    Cell child_move = NONE16;
    // Every child probes the table first. A leaf takes less time than a
    // table entry takes to load, so the entries are asked for a few children
    // ahead: ahead is the next child whose entry has not been asked for.
    Cell ahead = front(moves);
    for (int i = 0; i < HASH_PREFETCH_AHEAD && ahead != LIST_END; ++i, ahead = moves.nodes[ahead].next)
        prefetchHashEntry(pos.hash ^ ZobristKeys[side][ahead]);
    FOR_EACH_CELL(m, moves) {
        if (ahead != LIST_END) {
            prefetchHashEntry(pos.hash ^ ZobristKeys[side][ahead]);
            ahead = moves.nodes[ahead].next;
        }
        if (light)
            makeLeaf(pos, m, side);
        else
            makeMove(pos, m, side);
        const Score v = -search<Helper>(pos, depth - 1, other, child_move, -beta, -alpha, false, time_budget);
        if (at_root) {
            pos.root_results[pos.root_result_count++] = {m, v};
            if constexpr (Helper) helper_nodes_out->store(pos.nodes, std::memory_order_relaxed);
        }
        if (light)
            unmakeLeaf(pos, m, side);
        else
            unmakeMove(pos);
        if (v >= beta) {
            if (!pos.search_aborted) storeHash(pos, depth, beta, BOUND_LOWER, m);
            return beta;
        }
        if (v > alpha) {
            alpha = v;
            bound = BOUND_EXACT;
            best_move = m;
        }
    }
    // 8. Nothing learnt after the time ran out is trusted enough to store.
    if (!pos.search_aborted) storeHash(pos, depth, alpha, bound, best_move);
    return alpha;
}

}  // namespace

Score alphaBeta(Position& pos, int depth, Colour side, Cell& best_move, Score alpha, Score beta, bool at_root,
                double time_budget) {
    return search<false>(pos, depth, side, best_move, alpha, beta, at_root, time_budget);
}

Score helperAlphaBeta(Position& pos, int depth, Colour side, Cell& best_move, Score alpha, Score beta,
                      double time_budget, std::atomic<uint64_t>& nodes_out) {
    helper_nodes_out = &nodes_out;
    return search<true>(pos, depth, side, best_move, alpha, beta, true, time_budget);
}

void orderRootMoves(Position& pos) {
    CellList& list = pos.move_list[pos.ply];
    clear(list);
    const Colour engine = params.engine_colour;
    if (restrictToThreatReplies(pos, engine)) return;
    ScoredCell scored[MAX_CELLS];
    int count = 0;
    Cell scratch = NONE16;
    FOR_EACH_CELL(m, pos.candidates) {
        makeMove(pos, m, engine);
        const Score score = -alphaBeta(pos, 1, opp(engine), scratch, -SCORE_INF, SCORE_INF, false, 0.0);
        unmakeMove(pos);
        scored[count++] = {m, score};
    }
    sortScoredCells(scored, count);
    const int keep = count < params.root_move_limit ? count : params.root_move_limit;
    for (int i = 0; i < keep; ++i) pushBack(list, scored[i].cell);
}
