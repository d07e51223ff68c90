// checkOutcome on written counter configurations, findForcedMove on real
// positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "position/cell_list.h"
#include "position/position.h"
#include "tests/support/board_setup.h"
#include "tests/support/game_position.h"
#include "tests/support/recount.h"
#include "threats/outcome.h"

namespace {

// ---------------------------------------------------------------------------
// checkOutcome reads nothing but the counters of the current slot and the
// last-move delta, so each case writes exactly those.

struct Count {
    Colour colour;
    PatternKind kind;
    int value;
};

struct OutcomeCase {
    const char* name;
    uint16_t rule;
    Colour first;  // first_colour, the colour Renju binds
    uint16_t size;
    uint16_t ply;
    Colour side;
    std::vector<Count> counters;  // threat_counters of slot ply
    std::vector<Count> delta;     // last_move_delta
    uint16_t result;
    uint16_t distance;  // not checked for OUTCOME_NONE (distance must stay untouched)
};

constexpr uint16_t NONE = OUTCOME_NONE;
constexpr uint16_t DRAW = OUTCOME_DRAW;

const OutcomeCase outcome_cases[] = {
    // 1-2. Fives, colour 1 looked at first whoever is to move.
    {"five of colour 1", 0, 1, 15, 20, 2, {{1, FIVE, 1}}, {}, 1, 0},
    {"five of colour 2", 0, 1, 15, 20, 1, {{2, FIVE, 1}}, {}, 2, 0},
    {"both fives: colour 1", 0, 1, 15, 20, 2, {{1, FIVE, 1}, {2, FIVE, 1}}, {}, 1, 0},
    {"a negative five count is no five", 0, 1, 15, 20, 1, {{1, FIVE, -1}}, {}, NONE, 0},
    {"five beats the side to move's four", 0, 1, 15, 20, 1, {{1, FOUR, 1}, {2, FIVE, 1}}, {}, 2, 0},
    // 3. The full board: after the fives, before everything else.
    {"full 15x15 board", 0, 1, 15, 225, 1, {}, {}, DRAW, 0},
    {"15x15 one stone short", 0, 1, 15, 224, 1, {}, {}, NONE, 0},
    {"full 20x20 board", 0, 1, 20, 400, 1, {}, {}, DRAW, 0},
    {"225 stones on 20x20 is not full", 0, 1, 20, 225, 1, {}, {}, NONE, 0},
    {"five on a full board", 0, 1, 15, 225, 1, {{2, FIVE, 1}}, {}, 2, 0},
    {"full board before a four", 0, 1, 15, 225, 1, {{1, FOUR, 1}}, {}, DRAW, 0},
    {"full board before Renju fouls", 4, 1, 15, 225, 1, {{1, OVERLINE, 1}, {1, FOUR, 2}}, {{1, FOUR, 2}}, DRAW, 0},
    // 4. Renju: overlines of either colour, fouls of the first colour's last move.
    {"Renju: overline of Black", 4, 1, 15, 20, 1, {{1, OVERLINE, 1}}, {}, 2, 0},
    {"Renju: overline counted for White", 4, 1, 15, 20, 1, {{2, OVERLINE, 1}}, {}, 2, 0},
    {"Renju: overline before the mover's four", 4, 1, 15, 20, 1, {{1, OVERLINE, 1}, {1, FOUR, 1}}, {}, 2, 0},
    {"Renju: first colour 2 loses by overline", 4, 2, 15, 20, 1, {{2, OVERLINE, 1}}, {}, 1, 0},
    {"Renju: open four plus four", 4, 1, 15, 20, 2, {{1, OPEN_FOUR, 1}, {1, FOUR, 1}},
     {{1, OPEN_FOUR, 1}, {1, FOUR, 1}}, 2, 0},
    {"Renju: two fours", 4, 1, 15, 20, 2, {{1, FOUR, 2}}, {{1, FOUR, 2}}, 2, 0},
    {"Renju: one new four is no foul", 4, 1, 15, 20, 2, {{1, FOUR, 2}}, {{1, FOUR, 1}}, 1, 2},
    {"Renju: wide plus narrow three", 4, 1, 15, 20, 2, {{1, OPEN_THREE_WIDE, 1}, {1, OPEN_THREE_NARROW, 1}},
     {{1, OPEN_THREE_WIDE, 1}, {1, OPEN_THREE_NARROW, 1}}, 2, 0},
    {"Renju: two wide threes", 4, 1, 15, 20, 2, {{1, OPEN_THREE_WIDE, 2}}, {{1, OPEN_THREE_WIDE, 2}}, 2, 0},
    {"Renju: one new three is no foul", 4, 1, 15, 20, 1, {{1, OPEN_THREE_WIDE, 2}}, {{1, OPEN_THREE_WIDE, 1}}, 1, 3},
    {"Renju: four-four that makes five", 4, 1, 15, 20, 2, {{1, FIVE, 1}, {1, FOUR, 2}},
     {{1, FIVE, 1}, {1, FOUR, 2}}, 1, 0},
    {"Renju: three-three that makes five", 4, 1, 15, 20, 2, {{1, FIVE, 1}, {1, OPEN_THREE_WIDE, 2}},
     {{1, FIVE, 1}, {1, OPEN_THREE_WIDE, 2}}, 1, 0},
    {"Renju: White's four-four is allowed", 4, 1, 15, 20, 1, {{2, FOUR, 2}}, {{2, FOUR, 2}}, 2, 2},
    {"Renju: first colour 2 is the one bound", 4, 2, 15, 20, 2, {{1, FOUR, 2}}, {{1, FOUR, 2}}, 1, 2},
    {"Renju: first colour 2 four-four", 4, 2, 15, 20, 1, {{2, FOUR, 2}}, {{2, FOUR, 2}}, 1, 0},
    {"exact five has no fouls", 1, 1, 15, 20, 2, {{1, OVERLINE, 1}, {1, FOUR, 2}}, {{1, FOUR, 2}}, 1, 2},
    {"free-style ignores an overline count", 0, 1, 15, 20, 1, {{1, OVERLINE, 1}}, {}, NONE, 0},
    // 5. The side to move completes a five next.
    {"side to move has a four", 0, 1, 15, 20, 1, {{1, FOUR, 1}}, {}, 1, 1},
    {"side to move has an open four", 0, 1, 15, 20, 2, {{2, OPEN_FOUR, 1}}, {}, 2, 1},
    {"own four before their open four", 0, 1, 15, 20, 2, {{2, FOUR, 1}, {1, OPEN_FOUR, 1}}, {}, 2, 1},
    // 6-7. The opponent's five cannot be stopped.
    {"their open four", 0, 1, 15, 20, 1, {{2, OPEN_FOUR, 1}}, {}, 2, 2},
    {"their two fours", 0, 1, 15, 20, 2, {{1, FOUR, 2}}, {}, 1, 2},
    {"their one four", 0, 1, 15, 20, 2, {{1, FOUR, 1}}, {}, NONE, 0},
    {"their one four against our three", 0, 1, 15, 20, 2, {{1, FOUR, 1}, {2, OPEN_THREE_WIDE, 1}}, {}, NONE, 0},
    {"their open four before our three", 0, 1, 15, 20, 2, {{1, OPEN_FOUR, 1}, {2, OPEN_THREE_NARROW, 1}}, {}, 1, 2},
    {"their two fours before our three", 0, 1, 15, 20, 1, {{2, FOUR, 2}, {1, OPEN_THREE_WIDE, 1}}, {}, 2, 2},
    // 8. A live three against no four.
    {"our wide three", 0, 1, 15, 20, 1, {{1, OPEN_THREE_WIDE, 1}}, {}, 1, 3},
    {"our narrow three", 0, 1, 15, 20, 2, {{2, OPEN_THREE_NARROW, 1}}, {}, 2, 3},
    {"our three before theirs", 0, 1, 15, 20, 2, {{2, OPEN_THREE_WIDE, 1}, {1, OPEN_THREE_WIDE, 1}}, {}, 2, 3},
    {"only their three", 0, 1, 15, 20, 2, {{1, OPEN_THREE_NARROW, 2}}, {}, NONE, 0},
    {"a closed three is no threat", 0, 1, 15, 20, 1, {{1, CLOSED_THREE, 3}}, {}, NONE, 0},
    // 9.
    {"empty counters", 0, 1, 15, 20, 1, {}, {}, NONE, 0},
};

class CheckOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(CheckOutcome, DecidesFromTheCurrentSlot) {
    const OutcomeCase& c = GetParam();
    pos.rule = c.rule;
    pos.first_colour = c.first;
    pos.size = c.size;
    pos.ply = c.ply;
    std::memset(pos.threat_counters[c.ply], 0, sizeof pos.threat_counters[0]);
    std::memset(pos.last_move_delta, 0, sizeof pos.last_move_delta);
    // The slots around the current one hold fives and fours of both colours:
    // only the current slot may be read.
    for (int p : {c.ply - 1, c.ply + 1}) {
        if (p >= PLY_SLOTS) continue;
        for (int k = 0; k < 2; ++k) {
            std::memset(pos.threat_counters[p][k], 0, sizeof pos.threat_counters[p][k]);
            pos.threat_counters[p][k][FIVE] = 1;
            pos.threat_counters[p][k][FOUR] = 2;
        }
    }
    for (const Count& n : c.counters) pos.threat_counters[c.ply][n.colour - 1][n.kind] = static_cast<int8_t>(n.value);
    for (const Count& n : c.delta) pos.last_move_delta[n.colour - 1][n.kind] = static_cast<int8_t>(n.value);

    uint16_t distance = 77;
    EXPECT_EQ(checkOutcome(pos, c.side, distance), c.result);
    EXPECT_EQ(distance, c.result == NONE ? 77 : c.distance);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckOutcome, testing::ValuesIn(outcome_cases),
                         [](const auto& info) { return testName(info.param.name); });

// ---------------------------------------------------------------------------
// findForcedMove on positions built by play. Every diagram has as many X
// (colour 1) as O stones, so X is to move; the O stones in the corners and on
// the edges are fillers that take no part.

bool earlierCandidate(Cell a, Cell b) {
    FOR_EACH_CELL(e, pos.candidates) {
        if (e == a) return true;
        if (e == b) return false;
    }
    return false;
}

// Runs findForcedMove for colour 1 as the driver does (on an emptied move
// list) and checks that every trial was taken back. Returns the chosen cell,
// NONE16 when the result was false (the list is then still empty).
Cell forcedMoveForX() {
    clear(pos.move_list[pos.ply]);
    const Snapshot before = takeSnapshot();
    const bool found = findForcedMove(pos, 1);
    EXPECT_EQ(differenceFrom(before), "");
    expectMatchesRecount("after findForcedMove");
    const CellList& list = pos.move_list[pos.ply];
    EXPECT_EQ(list.count, found ? 1 : 0);
    return found ? front(list) : NONE16;
}

// Two fours, five cells a (row 3) and b (row 11). The stones are made in
// reading order, so the four of row 11 is completed last and b leads the
// candidates.
const char* const two_fours = R"(
    ..............O
    ...............
    ...............
    ..OXXXXa.......
    ...............
    ..............O
    ...............
    ...............
    ...............
    ...............
    ..............O
    ..OXXXXb.......
    ...............
    ...............
    O.........O...O
)";

TEST(FindForcedMove, TakesTheFirstCandidateThatMakesFive) {
    const Marks m = setupDiagram(0, 15, two_fours);
    ASSERT_TRUE(earlierCandidate(m['b'], m['a']));
    EXPECT_EQ(forcedMoveForX(), m['b']);

    // The same stones with the four of row 3 completed last: a now leads.
    Marks late = setupDiagram(0, 15, R"(
        ..............O
        ...............
        ...............
        ..OXXX.a.......
        ...............
        ..............O
        ...............
        ...............
        ...............
        ...............
        ..............O
        ..OXXXXb.......
        ...............
        ...............
        O.........O....
    )");
    ASSERT_TRUE(playMoves("6,3 14,14"));
    ASSERT_TRUE(earlierCandidate(late['a'], late['b']));
    EXPECT_EQ(forcedMoveForX(), late['a']);
}

TEST(FindForcedMove, BlocksAnOpenFourAtTheFirstEnd) {
    // O's open four on row 7 with ends u and v; X has no four. O's stone on
    // (8,7) is made last, so v (next to it) comes before u. Blocking does
    // not save the game, but it is the forced move.
    const Marks m = setupDiagram(0, 15, R"(
        X.............X
        ...............
        ...............
        ...............
        ...............
        ...............
        ...............
        ....uOOOOv.....
        ...............
        ...............
        ...............
        ...............
        ...............
        ...............
        X.............X
    )");
    ASSERT_TRUE(earlierCandidate(m['v'], m['u']));
    EXPECT_EQ(forcedMoveForX(), m['v']);
}

// X to move with a live three on row 7 and no four on the board for O.
struct ThreeCase {
    const char* name;
    const char* diagram;
    uint16_t rule;
    char expected;  // mark letter, or 0 for no forced move
};

const char* const wide_three = R"(
    O.............O
    ...............
    ...............
    ........O......
    ........X......
    ........X......
    ........X......
    ....aXXXb......
    ...............
    ...............
    ...............
    ...............
    ...............
    ...............
    O...O.........O
)";

// A narrow three .XX.X. on row 7 whose only open-four cell g also turns the
// closed three of column 7 into a four.
const char* const narrow_three = R"(
    O.............O
    ...............
    ...............
    .......O.......
    .......X.......
    .......X.......
    .......X.......
    .....XXgX......
    ...............
    ...............
    ...............
    ...............
    ...............
    ...............
    O...O.........O
)";

const ThreeCase three_cases[] = {
    // Wide three ..XXX.. with open-four cells a and b; b (touched last) leads
    // the candidates but also makes a four on column 8.
    {"free-style takes the first open four", wide_three, 0, 'b'},
    {"exact five takes the first open four", wide_three, 1, 'b'},
    {"Renju Black skips the four-four", wide_three, 4, 'a'},
    {"free-style narrow three", narrow_three, 0, 'g'},
    {"Renju Black: only a four-four, no move", narrow_three, 4, 0},
};

class OpenFourFromThree : public testing::TestWithParam<ThreeCase> {};

TEST_P(OpenFourFromThree, MakesTheOpenFour) {
    const ThreeCase& c = GetParam();
    const Marks m = setupDiagram(c.rule, 15, c.diagram);
    EXPECT_EQ(forcedMoveForX(), c.expected ? m[c.expected] : NONE16);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenFourFromThree, testing::ValuesIn(three_cases),
                         [](const auto& info) { return testName(info.param.name); });

// No step's condition holds: not one trial is made, so the Position is left
// byte for byte as it was, the last make's delta included.
const char* const no_trial_cases[] = {
    // Only twos on the board.
    R"(
        O.............O
        ...............
        ...............
        ...............
        ...............
        ....XX.........
        ...............
        ...............
        ...............
        .........XX....
        ...............
        ...............
        ...............
        ...............
        O.............O
    )",
    // X's live three does not count while O has a four; O's four is closed,
    // so there is no open four to block (the driver's other stages answer it).
    R"(
        O.............O
        ...............
        ...............
        ...............
        ...............
        ...............
        ...............
        .....XXX.......
        ...............
        ...............
        ...............
        ..XOOOO........
        ...............
        ...............
        X.............X
    )",
};

TEST(FindForcedMove, MakesNoTrialWhenNoConditionHolds) {
    for (const char* diagram : no_trial_cases) {
        setupDiagram(0, 15, diagram);
        SCOPED_TRACE(boardText());
        const int8_t* delta = &pos.last_move_delta[0][0];
        ASSERT_TRUE(std::any_of(delta, delta + 2 * PATTERN_KIND_COUNT, [](int8_t v) { return v != 0; }));
        clear(pos.move_list[pos.ply]);
        pos.make_count = 0;
        const Snapshot before = takeSnapshot();
        EXPECT_FALSE(findForcedMove(pos, 1));
        EXPECT_EQ(pos.make_count, 0u);
        EXPECT_TRUE(identicalBytes(before));
    }
}

// ---------------------------------------------------------------------------
// Caro (8, 9): a five with O's stones at both ends is no five, so X's four
// between two O stones (five cell f) is no four either, and X's live three
// elsewhere stays the threat. Under free-style and exact five f wins.

TEST(CaroOutcome, AFiveBetweenTwoStonesIsNoFiveAndNoFour) {
    const char* const diagram = R"(
        O.............O
        ...............
        ...............
        ..OXXXXfO......
        ...............
        ...............
        ...............
        ....XXX........
        ...............
        ...............
        ...............
        ...............
        ...............
        ...............
        O......O......O
    )";
    for (const uint16_t rule : {0, 1, 8, 9}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        const bool caro = rule >= 8;
        const Marks m = setupDiagram(rule, 15, diagram);
        uint16_t distance = 77;
        // X to move: its four wins next, or (caro) its open three wins in three.
        EXPECT_EQ(checkOutcome(pos, 1, distance), 1);
        EXPECT_EQ(distance, caro ? 3 : 1);
        EXPECT_EQ(pos.threat_counters[pos.ply][0][FOUR], caro ? 0 : 1);
        const Cell forced = forcedMoveForX();
        if (caro) {
            EXPECT_NE(forced, m['f']) << "a five blocked at both ends";
        } else {
            EXPECT_EQ(forced, m['f']);
        }
        // The blocked five itself: on the board, no five under caro.
        makeMove(pos, m['f'], 1);
        EXPECT_EQ(pos.threat_counters[pos.ply][0][FIVE], caro ? 0 : 1);
        expectMatchesRecount("after the five");
        distance = 77;
        EXPECT_EQ(checkOutcome(pos, 2, distance), caro ? OUTCOME_NONE : 1);
    }
}

}  // namespace
