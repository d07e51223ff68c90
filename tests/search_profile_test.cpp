// The search profiles: the INFO key that picks one, the strong executable
// that starts with profile 1, and the strong profile's answers (legal, the
// position left as found, no Renju foul) over whole node-limited games.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patterns/move_making.h"
#include "search/decision.h"
#include "search/search_settings.h"
#include "tests/support/board_setup.h"
#include "tests/support/engine_process.h"
#include "tests/support/protocol_run.h"
#include "threats/outcome.h"
#include "threats/renju_foul.h"

namespace {

struct SettingCase {
    const char* input;
    const char* output;
    uint32_t profile;
};

// The profile is kept through START and RESTART; a value other than 0 or 1
// is an ERROR and changes nothing.
TEST(SearchProfileSetting, KeptUntilChangedAndBadValuesChangeNothing) {
    const SettingCase cases[] = {
        {"INFO search_profile 1\n", "", 1},
        {"INFO search_profile 1\nSTART 15\nRESTART\nSTART 20\n", "OK\nOK\nOK\n", 1},
        {"START 15\nINFO search_profile 1\nINFO search_profile 0\nRESTART\n", "OK\nOK\n", 0},
        {"INFO search_profile 1\nINFO search_profile 2\n", "ERROR bad search profile\n", 1},
        {"INFO search_profile 1\nINFO search_profile -1\n", "ERROR bad search profile\n", 1},
        {"INFO search_profile 1\nINFO search_profile 01\n", "ERROR bad search profile\n", 1},
        {"INFO search_profile 1\nINFO search_profile\n", "ERROR bad search profile\n", 1},
        {"INFO search_profile 0x1\n", "ERROR bad search profile\n", 0},
        {"INFO search_profile 10\n", "ERROR bad search profile\n", 0},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.input);
        limits.search_profile = SEARCH_PROFILE_EXACT;
        EXPECT_EQ(runProtocolText(c.input), c.output);
        EXPECT_EQ(limits.search_profile, c.profile);
    }
    limits.search_profile = SEARCH_PROFILE_EXACT;
}

// The strong executable with nothing sent plays as the first one does after
// INFO search_profile 1, and unlike it with profile 0: node-limited games
// are repeatable, so the sessions' whole output can be compared.
TEST(StrongExecutable, StartsWithTheStrongProfile) {
    const char* games[] = {
        "BOARD\n7,7,2\n8,8,1\n8,6,2\n6,8,1\nDONE\nTURN 9,9\nTURN 5,9\n",
        "BOARD\n9,9,1\n10,10,2\n9,11,1\nDONE\nTURN 11,11\nTURN 8,12\n",
        "BOARD\n7,7,1\n7,8,2\n9,7,1\nDONE\nTURN 8,7\nTURN 6,9\n",
    };
    int differing = 0;
    for (const char* g : games) {
        SCOPED_TRACE(g);
        const std::string input = "START 20\nINFO max_node 30000\n" + std::string(g) + "END\n";
        EngineProcess strong, first;
        ASSERT_TRUE(startEngine(strong, MORVANE_STRONG_ENGINE_PATH));
        ASSERT_TRUE(startEngine(first, MORVANE_ENGINE_PATH));
        ASSERT_TRUE(sendText(strong, input));
        ASSERT_TRUE(sendText(first, "INFO search_profile 1\n" + input));
        ASSERT_EQ(closeAndWait(strong), 0);
        ASSERT_EQ(closeAndWait(first), 0);
        const std::string strong_out = remainingOutput(strong);
        EXPECT_EQ(strong_out, remainingOutput(first));
        EXPECT_EQ(stderrOutput(strong), "");
        EXPECT_NE(strong_out.find("MESSAGE Alpha-Beta search"), std::string::npos) << strong_out;

        EngineProcess exact;
        ASSERT_TRUE(startEngine(exact, MORVANE_STRONG_ENGINE_PATH));
        ASSERT_TRUE(sendText(exact, "INFO search_profile 0\n" + input));
        ASSERT_EQ(closeAndWait(exact), 0);
        if (remainingOutput(exact) != strong_out) ++differing;
    }
    EXPECT_GT(differing, 0) << "profile 0 and profile 1 answered alike in every game";
}

struct GameCase {
    uint16_t rule, size;
    const char* opening;
};

// Whole games of the strong profile against itself, 20,000 nodes a move:
// every answer is an empty cell, leaves the position as it found it and,
// under Renju, is no foul for Black while some cell is not one.
TEST(StrongProfile, WholeGamesAreLegalAndFreeOfFouls) {
    const GameCase cases[] = {
        {0, 15, "7,7 8,7 8,10"},        {1, 15, "7,7 7,6 9,5"},   {4, 15, "7,7 7,6 8,6"},
        {4, 15, "7,7 8,8 8,10"},        {4, 15, "7,7 7,8 9,7"},   {0, 20, "10,10 11,10 10,13"},
        {1, 20, "10,10 11,11 9,12"},
    };
    limits.search_profile = SEARCH_PROFILE_STRONG;
    limits.max_nodes = 20000;
    for (const GameCase& c : cases) {
        SCOPED_TRACE(testName(c.opening) + " rule " + std::to_string(c.rule));
        newGame(c.rule, c.size);
        ASSERT_TRUE(playMoves(c.opening));
        int moves = 0;
        for (;; ++moves) {
            uint16_t distance = 0;
            if (checkOutcome(pos, pos.side_to_move, distance) != OUTCOME_NONE && distance == 0) break;
            if (pos.ply + 1 >= pos.size * pos.size) break;
            params.engine_colour = pos.side_to_move;
            const Snapshot before = takeSnapshot();
            const Cell m = decideCatchingMessages().move;
            ASSERT_EQ(differenceFrom(before), "") << boardText();
            ASSERT_LT(m, pos.size * pos.size);
            ASSERT_EQ(pos.board[m], 0) << boardText();
            if (pos.rule == 4 && pos.side_to_move == pos.first_colour && isRenjuFoul(pos, m)) {
                Cell fouls[MAX_CELLS];
                EXPECT_EQ(listRenjuFouls(pos, fouls), pos.size * pos.size - pos.ply) << boardText();
            }
            makeMove(pos, m, pos.side_to_move);
        }
        EXPECT_GT(moves, 4) << boardText();
    }
    limits.max_nodes = 0;
    limits.search_profile = SEARCH_PROFILE_EXACT;
    loadDefaultParams();
}

}  // namespace
