// The engine answers the centre on an empty board of either size.
#include <gtest/gtest.h>

#include "position/position.h"
#include "protocol/match_settings.h"
#include "search/decision.h"
#include "tests/support/game_position.h"

// Checks the move choice by direct call on both board sizes, then a whole session through the text
// protocol.
TEST(Smoke, EmptyBoardAnswersTheCentre) {
    startMatch(pos, 15);
    // Cells count row by row: 7 * 15 + 7 is 112, and 10 * 20 + 10 is 210.
    EXPECT_EQ(chooseMove(pos), 112);
    startMatch(pos, 20);
    EXPECT_EQ(chooseMove(pos), 210);
}

#include "tests/support/engine_process.h"
#include "tests/support/game_position.h"

TEST(Smoke, BinaryAnswersOverItsProtocol) {
    const Session s = runSession("START 15\nBEGIN\nEND\n");
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0], "OK");
    EXPECT_EQ(s.lines[1], "7,7");
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_EQ(s.stderr_text, "");
}
