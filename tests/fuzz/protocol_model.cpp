// The protocol model of the fuzz target. It shares only the tokenizer with
// the loop (splitCommandLine, smallNumber, infoValue and countValue have
// tests of their own); what the commands do to the match is written out
// again here.
#include "tests/fuzz/protocol_model.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "position/position.h"
#include "protocol/match_settings.h"
#include "protocol/protocol_loop.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"

namespace {

constexpr const char* MEMORY_MESSAGE = "MESSAGE memory limit below what the engine needs";

// Reads pieces of text the way the loop's fgets does: at most LINE_CHARS
// bytes, ending after an LF if there is one; the command is the piece up to
// its first NUL, less a trailing LF and then a trailing CR.
struct PieceReader {
    const std::string& text;
    size_t at = 0;
    size_t end_at = std::string::npos;  // where the first END command ends, as the input thread finds it

    bool next(std::string& line) {
        if (at >= text.size()) return false;
        size_t end = at;
        while (end < text.size() && end - at < static_cast<size_t>(LINE_CHARS))
            if (text[end++] == '\n') break;
        line.assign(text, at, end - at);
        at = end;
        const size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
    PieceReader in;
    ReplyReader out;
    std::string& why;
    std::string command;  // the current command, for the reason
    bool ended = false;   // END stopped a decision: nothing more was done

    bool started() const { return m.size == 15 || m.size == 20; }
    int cells() const { return m.size * m.size; }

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
    void newGame() {
        while (m.stones > 0) takeBack();
        m.first_colour = 1;
        m.engine_colour = 1;
    }

    // The engine's answer to a move request: MESSAGE lines, then one empty
    // cell of the board as "x,y", which it plays. No answer at all is right
    // only when END follows: ended is then set.
    bool expectMove() {
        std::string line;
        for (;;) {
            if (!out.next(line)) {
                if (in.end_at != std::string::npos && in.at <= in.end_at && out.at >= out.text.size())
                    return ended = true;
                return fail("no move line");
            }
            if (line.rfind("MESSAGE ", 0) != 0) break;
        }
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
        if (c == NONE16 || m.stones + 1 >= cells()) return expectError();
        if (m.stones == 0) m.engine_colour = opp(m.first_colour);
        place(c, opp(m.engine_colour));
        return expectMove();
    }

    bool begin() {
        if (!started() || m.stones >= cells()) return expectError();
        m.engine_colour = m.first_colour;
        return expectMove();
    }

    // BOARD (answer set) and YXBOARD, which ends at DONE in any case and
    // leaves the move to the opponent.
    bool board(bool& input_ended, bool answer) {
        const int stones_before = m.stones;
        const uint16_t first_before = m.first_colour;
        bool refused = !started();
        std::string line;
        for (;;) {
            if (!in.next(line)) {  // the block never ends: its stones stay
                input_ended = true;
                return true;
            }
            if (answer ? line == "DONE" : anyCase(line, "DONE")) break;
            if (refused) continue;
            CommandLine stone;
            splitCommandLine(line.c_str(), stone);
            const Cell c = cellAt(smallNumber(stone.word), smallNumber(stone.arg1));
            const int k = smallNumber(stone.arg2);
            if (c == NONE16 || (k != 1 && k != 2)) {
                refused = true;
                continue;
            }
            place(c, static_cast<Colour>(k));
            if (m.stones == 1) m.first_colour = static_cast<uint16_t>(k);
        }
        if (!refused && answer && m.stones >= cells()) refused = true;
        if (refused) {
            while (m.stones > stones_before) takeBack();
            m.first_colour = first_before;
            return expectError();
        }
        const Colour to_move = m.stones % 2 == 0 ? m.first_colour : opp(m.first_colour);
        m.engine_colour = answer ? to_move : opp(to_move);
        return answer ? expectMove() : true;
    }

    static bool anyCase(const std::string& word, const char* upper) {
        size_t i = 0;
        for (; i < word.size() && upper[i]; ++i)
            if (std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
        return i == word.size() && upper[i] == '\0';
    }

    static uint32_t timeMs(const char* text) {
        const int32_t v = infoValue(text);
        return text[0] == '-' || v < 0 ? 0 : static_cast<uint32_t>(v);
    }

    bool info(const CommandLine& cmd) {
        if (std::strcmp(cmd.arg1, "timeout_match") == 0) m.timeout_match = timeMs(cmd.arg2);
        if (std::strcmp(cmd.arg1, "timeout_turn") == 0) m.timeout_turn = timeMs(cmd.arg2);
        if (std::strcmp(cmd.arg1, "time_left") == 0) m.time_left = timeMs(cmd.arg2);
        if (std::strcmp(cmd.arg1, "max_depth") == 0) {
            const uint64_t v = countValue(cmd.arg2);
            m.max_depth = v > MAX_CELLS ? MAX_CELLS : static_cast<uint32_t>(v);
        }
        if (std::strcmp(cmd.arg1, "max_node") == 0) m.max_nodes = countValue(cmd.arg2);
        if (std::strcmp(cmd.arg1, "thread_num") == 0) {
            const uint64_t v = countValue(cmd.arg2);
            m.threads = v < 1 ? 1 : v > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : static_cast<uint32_t>(v);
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
        uint16_t r = static_cast<uint16_t>(infoValue(cmd.arg2) & 0xFFFF);
        if (r == 2) r = 4;  // Renju as GUIs number it
        if (r == 4 && m.size != 15) return expectError();
        m.rule = r;
        return true;
    }

    // YXSHOWFORBID: "FORBID ", four digits (column, row) for every empty
    // cell where the first player's stone would be a foul, in increasing
    // cell order, and a full stop; without Renju no cell is listed.
    bool showForbid() {
        if (!started()) return expectError();
        std::string line;
        if (!out.next(line)) return fail("no FORBID line");
        if (line.rfind("FORBID ", 0) != 0 || line.back() != '.') return fail("reply \"" + line + "\"");
        const std::string cells = line.substr(7, line.size() - 8);
        if (m.rule != 4 && !cells.empty()) return fail("fouls listed without Renju: " + line);
        if (cells.size() % 4 != 0) return fail("reply \"" + line + "\"");
        int last = -1;
        for (size_t i = 0; i < cells.size(); i += 4) {
            if (cells.find_first_not_of("0123456789", i) < i + 4) return fail("reply \"" + line + "\"");
            const int x = std::stoi(cells.substr(i, 2)), y = std::stoi(cells.substr(i + 2, 2));
            const Cell c = cellAt(x, y);
            if (c == NONE16 || static_cast<int>(c) <= last) return fail("foul cell " + cells.substr(i, 4) + " in " + line);
            last = c;
        }
        return true;
    }

    // A byte count (digits only, saturating): ERROR for anything else. When
    // even the smallest table does not fit, a MESSAGE says so (once a
    // setting), which the model lets pass.
    bool memorySetting(const char* text, uint64_t unit, uint64_t& setting) {
        if (text[0] == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) return expectError();
        const uint64_t v = countValue(text);
        setting = v > UINT64_MAX / unit ? UINT64_MAX : v * unit;
        out.skip(MEMORY_MESSAGE);
        return true;
    }

    bool stone(const CommandLine& cmd, Colour k) {
        if (!started()) return expectError();
        const Cell c = cellAt(smallNumber(cmd.arg1), smallNumber(cmd.arg2));
        if (c == NONE16) return expectError();
        place(c, k);
        return true;
    }

    bool run() {
        std::string line;
        while (in.next(line)) {
            command = line;
            if (line.empty()) continue;
            CommandLine cmd;
            splitCommandLine(line.c_str(), cmd);
            const std::string w = cmd.word;
            bool ok = true;
            if (w == "START") {
                const int n = smallNumber(cmd.arg1);
                if (n == 15 || n == 20) {
                    m.size = static_cast<uint16_t>(n);
                    m.rule = 0;
                    newGame();
                    out.skip(MEMORY_MESSAGE);  // START fits the table to the limit again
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
            } else if (w == "INFO") {
                ok = info(cmd);
            } else if (w == "END") {
                break;
            } else if (w == "ABOUT") {
                ok = expectReply("name=\"Morvane\", version=\"0.1\", author=\"Tarvos\", country=\"China\"", false);
            } else if (w == "RESTART") {
                if (!started()) {
                    ok = expectError();
                } else {
                    newGame();
                    ok = expectReply("OK", false);
                }
            } else if (w == "TAKEBACK") {
                if (!started()) {
                    ok = expectError();
                } else {
                    takeBack();
                    ok = expectReply("OK", false);
                }
            } else if (w == "B" || w == "W") {
                ok = stone(cmd, w == "B" ? 1 : 2);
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
    PieceReader in{input};
    enum { NO_BLOCK, BOARD_BLOCK, YXBOARD_BLOCK } block = NO_BLOCK;
    for (std::string line; in.next(line);) {
        CommandLine cmd;
        splitCommandLine(line.c_str(), cmd);
        if (block == NO_BLOCK && std::strcmp(cmd.word, "END") == 0) return in.at;
        if (block == NO_BLOCK && std::strcmp(cmd.word, "BOARD") == 0) block = BOARD_BLOCK;
        else if (block == NO_BLOCK && Replay::anyCase(cmd.word, "YXBOARD")) block = YXBOARD_BLOCK;
        else if (block == BOARD_BLOCK && line == "DONE") block = NO_BLOCK;
        else if (block == YXBOARD_BLOCK && Replay::anyCase(line, "DONE")) block = NO_BLOCK;
    }
    return std::string::npos;
}

}  // namespace

bool replayProtocol(const std::string& input, const std::string& output, ProtocolModel& model, std::string& why) {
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
    if (limits.threads != model.threads) return differs("thread_num", limits.threads, model.threads);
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
