// Caro through the engine binary, driven as a manager drives it: START, INFO
// rule, a BOARD block, and the answer judged by the rule's own definition
// (tests/support/rule_judge), never by the engine's tables. Each position
// is played under caro (8, 9) and under the rules it is told apart from
// (0, 1), on both board sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/rule_judge.h"

namespace {

struct Stone {
    int x, y;
};

// What the judge asks of the engine's answer, the engine (X) to move.
enum Expect {
    WINS,     // the move wins at once
    BLOCKS,   // afterwards O can make no two winning cells (its live three is
              // stopped), unless X now threatens to win itself (a four first)
    DEFENDS,  // afterwards O has no winning cell
    ATTACKS,  // afterwards X has two winning cells or more and O none
    CLAIMS,   // "MESSAGE Black VCF!" comes before the move
    NO_CLAIM, // no MESSAGE names a forced win for Black
};

struct Case {
    const char* name;
    std::vector<Stone> x, o;  // X moved first (Black); as many stones each
    std::vector<std::pair<int, Expect>> expected;  // by rule
};

// Fillers keep the stone counts even; they stand apart and make nothing.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        // O X X X X . on row 7: the five at (8,7) has one end free.
        {"FiveOpenAtOneEnd",
         {{4, 7}, {5, 7}, {6, 7}, {7, 7}},
         {{3, 7}, {14, 0}, {14, 2}, {12, 0}},
         {{0, WINS}, {1, WINS}, {8, WINS}, {9, WINS}}},
        // |X X X X . O: the edge is no block, so (4,7) wins.
        {"FiveAgainstTheEdge",
         {{0, 7}, {1, 7}, {2, 7}, {3, 7}},
         {{5, 7}, {14, 0}, {14, 2}, {12, 0}},
         {{0, WINS}, {1, WINS}, {8, WINS}, {9, WINS}}},
        // O X X X X . O: (8,7) makes a five blocked at both ends, no win
        // under caro; O's open three in column 11 must be stopped instead.
        {"FourClosedByStonesAgainstAnOpenThree",
         {{4, 7}, {5, 7}, {6, 7}, {7, 7}, {0, 14}},
         {{3, 7}, {9, 7}, {11, 3}, {11, 4}, {11, 5}},
         {{0, WINS}, {1, WINS}, {8, BLOCKS}, {9, BLOCKS}}},
        // X X X . X X: (5,7) makes six, a win under 8 and 0 only.
        {"OverlineAgainstAnOpenThree",
         {{2, 7}, {3, 7}, {4, 7}, {6, 7}, {7, 7}},
         {{11, 3}, {11, 4}, {11, 5}, {14, 14}, {12, 14}},
         {{0, WINS}, {1, BLOCKS}, {8, WINS}, {9, BLOCKS}}},
        // X O O O O . X: O's five at (8,7) would be blocked at both ends,
        // so under caro O has no four and X makes its open four.
        {"OpponentFourClosedByStones",
         {{3, 7}, {9, 7}, {11, 3}, {11, 4}, {11, 5}},
         {{4, 7}, {5, 7}, {6, 7}, {7, 7}, {14, 14}},
         {{0, DEFENDS}, {1, DEFENDS}, {8, ATTACKS}, {9, ATTACKS}}},
        // O . X X X . O on row 7, and (10,9), (11,10) on the diagonal through
        // (8,7): there (8,7) is a four and a three at once where a five
        // between two stones wins; under caro the row's three can never
        // become a four, and X has no forced win.
        {"ThreeBetweenStonesIsNoThree",
         {{5, 7}, {6, 7}, {7, 7}, {10, 9}, {11, 10}},
         {{3, 7}, {9, 7}, {14, 14}, {12, 14}, {14, 12}},
         {{0, CLAIMS}, {1, CLAIMS}, {8, NO_CLAIM}, {9, NO_CLAIM}}},
        // O X X X . . on row 7 with X's two stones above (6,7), O's open
        // three in column 8: (6,7) is a four and a three. Under caro the four
        // is stopped at (8,7) as well as at (7,7) (the five would be blocked
        // at both ends), and (8,7) makes O's open four: no forced win.
        {"FourThreeRefutedAtTheFarEnd",
         {{3, 7}, {4, 7}, {5, 7}, {6, 8}, {6, 9}},
         {{2, 7}, {8, 8}, {8, 9}, {8, 10}, {14, 14}},
         {{0, CLAIMS}, {1, CLAIMS}, {8, NO_CLAIM}, {9, NO_CLAIM}}},
        // The same with the colours changed and the four made: X O O O O .
        // on row 7, O's three in column 6. Blocking (7,7) lets O's three
        // become an open four; under caro (8,7) stops the four and makes
        // X's own open four.
        {"OnlyTheFarEndStopsTheFour",
         {{2, 7}, {8, 8}, {8, 9}, {8, 10}, {14, 0}, {14, 2}},
         {{3, 7}, {4, 7}, {5, 7}, {6, 7}, {6, 8}, {6, 9}},
         {{0, DEFENDS}, {1, DEFENDS}, {8, BLOCKS}, {9, BLOCKS}}},
    };
    return all;
}

// The stones in play order, X first, 1 for the engine's own.
std::string boardBlock(const Case& c) {
    std::string text = "BOARD\n";
    for (size_t i = 0; i < c.x.size(); ++i) {
        text += std::to_string(c.x[i].x) + "," + std::to_string(c.x[i].y) + ",1\n";
        text += std::to_string(c.o[i].x) + "," + std::to_string(c.o[i].y) + ",2\n";
    }
    return text + "DONE\n";
}

JudgedBoard judgedBoard(const Case& c, int size) {
    JudgedBoard b = emptyJudgedBoard(size);
    for (const Stone& s : c.x) b.cells[static_cast<size_t>(s.x + s.y * size)] = 1;
    for (const Stone& s : c.o) b.cells[static_cast<size_t>(s.x + s.y * size)] = 2;
    return b;
}

bool isForcedWinMessage(const std::string& line) {
    return line == "MESSAGE Black VCF!" || line == "MESSAGE Black VCT!";
}

// One session: START, the rule, the position; every line of the reply.
struct Answer {
    std::vector<std::string> messages;
    std::vector<std::string> other;  // anything but OK, MESSAGE and the move
    int x = -1, y = -1;
};

Answer ask(const std::string& setup, const Case& c) {
    const Session s = runSession(setup + boardBlock(c) + "END\n");
    Answer a;
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_EQ(s.stderr_text, "");
    for (const std::string& line : s.lines) {
        int x, y;
        char rest;
        if (line.rfind("MESSAGE ", 0) == 0) a.messages.push_back(line);
        else if (std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &rest) == 2 && a.x < 0) a.x = x, a.y = y;
        else if (line != "OK") a.other.push_back(line);
    }
    return a;
}

void judge(const Case& c, int size, int rule, Expect expect, const Answer& a) {
    ASSERT_TRUE(a.other.empty()) << a.other[0];
    ASSERT_GE(a.x, 0) << "no move";
    JudgedBoard b = judgedBoard(c, size);
    ASSERT_TRUE(a.x < size && a.y < size && b.cells[static_cast<size_t>(a.x + a.y * size)] == 0)
        << "illegal move " << a.x << "," << a.y;
    bool claimed = false;
    for (const std::string& m : a.messages) claimed = claimed || isForcedWinMessage(m);
    const int cell = a.x + a.y * size;
    b.cells[static_cast<size_t>(cell)] = 1;
    const std::string move = "the move " + std::to_string(a.x) + "," + std::to_string(a.y);
    switch (expect) {
        case WINS:
            EXPECT_TRUE(stoneWins(b, cell, rule)) << move << " does not win";
            break;
        case BLOCKS:
            EXPECT_FALSE(stoneWins(b, cell, rule));
            EXPECT_TRUE(winningCells(b, 2, rule).empty()) << move;
            EXPECT_TRUE(!winningCells(b, 1, rule).empty() || !canMakeTwoWinningCells(b, 2, rule))
                << move << " leaves O its live three";
            break;
        case DEFENDS:
            EXPECT_TRUE(winningCells(b, 2, rule).empty()) << move << " leaves O a winning cell";
            break;
        case ATTACKS:
            EXPECT_GE(winningCells(b, 1, rule).size(), 2u) << move << " makes no straight four";
            EXPECT_TRUE(winningCells(b, 2, rule).empty()) << move;
            break;
        case CLAIMS:
            EXPECT_TRUE(claimed) << move;
            EXPECT_FALSE(winningCells(b, 1, rule).empty()) << move << " is no four";
            break;
        case NO_CLAIM:
            EXPECT_FALSE(claimed) << "a forced win claimed, " << move;
            break;
    }
}

class Caro : public ::testing::TestWithParam<int> {};

TEST_P(Caro, AnswersJudgedByTheRule) {
    const int size = GetParam();
    for (const Case& c : cases())
        for (const auto& [rule, expect] : c.expected) {
            SCOPED_TRACE(std::string(c.name) + " rule " + std::to_string(rule) + " on " + std::to_string(size));
            judge(c, size, rule, expect,
                  ask("START " + std::to_string(size) + "\nINFO rule " + std::to_string(rule) + "\n", c));
        }
}

// The premises of the positions, by the judge alone: what each rule makes
// of the cells the cases turn on.
TEST_P(Caro, PositionsSayWhatTheirNamesSay) {
    const int size = GetParam();
    const auto wins_at = [size](const Case& c, int colour, Stone s, int rule) {
        JudgedBoard b = judgedBoard(c, size);
        b.cells[static_cast<size_t>(s.x + s.y * size)] = colour;
        return stoneWins(b, s.x + s.y * size, rule);
    };
    const std::vector<Case>& all = cases();
    for (const int rule : {0, 1, 8, 9}) {
        EXPECT_EQ(wins_at(all[2], 1, {8, 7}, rule), rule < 8) << "blocked five, rule " << rule;
        EXPECT_EQ(wins_at(all[3], 1, {5, 7}, rule), rule == 0 || rule == 8) << "overline, rule " << rule;
        EXPECT_EQ(wins_at(all[4], 2, {8, 7}, rule), rule < 8) << "O's blocked five, rule " << rule;
        JudgedBoard b = judgedBoard(all[5], size);
        b.cells[static_cast<size_t>(8 + 7 * size)] = 1;
        EXPECT_EQ(winningCells(b, 1, rule).empty(), rule >= 8) << "four-three, rule " << rule;
        // X's stone on the far end (8,7) leaves O's five at (7,7) blocked at
        // both ends; the same stone on (7,7) leaves O its open four.
        JudgedBoard far = judgedBoard(all[7], size);
        far.cells[static_cast<size_t>(8 + 7 * size)] = 1;
        EXPECT_EQ(winningCells(far, 2, rule).empty(), rule >= 8) << "far end, rule " << rule;
        JudgedBoard near = judgedBoard(all[7], size);
        near.cells[static_cast<size_t>(7 + 7 * size)] = 1;
        EXPECT_TRUE(winningCells(near, 2, rule).empty() && canMakeTwoWinningCells(near, 2, rule)) << "rule " << rule;
        // After the four-three (6,7), O's far-end stone (8,7) leaves X no
        // winning cell under caro and O an open four.
        JudgedBoard refuted = judgedBoard(all[6], size);
        refuted.cells[static_cast<size_t>(6 + 7 * size)] = 1;
        refuted.cells[static_cast<size_t>(8 + 7 * size)] = 2;
        EXPECT_EQ(winningCells(refuted, 1, rule).empty(), rule >= 8) << "four-three, rule " << rule;
        EXPECT_GE(winningCells(refuted, 2, rule).size(), 2u) << "rule " << rule;
    }
}

// INFO rule 8 and 9 are answered with nothing; a value the engine cannot play
// gets ERROR and leaves the rule as it was (caro still: the blocked five is
// ignored and the three stopped).
TEST_P(Caro, RuleValuesTheEngineCannotPlayAreRefused) {
    const int size = GetParam();
    const Case& c = cases()[2];
    for (const char* refused : {"16", "3", "12", "65544", "-8", "8x"}) {
        SCOPED_TRACE(std::string("INFO rule ") + refused);
        const Answer a = ask("START " + std::to_string(size) + "\nINFO rule 9\nINFO rule 8\nINFO rule " + refused + "\n", c);
        ASSERT_EQ(a.other.size(), 1u);
        EXPECT_EQ(a.other[0].rfind("ERROR", 0), 0u) << a.other[0];
        Answer rest = a;
        rest.other.clear();
        judge(c, size, 8, BLOCKS, rest);
    }
}

// On 20 x 20 a row holds stretches of 16 cells and more: . O O O O . X
// from (10,0) to the engine's stone at (16,0) is such a stretch's end. O's
// five at (15,0) would be blocked by (16,0), so a stone at (10,0) stops both
// of O's fives, and one at (15,0) stops neither.
TEST(CaroLongLines, AFourAgainstAStoneOnALongLineIsStoppedAtItsFarEnd) {
    const Case c{"FourAgainstAStoneOnALongLine",
                 {{16, 0}, {10, 10}, {3, 14}, {1, 5}},
                 {{11, 0}, {12, 0}, {13, 0}, {14, 0}},
                 {{8, DEFENDS}, {9, DEFENDS}}};
    for (const auto& [rule, expect] : c.expected) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        judge(c, 20, rule, expect, ask("START 20\nINFO rule " + std::to_string(rule) + "\n", c));
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, Caro, ::testing::Values(15, 20),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "x" + std::to_string(p.param); });

}  // namespace
