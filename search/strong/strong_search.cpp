// strongDeepening and its node search.
#include "search/strong/strong_search.h"

#include <cmath>
#include <cstdio>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "search/alpha_beta.h"
#include "search/decision.h"
#include "search/hash_table.h"
#include "search/move_generation.h"
#include "search/search_settings.h"
#include "search/strong/strong_evaluation.h"
#include "search/strong/strong_iteration.h"
#include "search/strong/strong_threads.h"
#include "search/strong/vcf_line.h"
#include "threats/outcome.h"
#include "threats/renju_foul.h"
#include "threats/search_clock.h"
#include "threats/threat_moves.h"
#include "threats/vcf.h"

thread_local uint64_t strong_nodes = 0;

namespace {

constexpr int FIRST_DEPTH = 2;
constexpr int LAST_DEPTH = 60;
// Half-width of the first aspiration window around the last iteration's
// score; a failed window is widened this many times over before the search
// falls back on the full window.
constexpr Score ASPIRATION = 300;
constexpr int ASPIRATION_WIDENING = 4;
// Late moves: from this index in a node's list (the table's move and the
// killers come first) a quiet move is searched a ply shallower first, two
// plies from LMR_DEEPER on.
constexpr int LMR_FROM = 3;
constexpr int LMR_DEEPER = 8;
// Fours are followed past the horizon for at most this many plies beyond the
// iteration's depth.
constexpr int EXTENSION_PLIES = 16;
// At a frontier node where the other side, were it to move, would win by
// VCF of this depth, a quiet leaf on that VCF's line (or one that makes a
// three near one of its blocks) is made in full and asked whether the VCF
// still stands; any other quiet leaf leaves the line standing and is lost.
// A VCF of the side to move itself, of the same depth, ends the node.
constexpr int FRONTIER_VCF_DEPTH = 12;
// At a frontier node whose static evaluation plus this margin cannot reach
// alpha, the cells that are no key cell of either side are not tried: a
// stone there makes no three or four and stops none, and on the bench
// positions such a stone gains more than this over the static evaluation
// about once in ten thousand leaves.
constexpr Score FRONTIER_FUTILITY = 200;
// A new iteration starts only while less than this share of the budget is
// spent.
constexpr double NEXT_ITERATION_SHARE = 0.7;

// What one decision's search keeps besides the position: the engine's colour,
// the clock reading that ends it, the last ply a four extension may reach
// and two killer moves a ply. Each searching thread has its own, as it has
// its own position.
struct StrongState {
    Colour engine;
    int64_t deadline;
    int extension_ply;
    Cell killers[PLY_SLOTS][2];
};
thread_local StrongState st;

// Once the budget is spent every node answers what is worst for the engine,
// so that an abandoned line is never chosen.
Score abortScore(Colour side) { return side == st.engine ? -WIN_SCORE : WIN_SCORE; }

bool budgetGone(Position& pos) {
    if (pos.search_aborted) return true;
    if (budgetSpent(pos, [] { return st.deadline; })) pos.search_aborted = 1;
    return pos.search_aborted != 0;
}

// A node lost to the other side's threat (no reply to it, or a VCF that
// stands): scored as a loss a few plies away, worse than any evaluation.
Score lostScore(const Position& pos) { return -WIN_SCORE + pos.ply + 4; }

bool liveThree(const int8_t* counters) { return counters[OPEN_THREE_WIDE] + counters[OPEN_THREE_NARROW] > 0; }

// Whether the last stone made the mover a three, live or closed: a block
// played later in the other side's VCF may turn it into a four.
bool madeThree(const Position& pos, Colour mover) {
    const int8_t* d = pos.last_move_delta[mover - 1];
    return d[OPEN_THREE_WIDE] > 0 || d[OPEN_THREE_NARROW] > 0 || d[CLOSED_THREE] > 0;
}

// A move that made a four or a live three for the mover is never reduced.
bool threatening(const Position& pos, Colour mover) {
    const int8_t* d = pos.last_move_delta[mover - 1];
    return d[FOUR] > 0 || d[OPEN_THREE_WIDE] > 0 || d[OPEN_THREE_NARROW] > 0;
}

// The VCF search's score for colour, were it to move, in the position
// reached by full makes (a win above WIN_THRESHOLD, first its first move).
// The threat searches stop at the stage's own deadline; one that finds the
// budget spent abandons the stage (and scores 0).
Score vcfScore(Position& pos, Colour colour, Cell& first) {
    const Score v = searchVcf(pos, FRONTIER_VCF_DEPTH, colour, colour, first, -SCORE_INF, SCORE_INF, true);
    if (pos.threat_timed_out) pos.search_aborted = 1;
    return pos.search_aborted ? 0 : v;
}

bool vcfWins(Position& pos, Colour colour) {
    Cell scratch = NONE16;
    return vcfScore(pos, colour, scratch) > WIN_THRESHOLD;
}

void noteKiller(int ply, Cell m) {
    Cell* k = st.killers[ply];
    if (k[0] == m) return;
    k[1] = k[0];
    k[0] = m;
}

Score searchNode(Position& pos, int depth, Colour side, Score alpha, Score beta, bool pv);

// The block of the four the mover just made (a full make) when it is the
// one answer and the four leads nowhere the frontier cares about: the mover
// has no VCF there (the caller checked) and is not threatened by one. Else
// NONE16, and the four is searched on.
Cell fourAnswer(Position& pos, Colour mover, bool threatened) {
    if (threatened || isCaroRule(pos.rule)) return NONE16;
    const Cell block = firstFiveCell(pos, mover);
    if (block == NONE16) return NONE16;
    const Colour other = opp(mover);
    if (pos.rule == 4 && other == pos.first_colour && isRenjuFoul(pos, block)) return NONE16;
    return block;
}

// A node one ply above the leaves: every candidate is tried with a leaf
// make, except that a four is followed by its block: with no VCF for
// either side the position after the block is scored, else it is searched
// with full makes. Facing a four, only its block is tried.
Score searchFrontier(Position& pos, Colour side, Score alpha, Score beta) {
    const Colour other = opp(side);
    Score best = -SCORE_INF;
    Cell best_move = NONE16;
    const Score alpha0 = alpha;
    const bool four = pos.threat_counters[pos.ply][other - 1][FOUR] > 0;
    // Under caro a four may be stopped on more cells: the threat replies list them.
    const bool caro_four = four && isCaroRule(pos.rule);
    const Cell block = four && !caro_four ? firstFiveCell(pos, other) : NONE16;
    // Facing a live three only its defences and our fours are worth a try:
    // any other leaf lets the three become an open four.
    CellList& replies = pos.move_list[pos.ply];
    const bool restricted = caro_four || (block == NONE16 && liveThree(pos.threat_counters[pos.ply][other - 1]));
    if (restricted) {
        clearCells(replies, pos.size * pos.size);
        restrictToThreatReplies(pos, side);
    }
    // (A caro four that the board shows no win of leaves every candidate.)
    const CellList& moves = restricted && (replies.count > 0 || !caro_four) ? replies : pos.candidates;
    // A VCF of the side to move ends the node before any leaf is made.
    if (!four) {
        Cell first = NONE16;
        const Score won = vcfScore(pos, side, first);
        if (pos.search_aborted) return abortScore(side);
        if (won > WIN_THRESHOLD) {
            storeHash(pos, 1, won, BOUND_EXACT, first);
            return won;
        }
    }
    ComboCells combos;
    findComboCells(pos, side, combos);
    const bool threatened = vcfWins(pos, other);
    if (pos.search_aborted) return abortScore(side);
    // A threatened node asks the VCF again only after the quiet moves on
    // its line: a stone elsewhere leaves the line standing, unless it makes
    // a three that a block on the line can turn into a four.
    VcfLine line;
    const bool line_known = threatened && followVcfLine(pos, other, FRONTIER_VCF_DEPTH, line);
    if (pos.search_aborted) return abortScore(side);
    const Score futile = four || restricted || threatened ? SCORE_INF : strongEvaluate(pos, side) + FRONTIER_FUTILITY;
    bool pruned = false;
    for (Cell m = block != NONE16 ? block : front(moves); m != LIST_END;
         m = block != NONE16 ? LIST_END : moves.nodes[m].next) {
        if (futile <= alpha && pos.cell_masks[m] == 0) {
            pruned = true;
            continue;
        }
        // Every leaf counts against the budget, as a node of the exact
        // profile does: a node limit then means the same for both.
        if (budgetGone(pos)) return abortScore(side);
        makeLeaf(pos, m, side);
        ++strong_nodes;
        Score v;
        uint16_t distance = 0;
        const uint16_t w = checkOutcome(pos, other, distance);
        if (w != OUTCOME_NONE) {
            v = -outcomeScore(w, other, distance, pos.ply);
            unmakeLeaf(pos, m, side);
        } else if (pos.threat_counters[pos.ply][side - 1][FOUR] > 0 && pos.ply <= st.extension_ply) {
            unmakeLeaf(pos, m, side);
            makeMove(pos, m, side);
            const Cell answer = fourAnswer(pos, side, threatened);
            if (answer == NONE16) {
                v = -searchNode(pos, 2, other, -beta, -alpha, false);
            } else {
                makeLeaf(pos, answer, other);
                ++strong_nodes;
                uint16_t after = 0;
                const uint16_t r = checkOutcome(pos, side, after);
                v = r != OUTCOME_NONE ? outcomeScore(r, side, after, pos.ply) : strongEvaluate(pos, side);
                unmakeLeaf(pos, answer, other);
            }
            unmakeMove(pos);
        } else if (line_known && !onLine(line, m) && !(madeThree(pos, side) && nearBlock(pos, line, m))) {
            v = lostScore(pos);
            unmakeLeaf(pos, m, side);
        } else if (threatened) {
            unmakeLeaf(pos, m, side);
            makeMove(pos, m, side);
            v = vcfWins(pos, other) ? lostScore(pos) : -strongEvaluateLeaf(pos, m, combos);
            unmakeMove(pos);
        } else {
            v = -strongEvaluateLeaf(pos, m, combos);
            unmakeLeaf(pos, m, side);
        }
        if (pos.search_aborted) return abortScore(side);
        if (v > best) {
            best = v;
            best_move = m;
            if (v > alpha) {
                alpha = v;
                if (v >= beta) {
                    storeHash(pos, 1, v, BOUND_LOWER, m);
                    return v;
                }
            }
        }
    }
    // The cells left out score at most futile, itself no more than alpha.
    if (pruned && best < futile) best = futile;
    if (best_move == NONE16) return pruned ? best : lostScore(pos);
    storeHash(pos, 1, best, best > alpha0 ? BOUND_EXACT : BOUND_UPPER, best_move);
    return best;
}

// The killers of the ply go right behind the table's move, when listed.
void killersForward(const Position& pos, CellList& moves) {
    const Cell h = hashMove(pos);
    const Cell first = front(moves);
    const Cell after = first != LIST_END && first == h ? first : NO_CELL;
    for (int k = 1; k >= 0; --k) {
        const Cell m = st.killers[pos.ply][k];
        if (m >= MAX_CELLS || !contains(moves, m) || m == h) continue;
        remove(moves, m);
        linkBetween(moves, m, after, moves.nodes[after].next);
    }
}

Score searchNode(Position& pos, int depth, Colour side, Score alpha, Score beta, bool pv) {
    ++strong_nodes;
    if (budgetGone(pos)) return abortScore(side);
    const HashProbe hit = probeHash(pos, depth, alpha, beta);
    if (hit.found) return hit.score;
    uint16_t distance = 0;
    const uint16_t w = checkOutcome(pos, side, distance);
    if (w != OUTCOME_NONE) return outcomeScore(w, side, distance, pos.ply);
    if (depth <= 0) return strongEvaluate(pos, side);
    if (depth == 1) return searchFrontier(pos, side, alpha, beta);

    const Colour other = opp(side);
    generateMoves(pos, side);
    CellList& moves = pos.move_list[pos.ply];
    killersForward(pos, moves);
    const int8_t* theirs = pos.threat_counters[pos.ply][other - 1];
    const bool forced = theirs[FOUR] > 0 || liveThree(theirs);

    const Score alpha0 = alpha;
    Score best = -SCORE_INF;
    Cell best_move = NONE16;
    int index = 0;
    FOR_EACH_CELL(m, moves) {
        makeMove(pos, m, side);
        Score v;
        if (index == 0) {
            v = -searchNode(pos, depth - 1, other, -beta, -alpha, pv);
        } else {
            int r = 0;
            if (!forced && depth >= 3 && index >= LMR_FROM && !threatening(pos, side))
                r = index >= LMR_DEEPER && depth >= 4 ? 2 : 1;
            v = -searchNode(pos, depth - 1 - r, other, -alpha - 1, -alpha, false);
            if (v > alpha && r > 0) v = -searchNode(pos, depth - 1, other, -alpha - 1, -alpha, false);
            if (v > alpha && v < beta && pv) v = -searchNode(pos, depth - 1, other, -beta, -alpha, true);
        }
        unmakeMove(pos);
        if (pos.search_aborted) return abortScore(side);
        ++index;
        if (v > best) {
            best = v;
            best_move = m;
            if (v > alpha) {
                alpha = v;
                if (v >= beta) {
                    noteKiller(pos.ply, m);
                    storeHash(pos, depth, v, BOUND_LOWER, m);
                    return v;
                }
            }
        }
    }
    // No reply to the threat: the list was empty, the node is lost.
    if (best_move == NONE16) return lostScore(pos);
    storeHash(pos, depth, best, best > alpha0 ? BOUND_EXACT : BOUND_UPPER, best_move);
    return best;
}

// One iteration over the root moves, the first of them (the last iteration's
// best) with the full window.
RootOutcome searchRoot(Position& pos, Cell* root, int count, int depth, Score alpha, Score beta) {
    const Colour side = st.engine, other = opp(side);
    RootOutcome out = {-SCORE_INF, NONE16};
    for (int i = 0; i < count; ++i) {
        const Cell m = root[i];
        makeMove(pos, m, side);
        Score v;
        if (i == 0) {
            v = -searchNode(pos, depth - 1, other, -beta, -alpha, true);
        } else {
            v = -searchNode(pos, depth - 1, other, -alpha - 1, -alpha, false);
            if (v > alpha && v < beta) v = -searchNode(pos, depth - 1, other, -beta, -alpha, true);
        }
        unmakeMove(pos);
        if (pos.search_aborted) break;
        if (v > out.score) out.score = v;
        // Only a move that raised alpha is known to be the best so far: a
        // fail-low score is a bound.
        if (v > alpha) {
            alpha = v;
            out.move = m;
            if (v >= beta) break;
        }
    }
    if (out.move != NONE16 && !pos.search_aborted) storeHash(pos, depth, out.score, BOUND_EXACT, out.move);
    return out;
}

}  // namespace

void bringToFront(Cell* root, int count, Cell best) {
    for (int i = 0; i < count; ++i) {
        if (root[i] != best) continue;
        for (; i > 0; --i) root[i] = root[i - 1];
        root[0] = best;
        return;
    }
}

int64_t strongDeadline(double time_budget) {
    if (!(time_budget < 1e9)) return NO_DEADLINE;
    return search_start - TIME_LIMIT_SLACK_MS + static_cast<int64_t>(std::ceil(time_budget * 1000.0));
}

void beginStrongThread(Position& pos, Colour engine, int64_t deadline) {
    st.engine = engine;
    st.deadline = deadline;
    for (int p = 0; p < PLY_SLOTS; ++p) st.killers[p][0] = st.killers[p][1] = NONE16;
    pos.search_aborted = 0;
    pos.root_result_count = 0;
    armThreatDeadline(pos, deadline);
}

RootOutcome strongIteration(Position& pos, Cell* root, int count, int depth, Score last_score) {
    st.extension_ply = pos.ply + depth + EXTENSION_PLIES;
    Score delta = ASPIRATION;
    Score alpha = -SCORE_INF, beta = SCORE_INF;
    if (depth > FIRST_DEPTH && last_score > -WIN_THRESHOLD && last_score < WIN_THRESHOLD) {
        alpha = last_score - delta;
        beta = last_score + delta;
    }
    RootOutcome r;
    for (int tries = 0;; ++tries) {
        r = searchRoot(pos, root, count, depth, alpha, beta);
        if (pos.search_aborted) break;
        if (r.score > alpha && r.score < beta) break;
        if (tries >= ASPIRATION_WIDENING) {
            alpha = -SCORE_INF;
            beta = SCORE_INF;
            continue;
        }
        delta *= 4;
        if (r.score <= alpha) alpha = r.score - delta;
        if (r.score >= beta) beta = r.score + delta;
        // A window that failed on a proven result opens fully.
        if (r.score <= -WIN_THRESHOLD) alpha = -SCORE_INF;
        if (r.score >= WIN_THRESHOLD) beta = SCORE_INF;
    }
    return r;
}

int strongFirstDepth(int last_depth) { return last_depth < FIRST_DEPTH ? last_depth : FIRST_DEPTH; }

namespace {

// strongDeepening up to last_depth, its MESSAGE lines written when speak.
Cell deepen(Position& pos, double time_budget, int last_depth, bool speak) {
    search_start = clockMs();
    beginStrongThread(pos, params.engine_colour, strongDeadline(time_budget));

    // The strong search keeps its own number of moves at a node.
    const uint16_t node_move_limit = params.node_move_limit;
    params.node_move_limit = STRONG_NODE_MOVE_LIMIT;
    Cell root[MAX_CELLS];
    int count = 0;
    FOR_EACH_CELL(m, pos.move_list[pos.ply]) root[count++] = m;
    Cell best = root[0];
    int reached = 0;
    Score last_score = 0;
    // With threads the helpers search beside this thread (strong_threads.h);
    // a node limit keeps the search on this one.
    static ParallelSearch parallel;
    const uint32_t threads = searchThreads();
    const bool helped = threads > 1 && startStrongHelpers(parallel, pos, threads, strongFirstDepth(last_depth), last_depth, time_budget);
    for (int depth = strongFirstDepth(last_depth); depth <= last_depth; ++depth) {
        if (helped) noteMainDepth(parallel, depth);
        const RootOutcome r = strongIteration(pos, root, count, depth, last_score);
        // An abandoned iteration still counts where a root move was searched
        // to the end and beat every other finished one: the first of them is
        // the last iteration's best.
        if (r.move != NONE16) best = r.move;
        if (pos.search_aborted) break;
        reached = depth;
        last_score = r.score;
        bringToFront(root, count, best);
        if (speak && limits.show_detail) {
            const uint64_t nodes = pos.nodes + (helped ? helperNodes(parallel) : 0);
            std::fprintf(message_out, "MESSAGE depth %d score %d nodes %llu time %lld\n", depth, r.score,
                         static_cast<unsigned long long>(nodes), static_cast<long long>(clockMs() - search_start));
            std::fflush(message_out);
        }
        if (r.score > WIN_THRESHOLD || r.score < -WIN_THRESHOLD) break;
        if (static_cast<double>(clockMs() - search_start) > time_budget * 1000.0 * NEXT_ITERATION_SHARE) break;
    }
    if (helped) {
        stopParallelSearch(parallel);
        // A helper's finished iteration deeper than any of this thread's.
        if (parallel.best_depth > reached) {
            best = parallel.best_cell;
            reached = parallel.best_depth;
        }
    }
    params.node_move_limit = node_move_limit;
    armThreatDeadline(pos, NO_DEADLINE);
    if (speak) std::fprintf(message_out, "MESSAGE Alpha-Beta search %d ply\n", reached);
    return best;
}

}  // namespace

Cell strongDeepening(Position& pos, double time_budget) {
    const int last_depth = limits.max_depth > 0 && limits.max_depth < LAST_DEPTH ? static_cast<int>(limits.max_depth) : LAST_DEPTH;
    return deepen(pos, time_budget, last_depth, true);
}

// As the exact profile's, the search on the opponent's time goes past the
// decision's depth limit.
void strongPonder(Position& pos) { deepen(pos, 1e9, LAST_DEPTH, false); }
