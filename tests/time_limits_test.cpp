// Time limits at their edges, through the engine binary as a manager drives
// it: time_left of 0, 1 and 50 ms and negative, timeout_turn 0, a turn limit
// above the time left, limits changed between moves, values at the 32-bit
// edges, values that are no number (refused, the limit kept) and a match
// time with no time_left yet (all of it left). Whatever they are, the answer
// is a legal move and comes
// within min(timeout_turn, time_left) of writing the request when that is
// positive, and within 50 ms when it is not. Both executables are checked:
// the strong one searches with the strong profile.
//
// The time is taken from the writer's side: from just before the request is
// written to the arrival of the move line. A loaded machine can delay any
// single answer, while the engine's own time for a request is the same
// every time (it is deterministic), so every case is played up to three
// times and each request is judged by its fastest answer. Under the
// sanitizers the engine runs several times slower at the stages the clock
// does not bound, so there only the legality and a bound that catches a
// search ignoring its limit are checked; the Release build checks the limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"

namespace {

#ifdef MORVANE_SANITIZED
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

constexpr int NO_TIME_MS = 50;        // the answer's limit when no time is left
constexpr int SANITIZED_EXTRA_MS = 1000;
constexpr int ATTEMPTS = 3;

// One move request: INFO lines that precede it and the request itself.
struct Request {
    std::string info;
    std::string request;
    int limit_ms;     // what the request must be answered within
    int errors = 0;   // ERROR lines the INFO lines get: values that are no time
    int min_ms = 0;   // what the answer must take at least: the time is used
};

struct Case {
    const char* name;
    std::vector<Request> requests;  // played in order within one game
};

// A quiet opening, the engine to move: every stage has work to do. The
// opponent's later moves go to the corners, far from where the engine plays.
const std::string OPENING = "BOARD\n7,7,2\n8,8,1\n8,6,2\n6,8,1\nDONE\n";

std::string times(const char* match, const char* turn, const char* left) {
    return std::string("INFO timeout_match ") + match + "\nINFO timeout_turn " + turn + "\nINFO time_left " + left +
           "\n";
}

std::vector<Case> cases() {
    return {
        {"TimeLeftZero", {{times("100000", "1000", "0"), OPENING, NO_TIME_MS}}},
        {"TimeLeftOne", {{times("100000", "1000", "1"), OPENING, 1}}},
        {"TimeLeftFifty", {{times("100000", "1000", "50"), OPENING, 50}}},
        {"TimeLeftNegative", {{times("100000", "1000", "-1000"), OPENING, NO_TIME_MS}}},
        {"TurnZero", {{times("100000", "0", "100000"), OPENING, NO_TIME_MS}}},
        {"TurnAboveTimeLeft", {{times("100000", "5000", "300"), OPENING, 300}}},
        {"NoMatchLimit", {{times("0", "300", "0"), OPENING, 300}}},
        {"ChangedBetweenMoves",
         {{times("100000", "1000", "100000"), OPENING, 1000},
          {"INFO timeout_turn 150\n", "TURN 0,0\n", 150},
          {"INFO time_left 20\n", "TURN 14,14\n", 20},
          {"INFO time_left 100000\nINFO timeout_turn 0\n", "TURN 0,14\n", NO_TIME_MS},
          {"INFO timeout_turn 200\n", "TURN 14,0\n", 200}}},
        {"LargestValues", {{times("2147483647", "300", "2147483647"), OPENING, 300},
                           {"INFO timeout_turn 2147483647\nINFO time_left 200\n", "TURN 0,0\n", 200}}},
        {"SmallestValues", {{times("100000", "-2147483648", "100000"), OPENING, NO_TIME_MS},
                            {times("-2147483648", "300", "-2147483648"), "TURN 0,0\n", NO_TIME_MS}}},
        // Past 31 bits: no limit from that setting (kept as 24 days), never
        // a wrapped value; the other limits still hold.
        {"BeyondThirtyTwoBits", {{times("4294967296", "300", "4294967295"), OPENING, 300},
                                 {"INFO timeout_turn 99999999999\nINFO time_left 100\n", "TURN 0,0\n", 100}}},
        // A value that is no plain number is refused and the limit before
        // it stays; a plain one is the new limit.
        {"NoTimeValues",
         {{times("0", "300", "0"), OPENING, 300},
          {"INFO timeout_turn abc\nINFO timeout_turn 12abc\nINFO timeout_turn +100\nINFO timeout_turn 0x100\n"
           "INFO timeout_turn 1e9\nINFO timeout_turn 1.5\nINFO timeout_turn\nINFO timeout_turn 9" +
               std::string(70, '9') + "\n",
           "TURN 0,0\n", 300, 8},
          {"INFO timeout_turn 150\nINFO timeout_turn -\n", "TURN 14,14\n", 150, 1},
          {"INFO timeout_match 4294967296x\nINFO timeout_match 99999999999999999999999\nINFO time_left 1e2\n"
           "INFO time_left 100\nINFO time_increment 5s\n",
           "TURN 0,14\n", 100, 3}}},
        // The match time alone: the time left is all of it, a 24th of which
        // the move may use (the reply to the corner stone may be a quick win).
        {"MatchTimeWithoutTimeLeft", {{"INFO timeout_turn 5000\nINFO timeout_match 10000\n", OPENING, 1000, 0, 100},
                                      {"", "TURN 0,0\n", 1000}}},
    };
}

struct Answer {
    bool legal = false;
    int errors = 0;
    std::string line;
    double ms = 0.0;
};

bool isMoveLine(const std::string& line) {
    int x = -1, y = -1;
    char rest = 0;
    return std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &rest) == 2 && x >= 0 && x < 15 && y >= 0 && y < 15;
}

// Writes the request and reads up to its move line (MESSAGE lines may come
// first), timed from just before the write.
Answer timedAnswer(EngineProcess& engine, const Request& r) {
    Answer a;
    if (!sendText(engine, r.info)) return a;
    const auto t0 = std::chrono::steady_clock::now();
    if (!sendText(engine, r.request)) return a;
    for (std::string line; readLine(engine, line, 30000);) {
        if (line.rfind("MESSAGE ", 0) == 0) continue;
        if (line.rfind("ERROR", 0) == 0 && a.errors < r.errors) {
            ++a.errors;
            continue;
        }
        a.legal = isMoveLine(line);
        a.line = line;
        break;
    }
    a.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return a;
}

// Sends a command that must be answered "OK".
void expectOk(EngineProcess& engine, const char* command) {
    std::string line;
    ASSERT_TRUE(sendText(engine, command));
    ASSERT_TRUE(readLine(engine, line));
    ASSERT_EQ(line, "OK") << "the answer to " << command;
}

// One engine process for every case, as one manager process plays a match.
class TimeLimits : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(startEngine(engine));
        expectOk(engine, "START 15\n");
    }
    static void TearDownTestSuite() { EXPECT_EQ(closeAndWait(engine), 0); }
    static EngineProcess engine;
};

EngineProcess TimeLimits::engine;

// The same cases for the strong executable, whose search profile is 1.
class StrongTimeLimits : public TimeLimits {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(startEngine(engine, MORVANE_STRONG_ENGINE_PATH));
        expectOk(engine, "START 15\n");
    }
};

void answerWithinTheLimit(EngineProcess& engine, const Case& c);

TEST_P(TimeLimits, AnswerWithinTheLimit) { answerWithinTheLimit(engine, GetParam()); }
TEST_P(StrongTimeLimits, AnswerWithinTheLimit) { answerWithinTheLimit(engine, GetParam()); }

void answerWithinTheLimit(EngineProcess& engine, const Case& c) {
    std::vector<double> fastest(c.requests.size(), 1e9);
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        expectOk(engine, "RESTART\n");
        if (testing::Test::HasFatalFailure()) return;
        bool all_within = true;
        for (size_t i = 0; i < c.requests.size(); ++i) {
            const Answer a = timedAnswer(engine, c.requests[i]);
            ASSERT_TRUE(a.legal) << "request " << i + 1 << " answered \"" << a.line << "\"";
            ASSERT_EQ(a.errors, c.requests[i].errors) << "request " << i + 1;
            fastest[i] = std::min(fastest[i], a.ms);
            all_within = all_within && a.ms <= c.requests[i].limit_ms;
        }
        if (all_within) break;
    }
    for (size_t i = 0; i < c.requests.size(); ++i) {
        const int limit = c.requests[i].limit_ms + (SANITIZED ? SANITIZED_EXTRA_MS : 0);
        EXPECT_LE(fastest[i], limit) << "request " << i + 1 << " (" << c.requests[i].request.substr(0, 5)
                                     << "...): fastest of " << ATTEMPTS << " answers";
        EXPECT_GE(fastest[i], c.requests[i].min_ms) << "request " << i + 1 << ": fastest of " << ATTEMPTS << " answers";
    }
}

std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Edges, TimeLimits, testing::ValuesIn(cases()), caseName);
INSTANTIATE_TEST_SUITE_P(Edges, StrongTimeLimits, testing::ValuesIn(cases()), caseName);

}  // namespace
