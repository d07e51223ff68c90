// The alpha-beta search on several threads, in both search profiles: the
// shared transposition table never gives a probe a torn entry; a
// node-limited decision is the one-thread decision; the analysis lines count
// the helpers' nodes; and through the binary, as a manager drives it, a
// four-thread decision is a legal cell within the turn on every rule and
// size, and a stop or END during one is answered at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "search/hash_table.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"
#include "tests/support/board_setup.h"
#include "tests/support/engine_process.h"
#include "threats/renju_foul.h"

namespace {

// Room for the sanitizer builds' slowness in the time checks.
constexpr int SLOW = SANITIZER_SLOWDOWN;

// What a store for key writes, so that any probe can tell whether the entry
// it read is one write's.
Score scoreOf(uint64_t key) { return static_cast<Score>(key >> 40) - 5000; }
Cell moveOf(uint64_t key) { return static_cast<Cell>((key >> 20) % 400); }

// Four threads store and probe keys that share eight slots: every hit
// carries the fields stored with its own key.
TEST(LazySmp, SharedTableEntriesAreNeverTorn) {
    ASSERT_TRUE(resizeHashTable(MIN_HASH_BYTES));
    clearHashTable();
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 200000 / SLOW;
    std::atomic<int> hits = 0, wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &hits, &wrong] {
            auto mine = std::make_unique<Position>();
            std::mt19937_64 random(977 + t);
            for (int i = 0; i < ROUNDS; ++i) {
                // 64 keys over 8 slots.
                mine->hash = (uint64_t{random() % 8} << 20 | 0xABCDEull << 40) ^ ((random() % 8) << 60) ^ (random() % 8);
                mine->ply = 0;
                if (i % 2 == 0) {
                    storeHash(*mine, 5, scoreOf(mine->hash), BOUND_EXACT, moveOf(mine->hash));
                } else {
                    const HashProbe p = probeHash(*mine, 1, -SCORE_INF, SCORE_INF);
                    const Cell m = hashMove(*mine);
                    if (p.found) ++hits;
                    if ((p.found && p.score != scoreOf(mine->hash)) || (m != NONE16 && m != moveOf(mine->hash))) ++wrong;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_GT(hits.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_TRUE(resizeHashTable(DEFAULT_HASH_BYTES));
}

const uint32_t kProfiles[] = {SEARCH_PROFILE_EXACT, SEARCH_PROFILE_STRONG};

// A node limit keeps the decision on one thread: the same cell, messages
// and node count with four threads as with one.
TEST(LazySmp, NodeLimitedDecisionIsTheOneThreadDecision) {
    ASSERT_EQ(prepareSearchThreads(4), 4u);
    for (const uint32_t profile : kProfiles)
    for (const uint16_t rule : {0, 4}) {
        SCOPED_TRACE("profile " + std::to_string(profile) + ", rule " + std::to_string(rule));
        limits.search_profile = profile;
        newGame(rule, 15);
        ASSERT_TRUE(playMoves("7,7 8,8 8,7 6,7 7,9 9,6"));
        limits.max_nodes = 150000;
        CaughtDecision seen[2];
        uint64_t nodes[2];
        for (int k = 0; k < 2; ++k) {
            limits.threads = k == 0 ? 1 : 4;
            clearHashTable();
            seen[k] = decideCatchingMessages();
            nodes[k] = pos.nodes;
        }
        limits.threads = 1;
        limits.max_nodes = 0;
        limits.search_profile = SEARCH_PROFILE_EXACT;
        EXPECT_EQ(seen[0].move, seen[1].move);
        EXPECT_EQ(seen[0].messages, seen[1].messages);
        EXPECT_EQ(nodes[0], nodes[1]);
        EXPECT_NE(seen[0].messages.find("Alpha-Beta search"), std::string::npos) << seen[0].messages;
    }
    ASSERT_EQ(prepareSearchThreads(1), 1u);
}

// The nodes of the last analysis line of a decision's messages (0: none).
uint64_t lastDetailNodes(const std::string& messages) {
    uint64_t nodes = 0;
    for (size_t at = messages.find("MESSAGE depth "); at != std::string::npos;
         at = messages.find("MESSAGE depth ", at + 1)) {
        const size_t n = messages.find(" nodes ", at);
        if (n != std::string::npos) nodes = std::strtoull(messages.c_str() + n + 7, nullptr, 10);
    }
    return nodes;
}

// A depth-limited decision ends with its last analysis line: with one thread
// the line's nodes are the decision's own count, with four they are more,
// the helpers' too.
TEST(LazySmp, AnalysisLinesCountTheHelpersNodes) {
    ASSERT_EQ(prepareSearchThreads(4), 4u);
    for (const uint32_t profile : kProfiles) {
        SCOPED_TRACE(profile);
        limits.search_profile = profile;
        limits.show_detail = true;
        limits.max_depth = 8;
        newGame(0, 15);
        ASSERT_TRUE(playMoves("7,7 8,8 8,7 6,7 7,9 9,6"));
        for (const uint32_t threads : {1u, 4u}) {
            limits.threads = threads;
            clearHashTable();
            const CaughtDecision seen = decideCatchingMessages();
            const uint64_t reported = lastDetailNodes(seen.messages);
            ASSERT_GT(reported, 0u) << seen.messages;
            if (threads == 1)
                EXPECT_EQ(reported, pos.nodes) << seen.messages;
            else
                EXPECT_GT(reported, pos.nodes) << seen.messages;
        }
    }
    limits.threads = 1;
    limits.max_depth = 0;
    limits.show_detail = false;
    limits.search_profile = SEARCH_PROFILE_EXACT;
    ASSERT_EQ(prepareSearchThreads(1), 1u);
}

bool readMove(EngineProcess& engine, int& x, int& y, std::vector<std::string>& lines, int timeout_ms = 60000) {
    for (std::string line; readLine(engine, line, timeout_ms);) {
        lines.push_back(line);
        char rest = 0;
        if (std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &rest) == 2) return true;
        if (line.rfind("MESSAGE ", 0) != 0) return false;
    }
    return false;
}

struct Game {
    uint16_t rule;
    uint16_t size;
    const char* moves;  // Black first, Black to move after them
};

// Quiet middle games: no forced win, so the turn goes to the alpha-beta search.
const Game kGames[] = {
    {0, 15, "7,7 8,8 8,7 6,7 7,9 9,6"},
    {1, 15, "7,7 8,8 8,7 6,7 7,9 9,6"},
    {4, 15, "7,7 8,8 8,7 6,7 7,9 9,6"},
    {0, 20, "10,10 11,11 11,10 9,10 10,12 12,9"},
    {1, 20, "10,10 11,11 11,10 9,10 10,12 12,9"},
};

std::string boardCommand(const char* moves) {
    std::string text = "BOARD\n";
    int colour = 1;
    for (const char* p = moves; *p;) {
        int x = 0, y = 0, used = 0;
        if (std::sscanf(p, "%d,%d%n", &x, &y, &used) != 2) break;
        text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(colour) + "\n";
        colour = 3 - colour;
        p += used;
        while (*p == ' ') ++p;
    }
    return text + "DONE\n";
}

void startEngineWith(EngineProcess& engine, const Game& g, const std::string& info) {
    ASSERT_TRUE(startEngine(engine));
    ASSERT_TRUE(sendText(engine, "START " + std::to_string(g.size) + "\nINFO rule " + std::to_string(g.rule) + "\n" +
                                     "INFO thread_num 4\n" + info));
    std::string line;
    ASSERT_TRUE(readLine(engine, line));
    ASSERT_EQ(line, "OK");
}

// The INFO lines that choose each search profile.
const char* const kProfileSettings[] = {"", "INFO search_profile 1\n"};

// Four threads, a one-second turn: an empty cell (no foul under Renju)
// within the turn, counted from the request.
TEST(LazySmp, FourThreadDecisionIsLegalAndInTime) {
    for (const char* profile : kProfileSettings)
    for (const Game& g : kGames) {
        SCOPED_TRACE(std::string(profile) + std::to_string(g.rule) + " " + std::to_string(g.size));
        EngineProcess engine;
        ASSERT_NO_FATAL_FAILURE(
            startEngineWith(engine, g, std::string(profile) + "INFO timeout_turn 1000\nINFO timeout_match 0\n"));
        const int64_t sent = steadyNowMs();
        ASSERT_TRUE(sendText(engine, boardCommand(g.moves)));
        int x = -1, y = -1;
        std::vector<std::string> lines;
        ASSERT_TRUE(readMove(engine, x, y, lines));
        const int64_t took = steadyNowMs() - sent;
        EXPECT_LE(took, SLOW == 1 ? 1000 : 1500);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("MESSAGE Alpha-Beta search ", 0), 0u) << lines[0];
        newGame(g.rule, g.size);
        ASSERT_TRUE(playMoves(g.moves));
        ASSERT_TRUE(x >= 0 && y >= 0 && x < g.size && y < g.size) << x << "," << y;
        const Cell c = cellAt(x, y);
        EXPECT_EQ(pos.board[c], 0) << x << "," << y;
        if (g.rule == 4) {
            EXPECT_FALSE(isRenjuFoul(pos, c)) << x << "," << y;
        }
        ASSERT_TRUE(sendText(engine, "END\n"));
        EXPECT_EQ(closeAndWait(engine), 0);
        EXPECT_EQ(stderrOutput(engine), "");
    }
}

// YXSTOP and END during a four-thread search over a long turn, once its
// first analysis line shows it under way: a move at once, or the exit.
TEST(LazySmp, StopDuringFourThreadSearchIsAnsweredAtOnce) {
    for (const char* profile : kProfileSettings)
    for (const char* stop : {"YXSTOP", "END"}) {
        SCOPED_TRACE(std::string(profile) + stop);
        EngineProcess engine;
        ASSERT_NO_FATAL_FAILURE(startEngineWith(
            engine, kGames[0], std::string(profile) + "INFO show_detail 1\nINFO timeout_turn 30000\nINFO timeout_match 0\n"));
        ASSERT_TRUE(sendText(engine, boardCommand(kGames[0].moves)));
        std::string detail;
        ASSERT_TRUE(readLine(engine, detail));
        ASSERT_EQ(detail.rfind("MESSAGE depth ", 0), 0u) << detail;
        const int64_t sent = steadyNowMs();
        ASSERT_TRUE(sendText(engine, std::string(stop) + "\n"));
        if (std::string(stop) == "END") {
            EXPECT_EQ(closeAndWait(engine, 10000), 0);
            EXPECT_LE(steadyNowMs() - sent, 100 * SLOW);
        } else {
            int x = -1, y = -1;
            std::vector<std::string> lines;
            ASSERT_TRUE(readMove(engine, x, y, lines));
            EXPECT_LE(steadyNowMs() - sent, 100 * SLOW);
            EXPECT_EQ(lines.back(), std::to_string(x) + "," + std::to_string(y));
            ASSERT_TRUE(sendText(engine, "END\n"));
            EXPECT_EQ(closeAndWait(engine), 0);
        }
        EXPECT_EQ(stderrOutput(engine), "");
    }
}

}  // namespace
