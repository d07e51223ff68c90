// The recount walks the board by (x, y) coordinates, not through the engine's
// line coordinate tables, the line stones or the stretch records, so that it
// is a second way of knowing what the bookkeeping holds.
#include "tests/support/recount.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "patterns/line_patterns.h"
#include "patterns/threat_bookkeeping.h"
#include "tests/support/game_position.h"

namespace {

// Rebuilds from the board what the engine keeps move by move, then reports where pos differs.
// recountPosition cuts board lines into stretches and hands them to countStretch, which records
// spans and adds the kinds and keys of the entry that tableEntry picks. positionMatchesRecount
// sets this Recount against pos, while the stone lists and candidates are checked straight against
// the board. Mismatches gather in a Differences, whose summary expectMatchesRecount turns into a
// test failure.
constexpr int DX[4] = {1, 0, 1, -1};
// With these signs a step raises the cell number by 1, n, n + 1 or n - 1, so a line walked forward
// begins at its lowest cell, the one that indexes line_stones.
constexpr int DY[4] = {0, 1, 1, 1};

bool onBoard(int n, int x, int y) { return x >= 0 && x < n && y >= 0 && y < n; }

// One board line, from its lowest cell up.
struct BoardLineCells {
    int length;
    Cell cells[20];
};

// The lines of direction d: a cell starts a line when the step back from it
// leaves the board. Returns how many lines were written to lines.
int boardLines(int n, int d, BoardLineCells* lines) {
    int count = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // For the anti-diagonal the step back is (x + 1, y - 1), so lines start along y = 0
            // and x = n - 1: at n = 15 that is 15 + 15 - 1 = 29 lines, corner lines of one cell
            // included.
            if (onBoard(n, x - DX[d], y - DY[d])) continue;
            BoardLineCells& line = lines[count++];
            line.length = 0;
            for (int cx = x, cy = y; onBoard(n, cx, cy); cx += DX[d], cy += DY[d])
                line.cells[line.length++] = static_cast<Cell>(cx + cy * n);
        }
    return count;
}

// The table the engine must read a stretch of colour from; nullptr when no
// table has that length. Under caro the stretch's ends, as the board shows
// them (a stone of the other colour beside it, or the edge), choose the table.
// Under caro a stretch of 16 cells or more whose stones come within three
// cells of an end stone is classified by the classifier itself.
const LineEntry* tableEntry(Colour colour, int length, uint32_t code, unsigned ends) {
    // Under rule 4 the two colours read different tables: this branch serves the second player,
    // and the first player's stretches go on to the choices below.
    if (pos.rule == 4 && colour != pos.first_colour)
        return length <= 15 ? &freestyle_tables[length][code] : nullptr;
    if (length > 20) return nullptr;
    // Static so that the returned pointer outlives the call. The next stretch classified here
    // overwrites it, so a caller must finish with one entry before asking for another, as
    // countStretch does.
    static LineEntry classified;
    // The lower test looks at positions 0 to 2; the upper one, at length 16, shifts by 13 and
    // looks at positions 13 to 15. The caller passes no length below 5, so the shift stays
    // positive.
    const bool near_end = ((ends & STONE_BELOW) && (code & 7u)) || ((ends & STONE_ABOVE) && (code >> (length - 3) & 7u));
    if (isCaroRule(pos.rule) && length > 15 && near_end) {
        classifyLine(classified, code, length, pos.rule, ends);
        return &classified;
    }
    if (isCaroRule(pos.rule)) return &stretch_tables[ends][length][code];
    return &line_tables[length][code];
}

// Expects first..last to be a maximal run without a stone of the other colour. The span is
// recorded before the length test, so a stretch too short for a five still has its extent but adds
// nothing to counters or masks.
void countStretch(Recount& out, const BoardLineCells& line, int first, int last, int d, Colour colour) {
    for (int i = first; i <= last; ++i) out.spans[line.cells[i]][d][colour - 1] = {line.cells[first], line.cells[last]};
    const int length = last - first + 1;
    if (length < 5) return;
    uint32_t code = 0;
    for (int i = first; i <= last; ++i)
        if (pos.board[line.cells[i]] == colour) code |= 1u << (i - first);
    const auto stoneAt = [&](int i) { return i >= 0 && i < line.length && pos.board[line.cells[i]] == opp(colour); };
    // Bit 0 tells of a stone beside first, bit 1 of one beside last: a stone only past last gives
    // 2. Past the edge stoneAt is false, so an edge leaves its bit at 0.
    const unsigned ends = unsigned{stoneAt(first - 1)} | unsigned{stoneAt(last + 1)} << 1;
    const LineEntry* entry = tableEntry(colour, length, code, ends);
    if (!entry) return;
    // The kinds end at the first NONE16, or at the array's end when the entry is full; the keys
    // below follow the same rule.
    for (int k = 0; k < MAX_ENTRY_KINDS && entry->kinds[k] != NONE16; ++k) {
        int8_t& counter = out.counters[colour - 1][entry->kinds[k]];
        // Going through uint8_t makes the count wrap: 127 becomes -128, and -1 (255) becomes 0.
        counter = static_cast<int8_t>(static_cast<uint8_t>(counter) + 1);
    }
    // A key's pos counts from the start of the stretch, hence first is added. Each colour has 32
    // bits and each key kind four, one per direction: colour 2, key kind 3, direction 2 sets bit
    // 32 + 12 + 2 = 46. A key kind of 8 or more would spill out of its colour's half.
    for (int k = 0; k < MAX_ENTRY_KEYS && entry->keys[k].key_kind != NONE16; ++k)
        out.masks[line.cells[first + entry->keys[k].pos]] |= uint64_t{1}
                                                             << (32 * (colour - 1) + 4 * entry->keys[k].key_kind + d);
}

// Walks a list as the engine does, with a bound on the steps; false when the
// walk does not end at LIST_END, revisits a cell or disagrees with the count
// or the flags.
bool listIsSound(const CellList& list) {
    int visited = 0;
    bool seen[MAX_CELLS] = {};
    Cell c = list.nodes[NO_CELL].next;
    while (c != LIST_END) {
        // The range test must come first, because it guards the indexing that follows. The seen
        // test ends the walk on a list that loops back.
        if (c >= MAX_CELLS || seen[c] || !list.nodes[c].in_list || ++visited > MAX_CELLS) return false;
        seen[c] = true;
        c = list.nodes[c].next;
    }
    int flagged = 0;
    // Counts flags apart from the links, so a cell flagged but not linked is found: 5 flags with 4
    // cells reached fails whatever count says.
    for (int i = 0; i < MAX_CELLS; ++i) flagged += list.nodes[i].in_list != 0;
    return visited == list.count && flagged == list.count;
}

// Collects difference lines, keeping the first few.
struct Differences {
    std::string text;
    int count = 0;
    // The format attribute counts the hidden this as argument 1, so format is 2 and the values
    // start at 3.
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // Counting goes on after the text is full, so the summary can tell how many were dropped:
        // 15 differences keep 12 lines and end with 3 more.
        if (++count > 12) return;
        char line[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
        text += '\n';
    }
    std::string summary() const {
        return count > 12 ? text + "... and " + std::to_string(count - 12) + " more\n" : text;
    }
};

const char* const kDirectionName[4] = {"horizontal", "vertical", "diagonal", "anti-diagonal"};

// The engine's stretch through every cell that holds no stone of the other
// colour, as read from its line stones.
void compareSpans(const Recount& r, Differences& diff) {
    const int n = pos.size;
    for (int cell = 0; cell < n * n; ++cell)
        for (int d = 0; d < 4; ++d)
            for (int a = 0; a < 2; ++a) {
                // No stretch of this colour covers such a cell, so the recount holds only zeros
                // there and a comparison would mean nothing.
                if (pos.board[cell] == opp(static_cast<Colour>(a + 1))) continue;
                const LineSpan have = lineSpan(pos, static_cast<Cell>(cell), d, static_cast<Colour>(a + 1));
                const LineSpan want = r.spans[cell][d][a];
                if (have.lo != want.lo || have.hi != want.hi)
                    diff.add("span of cell %d (%d,%d) %s colour %d: engine %d..%d, recount %d..%d", cell, cell % n,
                             cell / n, kDirectionName[d], a + 1, have.lo, have.hi, want.lo, want.hi);
            }
}

void compareCandidates(Differences& diff) {
    const int n = pos.size;
    const CellList& list = pos.candidates;
    // Membership is compared only once the list itself holds together.
    if (!listIsSound(list)) return diff.add("candidates of slot %d: links, flags and count disagree", pos.ply);
    for (int cell = 0; cell < MAX_CELLS; ++cell) {
        // A candidate is an empty cell one or two steps from a stone along one of the four
        // directions: with a lone stone on (7,7), (9,9) qualifies and (9,8) does not. Cells past n
        // * n stay false, so listing one is a difference.
        bool near = false;
        if (cell < n * n && pos.board[cell] == 0)
            for (int d = 0; d < 4 && !near; ++d)
                for (int k = -2; k <= 2 && !near; ++k) {
                    const int x = cell % n + k * DX[d], y = cell / n + k * DY[d];
                    near = k != 0 && onBoard(n, x, y) && pos.board[x + y * n] != 0;
                }
        if (near != contains(list, static_cast<Cell>(cell)))
            diff.add("candidates of slot %d: cell %d %s", pos.ply, cell,
                     near ? "missing" : "listed but not an empty cell near a stone");
    }
}

void compareStoneLists(Differences& diff) {
    const int n = pos.size;
    int stones = 0;
    for (int cell = 0; cell < MAX_CELLS; ++cell) {
        const bool occupied = pos.board[cell] != 0;
        stones += occupied;
        // Cells beyond the board must stay 0, since the loop runs to MAX_CELLS whatever the board
        // size.
        if (occupied && (cell >= n * n || pos.board[cell] > 2))
            diff.add("board cell %d holds %d", cell, pos.board[cell]);
        if (occupied != contains(pos.played, static_cast<Cell>(cell)))
            diff.add("played %s cell %d", occupied ? "lacks occupied" : "lists empty", cell);
    }
    // Each ply stands for one stone, so the three numbers must agree.
    if (stones != pos.ply || pos.played.count != pos.ply)
        diff.add("ply %d, stones on the board %d, played count %d", pos.ply, stones, pos.played.count);
    if (!listIsSound(pos.played)) diff.add("played: links, flags and count disagree");
    for (int k = 0; k < 2; ++k) {
        if (!listIsSound(pos.threat_stones[k])) diff.add("threat_stones of colour %d: links disagree", k + 1);
        // This check runs one way: a listed cell must hold a stone of its colour, but a stone that
        // is not listed is not reported.
        for (int cell = 0; cell < MAX_CELLS; ++cell)
            if (contains(pos.threat_stones[k], static_cast<Cell>(cell)) && pos.board[cell] != k + 1)
                diff.add("threat_stones of colour %d lists cell %d holding %d", k + 1, cell, pos.board[cell]);
    }
}

}  // namespace

const char* patternKindName(int kind) {
    // The kind is the index, so the names must stand in the order of the PatternKind values.
    static const char* const names[PATTERN_KIND_COUNT] = {
        "OVERLINE",          "FIVE",          "OPEN_FOUR",       "FOUR",           "OPEN_THREE_WIDE",
        "OPEN_THREE_NARROW", "CLOSED_THREE",  "OPEN_TWO_WIDE",   "OPEN_TWO_NARROW", "CLOSED_TWO",
        "OPEN_ONE_WIDE",     "OPEN_ONE_NARROW", "CLOSED_ONE"};
    return kind >= 0 && kind < PATTERN_KIND_COUNT ? names[kind] : "?";
}

void recountPosition(Recount& out) {
    // The fields below are built up by XOR, OR and increments, so they must start from zero.
    std::memset(&out, 0, sizeof out);
    const int n = pos.size;
    for (int cell = 0; cell < n * n; ++cell)
        if (pos.board[cell] == 1 || pos.board[cell] == 2) out.hash ^= ZobristKeys[pos.board[cell]][cell];
    // A diagonal direction has 2n - 1 lines, 39 on a board of size 20, so 40 places are enough.
    BoardLineCells lines[2 * 20];
    for (int d = 0; d < 4; ++d) {
        const int line_count = boardLines(n, d, lines);
        for (int l = 0; l < line_count; ++l) {
            const BoardLineCells& line = lines[l];
            // Each line is cut once per colour, because an empty cell can belong to a stretch of
            // both.
            for (Colour colour = 1; colour <= 2; ++colour) {
                uint32_t& bits = out.line_stones[colour - 1][d][line.cells[0]];
                for (int i = 0; i < line.length; ++i)
                    if (pos.board[line.cells[i]] == colour) bits |= 1u << i;
                // On a line of 15 with one stone of colour 2 at position 6, colour 1 gets the
                // stretches 0..5 and 7..14, and colour 2 gets 0..14 whole.
                for (int first = 0; first < line.length;) {
                    if (pos.board[line.cells[first]] == opp(colour)) {
                        ++first;
                        continue;
                    }
                    int last = first;
                    while (last + 1 < line.length && pos.board[line.cells[last + 1]] != opp(colour)) ++last;
                    countStretch(out, line, first, last, d, colour);
                    first = last + 1;
                }
            }
        }
    }
}

bool positionMatchesRecount(std::string* why, RecountScope scope) {
    static Recount r;  // large; one comparison at a time
    recountPosition(r);
    Differences diff;
    if (pos.size != 15 && pos.size != 20) diff.add("board size %d is not 15 or 20", pos.size);
    if (pos.hash != r.hash)
        diff.add("hash %016llx, recount %016llx", static_cast<unsigned long long>(pos.hash),
                 static_cast<unsigned long long>(r.hash));
    compareStoneLists(diff);
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < PATTERN_KIND_COUNT; ++k)
            if (pos.threat_counters[pos.ply][a][k] != r.counters[a][k])
                diff.add("counter %s of colour %d in slot %d: engine %d, recount %d", patternKindName(k), a + 1,
                         pos.ply, pos.threat_counters[pos.ply][a][k], r.counters[a][k]);
    for (int a = 0; a < 2; ++a)
        for (int d = 0; d < 4; ++d)
            for (int line = 0; line < MAX_CELLS; ++line)
                if (pos.line_stones[a][d][line] != r.line_stones[a][d][line])
                    diff.add("line_stones colour %d %s line %d: engine %x, recount %x", a + 1, kDirectionName[d],
                             line, pos.line_stones[a][d][line], r.line_stones[a][d][line]);
    if (scope == RECOUNT_FULL) {
        for (int cell = 0; cell < MAX_CELLS; ++cell)
            if (pos.cell_masks[cell] != r.masks[cell])
                diff.add("mask of cell %d in slot %d: engine %016llx, recount %016llx", cell, pos.ply,
                         static_cast<unsigned long long>(pos.cell_masks[cell]),
                         static_cast<unsigned long long>(r.masks[cell]));
        compareCandidates(diff);
    }
    compareSpans(r, diff);
    // Written on a match as well, which leaves the caller's string empty.
    if (why) *why = diff.summary();
    return diff.count == 0;
}

bool expectMatchesRecount(const char* context, RecountScope scope) {
    std::string why;
    if (positionMatchesRecount(&why, scope)) return true;
    ADD_FAILURE() << context << ": the position differs from its recount\n" << why;
    return false;
}
