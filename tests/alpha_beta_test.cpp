// The alpha-beta search: decided nodes, the root results, the time-out value,
// and its scores against a plain negamax of the same tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patterns/move_making.h"
#include "protocol/match_settings.h"
#include "search/alpha_beta.h"
#include "search/evaluation.h"
#include "search/hash_table.h"
#include "search/move_generation.h"
#include "tests/support/board_setup.h"
#include "tests/support/game_position.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"

namespace {

std::vector<Cell> listed(const CellList& list) {
    std::vector<Cell> cells;
    FOR_EACH_CELL(c, list) cells.push_back(c);
    return cells;
}

// A decided node's score from its side's point of view, written out here
// rather than taken from the engine's own helper.
Score decidedScore(uint16_t winner, Colour side, uint16_t distance) {
    if (winner == OUTCOME_DRAW) return 0;
    const Score win = WIN_SCORE - pos.ply - distance;
    return winner == side ? win : -win;
}

// Plain negamax over the moves the search itself would try (the ordered and
// capped list at depth 2 and more, every candidate at depth 1), with no table
// and no cut-offs. Counts the nodes left without any move, where a fail-hard
// search answers its window instead of a value.
int moveless_nodes = 0;

Score negamax(int depth, Colour side) {
    uint16_t distance = 0;
    const uint16_t winner = checkOutcome(pos, side, distance);
    if (winner != OUTCOME_NONE) return decidedScore(winner, side, distance);
    if (depth == 0) return evaluate(pos, side);
    if (depth >= 2) generateMoves(pos, side);
    const std::vector<Cell> moves = listed(depth >= 2 ? pos.move_list[pos.ply] : pos.candidates);
    if (moves.empty()) ++moveless_nodes;
    Score best = -SCORE_INF;
    for (Cell m : moves) {
        if (depth >= 2)
            makeMove(pos, m, side);
        else
            makeLight(pos, m, side);
        best = std::max(best, -negamax(depth - 1, opp(side)));
        if (depth >= 2)
            unmakeMove(pos);
        else
            unmakeLight(pos);
    }
    return best;
}

// The value of each root move of the current move_list by the negamax.
std::vector<Score> rootValues(int depth, Colour side) {
    std::vector<Score> values;
    for (Cell m : listed(pos.move_list[pos.ply])) {
        if (depth >= 2)
            makeMove(pos, m, side);
        else
            makeLight(pos, m, side);
        values.push_back(-negamax(depth - 1, opp(side)));
        if (depth >= 2)
            unmakeMove(pos);
        else
            unmakeLight(pos);
    }
    return values;
}

class AlphaBeta : public ::testing::Test {
protected:
    void SetUp() override { newGame(0, 15); }
    void TearDown() override {
        pos.search_aborted = 0;
        clearHashTable();
    }
};

struct SearchCase {
    uint16_t rule, size;
    const char* moves;
};

// Openings of each board and rule grown by a few moves, some with live threes
// and fours inside the tree.
const SearchCase SEARCH_CASES[] = {
    {0, 15, "7,7 8,7 8,10"},
    {0, 15, "7,7 8,8 7,8 8,7 6,9 9,6 7,6"},
    {0, 15, "7,7 8,7 7,8 8,8 7,9"},
    {1, 15, "7,7 8,8 7,10 6,8 8,9 9,8 5,8 7,9"},
    {4, 15, "7,7 7,6 9,5 8,6 6,6 8,8 9,7 8,7"},
    {4, 15, "7,7 7,6 7,5 8,6 6,6 8,8"},
    {0, 20, "10,10 11,10 11,13 9,11 12,12 10,12 12,11"},
};

// At a fixed depth the search must give every root move the value the plain
// negamax gives it, except that a move no better than an earlier one may come
// back as the score to beat (fail-hard); its result is the best of them, and
// its move the first that reached it. The Position is left as found.
TEST_F(AlphaBeta, RootResultsAgreeWithPlainNegamax) {
    for (const SearchCase& c : SEARCH_CASES) {
        for (int depth : {2, 3, 4}) {
            SCOPED_TRACE(std::string(c.moves) + " rule " + std::to_string(c.rule) + " depth " + std::to_string(depth));
            newGame(c.rule, c.size);
            ASSERT_TRUE(playMoves(c.moves));
            const Colour side = pos.side_to_move;
            params.engine_colour = side;
            orderRootMoves(pos);
            const std::vector<Cell> roots = listed(pos.move_list[pos.ply]);
            ASSERT_GE(roots.size(), 2u) << boardText();
            // The root list stands; an empty table keeps hash moves out of both searches.
            clearHashTable();
            moveless_nodes = 0;
            const std::vector<Score> values = rootValues(depth, side);
            ASSERT_EQ(moveless_nodes, 0) << boardText();

            const Snapshot before = takeSnapshot();
            Cell best = NONE16;
            const Score result = alphaBeta(pos, depth, side, best, -SCORE_INF, SCORE_INF, true, 0.0);
            EXPECT_EQ(differenceFrom(before), "");
            EXPECT_EQ(listed(pos.move_list[pos.ply]), roots);

            ASSERT_EQ(pos.root_result_count, roots.size());
            Score alpha = -SCORE_INF;
            for (size_t i = 0; i < roots.size(); ++i) {
                const RootResult& r = pos.root_results[i];
                EXPECT_EQ(r.cell, roots[i]) << i;
                if (values[i] > alpha)
                    EXPECT_EQ(r.score, values[i]) << i;
                else
                    EXPECT_TRUE(r.score == values[i] || r.score == alpha) << i << ": " << r.score;
                alpha = std::max(alpha, values[i]);
            }
            const size_t first_best = std::max_element(values.begin(), values.end()) - values.begin();
            EXPECT_EQ(result, values[first_best]);
            EXPECT_EQ(best, roots[first_best]);
            // The root stores its own result like any node.
            EXPECT_EQ(hashMove(pos), best);
        }
    }
}

// orderRootMoves judges each candidate by the opponent's best reply, then
// keeps the stable best 18.
TEST_F(AlphaBeta, RootOrderingIsTheStableBestByTheReply) {
    for (const SearchCase& c : SEARCH_CASES) {
        SCOPED_TRACE(c.moves);
        newGame(c.rule, c.size);
        ASSERT_TRUE(playMoves(c.moves));
        const Colour side = pos.side_to_move;
        params.engine_colour = side;
        clear(pos.move_list[pos.ply]);
        if (restrictToThreatReplies(pos, side)) continue;  // the replies are move generation's business
        std::vector<ScoredCell> scored;
        for (Cell m : listed(pos.candidates)) {
            makeMove(pos, m, side);
            scored.push_back({m, -negamax(1, opp(side))});
            unmakeMove(pos);
        }
        std::stable_sort(scored.begin(), scored.end(),
                         [](const ScoredCell& a, const ScoredCell& b) { return a.score > b.score; });
        ASSERT_GT(scored.size(), 18u);
        std::vector<Cell> expected;
        for (size_t i = 0; i < 18; ++i) expected.push_back(scored[i].cell);
        const Snapshot before = takeSnapshot();
        orderRootMoves(pos);
        EXPECT_EQ(differenceFrom(before), "");
        EXPECT_EQ(listed(pos.move_list[pos.ply]), expected) << boardText();
    }
}

struct DecidedCase {
    const char* name;
    Marks (*setup)();
    Colour side;
    Score (*expected)();  // read after the setup, as it depends on ply
};

// A decided node returns its outcome score before any move, whatever its
// depth and window, at the root too (whose old results then stay).
TEST_F(AlphaBeta, DecidedNodesReturnBeforeTheirMoves) {
    const DecidedCase cases[] = {
        {"side to move has a four", [] {
             return setupDiagram(0, 15, R"(
                 OXXXX..........
                 ...............
                 ..O...O...O....
             )", 0, 7);
         }, 1, [] { return WIN_SCORE - pos.ply - 1; }},
        {"side to move has a split four", [] {
             return setupDiagram(0, 15, R"(
                 .XX.XX.........
                 ...............
                 ..O...O...O..O.
             )", 0, 7);
         }, 1, [] { return WIN_SCORE - pos.ply - 1; }},
        {"opponent has an open four", [] {
             return setupDiagram(0, 15, R"(
                 ..OOOO.........
                 ...............
                 X...X...X...X..
             )", 0, 7);
         }, 1, [] { return -(WIN_SCORE - pos.ply - 2); }},
        {"opponent has two fours", [] {
             return setupDiagram(0, 15, R"(
                 OOOO...........
                 ...............
                 X...X...X...X..
                 ...............
                 OOOO...........
             )", 0, 10);
         }, 1, [] { return -(WIN_SCORE - pos.ply - 2); }},
        {"side to move has a live three", [] {
             return setupDiagram(0, 15, R"(
                 ...OOO.........
                 ...............
                 X...X...X......
             )", 0, 7);
         }, 2, [] { return WIN_SCORE - pos.ply - 3; }},
    };
    for (const DecidedCase& c : cases) {
        for (int depth : {0, 1, 2, 5}) {
            for (bool at_root : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " depth " + std::to_string(depth) + (at_root ? " at the root" : ""));
                c.setup();
                params.engine_colour = c.side;
                pos.root_result_count = 3;
                const uint64_t nodes = alpha_beta_nodes;
                Cell best = NONE16;
                EXPECT_EQ(alphaBeta(pos, depth, c.side, best, -SCORE_INF, SCORE_INF, at_root, 0.0), c.expected()) << boardText();
                EXPECT_EQ(alphaBeta(pos, depth, c.side, best, 100, 200, at_root, 0.0), c.expected());
                EXPECT_EQ(alpha_beta_nodes - nodes, 2u);
                EXPECT_EQ(best, NONE16);
                EXPECT_EQ(pos.root_result_count, 3);
            }
        }
    }
}

// A node that finds the budget spent answers what is worst for the engine,
// marks the search abandoned, and stores nothing.
TEST_F(AlphaBeta, SpentBudgetAnswersTheWorstForTheEngine) {
    for (Colour engine : {1, 2}) {
        for (bool at_root : {true, false}) {
            SCOPED_TRACE("engine " + std::to_string(engine) + (at_root ? " at the root" : ""));
            newGame(0, 15);
            ASSERT_TRUE(playMoves("7,7 8,7 8,10 6,8"));
            params.engine_colour = engine;
            orderRootMoves(pos);
            clearHashTable();
            pos.search_aborted = 0;
            pos.root_result_count = 3;
            search_start = clockMs() - 1000;
            readClockAtNextNode(pos);  // a node below the root reads the clock only now and then
            Cell best = NONE16;
            const Score v = alphaBeta(pos, 4, 1, best, -SCORE_INF, SCORE_INF, at_root, 0.5);
            EXPECT_EQ(v, engine == 1 ? -WIN_SCORE : WIN_SCORE);
            EXPECT_TRUE(pos.search_aborted);
            EXPECT_EQ(pos.root_result_count, 3);
            EXPECT_EQ(hashMove(pos), NONE16);
        }
    }
}

}  // namespace
