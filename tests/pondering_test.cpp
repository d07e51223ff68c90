// Thinking on the opponent's time (INFO pondering 1), in both search
// profiles: the search leaves the position and the engine's colour as it
// found them and fills the table; through the binary, every command stops it
// at once, and a TAKEBACK or RESTART during it leaves the engine deciding
// exactly as one that never pondered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "search/hash_table.h"
#include "search/pondering.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"
#include "tests/support/board_setup.h"
#include "tests/support/engine_process.h"
#include "threats/search_clock.h"

namespace {

constexpr int SLOW = SANITIZER_SLOWDOWN;

const char* const QUIET_MOVES = "7,7 8,8 8,7 6,7 7,9 9,6";
const std::string QUIET_BOARD = "BOARD\n7,7,1\n8,8,2\n8,7,1\n6,7,2\n7,9,1\n9,6,2\nDONE\n";

// The INFO lines that choose each search profile.
const char* const PROFILE_SETTINGS[] = {"", "INFO search_profile 1\n"};

// On one thread and on four, stopped from another thread after a while.
TEST(Pondering, LeavesThePositionAndFillsTheTable) {
    for (const uint32_t profile : {SEARCH_PROFILE_EXACT, SEARCH_PROFILE_STRONG})
    for (const uint32_t threads : {1u, 4u}) {
        SCOPED_TRACE("profile " + std::to_string(profile) + ", " + std::to_string(threads) + " threads");
        limits.search_profile = profile;
        limits.threads = prepareSearchThreads(threads);
        newGame(0, 15);
        ASSERT_TRUE(playMoves(QUIET_MOVES));
        params.engine_colour = 2;  // White has just played: Black to move
        clearHashTable();
        const Snapshot before = takeSnapshot();
        stop_requested.store(false);
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150 * SLOW));
            stop_requested.store(true);
        });
        ponder(pos);
        stopper.join();
        stop_requested.store(false);
        EXPECT_EQ(differenceFrom(before), "");
        EXPECT_EQ(params.engine_colour, 2);
        EXPECT_NE(hashMove(pos), NONE16) << "no iteration stored the root";
    }
    limits.threads = prepareSearchThreads(1);
    limits.search_profile = SEARCH_PROFILE_EXACT;
    loadDefaultParams();
}

// CPU time of the process so far, from /proc (user and system).
int64_t cpuMs(const EngineProcess& engine) {
    std::ifstream in("/proc/" + std::to_string(engine.pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
    long long user = 0, system = 0;
    fields >> user >> system;
    return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

// Waits until the engine has spent 100 ms of CPU time since from: proof that
// it searches while the manager is silent. False after 3 s without.
bool thinksWhileSilent(const EngineProcess& engine, int64_t from) {
    for (const int64_t until = steadyNowMs() + 3000; steadyNowMs() < until;) {
        if (cpuMs(engine) - from >= 100) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool isMove(const std::string& line) {
    int x = -1, y = -1;
    char rest = 0;
    return std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &rest) == 2;
}

// Lines up to and including the move; empty when none came.
std::vector<std::string> readAnswer(EngineProcess& engine) {
    std::vector<std::string> lines;
    for (std::string line; readLine(engine, line, 60000);) {
        lines.push_back(line);
        if (isMove(line)) return lines;
        if (line.rfind("MESSAGE ", 0) != 0) break;
    }
    return {};
}

std::string startPondering(EngineProcess& engine, const std::string& settings) {
    if (!startEngine(engine)) return "";
    sendText(engine, "START 15\nINFO pondering 1\n" + settings + QUIET_BOARD);
    std::string ok;
    if (!readLine(engine, ok) || ok != "OK") return "";
    const std::vector<std::string> answer = readAnswer(engine);
    return answer.empty() ? "" : answer.back();
}

// Each command during pondering on four threads is answered as fast as
// without it: at once, or for a move within the turn; the end of input ends
// the process at once.
TEST(Pondering, EveryCommandStopsIt) {
    struct Case {
        const char* name;
        bool decides;  // answered with a move within the one-second turn
    };
    const Case cases[] = {{"TURN", true},      {"BOARD", true}, {"TAKEBACK", false},
                          {"RESTART", false},  {"END", false},  {"YXSTOP", false},
                          {"the end of input", false}};
    for (const char* profile : PROFILE_SETTINGS)
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(profile) + c.name);
        EngineProcess engine;
        // A small table: RESTART and BOARD empty it, and what is timed here
        // is the stop, not the clearing of 128 MiB under the sanitizers.
        const std::string move = startPondering(
            engine, std::string(profile) +
                        "INFO hash_size 1024\nINFO thread_num 4\nINFO timeout_turn 1000\nINFO timeout_match 0\n");
        ASSERT_NE(move, "");
        ASSERT_TRUE(thinksWhileSilent(engine, cpuMs(engine)));
        const std::string name = c.name;
        std::string text;
        if (name == "TURN")
            text = "TURN 0,0\n";
        else if (name == "BOARD")
            text = QUIET_BOARD;
        else if (name == "TAKEBACK")
            text = "TAKEBACK " + move + "\n";
        else if (name == "YXSTOP")
            text = "YXSTOP\nABOUT\n";  // nothing to answer for the stop itself
        else
            text = name + "\n";
        const int64_t sent = steadyNowMs();
        if (name == "the end of input") {
            EXPECT_EQ(closeAndWait(engine, 10000), 0);
            EXPECT_LE(steadyNowMs() - sent, 100 * SLOW);
            EXPECT_EQ(stderrOutput(engine), "");
            continue;
        }
        ASSERT_TRUE(sendText(engine, text));
        if (name == "END") {
            EXPECT_EQ(closeAndWait(engine, 10000), 0);
            EXPECT_LE(steadyNowMs() - sent, 100 * SLOW);
            EXPECT_EQ(remainingOutput(engine), "");
        } else if (c.decides) {
            const std::vector<std::string> answer = readAnswer(engine);
            // Within the turn; the sanitizers slow the decision's own
            // work (the board reset, the table cleared) beyond its clock.
            EXPECT_LE(steadyNowMs() - sent, 1000 * SLOW);
            ASSERT_FALSE(answer.empty());
        } else {
            std::string reply;
            ASSERT_TRUE(readLine(engine, reply));
            EXPECT_LE(steadyNowMs() - sent, 100 * SLOW);
            EXPECT_EQ(reply.rfind(name == "YXSTOP" ? "name=" : "OK", 0), 0u) << reply;
        }
        if (name != "END") {
            ASSERT_TRUE(sendText(engine, "END\n"));
            EXPECT_EQ(closeAndWait(engine), 0);
        }
        EXPECT_EQ(stderrOutput(engine), "");
    }
}

// A TAKEBACK of the engine's move, or a RESTART, during pondering; then, with
// the table cleared, the first position again: the engine that pondered
// answers it with the very lines of one that never did, and of its own first
// answer. One thread and a depth limit make the decisions repeatable.
TEST(Pondering, TakebackAndRestartLeaveThePositionAsWithout) {
    for (const char* profile : PROFILE_SETTINGS)
    for (const char* command : {"TAKEBACK", "RESTART"}) {
        SCOPED_TRACE(std::string(profile) + command);
        std::vector<std::string> answers[2][2];  // [pondering][first, again]
        for (int p = 0; p < 2; ++p) {
            EngineProcess engine;
            ASSERT_TRUE(startEngine(engine));
            ASSERT_TRUE(sendText(engine, std::string(profile) + "START 15\nINFO max_depth 6\nINFO pondering " +
                                             (p ? "1" : "0") + "\n" + QUIET_BOARD));
            std::string ok;
            ASSERT_TRUE(readLine(engine, ok));
            ASSERT_EQ(ok, "OK");
            answers[p][0] = readAnswer(engine);
            ASSERT_FALSE(answers[p][0].empty());
            if (p) {
                ASSERT_TRUE(thinksWhileSilent(engine, cpuMs(engine)));
            }
            const std::string& move = answers[p][0].back();
            std::string again;
            if (std::string(command) == "TAKEBACK") {
                ASSERT_TRUE(sendText(engine, "TAKEBACK " + move + "\n"));
                ASSERT_TRUE(readLine(engine, ok));
                ASSERT_EQ(ok, "OK");
                ASSERT_TRUE(sendText(engine, "YXHASHCLEAR\nTAKEBACK 9,6\n"));
                ASSERT_TRUE(readLine(engine, ok));
                ASSERT_EQ(ok, "OK");
                again = "TURN 9,6\n";
            } else {
                ASSERT_TRUE(sendText(engine, "RESTART\n"));
                ASSERT_TRUE(readLine(engine, ok));
                ASSERT_EQ(ok, "OK");
                again = "YXHASHCLEAR\n" + QUIET_BOARD;
            }
            ASSERT_TRUE(sendText(engine, again));
            answers[p][1] = readAnswer(engine);
            ASSERT_TRUE(sendText(engine, "END\n"));
            EXPECT_EQ(closeAndWait(engine), 0);
            EXPECT_EQ(stderrOutput(engine), "");
        }
        EXPECT_EQ(answers[1][0], answers[0][0]);
        EXPECT_EQ(answers[1][1], answers[0][1]);
        EXPECT_EQ(answers[1][1], answers[1][0]);
    }
}

}  // namespace
