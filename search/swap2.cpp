// answerSwap2: the proposals and the choices of the Swap2 opening.
#include "search/swap2.h"

#include <cstdlib>

#include "patterns/move_making.h"
#include "search/alpha_beta.h"
#include "search/decision.h"
#include "search/move_generation.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"
#include "threats/vcf.h"

namespace {

constexpr Colour BLACK = 1;
constexpr Colour WHITE = 2;

// Proposals whose values lie within this much of the most even one's count
// as near-balanced, and the proposals vary among them: it is half the
// weight of the least pattern that means anything (a closed two), so no
// single pattern separates two values within it.
constexpr Score EVEN_MARGIN = 30;
// The second player places two stones only when the value is within this
// of even, where its sign says next to nothing; otherwise it takes the
// colour the value favours.
constexpr Score TWO_STONES_MARGIN = 10;
// The screen: every candidate placement gets a search this deep (cheap on a
// nearly empty board); the most even of them are searched deeper.
constexpr int SCREEN_DEPTH = 3;
constexpr int DEEP_CANDIDATES = 8;
// Without any time setting or limit, the deeper searches stop here.
constexpr int UNTIMED_DEPTH = 4;
// The fourth and fifth stones of a proposal come from the best first moves
// of each colour by the one-ply ordering.
constexpr int FOURTH_STONES = 8;
constexpr int FIFTH_STONES = 6;
// The screen takes at most this share of a proposal's time.
constexpr double SCREEN_SHARE = 0.4;
// The second player's colour search takes this share of its time; a
// proposal of two stones has the rest.
constexpr double CHOICE_SHARE = 0.4;
constexpr double NO_TIME_LIMIT = 1e9;  // a budget that bounds nodes only

uint32_t proposals_made = 0;

// How far an answer may search: its deadline (NO_DEADLINE: none) and its
// deepest alpha-beta iteration.
struct Bounds {
    int64_t deadline;
    int max_depth;
};

bool timeLimited() { return time_limits_given || timeout_turn > 0.0 || timeout_match > 0.0; }

Bounds answerBounds(int64_t request_ms) {
    if (!timeLimited()) {
        const bool limited = limits.max_depth > 0 || limits.max_nodes > 0;
        const int depth = limits.max_depth > 0 ? static_cast<int>(limits.max_depth)
                          : limited            ? params.max_depth
                                               : UNTIMED_DEPTH;
        return {NO_DEADLINE, depth};
    }
    // The budget of a move, counted from the request.
    const int64_t now = clockMs();
    double budget = timeBudget(timeout_match, timeout_turn, time_left, static_cast<double>(now - request_ms) * 0.001);
    if (budget < 0.0) budget = 0.0;
    const int depth = limits.max_depth > 0 ? static_cast<int>(limits.max_depth) : params.max_depth;
    return {now + static_cast<int64_t>(budget * 1000.0) - TIME_LIMIT_SLACK_MS, depth};
}

// The first part of the time left before deadline, as a deadline.
int64_t shareOf(int64_t deadline, double share) {
    if (deadline == NO_DEADLINE) return NO_DEADLINE;
    const int64_t now = clockMs();
    return deadline <= now ? deadline : now + static_cast<int64_t>(static_cast<double>(deadline - now) * share);
}

// Whether an iteration one ply deeper is likely to finish by the deadline:
// each ply has taken the last one's time times the ratio between the last
// two, and at least twice it. An iteration cut short is wasted, and values
// are only compared at depths finished.
struct Pace {
    int64_t started = clockMs();
    int64_t last_ms = 0, before_ms = 0;

    void finished() {
        const int64_t now = clockMs();
        before_ms = last_ms;
        last_ms = now - started;
        started = now;
    }
    bool roomForNext(int64_t deadline) const {
        if (deadline == NO_DEADLINE) return true;
        int64_t growth = before_ms > 0 ? (last_ms + before_ms - 1) / before_ms : 2;
        if (growth < 2) growth = 2;
        return clockMs() + last_ms * growth <= deadline;
    }
};

// The move for side where checkOutcome has decided the game: the forced
// move when there is one, else the first candidate.
Cell decidedMove(Position& pos, Colour side) {
    clear(pos.move_list[pos.ply]);
    if (findForcedMove(pos, side)) return front(pos.move_list[pos.ply]);
    return front(pos.candidates);
}

// One alpha-beta iteration of the given depth for side, to move on pos.
// False when the deadline, the node limit or a stop request cut it short.
// timed = false: unbounded (for the cheap screen).
bool searchOnce(Position& pos, Colour side, int depth, int64_t deadline, bool timed, Score& value, Cell& best) {
    params.engine_colour = side;
    uint16_t distance = 0;
    const uint16_t w = checkOutcome(pos, side, distance);
    if (w != OUTCOME_NONE) {
        value = outcomeScore(w, side, distance, pos.ply);
        best = decidedMove(pos, side);
        return true;
    }
    orderRootMoves(pos);
    if (pos.move_list[pos.ply].count == 0) {
        value = 0;
        best = front(pos.candidates);
        return true;
    }
    search_start = clockMs();
    double budget = 0.0;
    if (timed) {
        if (deadline != NO_DEADLINE && deadline <= search_start) return false;
        budget = deadline == NO_DEADLINE ? NO_TIME_LIMIT
                                         : static_cast<double>(deadline - search_start + TIME_LIMIT_SLACK_MS) * 0.001;
    }
    pos.search_aborted = 0;
    pos.root_result_count = 0;
    Cell out = NONE16;
    const Score v = alphaBeta(pos, depth, side, out, -SCORE_INF, SCORE_INF, true, budget);
    if (pos.search_aborted || pos.root_result_count == 0) return false;
    sortRootResults(pos);
    value = v;
    best = pos.root_results[0].cell;
    return true;
}

// Whether attacker, were it to move, wins by VCF or VCT; timed_out: the
// deadline or the node limit cut the searches short (no win found).
bool threatWin(Position& pos, Colour attacker, int64_t deadline, Cell& move, bool& timed_out) {
    armThreatDeadline(pos, deadline);
    move = front(pos.candidates);
    Score v = searchVcf(pos, params.vcf_depth, attacker, attacker, move, -SCORE_INF, SCORE_INF, true);
    if (!pos.threat_timed_out && v <= WIN_THRESHOLD) v = findOwnVct(pos, attacker, 1, move);
    timed_out = pos.threat_timed_out != 0;
    armThreatDeadline(pos, NO_DEADLINE);
    return !timed_out && v > WIN_THRESHOLD;
}

// The evaluation counts the stones on the board but not the move to come:
// an iteration that ends after the opponent's move sees it a stone ahead,
// one that ends after the side's own move sees the stones level and the
// opponent's move still to come. Iterations of two consecutive depths err
// the two ways, and a value for choosing a colour is their mean.
Score evenValue(Score before, Score last) {
    if (last > WIN_THRESHOLD || last < -WIN_THRESHOLD) return last;
    return (before + last) / 2;
}

// The value of pos for side, to move, and its best move: a forced win by
// the threat searches, else iterative deepening within the bounds.
struct Judgement {
    Score value;
    Cell best;
    int depth;  // of the deepest iteration behind the value
};

Judgement judge(Position& pos, Colour side, int64_t deadline, int max_depth) {
    Judgement j{0, front(pos.candidates), SCREEN_DEPTH};
    bool timed_out = false;
    Cell move = NONE16;
    if (threatWin(pos, side, deadline, move, timed_out)) return {WIN_SCORE - pos.ply, move, 0};
    // The screen's depths always finish: an answer has a value even when no
    // time is left.
    Score last = 0, before = 0;
    searchOnce(pos, side, SCREEN_DEPTH - 1, deadline, false, before, j.best);
    searchOnce(pos, side, SCREEN_DEPTH, deadline, false, last, j.best);
    Pace pace;
    for (int d = SCREEN_DEPTH + 1; d <= max_depth && pace.roomForNext(deadline); ++d) {
        Score v = 0;
        Cell best = NONE16;
        if (!searchOnce(pos, side, d, deadline, true, v, best)) break;
        before = last;
        last = v;
        j.best = best;
        j.depth = d;
        pace.finished();
    }
    j.value = evenValue(before, last);
    return j;
}

// ---------------------------------------------------------------------------
// Proposals

// Up to three stones a proposal adds, in the order placed.
struct Placement {
    Cell cells[3];
    int count;
    Score value;    // for the side to move after them (evenValue)
    Score deepest;  // the deepest iteration's value, which value came from
};

constexpr int MAX_PLACEMENTS = 512;

// The eight symmetries of the square board: s & 1 mirrors the columns,
// s & 2 the rows, s & 4 swaps the two.
Cell mirrored(Cell c, int s, int size) {
    int x = c % size, y = c / size;
    if (s & 1) x = size - 1 - x;
    if (s & 2) y = size - 1 - y;
    if (s & 4) {
        const int t = x;
        x = y;
        y = t;
    }
    return static_cast<Cell>(y * size + x);
}

// A position as the stones of each colour, under one symmetry, sorted: two
// placements that some symmetry maps onto each other are the same opening,
// and need one search.
struct StoneKey {
    uint16_t v[8];
    int n;
};

bool lessKey(const StoneKey& a, const StoneKey& b) {
    for (int i = 0; i < a.n; ++i)
        if (a.v[i] != b.v[i]) return a.v[i] < b.v[i];
    return false;
}

StoneKey canonicalKey(const Position& pos) {
    StoneKey best{};
    for (int s = 0; s < 8; ++s) {
        StoneKey k{};
        FOR_EACH_CELL(c, pos.played) k.v[k.n++] = static_cast<uint16_t>(pos.board[c] * 1024 + mirrored(c, s, pos.size));
        for (int i = 1; i < k.n; ++i)
            for (int j = i; j > 0 && k.v[j - 1] > k.v[j]; --j) {
                const uint16_t t = k.v[j];
                k.v[j] = k.v[j - 1];
                k.v[j - 1] = t;
            }
        if (s == 0 || lessKey(k, best)) best = k;
    }
    return best;
}

struct Pool {
    Placement items[MAX_PLACEMENTS];
    StoneKey keys[MAX_PLACEMENTS];
    int count = 0;
};

Colour colourOfStone(int index) { return index % 2 == 0 ? BLACK : WHITE; }

// Adds the placement unless it repeats one by a symmetry or a cell is taken.
void addPlacement(Position& pos, Pool& pool, const Cell* cells, int count) {
    if (pool.count >= MAX_PLACEMENTS) return;
    int made = 0;
    for (; made < count && pos.board[cells[made]] == 0; ++made) makeMove(pos, cells[made], colourOfStone(pos.ply));
    const bool placed = made == count;
    StoneKey key{};
    if (placed) key = canonicalKey(pos);
    for (int i = 0; i < made; ++i) unmakeMove(pos);
    if (!placed) return;
    for (int i = 0; i < pool.count; ++i)
        if (!lessKey(pool.keys[i], key) && !lessKey(key, pool.keys[i])) return;
    Placement& p = pool.items[pool.count];
    for (int i = 0; i < count; ++i) p.cells[i] = cells[i];
    p.count = count;
    p.value = p.deepest = 0;
    pool.keys[pool.count++] = key;
}

// The first three stones: Black in the centre, White within two cells of
// it, the second Black stone within four (far enough apart, the two Black
// stones stop working together, which is how a proposal gives White its
// share).
void listOpenings(Position& pos, Pool& pool) {
    const int c = pos.size / 2;
    const Cell centre = static_cast<Cell>(c * pos.size + c);
    for (int wy = c - 2; wy <= c + 2; ++wy)
        for (int wx = c - 2; wx <= c + 2; ++wx)
            for (int by = c - 4; by <= c + 4; ++by)
                for (int bx = c - 4; bx <= c + 4; ++bx) {
                    const Cell cells[3] = {centre, static_cast<Cell>(wy * pos.size + wx),
                                           static_cast<Cell>(by * pos.size + bx)};
                    if (cells[1] != centre && cells[2] != centre && cells[1] != cells[2])
                        addPlacement(pos, pool, cells, 3);
                }
}

// The best first moves of colour by the one-ply ordering, at most max.
int orderedMoves(Position& pos, Colour colour, Cell* out, int max) {
    params.engine_colour = colour;
    orderRootMoves(pos);
    int n = 0;
    FOR_EACH_CELL(m, pos.move_list[pos.ply]) {
        if (n == max) break;
        out[n++] = m;
    }
    return n;
}

// The fourth (White) and fifth (Black) stones after the first three.
void listTwoStones(Position& pos, Pool& pool) {
    Cell fourth[FOURTH_STONES];
    const int n4 = orderedMoves(pos, WHITE, fourth, FOURTH_STONES);
    for (int i = 0; i < n4; ++i) {
        makeMove(pos, fourth[i], WHITE);
        Cell fifth[FIFTH_STONES];
        const int n5 = orderedMoves(pos, BLACK, fifth, FIFTH_STONES);
        unmakeMove(pos);
        for (int k = 0; k < n5; ++k) {
            const Cell cells[2] = {fourth[i], fifth[k]};
            addPlacement(pos, pool, cells, 2);
        }
    }
}

// Sorts by how far the value is from even, stable: the most even first.
void sortByEvenness(Placement* items, int count) {
    for (int i = 1; i < count; ++i) {
        const Placement moving = items[i];
        int j = i;
        while (j > 0 && std::abs(items[j - 1].value) > std::abs(moving.value)) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = moving;
    }
}

// The openings proposed since START, so that a match does not repeat one.
constexpr int MAX_REMEMBERED = 64;
StoneKey proposed[MAX_REMEMBERED];
int proposed_count = 0;

StoneKey keyOf(Position& pos, const Placement& p) {
    for (int k = 0; k < p.count; ++k) makeMove(pos, p.cells[k], colourOfStone(pos.ply));
    const StoneKey key = canonicalKey(pos);
    for (int k = 0; k < p.count; ++k) unmakeMove(pos);
    return key;
}

bool proposedBefore(const StoneKey& key) {
    for (int i = 0; i < proposed_count; ++i)
        if (!lessKey(proposed[i], key) && !lessKey(key, proposed[i])) return true;
    return false;
}

// Screens every placement of the pool not proposed before in the match
// (all of them when every one was) and then searches the most even ones
// deeper; leaves the pool's most even placements first, and returns how
// many of them are near-balanced, and the depth of their values. A
// placement after which either side has a forced win by the threat
// searches is dropped, unless every one is.
int rankPlacements(Position& pos, Pool& pool, int64_t deadline, int max_depth, int& depth) {
    const Colour side = colourOfStone(pos.ply + pool.items[0].count);
    const int64_t screen_deadline = shareOf(deadline, SCREEN_SHARE);
    bool fresh_left = false;
    for (int i = 0; i < pool.count; ++i) fresh_left = fresh_left || !proposedBefore(pool.keys[i]);
    int kept = 0;
    Placement fallback{};
    bool have_fallback = false;
    for (int i = 0; i < pool.count; ++i) {
        if (fresh_left && proposedBefore(pool.keys[i])) continue;
        Placement p = pool.items[i];
        for (int k = 0; k < p.count; ++k) makeMove(pos, p.cells[k], colourOfStone(pos.ply));
        bool timed_out = false, late = false;
        Cell unused = NONE16;
        uint16_t distance = 0;
        bool won = checkOutcome(pos, side, distance) != OUTCOME_NONE ||
                   threatWin(pos, side, screen_deadline, unused, timed_out);
        late = timed_out;
        if (!won && !late) won = threatWin(pos, opp(side), screen_deadline, unused, timed_out);
        late = late || timed_out;
        if (!won) {
            Score before = 0;
            searchOnce(pos, side, SCREEN_DEPTH - 1, deadline, false, before, unused);
            searchOnce(pos, side, SCREEN_DEPTH, deadline, false, p.deepest, unused);
            p.value = evenValue(before, p.deepest);
        }
        for (int k = 0; k < p.count; ++k) unmakeMove(pos);
        // The screen ran out of time: the placements screened so far serve.
        if (late && kept > 0) break;
        if (!won) pool.items[kept++] = p;
        else if (!have_fallback) fallback = p, have_fallback = true;
    }
    if (kept == 0 && have_fallback) pool.items[kept++] = fallback;
    depth = SCREEN_DEPTH;
    sortByEvenness(pool.items, kept);
    const int deep = kept < DEEP_CANDIDATES ? kept : DEEP_CANDIDATES;
    // Rounds of deeper searches, every placement one iteration deeper each
    // round: only whole rounds count, so the values compared are of the
    // same depths.
    Pace pace;
    Score values[DEEP_CANDIDATES];
    for (int d = SCREEN_DEPTH + 1; d <= max_depth && pace.roomForNext(deadline); ++d) {
        bool whole = true;
        for (int i = 0; i < deep && whole; ++i) {
            const Placement& p = pool.items[i];
            for (int k = 0; k < p.count; ++k) makeMove(pos, p.cells[k], colourOfStone(pos.ply));
            Cell unused = NONE16;
            whole = searchOnce(pos, side, d, deadline, true, values[i], unused);
            for (int k = 0; k < p.count; ++k) unmakeMove(pos);
        }
        if (!whole) break;
        pace.finished();
        depth = d;
        for (int i = 0; i < deep; ++i) {
            pool.items[i].value = evenValue(pool.items[i].deepest, values[i]);
            pool.items[i].deepest = values[i];
        }
    }
    sortByEvenness(pool.items, deep);
    int near = 1;
    while (near < deep && std::abs(pool.items[near].value) <= std::abs(pool.items[0].value) + EVEN_MARGIN) ++near;
    return near;
}

// One of the near-balanced placements, not proposed before in the match
// when there is one: the proposal counter chooses among them, and turns
// the board too.
Placement propose(Position& pos, Pool& pool, int64_t deadline, int max_depth, int& symmetry, int& depth) {
    const int near = rankPlacements(pos, pool, deadline, max_depth, depth);
    const uint32_t k = proposals_made++;
    symmetry = static_cast<int>(k % 8);
    const Placement& chosen = pool.items[k % static_cast<uint32_t>(near)];
    if (proposed_count < MAX_REMEMBERED) proposed[proposed_count++] = keyOf(pos, chosen);
    return chosen;
}

Pool pool;  // large for a stack, and used by one answer at a time

}  // namespace

void resetSwap2Proposals() {
    proposals_made = 0;
    proposed_count = 0;
}

Swap2Answer answerSwap2(Position& pos, int64_t request_ms) {
    const Colour engine_before = params.engine_colour;
    pos.nodes = 0;
    pos.node_limit = limits.max_nodes > 0 ? limits.max_nodes : UINT64_MAX;
    const Bounds bounds = answerBounds(request_ms);
    Swap2Answer answer{false, 0, {0, 0, 0}, 0, 0};
    pool.count = 0;
    if (pos.ply == 0) {
        // 1. The first three stones; the board is empty, so any of its
        // symmetries gives an opening of the same value.
        listOpenings(pos, pool);
        int symmetry = 0;
        const Placement p = propose(pos, pool, bounds.deadline, bounds.max_depth, symmetry, answer.depth);
        answer.count = 3;
        answer.value = p.value;
        for (int i = 0; i < 3; ++i) answer.cells[i] = mirrored(p.cells[i], symmetry, pos.size);
    } else if (pos.ply == 3) {
        // 2. The second player: the colour the value favours, or two more
        // stones when it is even.
        const Judgement j = judge(pos, WHITE, shareOf(bounds.deadline, CHOICE_SHARE), bounds.max_depth);
        answer.value = j.value;
        answer.depth = j.depth;
        if (j.value > TWO_STONES_MARGIN) {
            answer.count = 1;
            answer.cells[0] = j.best;
        } else if (j.value < -TWO_STONES_MARGIN) {
            answer.swap = true;
        } else {
            listTwoStones(pos, pool);
            int unused = 0;
            const Placement p = propose(pos, pool, bounds.deadline, bounds.max_depth, unused, answer.depth);
            answer.count = 2;
            answer.value = p.value;
            answer.cells[0] = p.cells[0];
            answer.cells[1] = p.cells[1];
        }
    } else {
        // 3. The first player again: White and the sixth stone when the
        // value for White, to move, is above even, else Black.
        const Judgement j = judge(pos, WHITE, bounds.deadline, bounds.max_depth);
        answer.value = j.value;
        answer.depth = j.depth;
        if (j.value > 0) {
            answer.count = 1;
            answer.cells[0] = j.best;
        } else {
            answer.swap = true;
        }
    }
    pos.node_limit = UINT64_MAX;
    params.engine_colour = engine_before;
    return answer;
}
