// Board geometry: hand-checked corner, edge and centre cells of both sizes,
// then every table of both sizes against a computation from coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "patterns/geometry.h"
#include "tests/support/line_reference.h"
#include "tests/support/game_position.h"

namespace {

// Checks lookup tables that turn a cell into its padded-map position, its neighbours and its four
// board lines. The suite setup fills the shared cell maps and neighbour tables once, before the
// first test, and the tests only read them, so they can run in any order. Fixed cases come first
// and pin down numbers and orderings. The sweeps then rebuild the expected values for all cells of
// both sizes, so an error shared by a table and its recomputation can still be caught by the fixed
// cases.
class Geometry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        buildCellMaps();
        buildNeighbourTables();
    }
};

// Indexes are padded row, then padded column, each 4 more than the board coordinate. Any size
// other than 15 reads the 20 x 20 map.
int16_t cellMap(int size, int i, int j) { return size == 15 ? cell_map_15[i][j] : cell_map_20[i][j]; }

// The valid entries of a neighbour list (up to its first 0xFFFF).
std::vector<uint16_t> listed(const uint16_t* list, int slots) {
    // The slot limit matters as much as the end mark: a central cell such as (7, 7) on 15 x 15
    // fills all 16 star2 slots, leaving no 0xFFFF to stop at.
    std::vector<uint16_t> cells;
    for (int i = 0; i < slots && list[i] != NONE16; ++i) cells.push_back(list[i]);
    return cells;
}

// ---------------------------------------------------------------------------
// Hand-checked cells.

struct MapCase {
    // Row and column are padded indexes, so on 15 x 15 the board covers 4 to 18 and the cell at
    // [18][18] is 14 + 14 * 15 = 224.
    int size, row, column;
    int16_t cell;
};

TEST_F(Geometry, PaddedMapsHandChecked) {
    const MapCase cases[] = {
        {15, 4, 4, 0}, {15, 18, 18, 224}, {15, 3, 10, -1}, {15, 10, 19, -1}, {20, 23, 23, 399},
        {20, 4, 4, 0}, {20, 4, 23, 19},   {20, 27, 0, -1}, {20, 3, 3, -1},   {20, 24, 10, -1},
    };
    for (const MapCase& c : cases)
        EXPECT_EQ(cellMap(c.size, c.row, c.column), c.cell) << c.size << " [" << c.row << "][" << c.column << "]";
}

struct StarCase {
    int size, x, y;
    std::vector<uint16_t> star2;  // the whole list, or empty when only its count is given
    int star2_count;
    // Only the leading entries of the list are given; entries after them are not compared in this
    // test.
    std::vector<uint16_t> star4_begin;
    // Counts of neighbours at distance up to 3 and up to 4. A corner has three rays on the board,
    // giving 9 and 12; a central cell has eight, giving 24 and 32.
    int within3, within4;
};

TEST_F(Geometry, NeighbourListsHandChecked) {
    const StarCase cases[] = {
        {15, 0, 0, {32, 30, 2, 16, 15, 1}, 6, {1, 15, 16, 2, 30, 32, 3, 45}, 9, 12},
        {15, 1, 1, {48, 46, 18, 32, 31, 30, 17, 15, 2, 1, 0}, 11, {0, 1, 2, 15, 17, 30, 31, 32}, 14, 17},
        {15, 0, 7, {}, 10, {90, 91, 106, 120, 121}, 15, 20},
        {15, 7, 7, {144, 142, 140, 114, 110, 84, 82, 80, 128, 127, 126, 113, 111, 98, 97, 96}, 16,
         {96, 97, 98, 111, 113, 126, 127, 128, 80, 82, 84, 110, 114, 140, 142, 144}, 24, 32},
        {20, 19, 19, {397, 359, 357, 398, 379, 378}, 6, {378, 379, 398, 357, 359, 397}, 9, 12},
    };
    for (const StarCase& c : cases) {
        const BoardGeometry& geo = geometryFor(static_cast<uint16_t>(c.size));
        const int cell = c.x + c.y * c.size;
        SCOPED_TRACE(std::to_string(c.size) + " cell (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        const std::vector<uint16_t> star2 = listed(geo.star2[cell], 16);
        EXPECT_EQ(static_cast<int>(star2.size()), c.star2_count);
        if (!c.star2.empty()) {
            EXPECT_EQ(star2, c.star2);
        }
        const std::vector<uint16_t> star4 = listed(geo.star4[cell], 32);
        // This has to stop the test when the list is too short, because the next line would
        // otherwise build a range past its end.
        ASSERT_GE(star4.size(), c.star4_begin.size());
        EXPECT_EQ(std::vector<uint16_t>(star4.begin(), star4.begin() + c.star4_begin.size()), c.star4_begin);
        EXPECT_EQ(geo.star4_within3[cell], c.within3);
        EXPECT_EQ(geo.star4_within4[cell], c.within4);
    }
}

struct LineCase {
    // d is the direction: 0 along the row, 1 down the column, 2 down to the right, 3 down to the
    // left.
    int size, cell, d;
    // first and last are cells, while pos counts from first. For cell 39 on 20 x 20 with d 3, the
    // line starts at 39 and has 19 cells at step 19, so last is 39 + 18 * 19 = 381.
    int first, length, pos, last;
};

TEST_F(Geometry, LineCoordinatesHandChecked) {
    const LineCase cases[] = {
        {15, 14, 3, 14, 15, 0, 210},    // anti-diagonal from the top right corner
        {15, 210, 3, 14, 15, 14, 210},  // ... to the bottom left one
        {15, 210, 2, 210, 1, 0, 210},   // a diagonal of one cell
        {15, 224, 3, 224, 1, 0, 224},
        {15, 224, 2, 0, 15, 14, 224},
        {15, 112, 0, 105, 15, 7, 119},
        {15, 112, 1, 7, 15, 7, 217},
        {20, 39, 3, 39, 19, 0, 381},
        {20, 20, 2, 20, 19, 0, 398},
        {20, 399, 2, 0, 20, 19, 399},
    };
    for (const LineCase& c : cases) {
        const LineCoords& g = lineCoordsFor(static_cast<uint16_t>(c.size));
        SCOPED_TRACE(std::to_string(c.size) + " cell " + std::to_string(c.cell) + " d " + std::to_string(c.d));
        EXPECT_EQ(g.line_first[c.d][c.cell], c.first);
        EXPECT_EQ(g.line_length[c.d][c.cell], c.length);
        EXPECT_EQ(g.line_pos[c.d][c.cell], c.pos);
        EXPECT_EQ(lineLast(g, c.d, c.cell), c.last);
    }
}

// ---------------------------------------------------------------------------
// Every cell of both sizes.

TEST_F(Geometry, PaddedMapsMatchCoordinates) {
    // The extra 8 is a border of 4 on each side, where the map must hold -1.
    for (const int n : {15, 20})
        for (int i = 0; i < n + 8; ++i)
            for (int j = 0; j < n + 8; ++j) {
                const int x = j - 4, y = i - 4;
                const bool on = x >= 0 && x < n && y >= 0 && y < n;
                ASSERT_EQ(cellMap(n, i, j), on ? x + y * n : -1) << n << " [" << i << "][" << j << "]";
            }
}

// The neighbours of a cell along the eight rays up to max_distance, sorted
// by the order a list promises: star2 from the far ring inwards, rows and
// columns from the positive side; star4 from the near ring outwards, from
// the negative side.
struct Neighbour {
    int distance, dy, dx, cell;
};

// Collects the cells on the board by distance and direction, then sorts them into the list order.
// For corner 0 on 15 x 15 with distance 2 and inwards order this gives 32, 30, 2, 16, 15, 1.
std::vector<uint16_t> neighboursInOrder(int n, int cell, int max_distance, bool outwards) {
    const int x = cell % n, y = cell / n;
    std::vector<Neighbour> found;
    for (int k = 1; k <= max_distance; ++k)
        for (int ry = -1; ry <= 1; ++ry)
            for (int rx = -1; rx <= 1; ++rx) {
                const int nx = x + k * rx, ny = y + k * ry;
                // The centre direction is left out; otherwise the cell itself would be added once
                // per distance.
                if ((rx || ry) && nx >= 0 && nx < n && ny >= 0 && ny < n) found.push_back({k, k * ry, k * rx, nx + ny * n});
            }
    // No two neighbours share distance, dy and dx, so the order is fully determined although
    // std::sort is not stable.
    std::sort(found.begin(), found.end(), [outwards](const Neighbour& a, const Neighbour& b) {
        if (outwards) return std::tie(a.distance, a.dy, a.dx) < std::tie(b.distance, b.dy, b.dx);
        return std::tie(a.distance, a.dy, a.dx) > std::tie(b.distance, b.dy, b.dx);
    });
    std::vector<uint16_t> cells;
    for (const Neighbour& e : found) cells.push_back(static_cast<uint16_t>(e.cell));
    return cells;
}

// Resizing would also cut a longer list, but eight rays give at most 16 cells at distance 2 and 32
// at distance 4, exactly the slots used.
std::vector<uint16_t> padded(std::vector<uint16_t> cells, size_t slots) {
    cells.resize(slots, NONE16);
    return cells;
}

TEST_F(Geometry, NeighbourListsMatchCoordinates) {
    for (const int n : {15, 20}) {
        const BoardGeometry& geo = geometryFor(static_cast<uint16_t>(n));
        for (int cell = 0; cell < n * n; ++cell) {
            SCOPED_TRACE(std::to_string(n) + " cell " + std::to_string(cell));
            const std::vector<uint16_t> star2 = neighboursInOrder(n, cell, 2, false);
            const std::vector<uint16_t> star4 = neighboursInOrder(n, cell, 4, true);
            // Compares every slot, so a stray value after the first 0xFFFF fails here, which a
            // comparison through listed would miss.
            ASSERT_EQ(std::vector<uint16_t>(geo.star2[cell], geo.star2[cell] + 16), padded(star2, 16));
            ASSERT_EQ(std::vector<uint16_t>(geo.star4[cell], geo.star4[cell] + 32), padded(star4, 32));
            // As star4 runs from near to far, this count is also the length of the prefix holding
            // the neighbours within distance 3.
            ASSERT_EQ(geo.star4_within3[cell], neighboursInOrder(n, cell, 3, true).size());
            ASSERT_EQ(geo.star4_within4[cell], star4.size());
        }
    }
}

TEST_F(Geometry, LineCoordinatesMatchWalkingTheBoard) {
    for (const int n : {15, 20}) {
        const LineCoords& g = lineCoordsFor(static_cast<uint16_t>(n));
        ASSERT_EQ(g.size, n);
        // The position in this array is the direction number, and the value is the distance
        // between neighbouring cells of such a line.
        const int steps[4] = {1, n, n + 1, n - 1};
        for (int d = 0; d < 4; ++d) EXPECT_EQ(g.dir_step[d], steps[d]);
        // 21 is the largest step of either board, the diagonal on 20 x 20.
        for (int step = 0; step < 22; ++step) {
            const int* hit = std::find(steps, steps + 4, step);
            // A step that belongs to no direction must give 0, the same as the row direction, so 0
            // alone does not prove a valid step. Step 19 gives 3 on 20 x 20 but 0 on 15 x 15.
            EXPECT_EQ(g.dir_of_step[step], hit == steps + 4 ? 0 : hit - steps) << "step " << step;
        }
        for (int cell = 0; cell < n * n; ++cell)
            for (int d = 0; d < 4; ++d) {
                const BoardLine line = walkBoardLine(n, cell, d);
                SCOPED_TRACE(std::to_string(n) + " cell " + std::to_string(cell) + " d " + std::to_string(d));
                ASSERT_EQ(g.line_first[d][cell], line.first);
                ASSERT_EQ(g.line_length[d][cell], line.length);
                ASSERT_EQ(g.line_pos[d][cell], line.pos);
                ASSERT_EQ(lineLast(g, d, cell), line.last);
            }
    }
}

}  // namespace
