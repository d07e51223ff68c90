// The opponent-VCT test at the root, sequential or shared out among threads.
#include "search/root_threat_checks.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "position/move_making.h"
#include "position/thread_burst.h"
#include "search/search_settings.h"
#include "threats/vct.h"

namespace {

// One stage of root tests. The cells, the engine's colour and the helper
// count are written by the caller before it wakes the helpers and only read
// while they work; next hands out the indices; each index's result is written
// by the one thread that took it.
struct Stage {
    const Cell* cells;
    int count;
    Colour engine;
    int helpers;
    bool* loses;
    std::atomic<int> next;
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
    uint64_t helper_nodes = 0;
    bool quit = false;
    Stage* stage = nullptr;

    ~Pool() { stopThreads(); }
    void stopThreads();
    void startThreads(int count);
    void serve(Helper& helper);
};

Pool pool;

// The tests of the cells at indices taken from next, until none is left. Only
// the cells and results at those indices are touched, so threads sharing next
// never write the same result.
void testMoves(Position& pos, Stage& s) {
    const Colour other = opp(s.engine);
    Cell scratch = NONE16;
    for (int i; (i = s.next.fetch_add(1, std::memory_order_relaxed)) < s.count;) {
        makeMove(pos, s.cells[i], s.engine);
        const Score reply = searchVct(pos, params.vct_depth - 2, other, other, scratch, -SCORE_INF, SCORE_INF, true);
        s.loses[i] = !pos.threat_timed_out && reply > WIN_THRESHOLD;
        unmakeMove(pos);
    }
}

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
        const uint64_t before = mine.nodes;
        testMoves(mine, *s);
        {
            std::lock_guard<std::mutex> lock(mutex);
            helper_nodes += mine.nodes - before;
            ++helpers_done;
        }
        finished.notify_one();
    }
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

void findOpponentVcts(Position& pos, const CellList& moves, Colour engine, uint32_t threads, bool* loses) {
    Cell cells[MAX_CELLS];
    int count = 0;
    FOR_EACH_CELL(m, moves) cells[count++] = m;
    Stage s{cells, count, engine, static_cast<int>(threads) - 1, loses, {0}};
    if (s.helpers > pool.running) s.helpers = pool.running;
    if (s.helpers > count - 1) s.helpers = count - 1;
    if (s.helpers <= 0) return testMoves(pos, s);

    // The helpers start from copies of the position taken before the
    // caller's own tests change it; their nodes are counted into it.
    for (int h = 0; h < s.helpers; ++h) copySearchRoot(*pool.helpers[h].position, pos);
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stage = &s;
        pool.stage_helpers = s.helpers;
        pool.helpers_done = 0;
        pool.helper_nodes = 0;
        ++pool.stage_number;
    }
    pool.wake.notify_all();
    testMoves(pos, s);
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait(lock, [&] { return pool.helpers_done == s.helpers; });
    pos.nodes += pool.helper_nodes;
}
