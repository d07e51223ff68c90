// The move decision through the engine binary, driven as a manager drives it:
// which stage answers, the MESSAGE lines it prints before the move, and the
// depth the alpha-beta search reaches in the time it is given.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "patterns/move_making.h"
#include "position/position.h"
#include "protocol/match_settings.h"
#include "search/decision.h"
#include "tests/support/board_setup.h"
#include "tests/support/engine_process.h"
#include "tests/support/game_position.h"

namespace {

// The BOARD block of the current in-process position, stones in the order
// they were made (so the first stone names the first colour).
std::string boardCommand() {
    std::string text = "BOARD\n";
    FOR_EACH_CELL(c, pos.played) {
        text += std::to_string(c % pos.size) + "," + std::to_string(c / pos.size) + "," +
                std::to_string(pos.board[c]) + "\n";
    }
    return text + "DONE\n";
}

bool isMoveLine(const std::string& line, int& x, int& y) {
    char rest = 0;
    return std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &rest) == 2;
}

// What the engine wrote for one move request: its MESSAGE lines, the move.
struct Reply {
    std::vector<std::string> messages;
    std::string move;
    int x = -1, y = -1;
};

// Two engines for the whole file: START costs the table build once, and every
// test begins a new game with RESTART. The timed engine gets the time
// settings a test needs anew each time, as they outlive RESTART; the untimed
// one never gets any, since once sent they bound every later decision.
class DecisionProtocol : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (EngineProcess* e : {&engine, &untimed}) {
            ASSERT_TRUE(startEngine(*e));
            ASSERT_TRUE(sendText(*e, "START 15\n"));
            std::string line;
            ASSERT_TRUE(readLine(*e, line));
            ASSERT_EQ(line, "OK");
        }
    }
    static void TearDownTestSuite() {
        EXPECT_EQ(closeAndWait(engine), 0);
        EXPECT_EQ(closeAndWait(untimed), 0);
    }

    // Sends commands that end in one move request and reads up to its move.
    static Reply request(const std::string& commands) { return request(engine, commands); }
    static Reply request(EngineProcess& engine, const std::string& commands) {
        Reply r;
        EXPECT_TRUE(sendText(engine, commands));
        for (std::string line; readLine(engine, line);) {
            if (isMoveLine(line, r.x, r.y)) {
                r.move = line;
                break;
            }
            r.messages.push_back(line);
            if (line.rfind("MESSAGE ", 0) != 0) break;  // anything else is no answer to a move request
        }
        return r;
    }

    // A new game (RESTART), the time settings (NO_TIME: the untimed engine),
    // then the diagram as a BOARD block; the in-process position mirrors it.
    static Reply askBoard(const char* time_settings, const char* diagram, int x0 = 0, int y0 = 0) {
        EngineProcess& e = time_settings == NO_TIME ? untimed : engine;
        std::string line;
        EXPECT_TRUE(sendText(e, "RESTART\n"));
        EXPECT_TRUE(readLine(e, line));
        EXPECT_EQ(line, "OK");
        setupDiagram(0, 15, diagram, x0, y0);
        return request(e, std::string(time_settings ? time_settings : "") + boardCommand());
    }

    static void expectLegal(const Reply& r) {
        ASSERT_GE(r.x, 0) << "no move line";
        ASSERT_LT(r.x, pos.size);
        ASSERT_GE(r.y, 0);
        ASSERT_LT(r.y, pos.size);
        EXPECT_EQ(pos.board[cellAt(r.x, r.y)], 0) << r.move << " is occupied";
    }

    static EngineProcess engine;
    static EngineProcess untimed;
    static constexpr const char* NO_TIME = nullptr;
};

EngineProcess DecisionProtocol::engine;
EngineProcess DecisionProtocol::untimed;

constexpr const char* ONE_SECOND = "INFO timeout_match 0\nINFO timeout_turn 1000\nINFO time_left 0\n";
// Under 0.1 s: nothing is left once the reserve is taken off.
constexpr const char* FIFTY_MS = "INFO timeout_match 0\nINFO timeout_turn 50\nINFO time_left 0\n";

// Black to move has a VCF: the double four at a, then a five at b or c.
constexpr const char* BLACK_VCF = R"(
    O.............O
    ...............
    ...............
    ........O......
    ........X......
    ........X......
    ........X......
    ...OXXXca......
    ........b......
    ...............
    ...............
    ...............
    ...............
    ...............
    O.............O
)";

// Black to move; each White row is a double four after one stone at a or b.
// No Black stone can stop both, nor make a threat of its own.
constexpr const char* WHITE_VCT_EVERYWHERE = R"(
    ...............
    ...............
    ..O.OaO.O......
    ...............
    ..............X
    .......X.......
    X..............
    ....X.....X....
    ...............
    .......X......X
    X..............
    ...............
    ....O.ObO.O....
)";

// A quiet position, Black to move, whose threat searches take about a
// millisecond: nearly all of a small budget is left to the alpha-beta search.
constexpr const char* QUIET = R"(
    .......XO
    ......O..
    .........
    ........X
)";

// The first move of a game needs no search: the centre of either board.
TEST(DecisionProtocolSession, EmptyBoardsAnswerTheCentreWithoutMessages) {
    const Session s = runSession("START 15\nBEGIN\nSTART 20\nINFO timeout_turn 5000\nBEGIN\nEND\n");
    EXPECT_EQ(s.lines, (std::vector<std::string>{"OK", "7,7", "OK", "10,10"}));
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_EQ(s.stderr_text, "");
}

// Without any INFO the alpha-beta search never runs: the answer comes alone.
TEST(DecisionProtocolSession, NoTimeSettingsNoAlphaBeta) {
    setupDiagram(0, 15, QUIET, 0, 7);
    const Session s = runSession("START 15\n" + boardCommand() + "END\n");
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0], "OK");
    int x = -1, y = -1;
    ASSERT_TRUE(isMoveLine(s.lines[1], x, y)) << s.lines[1];
    ASSERT_TRUE(x >= 0 && x < 15 && y >= 0 && y < 15);
    EXPECT_EQ(pos.board[cellAt(x, y)], 0);
    EXPECT_EQ(s.exit_code, 0);
}

struct ForcedCase {
    const char* name;
    const char* diagram;  // placed from row 7; the answer is a
};

// A five, the block of a four and an open four from a live three are played
// at once: no threat search, no alpha-beta, no message, though time is given.
TEST_F(DecisionProtocol, ForcedMovesAreAnsweredAtOnceWithoutMessages) {
    const ForcedCase cases[] = {
        {"our five", R"(
            OXXXXa.........
            ...............
            ...O...O...O...
        )"},
        {"block of their four", R"(
            XOOOOa.........
            ...............
            ..X...X...X....
        )"},
        {"block of their split four", R"(
            OOaOO..........
            ...............
            X...X...X...X..
        )"},
        {"open four from our narrow three", R"(
            O.XXXa.O.......
            ...............
            X...O...O......
        )"},
    };
    for (const ForcedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = askBoard(ONE_SECOND, c.diagram, 0, 7);
        const Marks m = setupDiagram(0, 15, c.diagram, 0, 7);
        EXPECT_EQ(r.messages, std::vector<std::string>{});
        ASSERT_NO_FATAL_FAILURE(expectLegal(r));
        EXPECT_EQ(cellAt(r.x, r.y), m['a']) << r.move;
    }
}

// The VCF is announced before its first move, and the game goes on to the
// five whichever four White blocks.
TEST_F(DecisionProtocol, BlackVcfIsAnnouncedAndPlayedOut) {
    for (const char* blocks : {"bc", "cb"}) {
        SCOPED_TRACE(blocks);
        const Reply first = askBoard(NO_TIME, BLACK_VCF);
        const Marks m = setupDiagram(0, 15, BLACK_VCF);
        EXPECT_EQ(first.messages, std::vector<std::string>{"MESSAGE Black VCF!"});
        ASSERT_NO_FATAL_FAILURE(expectLegal(first));
        ASSERT_EQ(cellAt(first.x, first.y), m['a']) << first.move;
        const Cell block = m[blocks[0]], five = m[blocks[1]];
        const Reply second = request(untimed, "TURN " + std::to_string(block % 15) + "," + std::to_string(block / 15) + "\n");
        EXPECT_EQ(second.messages, std::vector<std::string>{});
        EXPECT_EQ(second.move, std::to_string(five % 15) + "," + std::to_string(five / 15));
    }
}

// When every candidate loses to White's VCT, the message names White and the
// alpha-beta search still runs over all of them.
TEST_F(DecisionProtocol, OpponentVctAgainstEveryMoveIsAnnouncedAndSearched) {
    const Reply r = askBoard(ONE_SECOND, WHITE_VCT_EVERYWHERE);
    ASSERT_EQ(r.messages.size(), 2u) << r.move;
    EXPECT_EQ(r.messages[0], "MESSAGE White VCT!");
    int depth = 0;
    EXPECT_EQ(std::sscanf(r.messages[1].c_str(), "MESSAGE Alpha-Beta search %d ply", &depth), 1) << r.messages[1];
    ASSERT_NO_FATAL_FAILURE(expectLegal(r));
    // The same decision in process: the root search kept all 18 root moves.
    FILE* sink = std::tmpfile();
    message_out = sink;
    timeout_turn = 1.0;
    params.engine_colour = 1;
    chooseMove(pos);
    timeout_turn = 0.0;
    message_out = stdout;
    std::fclose(sink);
    EXPECT_EQ(pos.move_list[pos.ply].count, 18);
    EXPECT_EQ(pos.root_result_count, 18);
}

// Under a time limit the threat searches stop at the decision's budget; with
// no budget at all they are cut at once and count as finding no win: neither
// the VCF nor the opponent's VCT is announced, and no search follows.
TEST_F(DecisionProtocol, ThreatSearchesCutShortByTheBudgetFindNoWin) {
    for (const char* diagram : {BLACK_VCF, WHITE_VCT_EVERYWHERE}) {
        const Reply unlimited = askBoard(NO_TIME, diagram);
        EXPECT_EQ(unlimited.messages.size(), 1u);
        const Reply cut = askBoard(FIFTY_MS, diagram);
        EXPECT_EQ(cut.messages, std::vector<std::string>{});
        ASSERT_NO_FATAL_FAILURE(expectLegal(cut));
    }
}

// The engine as the second player, White (O), to move: a VCF of its own (the
// double four at a), a VCT of its own (two open twos meeting at a), and
// Black's VCT against every candidate. The extra X on the edge lets White
// move with the first stone Black's.
constexpr const char* WHITE_VCF = R"(
    X.............X
    ...............
    ...............
    ........X......
    ........O......
    ........O......
    ........O......
    ...XOOO.a......
    ...............
    ...............
    ...............
    ...............
    ...............
    ...............
    X............XX
)";
constexpr const char* WHITE_VCT = R"(
    X.............X
    ...............
    ...............
    ...............
    ...............
    .......O.......
    .......O.......
    .....OOa.......
    ...............
    ...............
    ...............
    ...............
    ...............
    ...............
    X............XX
)";
constexpr const char* BLACK_VCT_EVERYWHERE = R"(
    ...............
    ...............
    ..X.X.X.X......
    ...............
    ..............O
    .......O.......
    O..............
    ....O.....O....
    ...............
    .......O......O
    O..............
    ...............
    ....X.X.X.X....
    ...............
    ..............X
)";

// The stones of the in-process position as the engine (colour own) sees
// them: its own 1, the opponent's 2, in the order they were made.
std::string stoneLines(Colour own) {
    std::string text;
    FOR_EACH_CELL(c, pos.played) {
        text += std::to_string(c % pos.size) + "," + std::to_string(c / pos.size) + "," +
                (pos.board[c] == own ? "1" : "2") + "\n";
    }
    return text;
}

// Black moved first, so the engine playing White names itself White, whether
// the position comes by BOARD (its stones numbered 1) or by YXBOARD and a
// TURN (the opponent's last stone); Black's VCT against every candidate
// names Black. With sound_threats 0 the messages are the first ones: colour 1
// (the engine's own stones in either block) is "Black" whatever it plays.
TEST_F(DecisionProtocol, MessagesNameTheRealColoursOfTheSecondPlayer) {
    struct MessageCase {
        const char* diagram;
        const char* message;
        bool own_win;
        bool answer_a;  // a's cell is the answer (the VCT may start elsewhere)
    };
    const MessageCase cases[] = {
        {WHITE_VCF, "MESSAGE White VCF!", true, true},
        {WHITE_VCT, "MESSAGE White VCT!", true, false},
        {BLACK_VCT_EVERYWHERE, "MESSAGE Black VCT!", false, false},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.message);
        for (const char* sound : {"1", "0"}) {
            for (const bool by_turn : {false, true}) {
                SCOPED_TRACE(std::string(by_turn ? "YXBOARD and TURN" : "BOARD") + ", sound_threats " + sound);
                std::string line;
                ASSERT_TRUE(sendText(untimed, std::string("RESTART\nINFO sound_threats ") + sound + "\n"));
                ASSERT_TRUE(readLine(untimed, line));
                ASSERT_EQ(line, "OK");
                const Marks m = setupDiagram(0, 15, c.diagram);
                ASSERT_EQ(pos.side_to_move, 2);
                const Cell last = back(pos.played);
                std::string commands;
                if (by_turn) {
                    unmakeMove(pos);
                    commands = "YXBOARD\n" + stoneLines(2) + "DONE\nTURN " + std::to_string(last % 15) + "," +
                               std::to_string(last / 15) + "\n";
                    makeMove(pos, last, 1);
                } else {
                    commands = "BOARD\n" + stoneLines(2) + "DONE\n";
                }
                const Reply r = request(untimed, commands);
                std::string expected = c.message;
                if (std::string(sound) == "0") {
                    // Colour 1, the engine's own stones in either block.
                    expected = std::string(c.own_win ? "MESSAGE Black" : "MESSAGE White") +
                               (c.message + std::string(c.message).size() - 5);
                }
                EXPECT_EQ(r.messages, std::vector<std::string>{expected});
                ASSERT_NO_FATAL_FAILURE(expectLegal(r));
                if (c.answer_a) {
                    EXPECT_EQ(cellAt(r.x, r.y), m['a']) << r.move;
                }
            }
        }
    }
    ASSERT_TRUE(sendText(untimed, "INFO sound_threats 1\n"));
}

// The switch holds until changed, through START and RESTART, like the other
// limits: the second player's VCF is named as first built after both.
TEST_F(DecisionProtocol, SoundThreatsSettingOutlivesStartAndRestart) {
    std::string line;
    ASSERT_TRUE(sendText(untimed, "INFO sound_threats 0\nSTART 15\n"));
    ASSERT_TRUE(readLine(untimed, line));
    ASSERT_EQ(line, "OK");
    for (const char* sound : {"0", "1"}) {
        SCOPED_TRACE(std::string("sound_threats ") + sound);
        ASSERT_TRUE(sendText(untimed, "RESTART\n"));
        ASSERT_TRUE(readLine(untimed, line));
        ASSERT_EQ(line, "OK");
        setupDiagram(0, 15, WHITE_VCF);
        const Reply r = request(untimed, "BOARD\n" + stoneLines(2) + "DONE\n");
        EXPECT_EQ(r.messages, std::vector<std::string>{std::string(sound) == "0" ? "MESSAGE Black VCF!" : "MESSAGE White VCF!"});
        ASSERT_TRUE(sendText(untimed, "INFO sound_threats 1\n"));
    }
}

// A new process plays the sound searches without being told: in this Renju
// position Black's live three cannot become a straight four without a foul,
// so Black has no VCF to announce; the searches as first built call it
// Black's VCF.
TEST(DecisionDefaults, ANewProcessPlaysTheSoundThreatSearches) {
    const std::string position =
        "START 15\nINFO rule 4\nBOARD\n7,7,1\n7,6,2\n7,9,1\n6,8,2\n6,9,1\n6,7,2\n5,8,1\n8,9,2\n7,10,1\n"
        "8,11,2\n7,8,1\n7,11,2\n5,10,1\n4,11,2\n4,9,1\n6,11,2\n5,11,1\n8,12,2\nDONE\n";
    const Session by_default = runSession(position);
    const Session first_built = runSession("INFO sound_threats 0\n" + position);
    ASSERT_EQ(by_default.exit_code, 0);
    ASSERT_EQ(first_built.exit_code, 0);
    ASSERT_EQ(first_built.lines.size(), 3u);
    EXPECT_EQ(first_built.lines[1], "MESSAGE Black VCF!");
    for (const std::string& line : by_default.lines) EXPECT_NE(line, "MESSAGE Black VCF!");
    for (const std::string& line : by_default.lines) EXPECT_NE(line, "MESSAGE Black VCT!");
    ASSERT_GE(by_default.lines.size(), 2u);
    EXPECT_EQ(by_default.lines[0], "OK");
}

// Late in a match the even share of the time left is nothing, and the
// stages would find no win in it; a VCT announced a move ago is searched
// first and given what it needs, so that the win goes on after any answer.
// The same position met afresh (no win announced before it) gets the share
// only, and the move that goes on is the one the untimed search finds.
TEST(DecisionDefaults, AnAnnouncedWinIsNotDroppedForLackOfTime) {
    const std::string settings = "START 15\nINFO timeout_match 100000\nINFO timeout_turn 5000\n";
    const std::string white_vct = "7,5,1\n7,6,1\n5,7,1\n6,7,1\n0,0,2\n14,0,2\n0,14,2\n13,14,2\n14,14,2\n";
    const Session first = runSession(settings + "BOARD\n" + white_vct + "DONE\n");
    ASSERT_EQ(first.exit_code, 0);
    ASSERT_EQ(first.lines.size(), 3u);
    ASSERT_EQ(first.lines[1], "MESSAGE White VCT!");
    const std::string move = first.lines[2];
    const std::string answer = "8,4";
    const std::string late = "INFO time_left 4000\n";

    const Session followed = runSession(settings + "BOARD\n" + white_vct + "DONE\n" + late + "TURN " + answer + "\n");
    ASSERT_EQ(followed.exit_code, 0);
    ASSERT_EQ(followed.lines.size(), 5u);
    EXPECT_EQ(followed.lines[2], move);
    EXPECT_EQ(followed.lines[3], "MESSAGE White VCT!");

    const Session untimed = runSession("START 15\nBOARD\n" + white_vct + "DONE\nTURN " + answer + "\n");
    ASSERT_EQ(untimed.exit_code, 0);
    ASSERT_EQ(untimed.lines.size(), 5u);
    EXPECT_EQ(untimed.lines[3], "MESSAGE White VCT!");
    EXPECT_EQ(followed.lines[4], untimed.lines[4]);

    const Session afresh =
        runSession(settings + late + "BOARD\n" + white_vct + move + ",1\n" + answer + ",2\nDONE\n");
    ASSERT_EQ(afresh.exit_code, 0);
    ASSERT_GE(afresh.lines.size(), 2u);
    for (const std::string& line : afresh.lines) EXPECT_NE(line, "MESSAGE White VCT!");
}

int searchDepth(const Reply& r) {
    int depth = -1;
    if (r.messages.size() != 1 || std::sscanf(r.messages[0].c_str(), "MESSAGE Alpha-Beta search %d ply", &depth) != 1)
        return -1;
    return depth;
}

// More time, a deeper search. The depths are compared, not prescribed: they
// depend on the machine, but a budget fifty times larger reaches further. The
// long search goes first, so that the short one finds the engine warm.
TEST_F(DecisionProtocol, SearchDepthGrowsWithTheTimeGiven) {
    // The sanitizer build runs the stages before the search several times
    // slower, and a loaded machine slower still: its quick turn leaves room.
#ifdef MORVANE_SANITIZED
    const std::string quick_turn = "600", slow_turn = "3000";
#else
    const std::string quick_turn = "120", slow_turn = "1100";
#endif
    const Reply slow = askBoard(("INFO timeout_match 0\nINFO timeout_turn " + slow_turn + "\nINFO time_left 0\n").c_str(),
                                QUIET, 0, 7);
    ASSERT_NO_FATAL_FAILURE(expectLegal(slow));
    const Reply quick = askBoard(
        ("INFO timeout_match 0\nINFO timeout_turn " + quick_turn + "\nINFO time_left 0\n").c_str(), QUIET, 0, 7);
    ASSERT_NO_FATAL_FAILURE(expectLegal(quick));
    const int d_quick = searchDepth(quick), d_slow = searchDepth(slow);
    EXPECT_GE(d_quick, 6);
    EXPECT_LE(d_slow, 20);
    EXPECT_EQ(d_quick % 2, 0);
    EXPECT_EQ(d_slow % 2, 0);
#ifndef MORVANE_SANITIZED
    // Depths go up two plies at a time: on a loaded machine the sanitizer
    // build may reach the same one in both budgets.
    EXPECT_GT(d_slow, d_quick);
#endif
    // A match clock gives a budget too: a 24th of the match while much is left.
    const Reply match = askBoard("INFO timeout_match 4800\nINFO timeout_turn 30000\nINFO time_left 4000\n", QUIET, 0, 7);
    ASSERT_NO_FATAL_FAILURE(expectLegal(match));
    EXPECT_GE(searchDepth(match), 6);
}

}  // namespace
