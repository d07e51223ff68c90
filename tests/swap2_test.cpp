// The Swap2 opening: SWAP2BOARD through the binary as a manager sends it
// (every case and every refused block, with LF and with CR LF line ends),
// and in process the proposals against the threat searches and the counter
// that varies them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "patterns/move_making.h"
#include "protocol/match_settings.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"
#include "search/swap2.h"
#include "tests/support/board_setup.h"
#include "tests/support/engine_process.h"
#include "tests/support/game_position.h"
#include "tests/support/transcript.h"
#include "threats/search_clock.h"
#include "threats/vcf.h"

namespace {

// What an answer must be, given the block's stones.
//   "<three>"   three distinct cells within four of the centre
//   "<choice>"  SWAP, one empty cell or two distinct empty cells
//   "<stone>"   one empty cell (the engine takes White and plays it)
//   "text*"     any line that starts with text
//   other       exactly this line
using Step = TranscriptStep;

std::string block(const std::vector<std::string>& stones) {
    std::string text = "SWAP2BOARD";
    for (const std::string& s : stones) text += "\n" + s;
    return text + "\nDONE";
}

// The cells "x,y x,y ..." of an answer, or none when it is not such a list.
std::vector<int> cellsOf(const std::string& line, int size) {
    std::vector<int> cells;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        int x = -1, y = -1;
        char tail = 0;
        if (std::sscanf(word.c_str(), "%d,%d%c", &x, &y, &tail) != 2 || x < 0 || y < 0 || x >= size || y >= size)
            return {};
        cells.push_back(x + y * size);
    }
    return cells;
}

// The stones of the SWAP2BOARD block in a step's input.
std::set<int> blockStones(const std::string& input, int size) {
    std::set<int> stones;
    std::istringstream lines(input);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line == "SWAP2BOARD") inside = true;
        else if (line == "DONE") inside = false;
        else if (inside)
            for (int c : cellsOf(line, size)) stones.insert(c);
    }
    return stones;
}

// Empty when the answer meets the expectation, else what is wrong.
std::string judge(const std::string& expected, const std::string& actual, const std::set<int>& taken) {
    const int size = 15, centre = 7;
    const std::vector<int> cells = cellsOf(actual, size);
    std::set<int> distinct(cells.begin(), cells.end());
    bool free = distinct.size() == cells.size() && !cells.empty();
    for (int c : cells) free = free && taken.count(c) == 0;
    if (expected == "<three>") {
        if (!free || cells.size() != 3) return "not three distinct cells";
        for (int c : cells)
            if (std::abs(c % size - centre) > 4 || std::abs(c / size - centre) > 4) return "a stone far from the centre";
        return "";
    }
    if (expected == "<choice>")
        return actual == "SWAP" || (free && cells.size() <= 2) ? "" : "neither SWAP nor one or two empty cells";
    if (expected == "<stone>") return free && cells.size() == 1 ? "" : "not one empty cell";
    if (!expected.empty() && expected.back() == '*')
        return actual.rfind(expected.substr(0, expected.size() - 1), 0) == 0 ? "" : "wrong start";
    return actual == expected ? "" : "expected \"" + expected + "\"";
}

const std::string BLOCK_ERROR = "ERROR bad SWAP2BOARD*";

// No time settings: each answer searches to a fixed depth, so the answers
// to the hand-built positions are repeatable.
std::vector<Transcript> transcripts() {
    return {
        {"Cases",
         {
             {block({}), {"ERROR no board yet*"}},
             {"START 15", {"OK"}},
             {"INFO rule 1", {}},
             {block({}), {"<three>"}},
             {block({"7,7", "8,7", "6,6"}), {"<choice>"}},
             {block({"7,7", "8,7", "6,6", "9,9", "5,5"}), {"<choice>"}},
             // Black's two in the centre against a White stone in the
             // corner: the second player takes Black.
             {block({"7,7", "0,0", "8,8"}), {"SWAP"}},
             // The other way round: it stays White and plays.
             {block({"0,0", "7,7", "14,14"}), {"<stone>"}},
             // Five stones, Black with an open three: take Black.
             {block({"7,7", "0,0", "8,7", "14,14", "9,7"}), {"SWAP"}},
             // White's two in the centre, Black's stones in the corners:
             // take White and play the sixth stone.
             {block({"0,0", "7,7", "14,0", "8,8", "0,14"}), {"<stone>"}},
             // An analysis GUI sees the value behind each answer.
             {"INFO show_detail 1", {}},
             {block({}), {"MESSAGE swap2 value *", "<three>"}},
             {block({"7,7", "0,0", "8,8"}), {"MESSAGE swap2 value -*", "SWAP"}},
             {"INFO show_detail 0", {}},
             // The answers changed nothing on the board.
             {"BEGIN", {"7,7"}},
             {"END", {}},
         }},
        {"RefusedBlocks",
         {
             {"START 15", {"OK"}},
             {"B 0,0", {}},
             {block({"7,7"}), {BLOCK_ERROR}},
             {block({"7,7", "8,7"}), {BLOCK_ERROR}},
             {block({"7,7", "8,7", "6,6", "9,9"}), {BLOCK_ERROR}},
             {block({"7,7", "8,7", "6,6", "9,9", "5,5", "4,4"}), {BLOCK_ERROR}},
             {block({"7,7", "8,7", "6,6", "9,9", "5,5", "4,4", "3,3"}), {BLOCK_ERROR}},
             {block({"7,7", "15,7", "6,6"}), {BLOCK_ERROR}},
             {block({"7,7", "7,-1", "6,6"}), {BLOCK_ERROR}},
             {block({"7,7", "8,7", "7,7"}), {BLOCK_ERROR}},   // a cell twice
             {block({"7,7", "8,7", "6,6,1"}), {BLOCK_ERROR}}, // a BOARD line
             {block({"7,7", "8", "6,6"}), {BLOCK_ERROR}},
             {block({"7,7", "a,b", "6,6"}), {BLOCK_ERROR}},
             {block({"7,7", "7,:", "6,6"}), {BLOCK_ERROR}},  // ':' is no digit, though it reads as 10
             {block({"7,7", "8,7,", "6,6"}), {BLOCK_ERROR}},
             {block({"7,7", "", "6,6"}), {BLOCK_ERROR}},
             {block({"7,7", "END", "6,6"}), {BLOCK_ERROR}},   // inside a block END is a stone line
             {block({"7,7", "8,7", std::string(100, '6')}), {BLOCK_ERROR}},  // a line too long is no stone
             {"SWAP2BOARD\n7,7\n8,7\n6,6\ndone", {}},         // only DONE ends it
             {"DONE", {BLOCK_ERROR}},
             // The stone from before the blocks stays, and none of theirs.
             {"B 0,0", {"ERROR*"}},
             {"B 7,7", {}},
             {"U", {}},
             {"U", {}},
             // The opening is judged on its own, whatever stands on the board.
             {"B 0,0", {}},
             {block({"0,0", "7,7", "14,14"}), {"<stone>"}},
             {"U", {}},
             {"BEGIN", {"7,7"}},
             {"swap2board", {"UNKNOWN"}},
             // End of input inside a block: no answer, exit code 0.
             {"SWAP2BOARD\n7,7", {}},
         }},
    };
}

// Each step's answers are judged against the stones of its own block.
void runTranscript(const Transcript& t, const std::string& line_end) {
    std::set<int> taken;
    const TranscriptJudge against = {
        [&](const Step& step) { taken = blockStones(step.in, 15); },
        [&](const std::string& expected, const std::string& actual) { return judge(expected, actual, taken); }};
    runTranscript(t, line_end, against);
}

// Every transcript with LF line ends and with CR LF.
TEST(Swap2Transcript, AnswersAsTheManagerExpects) {
    for (const Transcript& t : transcripts())
        for (const char* line_end : {"\n", "\r\n"}) {
            SCOPED_TRACE(std::string(t.name) + (line_end[0] == '\r' ? " CR LF" : " LF"));
            runTranscript(t, line_end);
        }
}

// The proposals of one process: every START begins the same sequence, a
// RESTART does not, and a match does not repeat one opening.
TEST(Swap2Binary, ProposalsVaryWithinAMatchAndRepeatFromStart) {
    const int count = 6;
    std::string input = "START 15\nINFO rule 1\n";
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < count; ++i) input += (i == count / 2 ? "RESTART\n" : "") + block({}) + "\n";
        input += "START 15\nINFO rule 1\n";
    }
    const Session first = runSession(input);
    const Session again = runSession(input);
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.stderr_text, "");
    EXPECT_EQ(first.lines, again.lines);  // a new process: the same sequence
    std::vector<std::string> proposals;
    for (const std::string& line : first.lines)
        if (line != "OK") proposals.push_back(line);
    ASSERT_EQ(proposals.size(), 2u * count);
    const std::vector<std::string> match1(proposals.begin(), proposals.begin() + count);
    const std::vector<std::string> match2(proposals.begin() + count, proposals.end());
    EXPECT_EQ(match1, match2);
    const std::set<std::string> distinct(match1.begin(), match1.end());
    EXPECT_EQ(distinct.size(), match1.size());
}

// Each answer is bounded like a move: within min(timeout_turn, time_left)
// of the request. Judged by the faster of two tries, as a loaded machine
// can delay any one answer; the sanitizers slow the searches the clock does
// not bound (the screen), so there a looser bound only catches an answer
// that ignores the limit.
TEST(Swap2Binary, AnswersWithinTheTurnLimit) {
    const int turn_ms = 500;
    const std::vector<std::string> requests = {
        block({}),
        block({"7,7", "8,7", "6,6"}),
        block({"7,7", "8,7", "6,6", "9,9", "5,5"}),
        "INFO time_left 300\n" + block({}),  // less left than the turn limit
    };
    const int limits[] = {turn_ms, turn_ms, turn_ms, 300};
    for (size_t r = 0; r < requests.size(); ++r) {
        SCOPED_TRACE(requests[r]);
        double fastest = 1e9;
        for (int attempt = 0; attempt < 2; ++attempt) {
            EngineProcess engine;
            ASSERT_TRUE(startEngine(engine));
            sendText(engine, "START 15\nINFO rule 1\nINFO timeout_turn " + std::to_string(turn_ms) +
                                 "\nINFO timeout_match 100000\nINFO time_left 100000\n");
            std::string line;
            ASSERT_TRUE(readLine(engine, line));
            ASSERT_EQ(line, "OK");
            const auto t0 = std::chrono::steady_clock::now();
            sendText(engine, requests[r] + "\n");
            ASSERT_TRUE(readLine(engine, line));
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            EXPECT_EQ(judge("<choice>", line, blockStones(requests[r], 15)) == "" ||
                          judge("<three>", line, blockStones(requests[r], 15)) == "",
                      true)
                << line;
            if (ms < fastest) fastest = ms;
            sendText(engine, "END\n");
            EXPECT_EQ(closeAndWait(engine), 0);
        }
        EXPECT_LT(fastest, limits[r] + (SANITIZER_SLOWDOWN > 1 ? 1000 : 0));
    }
}

// In process: the proposals of a match, first stones and fourth and fifth,
// never hand either side a forced win by the threat searches, whoever were
// to move; START's reset brings the same proposals back.
class Swap2Search : public ::testing::Test {
protected:
    void TearDown() override {
        loadDefaultParams();
        limits = SearchLimits{};
    }
};

bool threatWinFor(Colour attacker) {
    Cell move = NONE16;
    armThreatDeadline(pos, NO_DEADLINE);
    pos.node_limit = UINT64_MAX;
    if (searchVcf(pos, params.vcf_depth, attacker, attacker, move, -SCORE_INF, SCORE_INF, true) > WIN_THRESHOLD)
        return true;
    return findOwnVct(pos, attacker, 1, move) > WIN_THRESHOLD;
}

TEST_F(Swap2Search, ProposalsGiveNeitherSideAForcedWin) {
    newGame(1, 15);
    resetSwap2Proposals();
    std::vector<std::vector<Cell>> seen;
    for (int i = 0; i < 8; ++i) {
        const Swap2Answer first = answerSwap2(pos, clockMs());
        ASSERT_FALSE(first.swap);
        ASSERT_EQ(first.count, 3);
        for (int k = 0; k < 3; ++k) makeMove(pos, first.cells[k], k % 2 == 0 ? 1 : 2);
        EXPECT_FALSE(threatWinFor(1));
        EXPECT_FALSE(threatWinFor(2));
        seen.push_back({first.cells[0], first.cells[1], first.cells[2]});
        // The position as the second player sees it: its answer and, for
        // two stones, the five-stone position too.
        const Swap2Answer second = answerSwap2(pos, clockMs());
        if (!second.swap && second.count == 2) {
            for (int k = 0; k < 2; ++k) makeMove(pos, second.cells[k], k % 2 == 0 ? 2 : 1);
            EXPECT_FALSE(threatWinFor(1));
            EXPECT_FALSE(threatWinFor(2));
            unmakeMove(pos);
            unmakeMove(pos);
        }
        for (int k = 0; k < 3; ++k) unmakeMove(pos);
        EXPECT_EQ(pos.ply, 0);
    }
    newGame(1, 15);  // START: the table empty and the counter back
    resetSwap2Proposals();
    const Swap2Answer again = answerSwap2(pos, clockMs());
    EXPECT_EQ(std::vector<Cell>(again.cells, again.cells + 3), seen[0]);
}

// A node limit bounds an answer as it bounds a decision, and gives the same
// answer every time.
TEST_F(Swap2Search, NodeLimitedAnswersRepeat) {
    newGame(1, 15);
    limits.max_nodes = 20000;
    resetSwap2Proposals();
    const Swap2Answer a = answerSwap2(pos, clockMs());
    newGame(1, 15);
    resetSwap2Proposals();
    const Swap2Answer b = answerSwap2(pos, clockMs());
    EXPECT_EQ(std::vector<Cell>(a.cells, a.cells + 3), std::vector<Cell>(b.cells, b.cells + 3));
    EXPECT_EQ(pos.node_limit, UINT64_MAX);  // the limit holds for the answer only
}

}  // namespace
