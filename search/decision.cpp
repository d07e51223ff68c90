// chooseMove and the time budget.
#include "search/decision.h"

#include "patterns/move_making.h"
#include "position/position.h"
#include "search/alpha_beta.h"
#include "search/hash_table.h"
#include "search/move_generation.h"
#include "search/parallel_search.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"
#include "search/strong/strong_search.h"
#include "threats/outcome.h"
#include "threats/renju_foul.h"
#include "threats/search_clock.h"
#include "threats/sound_threats.h"
#include "threats/vcf.h"
#include "threats/vct.h"
#include "position/zobrist.h"

FILE* message_out = stdout;

namespace {

constexpr double RESERVE_SECONDS = 0.1;
// The strong search gives back this much of the reserve under a time limit:
// it reads the clock every CLOCK_CHECK_INTERVAL nodes, threat searches too, so
// the rest covers the time it takes to stop and answer, even on a loaded
// machine, while the deeper iterations it buys are worth having.
constexpr double STRONG_RESERVE_RETURNED = 0.05;
// The alpha-beta budget of a decision bounded by nodes or depth only.
constexpr double NO_TIME_LIMIT = 1e9;

// Black is the colour that moved first, whatever the manager's numbering
// (BOARD gives the engine's own stones colour 1); as first built, colour 1.
const char* colourName(const Position& pos, Colour c) {
    const Colour black = limits.sound_threats ? pos.first_colour : 1;
    return c == black ? "Black" : "White";
}

// What to answer when no stage produced a cell: the first candidate, or the
// first empty cell when there is none.
Cell fallbackCell(Position& pos) {
    const Cell first = front(pos.candidates);
    if (first < MAX_CELLS) return first;
    for (int c = 0; c < pos.size * pos.size; ++c)
        if (pos.board[c] == 0) return static_cast<Cell>(c);
    return 0;
}

Cell firstOf(Position& pos, const CellList& list) {
    const Cell c = front(list);
    return c < MAX_CELLS ? c : fallbackCell(pos);
}

// The first cell that is no foul for the first player: in the decision's
// root order, then among the candidates, then anywhere; the given cell when
// every empty cell is a foul.
Cell firstNonFoul(const Position& pos, Cell foul) {
    FOR_EACH_CELL(c, pos.move_list[pos.ply]) {
        if (pos.board[c] == 0 && !isRenjuFoul(pos, c)) return c;
    }
    FOR_EACH_CELL(c, pos.candidates) {
        if (pos.board[c] == 0 && !isRenjuFoul(pos, c)) return c;
    }
    for (int c = 0; c < pos.size * pos.size; ++c)
        if (pos.board[c] == 0 && !isRenjuFoul(pos, static_cast<Cell>(c))) return static_cast<Cell>(c);
    return foul;
}

bool timeLimited() { return time_limits_given || timeout_turn > 0.0 || timeout_match > 0.0; }

// Less than ROOT_ORDERING_MS left before the manager's own limit, counted
// from the request: the turn, or what is left of the match when less.
constexpr double ROOT_ORDERING_MS = 50.0;
bool nearlyOutOfTime() {
    if (!timeLimited()) return false;
    double limit = timeout_turn;
    if (timeout_match > 0.0 && time_left < limit) limit = time_left;
    return limit * 1000.0 - static_cast<double>(clockMs() - search_start) < ROOT_ORDERING_MS;
}

// The threat searches run before the budget is known to the alpha-beta
// search, so under a time limit they stop where the alpha-beta search would
// have to: at the budget counted from the start of the decision.
int64_t threatDeadline() {
    if (!timeLimited()) return NO_DEADLINE;  // no limit given: search fully
    double budget = timeBudget(timeout_match, timeout_turn, time_left, 0.0);
    if (budget < 0.0) budget = 0.0;
    return search_start + static_cast<int64_t>(budget * 1000.0) - TIME_LIMIT_SLACK_MS;
}

// The deadline of the search that follows a win announced a move ago: the
// turn, or a quarter of what is left of the match when less, rather than the
// match's even share. Late in a match the share can be nothing at all, and a
// proven win ends the game in a few moves, each taking a quarter at most.
int64_t announcedWinDeadline() {
    if (!timeLimited()) return NO_DEADLINE;
    double limit = timeout_turn;
    if (timeout_match > 0.0 && time_left / 4 < limit) limit = time_left / 4;
    double budget = limit - RESERVE_SECONDS;
    if (budget < 0.0) budget = 0.0;
    return search_start + static_cast<int64_t>(budget * 1000.0) - TIME_LIMIT_SLACK_MS;
}

// list without the moves whose loses flag is raised, in list's order.
CellList dropLosing(const CellList& list, const bool* loses) {
    CellList kept = list;
    int index = 0;
    FOR_EACH_CELL(m, list) {
        if (loses[index++]) remove(kept, m);
    }
    return kept;
}

bool threatWin(const Position& pos, Score v) { return !pos.threat_timed_out && v > WIN_THRESHOLD; }

// The forced win the last decision announced, kept for the next one: the
// position after the move it played (by key, stone count, rule and board),
// and which search proved it. Whatever the opponent has answered since, the
// win is still there: the sound searches proved it against every answer,
// and an answer they did not try loses sooner.
struct AnnouncedWin {
    bool valid = false;
    bool by_vct = false;
    uint64_t key_after = 0;
    uint16_t ply_after = 0, rule = 0, size = 0;
    Colour engine = 0;
};
AnnouncedWin announced;

void noteAnnouncedWin(const Position& pos, Colour engine, bool by_vct, Cell move) {
    announced = {true,
                 by_vct,
                 pos.hash ^ ZobristKeys[engine][move],
                 static_cast<uint16_t>(pos.ply + 1),
                 pos.rule,
                 pos.size,
                 engine};
}

// Whether pos follows the win announced a decision ago (the move played and
// one answer), and by_vct: which search proved it. The record serves one
// decision. Only the sound searches announce a win that every answer leaves
// standing.
bool followsAnnouncedWin(const Position& pos, Colour engine, bool& by_vct) {
    const AnnouncedWin a = announced;
    announced.valid = false;
    by_vct = a.by_vct;
    if (!a.valid || !limits.sound_threats || pos.ply != a.ply_after + 1 || pos.rule != a.rule ||
        pos.size != a.size || engine != a.engine)
        return false;
    const Cell answer = back(pos.played);
    return answer < MAX_CELLS && pos.hash == (a.key_after ^ ZobristKeys[opp(engine)][answer]);
}

// The principal variation of the finished iteration, read from the table
// after the root's best move: it stops at an empty entry, at a cell that is
// not free (a stale or repeated entry) and at a decided position.
void writeVariation(Position& pos, Cell best, Colour side, char* out, size_t room) {
    size_t used = 0;
    int made = 0;
    for (Cell m = best; m < pos.size * pos.size && pos.board[m] == 0; m = hashMove(pos)) {
        const int n = std::snprintf(out + used, room - used, " %d,%d", m % pos.size, m / pos.size);
        if (n < 0 || static_cast<size_t>(n) >= room - used) break;
        used += static_cast<size_t>(n);
        makeMove(pos, m, side);
        ++made;
        side = opp(side);
        uint16_t distance = 0;
        if (checkOutcome(pos, side, distance) != OUTCOME_NONE) break;
    }
    for (int i = 0; i < made; ++i) unmakeMove(pos);
}

// One analysis line per finished iteration (INFO show_detail 1).
// helper_nodes: those of the other threads.
void writeIterationDetail(Position& pos, int depth, int64_t decision_start, uint64_t helper_nodes) {
    const int64_t elapsed = clockMs() - decision_start;
    const uint64_t nodes = pos.nodes + helper_nodes;
    const uint64_t nps = elapsed > 0 ? nodes * 1000 / static_cast<uint64_t>(elapsed) : nodes * 1000;
    char variation[MAX_CELLS * 6];
    variation[0] = '\0';
    writeVariation(pos, pos.root_results[0].cell, params.engine_colour, variation, sizeof variation);
    std::fprintf(message_out, "MESSAGE depth %d score %d nodes %llu nps %llu time %lld pv%s\n", depth,
                 pos.root_results[0].score, static_cast<unsigned long long>(nodes),
                 static_cast<unsigned long long>(nps), static_cast<long long>(elapsed), variation);
    // An analysis GUI shows each line as the search goes, not with the move.
    std::fflush(message_out);
}

Cell decide(Position& pos) {
    const Colour engine = params.engine_colour;
    const Colour other = opp(engine);
    CellList& list = pos.move_list[pos.ply];
    clear(list);
    // 2. Empty board: the centre.
    if (pos.ply == 0) return pos.size == 20 ? 210 : 112;
    // 3. A five, the block of an open four, or an open four of our own.
    if (findForcedMove(pos, engine)) return front(list);
    // The threat stages below are shared out among the threads (one under a
    // node limit). The helpers are woken now, to be up by then.
    const uint32_t threads = searchThreads();
    if (threads > 1) wakeSearchThreads();
    // 4. The root moves, best first; a lone reply needs no search. The two-ply
    // ordering takes milliseconds on a crowded board: when the manager's own
    // limit is about to pass, the one-ply ordering of an inner node serves.
    if (nearlyOutOfTime())
        generateMoves(pos, engine);
    else
        orderRootMoves(pos);
    if (list.count <= 1) return firstOf(pos, list);

    // 5-6. Our own forced wins. threat_move starts on a listed cell: a root
    // that is already won returns at once without writing it, and a search
    // writes only cells it tried, so the answer is always an empty cell.
    Cell threat_move = front(list);
    // Under a time limit the win announced a move ago, when the game follows
    // it, gets the time it needs (announcedWinDeadline) in the search that
    // proved it, and an announced VCT is searched before the VCF: a proven
    // win must not be dropped because the budget ran out. If that search is
    // cut short after all, the stages after it get what is left of the
    // budget. Without a limit the stages find the win as they are.
    bool by_vct = false;
    const bool follows = followsAnnouncedWin(pos, engine, by_vct) && timeLimited();
    if (follows && by_vct) {
        armThreatDeadline(pos, announcedWinDeadline());
        const Score won = findOwnVct(pos, engine, threads, threat_move);
        if (threatWin(pos, won)) {
            std::fprintf(message_out, "MESSAGE %s VCT!\n", colourName(pos, engine));
            noteAnnouncedWin(pos, engine, true, threat_move);
            return threat_move;
        }
        threat_move = front(list);
    }
    const bool vcf_follows = follows && !by_vct;
    armThreatDeadline(pos, vcf_follows ? announcedWinDeadline() : threatDeadline());
    Score v = searchVcf(pos, params.vcf_depth, engine, engine, threat_move, -SCORE_INF, SCORE_INF, true);
    if (threatWin(pos, v)) {
        std::fprintf(message_out, "MESSAGE %s VCF!\n", colourName(pos, engine));
        noteAnnouncedWin(pos, engine, false, threat_move);
        return threat_move;
    }
    if (vcf_follows) armThreatDeadline(pos, threatDeadline());
    // With them, 7: the tests of the moves after which the opponent wins by
    // VCT.
    threat_move = front(list);
    bool loses[MAX_CELLS];
    if (limits.sound_threats) {
        v = findOwnVct(pos, engine, threads, threat_move);
        if (threatWin(pos, v)) {
            std::fprintf(message_out, "MESSAGE %s VCT!\n", colourName(pos, engine));
            noteAnnouncedWin(pos, engine, true, threat_move);
            return threat_move;
        }
        // The tests only prune root moves: a win they find in error drops a
        // move, one they miss loses the game. So they keep the first
        // searches, wider and cheaper than the sound ones.
        sound_threats = false;
        findOpponentVcts(pos, list, engine, threads, loses);
        sound_threats = true;
    } else {
        v = searchRootThreats(pos, true, &list, engine, threads, threat_move, loses);
        if (threatWin(pos, v)) {
            std::fprintf(message_out, "MESSAGE %s VCT!\n", colourName(pos, engine));
            return threat_move;
        }
    }

    // 7. Drop the moves after which the opponent wins by VCT, unless all do.
    CellList kept = dropLosing(list, loses);
    if (kept.count == 0 && limits.sound_threats) {
        // Every move seems to lose: the sound searches decide which do, and
        // the opponent's win is announced only when they prove it after
        // every move; the moves they do not prove lost stay.
        findOpponentVcts(pos, list, engine, threads, loses);
        kept = dropLosing(list, loses);
    }
    if (kept.count > 0)
        list = kept;
    else
        std::fprintf(message_out, "MESSAGE %s VCT!\n", colourName(pos, other));
    armThreatDeadline(pos, NO_DEADLINE);

    // 8. Time budget: what the settings allow, less what is spent and a
    // reserve. Without time settings the alpha-beta search runs only when a
    // depth or node limit bounds it.
    double time_budget;
    if (timeLimited()) {
        time_budget = timeBudget(timeout_match, timeout_turn, time_left,
                                 static_cast<double>(clockMs() - search_start) * 0.001);
        if (time_budget <= 0.0) return firstOf(pos, list);
    } else if (limits.max_depth > 0 || limits.max_nodes > 0) {
        time_budget = NO_TIME_LIMIT;
    } else {
        return firstOf(pos, list);
    }

    if (limits.search_profile == SEARCH_PROFILE_STRONG)
        return strongDeepening(pos, timeLimited() ? time_budget + STRONG_RESERVE_RETURNED : time_budget);

    // 9. Iterative deepening, every root move searched again each time, best
    // first by the previous iteration's scores. A depth limit below the first
    // depth makes one iteration at that depth.
    const int first_depth = params.start_depth;
    const bool depth_limited = limits.max_depth > 0 && limits.max_depth < params.max_depth;
    const int last_depth = depth_limited ? static_cast<int>(limits.max_depth) : params.max_depth;
    const int64_t decision_start = search_start;
    search_start = clockMs();
    pos.search_aborted = 0;
    pos.root_result_count = 0;  // results of an earlier decision are never used
    Cell best = firstOf(pos, list);
    int d = depth_limited && last_depth < first_depth ? last_depth : first_depth;
    int reached = d < last_depth ? d : last_depth;
    // With threads the helpers search beside this thread (parallel_search.h).
    static ParallelSearch parallel;
    const bool helped = threads > 1 && startParallelSearch(parallel, pos, threads, d, last_depth, time_budget);
    int completed = 0;  // the deepest iteration this thread finished
    while (d <= last_depth) {
        reached = d;
        if (helped) noteMainDepth(parallel, d);
        Cell out = NONE16;
        alphaBeta(pos, d, engine, out, -SCORE_INF, SCORE_INF, true, time_budget);
        if (pos.root_result_count == 0) break;
        sortRootResults(pos);
        best = pos.root_results[0].cell;
        clear(list);
        for (int i = 0; i < pos.root_result_count; ++i) pushBack(list, pos.root_results[i].cell);
        // An abandoned iteration ends the deepening: the budget is spent.
        if (pos.search_aborted) break;
        completed = d;
        if (limits.show_detail) writeIterationDetail(pos, d, decision_start, helped ? helperNodes(parallel) : 0);
        if (static_cast<double>(clockMs() - search_start) > time_budget * 500.0) break;
        d += 2;
    }
    if (helped) {
        stopParallelSearch(parallel);
        // A helper's finished iteration deeper than any of this thread's.
        if (parallel.best_depth > completed && parallel.best_depth >= reached) {
            best = parallel.best_cell;
            reached = parallel.best_depth;
        }
    }
    // 10.
    std::fprintf(message_out, "MESSAGE Alpha-Beta search %d ply\n", reached);
    return best;
}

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

Cell chooseMove(Position& pos, int64_t request_ms) {
    // 1. The budget runs from the moment the request arrived, and the node
    // limit counts every node of every search of the decision.
    search_start = request_ms == REQUEST_NOW ? clockMs() : request_ms;
    sound_threats = limits.sound_threats;
    pos.nodes = 0;
    pos.node_limit = limits.max_nodes > 0 ? limits.max_nodes : UINT64_MAX;
    Cell move = decide(pos);
    pos.node_limit = UINT64_MAX;
    // 11. Under Renju a foul loses at once, and the counters behind the
    // stages can miss one: the exact test has the last word, and any other
    // move at least leaves the opponent the chance to go wrong.
    if (pos.rule == 4 && params.engine_colour == pos.first_colour && isRenjuFoul(pos, move)) move = firstNonFoul(pos, move);
    return move;
}
