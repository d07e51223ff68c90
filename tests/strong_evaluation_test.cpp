// The strong evaluation and the strong move order: the terms they weigh,
// read three ways on real positions (a leaf make, a full make, a recount
// from the board), and the combination terms on a small diagram.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "search/strong/strong_evaluation.h"
#include "search/strong/strong_move_order.h"
#include "search/strong/strong_weights.h"
#include "tests/support/board_setup.h"
#include "tests/support/game_position.h"
#include "tests/support/recount.h"
#include "threats/outcome.h"

namespace {

Score weighted(const int16_t* f, int from, int to) {
    Score s = 0;
    for (int i = from; i < to; ++i) s += STRONG_WEIGHTS[i] * f[i];
    return s;
}

// Real positions: the openings of each board and rule, grown by always
// playing the front candidate. At each, for the first candidates: the leaf
// evaluation equals the weighted terms after the full make of the same
// stone, whose counter terms are the recount's, and the move score is the
// negated counter and double-three terms the other side would then have.
TEST(StrongEvaluation, LeafFullMakeRecountAndMoveScoreAgree) {
    struct Source {
        const char* file;
        uint16_t rule;
        uint16_t size;
    };
    const Source sources[] = {
        {"piskvork_openings_15x15.txt", 0, 15},
        {"piskvork_openings_15x15.txt", 1, 15},
        {"piskvork_openings_20x20.txt", 1, 20},
        {"renju_26_standard_openings_15x15.txt", 4, 15},
    };
    int compared = 0;
    for (const Source& s : sources) {
        const std::vector<std::string> openings = openingLines(s.file, 4);
        ASSERT_EQ(openings.size(), 4u) << s.file;
        for (const std::string& opening : openings) {
            SCOPED_TRACE(std::string(s.file) + " rule " + std::to_string(s.rule) + ": " + opening);
            newGame(s.rule, s.size);
            ASSERT_TRUE(playMoves(opening.c_str()));
            for (int extra = 0; extra < 16; ++extra) {
                const Colour side = pos.side_to_move, other = opp(side);
                ComboCells combos;
                findComboCells(pos, side, combos);
                std::vector<Cell> cells;
                FOR_EACH_CELL(m, pos.candidates) if (cells.size() < 6) cells.push_back(m);
                for (const Cell m : cells) {
                    const Score move_score = strongMoveScore(pos, m, side);
                    makeLeaf(pos, m, side);
                    const Score leaf = strongEvaluateLeaf(pos, m, combos);
                    unmakeLeaf(pos, m, side);
                    makeMove(pos, m, side);
                    uint16_t distance = 0;
                    if (checkOutcome(pos, other, distance) == OUTCOME_NONE) {
                        int16_t f[STRONG_FEATURES];
                        strongFeatures(pos, other, &combos, m, f);
                        ASSERT_EQ(leaf, weighted(f, 0, STRONG_FEATURES)) << boardText();
                        Recount r;
                        recountPosition(r);
                        for (int k = FOUR; k <= CLOSED_ONE; ++k) {
                            ASSERT_EQ(f[F_OWN + k - FOUR], r.counters[other - 1][k]) << boardText();
                            ASSERT_EQ(f[F_OTHER + k - FOUR], r.counters[side - 1][k]) << boardText();
                        }
                        ASSERT_EQ(move_score, -weighted(f, 0, F_TEMPO) - weighted(f, F_DOUBLE_THREE, F_COMBO_TO_MOVE))
                            << boardText();
                        ++compared;
                    }
                    unmakeMove(pos);
                }
                makeMove(pos, front(pos.candidates), side);
            }
        }
    }
    EXPECT_GT(compared, 500);
}

// X to move after O's stone: X has one cell, c, where a stone makes a four
// (row) and a live three (column). It counts unless O's last stone could
// have touched it; answered when O has a three to make a four from.
TEST(StrongEvaluation, CountsTheUntouchedCombinationCellOfTheSideToMove) {
    struct Case {
        const char* name;
        const char* diagram;
        char leaf;
        int to_move, answered;
    };
    const Case cases[] = {
        {"far stone", R"(
            .........
            ....X....
            ....X....
            OXXXc....
            .........
            ......O..
            .......O.
            ..O....a.
        )", 'a', 1, 0},
        {"stone on the column", R"(
            .........
            ....X....
            ....X....
            OXXXc....
            ....a....
            ......O..
            .......O.
            ..O......
        )", 'a', 0, 0},
        {"far stone, O has a closed three", R"(
            ........O
            ....X....
            ....X....
            OXXXc....
            .........
            ........X
            .......O.
            ......O..
            O....a...
        )", 'a', 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Marks marks = setupDiagram(0, 15, c.diagram, 3, 3);
        ASSERT_EQ(pos.side_to_move, 2) << boardText();
        ComboCells combos;
        findComboCells(pos, 2, combos);
        const Cell leaf = marks[c.leaf];
        makeMove(pos, leaf, 2);
        uint16_t distance = 0;
        ASSERT_EQ(checkOutcome(pos, 1, distance), OUTCOME_NONE) << boardText();
        int16_t f[STRONG_FEATURES];
        strongFeatures(pos, 1, &combos, leaf, f);
        EXPECT_EQ(f[F_COMBO_TO_MOVE], c.to_move) << boardText();
        EXPECT_EQ(f[F_COMBO_TO_MOVE_ANSWERED], c.answered) << boardText();
        // Without the combination cells those terms are none.
        strongFeatures(pos, 1, nullptr, NONE16, f);
        EXPECT_EQ(f[F_COMBO_TO_MOVE] + f[F_COMBO_TO_MOVE_ANSWERED] + f[F_COMBO_WAITING] + f[F_COMBOS_WAITING], 0);
    }
}

}  // namespace
