// Pattern templates, classification passes and the line table builders.
//
// The classifier: 23 passes run in a fixed order, each sliding a window of its
// width over the stretch from position 0 upwards. A window matches when its
// stones equal a template of the pass and none of its positions holds a stone
// that an earlier match claimed. A match records its key cells and its kind,
// then claims its stones, so no two matches share a stone. Leaving aside the
// exact-five passes, the order runs from the strongest pattern to the weakest
// (five, open four, fours, live threes, closed threes, twos, single stones)
// and within one strength from the widest window to the narrowest; the order
// is what makes the classification.
#include "patterns/line_patterns.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "position/page_memory.h"
#include "position/thread_burst.h"

namespace {

constexpr uint16_t NO_KIND = 0xFFFF;

// One template as it is read: the window, its kind, the stones a match claims
// (nullptr: all of them) and the key positions inside the window.
struct TemplateText {
    const char* stones;
    uint16_t kind;
    const char* consumed;
    uint8_t key_count;
    uint8_t keys[4];
};

// Rows 61..68 leave unclaimed the stones that only show that a further stone
// would make six; rows 69..72 are fours whose only completion makes six, which
// claim their stones and record nothing.
constexpr TemplateText kTemplateText[TEMPLATE_COUNT] = {
    {"XXXXXX", OVERLINE, nullptr, 0, {}},                 // 0
    {"XXXXX", FIVE, nullptr, 0, {}},                      // 1
    {".XXXX.", OPEN_FOUR, nullptr, 0, {}},                // 2
    {"XXX.X.XXX", FOUR, nullptr, 2, {3, 5}},              // 3
    {"XX.XX.XX", FOUR, nullptr, 2, {2, 5}},               // 4
    {"X.XXX.X", FOUR, nullptr, 2, {1, 5}},                // 5
    {"XXXX.", FOUR, nullptr, 1, {4}},                     // 6
    {"XXX.X", FOUR, nullptr, 1, {3}},                     // 7
    {"XX.XX", FOUR, nullptr, 1, {2}},                     // 8
    {"X.XXX", FOUR, nullptr, 1, {1}},                     // 9
    {".XXXX", FOUR, nullptr, 1, {0}},                     // 10
    {"..XXX..", OPEN_THREE_WIDE, nullptr, 2, {1, 5}},     // 11
    {".XXX..", OPEN_THREE_NARROW, nullptr, 3, {0, 4, 5}}, // 12
    {".XX.X.", OPEN_THREE_NARROW, nullptr, 3, {0, 3, 5}}, // 13
    {".X.XX.", OPEN_THREE_NARROW, nullptr, 3, {0, 2, 5}}, // 14
    {"..XXX.", OPEN_THREE_NARROW, nullptr, 3, {0, 1, 5}}, // 15
    {"XXX..", CLOSED_THREE, nullptr, 2, {3, 4}},          // 16
    {"XX.X.", CLOSED_THREE, nullptr, 2, {2, 4}},          // 17
    {"X.XX.", CLOSED_THREE, nullptr, 2, {1, 4}},          // 18
    {".XXX.", CLOSED_THREE, nullptr, 2, {0, 4}},          // 19
    {"XX..X", CLOSED_THREE, nullptr, 2, {2, 3}},          // 20
    {"X.X.X", CLOSED_THREE, nullptr, 2, {1, 3}},          // 21
    {".XX.X", CLOSED_THREE, nullptr, 2, {0, 3}},          // 22
    {"X..XX", CLOSED_THREE, nullptr, 2, {1, 2}},          // 23
    {".X.XX", CLOSED_THREE, nullptr, 2, {0, 2}},          // 24
    {"..XXX", CLOSED_THREE, nullptr, 2, {0, 1}},          // 25
    {"...XX...", OPEN_TWO_WIDE, nullptr, 4, {1, 2, 5, 6}},// 26
    {"..XX...", OPEN_TWO_WIDE, nullptr, 3, {1, 4, 5}},    // 27
    {"..X.X..", OPEN_TWO_WIDE, nullptr, 3, {1, 3, 5}},    // 28
    {"...XX..", OPEN_TWO_WIDE, nullptr, 3, {1, 2, 5}},    // 29
    {".XX...", OPEN_TWO_NARROW, nullptr, 2, {3, 4}},      // 30
    {".X.X..", OPEN_TWO_NARROW, nullptr, 2, {2, 4}},      // 31
    {"..XX..", OPEN_TWO_NARROW, nullptr, 2, {1, 4}},      // 32
    {".X..X.", OPEN_TWO_NARROW, nullptr, 2, {2, 3}},      // 33
    {"..X.X.", OPEN_TWO_NARROW, nullptr, 2, {1, 3}},      // 34
    {"...XX.", OPEN_TWO_NARROW, nullptr, 2, {1, 2}},      // 35
    {"XX...", CLOSED_TWO, nullptr, 0, {}},                // 36
    {"X.X..", CLOSED_TWO, nullptr, 0, {}},                // 37
    {".XX..", CLOSED_TWO, nullptr, 0, {}},                // 38
    {"X..X.", CLOSED_TWO, nullptr, 0, {}},                // 39
    {".X.X.", CLOSED_TWO, nullptr, 0, {}},                // 40
    {"..XX.", CLOSED_TWO, nullptr, 0, {}},                // 41
    {"X...X", CLOSED_TWO, nullptr, 0, {}},                // 42
    {".X..X", CLOSED_TWO, nullptr, 0, {}},                // 43
    {"..X.X", CLOSED_TWO, nullptr, 0, {}},                // 44
    {"...XX", CLOSED_TWO, nullptr, 0, {}},                // 45
    {"....X....", OPEN_ONE_WIDE, nullptr, 0, {}},         // 46
    {"...X....", OPEN_ONE_WIDE, nullptr, 0, {}},          // 47
    {"....X...", OPEN_ONE_WIDE, nullptr, 0, {}},          // 48
    {"..X....", OPEN_ONE_WIDE, nullptr, 0, {}},           // 49
    {"...X...", OPEN_ONE_WIDE, nullptr, 0, {}},           // 50
    {"....X..", OPEN_ONE_WIDE, nullptr, 0, {}},           // 51
    {".X....", OPEN_ONE_NARROW, nullptr, 0, {}},          // 52
    {"..X...", OPEN_ONE_NARROW, nullptr, 0, {}},          // 53
    {"...X..", OPEN_ONE_NARROW, nullptr, 0, {}},          // 54
    {"....X.", OPEN_ONE_NARROW, nullptr, 0, {}},          // 55
    {"X....", CLOSED_ONE, nullptr, 0, {}},                // 56
    {".X...", CLOSED_ONE, nullptr, 0, {}},                // 57
    {"..X..", CLOSED_ONE, nullptr, 0, {}},                // 58
    {"...X.", CLOSED_ONE, nullptr, 0, {}},                // 59
    {"....X", CLOSED_ONE, nullptr, 0, {}},                // 60
    {"X.XXXX.", FOUR, "..XXXX.", 1, {6}},                 // 61
    {".XXXX.X", FOUR, ".XXXX..", 1, {0}},                 // 62
    {"XX.XXX..", CLOSED_THREE, "...XXX..", 2, {6, 7}},    // 63
    {"..XXX.XX", CLOSED_THREE, "..XXX...", 2, {0, 1}},    // 64
    {"X.XX.X.", CLOSED_THREE, "..XX.X.", 2, {4, 6}},      // 65
    {"X.X.XX.", CLOSED_THREE, "..X.XX.", 2, {3, 6}},      // 66
    {".XX.X.X", CLOSED_THREE, ".XX.X..", 2, {0, 3}},      // 67
    {".X.XX.X", CLOSED_THREE, ".X.XX..", 2, {0, 2}},      // 68
    {"XXXX.X", NO_KIND, nullptr, 0, {}},                  // 69
    {"XXX.XX", NO_KIND, nullptr, 0, {}},                  // 70
    {"XX.XXX", NO_KIND, nullptr, 0, {}},                  // 71
    {"X.XXXX", NO_KIND, nullptr, 0, {}},                  // 72
};

constexpr uint8_t textWidth(const char* s) {
    uint8_t n = 0;
    while (s[n]) ++n;
    return n;
}

constexpr uint32_t textBits(const char* s) {
    uint32_t bits = 0;
    for (int j = 0; s[j]; ++j)
        if (s[j] == 'X') bits |= 1u << j;
    return bits;
}

struct TemplateTable {
    PatternTemplate rows[TEMPLATE_COUNT];
};

constexpr TemplateTable makeTemplates() {
    TemplateTable t{};
    for (int r = 0; r < TEMPLATE_COUNT; ++r) {
        const TemplateText& text = kTemplateText[r];
        PatternTemplate& row = t.rows[r];
        row.width = textWidth(text.stones);
        row.stones = textBits(text.stones);
        row.kind = text.kind;
        row.consumed = text.consumed ? textBits(text.consumed) : row.stones;
        row.key_count = text.key_count;
        for (int k = 0; k < 4; ++k) row.key_pos[k] = text.keys[k];
    }
    return t;
}

constexpr TemplateTable kTemplates = makeTemplates();

struct Pass {
    bool exact_only;      // runs only under rules 1 and 4
    uint8_t width;
    uint8_t first_row;    // template rows first_row..last_row
    uint8_t last_row;
    uint16_t key_kind;
    uint8_t keys_per_match;
    uint8_t kind_times;   // how often a match stores its kind (0, 1 or 2)
};

constexpr uint16_t NO_KEY = 0xFFFF;

constexpr Pass kPasses[PASS_COUNT] = {
    {true, 6, 0, 0, NO_KEY, 0, 1},                   // 1  overline
    {false, 5, 1, 1, NO_KEY, 0, 1},                  // 2  five
    {true, 8, 63, 64, FOUR_CELL, 2, 1},              // 3  three next to a stone that would make six
    {true, 7, 61, 62, FIVE_CELL, 1, 1},              // 4  four with one end making six
    {true, 6, 69, 72, NO_KEY, 0, 0},                 // 5  four whose only five is a six
    {false, 6, 2, 2, NO_KEY, 0, 1},                  // 6  open four
    {false, 9, 3, 3, FIVE_CELL, 2, 2},               // 7  one-line double fours
    {false, 8, 4, 4, FIVE_CELL, 2, 2},               // 8
    {false, 7, 5, 5, FIVE_CELL, 2, 2},               // 9
    {false, 5, 6, 10, FIVE_CELL, 1, 1},              // 10 fours
    {true, 7, 65, 68, FOUR_CELL, 2, 1},              // 11 threes that cannot grow towards a stone
    {false, 7, 11, 11, THREE_DEFENCE_CELL, 2, 1},    // 12 wide open three
    {false, 6, 12, 15, THREE_DEFENCE_CELL, 3, 1},    // 13 narrow open threes
    {false, 5, 16, 25, FOUR_CELL, 2, 1},             // 14 closed threes
    {false, 8, 26, 26, THREE_CELL, 4, 1},            // 15 open twos
    {false, 7, 27, 29, THREE_CELL, 3, 1},            // 16
    {false, 6, 30, 35, THREE_CELL, 2, 1},            // 17
    {false, 5, 36, 45, NO_KEY, 0, 1},                // 18 closed twos
    {false, 9, 46, 46, NO_KEY, 0, 1},                // 19 single stones
    {false, 8, 47, 48, NO_KEY, 0, 1},                // 20
    {false, 7, 49, 51, NO_KEY, 0, 1},                // 21
    {false, 6, 52, 55, NO_KEY, 0, 1},                // 22
    {false, 5, 56, 60, NO_KEY, 0, 1},                // 23
};

// The 23 window tables, one region of window_storage each.
constexpr int windowStorageSize() {
    int total = 0;
    for (const Pass& p : kPasses) total += 1 << p.width;
    return total;
}
static_assert(windowStorageSize() == 3360);

WindowRecord window_storage[windowStorageSize()];
WindowRecord* window_tables[PASS_COUNT];

// Line table storage, allocated by board size: lengths 5..15 (all a 15 x 15
// board has) in one block, 16..20 in another, length L at entry
// tableOffset(L) of its block.
constexpr size_t tableOffset(int length) { return (size_t{1} << length) - 32; }
constexpr int SHORT_MAX = 15;
constexpr size_t SHORT_ENTRIES = tableOffset(SHORT_MAX + 1);
constexpr size_t LONG_ENTRIES = tableOffset(21) - SHORT_ENTRIES;

struct TableBlock {
    LineEntry* entries;
    size_t count;
};
TableBlock line_short, line_long, freestyle_short;
bool keep_built_tables = false;

// What each length of each table set holds now: 0 nothing, 1 free-style, 2 exact five.
uint8_t line_held[21];
uint8_t freestyle_held[16];

}  // namespace

const PatternTemplate pattern_templates[TEMPLATE_COUNT] = {
#define ROW(i) kTemplates.rows[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),
    ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19),
    ROW(20), ROW(21), ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29),
    ROW(30), ROW(31), ROW(32), ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39),
    ROW(40), ROW(41), ROW(42), ROW(43), ROW(44), ROW(45), ROW(46), ROW(47), ROW(48), ROW(49),
    ROW(50), ROW(51), ROW(52), ROW(53), ROW(54), ROW(55), ROW(56), ROW(57), ROW(58), ROW(59),
    ROW(60), ROW(61), ROW(62), ROW(63), ROW(64), ROW(65), ROW(66), ROW(67), ROW(68), ROW(69),
    ROW(70), ROW(71), ROW(72),
#undef ROW
};

LineEntry* line_tables[21];
LineEntry* freestyle_tables[16];
const LineEntry* stretch_tables[STRETCH_END_KINDS][21];

void buildWindowTables() {
    std::memset(window_storage, 0, sizeof window_storage);
    int offset = 0;
    for (int p = 0; p < PASS_COUNT; ++p) {
        window_tables[p] = window_storage + offset;
        offset += 1 << kPasses[p].width;
        for (int r = kPasses[p].first_row; r <= kPasses[p].last_row; ++r) {
            const PatternTemplate& t = pattern_templates[r];
            window_tables[p][t.stones] = {1, t.kind, t.consumed, static_cast<uint16_t>(r)};
        }
    }
}

namespace {

// Bit u of the result is set when the window at u holds exactly the stones
// of template Row (stones[j] / gaps[j]: bit u set when position u + j holds a
// stone / is empty). The template is a compile-time constant, so this is a
// straight run of ANDs.
template <int Row>
inline uint32_t templateMatches(const uint32_t* stones, const uint32_t* gaps) {
    constexpr PatternTemplate t = kTemplates.rows[Row];
    uint32_t m = ~0u;
    [&]<int... J>(std::integer_sequence<int, J...>) {
        ((m &= ((t.stones >> J) & 1) ? stones[J] : gaps[J]), ...);
    }(std::make_integer_sequence<int, t.width>{});
    return m;
}

template <int First, int... R>
inline uint32_t passMatches(const uint32_t* stones, const uint32_t* gaps, std::integer_sequence<int, R...>) {
    return (templateMatches<First + R>(stones, gaps) | ...);
}

struct ClassifyState {
    uint32_t code;
    int length;
    uint32_t claimed;
    int nk, np;
    const uint32_t* stones;
    const uint32_t* gaps;
};

// One pass: its windows are matched all at once, bit-parallel over the
// window positions; the matches are then taken in increasing position, each
// one closing the later windows that overlap the stones it claims. This is
// exactly the window-by-window scan, without the scan.
template <int P>
inline void runPass(LineEntry& entry, ClassifyState& s) {
    constexpr Pass pass = kPasses[P];
    constexpr int w = pass.width;
    if (s.length < w) return;
    uint32_t open_windows = (1u << (s.length - w + 1)) - 1;
    for (int j = 0; j < w; ++j) open_windows &= ~(s.claimed >> j);
    if (open_windows == 0) return;
    uint32_t any = open_windows & passMatches<pass.first_row>(
        s.stones, s.gaps, std::make_integer_sequence<int, pass.last_row - pass.first_row + 1>{});
    while (any) {
        const int u = std::countr_zero(any);
        // Which template matched: the window table of the pass knows.
        const WindowRecord& record = window_tables[P][(s.code >> u) & ((1u << w) - 1)];
        const PatternTemplate& tpl = pattern_templates[record.template_row];
        for (int k = 0; k < pass.keys_per_match; ++k) {
            if (s.np >= MAX_ENTRY_KEYS) break;
            entry.keys[s.np].key_kind = pass.key_kind;
            entry.keys[s.np].pos = static_cast<uint16_t>(tpl.key_pos[k] + u);
            ++s.np;
        }
        for (int k = 0; k < pass.kind_times && s.nk < MAX_ENTRY_KINDS; ++k) entry.kinds[s.nk++] = tpl.kind;
        const uint32_t newly_claimed = tpl.consumed << u;
        s.claimed |= newly_claimed;
        uint32_t blocked = 1u << u;
        for (int j = 0; j < w; ++j) blocked |= newly_claimed >> j;
        any &= ~blocked;
    }
}

template <int... P>
inline void runPasses(LineEntry& entry, ClassifyState& s, bool exact, std::integer_sequence<int, P...>) {
    // Every template holds a stone and a match needs all its stones
    // unclaimed: once every stone is claimed no later pass can match.
    ((((kPasses[P].exact_only && !exact) || (s.code & ~s.claimed) == 0) ? void() : runPass<P>(entry, s)), ...);
}

// Whether any window of the code holds the stones of a template of an
// exact-five pass, claims aside. Where none does, those passes match nothing
// and claim nothing, so the code classifies the same under every rule.
template <int P>
inline bool exactPassCanMatch(const uint32_t* stones, const uint32_t* gaps, int length) {
    constexpr Pass pass = kPasses[P];
    if constexpr (!pass.exact_only) {
        return false;
    } else {
        constexpr int w = pass.width;
        if (length < w) return false;
        const uint32_t windows = (1u << (length - w + 1)) - 1;
        return (windows & passMatches<pass.first_row>(
                              stones, gaps, std::make_integer_sequence<int, pass.last_row - pass.first_row + 1>{})) != 0;
    }
}

template <int... P>
inline bool anyExactPassCanMatch(const uint32_t* stones, const uint32_t* gaps, int length,
                                 std::integer_sequence<int, P...>) {
    return (exactPassCanMatch<P>(stones, gaps, length) || ...);
}

}  // namespace

bool classifiedAlikeUnderEveryRule(uint32_t code, int length) {
    uint32_t stones[9], gaps[9];
    for (int j = 0; j < 9; ++j) {
        stones[j] = code >> j;
        gaps[j] = ~code >> j;
    }
    return !anyExactPassCanMatch(stones, gaps, length, std::make_integer_sequence<int, PASS_COUNT>{});
}

// ---------------------------------------------------------------------------
// Caro next to the other colour's stones. A row of five that touches a stone
// of the other colour at one end is stopped as well by a stone at its other
// end. So where a pattern reaches an end of its stretch that is such a stone,
// one stone can stop what it could not stop elsewhere:
// - an open four .XXXX. there, or two fours whose fives one stone stops (a
//   one-line double four X.XXX.X there, XXXX..XXXX against a stone), is one
//   four, blocked on the cells where one stone stops every five;
// - a live three is defended also where a stone would leave its open four
//   stoppable: its defence cells are found by trying each cell of its
//   window and the one beside it on either side;
// - a live three whose open four would be such a four is no live three: the
//   match is passed over without claiming its stones, so that the stones go
//   to whatever they make instead (a narrow three, for a wide three with one
//   open four left; a closed three), unless the stretch is left with no live
//   three where a stone still makes a four that no stone stops.
// The scan is classifyLine's, window by window, pass by pass, with the same
// claims; only those matches are recorded for what they are under caro.

namespace {

struct CaroStretch {
    uint32_t code;
    int length;
    bool exact;  // rule 9
    bool stone_below, stone_above;
};

// The cells of a stretch of length cells (stones on the cells of stones,
// ending at a stone below and above as the flags say) where a stone makes a
// winning row: five or more (exactly five under rule 9), not blocked at both
// ends by stones.
uint32_t winningCells(uint32_t stones, int length, bool below, bool above, bool exact) {
    uint32_t cells = 0;
    for (int p = 0; p < length; ++p) {
        if (stones >> p & 1) continue;
        int lo = p, hi = p;
        while (lo > 0 && (stones >> (lo - 1) & 1)) --lo;
        while (hi + 1 < length && (stones >> (hi + 1) & 1)) ++hi;
        const int count = hi - lo + 1;
        if (count < 5 || (exact && count > 5)) continue;
        if (count > 5 || !(lo == 0 && below && hi == length - 1 && above)) cells |= 1u << p;
    }
    return cells;
}

// The empty cells where a stone of the other colour leaves the stretch, with
// stones on the cells of stones, no winning cell: the stone splits it in
// two, each piece ending at it.
// With first_only, the lowest such cell alone.
uint32_t stoppingCells(uint32_t stones, const CaroStretch& s, bool first_only = false) {
    uint32_t cells = 0;
    for (int d = 0; d < s.length; ++d) {
        if (stones >> d & 1) continue;
        if (winningCells(stones & ((1u << d) - 1), d, s.stone_below, true, s.exact) == 0 &&
            winningCells(stones >> (d + 1), s.length - 1 - d, true, s.stone_above, s.exact) == 0) {
            cells |= 1u << d;
            if (first_only) break;
        }
    }
    return cells;
}

// A four that no single stone of the other colour stops.
bool straightFour(uint32_t stones, const CaroStretch& s) {
    return winningCells(stones, s.length, s.stone_below, s.stone_above, s.exact) != 0 &&
           stoppingCells(stones, s, true) == 0;
}

// Whether a stone somewhere in the stretch makes a straight four.
bool makesStraightFour(const CaroStretch& s) {
    for (int p = 0; p < s.length; ++p)
        if (!(s.code >> p & 1) && straightFour(s.code | 1u << p, s)) return true;
    return false;
}

struct CaroDraft {
    LineEntry& entry;
    int nk = 0, np = 0;
    void kind(uint16_t k) {
        if (nk < MAX_ENTRY_KINDS) entry.kinds[nk++] = k;
    }
    void key(uint16_t key_kind, int pos) {
        if (np < MAX_ENTRY_KEYS) entry.keys[np++] = {key_kind, static_cast<uint16_t>(pos)};
    }
};

// Whether the live three of template tpl at window u still makes a four that
// no stone stops: a narrow three on the one empty cell inside its window, a
// wide three on both of its inner cells (with one of them left it is a
// narrow three, which the next pass finds).
bool threatensStraightFour(const CaroStretch& s, const PatternTemplate& tpl, int u) {
    if (tpl.kind == OPEN_THREE_WIDE)
        return straightFour(s.code | 1u << (u + 1), s) && straightFour(s.code | 1u << (u + 5), s);
    const uint32_t inner = ~s.code & (0xFu << (u + 1));
    return straightFour(s.code | inner, s);
}

// Records the match of template tpl of pass p at window u, as classifyLine
// does.
void recordMatch(CaroDraft& d, int p, int u, const PatternTemplate& tpl) {
    const Pass& pass = kPasses[p];
    for (int k = 0; k < pass.keys_per_match; ++k) d.key(pass.key_kind, tpl.key_pos[k] + u);
    for (int k = 0; k < pass.kind_times; ++k) d.kind(tpl.kind);
}

// An entry that reads "cannot be stopped" (an open four, or two fours) where
// one stone stops every five is one four, blocked on the stopping cells: its
// four kinds become one FOUR where the first stood, its five cells the
// stopping cells where the first five cell stood.
void oneStoppableFour(LineEntry& entry, const CaroStretch& s) {
    LineEntry old = entry;
    std::memset(&entry, 0xFF, sizeof entry);
    CaroDraft d{entry};
    bool four = false, cells = false;
    for (int k = 0; k < MAX_ENTRY_KINDS && old.kinds[k] != NO_KIND; ++k) {
        const bool is_four = old.kinds[k] == FOUR || old.kinds[k] == OPEN_FOUR;
        if (is_four && !four) d.kind(FOUR);
        if (!is_four) d.kind(old.kinds[k]);
        four = four || is_four;
    }
    const uint32_t stops = stoppingCells(s.code, s);
    for (int k = 0; k < MAX_ENTRY_KEYS && old.keys[k].key_kind != NO_KIND; ++k) {
        const bool five = old.keys[k].key_kind == FIVE_CELL;
        if (five && !cells)
            for (uint32_t c = stops; c; c &= c - 1) d.key(FIVE_CELL, std::countr_zero(c));
        if (!five) d.key(old.keys[k].key_kind, old.keys[k].pos);
        cells = cells || five;
    }
    if (!cells)  // an open four records no five cell
        for (uint32_t c = stops; c; c &= c - 1) d.key(FIVE_CELL, std::countr_zero(c));
}

// The defence cells of a live three on the window [u, u + width): the
// cells of the window and the one beside it on either side where a stone of
// the other colour leaves no cell of the window that makes a straight four
// (in its piece of the stretch, which ends at that stone). Under caro they
// are more than the base rule's: a stone beside an open four leaves it
// stoppable, so the cells beside the three's open fours defend too.
uint32_t threeDefences(const CaroStretch& s, int u, int width) {
    uint32_t cells = 0;
    for (int c = u - 1; c <= u + width; ++c) {
        if (c < 0 || c >= s.length || (s.code >> c & 1)) continue;
        const CaroStretch below{s.code & ((1u << c) - 1), c, s.exact, s.stone_below, true};
        const CaroStretch above{s.code >> (c + 1), s.length - c - 1, s.exact, true, s.stone_above};
        bool live = false;
        for (int q = u; q < u + width && !live; ++q) {
            if (q == c || (s.code >> q & 1)) continue;
            live = q < c ? straightFour(below.code | 1u << q, below) : straightFour(above.code | 1u << (q - c - 1), above);
        }
        if (!live) cells |= 1u << c;
    }
    return cells;
}

// The scan. With keep_dead_threes, live threes whose own open fours one
// stone stops are recorded all the same.
int scanCaroStretch(LineEntry& entry, const CaroStretch& s, bool keep_dead_threes) {
    std::memset(&entry, 0xFF, sizeof entry);
    CaroDraft d{entry};
    uint32_t claimed = 0;
    int threes = 0;
    for (int p = 0; p < PASS_COUNT && (s.code & ~claimed) != 0; ++p) {
        const Pass& pass = kPasses[p];
        if (pass.exact_only && !s.exact) continue;
        const uint32_t mask = (1u << pass.width) - 1;
        for (int u = 0; u + pass.width <= s.length; ++u) {
            const WindowRecord& record = window_tables[p][(s.code >> u) & mask];
            if (!record.present || ((claimed >> u) & mask) != 0) continue;
            const PatternTemplate& tpl = pattern_templates[record.template_row];
            const bool three = tpl.kind == OPEN_THREE_WIDE || tpl.kind == OPEN_THREE_NARROW;
            if (three && !threatensStraightFour(s, tpl, u) && (tpl.kind == OPEN_THREE_WIDE || !keep_dead_threes))
                continue;
            if (three) {
                d.kind(tpl.kind);
                for (uint32_t c = threeDefences(s, u, pass.width); c; c &= c - 1)
                    d.key(THREE_DEFENCE_CELL, std::countr_zero(c));
                ++threes;
            } else {
                recordMatch(d, p, u, tpl);
            }
            claimed |= tpl.consumed << u;
        }
    }
    int count[CLOSED_ONE + 1] = {};
    for (int k = 0; k < d.nk; ++k) ++count[entry.kinds[k]];
    if ((count[OPEN_FOUR] > 0 || count[FOUR] >= 2) && !straightFour(s.code, s)) oneStoppableFour(entry, s);
    return threes;
}

// A stretch whose threes all lose their open fours to one stone may still
// hold a cell that makes a straight four with stones no template of them
// takes in (a three and a stone beyond it that make a double four): then it
// keeps the threes the base rule sees, as the base rule's tables do.
void classifyCaroStretch(LineEntry& entry, const CaroStretch& s) {
    if (scanCaroStretch(entry, s, false) == 0 && makesStraightFour(s)) scanCaroStretch(entry, s, true);
}

}  // namespace

void classifyLine(LineEntry& entry, uint32_t code, int length, uint16_t rule, unsigned ends) {
    std::memset(&entry, 0xFF, sizeof entry);
    if (closedForGood(rule, length, ends)) return;
    if (isCaroRule(rule))
        return classifyCaroStretch(entry, {code, length, rule == 9, (ends & STONE_BELOW) != 0, (ends & STONE_ABOVE) != 0});
    uint32_t stones[9], gaps[9];
    for (int j = 0; j < 9; ++j) {
        stones[j] = code >> j;
        gaps[j] = ~code >> j;
    }
    ClassifyState s = {code, length, 0, 0, 0, stones, gaps};
    runPasses(entry, s, isExactRule(rule), std::make_integer_sequence<int, PASS_COUNT>{});
}

// ---------------------------------------------------------------------------
// The table build classifies codes of 12 cells and more in blocks of 16 that
// differ only in their lowest 4 cells. Which windows hold a template does not
// depend on claims, so it is found before the claims are run, from a table
// of the windows at 0..3 (which read only cells 0..11) for each of the 4096
// arrangements of 12 cells: the windows from position 4 up read no cell of
// the low 4 and are looked up once a block, 4 cells at a time, and those at
// 0..3 once a code. What is left per code is the claim scan over the passes
// that hold a window, with every match's record worked out beforehand. It is
// the scan of classifyLine, pass for pass and window for window, so the
// entries are the same bytes. Shorter codes (4064 of them) take classifyLine
// itself.

namespace {

constexpr int LOW_CELLS = 4;             // the block: codes alike above cell 3
constexpr int LOW_READ = LOW_CELLS + 8;  // cells the windows at 0..3 read
constexpr uint32_t LOW_MASK = (1u << LOW_CELLS) - 1;

// Windows of each pass (bit u: the window at u) that hold a template of it,
// and the passes with any such window.
struct PassWindows {
    uint32_t windows[PASS_COUNT];
    uint32_t passes;
};

// The windows at 0..3 for each arrangement of cells 0..11.
struct LowWindows {
    uint8_t windows[PASS_COUNT];
    uint32_t passes;
};
LowWindows low_windows[1 << LOW_READ];

// What one match records and claims, from the window's own position: its
// kind, its key cells, the stones it claims and the windows of its pass it
// closes (those that overlap a claimed stone, itself included).
struct MatchRecord {
    uint16_t kind;
    uint32_t consumed;
    uint32_t closes;
    uint32_t keys[4];  // KeyPair bytes: the pass's key kind, then the position
};
MatchRecord match_storage[windowStorageSize()];
MatchRecord* match_records[PASS_COUNT];

// A key pair as the 4 bytes an entry holds: adding keyBytes(0, u) moves it
// u cells up.
constexpr uint32_t keyBytes(uint16_t key_kind, uint32_t pos) { return key_kind | pos << 16; }
static_assert(sizeof(KeyPair) == 4 && offsetof(KeyPair, pos) == 2);

struct LengthLimits {
    uint32_t windows[PASS_COUNT];  // the windows of each pass that fit in the stretch
};

LengthLimits limitsFor(int length) {
    LengthLimits limits;
    for (int p = 0; p < PASS_COUNT; ++p) limits.windows[p] = (1u << (length - kPasses[p].width + 1)) - 1;
    return limits;
}

// The windows at 4k + u of a code are the windows at u of its cells from 4k
// on (a code has at most 20 cells). From position 8 up they change every 256
// codes, from 4 up every 16: the block's windows are the upper ones and a
// lookup.
void upperWindows(uint32_t (&upper)[PASS_COUNT], uint32_t code) {
    const LowWindows& at_8 = low_windows[(code >> 8) & ((1u << LOW_READ) - 1)];
    const LowWindows& at_12 = low_windows[(code >> 12) & ((1u << LOW_READ) - 1)];
    const LowWindows& at_16 = low_windows[(code >> 16) & ((1u << LOW_READ) - 1)];
    for (int p = 0; p < PASS_COUNT; ++p)
        upper[p] = uint32_t{at_8.windows[p]} << 8 | uint32_t{at_12.windows[p]} << 12 | uint32_t{at_16.windows[p]} << 16;
}

void blockWindows(PassWindows& w, const uint32_t (&upper)[PASS_COUNT], uint32_t code, const LengthLimits& limits) {
    static_assert(LOW_CELLS == 4);
    const LowWindows& at_4 = low_windows[(code >> 4) & ((1u << LOW_READ) - 1)];
    w.passes = 0;
    for (int p = 0; p < PASS_COUNT; ++p) {
        w.windows[p] = (upper[p] | uint32_t{at_4.windows[p]} << 4) & limits.windows[p];
        w.passes |= static_cast<uint32_t>(w.windows[p] != 0) << p;
    }
}

void buildBlockTables() {
    for (int p = 0; p < PASS_COUNT; ++p) {
        const Pass& pass = kPasses[p];
        match_records[p] = match_storage + (window_tables[p] - window_storage);
        for (uint32_t bits = 0; bits < (1u << pass.width); ++bits) {
            const WindowRecord& record = window_tables[p][bits];
            if (!record.present) continue;
            const PatternTemplate& tpl = pattern_templates[record.template_row];
            MatchRecord& m = match_records[p][bits];
            m.kind = tpl.kind;
            m.consumed = tpl.consumed;
            m.closes = 0;
            for (int j = 0; j < pass.width; ++j) m.closes |= tpl.consumed >> j;
            for (int k = 0; k < 4; ++k) m.keys[k] = keyBytes(pass.key_kind, tpl.key_pos[k]);
        }
    }
    // The window at u of cells is the window at u - 1 of cells >> 1, which
    // comes earlier: only the window at 0 is looked up.
    for (uint32_t cells = 0; cells < (1u << LOW_READ); ++cells) {
        LowWindows& low = low_windows[cells];
        const LowWindows& up = low_windows[cells >> 1];
        low.passes = 0;
        for (int p = 0; p < PASS_COUNT; ++p) {
            const uint32_t at_0 = window_tables[p][cells & ((1u << kPasses[p].width) - 1)].present;
            low.windows[p] = static_cast<uint8_t>(((up.windows[p] << 1) | at_0) & LOW_MASK);
            if (low.windows[p]) low.passes |= 1u << p;
        }
    }
}

// The entry being written, with room after each list for what a match may
// write past its end: a match writes its kind and key cells unconditionally
// and only the counts stop at the caps.
struct EntryDraft {
    uint16_t kinds[MAX_ENTRY_KINDS + 2];
    uint32_t keys[MAX_ENTRY_KEYS + 4];
};

struct ScanState {
    uint32_t code;
    uint32_t claimed;
    uint32_t spread;  // claimed | claimed >> 1 | claimed >> 2 | claimed >> 3
    int nk, np;
    bool exact_matched;
    EntryDraft draft;
};

void startScan(ScanState& s, uint32_t code) {
    s.code = code;
    s.claimed = s.spread = 0;
    s.nk = s.np = 0;
    s.exact_matched = false;
    std::memset(&s.draft, 0xFF, sizeof s.draft);
}

// The windows of pass P that hold a template and overlap no claimed stone:
// claimed spread over the pass's width.
template <int P>
inline uint32_t openWindows(const ScanState& s, uint32_t windows) {
    constexpr int w = kPasses[P].width;
    const uint32_t eight = s.spread | s.spread >> 4;
    return windows & ~(w <= 8 ? s.spread | s.spread >> (w - 4) : eight | eight >> (w - 8));
}

// One pass of classifyLine's scan over the windows that hold a template of
// it; true once every stone is claimed, when no later pass can match.
template <int P>
inline bool scanPass(ScanState& s, uint32_t windows) {
    constexpr Pass pass = kPasses[P];
    uint32_t open = openWindows<P>(s, windows);
    if (open == 0) return false;
    do {
        const int u = std::countr_zero(open);
        const MatchRecord& m = match_records[P][(s.code >> u) & ((1u << pass.width) - 1)];
        const uint32_t shift = keyBytes(0, u);
        for (int k = 0; k < pass.keys_per_match; ++k) s.draft.keys[s.np + k] = m.keys[k] + shift;
        s.np = s.np + pass.keys_per_match < MAX_ENTRY_KEYS ? s.np + pass.keys_per_match : MAX_ENTRY_KEYS;
        for (int k = 0; k < pass.kind_times; ++k) s.draft.kinds[s.nk + k] = m.kind;
        s.nk = s.nk + pass.kind_times < MAX_ENTRY_KINDS ? s.nk + pass.kind_times : MAX_ENTRY_KINDS;
        s.claimed |= m.consumed << u;
        open &= ~(m.closes << u);
    } while (open);
    if (pass.exact_only) s.exact_matched = true;
    const uint32_t two = s.claimed | s.claimed >> 1;
    s.spread = two | two >> 2;
    return (s.code & ~s.claimed) == 0;
}

// What a scan finds besides the entry. With PROBE it finds whether an
// exact-five pass matches in the exact scan of the code. Where none does,
// the exact-five passes match nothing and claim nothing, and the code
// classifies the same under every rule. Up to the first exact-five match
// the scans of both rule classes are one, so a free-style scan only asks,
// at each exact-five pass, whether it would match there.
enum ScanMode { PLAIN, PROBE };

// The passes of the rule class in order, while any stone is unclaimed.
template <bool Exact, ScanMode Mode, int P>
inline bool scanStep(ScanState& s, uint32_t passes, const PassWindows& block, const LowWindows& low) {
    // A pass of four templates or more holds a window in most codes: testing
    // whether it does would cost more mispredicted branches than it saves.
    constexpr bool common = kPasses[P].last_row - kPasses[P].first_row >= 3;
    const bool present = common || (passes >> P & 1);
    if constexpr (kPasses[P].exact_only && !Exact) {
        if (Mode != PLAIN && (passes >> P & 1) && openWindows<P>(s, block.windows[P] | low.windows[P]) != 0)
            s.exact_matched = true;
    } else {
        return present && scanPass<P>(s, block.windows[P] | low.windows[P]);
    }
    return false;
}

template <bool Exact, ScanMode Mode, int... P>
inline void scanPasses(ScanState& s, const PassWindows& block, const LowWindows& low,
                       std::integer_sequence<int, P...>) {
    const uint32_t passes = block.passes | low.passes;
    (scanStep<Exact, Mode, P>(s, passes, block, low) || ...);
}

template <bool Exact, ScanMode Mode>
inline void scanCode(ScanState& s, uint32_t code, const PassWindows& block) {
    startScan(s, code);
    scanPasses<Exact, Mode>(s, block, low_windows[code & ((1u << LOW_READ) - 1)],
                            std::make_integer_sequence<int, PASS_COUNT>{});
}

void writeEntry(LineEntry& entry, const ScanState& s) {
    std::memcpy(entry.kinds, s.draft.kinds, sizeof entry.kinds);
    std::memcpy(entry.keys, s.draft.keys, sizeof entry.keys);
}

// A build writes each entry to its table and, where the other table set
// needs the same length under the same classification, to that one too.
struct TablePair {
    LineEntry* table;
    LineEntry* twin;  // or nullptr
};

inline void writeEntry(const TablePair& to, uint32_t code, const ScanState& s) {
    writeEntry(to.table[code], s);
    if (to.twin) writeEntry(to.twin[code], s);
}

// For every code of 12 cells and more, whether it classifies differently
// under the two rule classes (an exact-five pass matches in its exact
// scan): bit code of length L's 2^L bits, which start at bit 2^L. Any build
// of a length finds them on the way, and they hold for good: a later rule
// change writes those codes and reads no other.
uint64_t differ_words[(size_t{1} << 21) / 64];
bool differ_known[21];

uint64_t* differWords(int length) { return differ_words + (size_t{1} << length) / 64; }

// The windows of the block a thread is in, found again when it moves to
// another.
struct BlockCursor {
    LengthLimits limits;
    uint32_t block_code;  // the block's first code, or NO_BLOCK
    uint32_t upper_code;  // code >> 8 of the upper windows' codes
    uint32_t upper[PASS_COUNT];
    PassWindows windows;
};

constexpr uint32_t NO_BLOCK = ~0u;

BlockCursor startCursor(int length) {
    BlockCursor c{};
    c.limits = limitsFor(length);
    c.block_code = c.upper_code = NO_BLOCK;
    return c;
}

inline void enterBlock(BlockCursor& c, uint32_t code) {
    const uint32_t block = code & ~LOW_MASK;
    if (block == c.block_code) return;
    if (block >> 8 != c.upper_code) {
        upperWindows(c.upper, block);
        c.upper_code = block >> 8;
    }
    blockWindows(c.windows, c.upper, block, c.limits);
    c.block_code = block;
}

// Every code [lo, hi) of a length, and which of them differ between the
// rule classes. A thread writes whole words of differ_words: the threads
// take chunks of a multiple of 64 codes, and the jobs come longest first,
// so that a job of 12 cells or more starts at a multiple of 4096.
template <bool Exact>
void buildCodes(const TablePair& to, int length, uint32_t lo, uint32_t hi) {
    BlockCursor c = startCursor(length);
    uint64_t* const words = differWords(length);
    uint64_t word = 0;
    for (uint32_t code = lo; code < hi; ++code) {
        enterBlock(c, code);
        ScanState s;
        scanCode<Exact, PROBE>(s, code, c.windows);
        writeEntry(to, code, s);
        word |= uint64_t{s.exact_matched} << (code & 63);
        if ((code & 63) == 63) {
            words[code >> 6] = word;
            word = 0;
        }
    }
}

// A rule change over codes [lo, hi), the entries holding the other rule
// class: the codes that differ alone are written.
template <bool Exact>
void changeCodes(LineEntry* table, int length, uint32_t lo, uint32_t hi) {
    BlockCursor c = startCursor(length);
    const uint64_t* const words = differWords(length);
    for (uint32_t w = lo >> 6; w < hi >> 6; ++w)
        for (uint64_t bits = words[w]; bits; bits &= bits - 1) {
            const uint32_t code = w << 6 | std::countr_zero(bits);
            enterBlock(c, code);
            ScanState s;
            scanCode<Exact, PLAIN>(s, code, c.windows);
            writeEntry(table[code], s);
        }
}

}  // namespace

namespace {

uint8_t heldClass(uint16_t rule) { return isExactRule(rule) ? 2 : 1; }

// Gives a table block the memory it needs, or back; on a failed allocation
// the block stays empty and its lengths unbuilt.
void provide(TableBlock& block, size_t count) {
    if (block.entries) return;
    block.entries = static_cast<LineEntry*>(allocatePages(count * sizeof(LineEntry)));
    if (block.entries) block.count = count;
}

void release(TableBlock& block) {
    freePages(block.entries, block.count * sizeof(LineEntry));
    block = {nullptr, 0};
}

// Points the per-length tables into the blocks; an absent block leaves its
// lengths null and held by nothing.
void pointTables() {
    for (int length = 5; length <= 20; ++length) {
        LineEntry* table = nullptr;
        if (length <= SHORT_MAX && line_short.entries) table = line_short.entries + tableOffset(length);
        if (length > SHORT_MAX && line_long.entries) table = line_long.entries + (tableOffset(length) - SHORT_ENTRIES);
        line_tables[length] = table;
        if (!table) line_held[length] = 0;
    }
    for (int length = 5; length <= SHORT_MAX; ++length) {
        freestyle_tables[length] = freestyle_short.entries ? freestyle_short.entries + tableOffset(length) : nullptr;
        if (!freestyle_tables[length]) freestyle_held[length] = 0;
    }
}

// One table length to build: every code of tables[length] under rule (and
// of twin, a length of the other set that needs the same entries), or, when
// the table holds the other rule class (a rule change), only the codes that
// the exact-five passes can classify differently.
struct BuildJob {
    LineEntry* table;
    LineEntry* twin;
    int length;
    uint16_t rule;
    bool rule_change;
};

// A length of one set that is a copy of the same length of the other set.
struct CopyJob {
    LineEntry* to;
    const LineEntry* from;
    int length;
};

struct BuildPlan {
    BuildJob jobs[32];
    int count;
    uint64_t entries;  // codes over all jobs
    CopyJob copies[16];
    int copy_count;
};

// A rule change where the codes that differ are not known (never so after
// a build of the length, but cheap to be sure of) builds the length whole.
void addJob(BuildPlan& plan, LineEntry* table, int length, uint16_t rule, bool rule_change = false) {
    rule_change = rule_change && (length < LOW_READ || differ_known[length]);
    plan.jobs[plan.count++] = {table, nullptr, length, rule, rule_change};
    plan.entries += uint64_t{1} << length;
}

template <bool Exact>
void classifyBlocks(const BuildJob& job, uint32_t lo, uint32_t hi) {
    if (job.rule_change)
        changeCodes<Exact>(job.table, job.length, lo, hi);
    else
        buildCodes<Exact>({job.table, job.twin}, job.length, lo, hi);
}

// Classifies codes [begin, end) of the plan, numbered job after job.
void classifySpan(const BuildPlan& plan, uint64_t begin, uint64_t end) {
    uint64_t first = 0;  // number of the first code of job j
    for (int j = 0; j < plan.count && first < end; ++j) {
        const BuildJob& job = plan.jobs[j];
        const uint64_t codes = uint64_t{1} << job.length;
        const uint64_t lo = begin > first ? begin - first : 0;
        const uint64_t hi = end - first < codes ? end - first : codes;
        if (job.length >= LOW_READ) {
            const uint32_t from = static_cast<uint32_t>(lo), to = static_cast<uint32_t>(hi);
            if (isExactRule(job.rule))
                classifyBlocks<true>(job, from, to);
            else
                classifyBlocks<false>(job, from, to);
        } else {
            for (uint64_t code = lo; code < hi; ++code) {
                const uint32_t c = static_cast<uint32_t>(code);
                if (job.rule_change && classifiedAlikeUnderEveryRule(c, job.length)) continue;
                classifyLine(job.table[code], c, job.length, job.rule);
                if (job.twin) job.twin[code] = job.table[code];
            }
        }
        first += codes;
    }
}

// Below this many codes a thread costs more to start than it saves.
constexpr uint64_t CODES_PER_THREAD = 1u << 13;
// The threads take the codes in chunks of this many, numbered job after
// job, each thread the next chunk not yet taken: a thread that the system
// runs less (a loaded machine) takes fewer, and none waits for the slowest
// share. A chunk holds whole blocks.
constexpr uint64_t CODES_PER_CHUNK = 1u << 13;
static_assert(CODES_PER_CHUNK % 64 == 0 && CODES_PER_CHUNK % (1u << LOW_CELLS) == 0);

struct PlanShares {
    const BuildPlan* plan;
    int count;
    std::atomic<uint64_t> next_chunk;
};

void classifyShare(int, void* context) {
    PlanShares& s = *static_cast<PlanShares*>(context);
    const uint64_t n = s.plan->entries;
    for (;;) {
        const uint64_t begin = s.next_chunk.fetch_add(1, std::memory_order_relaxed) * CODES_PER_CHUNK;
        if (begin >= n) return;
        classifySpan(*s.plan, begin, begin + CODES_PER_CHUNK < n ? begin + CODES_PER_CHUNK : n);
    }
}

// The plan on a burst of threads over disjoint chunks of codes, then its copies.
// Every code is classified by the same function whichever thread takes it,
// so the tables come out the same as from one thread.
void runPlan(const BuildPlan& plan) {
    buildWindowTables();
    static bool block_tables_built = false;
    if (plan.count > 0 && !block_tables_built) {
        buildBlockTables();
        block_tables_built = true;
    }
    if (plan.count > 0) {
        const uint64_t useful = plan.entries / CODES_PER_THREAD + 1;
        const int threads = burstThreads();
        PlanShares shares = {&plan, useful < static_cast<uint64_t>(threads) ? static_cast<int>(useful) : threads, {0}};
        runBurst(shares.count, classifyShare, &shares);
    }
    for (int j = 0; j < plan.count; ++j)
        if (plan.jobs[j].length >= LOW_READ) differ_known[plan.jobs[j].length] = true;
    for (int c = 0; c < plan.copy_count; ++c) {
        const CopyJob& copy = plan.copies[c];
        std::memcpy(copy.to, copy.from, (size_t{1} << copy.length) * sizeof(LineEntry));
    }
}

// Plans the lengths that differ from what is asked for: with lines, the line
// tables up to max_length under rule; with freestyle, the free-style set. A
// free-style length that the other set holds is copied from it, and one
// that it is about to hold is written by the same build, rather than
// classified again: the same codes through the same classifier give the
// same bytes.
void planTables(BuildPlan& plan, bool lines, uint16_t rule, int max_length, bool freestyle) {
    if (lines) provide(line_short, SHORT_ENTRIES);
    if (lines && max_length > SHORT_MAX) provide(line_long, LONG_ENTRIES);
    if (freestyle) provide(freestyle_short, SHORT_ENTRIES);
    pointTables();
    const uint8_t line_class = heldClass(rule);
    for (int length = 20; length >= 5; --length) {
        LineEntry* const line = line_tables[length];
        LineEntry* const free_style = length <= SHORT_MAX ? freestyle_tables[length] : nullptr;
        const bool line_needed = lines && length <= max_length && line && line_held[length] != line_class;
        const bool free_needed = freestyle && free_style && freestyle_held[length] != 1;
        BuildJob* line_job = nullptr;
        if (line_needed) {
            if (line_class == 1 && !free_needed && free_style && freestyle_held[length] == 1) {
                plan.copies[plan.copy_count++] = {line, free_style, length};
            } else {
                addJob(plan, line, length, rule, line_held[length] != 0);
                line_job = &plan.jobs[plan.count - 1];
            }
            line_held[length] = line_class;
        }
        if (free_needed) {
            // A full free-style build of the line length writes both; a line
            // length held already is copied.
            if (line_job && line_class == 1 && !line_job->rule_change)
                line_job->twin = free_style;
            else if (line && line_held[length] == 1)
                plan.copies[plan.copy_count++] = {free_style, line, length};
            else
                addJob(plan, free_style, length, 0);
            freestyle_held[length] = 1;
        }
    }
}

}  // namespace

namespace {

// The rule line_tables are built for: caro's base rule under caro (the
// caro tables below hold what differs).
uint16_t lineRule(uint16_t rule) { return rule == 8 ? 0 : rule == 9 ? 1 : rule; }

// Under caro the stretches by end kind, lengths 5..15 as in line_short,
// classified when caro is taken up. Stretches of 16 cells and more (20 x 20
// only) read the line tables whatever their ends.
TableBlock caro_ends[STRETCH_END_KINDS];
uint16_t caro_built_rule = 0;  // the caro rule caro_ends hold, 0 for none
uint16_t stretch_rule = 0;

struct CaroShares {
    uint16_t rule;
    std::atomic<int> next;  // the next (end kind, length) job: 4 x 11 of them
};

void classifyCaroShare(int, void* context) {
    CaroShares& c = *static_cast<CaroShares*>(context);
    for (int job; (job = c.next.fetch_add(1, std::memory_order_relaxed)) < STRETCH_END_KINDS * (SHORT_MAX - 4);) {
        const unsigned ends = static_cast<unsigned>(job % STRETCH_END_KINDS);
        const int length = SHORT_MAX - job / STRETCH_END_KINDS;  // longest first
        LineEntry* table = caro_ends[ends].entries + tableOffset(length);
        for (uint32_t code = 0; code < (1u << length); ++code) classifyLine(table[code], code, length, c.rule, ends);
    }
}

void buildCaroTables(uint16_t rule) {
    for (TableBlock& block : caro_ends) provide(block, SHORT_ENTRIES);
    for (const TableBlock& block : caro_ends)
        if (!block.entries) return;
    if (caro_built_rule == rule) return;
    buildWindowTables();
    CaroShares shares{rule, {0}};
    runBurst(burstThreads(), classifyCaroShare, &shares);
    caro_built_rule = rule;
}

void releaseCaroTables() {
    for (TableBlock& block : caro_ends) release(block);
    caro_built_rule = 0;
}

}  // namespace

// Points stretch_tables at the line tables as they are now and, under caro,
// the stretches of 5..15 cells at the caro tables.
void pointStretchTables(uint16_t rule) {
    stretch_rule = rule;
    if (isCaroRule(rule)) buildCaroTables(rule);
    const bool caro = isCaroRule(rule) && caro_built_rule == rule;
    for (unsigned ends = 0; ends < STRETCH_END_KINDS; ++ends)
        for (int length = 0; length <= 20; ++length) {
            const bool own = caro && length >= 5 && length <= SHORT_MAX;
            stretch_tables[ends][length] = own ? caro_ends[ends].entries + tableOffset(length) : line_tables[length];
        }
}

void ensureFreestyleTables() {
    BuildPlan plan{};
    planTables(plan, false, 0, 0, true);
    runPlan(plan);
    pointStretchTables(stretch_rule);
}

void ensureLineTables(uint16_t rule, int max_length) {
    BuildPlan plan{};
    // Renju reads the second player's stretches from the free-style set.
    planTables(plan, true, lineRule(rule), max_length, rule == 4);
    runPlan(plan);
    pointStretchTables(rule);
}

void prepareLineTables(uint16_t rule, int board_size) {
    // Free-style stretches are looked up only under Renju, which is played on
    // 15 x 15 alone; a 15 x 15 board has no stretch longer than 15 cells.
    const bool short_board = board_size <= SHORT_MAX;
    if (!keep_built_tables) release(short_board ? line_long : freestyle_short);
    if (!keep_built_tables && !isCaroRule(rule)) releaseCaroTables();
    BuildPlan plan{};
    planTables(plan, true, lineRule(rule), board_size, short_board);
    runPlan(plan);
    pointStretchTables(rule);
}

void keepBuiltTables(bool keep) { keep_built_tables = keep; }

size_t lineTableBytes() {
    size_t entries = line_short.count + line_long.count + freestyle_short.count;
    for (const TableBlock& block : caro_ends) entries += block.count;
    return entries * sizeof(LineEntry);
}

// The builders proper: forget what the tables hold, then build.
void buildFreestyleTables() {
    std::memset(freestyle_held, 0, sizeof freestyle_held);
    ensureFreestyleTables();
}

void buildLineTables(uint16_t rule, int max_length) {
    for (int length = 5; length <= max_length && length <= 20; ++length) line_held[length] = 0;
    ensureLineTables(rule, max_length);
}
