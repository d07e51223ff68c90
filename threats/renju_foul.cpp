// isRenjuFoul and listRenjuFouls.
//
// A stone of the first colour ("black") on cell m, tested in this order:
//   1. an exact five in any direction: never a foul;
//   2. six or more in a row in any direction: a foul;
//   3. two or more fours: a foul. A four is a cell that makes an exact five
//      together with m. A line holds at most one such cell on each side of m;
//      two cells five apart are the two ends of one straight four .XXXX.
//      (one four), two nearer ones (X.XXX.X, XX.XX.XX) are two fours;
//   4. two or more threes: a foul. A three is a line without a four where a
//      further stone next to m's row makes a straight four (four in a row,
//      both ends empty, each end an exact five) and that stone is no foul
//      itself, tested with m on the board. A line is one three at most.
#include "threats/renju_foul.h"

#include <cstdint>

namespace {

constexpr uint8_t EMPTY = 0;
constexpr uint8_t BLACK = 1;
constexpr uint8_t BLOCKED = 2;  // a stone of the other colour, or off the board

// The board with a one-cell frame of BLOCKED around it, so that every walk
// along a line stops at the edge without a bounds test. Padded index:
// (y + 1) * stride + x + 1 with stride = size + 1, so the column of index
// 0 mod stride is the frame on the left of one row and the right of the row
// above.
constexpr int MAX_PADDED = (20 + 2) * (20 + 1) + 1;

struct FoulBoard {
    uint8_t cell[MAX_PADDED];
    int stride;
    int step[4];  // along a row, a column, the diagonal, the anti-diagonal
};

int paddedIndex(const FoulBoard& b, Cell cell, int size) { return (cell / size + 1) * b.stride + cell % size + 1; }

void copyBoard(const Position& pos, FoulBoard& b) {
    const int size = pos.size;
    b.stride = size + 1;
    b.step[0] = 1;
    b.step[1] = b.stride;
    b.step[2] = b.stride + 1;
    b.step[3] = b.stride - 1;
    for (uint8_t& c : b.cell) c = BLOCKED;
    for (int e = 0; e < size * size; ++e) {
        const uint16_t stone = pos.board[e];
        b.cell[paddedIndex(b, static_cast<Cell>(e), size)] =
            stone == 0 ? EMPTY : stone == pos.first_colour ? BLACK : BLOCKED;
    }
}

int blacksFrom(const FoulBoard& b, int p, int s) {
    int n = 0;
    while (b.cell[p] == BLACK) ++n, p += s;
    return n;
}

// One direction through a black stone m: its row of blacks runs between the
// cells lo and hi (exclusive), and the blacks right beyond them.
struct LineView {
    int run;        // blacks in m's row, m included
    int lo, hi;     // the cells just outside that row
    int beyond_lo;  // blacks past lo (0 unless lo is empty)
    int beyond_hi;
};

LineView viewLine(const FoulBoard& b, int m, int s) {
    LineView v;
    const int back = blacksFrom(b, m - s, -s), ahead = blacksFrom(b, m + s, s);
    v.run = back + 1 + ahead;
    v.lo = m - (back + 1) * s;
    v.hi = m + (ahead + 1) * s;
    v.beyond_lo = b.cell[v.lo] == EMPTY ? blacksFrom(b, v.lo - s, -s) : 0;
    v.beyond_hi = b.cell[v.hi] == EMPTY ? blacksFrom(b, v.hi + s, s) : 0;
    return v;
}

int foursOn(const FoulBoard& b, const LineView& v) {
    const bool at_lo = b.cell[v.lo] == EMPTY && v.run + 1 + v.beyond_lo == 5;
    const bool at_hi = b.cell[v.hi] == EMPTY && v.run + 1 + v.beyond_hi == 5;
    if (at_lo && at_hi) return v.run == 4 ? 1 : 2;  // .XXXX. is one four
    return at_lo + at_hi;
}

// True when filling the empty cell c, next to m's row on the side s points
// to, makes a straight four: a row of four whose ends open and lie on no
// further black (each end would be an exact five, not an overline). far is
// the other end of the row, beyond_far the blacks past it.
bool makesStraightFour(const FoulBoard& b, int c, int s, int merged, int far, int beyond_far) {
    if (merged != 4 || b.cell[far] != EMPTY || beyond_far != 0) return false;
    const int end = c + s * (1 + blacksFrom(b, c + s, s));
    return b.cell[end] == EMPTY && b.cell[end + s] != BLACK;
}

bool foulWithStone(FoulBoard& b, int m);

// The test of an empty cell: the stone goes on the scratch board for the
// time of the test.
bool foulAt(FoulBoard& b, int p) {
    b.cell[p] = BLACK;
    const bool foul = foulWithStone(b, p);
    b.cell[p] = EMPTY;
    return foul;
}

bool foulWithStone(FoulBoard& b, int m) {
    LineView lines[4];
    bool overline = false;
    // 1-2. A five anywhere comes before an overline anywhere.
    for (int d = 0; d < 4; ++d) {
        lines[d] = viewLine(b, m, b.step[d]);
        if (lines[d].run == 5) return false;
        overline |= lines[d].run >= 6;
    }
    if (overline) return true;
    // 3.
    int fours = 0;
    int three_cells[4][2];  // the straight-four cells of each line, -1 none
    int three_lines = 0;
    for (int d = 0; d < 4; ++d) {
        const LineView& v = lines[d];
        const int s = b.step[d];
        three_cells[d][0] = three_cells[d][1] = -1;
        const int line_fours = foursOn(b, v);
        fours += line_fours;
        // A line with a four holds no three: the four's five cells would
        // have to fit inside the four cells of the straight four.
        if (line_fours > 0) continue;
        if (b.cell[v.lo] == EMPTY &&
            makesStraightFour(b, v.lo, -s, v.run + 1 + v.beyond_lo, v.hi, v.beyond_hi))
            three_cells[d][0] = v.lo;
        if (b.cell[v.hi] == EMPTY &&
            makesStraightFour(b, v.hi, s, v.run + 1 + v.beyond_hi, v.lo, v.beyond_lo))
            three_cells[d][1] = v.hi;
        three_lines += three_cells[d][0] >= 0 || three_cells[d][1] >= 0;
    }
    if (fours >= 2) return true;
    // 4. The recursion only where shapes alone would make a double three.
    //    Each level puts one more stone on the board, so it ends.
    if (three_lines < 2) return false;
    int threes = 0;
    for (int d = 0; d < 4; ++d) {
        if (three_cells[d][0] < 0 && three_cells[d][1] < 0) continue;
        bool real = false;
        for (int c : three_cells[d])
            if (c >= 0 && !foulAt(b, c)) {
                real = true;
                break;
            }
        --three_lines;
        threes += real;
        if (threes >= 2) return true;
        if (threes + three_lines < 2) return false;
    }
    return false;
}

bool validBoard(const Position& pos) {
    return (pos.size == 15 || pos.size == 20) && (pos.first_colour == 1 || pos.first_colour == 2);
}

}  // namespace

bool isRenjuFoul(const Position& pos, Cell cell) {
    if (!validBoard(pos) || cell >= pos.size * pos.size || pos.board[cell] != 0) return false;
    FoulBoard b;
    copyBoard(pos, b);
    return foulAt(b, paddedIndex(b, cell, pos.size));
}

bool isRenjuFoulStone(const Position& pos, Cell cell) {
    if (!validBoard(pos) || cell >= pos.size * pos.size) return false;
    if (pos.board[cell] != 0 && pos.board[cell] != pos.first_colour) return false;
    FoulBoard b;
    copyBoard(pos, b);
    const int p = paddedIndex(b, cell, pos.size);
    b.cell[p] = EMPTY;
    return foulAt(b, p);
}

int listRenjuFouls(const Position& pos, Cell* out) {
    if (!validBoard(pos)) return 0;
    FoulBoard b;
    copyBoard(pos, b);
    int n = 0;
    for (int e = 0; e < pos.size * pos.size; ++e) {
        const Cell cell = static_cast<Cell>(e);
        if (pos.board[cell] == 0 && foulAt(b, paddedIndex(b, cell, pos.size))) out[n++] = cell;
    }
    return n;
}
