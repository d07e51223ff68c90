// The protocol loop run in-process on in-memory streams, checking the
// Position, the parameters and the time settings that the commands leave.
// After the commands the bookkeeping is also compared with a recount from the
// board alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "patterns/geometry.h"
#include "patterns/threat_bookkeeping.h"
#include "patterns/line_patterns.h"
#include "position/position.h"
#include "protocol/match_settings.h"
#include "protocol/protocol_loop.h"
#include "search/decision.h"
#include "search/root_threat_checks.h"
#include "tests/support/board_setup.h"
#include "tests/support/recount.h"
#include "tests/support/game_position.h"
#include "tests/support/protocol_run.h"

namespace {

// Feeds input to the loop and returns everything it wrote.
std::string run(const std::string& input) { return runProtocolText(input); }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t eol; (eol = text.find('\n', start)) != std::string::npos; start = eol + 1)
        lines.push_back(text.substr(start, eol - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The colours of the played stones in order, as a string of digits.
std::string playedColours() {
    std::string colours;
    FOR_EACH_CELL(c, pos.played) colours += static_cast<char>('0' + pos.board[c]);
    return colours;
}

// "B x,y" lines filling a 15 x 15 board row by row, leaving the last
// `empty` cells; the colours never make a row longer than two.
std::string fillBoard(int empty) {
    std::string lines;
    for (int cell = 0; cell < 225 - empty; ++cell) {
        const int x = cell % 15, y = cell / 15;
        lines += ((x / 2 + y) % 2 == 0 ? "B " : "W ") + std::to_string(x) + "," + std::to_string(y) + "\n";
    }
    return lines;
}

// Stone lines "x,y,c" for every cell of a 15 x 15 board, in the colour
// pattern of fillBoard: a BOARD block that leaves nothing to answer.
std::string boardBlockOfAllCells() {
    std::string lines;
    for (int cell = 0; cell < 225; ++cell) {
        const int x = cell % 15, y = cell / 15;
        lines += std::to_string(x) + "," + std::to_string(y) + ((x / 2 + y) % 2 == 0 ? ",1\n" : ",2\n");
    }
    return lines;
}

// The entry of six stones in a row on a 15-cell line: an overline that only
// the rules which tell overlines apart classify as OVERLINE.
uint16_t sixInARowKind() { return line_tables[15][0x3F].kinds[0]; }

class ProtocolState : public testing::Test {
protected:
    void SetUp() override { noTimeSettings(); }
    void TearDown() override { noTimeSettings(); }
    static void noTimeSettings() {
        timeout_match = timeout_turn = time_left = 0.0;
        time_limits_given = false;
        time_left_given = false;
    }
};

TEST_F(ProtocolState, GameTakenBackMoveByMoveEndsEmpty) {
    for (int size : {15, 20}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(run("START " + std::to_string(size) + "\n"), "OK\n");
        const Snapshot empty = takeSnapshot();
        // The opponent's stones go to the first empty cells of a ring around
        // the centre, so that no TURN meets a stone of the engine.
        const int c = size / 2;
        int turns = 0;
        for (int y = c - 3; y <= c + 3 && turns < 6; ++y)
            for (int x = c - 3; x <= c + 3 && turns < 6; ++x) {
                if (pos.board[x + y * size] != 0) continue;
                const std::vector<std::string> reply =
                    linesOf(run("TURN " + std::to_string(x) + "," + std::to_string(y) + "\n"));
                ASSERT_FALSE(reply.empty());
                for (size_t i = 0; i + 1 < reply.size(); ++i) EXPECT_EQ(reply[i].rfind("MESSAGE ", 0), 0u);
                ASSERT_EQ(reply.back().find("ERROR"), std::string::npos);
                ++turns;
                ASSERT_EQ(pos.ply, 2 * turns);
                if (!expectMatchesRecount("after TURN")) return;
            }
        while (pos.ply > 0) {
            const Cell last = back(pos.played);
            const std::string named = std::to_string(last % size) + "," + std::to_string(last / size);
            ASSERT_EQ(run("TAKEBACK " + named + "\n"), "OK\n");
            if (!expectMatchesRecount("after TAKEBACK")) return;
        }
        EXPECT_EQ(differenceFrom(empty), "");
        EXPECT_EQ(pos.hash, 0u);
        EXPECT_EQ(pos.played.count, 0);
        EXPECT_EQ(pos.threat_stones[0].count + pos.threat_stones[1].count, 0);
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < PATTERN_KIND_COUNT; ++j) EXPECT_EQ(pos.threat_counters[0][k][j], 0);
        const LineCoords& g = lineCoordsFor(static_cast<uint16_t>(size));
        for (int cell = 0; cell < size * size; ++cell)
            for (int d = 0; d < 4; ++d)
                for (int k = 0; k < 2; ++k) {
                    const LineSpan span = lineSpan(pos, static_cast<Cell>(cell), d, static_cast<Colour>(k + 1));
                    ASSERT_EQ(span.lo, g.line_first[d][cell]) << cell << " " << d;
                    ASSERT_EQ(span.hi, g.line_first[d][cell] + (g.line_length[d][cell] - 1) * g.dir_step[d])
                        << cell << " " << d;
                }
    }
}

// Who moved first, which colour the engine plays, and the stones placed.
struct ColourCase {
    const char* input;
    uint16_t first_colour;
    uint16_t engine_colour;
    const char* colours;  // of the played stones, in order
    Cell first_cell;
};

TEST_F(ProtocolState, CommandsSetColoursAndStones) {
    const ColourCase cases[] = {
        // The opponent has played the game's first stone.
        {"TURN 7,8", 1, 2, "12", 7 + 8 * 15},
        {"TURN 7 8", 1, 2, "12", 7 + 8 * 15},
        {"BEGIN", 1, 1, "1", 112},
        {"BEGIN\nTURN 0,0", 1, 1, "121", 112},
        // After BOARD the engine plays colour 1; the counts tell who moved
        // first: one more stone of colour 2, colour 2; equal counts, colour
        // 1, whichever is listed first; a count no game reaches, the first
        // stone listed.
        {"BOARD\n7,7,2\n7,8,1\n8,8,2\nDONE", 2, 1, "2121", 112},
        {"BOARD\n7,8,1\n7,7,2\n8,8,2\nDONE", 2, 1, "1221", 127},
        {"BOARD\n7,7,2\n7,8,1\nDONE", 1, 1, "211", 112},
        {"BOARD\n7,7,2\n7,8,1\n8,8,1\nDONE", 2, 1, "2111", 112},
        {"BOARD\nDONE", 1, 1, "1", 112},
        // A block replaces the position: the first block's stone is gone.
        {"BOARD\n7,7,1\nDONE\nBOARD\n0,0,2\nDONE", 2, 1, "21", 0},
        {"B 3,3\nW 4,4\nBOARD\n\n0,0,2\n\nDONE", 2, 1, "21", 0},
        // YXBOARD sets the position without a move; the TURN after it is the
        // side to move's, whatever the case of the words. One more stone of
        // a colour: that colour moved first; equal counts: the first listed.
        {"yxboard\n7,7,2\n7,8,1\n8,8,2\ndone", 2, 2, "212", 112},
        {"yxboard\n7,8,1\n7,7,2\n8,8,2\ndone", 2, 2, "122", 127},
        {"YXBOARD\n7,7,2\n7,8,1\n8,8,2\nDONE\nTURN 0,0", 2, 2, "21212", 112},
        {"yxBoard\n7,7,1\nDone\nTURN 0,0", 1, 1, "121", 112},
        {"yxBoard\n7,7,2\n8,8,1\nDone", 2, 1, "21", 112},
        {"TURN 3,3\nyxBoard\n\n7,7,2\n\nDone", 2, 2, "2", 112},
        // B and W place the colour that moved first and the other; they
        // never name the first colour; U, TAKEBACK, B and W leave the
        // engine's colour.
        {"W 7,7\nB 8,8", 1, 1, "21", 112},
        {"BOARD\n7,7,2\nDONE\nB 0,0\nW 1,1", 2, 1, "2121", 112},
        {"TURN 7,7\nU\nTAKEBACK 7,7\nW 3,3", 1, 2, "2", 3 + 3 * 15},
        {"B 0:,0", 1, 1, "1", 10},  // coordinates need not be digits
        {"TURN 7,7\nRESTART", 1, 1, "", LIST_END},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_EQ(run("START 15\n"), "OK\n");
        const std::vector<std::string> reply = linesOf(run(std::string(c.input) + "\n"));
        for (const std::string& line : reply) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
        EXPECT_EQ(pos.first_colour, c.first_colour);
        EXPECT_EQ(params.engine_colour, c.engine_colour);
        EXPECT_EQ(playedColours(), c.colours);
        EXPECT_EQ(front(pos.played), c.first_cell);
        expectMatchesRecount("after the commands");
    }
}

TEST_F(ProtocolState, RuleSurvivesRestartNotStart) {
    ASSERT_EQ(run("START 15\n"), "OK\n");
    EXPECT_EQ(sixInARowKind(), FIVE);
    ASSERT_EQ(linesOf(run("INFO rule 4\nTURN 7,7\n")).size(), 1u);
    EXPECT_EQ(pos.rule, 4);
    EXPECT_EQ(params.engine_colour, 2);
    EXPECT_EQ(sixInARowKind(), OVERLINE);
    EXPECT_EQ(run("RESTART\n"), "OK\n");
    EXPECT_EQ(pos.rule, 4);
    EXPECT_EQ(pos.ply, 0);
    EXPECT_EQ(playedColours(), "");
    for (int cell = 0; cell < MAX_CELLS; ++cell) ASSERT_EQ(pos.board[cell], 0);
    EXPECT_EQ(params.engine_colour, 1);
    EXPECT_EQ(sixInARowKind(), OVERLINE);  // the tables were not rebuilt

    EXPECT_EQ(run("INFO rule 1\n"), "");
    EXPECT_EQ(pos.rule, 1);
    EXPECT_EQ(run("START 15\n"), "OK\n");
    EXPECT_EQ(pos.rule, 0);
    EXPECT_EQ(sixInARowKind(), FIVE);

    // Renju needs the 15 x 15 board; the rule stays. Rule 2 is Renju too.
    ASSERT_EQ(run("START 20\nINFO rule 1\n"), "OK\n");
    EXPECT_EQ(run("INFO rule 4\n"), "ERROR Board size should be 15 * 15 for renju rule\n");
    EXPECT_EQ(run("INFO rule 2\n"), "ERROR Board size should be 15 * 15 for renju rule\n");
    EXPECT_EQ(pos.rule, 1);
    ASSERT_EQ(run("START 15\nINFO rule 2\n"), "OK\n");
    EXPECT_EQ(pos.rule, 4);
    EXPECT_EQ(sixInARowKind(), OVERLINE);
}

// The limits a GUI sets: every digit counts (beyond 64 bits the value
// saturates), anything but digits reads 0, and the keys it sends that the
// engine has no use for change nothing and write nothing.
TEST_F(ProtocolState, InfoLimitsParseWholeValues) {
    struct LimitCase {
        const char* input;
        uint32_t max_depth;
        uint64_t max_nodes;
        uint32_t threads;
        bool show_detail;
    };
    const LimitCase cases[] = {
        {"INFO max_depth 6", 6, 0, 1, false},
        {"INFO max_node 123456789012", 0, 123456789012ull, 1, false},
        {"INFO max_node 99999999999999999999999", 0, UINT64_MAX, 1, false},
        {"INFO max_node -5", 0, 0, 1, false},
        {"INFO max_depth 12x", 0, 0, 1, false},
        {"INFO max_depth 100000", MAX_CELLS, 0, 1, false},
        {"INFO thread_num 4", 0, 0, 4, false},
        {"INFO thread_num 1000", 0, 0, MAX_SEARCH_THREADS, false},
        {"INFO thread_num 0", 0, 0, 1, false},
        {"INFO show_detail 1", 0, 0, 1, true},
        {"INFO show_detail 1\nINFO show_detail 0", 0, 0, 1, false},
        {"INFO time_increment 0\nINFO caution_factor 2\nINFO pondering 1\nINFO checkmate 1", 0, 0, 1, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.input);
        limits = SearchLimits{};
        ASSERT_EQ(run("START 15\n" + std::string(c.input) + "\n"), "OK\n");
        EXPECT_EQ(limits.max_depth, c.max_depth);
        EXPECT_EQ(limits.max_nodes, c.max_nodes);
        EXPECT_EQ(limits.threads, c.threads);
        EXPECT_EQ(limits.show_detail, c.show_detail);
    }
    limits = SearchLimits{};
}

// A rule change with stones on the board leaves the bookkeeping exactly as
// if the stones had been played under the new rule.
TEST_F(ProtocolState, RuleChangeRemakesTheStones) {
    // Black has six in a row, White a four and scattered stones.
    const std::string stones = "B 0,0\nW 0,5\nB 1,0\nW 1,5\nB 2,0\nW 2,5\nB 3,0\nW 3,5\nB 4,0\nW 9,9\nB 5,0\nW 7,3\n";
    for (const char* rule : {"1", "4"}) {
        SCOPED_TRACE(rule);
        const std::string info = std::string("INFO rule ") + rule + "\n";
        ASSERT_EQ(run("START 15\n" + info + stones), "OK\n");
        const Snapshot played_under_rule = takeSnapshot();
        EXPECT_GT(pos.threat_counters[pos.ply][0][OVERLINE], 0);

        ASSERT_EQ(run("START 15\n" + stones), "OK\n");
        EXPECT_EQ(pos.threat_counters[pos.ply][0][OVERLINE], 0);
        EXPECT_GT(pos.threat_counters[pos.ply][0][FIVE], 0);
        EXPECT_EQ(run(info), "");
        EXPECT_EQ(differenceFrom(played_under_rule), "");
        expectMatchesRecount("after the rule change");
    }
}

struct TimeCase {
    const char* text;
    int64_t milliseconds;  // -1: refused with ERROR, the setting unchanged
};

TEST_F(ProtocolState, TimeSettingsParseAndSurviveRestartAndStart) {
    const TimeCase cases[] = {
        {"5000", 5000},
        {"123456789", 123456789},  // every digit counts
        {"0000010099999", 10099999},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},  // beyond 31 bits: kept as 24 days, no limit in practice
        {"99999999999999999999999", 2147483647},
        {"-1000", 0},  // a negative time is no time
        {"-2147483649", 0},
        {"", -1},
        {"-", -1},
        {"12a", -1},
        {"abc", -1},
        {"+100", -1},
        {"0x100", -1},
        {"1e3", -1},
        {"1.5", -1},
        {"--5", -1},
        {"5-", -1},
    };
    const struct {
        const char* key;
        double* setting;
    } settings[] = {{"timeout_turn", &timeout_turn}, {"timeout_match", &timeout_match}, {"time_left", &time_left}};
    for (const auto& [key, setting] : settings) {
        for (const TimeCase& c : cases) {
            SCOPED_TRACE(std::string(key) + " " + c.text);
            *setting = -1.0;
            time_left_given = true;  // timeout_match leaves time_left alone
            const std::string reply = run(std::string("INFO ") + key + " " + c.text + "\n");
            if (c.milliseconds < 0) {
                EXPECT_EQ(reply.rfind("ERROR", 0), 0u) << reply;
                EXPECT_EQ(*setting, -1.0);
            } else {
                EXPECT_EQ(reply, "");
                EXPECT_EQ(*setting, static_cast<double>(c.milliseconds) * 0.001);
            }
        }
    }
    // time_increment is not used, but a bad value is refused all the same.
    EXPECT_EQ(run("INFO time_increment 100\n"), "");
    EXPECT_EQ(run("INFO time_increment 1e2\n").rfind("ERROR", 0), 0u);

    ASSERT_EQ(run("START 15\nINFO timeout_turn 5000\nINFO time_left 123456789\nINFO timeout_match 180000\n"), "OK\n");
    EXPECT_EQ(timeout_turn, 5.0);
    EXPECT_DOUBLE_EQ(time_left, 123456.789);
    EXPECT_EQ(timeout_match, 180.0);
    ASSERT_EQ(run("INFO max_memory 83886080\n"), "");
    EXPECT_DOUBLE_EQ(time_left, 123456.789);
    // A new game starts with the whole match time left, until the manager
    // says otherwise; the limits stay.
    for (const char* command : {"START 15\n", "RESTART\n", "START 20\n"}) {
        SCOPED_TRACE(command);
        run("INFO time_left 5\n");
        EXPECT_EQ(time_left, 0.005);
        run(command);
        EXPECT_EQ(timeout_turn, 5.0);
        EXPECT_EQ(time_left, 180.0);
        EXPECT_EQ(timeout_match, 180.0);
        // timeout_match without time_left: the match time is left.
        run("INFO timeout_match 90000\n");
        EXPECT_EQ(time_left, 90.0);
        run("INFO time_left 4000\nINFO timeout_match 180000\n");
        EXPECT_EQ(time_left, 4.0);
    }
}

// A command the loop refuses: the position before it and the command. A
// refusal leaves every byte of the position as it was (a refused block
// places no trial stones).
struct RefusedCase {
    std::string setup;  // empty: the state before the first START
    std::string command;
};

TEST_F(ProtocolState, RefusedCommandsChangeNothing) {
    const std::string game = "START 15\nB 7,7\nW 8,8\n";
    const std::vector<RefusedCase> cases = {
        {game, "TURN 15,7"},
        {game, "TURN 7,15"},
        {game, "TURN -1,7"},
        {game, "TURN 100,7"},
        {game, "TURN 7"},
        {game, "TURN"},
        {game, "TURN 7,7"},
        {game, "B 8,8"},
        {game, "W 7,7"},
        {game, "B 15,15"},
        {game, "W ,"},
        {game, "START 19"},
        {game, "START"},
        // A refused block places no stone at all: the game stays as it was.
        {game, "BOARD\n3,3,1\n3,3,2\nDONE"},
        {game, "BOARD\n3,3,1\n4,4,3\nDONE"},
        {game, "BOARD\n3,3,1\n4,4,0\nDONE"},
        {game, "BOARD\n3,3,2\n7,7,1\n" + std::string(70, '8') + "\nDONE"},
        {game, "BOARD\n3,3,1\n16,4,2\nDONE"},
        {game, "BOARD\n3,3,1\n4,4\nDONE"},
        {game, "BOARD\n3,3,1\n \nDONE"},
        {game, "yxboard\n3,3,1\n3,3,2\ndone"},
        {game, "TAKEBACK 7,7"},  // the last stone stands at 8,8
        {game, "TAKEBACK"},
        {game, "TURN " + std::string(100, '7')},  // one line, too long
        {game, "INFO timeout_turn 12abc"},
        {game, "INFO time_left 0x10"},
        // The first stone of a refused block named the first colour.
        {"START 15\n", "BOARD\n3,3,2\n4,4,1\n4,4,2\nDONE"},
        {"START 15\n", "TAKEBACK 7,7"},  // an empty board
        {"START 20\nB 19,19\n", "INFO rule 4"},
        {"START 20\nB 19,19\n", "TURN 20,19"},
        // A full board, or one whose last cell TURN would fill.
        {"START 15\n" + fillBoard(1), "TURN 14,14"},
        {"START 15\n" + fillBoard(0), "BEGIN"},
        {"START 15\n" + fillBoard(0), "TURN 14,14"},
        {"START 15\n" + fillBoard(0), "B 14,14"},
        {"START 15\n", "BOARD\n" + boardBlockOfAllCells() + "DONE"},
        {"", "TURN 7,7"},
        {"", "BEGIN"},
        {"", "BOARD\n7,7,1\nDONE"},
        {"", "RESTART"},
        {"", "TAKEBACK"},
        {"", "B 7,7"},
        {"", "W 7,7"},
        {"", "U"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.setup.substr(0, 40) + " | " + c.command);
        if (c.setup.empty()) {
            pos.size = 0;
            pos.rule = 0;
        } else {
            const std::vector<std::string> reply = linesOf(run(c.setup));
            ASSERT_EQ(reply.size(), 1u);  // START's OK
        }
        params.engine_colour = 2;
        const uint16_t size = pos.size, rule = pos.rule, first_colour = pos.first_colour;
        const Snapshot before = takeSnapshot();
        // The line after the command shows that a BOARD block was read up
        // to its DONE and that nothing else was answered.
        const std::vector<std::string> reply = linesOf(run(c.command + "\nABOUT\n"));
        ASSERT_EQ(reply.size(), 2u);
        EXPECT_EQ(reply[0].rfind("ERROR", 0), 0u) << reply[0];
        EXPECT_EQ(reply[1].rfind("name=", 0), 0u) << reply[1];
        EXPECT_TRUE(identicalBytes(before));
        EXPECT_EQ(pos.size, size);
        EXPECT_EQ(pos.rule, rule);
        EXPECT_EQ(pos.first_colour, first_colour);
        EXPECT_EQ(params.engine_colour, 2);
        if (pos.size != 0) expectMatchesRecount("after the refusal");
    }
}

}  // namespace
