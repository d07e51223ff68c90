// Positions in which the decision fuzz target (tests/fuzz/decision_fuzz.cpp)
// found a fault, kept as tests of their own: the inputs also stay in its seed
// corpus, but a test names the fault and runs in every build.
//
// Both are decisions with no time at all (time_left spent, or timeout_turn
// 0), where the engine must answer at once with its best cheap answer.
#include <gtest/gtest.h>

#include <ctime>

#include "search/decision.h"
#include "search/search_settings.h"
#include "tests/support/board_setup.h"
#include "threats/renju_foul.h"

namespace {

// The instrumented build is several times slower at everything.
#ifdef MORVANE_SANITIZED
constexpr double SLOW = 20.0;
#else
constexpr double SLOW = 1.0;
#endif

// What "at once" allows the decision, in processor time (so that a loaded
// machine does not count): a few milliseconds.
constexpr double AT_ONCE_MS = 5.0;

double processorMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void setTimes(double match_s, double turn_s, double left_s) {
    time_limits_given = true;
    timeout_match = match_s;
    timeout_turn = turn_s;
    time_left = left_s;
}

// Renju, Black (the first player) to move, the match time spent: the answer
// came from the cheap stages unchecked and was a foul, until the exact foul
// test checked every answer last.
TEST(FuzzFinds, RenjuAnswerWithoutTimeIsNoFoul) {
    newGame(4, 15);
    ASSERT_TRUE(playMoves("4,11 5,11 6,11 7,11 8,11 9,11 10,11 11,11 2,11 12,11 13,11 0,0 13,6 0,2 0,4 1,2 1,0 2,0 "
                          "14,11 0,12 1,12 2,12 3,12 4,12 5,12 6,12 7,12 8,12 9,12 10,12 11,12 2,7 12,12 13,12 14,12 "
                          "0,13 3,0 1,4 2,4 4,0 5,0 6,0 1,13 2,13 7,0 3,13 3,11 9,2 12,8 4,13 6,3 5,13"));
    params.engine_colour = pos.first_colour;
    setTimes(14.8, 0.110, 0.0);
    const Cell answer = decideCatchingMessages().move;
    ASSERT_LT(answer, pos.size * pos.size);
    ASSERT_EQ(pos.board[answer], 0);
    Cell fouls[MAX_CELLS];
    const int foul_count = listRenjuFouls(pos, fouls);
    EXPECT_TRUE(!isRenjuFoul(pos, answer) || foul_count == pos.size * pos.size - pos.ply)
        << "answered the foul " << answer % 15 << "," << answer / 15 << "\n"
        << boardText();
}

// 20 x 20, rows of stones across the board (about 200 candidates), timeout_turn
// 0 and no time left: the decision ordered every candidate by a two-ply
// search first, 10 to 20 ms in Release, 60 to 150 ms under the sanitizers,
// until the root moves near the limit took the one-ply ordering.
TEST(FuzzFinds, DecisionWithoutTimeAnswersAtOnce) {
    newGame(0, 20);
    ASSERT_TRUE(playMoves("15,16 16,16 17,16 8,18 18,16 19,16 0,17 1,17 2,17 3,19 3,17 4,17 15,0 4,18 10,4 5,17 6,17 "
                          "7,17 8,17 9,17 10,17 11,17 12,17 7,18 14,10 15,10 16,10 17,10 18,10 19,10 0,11 1,11 2,11 "
                          "3,11 4,11 5,11 6,11 7,11 8,11 9,11 10,11 11,11 12,11 13,17 14,17 15,17 15,12 3,4 16,17 "
                          "17,17 18,17 19,17 0,18 1,18 2,18 3,18 18,6 16,12"));
    params.engine_colour = 1;
    setTimes(2.1, 0.0, 0.0);
    const double before = processorMs();
    const Cell answer = decideCatchingMessages().move;
    const double spent = processorMs() - before;
    ASSERT_LT(answer, pos.size * pos.size);
    EXPECT_EQ(pos.board[answer], 0);
    EXPECT_LE(spent, AT_ONCE_MS * SLOW) << "milliseconds of processor time for a decision without time";
}

}  // namespace
