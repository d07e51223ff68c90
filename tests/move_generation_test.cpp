// Move generation for the alpha-beta nodes: the threat replies that replace
// the ordered list, the ordering by the evaluation after each move, the cap,
// and the hash move in front.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "protocol/match_settings.h"
#include "search/evaluation.h"
#include "search/hash_table.h"
#include "search/move_generation.h"
#include "tests/support/board_setup.h"
#include "tests/support/game_position.h"

namespace {

std::vector<Cell> cellsOf(const CellList& list) {
    std::vector<Cell> cells;
    FOR_EACH_CELL(c, list) cells.push_back(c);
    return cells;
}

std::string named(const std::vector<Cell>& cells) {
    std::string text;
    for (Cell c : cells) text += std::to_string(c % pos.size) + "," + std::to_string(c / pos.size) + " ";
    return text;
}

// The candidates that belong to wanted, in candidate order.
std::vector<Cell> candidatesAmong(const std::vector<Cell>& wanted) {
    std::vector<Cell> cells;
    FOR_EACH_CELL(c, pos.candidates) {
        if (std::find(wanted.begin(), wanted.end(), c) != wanted.end()) cells.push_back(c);
    }
    return cells;
}

// What generateMoves must produce without threats and without a hash move:
// every candidate scored by the evaluation after its move, sorted by the
// standard library's stable sort, the first node_move_limit kept.
std::vector<Cell> expectedOrderedMoves(Colour colour) {
    std::vector<ScoredCell> scored;
    FOR_EACH_CELL(m, pos.candidates) {
        makeLight(pos, m, colour);
        scored.push_back({m, evaluate(pos, colour)});
        unmakeLight(pos);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const ScoredCell& a, const ScoredCell& b) { return a.score > b.score; });
    std::vector<Cell> cells;
    for (size_t i = 0; i < scored.size() && i < params.node_move_limit; ++i) cells.push_back(scored[i].cell);
    return cells;
}

class MoveGeneration : public ::testing::Test {
protected:
    void SetUp() override { newGame(0, 15); }
};

// A four of the opponent is answered on its five cell alone: no other cell,
// no hash move, and with two fours only the first five cell in candidate order.
TEST_F(MoveGeneration, OpponentFourLeavesOnlyItsFiveCell) {
    {
        SCOPED_TRACE("one four");
        const Marks m = setupDiagram(0, 15, R"(
            OOOOa..........
            .....h.........
            ...............
            ..X...X...X...X
        )");
        storeHash(pos, 4, 0, BOUND_EXACT, m['h']);
        generateMoves(pos, 1);
        EXPECT_EQ(cellsOf(pos.move_list[pos.ply]), std::vector<Cell>{m['a']});
    }
    {
        SCOPED_TRACE("two fours");
        const Marks m = setupDiagram(0, 15, R"(
            OOOOa..........
            ...............
            ..X...X...X...X
            ...............
            X...X...X...X..
            ...............
            ..............b
            ..............O
            ..............O
            ..............O
            ..............O
        )", 0, 4);
        const std::vector<Cell> first = {candidatesAmong({m['a'], m['b']}).front()};
        generateMoves(pos, 1);
        EXPECT_EQ(cellsOf(pos.move_list[pos.ply]), first);
    }
}

struct ReplyCase {
    const char* name;
    Marks (*setup)();
    const char* replies;  // the marks that must be listed, in any order
};

// An opponent live three: its defence cells and the cells where the side to
// move makes a four, in candidate order, as many as there are.
TEST_F(MoveGeneration, OpponentLiveThreeLeavesDefencesAndFoursUncapped) {
    const ReplyCase cases[] = {
        {"wide three; a closed three of our own", [] {
             return setupDiagram(0, 15, R"(
                 ....aOOOb......
                 ...............
                 ...............
                 ...............
                 ...............
                 XXXcd..........
             )", 0, 7);
         }, "abcd"},
        {"narrow three", [] {
             return setupDiagram(0, 15, R"(
                 XaOOObc........
                 ...............
                 ...............
                 ..........X....
                 ...............
                 ...............
                 ...............
                 X..............
             )", 0, 7);
         }, "abc"},
        {"split three", [] {
             return setupDiagram(0, 15, R"(
                 ...aObOOc......
                 ...............
                 X..............
                 ...............
                 ..............X
                 ...............
                 ...............
                 X..............
             )", 0, 7);
         }, "abc"},
        {"seven closed threes of our own: sixteen replies", [] {
             return setupDiagram(0, 15, R"(
                 ...............
                 XXXab..........
                 ...............
                 ..........cdXXX
                 ...............
                 XXXef..........
                 ......g........
                 ......O...hiXXX
                 ......O........
                 XXXjk.O........
                 ......p........
                 ..........lmXXX
                 ...............
                 XXXno..........
             )");
         }, "abcdefghijklmnop"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Marks m = c.setup();
        std::vector<Cell> wanted;
        for (const char* r = c.replies; *r; ++r) wanted.push_back(m[*r]);
        const std::vector<Cell> expected = candidatesAmong(wanted);
        ASSERT_EQ(expected.size(), wanted.size()) << "a reply cell is no candidate\n" << boardText();
        storeHash(pos, 4, 0, BOUND_EXACT, front(pos.candidates));
        generateMoves(pos, 1);
        EXPECT_EQ(named(cellsOf(pos.move_list[pos.ply])), named(expected)) << boardText();
    }
}

// Only the opponent's four and live three restrict; the list stays empty.
TEST_F(MoveGeneration, NoOpponentThreatRestrictsNothing) {
    const ReplyCase cases[] = {
        {"a closed three of the opponent", [] {
             return setupDiagram(0, 15, R"(
                 XOOO....X......
             )", 0, 7);
         }, ""},
        {"our own four", [] {
             return setupDiagram(0, 15, R"(
                 OXXXX..........
                 ...............
                 ...O..O........
             )", 0, 7);
         }, ""},
        {"our own live three", [] {
             return setupDiagram(0, 15, R"(
                 ...XXX.........
                 ...............
                 O.....O........
             )", 0, 7);
         }, ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        clear(pos.move_list[pos.ply]);
        EXPECT_FALSE(restrictToThreatReplies(pos, 1));
        EXPECT_EQ(pos.move_list[pos.ply].count, 0);
    }
}

// A lone stone: every candidate scores the same, so the 14 kept are the first
// 14 candidates in their own order.
TEST_F(MoveGeneration, EqualScoresKeepCandidateOrderUpToTheCap) {
    setupDiagram(0, 15, "X", 7, 7);
    const std::vector<Cell> all = cellsOf(pos.candidates);
    ASSERT_EQ(all.size(), 16u);
    generateMoves(pos, 2);
    EXPECT_EQ(cellsOf(pos.move_list[pos.ply]), std::vector<Cell>(all.begin(), all.begin() + 14));
}

// Real positions of every board and rule: the list is the stable top 14 by
// the evaluation after each move.
TEST_F(MoveGeneration, OrdersByTheEvaluationAfterEachMove) {
    struct Game {
        uint16_t rule, size;
        const char* moves;
    };
    const Game games[] = {
        {0, 15, "7,7 8,8"},
        {0, 15, "7,7 8,7 8,10 6,8 9,9 7,9"},
        {1, 15, "7,7 8,8 7,10 6,8 8,9 9,8 5,8 7,9"},
        {4, 15, "7,7 7,6 9,5 8,6 6,6 8,8 9,7"},
        {0, 20, "10,10 11,10 11,13 9,11 12,12 10,12 12,11"},
    };
    for (const Game& g : games) {
        SCOPED_TRACE(g.moves);
        newGame(g.rule, g.size);
        ASSERT_TRUE(playMoves(g.moves));
        const Colour side = pos.side_to_move;
        clear(pos.move_list[pos.ply]);
        ASSERT_FALSE(restrictToThreatReplies(pos, side)) << boardText();
        const std::vector<Cell> expected = expectedOrderedMoves(side);
        generateMoves(pos, side);
        EXPECT_EQ(named(cellsOf(pos.move_list[pos.ply])), named(expected)) << boardText();
    }
}

// The table's move goes in front: moved there when it was kept, added as a
// fifteenth move when it was not (candidate or not); an occupied cell is ignored.
TEST_F(MoveGeneration, HashMoveGoesInFrontUnlessOccupied) {
    newGame(0, 15);
    ASSERT_TRUE(playMoves("7,7 8,8"));
    const std::vector<Cell> plain = expectedOrderedMoves(1);
    ASSERT_EQ(plain.size(), 14u);
    const Cell dropped = cellAt(10, 10);  // a candidate scored below the cut
    ASSERT_TRUE(contains(pos.candidates, dropped));
    ASSERT_EQ(std::find(plain.begin(), plain.end(), dropped), plain.end());
    struct HashCase {
        const char* name;
        Cell hash_move;
        bool in_front;
    };
    const HashCase cases[] = {
        {"kept cell", plain[5], true},
        {"candidate below the cut", dropped, true},
        {"empty cell far from the stones", cellAt(0, 14), true},
        {"occupied cell", cellAt(8, 8), false},
    };
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        storeHash(pos, 2, 0, BOUND_EXACT, c.hash_move);
        std::vector<Cell> expected = plain;
        if (c.in_front) {
            expected.erase(std::remove(expected.begin(), expected.end(), c.hash_move), expected.end());
            expected.insert(expected.begin(), c.hash_move);
        }
        generateMoves(pos, 1);
        EXPECT_EQ(named(cellsOf(pos.move_list[pos.ply])), named(expected));
    }
    clearHashTable();
}

TEST(SortScoredCells, HighestFirstAndStable) {
    struct SortCase {
        std::vector<ScoredCell> in;
        std::vector<Cell> out;
    };
    const SortCase cases[] = {
        {{}, {}},
        {{{5, 1}}, {5}},
        {{{1, 3}, {2, 3}, {3, 3}}, {1, 2, 3}},
        {{{1, -5}, {2, 7}, {3, -5}, {4, 7}, {5, 0}}, {2, 4, 5, 1, 3}},
        {{{9, 1}, {8, 2}, {7, 3}, {6, 4}}, {6, 7, 8, 9}},
        {{{1, -WIN_SCORE}, {2, WIN_SCORE}, {3, -WIN_SCORE}, {4, 0}}, {2, 4, 1, 3}},
    };
    for (const SortCase& c : cases) {
        std::vector<ScoredCell> cells = c.in;
        sortScoredCells(cells.data(), static_cast<int>(cells.size()));
        std::vector<Cell> order;
        for (const ScoredCell& s : cells) order.push_back(s.cell);
        EXPECT_EQ(order, c.out);
    }
}

}  // namespace
