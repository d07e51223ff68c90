// libFuzzer target: the move decision on arbitrary legal positions.
//
// The bytes become a match and a position: byte 0 the board size and the
// rule, bytes 1-3 small time settings, and every further pair of bytes a
// stone, played in turn from the first player on, on the pair's cell or the
// next empty one after it. A stone that would end the game (a five, or a
// foul of the first player under Renju, by the engine's own outcome test)
// is passed over, so every position is one a game can reach and the side to
// move is the next colour. Then the decision runs and must:
//   - answer an empty cell of the board;
//   - leave the position as it found it (board, stones in order, hash,
//     line stones, masks, candidates, and the counters of every
//     slot up to the current one: the slots above and the root lists are the
//     searches' working space);
//   - not answer a foul for the first player under Renju (by the exact foul
//     test) while some cell is not one;
//   - spend no more than its budget and a few milliseconds of processor time
//     (processor time, so that another process taking the core does not
//     count against the engine).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "position/position.h"
#include "protocol/match_settings.h"
#include "search/decision.h"
#include "search/hash_table.h"
#include "search/search_settings.h"
#include "tests/support/game_position.h"
#include "threats/outcome.h"
#include "threats/renju_foul.h"

namespace {

// How far past its budget a decision may run, in processor time. In the
// plain fuzz build that is "a few milliseconds"; the instrumented build runs
// the stages that the clock does not bound (the forced-move test, the root
// ordering) several times slower, so there the check only catches a search
// that ignores its deadline. MORVANE_FUZZ_OVERRUN_MS overrides either.
#ifdef MORVANE_SANITIZED
constexpr double DEFAULT_OVERRUN_MS = 250.0;
#else
constexpr double DEFAULT_OVERRUN_MS = 5.0;
#endif

double overrunAllowanceMs() {
    static const double allowed = [] {
        const char* text = std::getenv("MORVANE_FUZZ_OVERRUN_MS");
        return text ? std::atof(text) : DEFAULT_OVERRUN_MS;
    }();
    return allowed;
}

// With MORVANE_FUZZ_REPORT naming a file, every new worst overrun of this
// process is appended to it, so that a campaign can report the figure.
void reportOverrun(double overrun_ms, double budget_ms) {
    static double worst = 0.0;
    static const char* const path = std::getenv("MORVANE_FUZZ_REPORT");
    if (!path || overrun_ms <= worst) return;
    worst = overrun_ms;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "overrun %.2f ms (budget %.1f ms)\n", overrun_ms, budget_ms);
        std::fclose(f);
    }
}

struct Match {
    uint16_t size;
    uint16_t rule;
    uint32_t turn_ms, match_ms;
    int32_t left_ms;
    uint32_t search_profile;
};

// Byte 0: size (bit 0), rule (bits 1-2: free-style, exact five, Renju on
// 15 x 15 or caro with exact five on 20 x 20, caro), search profile (bit 3:
// the exact one or the strong one). Byte 1: timeout_turn, 0 (as
// fast as possible) or 90..121 ms, so that the budget (the turn less 0.1 s
// of reserve) is at most 21 ms. Byte 2: timeout_match, 0 (none) or
// 2..27.5 s. Byte 3: time_left, -6.4 to 6.35 s (a negative one means none
// left). The time settings count as given, as a manager gives them.
Match matchFrom(const uint8_t* data) {
    Match m;
    m.size = (data[0] & 1) ? 20 : 15;
    const uint16_t rules[4] = {0, 1, 4, 8};
    m.rule = rules[(data[0] >> 1) & 3];
    if (m.rule == 4 && m.size == 20) m.rule = 9;
    m.search_profile = (data[0] >> 3) & 1 ? SEARCH_PROFILE_STRONG : SEARCH_PROFILE_EXACT;
    m.turn_ms = data[1] == 0 ? 0 : 90 + data[1] % 32;
    m.match_ms = data[2] == 0 ? 0 : 2000 + 100u * data[2];
    m.left_ms = static_cast<int8_t>(data[3]) * 50;
    return m;
}

// Whether colour's stone on cell ends the game at once: a five, or under
// Renju a foul of the first player.
bool endsGame(Position& pos, Cell cell, Colour colour) {
    makeMove(pos, cell, colour);
    uint16_t distance = 0;
    const uint16_t result = checkOutcome(pos, opp(colour), distance);
    unmakeMove(pos);
    return result != OUTCOME_NONE && distance == 0;
}


void setUpPosition(Position& pos, const Match& m, const uint8_t* stones, size_t bytes) {
    static bool started = false;
    if (!started) {
        // A small transposition table: the new-game reset clears it.
        keepBuiltTables(true);
        hash_ceiling = MIN_HASH_BYTES;
        startMatch(pos, m.size);
        started = true;
    }
    prepareLineTables(m.rule, m.size);
    loadDefaultParams();
    resetGame(pos, m.rule, m.size);
    const int cells = m.size * m.size;
    Colour next = 1;
    for (size_t i = 0; i + 1 < bytes && pos.ply + 1 < cells; i += 2) {
        int c = (stones[i] | stones[i + 1] << 8) % cells;
        while (pos.board[c] != 0) c = (c + 1) % cells;
        const Cell cell = static_cast<Cell>(c);
        if (endsGame(pos, cell, next)) continue;
        makeMove(pos, cell, next);
        next = opp(next);
    }
    params.engine_colour = next;
    time_limits_given = true;
    limits = SearchLimits{};
    limits.search_profile = m.search_profile;
    timeout_turn = m.turn_ms * 0.001;
    timeout_match = m.match_ms * 0.001;
    time_left = m.left_ms < 0 ? 0.0 : m.left_ms * 0.001;
}

template <typename T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameList(const CellList& a, const CellList& b) {
    if (a.count != b.count) return false;
    Cell x = front(a), y = front(b);
    for (; x != LIST_END && y != LIST_END; x = a.nodes[x].next, y = b.nodes[y].next)
        if (x != y) return false;
    return x == y;
}

// What describes the position (see the top of the file); the name of the
// first part that differs, or nullptr.
const char* firstDifference(const Position& a, const Position& b) {
    if (a.rule != b.rule || a.size != b.size || a.first_colour != b.first_colour || a.ply != b.ply) return "header";
    if (a.hash != b.hash) return "hash";
    if (!sameBytes(a.board, b.board)) return "board";
    if (!sameBytes(a.line_stones, b.line_stones)) return "line stones";
    if (!sameList(a.played, b.played)) return "played";
    if (!sameList(a.threat_stones[0], b.threat_stones[0]) || !sameList(a.threat_stones[1], b.threat_stones[1]))
        return "threat stones";
    if (!sameBytes(a.cell_masks, b.cell_masks)) return "cell masks";
    if (!sameList(a.candidates, b.candidates)) return "candidates";
    for (int p = 0; p <= a.ply; ++p)
        if (!sameBytes(a.threat_counters[p], b.threat_counters[p])) return "threat counters";
    return nullptr;
}

double cpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The match and the position, as a manager would set them up (x,y,colour).
void describe(const Position& pos, const Match& m) {
    std::fprintf(stderr, "size %d rule %d turn %u match %u left %d, search profile %u, engine colour %d, stones:",
                 m.size, m.rule, m.turn_ms, m.match_ms, m.left_ms, m.search_profile, params.engine_colour);
    FOR_EACH_CELL(c, pos.played) std::fprintf(stderr, " %d,%d,%d", c % pos.size, c / pos.size, pos.board[c]);
    std::fprintf(stderr, "\n");
}

[[noreturn]] void fault(const Position& pos, const Match& m, const char* what) {
    std::fprintf(stderr, "decision fuzz: %s\n", what);
    describe(pos, m);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* const messages = std::fopen("/dev/null", "w");
    static Position before;
    if (size < 4) return 0;
    const Match m = matchFrom(data);
    setUpPosition(pos, m, data + 4, size - 4);
    static const bool show = std::getenv("MORVANE_FUZZ_SHOW") != nullptr;  // to replay an input elsewhere
    if (show) describe(pos, m);
    message_out = messages;
    before = pos;

    const double budget_ms = 1000.0 * timeBudget(timeout_match, timeout_turn, time_left, 0.0);
    const double cpu_start = cpuMs();
    const Cell answer = chooseMove(pos, REQUEST_NOW);
    const double spent_ms = cpuMs() - cpu_start;

    if (answer >= pos.size * pos.size || pos.board[answer] != 0) fault(pos, m, "the answer is not an empty cell");
    if (const char* part = firstDifference(pos, before)) fault(pos, m, part);
    const double overrun_ms = spent_ms - (budget_ms > 0.0 ? budget_ms : 0.0);
    reportOverrun(overrun_ms, budget_ms);
    if (overrun_ms > overrunAllowanceMs()) {
        char text[96];
        std::snprintf(text, sizeof text, "%.1f ms of processor time against a budget of %.1f ms", spent_ms, budget_ms);
        fault(pos, m, text);
    }
    if (pos.rule == 4 && params.engine_colour == pos.first_colour && isRenjuFoul(pos, answer)) {
        Cell fouls[MAX_CELLS];
        if (listRenjuFouls(pos, fouls) < pos.size * pos.size - pos.ply)
            fault(pos, m, "a foul answered while some cell is not one");
    }
    return 0;
}
