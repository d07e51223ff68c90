// Padded coordinate maps and neighbour lists.
#include "patterns/geometry.h"

#include <cstring>
#include <initializer_list>

// Fills the padded cell maps for both board sizes and, from them, each cell's neighbour lists
// along the eight rays. buildCellMaps has to run before buildNeighbourTables: the lists are read
// through the maps, and a map still all zeros would make every neighbour cell 0. The built flag
// would then keep those wrong lists for good.
BoardGeometry geometry_15;
BoardGeometry geometry_20;

int16_t cell_map_15[CELL_MAP_15_SIDE][CELL_MAP_15_SIDE];
int16_t cell_map_20[CELL_MAP_20_SIDE][CELL_MAP_20_SIDE];

namespace {

template <int SIDE>
void fillMap(int16_t (&map)[SIDE][SIDE], int n) {
    for (int i = 0; i < SIDE; ++i)
        for (int j = 0; j < SIDE; ++j) {
            const bool on_board = i >= 4 && i < n + 4 && j >= 4 && j < n + 4;
            // With n = 15, entry [5][6] is row 1, column 2, so cell 17.
            map[i][j] = on_board ? static_cast<int16_t>((i - 4) * n + (j - 4)) : int16_t(-1);
        }
}

// Reads the padded map of size n at (x + dx, y + dy); 0xFFFF off the board.
uint16_t mapAt(int n, int x, int y) { return static_cast<uint16_t>(boardCellAt(static_cast<uint16_t>(n), x, y)); }

void buildFor(BoardGeometry& geo, int n) {
    std::memset(geo.star4_within3, 0, sizeof geo.star4_within3);
    std::memset(geo.star4_within4, 0, sizeof geo.star4_within4);
    for (int cell = 0; cell < n * n; ++cell) {
        const int x = cell % n, y = cell / n;
        int count = 0;
        // makeStar2Slots in candidate_order.h repeats this loop order; change both together, or
        // candidateRank no longer matches the list.
        for (int d = 2; d >= 1; --d)
            for (int dy : {d, 0, -d})
                for (int dx : {d, 0, -d}) {
                    if (dx == 0 && dy == 0) continue;
                    const uint16_t e = mapAt(n, x + dx, y + dy);
                    if (e != NONE16) geo.star2[cell][count++] = e;
                }
        for (int i = count; i < 16; ++i) geo.star2[cell][i] = NONE16;

        count = 0;
        // Nearest first, so the cells within three steps form a prefix that star4_within3 can
        // count. Corner cell 0 has three rays on the board: 9 entries within three steps, 12
        // within four.
        for (int d = 1; d <= 4; ++d)
            for (int dy : {-d, 0, d})
                for (int dx : {-d, 0, d}) {
                    if (dx == 0 && dy == 0) continue;
                    const uint16_t e = mapAt(n, x + dx, y + dy);
                    if (e == NONE16) continue;
                    geo.star4[cell][count++] = e;
                    ++geo.star4_within4[cell];
                    if (d <= 3) ++geo.star4_within3[cell];
                }
        for (int i = count; i < 32; ++i) geo.star4[cell][i] = NONE16;
    }
}

}  // namespace

// Both sizes are built at the first START and never change after it: every
// later START finds them built.
void buildCellMaps() {
    static bool built = false;
    if (built) return;
    fillMap(cell_map_15, 15);
    fillMap(cell_map_20, 20);
    built = true;
}

void buildNeighbourTables() {
    static bool built = false;
    if (built) return;
    buildFor(geometry_15, 15);
    buildFor(geometry_20, 20);
    built = true;
}
