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

namespace {

struct Step {
    std::string in;  // lines joined by '\n', without the last line end
    std::vector<std::string> out;
};

struct Transcript {
    const char* name;
    std::vector<Step> steps;
};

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
                if (word == "DONE") {
                    in_board = false;
                } else {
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
            } else if (word == "BOARD") {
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

// A step's input on one line, for messages.
std::string shown(const std::string& input) {
    std::string text;
    for (char c : input) text += c == '\n' ? std::string(" / ") : std::string(1, c);
    return text;
}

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
void runTranscript(const Transcript& t, const std::string& line_end) {
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    Referee referee;
    std::string last_move;
    bool failed = false;
    for (const Step& step : t.steps) {
        std::string input;
        for (char c : step.in + "\n") input += c == '\n' ? line_end : std::string(1, c);
        sendText(engine, input);  // fails harmlessly once END has ended the process
        if (!refused(step)) referee.apply(step.in);
        for (const std::string& expected : step.out) {
            std::string actual;
            if (!readLine(engine, actual)) {
                ADD_FAILURE() << "output ends before the answer to \"" << shown(step.in) << "\" (expected \""
                              << expected << "\")";
                failed = true;
                break;
            }
            const std::string fault = judgeLine(expected, actual, referee, last_move);
            if (!fault.empty()) {
                ADD_FAILURE() << "answer to \"" << shown(step.in) << "\": \"" << actual << "\" " << fault;
                failed = true;
                break;
            }
        }
        if (failed) break;
    }
    EXPECT_EQ(closeAndWait(engine), 0);
    const std::string rest = remainingOutput(engine);
    if (!failed && !rest.empty()) ADD_FAILURE() << "unexpected output \"" << rest << "\"";
    EXPECT_EQ(stderrOutput(engine), "");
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
             // Only eight characters count: 100 ms, all of it the reserve.
             {"INFO timeout_turn 00000100999", {}},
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
             // 70 characters: a line of 63, then a line of 7.
             {padded("START 15", 63) + "ABOUT  ", {"OK", ABOUT}},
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
             {"TAKEBACK", {"OK"}},  // empty board
             {"U", {}},
             {"B 3,3", {}},
             {"B 7,7", {}},
             {"W 5,5", {}},
             {"TAKEBACK 7,7", {"OK"}},  // removes the last stone, at 5,5
             {"W 5,5", {}},
             {"B 7,7", {"ERROR*"}},
             {"U", {}},
             {"U", {}},
             {"U", {}},
             {"TAKEBACK", {"OK"}},
             {"BEGIN", {"7,7"}},
             {"TURN 8,8", {"<move>"}},
             {"TAKEBACK 0,0", {"OK"}},
             {"TAKEBACK", {"OK"}},
             {"TAKEBACK", {"OK"}},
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
             // Even parity: the engine plays the colour that moved first.
             {"BOARD\n0,14,2\n0,0,1\n1,14,2\n1,0,1\n2,14,2\n2,0,1\n3,14,2\n3,0,1\nDONE", {"4,14"}},
             {"RESTART", {"OK"}},
             {"B 0,0", {}},
             {"BOARD\n7,7,1\n8,8,3\nDONE", {"ERROR*"}},
             {"BOARD\n7,7,1\n15,8,2\nDONE", {"ERROR*"}},
             {"BOARD\n7,7,1\n7,7,2\nDONE", {"ERROR*"}},
             {"BOARD\n7,7,1\n0,0,2\nDONE", {"ERROR*"}},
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
    Transcript full = {"FullBoard", nearlyFullBoard()};
    const std::vector<Step> tail = {
        {"TURN 14,14", {"ERROR*"}},  // its stone would fill the last cell
        {"BEGIN", {"14,14"}},
        {"BEGIN", {"ERROR*"}},
        {"BOARD\nDONE", {"ERROR*"}},
        {"TAKEBACK", {"OK"}},
        {"TAKEBACK", {"OK"}},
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

void PrintTo(const Transcript& t, std::ostream* os) { *os << t.name; }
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
