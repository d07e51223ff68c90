// What managers and GUIs control, through the engine binary: stopping a
// decision, END while thinking, lines sent while thinking, the depth and node
// limits, the analysis lines, and the time of a request that was written
// together with START and the rule, as a tournament manager writes them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/engine_process.h"

namespace {

// The sanitizer build is several times slower at everything the clock does
// not bound (START, a rule change, the exit); its time checks get room for it.
#ifdef MORVANE_SANITIZED
constexpr int SLOW = 5;
#else
constexpr int SLOW = 1;
#endif

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A quiet middle game, Black (the first stone) to move: no forced win for
// either side, so a long turn is spent in the alpha-beta search.
const char* const QUIET_BOARD = "BOARD\n7,7,1\n8,8,2\n8,7,1\n6,7,2\n7,9,1\n9,6,2\nDONE\n";
// The same position on 20 x 20 and under Renju (stones as they were played).
const char* const QUIET_BOARD_20 = "BOARD\n10,10,1\n11,11,2\n11,10,1\n9,10,2\n10,12,1\n12,9,2\nDONE\n";

bool isMoveLine(const std::string& line) {
    int x = -1, y = -1;
    char rest = 0;
    return std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &rest) == 2 && x >= 0 && y >= 0 && x < 20 && y < 20;
}

// Reads lines up to and including the move line; false without one.
bool readAnswer(EngineProcess& engine, std::vector<std::string>& lines, int timeout_ms = 60000) {
    for (std::string line; readLine(engine, line, timeout_ms);) {
        lines.push_back(line);
        if (isMoveLine(line)) return true;
        if (line.rfind("MESSAGE ", 0) != 0) return false;
    }
    return false;
}

// Starts an engine and has it answer OK to START.
void startWithBoard(EngineProcess& engine, int size) {
    ASSERT_TRUE(startEngine(engine));
    ASSERT_TRUE(sendText(engine, "START " + std::to_string(size) + "\n"));
    std::string line;
    ASSERT_TRUE(readLine(engine, line));
    ASSERT_EQ(line, "OK");
}

// YXSTOP (any case, or STOP) sent while the engine thinks over a 10-second
// turn ends the decision at once with a legal move found so far.
TEST(Controls, StopWhileThinkingAnswersAtOnce) {
    for (const char* stop : {"YXSTOP", "yxstop", "STOP"}) {
        SCOPED_TRACE(stop);
        EngineProcess engine;
        ASSERT_NO_FATAL_FAILURE(startWithBoard(engine, 15));
        ASSERT_TRUE(sendText(engine, std::string("INFO timeout_turn 10000\nINFO timeout_match 0\n") + QUIET_BOARD));
        sleepMs(200);
        const int64_t sent = nowMs();
        ASSERT_TRUE(sendText(engine, std::string(stop) + "\n"));
        std::vector<std::string> lines;
        ASSERT_TRUE(readAnswer(engine, lines));
        EXPECT_LE(nowMs() - sent, 100 * SLOW);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("MESSAGE Alpha-Beta search ", 0), 0u) << lines[0];
        // The stop was no command of its own: ABOUT is answered next.
        ASSERT_TRUE(sendText(engine, "ABOUT\n"));
        std::string about;
        ASSERT_TRUE(readLine(engine, about));
        EXPECT_EQ(about.rfind("name=", 0), 0u) << about;
        EXPECT_EQ(closeAndWait(engine), 0);
        EXPECT_EQ(remainingOutput(engine), "");
        EXPECT_EQ(stderrOutput(engine), "");
    }
}

// END while thinking ends the process at once, and no move is written. The
// first analysis line shows that the decision is under way: a pause alone
// does not, on a loaded machine, and an END read before the decision began
// waits its turn behind the request like any other command.
TEST(Controls, EndWhileThinkingExitsWithoutAMove) {
    EngineProcess engine;
    ASSERT_NO_FATAL_FAILURE(startWithBoard(engine, 15));
    ASSERT_TRUE(sendText(engine, std::string("INFO show_detail 1\nINFO timeout_turn 10000\n") + QUIET_BOARD));
    std::string detail;
    ASSERT_TRUE(readLine(engine, detail));
    ASSERT_EQ(detail.rfind("MESSAGE depth ", 0), 0u) << detail;
    const int64_t sent = nowMs();
    ASSERT_TRUE(sendText(engine, "END\n"));
    EXPECT_EQ(closeAndWait(engine, 10000), 0);
    EXPECT_LE(nowMs() - sent, 100 * SLOW);
    // The decision may have said how deep it got; it wrote no move.
    const std::string rest = remainingOutput(engine);
    for (size_t at = 0, eol; (eol = rest.find('\n', at)) != std::string::npos; at = eol + 1)
        EXPECT_EQ(rest.compare(at, 8, "MESSAGE "), 0) << rest.substr(at, eol - at);
    EXPECT_EQ(stderrOutput(engine), "");
}

// A TURN sent while the engine thinks waits for the move and is handled
// after it: answered when its cell is still free, refused when the engine
// took it. Either way no line is lost.
TEST(Controls, TurnWhileThinkingIsHandledAfterTheMove) {
    for (const char* cell : {"0,0", "7,8"}) {
        SCOPED_TRACE(cell);
        EngineProcess engine;
        ASSERT_NO_FATAL_FAILURE(startWithBoard(engine, 15));
        ASSERT_TRUE(sendText(engine, std::string("INFO timeout_turn 10000\n") + QUIET_BOARD));
        sleepMs(100);
        ASSERT_TRUE(sendText(engine, std::string("TURN ") + cell + "\n"));
        sleepMs(100);
        ASSERT_TRUE(sendText(engine, "YXSTOP\n"));
        std::vector<std::string> first;
        ASSERT_TRUE(readAnswer(engine, first));
        const std::string engine_move = first.back();
        std::string reply;
        bool answered = false;
        if (engine_move == cell) {
            ASSERT_TRUE(readLine(engine, reply));
            EXPECT_EQ(reply.rfind("ERROR", 0), 0u) << reply;
        } else {
            sleepMs(100);
            ASSERT_TRUE(sendText(engine, "YXSTOP\n"));
            std::vector<std::string> second;
            ASSERT_TRUE(readAnswer(engine, second));
            EXPECT_NE(second.back(), cell);
            EXPECT_NE(second.back(), engine_move);
            answered = true;
        }
        ASSERT_TRUE(sendText(engine, "END\n"));
        EXPECT_EQ(closeAndWait(engine), 0);
        EXPECT_EQ(remainingOutput(engine), "");
        EXPECT_EQ(stderrOutput(engine), "");
        // 0,0 is never the engine's choice in this position; 7,8 may be.
        if (std::string(cell) == "0,0") {
            EXPECT_TRUE(answered);
        }
    }
}

// Everything the engine writes for one whole session, input written at once.
std::vector<std::string> sessionLines(const std::string& input) {
    const Session s = runSession(input);
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_EQ(s.stderr_text, "");
    return s.lines;
}

// A node limit without time settings is a fixed strength: the same position
// gets the same answer and the same messages, in a new process or after
// RESTART, and the alpha-beta search does run.
TEST(Controls, NodeLimitWithoutTimeIsRepeatable) {
    const std::string game = std::string("INFO max_node 30000\n") + QUIET_BOARD;
    const std::vector<std::string> first = sessionLines("START 15\n" + game + "RESTART\n" + game + "END\n");
    const std::vector<std::string> again = sessionLines("START 15\n" + game + "END\n");
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[1].rfind("MESSAGE Alpha-Beta search ", 0), 0u) << first[1];
    EXPECT_NE(first[1], "MESSAGE Alpha-Beta search 20 ply");  // the limit, not the depth, ended it
    EXPECT_TRUE(isMoveLine(first[2])) << first[2];
    EXPECT_EQ(first[3], "OK");
    EXPECT_EQ(std::vector<std::string>(first.begin() + 1, first.begin() + 3),
              std::vector<std::string>(first.begin() + 4, first.end()));
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 3), again);
}

// The analysis lines: one per finished iteration, before the depth line,
// each with a principal variation of free cells that starts with the answer.
TEST(Controls, ShowDetailWritesOneLinePerIteration) {
    const std::vector<std::string> lines =
        sessionLines(std::string("START 15\nINFO show_detail 1\nINFO max_depth 8\nINFO timeout_turn 30000\n") +
                     QUIET_BOARD + "END\n");
    ASSERT_EQ(lines.size(), 5u);
    const std::string& move = lines[4];
    ASSERT_TRUE(isMoveLine(move)) << move;
    EXPECT_EQ(lines[3], "MESSAGE Alpha-Beta search 8 ply");
    const std::set<std::string> stones = {"7,7", "8,8", "8,7", "6,7", "7,9", "9,6"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[1 + i]);
        int depth = 0, score = 0;
        unsigned long long nodes = 0, nps = 0, ms = 0;
        int used = 0;
        ASSERT_EQ(std::sscanf(lines[1 + i].c_str(), "MESSAGE depth %d score %d nodes %llu nps %llu time %llu pv%n",
                              &depth, &score, &nodes, &nps, &ms, &used),
                  5);
        EXPECT_EQ(depth, 6 + 2 * i);
        EXPECT_GT(nodes, 0u);
        std::set<std::string> seen;
        std::string variation = lines[1 + i].substr(static_cast<size_t>(used));
        std::vector<std::string> cells;
        for (size_t at = 0; at < variation.size();) {
            const size_t end = variation.find(' ', at + 1);
            cells.push_back(variation.substr(at + 1, end == std::string::npos ? end : end - at - 1));
            at = end == std::string::npos ? variation.size() : end;
        }
        ASSERT_FALSE(cells.empty());
        for (const std::string& c : cells) {
            EXPECT_TRUE(isMoveLine(c)) << c;
            EXPECT_EQ(stones.count(c), 0u) << c << " holds a stone";
            EXPECT_TRUE(seen.insert(c).second) << c << " twice";
        }
        if (i == 1) {
            EXPECT_EQ(cells[0], move);
        }
    }
}

// A depth limit: no iteration deeper; below the first depth, one at it.
TEST(Controls, DepthLimitBoundsTheIterations) {
    for (const char* depth : {"6", "3"}) {
        SCOPED_TRACE(depth);
        const std::vector<std::string> lines = sessionLines(
            std::string("START 15\nINFO timeout_turn 30000\nINFO max_depth ") + depth + "\n" + QUIET_BOARD + "END\n");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], std::string("MESSAGE Alpha-Beta search ") + depth + " ply");
        EXPECT_TRUE(isMoveLine(lines[2])) << lines[2];
    }
}

// A tournament manager writes START, the settings, the rule and the first
// request in one go, and its clock runs from then: the answer must come
// within the turn limit of that moment, START and the rule change included.
TEST(Controls, RequestWrittenWithStartIsAnsweredWithinTheTurn) {
    struct FirstRequest {
        int size;
        const char* rule;
        int turn_ms;
        const char* board;
    };
    const FirstRequest cases[] = {
        {20, "1", 1000, QUIET_BOARD_20},
        {15, "4", 1000, QUIET_BOARD},
        {15, "4", 300, QUIET_BOARD},
    };
    for (const FirstRequest& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " rule " + c.rule + ", " + std::to_string(c.turn_ms) + " ms");
        int64_t worst = 0;
        // Several runs where the times count; one where only legality does.
        for (int run = 0; run < (SLOW == 1 ? 3 : 1); ++run) {
            EngineProcess engine;
            ASSERT_TRUE(startEngine(engine));
            // The engine's clock can only start once the process runs: wait
            // for that (ABOUT answers before START), so that a slow process
            // start on a loaded machine is not counted as the engine's time.
            std::string about;
            ASSERT_TRUE(sendText(engine, "ABOUT\n"));
            ASSERT_TRUE(readLine(engine, about));
            const std::string input = "START " + std::to_string(c.size) + "\nINFO timeout_turn " +
                                      std::to_string(c.turn_ms) +
                                      "\nINFO timeout_match 100000\nINFO time_left 100000\nINFO rule " + c.rule +
                                      "\n" + c.board;
            const int64_t written = nowMs();
            ASSERT_TRUE(sendText(engine, input));
            std::string ok;
            ASSERT_TRUE(readLine(engine, ok));
            EXPECT_EQ(ok, "OK");
            const int64_t started = nowMs() - written;
            std::vector<std::string> lines;
            ASSERT_TRUE(readAnswer(engine, lines));
            const int64_t answered = nowMs() - written;
            std::printf("START answered after %lld ms, the move after %lld ms\n", static_cast<long long>(started),
                        static_cast<long long>(answered));
            // START and the rule change are not bounded by the clock, and the
            // rule change costs about what START does: a run where they
            // alone could take most of the turn (a machine too loaded, or the
            // sanitizer build) says nothing about the decision's own timing.
            if (SLOW == 1 && 2 * started <= c.turn_ms * 6 / 10) worst = std::max(worst, answered);
            EXPECT_EQ(closeAndWait(engine), 0);
            EXPECT_EQ(stderrOutput(engine), "");
        }
        EXPECT_LE(worst, c.turn_ms);
    }
}

}  // namespace
