// chooseMove and the time budget.
#include "search/decision.h"

#include "position/move_making.h"
#include "position/position.h"
#include "search/alpha_beta.h"
#include "search/move_generation.h"
#include "search/search_settings.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"
#include "threats/vcf.h"
#include "threats/vct.h"

FILE* message_out = stdout;
int64_t pre_request_ms = 0;

namespace {

constexpr double RESERVE_SECONDS = 0.1;

const char* colourName(Colour c) { return c == 1 ? "Black" : "White"; }

// What to answer when no stage produced a cell: the first candidate, or the
// first empty cell when there is none.
Cell fallbackCell(Position& pos) {
    const Cell first = front(pos.candidates[pos.ply]);
    if (first < MAX_CELLS) return first;
    for (int c = 0; c < pos.size * pos.size; ++c)
        if (pos.board[c] == 0) return static_cast<Cell>(c);
    return 0;
}

Cell firstOf(Position& pos, const CellList& list) {
    const Cell c = front(list);
    return c < MAX_CELLS ? c : fallbackCell(pos);
}

// The threat searches run before the budget is known to the alpha-beta
// search, so under a time limit they stop where the alpha-beta search would
// have to: at the budget counted from the start of the decision.
int64_t threatDeadline() {
    if (timeout_turn <= 0.0 && timeout_match <= 0.0) return NO_DEADLINE;  // no limit given: search fully
    double budget = timeBudget(timeout_match, timeout_turn, time_left, 0.0);
    if (budget < 0.0) budget = 0.0;
    return search_start + static_cast<int64_t>(budget * 1000.0) - TIME_LIMIT_SLACK_MS;
}

bool threatWin(const Position& pos, Score v) { return !pos.threat_timed_out && v > WIN_THRESHOLD; }

}  // namespace

double timeBudget(double match, double turn, double left, double spent) {
    double base;
    if (match <= 0.0)
        base = turn;
    else if (left > 0.15 * match)
        base = match / 24;
    else
        base = left * 0.02;
    return (base < turn ? base : turn) - spent - RESERVE_SECONDS;
}

void sortRootResults(Position& pos) { stableSortByScore(pos.root_results, pos.root_result_count); }

Cell chooseMove(Position& pos) {
    const Colour engine = params.engine_colour;
    const Colour other = opp(engine);
    // 1.
    search_start = clockMs() - pre_request_ms;
    pre_request_ms = 0;
    CellList& list = pos.move_list[pos.ply];
    clear(list);
    // 2. Empty board: the centre.
    if (pos.ply == 0) return pos.size == 20 ? 210 : 112;
    // 3. A five, the block of an open four, or an open four of our own.
    if (findForcedMove(pos, engine)) return front(list);
    // 4. A lone reply needs no search.
    orderRootMoves(pos);
    if (list.count <= 1) return firstOf(pos, list);

    // 5-6. Our own forced wins. threat_move starts on a listed cell: a root
    // that is already won returns at once without writing it, and a search
    // writes only cells it tried, so the answer is always an empty cell.
    Cell threat_move = front(list);
    armThreatDeadline(pos, threatDeadline());
    Score v = searchVcf(pos, params.vcf_depth, engine, engine, threat_move, -SCORE_INF, SCORE_INF, true);
    if (threatWin(pos, v)) {
        std::fprintf(message_out, "MESSAGE %s VCF!\n", colourName(engine));
        return threat_move;
    }
    threat_move = front(list);
    v = searchVct(pos, params.vct_depth, engine, engine, threat_move, -SCORE_INF, SCORE_INF, true);
    if (threatWin(pos, v)) {
        std::fprintf(message_out, "MESSAGE %s VCT!\n", colourName(engine));
        return threat_move;
    }

    // 7. Drop the moves after which the opponent wins by VCT, unless all do.
    CellList kept = list;
    Cell scratch = NONE16;
    FOR_EACH_CELL(m, list) {
        makeMove(pos, m, engine);
        const Score reply = searchVct(pos, params.vct_depth - 2, other, other, scratch, -SCORE_INF, SCORE_INF, true);
        if (threatWin(pos, reply)) remove(kept, m);
        unmakeMove(pos);
    }
    if (kept.count > 0)
        list = kept;
    else
        std::fprintf(message_out, "MESSAGE %s VCT!\n", colourName(other));
    armThreatDeadline(pos, NO_DEADLINE);

    // 8. Time budget: what the settings allow, less what is spent and a reserve.
    const double time_budget =
        timeBudget(timeout_match, timeout_turn, time_left, static_cast<double>(clockMs() - search_start) * 0.001);
    if (time_budget <= 0.0) return firstOf(pos, list);

    // 9. Iterative deepening, every root move searched again each time, best
    // first by the previous iteration's scores.
    search_start = clockMs();
    pos.search_aborted = 0;
    pos.root_result_count = 0;  // results of an earlier decision are never used
    Cell best = firstOf(pos, list);
    int d = params.start_depth;
    while (d <= params.max_depth) {
        Cell out = NONE16;
        alphaBeta(pos, d, engine, out, -SCORE_INF, SCORE_INF, true, time_budget);
        if (pos.root_result_count == 0) break;
        sortRootResults(pos);
        best = pos.root_results[0].cell;
        clear(list);
        for (int i = 0; i < pos.root_result_count; ++i) pushBack(list, pos.root_results[i].cell);
        if (static_cast<double>(clockMs() - search_start) > time_budget * 500.0) break;
        d += 2;
    }
    // 10.
    std::fprintf(message_out, "MESSAGE Alpha-Beta search %d ply\n", d < params.max_depth ? d : params.max_depth);
    return best;
}
