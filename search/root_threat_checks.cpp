// The opponent-VCT test at the root, sequential or shared out among threads.
#include "search/root_threat_checks.h"

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "position/move_making.h"
#include "search/search_settings.h"
#include "threats/vct.h"

namespace {

// One position per helper thread; the calling thread searches the game's own.
std::vector<std::unique_ptr<Position>> helper_positions;

// The tests of the cells at indices taken from next, until none is left. Only
// the cells and results at those indices are touched, so threads sharing next
// never write the same result.
void testMoves(Position& pos, const Cell* cells, int count, std::atomic<int>& next, Colour engine, bool* loses) {
    const Colour other = opp(engine);
    Cell scratch = NONE16;
    for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
        makeMove(pos, cells[i], engine);
        const Score reply = searchVct(pos, params.vct_depth - 2, other, other, scratch, -SCORE_INF, SCORE_INF, true);
        loses[i] = !pos.threat_timed_out && reply > WIN_THRESHOLD;
        unmakeMove(pos);
    }
}

}  // namespace

uint32_t prepareSearchThreads(uint32_t threads) {
    if (threads < 1) threads = 1;
    if (threads > MAX_SEARCH_THREADS) threads = MAX_SEARCH_THREADS;
    helper_positions.resize(threads - 1);
    for (std::unique_ptr<Position>& p : helper_positions)
        if (!p) p = std::make_unique<Position>();
    return threads;
}

size_t searchThreadBytes() { return helper_positions.size() * sizeof(Position); }

void findOpponentVcts(Position& pos, const CellList& moves, Colour engine, uint32_t threads, bool* loses) {
    Cell cells[MAX_CELLS];
    int count = 0;
    FOR_EACH_CELL(m, moves) cells[count++] = m;
    std::atomic<int> next{0};
    int helpers = static_cast<int>(threads) - 1;
    if (helpers > static_cast<int>(helper_positions.size())) helpers = static_cast<int>(helper_positions.size());
    if (helpers > count - 1) helpers = count - 1;
    if (helpers <= 0) return testMoves(pos, cells, count, next, engine, loses);

    // Every helper copies the position before the caller's own search may
    // change it; the helpers' nodes are counted into the caller's position.
    std::latch copied(helpers);
    std::vector<std::thread> threads_running;
    threads_running.reserve(static_cast<size_t>(helpers));
    std::atomic<uint64_t> helper_nodes{0};
    for (int h = 0; h < helpers; ++h)
        threads_running.emplace_back([&, h] {
            Position& mine = *helper_positions[static_cast<size_t>(h)];
            mine = pos;
            copied.count_down();
            const uint64_t before = mine.nodes;
            testMoves(mine, cells, count, next, engine, loses);
            helper_nodes.fetch_add(mine.nodes - before, std::memory_order_relaxed);
        });
    copied.wait();
    testMoves(pos, cells, count, next, engine, loses);
    for (std::thread& t : threads_running) t.join();
    pos.nodes += helper_nodes.load();
}
