// The protocol command loop.
//
// The manager's input is never trusted: a move off the board or on an
// occupied cell, a move before START, a move request on a full board, a
// TAKEBACK of any cell but the last stone, a time value that is no number or
// a line too long for the buffer gets an ERROR line and changes nothing; an
// unknown command gets UNKNOWN; the end of input ends the loop like END.
#include "protocol/protocol_loop.h"

#include <cstring>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "position/position.h"
#include "protocol/command_line.h"
#include "protocol/input_queue.h"
#include "protocol/match_settings.h"
#include "protocol/swap2_command.h"
#include "protocol/version.h"
#include "search/decision.h"
#include "search/hash_table.h"
#include "search/pondering.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"
#include "threats/renju_foul.h"
#include "threats/search_clock.h"

namespace {

constexpr const char* NO_BOARD_ERROR = "ERROR no board yet: START first\n";
constexpr const char* ABOUT_LINE = "name=\"" ENGINE_NAME "\", version=\"" ENGINE_VERSION "\", author=\"" ENGINE_AUTHOR
                                   "\", country=\"" ENGINE_COUNTRY "\", rules=\"" ENGINE_RULES "\"";

bool started(const Position& pos) { return pos.size == 15 || pos.size == 20; }
int boardCells(const Position& pos) { return pos.size * pos.size; }

// A cell given by the manager: on the board and empty, or NONE16.
Cell checkedCell(const Position& pos, int x, int y) {
    if (x < 0 || y < 0 || x >= pos.size || y >= pos.size) return NONE16;
    const Cell cell = static_cast<Cell>(y * pos.size + x);
    return pos.board[cell] == 0 ? cell : NONE16;
}

// INFO pondering: search on the opponent's time after each move, between
// commands, as long as the position is the one the move left (its hash and
// stone count: the commands that change the position end it).
bool pondering = false;
bool moved = false;
uint64_t moved_hash = 0;
uint16_t moved_ply = 0;

void writeMove(const Position& pos, FILE* out, Cell m) { std::fprintf(out, "%d,%d\n", m % pos.size, m / pos.size); }

// Thinks for engine_colour from the request that arrived at request_ms,
// plays the answer and writes it. False when END arrived meanwhile: then
// nothing is written and the loop ends.
bool answerMove(Position& pos, FILE* out, int64_t request_ms) {
    beginThinking();
    const Cell m = chooseMove(pos, request_ms);
    if (endThinking()) return false;
    makeMove(pos, m, params.engine_colour);
    writeMove(pos, out, m);
    moved = true;
    moved_hash = pos.hash;
    moved_ply = pos.ply;
    return true;
}

// A time value in milliseconds: digits, or a minus sign and digits (the
// manager's time_left once the match time is spent: no time at all). A
// number beyond what 31 bits hold (24 days) is no limit in practice and is
// kept as that, never wrapped. False for anything else (a plus sign,
// hexadecimal, exponents, fractions, garbage), which changes no setting.
bool timeValue(const char* text, uint32_t& ms) {
    const bool negative = text[0] == '-';
    const char* digits = negative ? text + 1 : text;
    if (digits[0] == '\0') return false;
    for (const char* c = digits; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    const uint64_t v = negative ? 0 : countValue(digits);
    ms = v > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(v);
    return true;
}

// INFO timeout_match, timeout_turn, time_left and time_increment (which the
// budget does not use, but is checked all the same).
void changeTimeSetting(FILE* out, const char* key, const char* text) {
    uint32_t ms = 0;
    if (!timeValue(text, ms)) return void(std::fprintf(out, "ERROR bad time value: the setting stays\n"));
    const double seconds = static_cast<double>(ms) * 0.001;
    if (std::strcmp(key, "timeout_match") == 0) {
        timeout_match = seconds;
        time_limits_given = true;
        if (!time_left_given) time_left = seconds;  // no time_left yet: the whole match time is left
    } else if (std::strcmp(key, "timeout_turn") == 0) {
        timeout_turn = seconds;
        time_limits_given = true;
    } else if (std::strcmp(key, "time_left") == 0) {
        time_left = seconds;
        time_left_given = true;
    }
}

// A rule change reclassifies the stones already on the board under the new
// tables: every stone is taken back and made again, in the same order.
void replayUnderNewTables(Position& pos) {
    Cell cells[MAX_CELLS];
    Colour colours[MAX_CELLS];
    int n = 0;
    FOR_EACH_CELL(c, pos.played) {
        cells[n] = c;
        colours[n++] = pos.board[c];
    }
    while (pos.ply > 0) unmakeMove(pos);
    for (int i = 0; i < n; ++i) makeMove(pos, cells[i], colours[i]);
}

// The rules the engine plays: 0 free-style, 1 exact five, 4 Renju, 8 caro,
// 9 caro with exact five. Rule 2 is Renju as GUIs number it (the
// continuous-game bit of the tournament numbering, which no manager sends
// with that meaning). Any other value (another combination of the bits, 16
// and above, a negative one) names no rule the engine can play: it is
// refused rather than played as some other rule.
bool playableRule(int32_t r) { return r == 0 || r == 1 || r == 2 || r == 4 || r == 8 || r == 9; }

void changeRule(Position& pos, FILE* out, int32_t r) {
    if (!playableRule(r)) return void(std::fprintf(out, "ERROR unsupported rule: 0, 1, 4 (or 2), 8 and 9 are played\n"));
    const uint16_t rule = r == 2 ? 4 : static_cast<uint16_t>(r);
    if (rule == 4 && pos.size != 15) {
        std::fprintf(out, "ERROR Board size should be 15 * 15 for renju rule\n");
        return;
    }
    if (rule == pos.rule) return;
    pos.rule = rule;
    ensureLineTables(pos.rule, pos.size);
    if (pos.ply > 0) replayUnderNewTables(pos);
}

// A byte count of max_memory or a kilobyte count of hash_size: digits only,
// saturating like countValue. False for anything else: a memory limit read
// as 0 would be no limit at all.
bool byteCount(const char* text, uint64_t unit, uint64_t& bytes) {
    if (text[0] == '\0') return false;
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    const uint64_t value = countValue(text);
    bytes = value > UINT64_MAX / unit ? UINT64_MAX : value * unit;
    return true;
}

// A new memory setting takes effect at once: the table gets its new size
// (and starts empty) before the next move.
void changeMemorySetting(FILE* out, const char* text, uint64_t unit, uint64_t& setting) {
    uint64_t bytes = 0;
    if (!byteCount(text, unit, bytes)) return void(std::fprintf(out, "ERROR bad memory size\n"));
    if (bytes != setting) memory_warned = false;
    setting = bytes;
    fitHashToMemory();
}

void commandInfo(Position& pos, FILE* out, const CommandLine& cmd) {
    const char* key = cmd.arg1;
    if (std::strcmp(key, "timeout_match") == 0 || std::strcmp(key, "timeout_turn") == 0 ||
        std::strcmp(key, "time_left") == 0 || std::strcmp(key, "time_increment") == 0) {
        changeTimeSetting(out, key, cmd.arg2);
    } else if (std::strcmp(key, "rule") == 0) {
        changeRule(pos, out, infoValue(cmd.arg2));
    } else if (std::strcmp(key, "max_depth") == 0) {
        const uint64_t v = countValue(cmd.arg2);
        limits.max_depth = v > MAX_CELLS ? MAX_CELLS : static_cast<uint32_t>(v);
    } else if (std::strcmp(key, "max_node") == 0) {
        limits.max_nodes = countValue(cmd.arg2);
    } else if (std::strcmp(key, "thread_num") == 0) {
        const uint64_t v = countValue(cmd.arg2);
        const uint32_t threads = v < 1 ? 1 : v > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : static_cast<uint32_t>(v);
        if (threads != thread_request) memory_warned = false;
        thread_request = threads;
        fitHashToMemory();  // the helpers' positions and stacks count against the memory
    } else if (std::strcmp(key, "pondering") == 0) {
        pondering = countValue(cmd.arg2) != 0;
    } else if (std::strcmp(key, "show_detail") == 0) {
        limits.show_detail = countValue(cmd.arg2) != 0;
    } else if (std::strcmp(key, "sound_threats") == 0) {
        limits.sound_threats = countValue(cmd.arg2) != 0;
    } else if (std::strcmp(key, "search_profile") == 0) {
        // Only the two profiles there are: anything else changes nothing.
        const char* v = cmd.arg2;
        if ((v[0] == '0' || v[0] == '1') && v[1] == '\0')
            limits.search_profile = static_cast<uint32_t>(v[0] - '0');
        else
            std::fprintf(out, "ERROR bad search profile\n");
    } else if (std::strcmp(key, "max_memory") == 0) {
        changeMemorySetting(out, cmd.arg2, 1, max_memory);
    } else if (std::strcmp(key, "hash_size") == 0) {
        changeMemorySetting(out, cmd.arg2, 1024, hash_request);
    }
    // Other keys (game_type, folder, caution_factor, checkmate,
    // ...) change nothing here.
}

void commandTurn(Position& pos, FILE* out, const CommandLine& cmd, int64_t request_ms, bool& go_on) {
    if (!started(pos)) return void(std::fputs(NO_BOARD_ERROR, out));
    const Cell cell = checkedCell(pos, smallNumber(cmd.arg1), smallNumber(cmd.arg2));
    if (cell == NONE16) return void(std::fprintf(out, "ERROR move outside the board or on an occupied cell\n"));
    if (pos.ply + 1 >= boardCells(pos)) return void(std::fprintf(out, "ERROR board is full\n"));
    // The opponent has played the game's first stone when the board is empty.
    if (pos.ply == 0) params.engine_colour = opp(pos.first_colour);
    makeMove(pos, cell, opp(params.engine_colour));
    go_on = answerMove(pos, out, request_ms);
}

void commandBegin(Position& pos, FILE* out, int64_t request_ms, bool& go_on) {
    if (!started(pos)) return void(std::fputs(NO_BOARD_ERROR, out));
    if (pos.ply >= boardCells(pos)) return void(std::fprintf(out, "ERROR board is full\n"));
    params.engine_colour = pos.first_colour;
    go_on = answerMove(pos, out, request_ms);
}

// BOARD (answer = true) and YXBOARD: stone lines "x,y,colour" until DONE,
// empty lines skipped. The block is the whole position: the game's stones
// make way for it (as after RESTART, the settings kept). A block with any
// stone line that is off the board, repeats a cell, names a colour other than
// 1 or 2 or is too long, and a BOARD block that fills the board (nothing left
// to answer), is refused whole and changes nothing.
// Returns false when the loop must end (end of input, or END while thinking).
bool commandBoard(Position& pos, FILE* out, int64_t request_ms, bool answer) {
    InputLine line;
    Cell cells[MAX_CELLS];
    Colour colours[MAX_CELLS];
    bool taken[MAX_CELLS] = {};
    int count[3] = {0, 0, 0};  // stones of each colour
    int n = 0;
    bool refused = !started(pos);
    for (;;) {
        if (!nextLine(line)) return false;
        if (!line.too_long && endsBlock(line.text, !answer)) break;
        if (refused || (!line.too_long && line.text[0] == '\0')) continue;
        CommandLine stone;
        splitCommandLine(line.text, stone);
        const int x = smallNumber(stone.word), y = smallNumber(stone.arg1), k = smallNumber(stone.arg2);
        const bool on_board = x >= 0 && y >= 0 && x < pos.size && y < pos.size;
        const int cell = y * pos.size + x;
        if (line.too_long || !on_board || taken[cell] || (k != 1 && k != 2)) {
            refused = true;
            continue;
        }
        taken[cell] = true;
        cells[n] = static_cast<Cell>(cell);
        colours[n++] = static_cast<Colour>(k);
        ++count[k];
    }
    if (!refused && answer && n >= boardCells(pos)) refused = true;
    if (refused) {
        std::fputs(started(pos) ? "ERROR bad BOARD block: no stone placed\n" : NO_BOARD_ERROR, out);
        return true;
    }

    // Which colour moved first follows from the counts, whatever order the
    // stones are listed in; only when they cannot tell, from the first one.
    // After BOARD the engine (colour 1) is to move: equal counts mean it
    // moved first, one more stone of the opponent that the opponent did.
    // After YXBOARD either side may be to move: one more stone of a colour
    // means that colour moved first.
    Colour first = n > 0 ? colours[0] : 1;
    if (answer && count[1] == count[2]) first = 1;
    if (count[2] == count[1] + 1) first = 2;
    if (!answer && count[1] == count[2] + 1) first = 1;
    resetGame(pos, pos.rule, pos.size);
    pos.first_colour = first;  // before the stones: the Renju bookkeeping reads it
    for (int i = 0; i < n; ++i) makeMove(pos, cells[i], colours[i]);
    const Colour to_move = pos.ply % 2 == 0 ? pos.first_colour : opp(pos.first_colour);
    if (!answer) {
        params.engine_colour = opp(to_move);
        return true;
    }
    params.engine_colour = 1;  // the manager numbers the engine's own stones 1
    return answerMove(pos, out, request_ms);
}

// YXSHOWFORBID: the cells where a stone of the first player would be a foul,
// each as two-digit column and row, then a full stop. Only Renju has fouls.
void commandShowForbid(const Position& pos, FILE* out) {
    if (!started(pos)) return void(std::fputs(NO_BOARD_ERROR, out));
    std::fputs("FORBID ", out);
    if (pos.rule == 4) {
        Cell fouls[MAX_CELLS];
        const int n = listRenjuFouls(pos, fouls);
        for (int i = 0; i < n; ++i) std::fprintf(out, "%02d%02d", fouls[i] % pos.size, fouls[i] / pos.size);
    }
    std::fputs(".\n", out);
}

// B places a stone of the colour that moved first (Black), W one of the
// other, whatever colour numbers the manager gave them.
void commandStone(Position& pos, FILE* out, const CommandLine& cmd, bool black) {
    if (!started(pos)) return void(std::fputs(NO_BOARD_ERROR, out));
    const Cell cell = checkedCell(pos, smallNumber(cmd.arg1), smallNumber(cmd.arg2));
    if (cell == NONE16) return void(std::fprintf(out, "ERROR move outside the board or on an occupied cell\n"));
    const Colour first = pos.first_colour;
    makeMove(pos, cell, black ? first : opp(first));
}

// TAKEBACK x,y takes back the last stone placed when x,y names it; any
// other cell (or none, or an empty board) would leave the manager's position
// and the engine's apart.
void commandTakeback(Position& pos, FILE* out, const CommandLine& cmd) {
    if (!started(pos)) return void(std::fputs(NO_BOARD_ERROR, out));
    const int x = smallNumber(cmd.arg1), y = smallNumber(cmd.arg2);
    const bool on_board = x >= 0 && y >= 0 && x < pos.size && y < pos.size;
    if (pos.ply == 0 || !on_board || back(pos.played) != y * pos.size + x)
        return void(std::fprintf(out, "ERROR TAKEBACK of a cell that is not the last stone: nothing taken back\n"));
    unmakeMove(pos);
    std::fprintf(out, "OK\n");
}

// A word the loop carries out. A line too long for the buffer is answered
// ERROR when it starts with one, UNKNOWN otherwise, and never carried out.
bool isCommandWord(const char* w) {
    for (const char* word :
         {"START", "TURN", "BEGIN", "BOARD", "SWAP2BOARD", "INFO", "END", "ABOUT", "RESTART", "TAKEBACK", "B", "W", "U"})
        if (std::strcmp(w, word) == 0) return true;
    for (const char* word : {"YXBOARD", "YXHASHCLEAR", "YXSHOWFORBID"})
        if (isWordAnyCase(w, word)) return true;
    return isStopCommand(w);
}

}  // namespace

int smallNumber(const char* text) {
    const size_t n = std::strlen(text);
    if (n == 1) return text[0] - '0';
    if (n == 2) return 10 * (text[0] - '0') + (text[1] - '0');
    return -1;
}

int32_t infoValue(const char* text) {
    // Characters are taken as signed bytes: with at most eight of them the
    // sum stays within 32 bits whatever they are.
    const size_t length = std::strlen(text);
    const int n = length < 8 ? static_cast<int>(length) : 8;
    int32_t value = 0;
    for (int i = 0; i < n; ++i) value = value * 10 + (static_cast<int8_t>(text[i]) - '0');
    return value;
}

uint64_t countValue(const char* text) {
    uint64_t v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return 0;
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        v = v > (UINT64_MAX - digit) / 10 ? UINT64_MAX : v * 10 + digit;
    }
    return v;
}

Position& gamePosition() {
    // The game the manager plays: the only position that lives across
    // commands. Searches receive it (or copies of it) by reference.
    static Position game;
    return game;
}

int runProtocolLoop(FILE* in, FILE* out) {
    message_out = out;
    Position& pos = gamePosition();
    startInput(in);
    pondering = moved = false;
    InputLine line;
    bool go_on = true;
    while (go_on && nextLine(line)) {
        CommandLine cmd;
        splitCommandLine(line.text, cmd);
        const char* w = cmd.word;
        if (line.too_long) {
            std::fputs(isCommandWord(w) ? "ERROR line too long: nothing done\n" : "UNKNOWN\n", out);
            std::fflush(out);
            continue;
        }
        if (line.text[0] == '\0') {  // an empty line is no command
            std::fflush(out);
            continue;
        }
        if (std::strcmp(w, "START") == 0) {
            const int size = smallNumber(cmd.arg1);
            if (size == 15 || size == 20) {
                startMatch(pos, static_cast<uint16_t>(size));
                std::fprintf(out, "OK\n");
            } else {
                std::fprintf(out, "ERROR Board size should be 15 * 15 or 20 * 20\n");
            }
        } else if (std::strcmp(w, "TURN") == 0) {
            commandTurn(pos, out, cmd, line.arrived_ms, go_on);
        } else if (std::strcmp(w, "BEGIN") == 0) {
            commandBegin(pos, out, line.arrived_ms, go_on);
        } else if (std::strcmp(w, "BOARD") == 0) {
            go_on = commandBoard(pos, out, line.arrived_ms, true);
        } else if (std::strcmp(w, "SWAP2BOARD") == 0) {
            go_on = commandSwap2Board(pos, out, line.arrived_ms);
        } else if (std::strcmp(w, "INFO") == 0) {
            commandInfo(pos, out, cmd);
        } else if (std::strcmp(w, "END") == 0) {
            break;
        } else if (std::strcmp(w, "ABOUT") == 0) {
            std::fprintf(out, "%s\n", ABOUT_LINE);
        } else if (std::strcmp(w, "RESTART") == 0) {
            if (started(pos)) {
                loadDefaultParams();
                resetGame(pos, pos.rule, pos.size);
                startGameClock();
                std::fprintf(out, "OK\n");
            } else {
                std::fputs(NO_BOARD_ERROR, out);
            }
        } else if (std::strcmp(w, "TAKEBACK") == 0) {
            commandTakeback(pos, out, cmd);
        } else if (std::strcmp(w, "B") == 0) {
            commandStone(pos, out, cmd, true);
        } else if (std::strcmp(w, "W") == 0) {
            commandStone(pos, out, cmd, false);
        } else if (std::strcmp(w, "U") == 0) {
            if (started(pos))
                unmakeMove(pos);
            else
                std::fputs(NO_BOARD_ERROR, out);
        } else if (isWordAnyCase(w, "YXBOARD")) {
            go_on = commandBoard(pos, out, line.arrived_ms, false);
        } else if (isWordAnyCase(w, "YXHASHCLEAR")) {
            if (started(pos)) clearHashTable();  // before START there is no table to clear
        } else if (isWordAnyCase(w, "YXSHOWFORBID")) {
            commandShowForbid(pos, out);
        } else if (isStopCommand(w)) {
            // A stop with no decision running has nothing to stop.
        } else {
            std::fprintf(out, "UNKNOWN\n");
        }
        std::fflush(out);
        // Until the next line arrives, which stops it at once.
        moved = moved && pos.hash == moved_hash && pos.ply == moved_ply;
        if (moved && go_on && pondering && beginPondering()) {
            ponder(pos);
            endPondering();
        }
    }
    std::fflush(out);
    finishInput();
    return 0;
}
