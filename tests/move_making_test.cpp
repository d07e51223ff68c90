// The four move operations: what a make writes, what an unmake restores, the
// order of the candidate list, the threat-stone list, and a full 20 x 20 board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "patterns/threat_bookkeeping.h"
#include "protocol/match_settings.h"
#include "tests/support/game_position.h"
#include "tests/support/recount.h"

namespace {

void emptyBoard(uint16_t size) {
    startMatch(pos, size);
    resetGame(pos, 0, size);
}

Cell at(int x, int y) { return static_cast<Cell>(x + y * pos.size); }

std::vector<Cell> cellsOf(const CellList& list) {
    std::vector<Cell> cells;
    FOR_EACH_CELL(c, list) cells.push_back(c);
    return cells;
}

TEST(MoveMaking, MakeAndUnmakeOnTheEmptyBoard) {
    emptyBoard(15);
    makeMove(pos, 112, 1);
    EXPECT_EQ(pos.ply, 1);
    EXPECT_EQ(pos.side_to_move, 2);
    EXPECT_EQ(pos.hash, ZobristKeys[1][112]);
    EXPECT_EQ(cellsOf(pos.played), std::vector<Cell>{112});
    EXPECT_EQ(pos.board[112], 1);
    unmakeMove(pos);
    EXPECT_EQ(pos.ply, 0);
    EXPECT_EQ(pos.side_to_move, 1);
    EXPECT_EQ(pos.hash, 0u);
    EXPECT_TRUE(cellsOf(pos.played).empty());
    EXPECT_EQ(pos.board[112], 0);
    expectMatchesRecount("after the unmake");
}

// The hash is the XOR over the stones whatever the order of placing, for the
// full and the light make alike.
TEST(MoveMaking, HashDependsOnlyOnTheStones) {
    emptyBoard(15);
    const uint64_t expected = ZobristKeys[1][112] ^ ZobristKeys[2][113];
    makeMove(pos, 112, 1);
    makeMove(pos, 113, 2);
    EXPECT_EQ(pos.hash, expected);
    unmakeMove(pos);
    unmakeMove(pos);
    makeMove(pos, 113, 2);
    makeLight(pos, 112, 1);
    EXPECT_EQ(pos.hash, expected);
    unmakeLight(pos);
    unmakeMove(pos);
    EXPECT_EQ(pos.hash, 0u);
}

// The new stone's empty neighbours come first: the distance-1 ring in
// increasing cell order, then the distance-2 ring, then the older candidates
// in their previous order.
TEST(MoveMaking, CandidateOrder) {
    struct Case {
        uint16_t size;
        std::vector<Cell> moves;
        std::vector<Cell> candidates;
    };
    const Case cases[] = {
        {15, {112}, {96, 97, 98, 111, 113, 126, 127, 128, 80, 82, 84, 110, 114, 140, 142, 144}},
        {15, {112, 114}, {98, 99, 100, 113, 115, 128, 129, 130, 82, 84, 86, 116, 142, 144, 146,  // around 114
                          96, 97, 111, 126, 127, 80, 110, 140}},                                 // older
        {15, {0}, {1, 15, 16, 2, 30, 32}},
        {15, {224}, {208, 209, 223, 192, 194, 222}},
        {20, {399}, {378, 379, 398, 357, 359, 397}},
        {20, {0}, {1, 20, 21, 2, 40, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", last move " << c.moves.back());
        emptyBoard(c.size);
        Colour colour = 1;
        for (Cell m : c.moves) makeMove(pos, m, colour), colour = opp(colour);
        EXPECT_EQ(cellsOf(pos.candidates), c.candidates);
    }
}

TEST(MoveMaking, SpansAfterResetAreWholeLines) {
    struct Case {
        uint16_t size;
        Cell cell;
        LineSpan spans[4];
    };
    const Case cases[] = {
        {15, 78, {{75, 89}, {3, 213}, {30, 222}, {8, 120}}},
        {20, 399, {{380, 399}, {19, 399}, {0, 399}, {399, 399}}},
        {20, 0, {{0, 19}, {0, 380}, {0, 399}, {0, 0}}},
    };
    for (const Case& c : cases) {
        emptyBoard(c.size);
        for (int d = 0; d < 4; ++d)
            for (int a = 0; a < 2; ++a) {
                const LineSpan span = lineSpan(pos, c.cell, d, static_cast<Colour>(a + 1));
                EXPECT_EQ(span.lo, c.spans[d].lo) << "cell " << c.cell << " dir " << d;
                EXPECT_EQ(span.hi, c.spans[d].hi) << "cell " << c.cell << " dir " << d;
            }
    }
}

// A full make lists its stone when it raised the mover's FOUR count or its
// live threes; a light make never does; the unmake takes it off again.
TEST(MoveMaking, ThreatStones) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, Colour>> setup;  // x on row 7, colour
        int move_x;                                 // colour 1 plays here on row 7
        bool listed;
    };
    const Case cases[] = {
        {"closed three to four", {{4, 2}, {5, 1}, {6, 1}, {7, 1}}, 8, true},
        {"two to open three", {{6, 1}, {7, 1}}, 8, true},
        {"open three to open four", {{6, 1}, {7, 1}, {8, 1}}, 9, false},
        {"one to two", {{7, 1}}, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyBoard(15);
        for (auto [x, colour] : c.setup) makeMove(pos, at(x, 7), colour);
        const std::vector<Cell> before = cellsOf(pos.threat_stones[0]);
        const std::vector<Cell> other = cellsOf(pos.threat_stones[1]);
        std::vector<Cell> after = before;
        if (c.listed) after.push_back(at(c.move_x, 7));

        makeLight(pos, at(c.move_x, 7), 1);
        EXPECT_EQ(cellsOf(pos.threat_stones[0]), before) << "makeLight";
        unmakeLight(pos);
        makeMove(pos, at(c.move_x, 7), 1);
        EXPECT_EQ(cellsOf(pos.threat_stones[0]), after) << "makeMove";
        EXPECT_EQ(cellsOf(pos.threat_stones[1]), other);
        if (!c.listed) {
            EXPECT_LE(pos.last_move_delta[0][FOUR], 0);
        }
        unmakeMove(pos);
        EXPECT_EQ(cellsOf(pos.threat_stones[0]), before) << "unmakeMove";
    }
    // The open four itself: the threes fall by one, OPEN_FOUR rises, FOUR not.
    emptyBoard(15);
    for (int x = 6; x <= 8; ++x) makeMove(pos, at(x, 7), 1);
    makeMove(pos, at(9, 7), 1);
    EXPECT_EQ(pos.last_move_delta[0][OPEN_FOUR], 1);
    EXPECT_EQ(pos.last_move_delta[0][FOUR], 0);
    EXPECT_EQ(pos.last_move_delta[0][OPEN_THREE_WIDE] + pos.last_move_delta[0][OPEN_THREE_NARROW], -1);
}

// An unmake gives back the candidates (order included) and the masks as they
// were, and leaves the counters of the slot below untouched, after a make that
// reorders the candidates, and after a light make that changes neither.
TEST(MoveMaking, UnmakeGivesBackThePositionBelow) {
    emptyBoard(15);
    for (auto [cell, colour] : {std::pair<Cell, Colour>{112, 1}, {113, 2}, {97, 1}, {127, 2}, {98, 1}})
        makeMove(pos, cell, colour);
    const int ply = pos.ply;
    const std::vector<Cell> candidates = cellsOf(pos.candidates);
    int8_t counters[2][PATTERN_KIND_COUNT];
    std::memcpy(counters, pos.threat_counters[ply], sizeof counters);
    static uint64_t masks[MAX_CELLS];
    std::memcpy(masks, pos.cell_masks, sizeof masks);
    ASSERT_NE(std::count(std::begin(masks), std::end(masks), 0u), MAX_CELLS) << "the position should have key cells";

    makeMove(pos, 99, 2);  // moves existing candidates to the front, blocks colour 1's diagonal
    ASSERT_NE(cellsOf(pos.candidates), candidates);
    ASSERT_NE(std::memcmp(pos.cell_masks, masks, sizeof masks), 0) << "the make should change masks";
    unmakeMove(pos);
    makeLight(pos, 96, 2);
    EXPECT_EQ(cellsOf(pos.candidates), candidates) << "a light make leaves the candidates";
    unmakeLight(pos);
    ASSERT_EQ(pos.ply, ply);
    EXPECT_EQ(cellsOf(pos.candidates), candidates);
    EXPECT_EQ(pos.candidates.count, static_cast<int>(candidates.size()));
    EXPECT_EQ(std::memcmp(pos.threat_counters[ply], counters, sizeof counters), 0);
    EXPECT_EQ(std::memcmp(pos.cell_masks, masks, sizeof masks), 0);
    expectMatchesRecount("after make and unmake");
}

// Nested makes and unmakes in every order a search takes them, checked
// against a recount at every step: each unmake must give back exactly the
// masks and candidates its make found, however many makes came between.
TEST(MoveMaking, NestedUnmakesGiveBackEveryLevel) {
    for (const uint16_t size : {15, 20}) {
        emptyBoard(size);
        uint64_t rng = 0x9E3779B97F4A7C15ull * size;
        auto next = [&rng] {
            rng ^= rng << 13, rng ^= rng >> 7, rng ^= rng << 17;
            return rng;
        };
        static uint64_t masks[PLY_SLOTS][MAX_CELLS];
        std::vector<std::vector<Cell>> lists(PLY_SLOTS);
        std::vector<int> counts(PLY_SLOTS);
        Colour colour = 1;
        for (int step = 0; step < 600; ++step) {
            const int p = pos.ply;
            std::memcpy(masks[p], pos.cell_masks, sizeof masks[p]);
            lists[p] = cellsOf(pos.candidates);
            counts[p] = pos.candidates.count;
            // Mostly deeper, near the stones; sometimes back up one or more.
            if (p > 0 && next() % 3 == 0) {
                for (int back = 1 + static_cast<int>(next() % 3); back > 0 && pos.ply > 0; --back) {
                    unmakeMove(pos);
                    const int q = pos.ply;
                    ASSERT_EQ(std::memcmp(pos.cell_masks, masks[q], sizeof masks[q]), 0) << "masks at ply " << q;
                    ASSERT_EQ(cellsOf(pos.candidates), lists[q]) << "candidates at ply " << q;
                    ASSERT_EQ(pos.candidates.count, counts[q]);
                }
                colour = pos.side_to_move;
                continue;
            }
            Cell cell = static_cast<Cell>(next() % (size * size));
            if (pos.candidates.count > 0 && next() % 8 != 0) {
                int skip = static_cast<int>(next() % pos.candidates.count);
                FOR_EACH_CELL(c, pos.candidates) {
                    if (skip-- == 0) cell = c;
                }
            }
            if (pos.board[cell] != 0 || pos.ply >= size * size - 1) continue;
            makeMove(pos, cell, colour);
            colour = opp(colour);
            if (step % 25 == 0 && !expectMatchesRecount("nested makes")) return;
        }
        while (pos.ply > 0) unmakeMove(pos);
        EXPECT_EQ(pos.mask_undo_count, 0);
        EXPECT_EQ(pos.node_undo_count, 0);
        expectMatchesRecount("unwound");
    }
}

TEST(MoveMaking, UnmakesOnTheEmptyBoardChangeNothing) {
    emptyBoard(15);
    makeMove(pos, 112, 1);
    unmakeMove(pos);  // leaves some history in the slots above
    static Position before;
    std::memcpy(&before, &pos, sizeof pos);
    unmakeMove(pos);
    EXPECT_EQ(std::memcmp(&before, &pos, sizeof pos), 0) << "unmakeMove";
    unmakeLight(pos);
    EXPECT_EQ(std::memcmp(&before, &pos, sizeof pos), 0) << "unmakeLight";
}

// The 400th stone of a 20 x 20 board writes slot 400 and fills the logs as
// far as any game can; its unmake gives back the position of 399 stones, and
// unwinding the whole board gives back the empty one.
TEST(MoveMaking, FullTwentyBoardStaysInBounds) {
    emptyBoard(20);
    static uint64_t masks_399[MAX_CELLS];
    int8_t counters_399[2][PATTERN_KIND_COUNT];
    std::vector<Cell> candidates_399;
    // 7 is prime to 400, so cell 7i mod 400 visits every cell once; colours
    // alternate in pairs to make long mixed lines.
    auto lastColour = [] { return static_cast<Colour>(1 + ((MAX_CELLS - 1) / 2) % 2); };
    for (int i = 0; i < MAX_CELLS; ++i) {
        if (i == MAX_CELLS - 1) {
            std::memcpy(masks_399, pos.cell_masks, sizeof masks_399);
            std::memcpy(counters_399, pos.threat_counters[399], sizeof counters_399);
            candidates_399 = cellsOf(pos.candidates);
        }
        makeMove(pos, static_cast<Cell>(7 * i % MAX_CELLS), static_cast<Colour>(1 + (i / 2) % 2));
        if (i % 40 == 39 && !expectMatchesRecount("filling the board")) return;
    }
    ASSERT_EQ(pos.ply, 400);
    EXPECT_EQ(pos.candidates.count, 0);
    EXPECT_LE(pos.mask_undo_count, MASK_UNDO_CAPACITY);
    EXPECT_LE(pos.node_undo_count, NODE_UNDO_CAPACITY);
    EXPECT_EQ(std::memcmp(pos.threat_counters[399], counters_399, sizeof counters_399), 0);
    unmakeMove(pos);
    EXPECT_EQ(std::memcmp(pos.cell_masks, masks_399, sizeof masks_399), 0);
    EXPECT_EQ(cellsOf(pos.candidates), candidates_399);
    makeMove(pos, static_cast<Cell>(7 * (MAX_CELLS - 1) % MAX_CELLS), lastColour());
    while (pos.ply > 0) unmakeMove(pos);
    EXPECT_EQ(pos.hash, 0u);
    EXPECT_EQ(pos.played.count, 0);
    EXPECT_EQ(pos.mask_undo_count, 0);
    EXPECT_EQ(pos.node_undo_count, 0);
    expectMatchesRecount("unwound board");
}

// The threat searches' makes put the candidate update off until a node reads
// the list. Driven through random makes, unmakes and reads, the list read
// must be, cell for cell and in order, the one a second position keeps with
// the eager makes.
Position eager_position;

TEST(MoveMaking, PutOffCandidateUpdatesReadAsTheEagerOnes) {
    for (uint16_t size : {15, 20}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            emptyBoard(size);
            startMatch(eager_position, size);
            resetGame(eager_position, 0, size);
            uint32_t state = seed * 2654435761u;
            auto next = [&] {
                state = state * 1664525u + 1013904223u;
                return state >> 8;
            };
            // A few stones of the game, made eagerly on both.
            const int opening = 1 + static_cast<int>(next() % 6);
            for (int i = 0; i < opening; ++i) {
                const Cell c = static_cast<Cell>(next() % (size * size));
                if (pos.board[c] != 0) continue;
                makeMove(pos, c, pos.side_to_move);
                makeMove(eager_position, c, eager_position.side_to_move);
            }
            const int root = pos.ply;
            for (int step = 0; step < 300; ++step) {
                const uint32_t r = next() % 10;
                if (r < 5 && pos.ply < root + 30) {
                    // A make near the stones: a cell of the eager list.
                    const std::vector<Cell> near = cellsOf(eager_position.candidates);
                    if (near.empty()) continue;
                    const Cell c = near[next() % near.size()];
                    makeThreatMove(pos, c, pos.side_to_move);
                    makeMove(eager_position, c, eager_position.side_to_move);
                } else if (r < 8 && pos.ply > root) {
                    unmakeMove(pos);
                    unmakeMove(eager_position);
                } else {
                    ASSERT_EQ(cellsOf(currentCandidates(pos)), cellsOf(eager_position.candidates))
                        << "size " << size << " seed " << seed << " step " << step;
                    ASSERT_EQ(pos.candidates.count, eager_position.candidates.count);
                }
            }
            while (pos.ply > root) {
                unmakeMove(pos);
                unmakeMove(eager_position);
            }
            ASSERT_EQ(cellsOf(pos.candidates), cellsOf(eager_position.candidates)) << "seed " << seed;
        }
    }
}

}  // namespace
