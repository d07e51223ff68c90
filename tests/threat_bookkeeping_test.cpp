// The incremental threat bookkeeping against a from-scratch recount of the
// board: random games of both sizes and every rule, then the hand-checked
// edge cases (first stone, corners, a cut open four, a completed five, the
// Renju overline).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "patterns/threat_bookkeeping.h"
#include "protocol/match_settings.h"
#include "tests/support/game_position.h"
#include "tests/support/recount.h"

namespace {

// The tables of rule and size, then an empty board (as START and INFO rule do).
void emptyBoard(uint16_t rule, uint16_t size) {
    startMatch(pos, size);
    ensureLineTables(rule, size);
    resetGame(pos, rule, size);
}

Cell at(int x, int y) { return static_cast<Cell>(x + y * pos.size); }

std::vector<Cell> cellsOf(const CellList& list) {
    std::vector<Cell> cells;
    FOR_EACH_CELL(c, list) cells.push_back(c);
    return cells;
}

// The delta must be exactly what the move changed in the (recounted and
// checked) counters of the slot below.
bool expectDeltaIsCounterChange(const char* context) {
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < PATTERN_KIND_COUNT; ++k) {
            const int8_t change = static_cast<int8_t>(static_cast<uint8_t>(pos.threat_counters[pos.ply][a][k]) -
                                                      static_cast<uint8_t>(pos.threat_counters[pos.ply - 1][a][k]));
            if (pos.last_move_delta[a][k] != change) {
                ADD_FAILURE() << context << ": delta of " << patternKindName(k) << " of colour " << a + 1 << " is "
                              << int{pos.last_move_delta[a][k]} << ", the counters changed by " << int{change};
                return false;
            }
        }
    return true;
}

bool deltaIsZero() {
    for (const auto& row : pos.last_move_delta)
        for (int8_t v : row)
            if (v != 0) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Random games

uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
int below(uint64_t& state, int n) { return static_cast<int>(nextRandom(state) % static_cast<uint64_t>(n)); }

// What the Position held at a ply of the game, to be found again when the
// moves above it are taken back.
struct PlyRecord {
    uint64_t hash;
    uint16_t board[MAX_CELLS];
    uint32_t line_stones[2][4][MAX_CELLS];  // the stretches follow from them
    int8_t counters[2][PATTERN_KIND_COUNT];
    uint64_t masks[MAX_CELLS];
    std::vector<Cell> candidates, played, threats[2];
};

void record(PlyRecord& r) {
    r.hash = pos.hash;
    std::memcpy(r.board, pos.board, sizeof r.board);
    std::memcpy(r.line_stones, pos.line_stones, sizeof r.line_stones);
    std::memcpy(r.counters, pos.threat_counters[pos.ply], sizeof r.counters);
    std::memcpy(r.masks, pos.cell_masks, sizeof r.masks);
    r.candidates = cellsOf(pos.candidates);
    r.played = cellsOf(pos.played);
    r.threats[0] = cellsOf(pos.threat_stones[0]);
    r.threats[1] = cellsOf(pos.threat_stones[1]);
}

// After an unmake: the position is the recorded one, line stones, masks and
// candidates included; only the side to move differs, being the removed stone's colour.
bool expectRestored(const PlyRecord& r, Colour removed, const char* context) {
    const char* wrong = nullptr;
    if (pos.hash != r.hash) wrong = "hash";
    else if (std::memcmp(pos.board, r.board, sizeof r.board) != 0) wrong = "board";
    else if (std::memcmp(pos.line_stones, r.line_stones, sizeof r.line_stones) != 0) wrong = "line_stones";
    else if (std::memcmp(pos.threat_counters[pos.ply], r.counters, sizeof r.counters) != 0) wrong = "threat_counters";
    else if (std::memcmp(pos.cell_masks, r.masks, sizeof r.masks) != 0) wrong = "cell_masks";
    else if (cellsOf(pos.candidates) != r.candidates) wrong = "candidates";
    else if (cellsOf(pos.played) != r.played) wrong = "played";
    else if (cellsOf(pos.threat_stones[0]) != r.threats[0] || cellsOf(pos.threat_stones[1]) != r.threats[1])
        wrong = "threat_stones";
    else if (pos.side_to_move != removed) wrong = "side_to_move";
    else if (!deltaIsZero()) wrong = "last_move_delta";
    if (wrong) ADD_FAILURE() << context << ": after the unmake to ply " << pos.ply << ", " << wrong << " differs";
    return wrong == nullptr;
}

// After a full make: its records in the mask log name each cell whose mask
// the make changed once, with the mask the cell had before, and no other
// cell (an unchanged mask costs its unmake a write for nothing).
bool expectLogNamesChangedMasks(const PlyRecord& before, const char* context) {
    bool logged[MAX_CELLS] = {};
    for (int i = pos.undo_marks[pos.ply].masks; i < pos.mask_undo_count; ++i) {
        const MaskUndo& u = pos.mask_undo[i];
        const char* wrong = nullptr;
        if (u.cell >= pos.size * pos.size) wrong = "is off the board";
        else if (logged[u.cell]) wrong = "is logged twice";
        else if (u.mask != before.masks[u.cell]) wrong = "is logged with another mask than it had";
        else if (pos.cell_masks[u.cell] == u.mask) wrong = "is logged but its mask did not change";
        if (wrong) {
            ADD_FAILURE() << context << ": cell " << u.cell << " " << wrong;
            return false;
        }
        logged[u.cell] = true;
    }
    for (int c = 0; c < pos.size * pos.size; ++c)
        if (pos.cell_masks[c] != before.masks[c] && !logged[c]) {
            ADD_FAILURE() << context << ": the mask of cell " << c << " changed but is not logged";
            return false;
        }
    return true;
}

struct GameConfig {
    const char* name;
    uint16_t size;
    uint16_t rule;
    int games;
};
void PrintTo(const GameConfig& config, std::ostream* os) { *os << config.name; }

Cell randomEmptyCell(uint64_t& rng) {
    for (;;) {
        const Cell c = static_cast<Cell>(below(rng, pos.size * pos.size));
        if (pos.board[c] == 0) return c;
    }
}

// A random cell of the list whose masks share a bit with bits; NONE16 if none.
Cell randomKeyCell(uint64_t& rng, const CellList& cells, uint64_t bits) {
    Cell keys[MAX_CELLS];
    int n = 0;
    FOR_EACH_CELL(c, cells) {
        if (pos.cell_masks[c] & bits) keys[n++] = c;
    }
    return n > 0 ? keys[below(rng, n)] : NONE16;
}

// Mostly the mover's key cells and the stones' neighbours, so that the games
// grow fours, fives and overlines, and block them.
Cell pickCell(uint64_t& rng, Colour mover) {
    const CellList& near = pos.candidates;
    const int choice = below(rng, 8);
    const uint64_t half = uint64_t{0xFFFFFFFF} << (32 * (mover - 1));
    Cell cell = NONE16;
    if (choice < 3) cell = randomKeyCell(rng, near, half);
    else if (choice == 3) cell = randomKeyCell(rng, near, ~half);
    if (cell != NONE16) return cell;
    if (near.count > 0 && choice < 7) {
        int skip = below(rng, near.count);
        FOR_EACH_CELL(c, near) {
            if (skip-- == 0) return c;
        }
    }
    return randomEmptyCell(rng);
}

class RandomGames : public testing::TestWithParam<GameConfig> {};

// Every full make leaves counters, masks, stretches, line stones and lists
// equal to the recount, and logs exactly the masks it changed; every light
// make leaves the counters equal to it; every unmake, in the
// middle of a game or when the whole game is unwound, restores the position
// of the ply below exactly.
TEST_P(RandomGames, BookkeepingEqualsRecountAndUnwindsExactly) {
    const GameConfig config = GetParam();
    emptyBoard(config.rule, config.size);
    static PlyRecord history[PLY_SLOTS];
    int seen[PATTERN_KIND_COUNT] = {};  // moves that raised each kind, over all games
    bool ok = true;
    for (int game = 0; game < config.games && ok; ++game) {
        uint64_t rng = 0x6D6F7276ull * 1000 + static_cast<uint64_t>(game) * 7919 + config.size * 31 + config.rule;
        resetGame(pos, config.rule, config.size);
        pos.first_colour = game % 2 == 0 ? 1 : 2;
        Colour colour = pos.first_colour;
        const int stones = 40 + below(rng, 81);
        char context[120];
        auto takeBack = [&](int count) {
            for (int i = 0; i < count && ok && pos.ply > 0; ++i) {
                const Colour removed = pos.board[back(pos.played)];
                unmakeMove(pos);
                std::snprintf(context, sizeof context, "game %d, unmakeMove to ply %d", game, pos.ply);
                ok = expectRestored(history[pos.ply], removed, context);
            }
        };
        while (ok && pos.ply < stones) {
            record(history[pos.ply]);
            // A light probe by either colour, taken back at once.
            const Colour probe_colour = static_cast<Colour>(1 + below(rng, 2));
            makeLight(pos, randomEmptyCell(rng), probe_colour);
            std::snprintf(context, sizeof context, "game %d, makeLight at ply %d", game, pos.ply);
            ok = expectMatchesRecount(context, RECOUNT_LIGHT) && expectDeltaIsCounterChange(context);
            unmakeLight(pos);
            ok = ok && expectRestored(history[pos.ply], probe_colour, context);

            const Cell cell = pickCell(rng, colour);
            makeMove(pos, cell, colour);
            std::snprintf(context, sizeof context, "game %d, makeMove %d by colour %d at ply %d", game, cell, colour,
                          pos.ply);
            ok = ok && expectMatchesRecount(context) && expectDeltaIsCounterChange(context) &&
                 expectLogNamesChangedMasks(history[pos.ply - 1], context);
            const int8_t* delta = pos.last_move_delta[colour - 1];
            const bool threat = delta[FOUR] > 0 || delta[OPEN_THREE_WIDE] + delta[OPEN_THREE_NARROW] > 0;
            std::vector<Cell> expected = history[pos.ply - 1].threats[colour - 1];
            if (threat) expected.push_back(cell);
            const bool lists_right =
                cellsOf(pos.threat_stones[colour - 1]) == expected &&
                cellsOf(pos.threat_stones[opp(colour) - 1]) == history[pos.ply - 1].threats[opp(colour) - 1];
            EXPECT_TRUE(lists_right) << context << ": threat_stones should " << (threat ? "" : "not ")
                                     << "have gained the stone";
            ok = ok && lists_right;
            for (int k = 0; k < PATTERN_KIND_COUNT; ++k) seen[k] += delta[k] > 0;

            if (below(rng, 12) == 0) takeBack(1 + below(rng, 3));
            // B and W may place one colour twice in a row.
            colour = below(rng, 8) == 0 ? colour : opp(colour);
        }
        takeBack(pos.ply);
    }
    if (!ok) return;  // stopped at the first fault
    // The games must have reached what the table cases cannot cover at scale.
    EXPECT_GT(seen[FIVE] + seen[OVERLINE], 0);
    EXPECT_GT(seen[OPEN_FOUR], 0);
    EXPECT_GT(seen[FOUR], 0);
    EXPECT_GT(seen[OPEN_THREE_WIDE] + seen[OPEN_THREE_NARROW], 0);
    if (isExactRule(config.rule)) {
        EXPECT_GT(seen[OVERLINE], 0);
    }
}

// What a light make leaves for the searches to read.
struct LightResult {
    int8_t counters[2][PATTERN_KIND_COUNT];
    int8_t delta[2][PATTERN_KIND_COUNT];
    uint64_t hash;
    uint16_t ply, side_to_move;
};

LightResult lightResult() {
    LightResult r;
    std::memcpy(r.counters, pos.threat_counters[pos.ply], sizeof r.counters);
    std::memcpy(r.delta, pos.last_move_delta, sizeof r.delta);
    r.hash = pos.hash;
    r.ply = pos.ply;
    r.side_to_move = pos.side_to_move;
    return r;
}

bool sameLightResult(const LightResult& a, const LightResult& b) {
    return std::memcmp(a.counters, b.counters, sizeof a.counters) == 0 &&
           std::memcmp(a.delta, b.delta, sizeof a.delta) == 0 && a.hash == b.hash && a.ply == b.ply &&
           a.side_to_move == b.side_to_move;
}

// The alpha-beta search reaches the light position three ways: makeLight,
// makeLeaf (no stone on the board) and, for the move ordering, countersAfter
// (no move at all). On the same cell and colour all three must give the same
// counters, and the leaf make the same delta, hash, ply and side to move;
// unmakeLeaf must restore the position exactly. Each cell is tried twice in a
// row, so that the second trial reads the memo of gains the first one filled.
TEST_P(RandomGames, LeafMakeAndCountersAfterAgreeWithTheLightMake) {
    const GameConfig config = GetParam();
    emptyBoard(config.rule, config.size);
    static PlyRecord before;
    bool ok = true;
    for (int game = 0; game < config.games / 5 + 1 && ok; ++game) {
        uint64_t rng = 0x6C656166ull * 1000 + static_cast<uint64_t>(game) * 7919 + config.size * 31 + config.rule;
        resetGame(pos, config.rule, config.size);
        pos.first_colour = game % 2 == 0 ? 1 : 2;
        Colour colour = pos.first_colour;
        const int stones = 30 + below(rng, 61);
        while (ok && pos.ply < stones) {
            record(before);
            for (int trial = 0; trial < 6 && ok; ++trial) {
                const Cell cell = trial % 2 == 0 ? pickCell(rng, colour) : randomEmptyCell(rng);
                const Colour mover = static_cast<Colour>(1 + below(rng, 2));
                for (int repeat = 0; repeat < 2 && ok; ++repeat) {
                    char context[120];
                    std::snprintf(context, sizeof context, "game %d, ply %d, cell %d by colour %d, trial %d", game,
                                  pos.ply, cell, mover, repeat);
                    int8_t after[2][PATTERN_KIND_COUNT];
                    countersAfter(pos, cell, mover, after);
                    makeLight(pos, cell, mover);
                    const LightResult light = lightResult();
                    unmakeLight(pos);
                    makeLeaf(pos, cell, mover);
                    const LightResult leaf = lightResult();
                    const bool board_untouched = std::memcmp(pos.board, before.board, sizeof before.board) == 0;
                    unmakeLeaf(pos, cell, mover);
                    const bool agree = std::memcmp(after, light.counters, sizeof after) == 0 &&
                                       sameLightResult(leaf, light) && board_untouched;
                    EXPECT_TRUE(agree) << context << ": countersAfter, makeLeaf and makeLight disagree";
                    ok = agree && expectRestored(before, mover, context);
                }
            }
            makeMove(pos, pickCell(rng, colour), colour);
            colour = opp(colour);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSizesAndRules, RandomGames,
                         testing::Values(GameConfig{"freestyle15", 15, 0, 70}, GameConfig{"freestyle20", 20, 0, 50},
                                         GameConfig{"exact15", 15, 1, 60}, GameConfig{"exact20", 20, 1, 50},
                                         GameConfig{"renju15", 15, 4, 70}, GameConfig{"caro15", 15, 8, 50},
                                         GameConfig{"caroExact15", 15, 9, 40}, GameConfig{"caro20", 20, 8, 30}),
                         [](const testing::TestParamInfo<GameConfig>& info) { return info.param.name; });


// ---------------------------------------------------------------------------
// Edge cases

int kindCount(const LineEntry& entry, int kind) {
    int n = 0;
    for (int k = 0; k < MAX_ENTRY_KINDS && entry.kinds[k] != NONE16; ++k) n += entry.kinds[k] == kind;
    return n;
}

int cellsWithBits(uint64_t bits) {
    int n = 0;
    for (int c = 0; c < MAX_CELLS; ++c) n += (pos.cell_masks[c] & bits) != 0;
    return n;
}

uint64_t keyBit(Colour colour, int key_kind, int d) { return uint64_t{1} << (32 * (colour - 1) + 4 * key_kind + d); }

TEST(ThreatBookkeeping, FirstStoneAtTheCentreIsFourOpenOnes) {
    struct Case {
        uint16_t size;
        Colour colour;
        Cell centre;
    };
    for (const Case& c : {Case{15, 1, 112}, Case{15, 2, 112}, Case{20, 1, 210}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", colour " << c.colour);
        emptyBoard(0, c.size);
        pos.first_colour = c.colour;
        makeMove(pos, c.centre, c.colour);
        for (int a = 0; a < 2; ++a)
            for (int k = 0; k < PATTERN_KIND_COUNT; ++k) {
                const int expected = a == c.colour - 1 && k == OPEN_ONE_WIDE ? 4 : 0;
                EXPECT_EQ(pos.last_move_delta[a][k], expected) << patternKindName(k) << " of colour " << a + 1;
                EXPECT_EQ(pos.threat_counters[1][a][k], expected) << patternKindName(k) << " of colour " << a + 1;
            }
        EXPECT_EQ(cellsWithBits(~uint64_t{0}), 0) << "a single stone records no key cells";
        expectMatchesRecount("first stone at the centre");
    }
}

// A lone corner stone counts its three long lines; the fourth line through a
// corner is a single cell and counts nothing. Then the corner stone cuts the
// other colour's lines right at their ends.
TEST(ThreatBookkeeping, CornerStones) {
    for (uint16_t n : {15, 20}) {
        const uint32_t low = 1, high = 1u << (n - 1);
        struct Case {
            int x, y;
            uint32_t codes[3];  // the lone stone's code on each of its three long lines
        };
        const Case cases[] = {{0, 0, {low, low, low}},
                              {n - 1, 0, {high, low, low}},
                              {0, n - 1, {low, high, high}},
                              {n - 1, n - 1, {high, high, high}}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "size " << n << ", corner (" << c.x << "," << c.y << ")");
            emptyBoard(0, n);
            makeMove(pos, at(c.x, c.y), 1);
            for (int k = 0; k < PATTERN_KIND_COUNT; ++k) {
                int expected = 0;
                for (uint32_t code : c.codes) expected += kindCount(line_tables[n][code], k);
                EXPECT_EQ(pos.last_move_delta[0][k], expected) << patternKindName(k);
                EXPECT_EQ(pos.last_move_delta[1][k], 0) << patternKindName(k);
            }
            expectMatchesRecount("lone corner stone");
            unmakeMove(pos);
            const int sx = c.x == 0 ? 1 : -1, sy = c.y == 0 ? 1 : -1;
            makeMove(pos, at(c.x + 2 * sx, c.y), 2);
            makeMove(pos, at(c.x, c.y + 2 * sy), 2);
            makeMove(pos, at(c.x + 2 * sx, c.y + 2 * sy), 2);
            makeMove(pos, at(c.x, c.y), 1);
            expectMatchesRecount("corner stone cutting three lines") && expectDeltaIsCounterChange("corner cut");
            makeMove(pos, at(c.x + sx, c.y + sy), 2);
            expectMatchesRecount("stone next to the corner") && expectDeltaIsCounterChange("next to the corner");
        }
    }
}

// Colour 1 holds .XXXX. in the middle of row 7; colour 2 closes one end.
TEST(ThreatBookkeeping, CuttingAnOpenFourLeavesAFour) {
    struct Case {
        int cut_x;
        int five_x;  // the one cell that still completes five
    };
    for (const Case& c : {Case{9, 4}, Case{4, 9}}) {
        SCOPED_TRACE(testing::Message() << "cut at x " << c.cut_x);
        emptyBoard(0, 15);
        for (int x = 5; x <= 8; ++x) makeMove(pos, at(x, 7), 1);
        ASSERT_EQ(pos.threat_counters[pos.ply][0][OPEN_FOUR], 1);
        EXPECT_EQ(cellsWithBits(keyBits(1, FIVE_CELL)), 0) << "an open four records no five cell";
        makeMove(pos, at(c.cut_x, 7), 2);
        EXPECT_EQ(pos.last_move_delta[0][OPEN_FOUR], -1);
        EXPECT_EQ(pos.last_move_delta[0][FOUR], 1);
        EXPECT_EQ(pos.threat_counters[pos.ply][0][FOUR], 1);
        EXPECT_EQ(pos.cell_masks[at(c.five_x, 7)] & keyBits(1, FIVE_CELL), keyBit(1, FIVE_CELL, 0));
        EXPECT_EQ(cellsWithBits(keyBits(1, FIVE_CELL)), 1);
        expectMatchesRecount("open four cut");
    }
}

// Row 7 holds colour 1's stretch x = 3..7 exactly, closed by colour 2 at
// x = 2 and x = 8; colour 1 fills the last gap.
TEST(ThreatBookkeeping, CompletingAFiveTurnsTheFourIntoAFive) {
    for (int gap : {7, 5, 3}) {
        SCOPED_TRACE(testing::Message() << "gap at x " << gap);
        emptyBoard(0, 15);
        makeMove(pos, at(2, 7), 2);
        makeMove(pos, at(8, 7), 2);
        for (int x = 3; x <= 7; ++x)
            if (x != gap) makeMove(pos, at(x, 7), 1);
        ASSERT_EQ(pos.threat_counters[pos.ply][0][FOUR], 1);
        EXPECT_EQ(pos.cell_masks[at(gap, 7)], keyBit(1, FIVE_CELL, 0));
        makeMove(pos, at(gap, 7), 1);
        EXPECT_EQ(pos.last_move_delta[0][FIVE], 1);
        EXPECT_EQ(pos.last_move_delta[0][FOUR], -1);
        EXPECT_EQ(pos.threat_counters[pos.ply][0][FIVE], 1);
        EXPECT_EQ(pos.threat_counters[pos.ply][0][FOUR], 0);
        expectMatchesRecount("five completed");
    }
}

// Six in a row: an overline under the exact rules, a five under free-style;
// under Renju only the colour that moved first is held to the exact rule.
TEST(ThreatBookkeeping, OverlineCountsOnlyWhereTheRuleBindsTheColour) {
    struct Case {
        uint16_t rule;
        Colour first;
        Colour mover;
        int overlines;
        int fives;
    };
    const Case cases[] = {
        {0, 1, 1, 0, 1}, {0, 1, 2, 0, 1}, {1, 1, 1, 1, 0}, {1, 1, 2, 1, 0},
        {4, 1, 1, 1, 0}, {4, 1, 2, 0, 1}, {4, 2, 2, 1, 0}, {4, 2, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << ", first colour " << c.first << ", mover "
                                        << c.mover);
        emptyBoard(c.rule, 15);
        pos.first_colour = c.first;
        makeMove(pos, at(7, 3), opp(c.mover));  // a stone of the other colour off the row
        for (int x : {3, 4, 5, 7, 8}) makeMove(pos, at(x, 7), c.mover);
        makeMove(pos, at(6, 7), c.mover);
        EXPECT_EQ(pos.threat_counters[pos.ply][c.mover - 1][OVERLINE], c.overlines);
        EXPECT_EQ(pos.threat_counters[pos.ply][c.mover - 1][FIVE], c.fives);
        EXPECT_EQ(pos.last_move_delta[c.mover - 1][OVERLINE], c.overlines);
        expectMatchesRecount("six in a row");
    }
}

TEST(ThreatBookkeeping, LineModesOtherThanAddAndRemoveDoNothing) {
    emptyBoard(0, 15);
    for (int x = 5; x <= 8; ++x) makeMove(pos, at(x, 7), 1);
    makeMove(pos, at(9, 7), 2);  // leaves a four with a five cell
    std::memset(pos.last_move_delta, 0, sizeof pos.last_move_delta);
    const uint64_t five_cell = pos.cell_masks[at(4, 7)];
    ASSERT_NE(five_cell, 0u);
    for (int mode : {2, -1, 255}) {
        updateLineFull(pos, at(0, 7), 9, 1, 1, mode);
        updateLineLight(pos, at(0, 7), 9, 1, 1, mode);
    }
    EXPECT_TRUE(deltaIsZero());
    EXPECT_EQ(pos.cell_masks[at(4, 7)], five_cell);
    // The same stretch removed does change both: the calls above could fail.
    updateLineFull(pos, at(0, 7), 9, 1, 1, LINE_REMOVE);
    EXPECT_EQ(pos.last_move_delta[0][FOUR], -1);
    EXPECT_EQ(pos.cell_masks[at(4, 7)], 0u);
}

TEST(ThreatBookkeeping, CounterSumsWrapModulo256) {
    struct Case {
        int8_t src, delta, sum;
    };
    const Case cases[] = {{127, 1, -128}, {-128, -1, 127}, {5, -7, -2}, {0, 0, 0}, {-3, 4, 1}, {100, 100, -56}};
    int8_t src[26], delta[26], dst[26];
    for (int i = 0; i < 26; ++i) {
        const Case& c = cases[i % std::size(cases)];
        src[i] = c.src;
        delta[i] = c.delta;
    }
    sumThreatCounters(dst, src, delta);
    for (int i = 0; i < 26; ++i) EXPECT_EQ(dst[i], cases[i % std::size(cases)].sum) << "byte " << i;
}

// A board of another size only receives the stone: no stretch is read, no
// mask written or logged, and the counters are carried forward unchanged.
TEST(ThreatBookkeeping, UnsupportedSizeOnlyWritesTheBoard) {
    emptyBoard(0, 15);
    resetGame(pos, 0, 10);
    for (int i = 0; i < 2 * PATTERN_KIND_COUNT; ++i) (&pos.threat_counters[0][0][0])[i] = static_cast<int8_t>(i);
    pos.ply = 1;
    updateThreatsFull(pos, 5, 1);
    EXPECT_EQ(pos.board[5], 1);
    EXPECT_EQ(std::memcmp(pos.threat_counters[1], pos.threat_counters[0], sizeof pos.threat_counters[0]), 0);
    EXPECT_TRUE(deltaIsZero());
    EXPECT_EQ(cellsWithBits(~uint64_t{0}), 0);
    EXPECT_EQ(pos.mask_undo_count, 0);
}

}  // namespace
