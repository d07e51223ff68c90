// The threat searches at the root, sequential or shared out among threads:
// the engine's own VCT and the opponent-VCT test after each root move.
#include "search/root_threat_checks.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "patterns/line_patterns.h"
#include "position/move_making.h"
#include "position/thread_burst.h"
#include "search/search_settings.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"
#include "threats/threat_moves.h"
#include "threats/vct.h"

namespace {

// What one root move of the engine's own VCT gave, searched with the
// alpha the sequential loop is guessed to have at it.
struct VctTrial {
    Score alpha;
    Score score;
    uint64_t nodes;
    bool timed_out;
};

// One stage of root searches, on the caller (participant 0) and on every
// helper h (participant h + 1): the indices 0 .. own_count - 1 are the own
// VCT's root moves, the ones after them the opponent-VCT tests. All but the
// atomics are written by the caller before it wakes the helpers and only
// read while they work; next hands out the indices, and each index's result
// is written by the one thread that took it.
struct Stage {
    Colour engine;
    int helpers;
    int own_count;
    int count;
    const Cell* own_cells;
    VctTrial* trials;
    const Cell* reply_cells;  // the engine's moves the opponent-VCT tests follow
    bool* loses;
    std::atomic<int> next;
    std::atomic<uint64_t> reply_nodes;  // of the opponent-VCT tests
    // The lowest own index found to win, and for each participant the index
    // it searches and the flag its position's abandon points to.
    std::atomic<int> first_win;
    std::atomic<int> current[MAX_SEARCH_THREADS];
    std::atomic<bool> abandon[MAX_SEARCH_THREADS];
};

constexpr int MAX_HELPERS = static_cast<int>(MAX_SEARCH_THREADS) - 1;

struct Helper {
    LongThread thread;
    std::unique_ptr<Position> position;
    int index;
    uint64_t first_stage;  // the first stage number it may work on
};

// The helper threads, started when the thread count is set and kept asleep
// between stages. What the threads share: the stage, the fields below under
// the mutex, and what the searches only read (the line tables, the
// parameters) or poll (the stop request). Each helper searches only its own
// position, which the caller fills in before the wake and does not touch
// again until the helper has reported under the mutex; the caller searches
// the game's position.
struct Pool {
    Helper helpers[MAX_HELPERS];
    int running = 0;  // helpers 0 .. running - 1 have a thread
    std::mutex mutex;
    std::condition_variable wake;      // a new stage, or quit
    std::condition_variable finished;  // a helper has finished its stage
    uint64_t stage_number = 0;
    int stage_helpers = 0;  // helpers 0 .. stage_helpers - 1 work on the stage
    int helpers_done = 0;
    bool quit = false;
    Stage* stage = nullptr;

    ~Pool() { stopThreads(); }
    void stopThreads();
    void startThreads(int count);
    void serve(Helper& helper);
};

Pool pool;

// The opponent-VCT test after engine plays cell. A budget spent stays spent
// for the tests after it on the same position, as in the sequential order.
bool opponentWinsAfter(Position& pos, Cell cell, Colour engine) {
    const Colour other = opp(engine);
    Cell scratch = NONE16;
    makeMove(pos, cell, engine);
    const Score reply = searchVct(pos, params.vct_depth - 2, other, other, scratch, -SCORE_INF, SCORE_INF, true);
    unmakeMove(pos);
    return !pos.threat_timed_out && reply > WIN_THRESHOLD;
}

void searchStage(Position& pos, Stage& s, int participant);

void Pool::stopThreads() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    wake.notify_all();
    for (int h = 0; h < running; ++h) joinLongThread(helpers[h].thread);
    running = 0;
    quit = false;
}

// Starts count helpers, fewer when the system gives no more threads; the
// positions of helpers beyond count are freed.
void Pool::startThreads(int count) {
    for (int h = 0; h < MAX_HELPERS; ++h) {
        Helper& helper = helpers[h];
        if (h < count && running == h) {
            if (!helper.position) helper.position = std::make_unique<Position>();
            helper.index = h;
            helper.first_stage = stage_number + 1;
            auto work = [](void* context) { pool.serve(*static_cast<Helper*>(context)); };
            if (startLongThread(helper.thread, work, &helper)) {
                ++running;
                continue;
            }
        }
        helper.position.reset();
    }
}

void Pool::serve(Helper& helper) {
    Position& mine = *helper.position;
    uint64_t seen = helper.first_stage - 1;
    for (;;) {
        Stage* s;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return quit || stage_number != seen; });
            if (quit) return;
            seen = stage_number;
            // A helper left out may wake after the stage is over: it must
            // not touch it.
            if (helper.index >= stage_helpers) continue;
            s = stage;
        }
        searchStage(mine, *s, helper.index + 1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++helpers_done;
        }
        finished.notify_one();
    }
}

// The helpers a stage of count root moves gets with threads threads.
int helpersFor(uint32_t threads, int count) {
    int helpers = static_cast<int>(threads) - 1;
    if (helpers > pool.running) helpers = pool.running;
    if (helpers > count - 1) helpers = count - 1;
    return helpers;
}

// Runs s on the caller and s.helpers helpers, each helper from a copy of pos
// taken before the caller's own part changes it.
void runStage(Position& pos, Stage& s) {
    for (int h = 0; h < s.helpers; ++h) {
        Position& mine = *pool.helpers[h].position;
        copySearchRoot(mine, pos);
        mine.abandon = &s.abandon[h + 1];
    }
    pos.abandon = &s.abandon[0];
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stage = &s;
        pool.stage_helpers = s.helpers;
        pool.helpers_done = 0;
        ++pool.stage_number;
    }
    pool.wake.notify_all();
    searchStage(pos, s, 0);
    pos.abandon = nullptr;
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait(lock, [&] { return pool.helpers_done == s.helpers; });
}

// The root loop raises alpha from -SCORE_INF to the best score so far; a
// root move that wins no game scores 0 or a loss, mostly 0. So every move
// but the first is searched with alpha 0, and the moves whose alpha turns
// out otherwise are searched again in order.
constexpr Score GUESSED_ALPHA = 0;

Score vctTrial(Position& pos, const Stage& s, int i, Score alpha) {
    Cell scratch = NONE16;
    makeMove(pos, s.own_cells[i], s.engine);
    const Score v = -searchVct(pos, params.vct_depth - 1, s.engine, opp(s.engine), scratch, -SCORE_INF, -alpha, false);
    unmakeMove(pos);
    return v;
}

// A win found at index i: no index after it is needed any more, and the
// participants searching one abandon it. A participant publishes its index
// before it reads first_win, and first_win is lowered before the indices are
// read (all in one order, seq_cst), so a participant either sees the win and
// stops or is seen and abandoned. A flag raised for an older index of a
// participant can only hit a later one, also after i.
void lowerFirstWin(Stage& s, int i) {
    int won = s.first_win.load();
    while (i < won && !s.first_win.compare_exchange_weak(won, i)) {
    }
    for (int p = 0; p <= s.helpers; ++p)
        if (s.current[p].load() > i) s.abandon[p].store(true);
}

// The stage's searches at indices taken from next, until an index after an
// own win comes up: an own VCT trial from a clean budget flag, or an
// opponent-VCT test.
void searchStage(Position& pos, Stage& s, int participant) {
    for (int i; (i = s.next.fetch_add(1, std::memory_order_relaxed)) < s.count;) {
        s.current[participant].store(i);
        s.abandon[participant].store(false);
        if (i > s.first_win.load()) break;
        const uint64_t before = pos.nodes;
        if (i >= s.own_count) {
            const int k = i - s.own_count;
            s.loses[k] = opponentWinsAfter(pos, s.reply_cells[k], s.engine);
            s.reply_nodes.fetch_add(pos.nodes - before, std::memory_order_relaxed);
            continue;
        }
        VctTrial& t = s.trials[i];
        t.alpha = i == 0 ? -SCORE_INF : GUESSED_ALPHA;
        pos.threat_timed_out = 0;
        t.score = vctTrial(pos, s, i, t.alpha);
        t.nodes = pos.nodes - before;
        // An abandoned search also ends as timed out, but only after a win.
        t.timed_out = pos.threat_timed_out != 0;
        if (!t.timed_out && t.score > WIN_THRESHOLD) lowerFirstWin(s, i);
    }
}

// The sequential root loop of the own VCT over the trials: the nodes of the
// moves it searches, the first win, and the budget spent where it would be.
Score ownVctInOrder(Position& pos, Stage& s, Cell& best_move) {
    Score alpha = -SCORE_INF;
    for (int i = 0; i < s.own_count; ++i) {
        const VctTrial& t = s.trials[i];
        Score v;
        if (t.alpha == alpha) {
            v = t.score;
            pos.nodes += t.nodes;
            pos.threat_timed_out = t.timed_out;
        } else {
            v = vctTrial(pos, s, i, alpha);
        }
        if (pos.threat_timed_out) return alpha;
        if (v > alpha) {
            alpha = v;
            best_move = s.own_cells[i];
        }
        if (alpha > WIN_THRESHOLD) break;
    }
    return alpha;
}

int listedCells(const CellList& list, Cell* cells) {
    int count = 0;
    FOR_EACH_CELL(m, list) cells[count++] = m;
    return count;
}

}  // namespace

uint32_t prepareSearchThreads(uint32_t threads) {
    if (threads < 1) threads = 1;
    if (threads > MAX_SEARCH_THREADS) threads = MAX_SEARCH_THREADS;
    const int helpers = static_cast<int>(threads) - 1;
    if (pool.running != helpers) {
        pool.stopThreads();
        pool.startThreads(helpers);
    }
    return static_cast<uint32_t>(pool.running) + 1;
}

size_t searchThreadBytes() {
    return static_cast<size_t>(pool.running) * (sizeof(Position) + LONG_THREAD_STACK_BYTES);
}

Score searchRootThreats(Position& pos, bool own_vct, const CellList* replies, Colour engine, uint32_t threads,
                        Cell& best_move, bool* loses) {
    const int depth = params.vct_depth;
    ThreatMoves own_moves;
    Cell reply_cells[MAX_CELLS];
    VctTrial trials[MAX_CELLS];
    Stage s{engine, 0, 0, 0, own_moves.cells, trials, reply_cells, loses, {0}, {0}, {0}, {}, {}};
    // The own VCT's root moves are shared out unless the root is decided or
    // has none (then the search returns at once).
    uint16_t distance = 0;
    if (own_vct && threads > 1 && depth > 1 && checkOutcome(pos, engine, distance) == OUTCOME_NONE) {
        listVctRootMoves(pos, engine, own_moves);
        s.own_count = own_moves.count;
    }
    const int reply_count = replies ? listedCells(*replies, reply_cells) : 0;
    s.count = s.own_count + reply_count;
    s.first_win = s.count;
    s.helpers = helpersFor(threads, s.count);
    Score v = 0;
    if (s.helpers <= 0 || (own_vct && s.own_count == 0)) {
        s.own_count = 0;
        if (own_vct) v = searchVct(pos, depth, engine, engine, best_move, -SCORE_INF, SCORE_INF, true);
        if (v > WIN_THRESHOLD && !pos.threat_timed_out) return v;
        s.count = reply_count;  // the tests alone
        s.helpers = helpersFor(threads, s.count);
        if (s.helpers <= 0) {
            for (int k = 0; k < reply_count; ++k) loses[k] = opponentWinsAfter(pos, reply_cells[k], engine);
            return v;
        }
    }

    // The root node, counted as searchVct counts it: out of budget there, the
    // own VCT and the tests after it end at once.
    if (s.own_count > 0 && threatTimeUp(pos)) {
        for (int k = 0; k < reply_count; ++k) loses[k] = false;
        return 0;
    }
    const uint64_t root_nodes = pos.nodes;
    runStage(pos, s);
    pos.nodes = root_nodes;
    if (s.own_count > 0) {
        pos.threat_timed_out = 0;
        v = ownVctInOrder(pos, s, best_move);
        if (v > WIN_THRESHOLD || pos.threat_timed_out) {
            // The tests were not needed, or in the sequential order they
            // would have found the budget spent.
            for (int k = 0; k < reply_count; ++k) loses[k] = false;
            return v;
        }
    }
    pos.nodes += s.reply_nodes.load();
    return v;
}

void findOpponentVcts(Position& pos, const CellList& moves, Colour engine, uint32_t threads, bool* loses) {
    Cell unused = NONE16;
    searchRootThreats(pos, false, &moves, engine, threads, unused, loses);
}

Score findOwnVct(Position& pos, Colour engine, uint32_t threads, Cell& best_move) {
    return searchRootThreats(pos, true, nullptr, engine, threads, best_move, nullptr);
}
