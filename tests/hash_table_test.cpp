// The probe and store rules of the transposition table, as one table of
// scenarios: each stores some entries and then probes, with pos.hash and
// pos.ply set directly.
#include <gtest/gtest.h>

#include <vector>

#include "position/position.h"
#include "search/hash_table.h"
#include "tests/support/game_position.h"

namespace {

constexpr uint64_t H1 = 0x0123456789ABCDEFull;
constexpr uint64_t H1_TWIN = H1 ^ (uint64_t{0x5A5} << 40);  // the same low 23 bits: the same slot
constexpr uint64_t H2 = 0x0FEDCBA987654321ull;
constexpr Score WIN = WIN_SCORE - 30;  // a proven win, far above WIN_THRESHOLD
constexpr uint64_t DEFAULT_SLOT_MASK = DEFAULT_HASH_BYTES / sizeof(HashEntry) - 1;
static_assert((H1 & DEFAULT_SLOT_MASK) == (H1_TWIN & DEFAULT_SLOT_MASK) && H1 != H1_TWIN);

enum Op { STORE, PROBE };

struct Step {
    Op op;
    uint64_t hash;
    int ply;
    int depth;
    Score score_or_alpha;  // STORE: the score; PROBE: alpha
    Score beta;            // PROBE only
    uint8_t bound;         // STORE only
    bool found;            // PROBE: whether it answers
    Score answer;          // PROBE: the answer when found
};

Step store(uint64_t hash, int ply, int depth, Score score, uint8_t bound) {
    return {STORE, hash, ply, depth, score, 0, bound, false, 0};
}
Step probe(uint64_t hash, int ply, int depth, Score alpha, Score beta) {
    return {PROBE, hash, ply, depth, alpha, beta, 0, false, 0};
}
Step answers(Step s, Score answer) {
    s.found = true;
    s.answer = answer;
    return s;
}

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

const Scenario kScenarios[] = {
    {"never-written entry gives no answer",
     {probe(H1, 10, 2, -100, 100), probe(0, 0, 0, -100, 100)}},
    {"proven win answers at any depth",
     {store(H1, 10, 1, WIN, BOUND_EXACT), answers(probe(H1, 10, 9, -100, 100), WIN),
      answers(probe(H1, 200, 50, -SCORE_INF, SCORE_INF), WIN)}},
    {"proven loss answers at any depth",
     {store(H1, 10, 1, -WIN, BOUND_EXACT), answers(probe(H1, 30, 20, -100, 100), -WIN)}},
    {"a win as a bound needs the horizon",
     {store(H1, 10, 1, WIN, BOUND_LOWER), probe(H1, 10, 2, -100, 100), answers(probe(H1, 10, 1, -100, 100), 100)}},
    {"the threshold itself is no proven win",
     {store(H1, 10, 1, WIN_THRESHOLD, BOUND_EXACT), probe(H1, 10, 2, -100, 100),
      answers(probe(H1, 10, 1, -100, 100), WIN_THRESHOLD)}},
    {"exact at sufficient and insufficient horizon",
     {store(H1, 10, 4, 123, BOUND_EXACT), answers(probe(H1, 10, 4, -100, 100), 123),
      answers(probe(H1, 12, 2, 200, 300), 123), answers(probe(H1, 8, 3, -100, 100), 123),
      probe(H1, 10, 5, -100, 100), probe(H1, 14, 1, -100, 100)}},
    {"upper bound against alpha",
     {store(H1, 10, 4, 50, BOUND_UPPER), answers(probe(H1, 10, 4, 80, 200), 80),
      answers(probe(H1, 10, 4, 50, 200), 50), probe(H1, 10, 4, 20, 200), probe(H1, 10, 5, 80, 200)}},
    {"lower bound against beta",
     {store(H1, 10, 4, 50, BOUND_LOWER), answers(probe(H1, 10, 4, -200, 40), 40),
      answers(probe(H1, 10, 4, -200, 50), 50), probe(H1, 10, 4, -200, 60), probe(H1, 10, 5, -200, 40)}},
    {"two hashes of one slot see only their own entry",
     {store(H1, 10, 4, 7, BOUND_EXACT), probe(H1_TWIN, 10, 4, -100, 100), answers(probe(H1, 10, 4, -100, 100), 7)}},
    {"a shallower store keeps the deeper entry of the slot",
     {store(H1, 10, 4, 7, BOUND_EXACT), store(H1_TWIN, 10, 3, 8, BOUND_EXACT), store(H1_TWIN, 5, 8, 8, BOUND_EXACT),
      probe(H1_TWIN, 10, 3, -100, 100), answers(probe(H1, 10, 4, -100, 100), 7)}},
    {"an equal or later horizon replaces the entry",
     {store(H1, 10, 4, 7, BOUND_EXACT), store(H1_TWIN, 12, 2, 8, BOUND_EXACT), probe(H1, 10, 4, -100, 100),
      answers(probe(H1_TWIN, 12, 2, -100, 100), 8), store(H1, 13, 2, 9, BOUND_UPPER),
      answers(probe(H1, 13, 2, 9, 100), 9), probe(H1_TWIN, 12, 2, -100, 100)}},
    {"the same hash is replaced by its own later search",
     {store(H1, 10, 4, 7, BOUND_EXACT), store(H1, 10, 6, -3, BOUND_LOWER), answers(probe(H1, 10, 6, -100, -5), -5),
      probe(H1, 10, 6, -100, 100)}},
    {"entries of other slots stay apart",
     {store(H1, 10, 4, 7, BOUND_EXACT), store(H2, 10, 4, 11, BOUND_EXACT), answers(probe(H1, 10, 4, -100, 100), 7),
      answers(probe(H2, 10, 4, -100, 100), 11)}},
    // ply + depth = 260 is stored as 4; no bound of the slot answers beyond
    // 255, and every such store replaces the entry.
    {"horizons above 255 give no bound answers",
     {store(H1, 250, 10, 77, BOUND_EXACT), probe(H1, 250, 10, -100, 100), probe(H1, 250, 6, -100, 100),
      store(H1, 250, 8, 66, BOUND_UPPER), probe(H1, 250, 8, 100, 200)}},
    {"horizons above 255 replace every entry",
     {store(H1, 200, 55, 5, BOUND_EXACT), store(H1_TWIN, 250, 10, 6, BOUND_EXACT), probe(H1, 200, 55, -100, 100),
      probe(H1_TWIN, 250, 10, -100, 100),
      // the entry now holds horizon 4: a later store of 3 keeps it, one of 4 replaces it
      store(H1, 2, 1, 3, BOUND_EXACT), probe(H1, 2, 1, -100, 100), store(H1, 3, 1, 4, BOUND_EXACT),
      answers(probe(H1, 3, 1, -100, 100), 4)}},
    {"horizons above 255 keep proven wins",
     {store(H1, 250, 10, WIN, BOUND_EXACT), answers(probe(H1, 250, 10, -100, 100), WIN),
      answers(probe(H1, 255, 20, -100, 100), WIN)}},
};

void runStep(const Step& s) {
    pos.hash = s.hash;
    pos.ply = static_cast<uint16_t>(s.ply);
    if (s.op == STORE) return storeHash(pos, s.depth, s.score_or_alpha, s.bound, static_cast<Cell>(s.ply));
    const HashProbe p = probeHash(pos, s.depth, s.score_or_alpha, s.beta);
    EXPECT_EQ(p.found, s.found) << "probe of hash " << std::hex << s.hash << std::dec << " at ply " << s.ply
                                << " depth " << s.depth;
    if (p.found && s.found) {
        EXPECT_EQ(p.score, s.answer);
    }
}

TEST(HashTable, ProbeAndStoreRules) {
    ASSERT_TRUE(resizeHashTable(DEFAULT_HASH_BYTES));
    ASSERT_EQ(hash_slot_mask, DEFAULT_SLOT_MASK);
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        // Only these slots are used; emptying them is the clear for this table.
        for (uint64_t h : {H1, H2, uint64_t{0}}) {
            hash_table[h & hash_slot_mask].check.store(0);
            hash_table[h & hash_slot_mask].data.store(0);
        }
        for (const Step& s : scenario.steps) runStep(s);
    }
    pos.hash = 0;
    pos.ply = 0;
}

// A store writes every field; the hash move is that of the slot's entry only
// when the whole key matches.
TEST(HashTable, StoreWritesTheEntryAndTheHashMove) {
    clearHashTable();
    pos.hash = H1;
    EXPECT_EQ(hashMove(pos), NONE16) << "never-written entry";
    pos.ply = 250;
    storeHash(pos, 10, -42, BOUND_LOWER, 137);
    const HashContents c = hashContents(hash_table[H1 & hash_slot_mask]);
    const HashData& e = c.data;
    EXPECT_EQ(c.key, H1);
    EXPECT_EQ(e.score, -42);
    EXPECT_EQ(e.horizon, 4);  // 260 mod 256
    EXPECT_EQ(e.bound, BOUND_LOWER);
    EXPECT_EQ(e.best_move, 137);
    EXPECT_EQ(hashMove(pos), 137);
    pos.hash = H1_TWIN;
    EXPECT_EQ(hashMove(pos), NONE16);
    storeHash(pos, 10, 5, BOUND_EXACT, NONE16);  // no move found: the slot names none
    EXPECT_EQ(hashMove(pos), NONE16);
    pos.hash = H1;
    EXPECT_EQ(hashMove(pos), NONE16);
    clearHashTable();
    pos.hash = H1_TWIN;
    EXPECT_EQ(hashMove(pos), NONE16) << "after the clear";
    pos.hash = 0;
    pos.ply = 0;
}

// A resize gives an empty table of the largest power of two within the
// bytes asked for (at least 1 MiB), every slot of it addressable; asking for
// the size it has already keeps the table and what it holds.
TEST(HashTable, ResizeGivesAnEmptyPowerOfTwoTable) {
    constexpr size_t MiB = size_t{1} << 20;
    struct Case {
        size_t asked;
        size_t bytes;
        bool kept;  // the entry stored before the resize survives it
    };
    const Case cases[] = {
        {DEFAULT_HASH_BYTES, DEFAULT_HASH_BYTES, true}, {DEFAULT_HASH_BYTES + 5 * MiB, DEFAULT_HASH_BYTES, true},
        {3 * MiB, 2 * MiB, false},  {2 * MiB, 2 * MiB, true},     {2 * MiB - 1, MiB, false}, {MiB, MiB, true},
        {100, MiB, true},           {0, MiB, true},               {4 * MiB + 4095, 4 * MiB, false},
        {DEFAULT_HASH_BYTES - 1, DEFAULT_HASH_BYTES / 2, false},  {DEFAULT_HASH_BYTES, DEFAULT_HASH_BYTES, false},
    };
    clearHashTable();
    for (const Case& c : cases) {
        SCOPED_TRACE("asked for " + std::to_string(c.asked) + " bytes");
        pos.ply = 0;
        pos.hash = H2;
        storeHash(pos, 3, 9, BOUND_EXACT, 42);
        ASSERT_TRUE(resizeHashTable(c.asked));
        EXPECT_EQ(hashTableBytes(), c.bytes);
        EXPECT_EQ(hash_slot_mask, c.bytes / sizeof(HashEntry) - 1);
        EXPECT_EQ(hashMove(pos), c.kept ? 42 : NONE16);
        if (!c.kept && c.bytes <= 4 * MiB) {
            size_t nonzero = 0;
            for (uint64_t i = 0; i <= hash_slot_mask; ++i) nonzero += hash_table[i].check.load() != 0 || hash_table[i].data.load() != 0;
            EXPECT_EQ(nonzero, 0u);
        }
        // The highest slot belongs to the table.
        pos.hash = hash_slot_mask | (uint64_t{7} << 60);
        storeHash(pos, 3, 5, BOUND_EXACT, 17);
        EXPECT_EQ(hashMove(pos), 17);
        EXPECT_TRUE(probeHash(pos, 3, -100, 100).found);
    }
    pos.hash = 0;
    pos.ply = 0;
}

}  // namespace
