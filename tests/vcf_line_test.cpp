// followVcfLine on a hand-checked position, and the cells it leaves out
// checked one by one against searchVcf.
//
// The diagram is a whole 15 x 15 board, row 0 on top: X is colour 1, O
// colour 2, letters mark empty cells the test talks about. O is to move and
// X, were it to move, wins by VCF; the stones in the corners take no part.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "position/cell_list.h"
#include "position/position.h"
#include "search/strong/vcf_line.h"
#include "tests/support/board_setup.h"
#include "tests/support/game_position.h"
#include "threats/vcf.h"

namespace {

// p makes the row-7 four (O blocks f) and the column-8 live three; q then
// makes the open four (8,5)-(8,8) with the five cells a and b (O's stone on
// (8,3) leaves q the only open four). O's two on column 9 becomes a closed
// three with a stone on g, and O's forced block on f then makes it a four.
const char* const four_three = R"(
    O.............X
    ...............
    ...............
    ........O......
    ........a......
    ........X......
    ........X......
    ....OXXXpf.....
    ........qg.....
    ........bO.....
    .........O.....
    ...............
    ...............
    ...............
    X.............O
)";

bool vcfWins(Colour attacker) {
    Cell move = NONE16;
    return searchVcf(pos, 12, attacker, attacker, move, -SCORE_INF, SCORE_INF, true) > WIN_THRESHOLD;
}

bool madeThree(Colour mover) {
    const int8_t* d = pos.last_move_delta[mover - 1];
    return d[OPEN_THREE_WIDE] + d[OPEN_THREE_NARROW] + d[CLOSED_THREE] > 0;
}

TEST(VcfLine, ListsTheFoursTheirBlocksAndTheLastFoursFiveCells) {
    const Marks m = setupDiagram(0, 15, four_three);
    ASSERT_EQ(pos.side_to_move, 2);
    ASSERT_TRUE(vcfWins(1));
    const Snapshot before = takeSnapshot();
    VcfLine line;
    ASSERT_TRUE(followVcfLine(pos, 1, 12, line));
    EXPECT_EQ(differenceFrom(before), "");
    std::vector<Cell> got(line.cells, line.cells + line.count);
    std::vector<Cell> want = {m['p'], m['f'], m['q'], m['a'], m['b']};
    ASSERT_EQ(line.block_count, 1);
    EXPECT_EQ(line.blocks[0], m['f']);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// Every O stone on the line stops the VCF; every other one leaves it
// standing unless it made O a three near a block, as g does, whose four on
// the forced block f answers X's fours. Where the VCF fails no line is
// followed.
TEST(VcfLine, StonesOffTheLineLeaveTheWinUnlessTheyMakeAThree) {
    const Marks m = setupDiagram(0, 15, four_three);
    VcfLine line;
    ASSERT_TRUE(followVcfLine(pos, 1, 12, line));
    std::vector<Cell> cells;
    FOR_EACH_CELL(c, pos.candidates) cells.push_back(c);
    int off_line = 0;
    for (const Cell c : cells) {
        SCOPED_TRACE(testing::Message() << "O on (" << c % 15 << "," << c / 15 << ")");
        makeMove(pos, c, 2);
        const bool three = madeThree(2) && nearBlock(pos, line, c);
        const bool wins = vcfWins(1);
        VcfLine after;
        const bool followed = followVcfLine(pos, 1, 12, after);
        unmakeMove(pos);
        if (!wins) { EXPECT_FALSE(followed); }
        if (onLine(line, c)) {
            EXPECT_FALSE(wins);
        } else {
            ++off_line;
            EXPECT_TRUE(wins || three);
        }
        if (c == m['g']) { EXPECT_TRUE(three && !wins); }
    }
    EXPECT_GT(off_line, 20);
}

}  // namespace
