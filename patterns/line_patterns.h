// Line pattern tables: for every arrangement of one colour's stones on a line
// stretch of 5..20 cells, the patterns it holds and its key cells.
//
// A stretch holds empty cells and stones of one colour only and ends at the
// board edge or at a stone of the other colour; both of its ends count as
// closed (under caro the table may also depend on which of the two each end
// is: see stretch_tables). Its line code has bit i set when position i (from
// the lowest cell) holds a stone. Patterns are written from position 0: "X" a stone, "." empty,
// so ".XXXX." is an open four.
#pragma once

#include <cstddef>

#include "position/types.h"

// The values index the per-colour threat counters; their order is the order
// of strength and must not change.
enum PatternKind : uint16_t {
    OVERLINE = 0,           // six in a row, told apart only under rules 1, 4 and 9
    FIVE = 1,               // five in a row (longer rows too under free-style)
    OPEN_FOUR = 2,          // .XXXX.
    FOUR = 3,               // a four with one five cell
    OPEN_THREE_WIDE = 4,    // ..XXX..
    OPEN_THREE_NARROW = 5,  // a live three in six cells
    CLOSED_THREE = 6,       // three stones in five cells that can only become a four
    OPEN_TWO_WIDE = 7,
    OPEN_TWO_NARROW = 8,
    CLOSED_TWO = 9,
    OPEN_ONE_WIDE = 10,
    OPEN_ONE_NARROW = 11,
    CLOSED_ONE = 12,
};

// Key-cell kinds. In the cell masks of the threat bookkeeping the bit of a key
// cell is 32 * (colour - 1) + 4 * kind + direction.
enum KeyKind : uint16_t {
    FIVE_CELL = 0,           // a stone of the stretch's colour here makes five
    THREE_DEFENCE_CELL = 1,  // a stone of the other colour here stops a live three
    FOUR_CELL = 2,           // a stone here turns a closed three into a four
    THREE_CELL = 3,          // a stone here turns an open two into a live three
};

constexpr int MAX_ENTRY_KINDS = 8;
constexpr int MAX_ENTRY_KEYS = 13;

struct KeyPair {
    uint16_t key_kind;
    uint16_t pos;  // position in the stretch
};

// Kinds in the order found, then {key kind, position} pairs in the order
// found; each list ends at its first 0xFFFF and every later slot is 0xFFFF.
struct LineEntry {
    uint16_t kinds[MAX_ENTRY_KINDS];
    KeyPair keys[MAX_ENTRY_KEYS];
};
static_assert(sizeof(LineEntry) == 34 * sizeof(uint16_t));

struct PatternTemplate {
    uint8_t width;
    uint32_t stones;    // bit j = position j of the window holds a stone
    uint16_t kind;      // PatternKind, or 0xFFFF for "claims stones, records nothing"
    uint32_t consumed;  // the stones a match claims
    uint8_t key_count;
    uint8_t key_pos[4];
};

constexpr int TEMPLATE_COUNT = 73;
constexpr int PASS_COUNT = 23;
extern const PatternTemplate pattern_templates[TEMPLATE_COUNT];

struct WindowRecord {
    uint8_t present;
    uint16_t kind;
    uint32_t consumed;
    uint16_t template_row;
};

// Line tables: line_tables[L] has 2^L entries for L = 5..20 (current rule),
// freestyle_tables[L] 2^L entries for L = 5..15 (always rule 0). Under Renju
// the second player's stretches are looked up in freestyle_tables. The
// tables are allocated when they are first built; a length not allocated
// is null.
extern LineEntry* line_tables[21];
extern LineEntry* freestyle_tables[16];

// What a stretch ends at, below its lowest cell and above its highest: the
// board edge or a stone of the other colour. Bit 0 is set when the stretch
// ends below at a stone, bit 1 when it ends above at one.
enum StretchEnds : uint8_t {
    EDGE_ENDS = 0,    // the whole board line
    STONE_BELOW = 1,  // a stone below, the edge above
    STONE_ABOVE = 2,
    STONE_ENDS = 3,   // stones at both ends
};
constexpr int STRETCH_END_KINDS = 4;

// Caro: 8 (five or more wins) and 9 (exactly five wins), a five blocked at
// both ends by the other colour's stones being no five.
inline constexpr bool isCaroRule(uint16_t rule) { return rule == 8 || rule == 9; }

// Whether a stretch's ends close it for good: it can never hold a five that
// wins, whatever is played in it. Only under caro, where a row of five wins
// unless the other colour's stones stand at both of its ends (the board edge
// is no block), and only for a stretch of five cells between two such
// stones. Inside a stretch of six cells or more a row of five always has a
// cell of the stretch beside it, empty or its own stone (and then the row is
// longer than five), so there the ends never change where a stone wins.
// What they change there is what one stone of the other colour can stop (a
// five that touches a stone at one end is stopped at its other end too):
// see classifyLine.
inline constexpr bool closedForGood(uint16_t rule, int length, unsigned ends) {
    return isCaroRule(rule) && length == 5 && ends == STONE_ENDS;
}

// The table a stretch reads by its ends and length under the rule the line
// tables were last prepared or ensured for: line_tables[length], except
// under caro for the stretches of 5..15 cells, which read tables classified
// by their ends (4 x 4.2 MiB, built when caro is taken up); under caro
// line_tables hold the base rule's classification (free-style for 8, exact
// five for 9), which stretches of 16 cells and more, on 20 x 20, read
// whatever their ends (the bookkeeping classifies those with a stone within
// three cells of a stone end itself). The other rules need not look here.
extern const LineEntry* stretch_tables[STRETCH_END_KINDS][21];

// Points stretch_tables at line_tables as they are now for rule, building
// the caro tables first under caro. The builders below do it themselves; a
// harness that moves line_tables on its own calls it after.
void pointStretchTables(uint16_t rule);

// The ends of a stretch from line position first, of length cells, on a
// line whose last position is last. A stretch holds no stone of the other
// colour and is as long as it can be: an end off the edge is a stone.
inline constexpr unsigned stretchEnds(int first, int length, int last) {
    return unsigned{first > 0} | unsigned{first + length - 1 < last} << 1;
}

void buildWindowTables();
// The classification of a stretch under rule with the given ends. Caro
// classifies as free-style (8) or exact five (9), but a stretch its ends
// close for good holds no pattern at all, and what one stone can stop is
// told apart: an open four or two fours that one stone stops are one four,
// blocked on the cells that stop it, a live three whose four one stone
// stops is none, and a live three's defence cells are every cell where a
// stone leaves it no four that cannot be stopped.
void classifyLine(LineEntry& entry, uint32_t code, int length, uint16_t rule, unsigned ends = EDGE_ENDS);
// True when no exact-five pattern can match anywhere in the code: it is then
// classified the same under every rule, and a rule change leaves its entry.
bool classifiedAlikeUnderEveryRule(uint32_t code, int length);
void buildFreestyleTables();
void buildLineTables(uint16_t rule, int max_length);

// The same tables as the builders above produce, built only where the
// classification held now differs from the one asked for (a repeated START
// or an equivalent rule code then costs nothing). ensureLineTables under
// Renju ensures the free-style set as well.
void ensureFreestyleTables();
void ensureLineTables(uint16_t rule, int max_length);

// What a board of board_size cells a side needs and nothing more: lengths
// up to board_size of the rule's set and, on 15 x 15 where Renju may follow,
// the free-style set; the memory of other lengths goes back to the system.
// For START and a rule change, never during a search. Builds run on a burst
// of threads (position/thread_burst.h); the tables come out the same
// whatever the number of threads.
void prepareLineTables(uint16_t rule, int board_size);

// With keep set, prepareLineTables gives no memory back: a harness that runs
// many matches of both sizes in one process then builds each length once.
void keepBuiltTables(bool keep);

// Memory the line tables hold now.
size_t lineTableBytes();

// Rule codes 1 (exact five), 4 (Renju) and 9 (caro, exact five) tell
// overlines apart.
inline constexpr bool isExactRule(uint16_t rule) { return rule == 1 || rule == 4 || rule == 9; }
