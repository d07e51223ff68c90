// The engine binary driven over stdin/stdout exactly as a manager drives it.
//
// Every transcript is a list of steps: the lines sent for one command (a
// BOARD block sends several) and the lines the engine must answer to it.
// The steps go to one process, each once the answers to the earlier ones
// have come; its output must be the steps' answers in order, nothing more,
// with exit code 0 and nothing on stderr.
// Every transcript runs twice: with LF line ends and with CR LF.
//
// Expected lines:
//   "<move>"  the engine's own choice: a cell of the board that is empty at
//             that point of the game (a small referee follows the stones)
//   "<same>"  the same text as the last "<move>"
//   "text*"   any line that starts with text
//   other     exactly this line
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/transcript.h"

namespace {

using Step = TranscriptStep;

const std::string ABOUT = "name=\"Morvane\", version=\"0.1\", author=\"Tarvos\", country=\"China\", rules=\"0 freestyle; 1 exact five; 4 renju (15x15); 8 caro; 9 caro exact five\"";
const std::string SIZE_ERROR = "ERROR Board size should be 15 * 15 or 20 * 20";
const std::string RENJU_ERROR = "ERROR Board size should be 15 * 15 for renju rule";
const std::string ALPHA_BETA = "MESSAGE Alpha-Beta search *";

std::string padded(const std::string& text, size_t length) { return text + std::string(length - text.size(), ' '); }

// The stones as the manager knows them, to judge the engine's own moves.
struct Referee {
    int size = 0;
    std::vector<int> stones;  // in the order placed

    bool occupied(int cell) const {
        for (int s : stones)
            if (s == cell) return true;
        return false;
    }
    void place(int x, int y) { stones.push_back(x + y * size); }

    // Applies an accepted step's input. Coordinates in the tables are plain
    // digits, so reading them as integers is enough here.
    void apply(const std::string& input) {
        std::istringstream lines(input);
        std::string line;
        bool in_board = false;
        while (std::getline(lines, line)) {
            for (char& c : line)
                if (c == ',') c = ' ';
            std::istringstream words(line);
            std::string word;
            words >> word;
            int x = -1, y = -1;
            if (in_board) {
                if (word == "DONE" || word == "done") {
                    in_board = false;
                } else if (!word.empty()) {
                    std::istringstream(line) >> x >> y;
                    place(x, y);
                }
            } else if (word == "START") {
                words >> size;
                stones.clear();
            } else if (word == "RESTART") {
                stones.clear();
            } else if (word == "TURN" || word == "B" || word == "W") {
                words >> x >> y;
                place(x, y);
            } else if ((word == "U" || word == "TAKEBACK") && !stones.empty()) {
                stones.pop_back();
            } else if (word == "BOARD" || word == "YXBOARD" || word == "yxboard") {
                stones.clear();  // a block is the whole position
                in_board = true;
            }
        }
    }

    // Whether a move line names an empty cell of the board; places it.
    bool playEngineMove(const std::string& line) {
        int x = -1, y = -1;
        char tail = 0;
        if (std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &tail) != 2) return false;
        if (x < 0 || y < 0 || x >= size || y >= size || occupied(x + y * size)) return false;
        place(x, y);
        return true;
    }
};

bool refused(const Step& step) {
    for (const std::string& line : step.out)
        if (line.rfind("ERROR", 0) == 0) return true;
    return false;
}

// Empty when the line meets the expectation, else what is wrong.
std::string judgeLine(const std::string& expected, const std::string& actual, Referee& referee,
                      std::string& last_move) {
    if (expected == "<move>") {
        if (!referee.playEngineMove(actual)) return "not an empty cell of the board";
        last_move = actual;
        return "";
    }
    if (expected == "<same>") {
        if (actual != last_move) return "not the same as the earlier move " + last_move;
        return referee.playEngineMove(actual) ? "" : "not an empty cell of the board";
    }
    if (!expected.empty() && expected.back() == '*') {
        const std::string prefix = expected.substr(0, expected.size() - 1);
        return actual.rfind(prefix, 0) == 0 ? "" : "does not start with \"" + prefix + "\"";
    }
    return actual == expected ? "" : "expected \"" + expected + "\"";
}

// Drives one engine process through the transcript as a manager that waits
// for replies does: each step is written once the answers to the earlier
// steps have arrived, so a turn's time never includes an earlier step's.
// The referee follows the stones of every step the engine does not refuse.
void runTranscript(const Transcript& t, const std::string& line_end) {
    Referee referee;
    std::string last_move;
    const TranscriptJudge against = {
        [&](const Step& step) {
            if (!refused(step)) referee.apply(step.in);
        },
        [&](const std::string& expected, const std::string& actual) {
            return judgeLine(expected, actual, referee, last_move);
        }};
    runTranscript(t, line_end, against);
}

// A 15 x 15 board filled except (14, 14), the last stone at (13, 14). The
// colour pattern has no row longer than two, so the position holds no five.
std::vector<Step> nearlyFullBoard() {
    std::vector<Step> steps = {{"START 15", {"OK"}}};
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            if (x == 14 && y == 14) continue;
            const char* colour = (x / 2 + y) % 2 == 0 ? "B " : "W ";
            steps.push_back({colour + std::to_string(x) + "," + std::to_string(y), {}});
        }
    return steps;
}

// Stone lines for every cell of a 15 x 15 board, in the colours of
// nearlyFullBoard (B as 1, W as 2).
std::string blockOfAllCells() {
    std::string lines;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            lines += std::to_string(x) + "," + std::to_string(y) + ((x / 2 + y) % 2 == 0 ? ",1\n" : ",2\n");
    return lines;
}

// The engine's four on column 14 (rows 11 to 14) and the opponent's four on
// row 0 plus a stone at 7,7: the engine to move wins at 14,10, whatever order
// the block lists the stones in. The stones in the order played first, then
// other listings: grouped by colour either way round, reversed, and shuffles.
std::vector<std::string> winningBlocks() {
    const std::vector<std::string> own = {"14,11,1", "14,12,1", "14,13,1", "14,14,1"};
    const std::vector<std::string> other = {"0,0,2", "1,0,2", "2,0,2", "3,0,2", "7,7,2"};
    std::vector<std::string> played;
    for (size_t i = 0; i < other.size(); ++i) {
        played.push_back(other[i]);
        if (i < own.size()) played.push_back(own[i]);
    }
    std::vector<std::vector<std::string>> orders = {played, own, other};
    orders[1].insert(orders[1].end(), other.begin(), other.end());
    orders[2].insert(orders[2].end(), own.begin(), own.end());
    orders.push_back(std::vector<std::string>(played.rbegin(), played.rend()));
    std::vector<std::string> shuffled = played;
    unsigned seed = 12345;
    for (int round = 0; round < 4; ++round) {
        for (size_t i = shuffled.size() - 1; i > 0; --i) {
            seed = seed * 1103515245u + 12345u;
            std::swap(shuffled[i], shuffled[(seed >> 16) % (i + 1)]);
        }
        orders.push_back(shuffled);
    }
    std::vector<std::string> blocks;
    for (const std::vector<std::string>& order : orders) {
        std::string block = "BOARD\n";
        for (const std::string& stone : order) block += stone + "\n";
        blocks.push_back(block + "DONE");
    }
    return blocks;
}

// A long line: its first word, then filler up to length characters.
std::string longLine(const std::string& start, size_t length, char filler) {
    return start + std::string(length - start.size(), filler);
}

std::vector<Transcript> transcripts() {
    std::vector<Transcript> table = {
        {"BeforeStartSizesRulesAndTimes",
         {
             {"ABOUT", {ABOUT}},
             {"INFO timeout_turn 400", {}},
             {"INFO rule 1", {}},
             {"INFO rule 4", {RENJU_ERROR}},
             {"TURN 7,7", {"ERROR*"}},
             {"BEGIN", {"ERROR*"}},
             {"BOARD\n7,7,1\nDONE", {"ERROR*"}},  // one line after the whole block
             {"RESTART", {"ERROR*"}},
             {"TAKEBACK", {"ERROR*"}},
             {"B 7,7", {"ERROR*"}},
             {"W 7,7", {"ERROR*"}},
             {"U", {"ERROR*"}},
             {"START 19", {SIZE_ERROR}},
             {"START", {SIZE_ERROR}},
             {"START 020", {SIZE_ERROR}},
             {"BEGIN", {"ERROR*"}},  // the refused sizes started nothing
             {"START 20", {"OK"}},
             {"BEGIN", {"10,10"}},
             {"START 19", {SIZE_ERROR}},
             {"START 020", {SIZE_ERROR}},
             // Still the 20 x 20 game; the turn limit given before START
             // leaves a budget for alpha-beta.
             {"TURN 19,19", {ALPHA_BETA, "<move>"}},
             {"INFO timeout_turn 0", {}},
             {"INFO rule 4", {RENJU_ERROR}},
             {"INFO rule 65540", {"ERROR*"}},  // no rule the engine plays, not Renju by its low 16 bits
             {"START 15", {"OK"}},
             {"INFO rule 4", {}},
             {"INFO rule 4", {}},
             {"INFO max_memory 83886080", {}},
             {"INFO game_type 1", {}},
             {"ABOUT", {ABOUT}},
             {"BEGIN", {"7,7"}},  // START emptied the game; ABOUT wrote one line
             {"TURN 8,8", {"<move>"}},
             {"INFO timeout_turn 400", {}},
             {"RESTART", {"OK"}},
             {"TURN 7,7", {ALPHA_BETA, "<move>"}},
             // A negative time counts as 0: no alpha-beta.
             {"INFO timeout_turn -1000", {}},
             {"RESTART", {"OK"}},
             {"TURN 7,7", {"<move>"}},
             // A value that is no plain number is refused: still no time.
             {"INFO timeout_turn 100abc", {"ERROR*"}},
             {"INFO timeout_turn 1e5", {"ERROR*"}},
             {"RESTART", {"OK"}},
             {"TURN 7,7", {"<move>"}},
             {"END", {}},
             {"ABOUT", {}},  // never read: the process has ended
         }},
        // The words GUIs add, in either case. YXSHOWFORBID lists the cells
        // where a first-player stone would be a foul (column, row), checked
        // by hand: no reply is the answer of the others.
        {"GuiCommands",
         {
             {"yxshowforbid", {"ERROR*"}},
             {"START 15", {"OK"}},
             {"YXSHOWFORBID", {"FORBID ."}},
             {"INFO rule 2", {}},  // Renju, as GUIs number it
             {"yxshowforbid", {"FORBID ."}},
             // (9,7) makes a three on row 7 and one on column 9.
             {"B 7,7\nB 8,7\nW 0,0\nB 9,8\nB 9,9\nW 14,14", {}},
             {"yxshowforbid", {"FORBID 0907."}},
             {"INFO rule 0", {}},
             {"yxshowforbid", {"FORBID ."}},  // free-style has no fouls
             {"YxHashClear", {}},
             {"yxstop", {}},  // nothing to stop
             {"RESTART", {"OK"}},
             {"INFO rule 4", {}},
             // X.XXX.X with (6,7) filled: two fours on one line.
             {"B 3,7\nB 5,7\nB 7,7\nB 9,7", {}},
             {"yxshowforbid", {"FORBID 0607."}},
             {"RESTART", {"OK"}},
             // (5,7) makes six in a row.
             {"B 2,7\nB 3,7\nB 4,7\nB 6,7\nB 7,7\nB 8,7", {}},
             {"yxshowforbid", {"FORBID 0507."}},
             {"RESTART", {"OK"}},
             // (5,5) makes five on row 5 and six on column 5: the five
             // counts, no foul. (3,4) makes a three on the diagonal (4,5),
             // (5,6) and one on the anti-diagonal (5,2), (2,5): a foul.
             {"B 1,5\nB 2,5\nB 3,5\nB 4,5\nB 5,1\nB 5,2\nB 5,3\nB 5,4\nB 5,6", {}},
             {"yxshowforbid", {"FORBID 0304."}},
             {"RESTART", {"OK"}},
             // (7,7) shows a three on row 7 whose only straight-four cell
             // (5,7) is an overline, so it is one real three (column 7) and
             // no foul; (5,7) itself is; (7,6) and (7,10) are double threes.
             {"B 5,3\nB 5,4\nB 5,5\nB 5,6\nB 4,7\nB 6,7\nB 5,8\nB 7,8\nB 7,9", {}},
             {"yxshowforbid", {"FORBID 070605070710."}},
             {"END", {}},
         }},
        {"CommandsMovesAndTakebacks",
         {
             {"START 15", {"OK"}},
             {"TURN 7,8", {"<move>"}},  // no time given: no alpha-beta message
             {"RESTART", {"OK"}},
             {"TURN 7 8", {"<same>"}},
             {"B 7,8", {"ERROR*"}},  // the opponent's stone stands at column 7, row 8
             {"RESTART", {"OK"}},
             {"turn 7,8", {"UNKNOWN"}},
             {"Turn 7,8", {"UNKNOWN"}},
             {"FOO", {"UNKNOWN"}},
             {"   ", {"UNKNOWN"}},
             {"", {}},
             {"BEGIN", {"7,7"}},  // none of the lines above placed a stone
             {"RESTART", {"OK"}},
             // 70 characters: one line, too long, answered once and not
             // carried out.
             {padded("START 15", 63) + "ABOUT  ", {"ERROR*"}},
             // Exactly 63 characters: the line end arrives as an empty line.
             {padded("BEGIN", 63), {"7,7"}},
             {"RESTART", {"OK"}},
             {"TURN 15,7", {"ERROR*"}},
             {"TURN 7,15", {"ERROR*"}},
             {"TURN -1,7", {"ERROR*"}},
             {"TURN 100,7", {"ERROR*"}},
             {"TURN ,7", {"ERROR*"}},
             {"TURN 7", {"ERROR*"}},
             {"TURN", {"ERROR*"}},
             {"B 15,0", {"ERROR*"}},
             {"W 0,15", {"ERROR*"}},
             {"B 7", {"ERROR*"}},
             {"TURN 7,7", {"<move>"}},  // nothing above placed a stone or thought
             {"TURN 7,7", {"ERROR*"}},
             {"B 7,7", {"ERROR*"}},
             {"W 7,7", {"ERROR*"}},
             {"RESTART", {"OK"}},
             {"TAKEBACK 7,7", {"ERROR*"}},  // empty board
             {"U", {}},
             {"B 3,3", {}},
             {"B 7,7", {}},
             {"W 5,5", {}},
             {"TAKEBACK 7,7", {"ERROR*"}},  // the last stone stands at 5,5
             {"TAKEBACK", {"ERROR*"}},
             {"TAKEBACK 5,5", {"OK"}},
             {"W 5,5", {}},
             {"B 7,7", {"ERROR*"}},
             {"U", {}},
             {"U", {}},
             {"U", {}},
             {"TAKEBACK 3,3", {"ERROR*"}},
             {"BEGIN", {"7,7"}},
             {"TURN 8,8", {"<move>"}},
             {"TAKEBACK 8,8", {"ERROR*"}},  // the engine's answer is the last stone
             {"U", {}},
             {"TAKEBACK 8 8", {"OK"}},
             {"TAKEBACK 7,7", {"OK"}},
             {"BEGIN", {"7,7"}},
             // End of input without END ends the process with code 0.
         }},
        {"Board",
         {
             {"START 15", {"OK"}},
             {"BOARD\n7,7,2\n7,8,1\n8,8,2\nDONE", {"<move>"}},
             {"RESTART", {"OK"}},
             // Both colours have a four; odd parity with colour 2 first makes
             // the engine colour 1, which completes its own five.
             {"BOARD\n0,14,2\n0,0,1\n1,14,2\n1,0,1\n2,14,2\n2,0,1\n3,14,2\n3,0,1\n7,7,1\nDONE", {"4,0"}},
             {"RESTART", {"OK"}},
             // Even parity: the engine plays colour 1 all the same, and
             // completes its own five.
             {"BOARD\n0,14,2\n0,0,1\n1,14,2\n1,0,1\n2,14,2\n2,0,1\n3,14,2\n3,0,1\nDONE", {"4,0"}},
             {"RESTART", {"OK"}},
             {"B 0,0", {}},
             {"BOARD\n7,7,1\n8,8,3\nDONE", {"ERROR*"}},
             {"BOARD\n7,7,1\n15,8,2\nDONE", {"ERROR*"}},
             {"BOARD\n7,7,1\n7,7,2\nDONE", {"ERROR*"}},
             {"BOARD\n7,7,1\n" + std::string(64, '8') + "\nDONE", {"ERROR*"}},
             {"BOARD\n7,7,0\nDONE", {"ERROR*"}},
             {"BOARD\n7,7\nDONE", {"ERROR*"}},
             {"BOARD\n7,7,1\n8\nDONE", {"ERROR*"}},
             {"B 0,0", {"ERROR*"}},  // the stone from before the blocks stays
             {"B 7,7", {}},          // every stone of the blocks was taken back
             {"U", {}},
             {"U", {}},
             {"BEGIN", {"7,7"}},
             {"RESTART", {"OK"}},
             // End of input inside a block: no answer, exit code 0.
             {"BOARD\n7,7,1", {}},
         }},
    };
    // BOARD and YXBOARD are the whole position: sent in the middle of a game
    // they give what they give after RESTART, and a stone on a cell of the
    // old position is no clash.
    Transcript replaces = {"BoardReplacesThePosition",
                           {
                               {"START 15", {"OK"}},
                               {"TURN 7,7", {"<move>"}},
                               {"B 14,10", {}},
                               {winningBlocks()[0], {"14,10"}},
                               {"YXBOARD\n7,7,2\n7,8,1\n8,8,2\nDONE", {}},
                               {"TURN 9,9", {"<move>"}},
                               {"B 0,0\nW 1,1", {}},
                               {"yxboard\n7,7,2\n7,8,1\n8,8,2\ndone", {}},
                               {"TURN 9,9", {"<same>"}},
                               {"RESTART", {"OK"}},
                               {"YXBOARD\n7,7,2\n7,8,1\n8,8,2\nDONE", {}},
                               {"TURN 9,9", {"<same>"}},
                               {"RESTART", {"OK"}},
                               {"BOARD\n7,7,2\n7,8,1\n8,8,2\nDONE", {"<move>"}},
                               {"TURN 0,14", {"<move>"}},
                               // Empty lines inside a block change nothing.
                               {"BOARD\n\n7,7,2\n\n7,8,1\n8,8,2\n\nDONE", {"<move>"}},
                               {"RESTART", {"OK"}},
                               {"BOARD\n7,7,2\n7,8,1\n8,8,2\nDONE", {"<same>"}},
                               {"END", {}},
                           }};
    // The engine plays colour 1 after BOARD, whatever the order of the lines.
    Transcript orders = {"BoardInAnyOrder", {{"START 15", {"OK"}}}};
    for (const std::string& block : winningBlocks()) orders.steps.push_back({block, {"14,10"}});
    orders.steps.push_back({"END", {}});
    // A line longer than the buffer is one line: one reply, as its first
    // word decides, and nothing of it carried out.
    Transcript long_lines = {"LongLines",
                             {
                                 {"START 15", {"OK"}},
                                 {longLine("HELLO", 10000, 'x'), {"UNKNOWN"}},
                                 {longLine("TURN 7,7 ", 10000, ' '), {"ERROR*"}},
                                 {longLine("INFO timeout_turn ", 1000000, '9'), {"ERROR*"}},
                                 {longLine("", 1000000, 'z'), {"UNKNOWN"}},
                                 {std::string(63, 'Y') + "END", {"UNKNOWN"}},
                                 {std::string(63, ' ') + "START 20", {"UNKNOWN"}},
                                 {longLine("END ", 70, ' '), {"ERROR*"}},
                                 {std::string(63, 'B') + "\nBEGIN", {"UNKNOWN", "7,7"}},
                                 {"ABOUT", {ABOUT}},
                                 {"END", {}},
                             }};
    // TAKEBACK that names another cell than the last stone changes nothing:
    // the next TURN gets the answer of the position before it.
    Transcript takebacks = {"TakebackOfTheWrongCell",
                            {
                                {"START 15", {"OK"}},
                                {"B 6,6\nW 8,8\nB 6,8", {}},
                                {"TURN 9,9", {"<move>"}},
                                {"RESTART", {"OK"}},
                                {"TAKEBACK 7,7", {"ERROR*"}},
                                {"B 6,6\nW 8,8\nB 6,8", {}},
                                {"TAKEBACK 8,8", {"ERROR*"}},
                                {"TAKEBACK 6,6", {"ERROR*"}},
                                {"TAKEBACK 15,8", {"ERROR*"}},
                                {"TURN 9,9", {"<same>"}},
                                {"TAKEBACK 9,9", {"ERROR*"}},
                                {"END", {}},
                            }};
    // B and W place the first player's colour and the other's. Here the
    // opponent's stone (2) comes first, so Black is 2: B stones make the
    // double three at 9,7 a Renju foul, and W stones make none.
    Transcript stones = {"BAndWAfterABoard",
                         {
                             {"START 15", {"OK"}},
                             {"INFO rule 4", {}},
                             {"BOARD\n0,14,2\nDONE", {"<move>"}},
                             {"B 7,7\nB 8,7\nB 9,8\nB 9,9", {}},
                             {"YXSHOWFORBID", {"FORBID 0907."}},
                             {"RESTART", {"OK"}},
                             {"BOARD\n0,14,2\nDONE", {"<move>"}},
                             {"W 7,7\nW 8,7\nW 9,8\nW 9,9", {}},
                             {"YXSHOWFORBID", {"FORBID ."}},
                             {"END", {}},
                         }};
    table.insert(table.end(), {replaces, orders, long_lines, takebacks, stones});
    Transcript full = {"FullBoard", nearlyFullBoard()};
    const std::vector<Step> tail = {
        {"TURN 14,14", {"ERROR*"}},  // its stone would fill the last cell
        {"BEGIN", {"14,14"}},
        {"BEGIN", {"ERROR*"}},
        {"BOARD\n" + blockOfAllCells() + "DONE", {"ERROR*"}},  // nothing left to answer
        {"TAKEBACK 14,14", {"OK"}},
        {"TAKEBACK 13,14", {"OK"}},
        {"TURN 14,14", {"13,14"}},
        {"END", {}},
    };
    full.steps.insert(full.steps.end(), tail.begin(), tail.end());
    table.push_back(full);
    return table;
}

struct LineEnd {
    const char* name;
    const char* text;
};

void PrintTo(const LineEnd& e, std::ostream* os) { *os << e.name; }

class ProtocolTranscript : public testing::TestWithParam<std::tuple<Transcript, LineEnd>> {};

TEST_P(ProtocolTranscript, AnswersAsAManagerExpects) {
    const auto& [transcript, line_end] = GetParam();
    runTranscript(transcript, line_end.text);
}

INSTANTIATE_TEST_SUITE_P(Manager, ProtocolTranscript,
                         testing::Combine(testing::ValuesIn(transcripts()),
                                          testing::Values(LineEnd{"Lf", "\n"}, LineEnd{"CrLf", "\r\n"})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
