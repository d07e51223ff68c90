// The static evaluation: the weighted difference of the two colours' threat
// counters, checked on chosen counters and against a recount of real games.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "protocol/match_settings.h"
#include "search/evaluation.h"
#include "tests/support/board_setup.h"
#include "tests/support/game_position.h"
#include "tests/support/recount.h"

namespace {

// The default weights by PatternKind; the kinds above FOUR carry none.
constexpr int32_t WEIGHT_OF_KIND[PATTERN_KIND_COUNT] = {0, 0, 0, 522, 577, 550, 200, 210, 200, 60, 63, 60, 1};

struct KindCount {
    int kind;
    int count;
};

struct CounterCase {
    const char* name;
    std::vector<KindCount> black;
    std::vector<KindCount> white;
    Score expected;  // evaluate(pos, 1)
};

// Writes the counters of the current slot directly: the evaluation reads
// nothing else, and chosen counters show each weight alone.
void setCounters(const CounterCase& c) {
    int8_t (*t)[PATTERN_KIND_COUNT] = pos.threat_counters[pos.ply];
    for (int k = 0; k < PATTERN_KIND_COUNT; ++k) t[0][k] = t[1][k] = 0;
    for (const KindCount& kc : c.black) t[0][kc.kind] = static_cast<int8_t>(kc.count);
    for (const KindCount& kc : c.white) t[1][kc.kind] = static_cast<int8_t>(kc.count);
}

class Evaluation : public ::testing::Test {
protected:
    void SetUp() override { newGame(0, 15); }
    void TearDown() override { loadDefaultParams(); }
};

TEST_F(Evaluation, WeighsTheCountersOfTheCurrentSlot) {
    const std::vector<CounterCase> cases = {
        {"nothing", {}, {}, 0},
        {"identical counters", {{FOUR, 1}, {CLOSED_THREE, 2}, {OPEN_ONE_WIDE, 5}},
         {{FOUR, 1}, {CLOSED_THREE, 2}, {OPEN_ONE_WIDE, 5}}, 0},
        {"wide three against closed three", {{OPEN_THREE_WIDE, 1}}, {{CLOSED_THREE, 1}}, 377},
        {"four against narrow three", {{FOUR, 1}}, {{OPEN_THREE_NARROW, 1}}, -28},
        {"five, open four and overline weigh nothing", {{FIVE, 1}, {OPEN_FOUR, 2}, {OVERLINE, 1}}, {{FIVE, 3}}, 0},
        {"decided kinds beside a real difference", {{FOUR, 1}, {FIVE, 1}}, {{OPEN_THREE_NARROW, 1}, {OPEN_FOUR, 1}},
         -28},
        {"large counts", {{CLOSED_TWO, 100}, {OPEN_ONE_NARROW, 3}}, {{OPEN_ONE_WIDE, 90}}, 6000 + 180 - 5670},
        {"white alone", {}, {{OPEN_TWO_WIDE, 2}, {CLOSED_ONE, 7}}, -427},
    };
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.name);
        setCounters(c);
        EXPECT_EQ(evaluate(pos, 1), c.expected);
        EXPECT_EQ(evaluate(pos, 2), -c.expected);
    }
}

TEST_F(Evaluation, EachWeightedKindAloneGivesItsWeight) {
    for (int k = FOUR; k <= CLOSED_ONE; ++k) {
        SCOPED_TRACE(patternKindName(k));
        setCounters({"", {{k, 1}}, {}, 0});
        EXPECT_EQ(evaluate(pos, 1), WEIGHT_OF_KIND[k]);
        EXPECT_EQ(evaluate(pos, 2), -WEIGHT_OF_KIND[k]);
    }
}

// The weights are read at every call, and the defaults bring them back.
TEST_F(Evaluation, ReadsTheWeightsAfreshAndDefaultsRestoreThem) {
    setCounters({"", {{OPEN_THREE_WIDE, 1}}, {{CLOSED_THREE, 1}}, 0});
    params.eval_weight[OPEN_THREE_WIDE - FOUR] = 1000;
    EXPECT_EQ(evaluate(pos, 1), 800);
    loadDefaultParams();
    EXPECT_EQ(evaluate(pos, 1), 377);
}

// Real positions: the openings of each board and rule, grown by always
// playing the front candidate. After every move the evaluation must equal
// the weighted counters that a recount from the board gives, and be
// antisymmetric.
TEST_F(Evaluation, MatchesTheWeightedRecountOfRealPositions) {
    struct Source {
        const char* file;
        uint16_t rule;
        uint16_t size;
    };
    const Source sources[] = {
        {"piskvork_openings_15x15.txt", 0, 15},
        {"piskvork_openings_15x15.txt", 1, 15},
        {"piskvork_openings_20x20.txt", 0, 20},
        {"renju_26_standard_openings_15x15.txt", 4, 15},
    };
    for (const Source& s : sources) {
        const std::vector<std::string> openings = openingLines(s.file, 6);
        ASSERT_EQ(openings.size(), 6u) << s.file;
        for (const std::string& opening : openings) {
            SCOPED_TRACE(std::string(s.file) + " rule " + std::to_string(s.rule) + ": " + opening);
            newGame(s.rule, s.size);
            ASSERT_TRUE(playMoves(opening.c_str()));
            for (int extra = 0; extra < 24; ++extra) {
                Recount r;
                recountPosition(r);
                Score weighted = 0;
                for (int k = 0; k < PATTERN_KIND_COUNT; ++k) weighted += WEIGHT_OF_KIND[k] * (r.counters[0][k] - r.counters[1][k]);
                ASSERT_EQ(evaluate(pos, 1), weighted) << boardText();
                ASSERT_EQ(evaluate(pos, 2), -weighted) << boardText();
                makeMove(pos, front(pos.candidates), pos.side_to_move);
            }
        }
    }
}

}  // namespace
