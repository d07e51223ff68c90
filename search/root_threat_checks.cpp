// The threat searches at the root, sequential or shared out among threads:
// the engine's own VCT and the opponent-VCT test after each root move.
#include "search/root_threat_checks.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "position/thread_burst.h"
#include "search/search_settings.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"
#include "threats/threat_moves.h"
#include "threats/vct.h"
#include "threats/vct_split.h"

namespace {

// One root VCT split over its root moves: the engine's own VCT, or the
// opponent's VCT test after one of the engine's root moves. Its root moves,
// in the order its root loop tries them, are the stage's items first ..
// first + count - 1; a root that ends before its loop has none.
struct RootSplit {
    Cell after;  // the engine's move the test follows; NONE16: the own VCT
    Colour attacker;
    int depth;
    int first;
    int count;
    uint64_t root_nodes;  // what its root node counted (0 when the budget was spent before it)
    bool timed_out;       // the budget ran out at its root node
    Score settled;        // the score of a root that ends before its loop
    Cell settled_move;    // and the move it writes, NONE16: none
    // The lowest of its items found to win; first + count: none yet.
    std::atomic<int> first_win;
};

// What the search of one root move gave, from the alpha its root loop is
// guessed to have at it.
struct VctTrial {
    uint64_t nodes;
    Score score;
    bool timed_out;
    bool complete;  // not abandoned: the score and nodes are the whole search's
};

// Room for the largest stage, allocated with the helpers (about 4 MB): the
// own VCT and a test per root move, each root with at most MAX_CELLS moves.
// A test's moves are known only once its engine move is made, so the items
// of all the tests share one array rather than a MAX_CELLS-sized one each.
constexpr int MAX_SPLITS = MAX_CELLS + 1;
constexpr int MAX_ITEMS = MAX_CELLS + MAX_CELLS * MAX_CELLS;
struct StageRoom {
    RootSplit splits[MAX_SPLITS];
    Cell cells[MAX_ITEMS];          // each item's root move
    uint16_t split_of[MAX_ITEMS];   // each item's split
    VctTrial trials[MAX_ITEMS];
    int order[MAX_ITEMS];                  // the items in the order they are handed out
    std::atomic<bool> abandon[MAX_ITEMS];  // raised when the item is no longer needed
    VctShare share;                        // for splitting the items' nodes
};

// One stage of root searches, on the caller (participant 0) and on every
// helper h (participant h + 1): the root moves of the own VCT and those of
// each opponent-VCT test. The participants share the stage and its room. The
// caller writes all but the atomics before it wakes the helpers (the splits,
// each item's cell, split and place in the order, the flags lowered), and
// nobody writes them while they work. Of the atomics, next hands out the
// items; a win lowers its split's first_win (and needless, for the own VCT)
// and raises the abandon flags of the items current shows being searched.
// Each item's trial is written by the one participant that took it and read
// by the caller once the helpers have reported under the pool's mutex.
struct Stage {
    Colour engine;
    int helpers;
    int count;  // items
    StageRoom* room;
    std::atomic<int> next;
    // The items handed out from here on are not needed: those after the own
    // VCT's first win (its items are the first handed out, in order).
    std::atomic<int> needless;
    std::atomic<int> current[MAX_SEARCH_THREADS];  // each participant's item
    // Participants still taking items: until none is, the others help at
    // the nodes those open.
    std::atomic<int> taking;
};

constexpr int MAX_HELPERS = static_cast<int>(MAX_SEARCH_THREADS) - 1;

struct Helper {
    LongThread thread;
    std::unique_ptr<Position> position;
    int index;
    uint64_t first_stage;  // the first stage number it may work on
    uint64_t early_wakes;  // the pool's count when it started
};

// The helper threads, started when the thread count is set and kept asleep
// between stages. What the threads share: the stage and its room (as Stage
// says, and the nodes the searches open, as threats/vct_split.h says), the
// fields below under the mutex, and what the searches only read (the line
// tables, the parameters) or poll (the stop request). Each helper
// searches only its own position, which the caller fills in before the wake
// and does not touch again until the helper has reported under the mutex;
// the caller searches the game's position.
struct Pool {
    Helper helpers[MAX_HELPERS];
    std::unique_ptr<StageRoom> room;  // while any helper runs
    int running = 0;                  // helpers 0 .. running - 1 have a thread
    std::mutex mutex;
    std::condition_variable wake;      // a new stage, or quit
    std::condition_variable finished;  // a helper has finished its stage
    // Written under the mutex; read without it by a helper awake before
    // its stage, which then takes the mutex to read the stage.
    std::atomic<uint64_t> stage_number = 0;
    uint64_t early_wakes = 0;  // wakeSearchThreads calls
    int stage_helpers = 0;  // helpers 0 .. stage_helpers - 1 work on the stage
    int helpers_done = 0;
    bool quit = false;
    Stage* stage = nullptr;
    // Instead of a stage, work of another search (startHelperWork).
    HelperWork work = nullptr;
    void* work_context = nullptr;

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
// positions of helpers beyond count are freed, and the room with the last.
void Pool::startThreads(int count) {
    for (int h = 0; h < MAX_HELPERS; ++h) {
        Helper& helper = helpers[h];
        if (h < count && running == h) {
            if (!helper.position) helper.position = std::make_unique<Position>();
            helper.index = h;
            helper.first_stage = stage_number + 1;
            helper.early_wakes = early_wakes;
            auto work = [](void* context) { pool.serve(*static_cast<Helper*>(context)); };
            if (startLongThread(helper.thread, work, &helper)) {
                ++running;
                continue;
            }
        }
        helper.position.reset();
    }
    if (running == 0)
        room.reset();
    else if (!room)
        room = std::make_unique<StageRoom>();
}

// How long a helper woken before its stage waits for it awake.
constexpr int64_t EARLY_WAKE_MS = 20;

void Pool::serve(Helper& helper) {
    Position& mine = *helper.position;
    uint64_t seen = helper.first_stage - 1, early_seen = helper.early_wakes;
    for (;;) {
        Stage* s;
        HelperWork work_now;
        void* context;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return quit || stage_number != seen || early_wakes != early_seen; });
            if (quit) return;
            if (stage_number == seen) {
                // Woken before the stage: wait for it awake, a moment.
                early_seen = early_wakes;
                lock.unlock();
                const int64_t until = clockMs() + EARLY_WAKE_MS;
                while (stage_number.load() == seen && clockMs() < until) std::this_thread::yield();
                continue;
            }
            seen = stage_number;
            // A helper left out may wake after the stage is over: it must
            // not touch it.
            if (helper.index >= stage_helpers) continue;
            s = stage;
            work_now = work;
            context = work_context;
        }
        if (work_now)
            work_now(mine, helper.index, context);
        else
            searchStage(mine, *s, helper.index + 1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++helpers_done;
        }
        finished.notify_one();
    }
}

// The helpers a stage of count items gets with threads threads.
int helpersFor(uint32_t threads, int count) {
    int helpers = static_cast<int>(threads) - 1;
    if (helpers > pool.running) helpers = pool.running;
    if (helpers > count - 1) helpers = count - 1;
    return helpers < 0 ? 0 : helpers;
}

// Runs s on the caller and s.helpers helpers, each helper from a copy of pos
// taken before the caller's own part changes it.
void runStage(Position& pos, Stage& s) {
    if (s.helpers == 0) {
        searchStage(pos, s, 0);
        return;
    }
    for (int h = 0; h < s.helpers; ++h) copySearchRoot(*pool.helpers[h].position, pos);
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stage = &s;
        pool.work = nullptr;
        pool.stage_helpers = s.helpers;
        pool.helpers_done = 0;
        ++pool.stage_number;
    }
    pool.wake.notify_all();
    searchStage(pos, s, 0);
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait(lock, [&] { return pool.helpers_done == s.helpers; });
}

// A root loop raises alpha from -SCORE_INF to the best score so far; a root
// move that wins no game scores 0 or a loss, mostly 0. So every root move
// but the first is searched with alpha 0, and the ones whose alpha turns out
// otherwise are searched again in order.
Score guessedAlpha(int move_index) { return move_index == 0 ? -SCORE_INF : 0; }

// A win found at item i of sp: its items after i are not needed any more
// (for the own VCT, no item after i), and the participants searching one
// abandon it. A participant publishes its item before it reads the bounds,
// and the bounds are lowered before the participants' items are read (all in
// one order, seq_cst), so a participant either sees the win and skips the
// item or is seen and abandons it. Each item has a flag of its own, so a
// participant that has moved on meanwhile is not disturbed.
void lowerFirstWin(Stage& s, RootSplit& sp, int i) {
    lowerTo(sp.first_win, i);
    const bool own = sp.after == NONE16;
    if (own) lowerTo(s.needless, i + 1);
    const int end = own ? s.count : sp.first + sp.count;
    for (int p = 0; p <= s.helpers; ++p) {
        const int c = s.current[p].load();
        if (c > i && c < end) s.room->abandon[c].store(true);
    }
}

// The stage's searches at items taken from next, each from a clean budget
// flag, until the items are not needed any more. A participant keeps a
// test's engine move made while its items follow one another.
void searchStage(Position& pos, Stage& s, int participant) {
    StageRoom& room = *s.room;
    Cell made = NONE16;
    if (s.helpers > 0) {
        pos.share = &room.share;
        pos.share_slot = participant;
    }
    for (int n; (n = s.next.fetch_add(1, std::memory_order_relaxed)) < s.count;) {
        const int i = room.order[n];
        s.current[participant].store(i);
        if (n >= s.needless.load()) break;
        RootSplit& sp = room.splits[room.split_of[i]];
        if (i > sp.first_win.load()) continue;
        if (made != sp.after) {
            if (made != NONE16) unmakeMove(pos);
            made = sp.after;
            if (made != NONE16) makeMove(pos, made, s.engine);
        }
        VctTrial& t = room.trials[i];
        pos.abandon = &room.abandon[i];
        pos.threat_timed_out = 0;
        const uint64_t before = pos.nodes;
        t.score = searchVctRootMove(pos, sp.depth, sp.attacker, room.cells[i], guessedAlpha(i - sp.first));
        t.nodes = pos.nodes - before;
        // An abandoned search also ends as timed out.
        t.timed_out = pos.threat_timed_out != 0;
        t.complete = !room.abandon[i].load();
        if (t.complete && !t.timed_out && t.score > WIN_THRESHOLD) lowerFirstWin(s, sp, i);
    }
    if (made != NONE16) unmakeMove(pos);
    pos.abandon = nullptr;
    if (pos.share == nullptr) return;
    VctShare& share = *pos.share;
    s.taking.fetch_sub(1);
    share.idle.fetch_add(1);
    while (s.taking.load() > 0)
        if (!helpAtOpenNode(pos)) std::this_thread::yield();
    share.idle.fetch_sub(1);
    pos.share = nullptr;
}

// The order the items of s's splits are handed out in: the own VCT's root
// moves (split 0 when own_vct) first, as its root loop tries them, since a
// win there makes every other item needless; then the tests' root moves
// round by round, the first of every test, then the second, and so on. Each
// test's own moves stay in order, and the threads move on to other tests
// rather than search the later moves of a test whose first move may still
// win (which would make them needless).
void handOutOrder(Stage& s, bool own_vct, int splits) {
    StageRoom& room = *s.room;
    int n = 0;
    if (own_vct)
        for (; n < room.splits[0].count; ++n) room.order[n] = n;  // its items come first
    for (int j = 0; n < s.count; ++j)
        for (int t = own_vct ? 1 : 0; t < splits; ++t)
            if (room.splits[t].count > j) room.order[n++] = room.splits[t].first + j;
}

// Sets up split index of s: the own VCT at pos (after NONE16) or the test
// after the engine move after. Its root node is run up to the loop, counted
// as the sequential search counts it, and unless it ends there its root moves
// become the next items.
void openSplit(Position& pos, Stage& s, int index, Cell after, Colour attacker, int depth) {
    StageRoom& room = *s.room;
    RootSplit& sp = room.splits[index];
    sp.after = after;
    sp.attacker = attacker;
    sp.depth = depth;
    sp.first = s.count;
    if (after != NONE16) makeMove(pos, after, s.engine);
    ThreatMoves moves;
    const uint64_t before = pos.nodes;
    const bool ends = vctRootEndsEarly(pos, depth, attacker, moves, sp.settled, sp.settled_move);
    sp.root_nodes = pos.nodes - before;
    if (after != NONE16) unmakeMove(pos);
    sp.timed_out = pos.threat_timed_out != 0;
    sp.count = ends ? 0 : moves.count;
    for (int j = 0; j < sp.count; ++j, ++s.count) {
        room.cells[s.count] = moves.cells[j];
        room.split_of[s.count] = static_cast<uint16_t>(index);
        room.abandon[s.count].store(false, std::memory_order_relaxed);
        room.trials[s.count].complete = false;  // a skipped item is searched again if the replay needs it
    }
    sp.first_win.store(sp.first + sp.count, std::memory_order_relaxed);
}

// The sequential root loop of sp over its items' trials: its score and best
// move, its nodes added to pos's, and the budget spent where it would be. A
// trial searched from another alpha than the loop has there, or abandoned,
// is searched again.
Score replaySplit(Position& pos, const Stage& s, const RootSplit& sp, Cell& best_move) {
    if (pos.threat_timed_out) return 0;  // spent before this root: it ends at once
    pos.nodes += sp.root_nodes;
    if (sp.timed_out) {
        pos.threat_timed_out = 1;
        return 0;
    }
    if (sp.count == 0) {
        if (sp.settled_move != NONE16) best_move = sp.settled_move;
        return sp.settled;
    }
    const StageRoom& room = *s.room;
    Score alpha = -SCORE_INF;
    bool made = false;
    for (int j = 0; j < sp.count && !pos.threat_timed_out; ++j) {
        const int i = sp.first + j;
        const VctTrial& t = room.trials[i];
        Score v;
        if (t.complete && guessedAlpha(j) == alpha) {
            v = t.score;
            pos.nodes += t.nodes;
            pos.threat_timed_out = t.timed_out;
        } else {
            if (sp.after != NONE16 && !made) makeMove(pos, sp.after, s.engine);
            made = sp.after != NONE16;
            v = searchVctRootMove(pos, sp.depth, sp.attacker, room.cells[i], alpha);
        }
        if (v > alpha) {
            alpha = v;
            best_move = room.cells[i];
        }
        if (alpha > WIN_THRESHOLD) break;
    }
    if (made) unmakeMove(pos);
    return alpha;
}

// The two stages on threads: every root opened on the caller, the items
// searched by all, then each root's loop replayed in the sequential order.
Score rootThreatsOnThreads(Position& pos, bool own_vct, const CellList* replies, Colour engine, uint32_t threads,
                           Cell& best_move, bool* loses) {
    Stage s{engine, 0, 0, pool.room.get(), {0}, {0}, {}, {0}};
    StageRoom& room = *s.room;
    const uint64_t root_nodes = pos.nodes;
    const uint8_t timed_out_before = pos.threat_timed_out;
    int splits = 0;
    if (own_vct) openSplit(pos, s, splits++, NONE16, engine, params.vct_depth);
    // A root decided at once needs no tests.
    const RootSplit& own = room.splits[0];
    const bool won_at_root = own_vct && own.count == 0 && !own.timed_out && own.settled > WIN_THRESHOLD;
    if (replies && !won_at_root) {
        FOR_EACH_CELL(m, *replies) openSplit(pos, s, splits++, m, opp(engine), params.vct_depth - 2);
    }
    handOutOrder(s, own_vct, splits);
    s.needless = s.count;
    s.helpers = helpersFor(threads, s.count);
    s.taking = s.helpers + 1;
    room.share.threads = s.helpers + 1;
    room.share.root_ply = pos.ply;
    if (s.count > 0) runStage(pos, s);

    pos.nodes = root_nodes;
    pos.threat_timed_out = timed_out_before;
    int k = own_vct ? 1 : 0;
    Score v = 0;
    if (own_vct) v = replaySplit(pos, s, own, best_move);
    const bool tests_needed = replies && v <= WIN_THRESHOLD && !pos.threat_timed_out;
    for (int r = 0; replies && r < replies->count; ++r, ++k) {
        Cell unused = NONE16;
        loses[r] = tests_needed && replaySplit(pos, s, room.splits[k], unused) > WIN_THRESHOLD && !pos.threat_timed_out;
    }
    return v;
}

}  // namespace

void wakeSearchThreads() {
    if (pool.running == 0) return;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        ++pool.early_wakes;
    }
    pool.wake.notify_all();
}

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

int startHelperWork(const Position& pos, int helpers, HelperWork work, void* context) {
    if (helpers > pool.running) helpers = pool.running;
    if (helpers <= 0) return 0;
    for (int h = 0; h < helpers; ++h) copySearchRoot(*pool.helpers[h].position, pos);
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stage = nullptr;
        pool.work = work;
        pool.work_context = context;
        pool.stage_helpers = helpers;
        pool.helpers_done = 0;
        ++pool.stage_number;
    }
    pool.wake.notify_all();
    return helpers;
}

void waitForHelperWork(int helpers) {
    if (helpers <= 0) return;
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait(lock, [&] { return pool.helpers_done == helpers; });
}

SharingCounts sharingCounts() {
    if (!pool.room) return {0, 0, 0};
    const VctShare& share = pool.room->share;
    return {share.opened.load(), share.helped.load(), share.again.load()};
}

size_t searchThreadBytes() {
    return static_cast<size_t>(pool.running) * (sizeof(Position) + LONG_THREAD_STACK_BYTES) +
           (pool.room ? sizeof(StageRoom) : 0);
}

size_t searchThreadBytesFor(uint32_t threads) {
    const size_t helpers = threads > 1 ? threads - 1 : 0;
    return helpers * (sizeof(Position) + LONG_THREAD_STACK_BYTES) + (helpers > 0 ? sizeof(StageRoom) : 0);
}

Score searchRootThreats(Position& pos, bool own_vct, const CellList* replies, Colour engine, uint32_t threads,
                        Cell& best_move, bool* loses) {
    if (threads > 1 && pool.running > 0)
        return rootThreatsOnThreads(pos, own_vct, replies, engine, threads, best_move, loses);
    Score v = 0;
    if (own_vct) v = searchVct(pos, params.vct_depth, engine, engine, best_move, -SCORE_INF, SCORE_INF, true);
    if (!replies) return v;
    const bool tests_needed = v <= WIN_THRESHOLD || pos.threat_timed_out;
    int k = 0;
    FOR_EACH_CELL(m, *replies) loses[k++] = tests_needed && opponentWinsAfter(pos, m, engine);
    return v;
}

void findOpponentVcts(Position& pos, const CellList& moves, Colour engine, uint32_t threads, bool* loses) {
    Cell unused = NONE16;
    searchRootThreats(pos, false, &moves, engine, threads, unused, loses);
}

Score findOwnVct(Position& pos, Colour engine, uint32_t threads, Cell& best_move) {
    return searchRootThreats(pos, true, nullptr, engine, threads, best_move, nullptr);
}
