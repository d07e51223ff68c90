// The move decision in process: the time budget, the order of the root
// results, and the answers where no stage chose a cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "patterns/line_patterns.h"
#include "protocol/match_settings.h"
#include "search/alpha_beta.h"
#include "search/decision.h"
#include "search/move_generation.h"
#include "search/root_threat_checks.h"
#include "tests/support/board_setup.h"
#include "threats/outcome.h"
#include "threats/renju_foul.h"
#include "threats/search_clock.h"
#include "threats/sound_threats.h"
#include "search/search_settings.h"
#include "tests/support/game_position.h"

namespace {

struct BudgetCase {
    double match, turn, left, spent;
    double expected;
};

TEST(TimeBudget, FollowsTheMatchAndTurnLimits) {
    const BudgetCase cases[] = {
        {180, 30, 100, 0.2, 7.2},  // 100 is above 27: a 24th of the match
        {180, 30, 28, 0.0, 7.4},
        {180, 30, 26, 0.0, 0.42},  // below 15 %: 2 % of what is left
        {180, 30, 20, 0.0, 0.3},
        {180, 30, 20, 0.25, 0.05},
        {180, 2, 100, 0.0, 1.9},   // the turn limit caps the match share
        {0, 5, 0, 0.0, 4.9},       // no match limit: the turn limit alone
        {0, 5, 3, 1.0, 3.9},
        {0, 0, 0, 0.0, -0.1},      // no INFO at all: no time for alpha-beta
        {180, 0, 100, 0.0, -0.1},  // a turn limit of 0 allows nothing either
        {180, 30, 0, 0.0, -0.1},   // the match time is spent
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.match << " " << c.turn << " " << c.left << " " << c.spent);
        EXPECT_NEAR(timeBudget(c.match, c.turn, c.left, c.spent), c.expected, 1e-9);
    }
}

TEST(SortRootResults, HighestFirstAndEqualScoresKeepSearchOrder) {
    struct SortCase {
        std::vector<RootResult> in;
        std::vector<Cell> out;
    };
    const SortCase cases[] = {
        {{{3, 5}}, {3}},
        {{{1, 10}, {2, 10}, {3, 10}}, {1, 2, 3}},
        // Fail-hard: moves after the best often come back with its score.
        {{{1, 4}, {2, 9}, {3, 9}, {4, 9}, {5, 2}}, {2, 3, 4, 1, 5}},
        {{{1, -WIN_SCORE}, {2, -WIN_SCORE}, {3, 7}}, {3, 1, 2}},
        {{{6, 1}, {5, 2}, {4, 3}, {3, 3}}, {4, 3, 5, 6}},
    };
    for (const SortCase& c : cases) {
        pos.root_result_count = static_cast<uint16_t>(c.in.size());
        for (size_t i = 0; i < c.in.size(); ++i) pos.root_results[i] = c.in[i];
        sortRootResults(pos);
        std::vector<Cell> order;
        for (size_t i = 0; i < c.in.size(); ++i) order.push_back(pos.root_results[i].cell);
        EXPECT_EQ(order, c.out);
    }
}

using Answer = CaughtDecision;
Answer decide() { return decideCatchingMessages(); }

class Decision : public ::testing::Test {
protected:
    void TearDown() override {
        loadDefaultParams();
        timeout_match = timeout_turn = time_left = 0.0;
        limits = SearchLimits{};
        sound_threats = true;
    }
};

// The threat replies can come back empty: then the first candidate is
// answered, and with no candidate the first empty cell. Neither list can be
// empty on a real board, so the counters and lists are forced here.
TEST_F(Decision, EmptyRootListAnswersACandidateOrAnEmptyCell) {
    newGame(0, 15);
    ASSERT_TRUE(playMoves("7,7 8,8 6,6"));
    params.engine_colour = 2;
    pos.threat_counters[pos.ply][0][OPEN_THREE_WIDE] = 1;  // a live three without defence cells
    const Cell first_candidate = front(pos.candidates);
    Answer a = decide();
    EXPECT_EQ(pos.move_list[pos.ply].count, 0);
    EXPECT_EQ(a.move, first_candidate);
    EXPECT_EQ(a.messages, "");

    newGame(0, 15);
    ASSERT_TRUE(playMoves("0,0 1,0"));
    params.engine_colour = 1;
    clear(pos.candidates);
    a = decide();
    EXPECT_EQ(a.move, cellAt(2, 0));
    EXPECT_EQ(a.messages, "");
}

// Renju: Black's only open-four move from its narrow three also makes a four
// (a forbidden four-four), so no forced move is played, yet the outcome test
// counts the three as won and the VCF search returns at its root without
// trying a move. The answer is then the front of the root list.
TEST_F(Decision, RootWonBeforeAnyThreatMoveAnswersTheListFront) {
    limits.sound_threats = false;
    setupDiagram(4, 15, R"(
        .....O........O
        .....X.........
        .....X.........
        .....X.........
        O.XXX..O.......
        ...............
        ...............
        O.............O
    )", 0, 3);
    params.engine_colour = 1;
    const Answer a = decide();
    EXPECT_EQ(a.messages, "MESSAGE Black VCF!\n");
    EXPECT_EQ(a.move, front(pos.move_list[pos.ply]));
    EXPECT_EQ(pos.board[a.move], 0);
    // With the sound searches that three is no win: no VCF is announced,
    // and the answer is no foul.
    limits.sound_threats = true;
    const Answer b = decide();
    EXPECT_EQ(b.messages.find("VCF!"), std::string::npos) << b.messages;
    EXPECT_EQ(pos.board[b.move], 0);
    EXPECT_FALSE(isRenjuFoul(pos, b.move));
}

// The opponent-VCT test keeps the first, wider searches: here they find
// Black winning after each of White's four root moves, while the sound
// searches prove it after two of them only. The sound decision keeps the two
// moves the sound searches do not prove lost and names no winner; the first
// decision announces Black's VCT and keeps all four.
TEST_F(Decision, OpponentVctAnnouncedOnlyWhereTheSoundSearchesProveIt) {
    newGame(0, 20);
    ASSERT_TRUE(playMoves("10,10 11,10 11,13 10,9 12,12 12,11 13,12 13,11 11,12"));
    params.engine_colour = 2;
    params.start_depth = 2;
    limits.max_depth = 2;
    orderRootMoves(pos);
    const CellList roots = pos.move_list[pos.ply];
    ASSERT_EQ(roots.count, 4);
    bool first_loses[MAX_CELLS], sound_loses[MAX_CELLS];
    armThreatDeadline(pos, NO_DEADLINE);
    sound_threats = false;
    findOpponentVcts(pos, roots, 2, 1, first_loses);
    sound_threats = true;
    findOpponentVcts(pos, roots, 2, 1, sound_loses);
    std::vector<Cell> unproven;
    int index = 0;
    FOR_EACH_CELL(m, roots) {
        EXPECT_TRUE(first_loses[index]);
        if (!sound_loses[index]) unproven.push_back(m);
        ++index;
    }
    ASSERT_EQ(unproven.size(), 2u);

    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "sound_threats 1" : "sound_threats 0");
        limits.sound_threats = sound;
        const Answer a = decide();
        std::vector<Cell> kept;
        for (int i = 0; i < pos.root_result_count; ++i) kept.push_back(pos.root_results[i].cell);
        std::sort(kept.begin(), kept.end());
        if (sound) {
            EXPECT_EQ(a.messages.find("VCT!"), std::string::npos) << a.messages;
            std::sort(unproven.begin(), unproven.end());
            EXPECT_EQ(kept, unproven);
        } else {
            EXPECT_NE(a.messages.find("MESSAGE Black VCT!\n"), std::string::npos) << a.messages;
            EXPECT_EQ(kept.size(), 4u);
        }
    }
}

// Results of an earlier decision are never answered: with no iteration run
// (start depth above the maximum) the front of the root list is.
TEST_F(Decision, StaleRootResultsAreNeverUsed) {
    newGame(0, 15);
    ASSERT_TRUE(playMoves("7,7 8,7 8,10 6,8 9,9"));
    params.engine_colour = 2;
    params.start_depth = 22;
    timeout_turn = 30.0;  // no iteration runs: only the stages before it must fit, on any machine
    for (int i = 0; i < 5; ++i) pos.root_results[i] = {cellAt(7, 7), WIN_SCORE};
    pos.root_result_count = 5;
    const Answer a = decide();
    EXPECT_EQ(pos.root_result_count, 0);
    EXPECT_EQ(a.move, front(pos.move_list[pos.ply]));
    EXPECT_EQ(pos.board[a.move], 0);
    EXPECT_EQ(a.messages, "MESSAGE Alpha-Beta search 20 ply\n");
}

// Renju: Black's open three can become an open four only at a, and the
// counters let that stone through as a forced move, yet it also makes two
// threes (column 5 and the diagonal to (7,9)): a foul by the exact test. The
// answer is then the first cell that is no foul.
TEST_F(Decision, RenjuAnswerIsNeverAFoulWhileAnotherCellIsNot) {
    const Marks m = setupDiagram(4, 15, R"(
        O.............O
        ...............
        ...............
        ...............
        ...............
        .....X.........
        .....X.........
        O.XXXa.........
        ......X........
        .......X.......
        ...............
        ...............
        ...............
        ...............
        O.....O...O...O
    )");
    params.engine_colour = 1;
    ASSERT_EQ(pos.side_to_move, 1);
    ASSERT_TRUE(isRenjuFoul(pos, m['a']));
    // The sound forced-move stage reads the exact test and plays no foul.
    EXPECT_FALSE(findForcedMove(pos, 1));
    clear(pos.move_list[pos.ply]);
    // The first one lets the foul through: the last check must catch it.
    limits.sound_threats = false;
    sound_threats = false;
    ASSERT_TRUE(findForcedMove(pos, 1));
    ASSERT_EQ(front(pos.move_list[pos.ply]), m['a']);  // what the stages alone would answer
    const Answer a = decide();
    EXPECT_NE(a.move, m['a']);
    EXPECT_EQ(pos.board[a.move], 0);
    EXPECT_FALSE(isRenjuFoul(pos, a.move));
    EXPECT_EQ(a.messages, "");
}

// With less time left before the manager's limit than the two-ply root
// ordering may take, the answer is the front of the one-ply ordering: no
// stage after it has any time.
TEST_F(Decision, NearlyOutOfTimeAnswersTheOnePlyOrdering) {
    for (double turn : {0.0, 0.03}) {
        SCOPED_TRACE(turn);
        newGame(0, 20);
        ASSERT_TRUE(playMoves("10,10 11,11 11,10 9,10 10,12 12,9 8,8 13,13"));
        params.engine_colour = pos.side_to_move;
        generateMoves(pos, params.engine_colour);
        const Cell one_ply = front(pos.move_list[pos.ply]);
        time_limits_given = true;
        timeout_turn = turn;
        const Answer a = decide();
        time_limits_given = false;
        EXPECT_EQ(a.move, one_ply);
        EXPECT_EQ(a.messages, "");
    }
}

}  // namespace
