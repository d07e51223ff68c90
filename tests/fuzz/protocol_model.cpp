// The protocol model of the fuzz target. It shares only the tokenizer with
// the loop (splitCommandLine, smallNumber, infoValue and countValue have
// tests of their own); what the commands do to the match is written out
// again here.
#include "tests/fuzz/protocol_model.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "position/position.h"
#include "protocol/command_line.h"
#include "protocol/match_settings.h"
#include "protocol/protocol_loop.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"

namespace {

constexpr const char* MEMORY_MESSAGE = "MESSAGE memory limit below what the engine needs";
constexpr const char* CUT_MESSAGE = "MESSAGE hash_size beyond what this machine holds";

// Reads lines the way the loop does: everything up to the next LF is one
// line. It is too long when it has more than LINE_CHARS characters, a CR
// right after them not counting; the command is what is kept of it (its
// first LINE_CHARS characters, less a trailing CR) up to its first NUL.
struct LineReader {
    // A reference, not a copy: the string must outlive the reader.
    const std::string& text;
    size_t at = 0;
    size_t end_at = std::string::npos;  // where the first END command ends, as the input thread finds it

    bool next(std::string& line, bool& too_long) {
        if (at >= text.size()) return false;
        const size_t lf = text.find('\n', at);
        const size_t end = lf == std::string::npos ? text.size() : lf;
        line.assign(text, at, end - at);
        at = lf == std::string::npos ? text.size() : lf + 1;
        const size_t chars = static_cast<size_t>(LINE_CHARS);
        too_long = line.size() > chars + 1 || (line.size() == chars + 1 && line.back() != '\r');
        if (!too_long && !line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > chars) line.resize(chars);
        const size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        return true;
    }
};

struct ReplyReader {
    const std::string& text;
    size_t at = 0;

    // Passes over the lines that start with prefix.
    void skip(const char* prefix) {
        while (at < text.size() && text.compare(at, std::strlen(prefix), prefix) == 0) {
            const size_t lf = text.find('\n', at);
            at = lf == std::string::npos ? text.size() : lf + 1;
        }
    }

    bool next(std::string& line) {
        if (at >= text.size()) return false;
        const size_t lf = text.find('\n', at);
        if (lf == std::string::npos) {  // every reply ends with its LF
            line.assign(text, at, std::string::npos);
            at = text.size();
            return false;
        }
        line.assign(text, at, lf - at);
        at = lf + 1;
        return true;
    }
};

struct Replay {
    ProtocolModel& m;
    LineReader in;
    ReplyReader out;
    std::string& why;
    std::string command;  // the current command, for the reason
    bool ended = false;   // END stopped a decision: nothing more was done

    bool started() const { return m.size == 15 || m.size == 20; }
    int cells() const { return m.size * m.size; }

    // Returns false so that a check can set the reason and give up in one return statement.
    bool fail(const std::string& reason) {
        why = "after \"" + command + "\": " + reason;
        return false;
    }

    // The next reply must be exactly expected (or start with it, for ERROR).
    bool expectReply(const char* expected, bool prefix_only) {
        std::string line;
        if (!out.next(line)) return fail(std::string("no reply, expected ") + expected);
        const bool ok = prefix_only ? line.rfind(expected, 0) == 0 : line == expected;
        return ok ? true : fail("reply \"" + line + "\", expected " + expected);
    }
    bool expectError() { return expectReply("ERROR", true); }

    // A manager's cell: on the board and empty, else NONE16.
    Cell cellAt(int x, int y) const {
        // Both coordinates are checked before the index is formed: on a 15 board x = 15, y = 0
        // would otherwise become cell 15, which is x = 0, y = 1. Before a START the size is 0, so
        // every coordinate gives NONE16.
        if (x < 0 || y < 0 || x >= m.size || y >= m.size) return NONE16;
        const Cell c = static_cast<Cell>(y * m.size + x);
        return m.board[c] == 0 ? c : NONE16;
    }

    void place(Cell c, Colour k) {
        m.cells[m.stones] = c;
        m.colours[m.stones++] = k;
        m.board[c] = k;
    }
    void takeBack() {
        if (m.stones == 0) return;
        m.board[m.cells[--m.stones]] = 0;
    }
    void clearBoard() {
        while (m.stones > 0) takeBack();
        m.first_colour = 1;
    }
    // START and RESTART: an empty board and a new game's clock.
    void newGame() {
        clearBoard();
        m.engine_colour = 1;
        m.time_left = m.timeout_match;
        m.time_left_given = false;
    }

    // The engine's answer to a move request: MESSAGE lines, then one empty
    // cell of the board as "x,y", which it plays. No answer at all is right
    // only when END follows: ended is then set.
    // The first reply line that is no MESSAGE; false when there is none,
    // with ended set when END explains it.
    bool answerLine(std::string& line) {
        for (;;) {
            if (!out.next(line)) {
                ended = in.end_at != std::string::npos && in.at <= in.end_at && out.at >= out.text.size();
                return false;
            }
            if (line.rfind("MESSAGE ", 0) != 0) return true;
        }
    }

    bool expectMove() {
        std::string line;
        if (!answerLine(line)) return ended || fail("no move line");
        int x = -1, y = -1;
        char rest = 0;
        if (std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &rest) != 2) return fail("move line \"" + line + "\"");
        const Cell c = cellAt(x, y);
        if (c == NONE16) return fail("the move " + line + " is off the board or on a stone");
        place(c, m.engine_colour);
        return true;
    }

    bool turn(const CommandLine& cmd) {
        if (!started()) return expectError();
        const Cell c = cellAt(smallNumber(cmd.arg1), smallNumber(cmd.arg2));
        // Two free cells are needed, one for the opponent's stone and one for the answer. On a 15
        // board (225 cells) 223 stones still pass, while 224 give ERROR.
        if (c == NONE16 || m.stones + 1 >= cells()) return expectError();
        // On an empty board the opponent moves first and so has the first colour. With stones
        // present the engine's colour stays as it was.
        if (m.stones == 0) m.engine_colour = opp(m.first_colour);
        place(c, opp(m.engine_colour));
        return expectMove();
    }

    bool begin() {
        // Only the engine's own stone needs room here, so a single free cell is enough, unlike in
        // turn().
        if (!started() || m.stones >= cells()) return expectError();
        m.engine_colour = m.first_colour;
        return expectMove();
    }

    // BOARD (answer set) and YXBOARD, which ends at DONE in any case and
    // leaves the move to the opponent. The stones are checked among
    // themselves before anything changes; then they are the position.
    bool board(bool& input_ended, bool answer) {
        bool refused = !started();
        Cell listed_cells[MAX_CELLS];
        Colour colours[MAX_CELLS];
        bool listed[MAX_CELLS] = {};
        int n = 0, ones = 0, twos = 0;
        std::string line;
        bool too_long = false;
        for (;;) {
            if (!in.next(line, too_long)) {  // the block never ends: nothing changes
                input_ended = true;
                return true;
            }
            if (!too_long && (answer ? line == "DONE" : anyCase(line, "DONE"))) break;
            if (refused || (!too_long && line.empty())) continue;
            CommandLine stone;
            splitCommandLine(line.c_str(), stone);
            const int x = smallNumber(stone.word), y = smallNumber(stone.arg1), k = smallNumber(stone.arg2);
            if (too_long || x < 0 || y < 0 || x >= m.size || y >= m.size || (k != 1 && k != 2) ||
                listed[y * m.size + x]) {
                refused = true;
                continue;
            }
            listed[y * m.size + x] = true;
            listed_cells[n] = static_cast<Cell>(y * m.size + x);
            colours[n++] = static_cast<Colour>(k);
            (k == 1 ? ones : twos) += 1;
        }
        if (refused || (answer && n >= cells())) return expectError();
        // The colour that moved first: after BOARD the engine's colour 1 is
        // to move, so equal counts name 1 and one more 2 names 2; after
        // YXBOARD the colour with one stone more; else the first listed.
        Colour first = n > 0 ? colours[0] : 1;
        if (twos == ones + 1) first = 2;
        else if (answer && ones == twos) first = 1;
        else if (!answer && ones == twos + 1) first = 1;
        clearBoard();
        m.first_colour = first;
        for (int i = 0; i < n; ++i) place(listed_cells[i], colours[i]);
        const Colour to_move = m.stones % 2 == 0 ? m.first_colour : opp(m.first_colour);
        m.engine_colour = answer ? 1 : opp(to_move);
        return answer ? expectMove() : true;
    }

    // A Swap2 stone line: "x,y" or "x y", one or two digits each.
    static bool swap2Stone(const std::string& line, int& x, int& y) {
        int used = 0;
        char sep = 0;
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) return false;
        if (std::sscanf(line.c_str(), "%d%c%n", &x, &sep, &used) != 2 || (sep != ',' && sep != ' ')) return false;
        const std::string yx = line.substr(static_cast<size_t>(used));
        if (yx.empty() || yx.size() > 2 || std::strspn(yx.c_str(), "0123456789") != yx.size()) return false;
        if (used - 1 > 2) return false;
        y = std::stoi(yx);
        return true;
    }

    // SWAP2BOARD: 0, 3 or 5 distinct stones of the board, then DONE; the
    // answer is three stones, SWAP, or one or two stones on cells the block
    // left empty, after MESSAGE lines. The match is left as it was.
    bool swap2Board(bool& input_ended) {
        std::vector<int> stones;
        bool refused = !started();
        std::string line;
        bool too_long = false;
        for (;;) {
            if (!in.next(line, too_long)) {
                input_ended = true;
                return true;
            }
            if (!too_long && line == "DONE") break;
            if (!too_long && line.empty()) continue;
            int x = -1, y = -1;
            if (refused || too_long || !swap2Stone(line, x, y) || x >= m.size || y >= m.size || stones.size() == 5) {
                refused = true;
                continue;
            }
            const int c = y * m.size + x;
            for (int s : stones) refused = refused || s == c;
            stones.push_back(c);
        }
        if (refused || (stones.size() != 0 && stones.size() != 3 && stones.size() != 5)) return expectError();
        if (!answerLine(line)) return ended || fail("no Swap2 answer");
        if (line == "SWAP" && !stones.empty()) return true;
        std::vector<int> placed;
        size_t at = 0;
        while (at < line.size()) {
            const size_t space = line.find(' ', at);
            const std::string word = line.substr(at, space == std::string::npos ? std::string::npos : space - at);
            int x = -1, y = -1;
            if (word.find(',') == std::string::npos || !swap2Stone(word, x, y) || x >= m.size || y >= m.size)
                return fail("Swap2 answer \"" + line + "\"");
            const int c = y * m.size + x;
            for (int s : stones)
                if (s == c) return fail("Swap2 answer " + line + " on a stone of the block");
            for (int s : placed)
                if (s == c) return fail("Swap2 answer " + line + " names a cell twice");
            placed.push_back(c);
            at = space == std::string::npos ? line.size() : space + 1;
        }
        const size_t n = placed.size();
        const bool fits = stones.empty() ? n == 3 : stones.size() == 3 ? n == 1 || n == 2 : n == 1;
        return fits ? true : fail("Swap2 answer \"" + line + "\" to " + std::to_string(stones.size()) + " stones");
    }

    // upper must be given in capitals, as only word is converted. Both must end together, so
    // neither a prefix nor a longer word matches.
    static bool anyCase(const std::string& word, const char* upper) {
        size_t i = 0;
        for (; i < word.size() && upper[i]; ++i)
            if (std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
        return i == word.size() && upper[i] == '\0';
    }

    // A time value: digits (beyond 2^31 - 1 ms, that), or '-' and digits
    // (0); -1 for anything else.
    static int64_t timeMs(const std::string& text) {
        const bool negative = !text.empty() && text[0] == '-';
        const std::string digits = negative ? text.substr(1) : text;
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
        if (negative) return 0;
        const size_t first = digits.find_first_not_of('0');
        if (first == std::string::npos) return 0;
        if (digits.size() - first > 10) return INT32_MAX;
        const long long v = std::stoll(digits.substr(first));
        return v > INT32_MAX ? INT32_MAX : v;
    }

    bool timeSetting(const CommandLine& cmd) {
        const int64_t ms = timeMs(cmd.arg2);
        if (ms < 0) return expectError();
        const std::string key = cmd.arg1;
        if (key == "timeout_match") {
            m.timeout_match = static_cast<uint32_t>(ms);
            if (!m.time_left_given) m.time_left = m.timeout_match;
        }
        if (key == "timeout_turn") m.timeout_turn = static_cast<uint32_t>(ms);
        if (key == "time_left") {
            m.time_left = static_cast<uint32_t>(ms);
            m.time_left_given = true;
        }
        return true;
    }

    // The memory settings are fitted again once there is a board: the
    // threads provided are then the ones asked for (or fewer under a
    // limit), and MESSAGE lines may say what a limit or the machine took.
    void fitted() {
        if (!started()) return;
        m.threads = m.thread_request;
        out.skip(MEMORY_MESSAGE);
        out.skip(CUT_MESSAGE);
    }

    bool info(const CommandLine& cmd) {
        for (const char* key : {"timeout_match", "timeout_turn", "time_left", "time_increment"})
            if (std::strcmp(cmd.arg1, key) == 0) return timeSetting(cmd);
        if (std::strcmp(cmd.arg1, "max_depth") == 0) {
            const uint64_t v = countValue(cmd.arg2);
            m.max_depth = v > MAX_CELLS ? MAX_CELLS : static_cast<uint32_t>(v);
        }
        if (std::strcmp(cmd.arg1, "max_node") == 0) m.max_nodes = countValue(cmd.arg2);
        if (std::strcmp(cmd.arg1, "thread_num") == 0) {
            const uint64_t v = countValue(cmd.arg2);
            m.thread_request = v < 1 ? 1 : v > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : static_cast<uint32_t>(v);
            fitted();
        }
        if (std::strcmp(cmd.arg1, "show_detail") == 0) m.show_detail = countValue(cmd.arg2) != 0;
        if (std::strcmp(cmd.arg1, "search_profile") == 0) {
            const std::string v = cmd.arg2;
            if (v != "0" && v != "1") return expectError();
            m.search_profile = v == "1" ? 1 : 0;
        }
        if (std::strcmp(cmd.arg1, "max_memory") == 0) return memorySetting(cmd.arg2, 1, m.max_memory);
        if (std::strcmp(cmd.arg1, "hash_size") == 0) return memorySetting(cmd.arg2, 1024, m.hash_request);
        if (std::strcmp(cmd.arg1, "rule") != 0) return true;
        // The rules played: 0, 1, 4 (2 as GUIs number it), 8 and 9; any
        // other value is refused.
        const int32_t v = infoValue(cmd.arg2);
        if (v != 0 && v != 1 && v != 2 && v != 4 && v != 8 && v != 9) return expectError();
        const uint16_t r = v == 2 ? 4 : static_cast<uint16_t>(v);
        if (r == 4 && m.size != 15) return expectError();
        m.rule = r;
        return true;
    }

    // YXSHOWFORBID: "FORBID ", four digits (column, row) for every empty
    // cell where the first player's stone would be a foul, in increasing
    // cell order, and a full stop; without Renju no cell is listed.
    bool showForbid() {
        // Checks the form of the list, its order and that each cell is empty. Whether a listed
        // cell really is a foul, or one is left out, is not judged here.
        if (!started()) return expectError();
        std::string line;
        if (!out.next(line)) return fail("no FORBID line");
        if (line.rfind("FORBID ", 0) != 0 || line.back() != '.') return fail("reply \"" + line + "\"");
        // Drops the seven characters of "FORBID " and the full stop: "FORBID 0307." has 12
        // characters and leaves "0307", while "FORBID ." leaves nothing.
        const std::string cells = line.substr(7, line.size() - 8);
        if (m.rule != 4 && !cells.empty()) return fail("fouls listed without Renju: " + line);
        if (cells.size() % 4 != 0) return fail("reply \"" + line + "\"");
        int last = -1;
        for (size_t i = 0; i < cells.size(); i += 4) {
            // With no other character left the search gives npos, which is above i + 4. Passing
            // this test means std::stoi gets digits only and cannot throw.
            if (cells.find_first_not_of("0123456789", i) < i + 4) return fail("reply \"" + line + "\"");
            const int x = std::stoi(cells.substr(i, 2)), y = std::stoi(cells.substr(i + 2, 2));
            const Cell c = cellAt(x, y);
            // Strictly increasing order also rules out a cell listed twice. Starting last at -1
            // lets cell 0 pass.
            if (c == NONE16 || static_cast<int>(c) <= last) return fail("foul cell " + cells.substr(i, 4) + " in " + line);
            last = c;
        }
        return true;
    }

    // A byte count (digits only, saturating): ERROR for anything else.
    bool memorySetting(const char* text, uint64_t unit, uint64_t& setting) {
        if (text[0] == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) return expectError();
        const uint64_t v = countValue(text);
        setting = v > UINT64_MAX / unit ? UINT64_MAX : v * unit;
        fitted();
        return true;
    }

    // B: the colour that moved first; W: the other.
    bool stone(const CommandLine& cmd, bool black) {
        if (!started()) return expectError();
        const Cell c = cellAt(smallNumber(cmd.arg1), smallNumber(cmd.arg2));
        if (c == NONE16) return expectError();
        place(c, black ? m.first_colour : opp(m.first_colour));
        return true;
    }

    // TAKEBACK x,y: only the last stone, named.
    bool takeBackNamed(const CommandLine& cmd) {
        if (!started()) return expectError();
        const int x = smallNumber(cmd.arg1), y = smallNumber(cmd.arg2);
        if (m.stones == 0 || x < 0 || y < 0 || x >= m.size || y >= m.size || m.cells[m.stones - 1] != y * m.size + x)
            return expectError();
        takeBack();
        return expectReply("OK", false);
    }

    // The words the loop knows: a line too long that starts with one gets
    // ERROR, any other UNKNOWN.
    static bool knownWord(const std::string& w) {
        for (const char* word :
             {"START", "TURN", "BEGIN", "BOARD", "SWAP2BOARD", "INFO", "END", "ABOUT", "RESTART", "TAKEBACK", "B", "W", "U"})
            if (w == word) return true;
        for (const char* word : {"YXBOARD", "YXHASHCLEAR", "YXSHOWFORBID", "YXSTOP", "STOP"})
            if (anyCase(w, word)) return true;
        return false;
    }

    bool run() {
        std::string line;
        bool too_long = false;
        while (in.next(line, too_long)) {
            command = line;
            CommandLine cmd;
            splitCommandLine(line.c_str(), cmd);
            const std::string w = cmd.word;
            if (too_long) {
                if (!(knownWord(w) ? expectError() : expectReply("UNKNOWN", false))) return false;
                continue;
            }
            if (line.empty()) continue;
            bool ok = true;
            if (w == "START") {
                const int n = smallNumber(cmd.arg1);
                if (n == 15 || n == 20) {
                    m.size = static_cast<uint16_t>(n);
                    m.rule = 0;
                    newGame();
                    fitted();  // START fits the table and the threads again
                    ok = expectReply("OK", false);
                } else {
                    ok = expectError();
                }
            } else if (w == "TURN") {
                ok = turn(cmd);
            } else if (w == "BEGIN") {
                ok = begin();
            } else if (w == "BOARD" || anyCase(w, "YXBOARD")) {
                bool input_ended = false;
                ok = board(input_ended, w == "BOARD");
                if (input_ended) break;
            } else if (w == "SWAP2BOARD") {
                bool input_ended = false;
                ok = swap2Board(input_ended);
                if (input_ended) break;
            } else if (w == "INFO") {
                ok = info(cmd);
            } else if (w == "END") {
                break;
            } else if (w == "ABOUT") {
                ok = expectReply("name=\"Morvane\", version=\"0.1\", author=\"Tarvos\", country=\"China\", rules=\"0 freestyle; 1 exact five; 4 renju (15x15); 8 caro; 9 caro exact five\"", false);
            } else if (w == "RESTART") {
                if (!started()) {
                    ok = expectError();
                } else {
                    newGame();
                    ok = expectReply("OK", false);
                }
            } else if (w == "TAKEBACK") {
                ok = takeBackNamed(cmd);
            } else if (w == "B" || w == "W") {
                ok = stone(cmd, w == "B");
            } else if (w == "U") {
                if (started())
                    takeBack();
                else
                    ok = expectError();
            } else if (anyCase(w, "YXSHOWFORBID")) {
                ok = showForbid();
            } else if (anyCase(w, "YXHASHCLEAR") || anyCase(w, "YXSTOP") || anyCase(w, "STOP")) {
                // No reply, and nothing the model keeps changes.
            } else {
                ok = expectReply("UNKNOWN", false);
            }
            if (!ok) return false;
            if (ended) break;
        }
        command = "the end of input";
        if (out.next(line) || out.at < out.text.size()) return fail("a reply nobody asked for: \"" + line + "\"");
        return true;
    }
};

// Where the input thread stops reading: after the first END outside a
// BOARD or YXBOARD block.
size_t endOfReading(const std::string& input) {
    LineReader in{input};
    enum { NO_BLOCK, BOARD_BLOCK, YXBOARD_BLOCK } block = NO_BLOCK;
    bool too_long = false;
    for (std::string line; in.next(line, too_long);) {
        if (too_long) continue;  // neither END nor a block's start or end
        CommandLine cmd;
        splitCommandLine(line.c_str(), cmd);
        if (block == NO_BLOCK && std::strcmp(cmd.word, "END") == 0) return in.at;
        if (block == NO_BLOCK && (std::strcmp(cmd.word, "BOARD") == 0 || std::strcmp(cmd.word, "SWAP2BOARD") == 0))
            block = BOARD_BLOCK;
        else if (block == NO_BLOCK && Replay::anyCase(cmd.word, "YXBOARD")) block = YXBOARD_BLOCK;
        else if (block == BOARD_BLOCK && line == "DONE") block = NO_BLOCK;
        else if (block == YXBOARD_BLOCK && Replay::anyCase(line, "DONE")) block = NO_BLOCK;
    }
    return std::string::npos;
}

}  // namespace

bool replayProtocol(const std::string& input, const std::string& output, ProtocolModel& model, std::string& why) {
    // The model is changed in place and afterwards holds the final state, so this must run before
    // engineMatchesModel can compare anything useful.
    Replay replay{model, {input}, {output}, why, {}};
    replay.in.end_at = endOfReading(input);
    return replay.run();
}

bool engineMatchesModel(const Position& pos, const ProtocolModel& model, std::string& why) {
    char text[160];
    const auto differs = [&](const char* what, long engine, long expected) {
        std::snprintf(text, sizeof text, "%s: engine %ld, commands %ld", what, engine, expected);
        why = text;
        return false;
    };
    if (pos.size != model.size) return differs("board size", pos.size, model.size);
    if (timeout_match != model.timeout_match * 0.001) return differs("timeout_match", lround(timeout_match * 1000), model.timeout_match);
    if (timeout_turn != model.timeout_turn * 0.001) return differs("timeout_turn", lround(timeout_turn * 1000), model.timeout_turn);
    if (time_left != model.time_left * 0.001) return differs("time_left", lround(time_left * 1000), model.time_left);
    if (max_memory != model.max_memory)
        return differs("max_memory", static_cast<long>(max_memory), static_cast<long>(model.max_memory));
    if (hash_request != model.hash_request)
        return differs("hash_size", static_cast<long>(hash_request), static_cast<long>(model.hash_request));
    if (limits.max_depth != model.max_depth) return differs("max_depth", limits.max_depth, model.max_depth);
    if (limits.max_nodes != model.max_nodes)
        return differs("max_node", static_cast<long>(limits.max_nodes), static_cast<long>(model.max_nodes));
    if (thread_request != model.thread_request) return differs("thread_num", thread_request, model.thread_request);
    if (max_memory == 0 ? limits.threads != model.threads
                        : limits.threads > model.threads || (model.threads > 0 && limits.threads < 1))
        return differs("threads provided", limits.threads, model.threads);
    if (limits.show_detail != model.show_detail) return differs("show_detail", limits.show_detail, model.show_detail);
    if (limits.search_profile != model.search_profile)
        return differs("search_profile", limits.search_profile, model.search_profile);
    if (model.size == 0) return true;
    if (pos.rule != model.rule) return differs("rule", pos.rule, model.rule);
    if (pos.first_colour != model.first_colour) return differs("first colour", pos.first_colour, model.first_colour);
    if (params.engine_colour != model.engine_colour)
        return differs("engine colour", params.engine_colour, model.engine_colour);
    if (pos.ply != model.stones) return differs("stones", pos.ply, model.stones);
    int i = 0;
    FOR_EACH_CELL(c, pos.played) {
        if (i >= model.stones || c != model.cells[i]) return differs("played stone", c, model.cells[i]);
        if (pos.board[c] != model.colours[i]) return differs("colour of played stone", pos.board[c], model.colours[i]);
        ++i;
    }
    if (i != model.stones) return differs("played list length", i, model.stones);
    for (int c = 0; c < MAX_CELLS; ++c)
        if (pos.board[c] != model.board[c]) return differs("board cell", c, model.board[c]);
    return true;
}
