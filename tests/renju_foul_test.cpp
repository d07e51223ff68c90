// The exact Renju foul test: hand-checked positions, a slow reference that
// reads the rules literally, compared on random and game-like positions, and
// the plain cells where the threat counters' quick detection must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "position/position.h"
#include "tests/support/board_setup.h"
#include "threats/outcome.h"
#include "threats/renju_foul.h"

namespace {

// ---------------------------------------------------------------------------
// The reference: every cell within four of the move tried along each line,
// with bounds tests and no shortcuts. A four is a set of four stones that one
// more stone turns into an exact five with the move; both five cells of a
// straight four name the same four stones, so it is one four. depth limits
// the recursion of the three test (0: a straight-four cell is never tested
// for a foul, -1: no limit), so that tests can tell which cells need it.

struct RefBoard {
    int size;
    Colour black;
    uint16_t cell[20][20];  // the Position's colours, 0 empty
};

const int DX[4] = {1, 0, 1, 1}, DY[4] = {0, 1, 1, -1};

bool onBoard(const RefBoard& b, int x, int y) { return x >= 0 && y >= 0 && x < b.size && y < b.size; }
bool isBlack(const RefBoard& b, int x, int y) { return onBoard(b, x, y) && b.cell[y][x] == b.black; }
bool isEmpty(const RefBoard& b, int x, int y) { return onBoard(b, x, y) && b.cell[y][x] == 0; }

// Blacks in the unbroken row through (x, y) along d; 0 on a non-black cell.
int rowLength(const RefBoard& b, int x, int y, int d) {
    if (!isBlack(b, x, y)) return 0;
    int n = 1;
    for (int k = 1; isBlack(b, x + k * DX[d], y + k * DY[d]); ++k) ++n;
    for (int k = 1; isBlack(b, x - k * DX[d], y - k * DY[d]); ++k) ++n;
    return n;
}

// Every cell from (x, y) to offset k along d holds a black stone.
bool joined(const RefBoard& b, int x, int y, int d, int k) {
    for (int i = std::min(k, 0); i <= std::max(k, 0); ++i)
        if (!isBlack(b, x + i * DX[d], y + i * DY[d])) return false;
    return true;
}

bool refFoul(RefBoard& b, int x, int y, int depth = -1);

// The four-stone groups along d that make an exact five with the black
// stone on (x, y), as bit sets over the offsets -4..4.
int refFours(RefBoard& b, int x, int y, int d) {
    std::vector<uint32_t> groups;
    for (int k = -4; k <= 4; ++k) {
        const int cx = x + k * DX[d], cy = y + k * DY[d];
        if (!isEmpty(b, cx, cy)) continue;
        b.cell[cy][cx] = b.black;
        if (rowLength(b, x, y, d) == 5) {
            uint32_t group = 0;
            for (int j = -4; j <= 4; ++j)
                if (j != k && joined(b, x, y, d, j)) group |= 1u << (j + 4);
            if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
        }
        b.cell[cy][cx] = 0;
    }
    return static_cast<int>(groups.size());
}

// The row through (x, y) along d is a straight four: exactly four, both
// cells at its ends empty, and a stone on either end makes exactly five.
bool refStraightFour(RefBoard& b, int x, int y, int d) {
    if (rowLength(b, x, y, d) != 4) return false;
    int lo = 0, hi = 0;
    while (isBlack(b, x + (lo - 1) * DX[d], y + (lo - 1) * DY[d])) --lo;
    while (isBlack(b, x + (hi + 1) * DX[d], y + (hi + 1) * DY[d])) ++hi;
    for (int end : {lo - 1, hi + 1}) {
        const int ex = x + end * DX[d], ey = y + end * DY[d];
        if (!isEmpty(b, ex, ey)) return false;
        b.cell[ey][ex] = b.black;
        const bool five = rowLength(b, ex, ey, d) == 5;
        b.cell[ey][ex] = 0;
        if (!five) return false;
    }
    return true;
}

// Some empty cell within four of the black stone on (x, y) joins its row and
// makes it a straight four, and is no foul with that stone on the board.
bool refThree(RefBoard& b, int x, int y, int d, int depth) {
    for (int k = -4; k <= 4; ++k) {
        const int cx = x + k * DX[d], cy = y + k * DY[d];
        if (!isEmpty(b, cx, cy)) continue;
        b.cell[cy][cx] = b.black;
        const bool straight = joined(b, x, y, d, k) && refStraightFour(b, x, y, d);
        b.cell[cy][cx] = 0;
        if (straight && (depth == 0 || !refFoul(b, cx, cy, depth - 1))) return true;
    }
    return false;
}

bool refFoul(RefBoard& b, int x, int y, int depth) {
    b.cell[y][x] = b.black;
    bool five = false, overline = false;
    for (int d = 0; d < 4; ++d) {
        five |= rowLength(b, x, y, d) == 5;
        overline |= rowLength(b, x, y, d) >= 6;
    }
    int fours = 0, threes = 0;
    if (!five && !overline)
        for (int d = 0; d < 4; ++d) {
            const int n = refFours(b, x, y, d);
            fours += n;
            if (n == 0) threes += refThree(b, x, y, d, depth);
        }
    b.cell[y][x] = 0;
    return !five && (overline || fours >= 2 || threes >= 2);
}

RefBoard refBoard() {
    RefBoard b;
    b.size = pos.size;
    b.black = pos.first_colour;
    for (int y = 0; y < pos.size; ++y)
        for (int x = 0; x < pos.size; ++x) b.cell[y][x] = pos.board[cellAt(x, y)];
    return b;
}

std::vector<Cell> referenceFouls() {
    RefBoard b = refBoard();
    std::vector<Cell> fouls;
    for (int y = 0; y < pos.size; ++y)
        for (int x = 0; x < pos.size; ++x)
            if (b.cell[y][x] == 0 && refFoul(b, x, y)) fouls.push_back(cellAt(x, y));
    return fouls;
}

std::vector<Cell> listedFouls() {
    Cell out[MAX_CELLS];
    const int n = listRenjuFouls(pos, out);
    return std::vector<Cell>(out, out + n);
}

std::vector<Cell> cellsTestedFoul() {
    std::vector<Cell> fouls;
    for (int e = 0; e < pos.size * pos.size; ++e)
        if (isRenjuFoul(pos, static_cast<Cell>(e))) fouls.push_back(static_cast<Cell>(e));
    return fouls;
}

std::string cellNames(const std::vector<Cell>& cells) {
    std::string text;
    for (Cell e : cells) {
        text += ' ';
        text += std::to_string(e % pos.size);
        text += ',';
        text += std::to_string(e / pos.size);
    }
    return text;
}

// The list, the one-cell test over every cell and the reference name the
// same cells, and neither of the first two touched the Position.
void expectAllThreeAgree(const std::string& context) {
    const Snapshot before = takeSnapshot();
    const std::vector<Cell> listed = listedFouls();
    const std::vector<Cell> tested = cellsTestedFoul();
    EXPECT_TRUE(identicalBytes(before)) << context;
    EXPECT_EQ(cellNames(listed), cellNames(tested)) << context;
    EXPECT_EQ(cellNames(listed), cellNames(referenceFouls())) << context << "\n" << boardText();
}

// ---------------------------------------------------------------------------
// Hand-checked positions. X is the first colour (Black) unless a case says
// otherwise; the diagram's first character lands on (x0, y0). fouls lists the
// marked cells that are fouls, every other mark is none.

struct FoulCase {
    const char* name;
    const char* diagram;
    int x0, y0;
    const char* fouls;
    Colour first = 1;
};

const FoulCase foul_cases[] = {
    // Two open threes; b extends one of them and makes only that three.
    {"double three", R"(
        ......
        ...X..
        ...X..
        .XXab.
        ......
        ......)", 4, 4, "a"},
    // Two closed fours, on the row and the column.
    {"double four", R"(
        ....O.
        ....X.
        ....X.
        ....X.
        OXXXa.
        ......)", 3, 3, "a"},
    // X.XXX.X with a the centre: the two gaps are two fives of two fours.
    // b and c fill a gap: one four each.
    {"double four on one line X.XXX.X", ".XbXaXcX.", 3, 7, "a"},
    {"double four on one line XX.XX.XX", ".XX.aX.XX.", 2, 7, "a"},
    // .XXXX. has two five cells, but it is one four.
    {"a straight four is one four", ".XXXa..", 4, 7, ""},
    {"straight four and a four", R"(
        ....O..
        ....X..
        ....X..
        ....X..
        .XXXa..
        .......)", 3, 3, "a"},
    {"overline", ".XXXaXX.", 3, 7, "a"},
    // The row is an exact five, the column six: the five comes first.
    {"a five that is an overline elsewhere", R"(
        .....X..
        .....X..
        .....X..
        .XXXXa..
        .....X..
        .....X..
        ........)", 2, 2, ""},
    // The row is an exact five; the column is a four and the diagonal a
    // straight four: without the row, a double four (b: no five there).
    {"a five together with a double four", R"(
        .....O....
        .....X....
        .....X....
        .....X....
        .XXXXa....
        ......X...
        .......X..
        ........X.
        ..........)", 2, 2, ""},
    {"the same double four without the five", R"(
        .....O....
        .....X....
        .....X....
        .....X....
        .XXX.a....
        ......X...
        .......X..
        ........X.
        ..........)", 2, 2, "a"},
    // a makes the column three a-(7,8)-(7,9) and the row three X.Xa. The
    // row's only straight-four cell is b, and b is an overline on column 5
    // (rows 3..8): the row is no three, a no foul. b itself is a foul.
    {"pseudo double three: the straight-four cell is an overline", R"(
        ...........
        .....X.....
        .....X.....
        .....X.....
        .....X.....
        ....XbXa...
        .....X.X...
        .......X...
        ...........)", 0, 2, "b"},
    // Without (5,8), b makes an exact five on column 5 instead, so the row
    // is a three: a double three.
    {"the same with a five on the straight-four cell", R"(
        ...........
        .....X.....
        .....X.....
        .....X.....
        .....X.....
        ....XbXa...
        .......X...
        .......X...
        ...........)", 0, 2, "a"},
    // The row X..XaX..X: either stone that would make four in a row leaves
    // an end next to the far stone, an overline instead of a five: no three.
    // The column three alone is no foul; without the far stones the row is
    // a three again.
    {"a three whose straight fours would be overlines", R"(
        .........
        ....X....
        ....X....
        X..XaX..X
        .........
        .........)", 3, 5, ""},
    {"the same row without the far stones", R"(
        .........
        ....X....
        ....X....
        ...XaX...
        .........
        .........)", 3, 5, "a"},
    {"four-three", R"(
        ......
        ....X.
        ....X.
        OXXXa.
        ......
        ......)", 3, 3, ""},
    // A four and two threes: the two threes are a foul all the same.
    {"four-three-three", R"(
        ......
        ..X.X.
        ...XX.
        OXXXa.
        ......
        ......)", 3, 3, "a"},
    // XXa on the edge: no stone makes it four in a row with two open ends.
    {"a row against the edge is no three", R"(
        .......
        ..X....
        ..X....
        XXa....
        .......
        .......)", 0, 5, ""},
    // One cell in, .XXa.. becomes the straight four (1..4) with ends 0 and 5.
    {"one cell from the edge it is a three", R"(
        .......
        ...X...
        ...X...
        .XXa...
        .......
        .......)", 0, 5, "a"},
    // a makes the column three (1,10)-(1,12)-a whose straight-four cell is
    // (1,11), and the anti-diagonal three a-(3,11)-(4,10) with cell (2,12).
    // (2,12) is only a four. (1,11) makes the column four and two threes:
    // row 11 through (4,11), a four-three and so real, and the anti-diagonal
    // (1,11)-(3,9)-(4,8) through (2,10), which is a double four (that
    // anti-diagonal and row 10): so (1,11) is a four-three, no foul, and a
    // is a double three. Stopped one level early, the search would call
    // (1,11) a four-three-three and a no foul.
    {"nested: the straight-four cell's own three is false", R"(
        ....X..
        ...X...
        .X.XX..
        ..XX...
        .X.....
        .a.....)", 0, 8, "a"},
    {"no foul at all", R"(
        ...O...
        ..XXO..
        ..OX...
        ...X...
        ..a....)", 5, 5, ""},
    // The double three of the first case in the second colour's stones: they
    // never count while X is the first colour; as the first colour they do.
    {"the second colour's double three", R"(
        ......
        ...O..
        ...O..
        .OOa..
        ......
        ......)", 4, 4, ""},
    {"the same stones as the first colour", R"(
        ......
        ...O..
        ...O..
        .OOa..
        ......
        ......)", 4, 4, "a", 2},
    // An O stone closes one end of the row: XXa cannot become a straight four.
    {"an O stone closes the three", R"(
        ......
        ...X..
        ...X..
        OXXa..
        ......
        ......)", 4, 4, ""},
};

void PrintTo(const FoulCase& c, std::ostream* os) { *os << c.name; }

class RenjuFoulCase : public testing::TestWithParam<FoulCase> {};

TEST_P(RenjuFoulCase, MarkedCells) {
    const FoulCase& c = GetParam();
    const Marks marks = setupDiagram(4, 15, c.diagram, c.x0, c.y0);
    pos.first_colour = c.first;
    for (int i = 0; i < 26; ++i) {
        const Cell cell = marks.cells[i];
        if (cell == NONE16) continue;
        const char letter = static_cast<char>('a' + i);
        const bool foul = std::string(c.fouls).find(letter) != std::string::npos;
        EXPECT_EQ(isRenjuFoul(pos, cell), foul) << "cell " << letter << "\n" << boardText();
    }
    expectAllThreeAgree(c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, RenjuFoulCase, testing::ValuesIn(foul_cases),
                         [](const auto& info) { return testName(info.param.name); });

TEST(RenjuFoul, OnlyEmptyCellsOfTheBoard) {
    const Marks marks = setupDiagram(4, 15, R"(
        ......
        ...X..
        ...X..
        .XXa..)", 4, 4);
    ASSERT_TRUE(isRenjuFoul(pos, marks['a']));
    EXPECT_FALSE(isRenjuFoul(pos, cellAt(5, 7)));  // a stone of its own
    makeMove(pos, marks['a'], 2);
    EXPECT_FALSE(isRenjuFoul(pos, marks['a']));  // the other colour's stone
    EXPECT_FALSE(isRenjuFoul(pos, 225));
    EXPECT_FALSE(isRenjuFoul(pos, NONE16));
    EXPECT_EQ(listedFouls().size(), 0u);
}

// ---------------------------------------------------------------------------
// Random and game-like positions.

bool fiveOrOverlineOnBoard() {
    for (int k = 0; k < 2; ++k)
        if (pos.threat_counters[pos.ply][k][FIVE] > 0 || pos.threat_counters[pos.ply][k][OVERLINE] > 0) return true;
    return false;
}

// Stones of alternating colours dropped at random within spread of the centre
// (close enough for lines to form), none making a five or an overline.
void randomPosition(std::mt19937& rng, int stones, int spread) {
    newGame(4, 15);
    for (int placed = 0, tries = 0; placed < stones && tries < 4000; ++tries) {
        const int x = 7 + static_cast<int>(rng() % (2 * spread + 1)) - spread;
        const int y = 7 + static_cast<int>(rng() % (2 * spread + 1)) - spread;
        if (pos.board[cellAt(x, y)] != 0) continue;
        makeMove(pos, cellAt(x, y), pos.side_to_move);
        if (fiveOrOverlineOnBoard()) {
            unmakeMove(pos);
            continue;
        }
        ++placed;
    }
}

// A game as players make one: each stone next to (within two cells of) an
// earlier one, Black never on a foul, nobody making five.
void gameLikePosition(std::mt19937& rng, int stones) {
    newGame(4, 15);
    makeMove(pos, cellAt(7, 7), 1);
    std::vector<Cell> played = {cellAt(7, 7)};
    for (int tries = 0; static_cast<int>(played.size()) < stones && tries < 4000; ++tries) {
        const Cell near = played[rng() % played.size()];
        const int x = near % 15 + static_cast<int>(rng() % 5) - 2, y = near / 15 + static_cast<int>(rng() % 5) - 2;
        if (x < 0 || y < 0 || x >= 15 || y >= 15) continue;
        const Cell cell = cellAt(x, y);
        if (pos.board[cell] != 0 || (pos.side_to_move == pos.first_colour && isRenjuFoul(pos, cell))) continue;
        makeMove(pos, cell, pos.side_to_move);
        if (fiveOrOverlineOnBoard()) {
            unmakeMove(pos);
            continue;
        }
        played.push_back(cell);
    }
}

// The positions of both kinds, from fixed seeds; visit runs on each.
template <typename Visit>
void forEachPosition(int count, Visit visit) {
    std::mt19937 rng(20261220);
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) randomPosition(rng, 20 + static_cast<int>(rng() % 60), 3 + static_cast<int>(rng() % 5));
        else gameLikePosition(rng, 15 + static_cast<int>(rng() % 70));
        visit(i);
    }
}

TEST(RenjuFoul, MatchesTheReferenceOnRandomAndGameLikePositions) {
    int fouls = 0;
    forEachPosition(600, [&](int i) {
        expectAllThreeAgree("position " + std::to_string(i));
        fouls += static_cast<int>(listedFouls().size());
    });
    // The sample must hold fouls to compare, many of them.
    EXPECT_GT(fouls, 500);
}

// ---------------------------------------------------------------------------
// The threat counters against the exact test. checkOutcome, after the black
// stone is made, reports the foul as a loss at distance 0.

bool counterFoul(Cell cell) {
    const Colour black = pos.first_colour, white = opp(black);
    makeMove(pos, cell, black);
    uint16_t distance = 0;
    const uint16_t result = checkOutcome(pos, white, distance);
    unmakeMove(pos);
    return result == white && distance == 0;
}

// The counters read fouls from the change a move makes to the line shapes
// it touches, so they must agree where that change is the whole story:
// - the shapes alone give the verdict (with every straight-four cell taken
//   for no foul, the answer is the same);
// - no stone on a line through the cell makes an overline with it, and no
//   stone that would make its row four makes an overline with one more (a
//   five cell or a straight-four end that is an overline instead);
// - before the move, no line through the cell held a four or a three of
//   Black's (a move that turns an old three into a four, or spoils it,
//   changes the counts by less than what it makes).
// With the black stone on (x, y): some stone on d makes its row six or more,
// or makes it four in a row and one more stone makes that six or more.
bool nearOverline(RefBoard& b, int x, int y, int d) {
    const int before = rowLength(b, x, y, d);
    for (int k1 = -5; k1 <= 5; ++k1) {
        const int x1 = x + k1 * DX[d], y1 = y + k1 * DY[d];
        if (!isEmpty(b, x1, y1)) continue;
        b.cell[y1][x1] = b.black;
        const int row = rowLength(b, x, y, d);
        bool overline = row >= 6;
        for (int k2 = -5; k2 <= 5 && row == 4 && before < 4; ++k2) {
            const int x2 = x + k2 * DX[d], y2 = y + k2 * DY[d];
            if (!isEmpty(b, x2, y2)) continue;
            b.cell[y2][x2] = b.black;
            overline |= rowLength(b, x, y, d) >= 6;
            b.cell[y2][x2] = 0;
        }
        b.cell[y1][x1] = 0;
        if (overline) return true;
    }
    return false;
}

// Before any stone on (x, y): a stone within five of it on d makes a five
// or a straight four, that is the line holds a four or a three already.
bool lineHoldsThreat(RefBoard& b, int x, int y, int d) {
    for (int k = -5; k <= 5; ++k) {
        const int cx = x + k * DX[d], cy = y + k * DY[d];
        if (!isEmpty(b, cx, cy)) continue;
        b.cell[cy][cx] = b.black;
        const bool threat = rowLength(b, cx, cy, d) >= 5 || refStraightFour(b, cx, cy, d);
        b.cell[cy][cx] = 0;
        if (threat) return true;
    }
    return false;
}

bool plainCell(Cell cell) {
    RefBoard b = refBoard();
    const int x = cell % pos.size, y = cell / pos.size;
    if (refFoul(b, x, y, 0) != refFoul(b, x, y)) return false;
    for (int d = 0; d < 4; ++d) {
        if (lineHoldsThreat(b, x, y, d)) return false;
        b.cell[y][x] = b.black;
        const bool near = nearOverline(b, x, y, d);
        b.cell[y][x] = 0;
        if (near) return false;
    }
    return true;
}

TEST(RenjuFoul, TheCountersAgreeOnPlainCells) {
    int plain = 0, plain_fouls = 0;
    forEachPosition(200, [&](int i) {
        for (int e = 0; e < 225; ++e) {
            const Cell cell = static_cast<Cell>(e);
            if (pos.board[cell] != 0 || !plainCell(cell)) continue;
            const bool exact = isRenjuFoul(pos, cell);
            ++plain;
            plain_fouls += exact;
            EXPECT_EQ(counterFoul(cell), exact)
                << "position " << i << " cell " << e % 15 << "," << e / 15 << "\n" << boardText();
        }
    });
    EXPECT_GT(plain_fouls, 50);
    EXPECT_GT(plain, 10000);
}

// The plain cells of the hand-checked cases (not the pseudo three, the
// overline ends, the nested case: the counters get those wrong).
TEST(RenjuFoul, TheCountersOnTheHandCheckedCases) {
    for (const FoulCase& c : foul_cases) {
        const Marks marks = setupDiagram(4, 15, c.diagram, c.x0, c.y0);
        pos.first_colour = c.first;
        for (Cell cell : marks.cells) {
            if (cell == NONE16) continue;
            if (!plainCell(cell)) continue;
            EXPECT_EQ(counterFoul(cell), isRenjuFoul(pos, cell)) << c.name << "\n" << boardText();
        }
    }
}

}  // namespace
