// Board geometry: the four directions, per-cell line coordinates, the padded
// coordinate maps and the neighbour lists, once per board size (15 and 20).
//
// Directions: 0 horizontal (step 1), 1 vertical (step size), 2 diagonal
// (step size + 1, x and y growing together), 3 anti-diagonal (step size - 1).
// A board line is walked from its lowest cell upwards; positions along a line
// count from that lowest cell.
#pragma once

#include "position/types.h"

// Line coordinates are pure functions of the board size, so they are computed
// at compile time: no division is ever needed on the threat-update path.
struct LineCoords {
    uint16_t size;
    uint16_t dir_step[4];
    uint8_t dir_of_step[22];  // step -> direction; 0 in every slot that is no step
    uint16_t line_first[4][MAX_CELLS];   // lowest cell of the line through the cell
    uint16_t line_length[4][MAX_CELLS];  // cells of that line
    uint16_t line_pos[4][MAX_CELLS];     // position of the cell along it
};

constexpr LineCoords makeLineCoords(int n) {
    LineCoords g{};
    g.size = static_cast<uint16_t>(n);
    g.dir_step[0] = 1;
    g.dir_step[1] = static_cast<uint16_t>(n);
    g.dir_step[2] = static_cast<uint16_t>(n + 1);
    g.dir_step[3] = static_cast<uint16_t>(n - 1);
    for (int d = 3; d >= 0; --d) g.dir_of_step[g.dir_step[d]] = static_cast<uint8_t>(d);
    for (int cell = 0; cell < n * n; ++cell) {
        const int x = cell % n, y = cell / n, s = x + y;
        const int first[4] = {n * y, x, x >= y ? x - y : n * (y - x),
                              s <= n - 1 ? s : (n - 1) + n * (s - n + 1)};
        const int length[4] = {n, n, n - (x > y ? x - y : y - x), s <= n - 1 ? s + 1 : 2 * n - 1 - s};
        const int position[4] = {x, y, x < y ? x : y, y < n - 1 - x ? y : n - 1 - x};
        for (int d = 0; d < 4; ++d) {
            g.line_first[d][cell] = static_cast<uint16_t>(first[d]);
            g.line_length[d][cell] = static_cast<uint16_t>(length[d]);
            g.line_pos[d][cell] = static_cast<uint16_t>(position[d]);
        }
    }
    return g;
}

inline constexpr LineCoords line_coords_15 = makeLineCoords(15);
inline constexpr LineCoords line_coords_20 = makeLineCoords(20);

// The neighbour lists of one board size, filled by buildNeighbourTables at START.
struct BoardGeometry {
    // Cells at distance 2 then 1 along the eight rays, from the positive side
    // (rows y+d, y, y-d; columns x+d, x, x-d); 0xFFFF after the last.
    uint16_t star2[MAX_CELLS][16];
    // Cells at distance 1, 2, 3, 4, from the negative side (rows y-d, y, y+d;
    // columns x-d, x, x+d); 0xFFFF after the last.
    uint16_t star4[MAX_CELLS][32];
    uint16_t star4_within3[MAX_CELLS];  // leading star4 entries at distance 1..3
    uint16_t star4_within4[MAX_CELLS];  // all valid star4 entries
};

extern BoardGeometry geometry_15;
extern BoardGeometry geometry_20;

inline const BoardGeometry& geometryFor(uint16_t size) { return size == 20 ? geometry_20 : geometry_15; }
inline const LineCoords& lineCoordsFor(uint16_t size) { return size == 20 ? line_coords_20 : line_coords_15; }

// Padded maps: entry [y + 4][x + 4] is cell x + y * n, and every entry of the
// four-wide border is -1, so a neighbour up to four steps off the board reads
// -1 without a bounds test.
constexpr int CELL_MAP_15_SIDE = 23;
constexpr int CELL_MAP_20_SIDE = 28;
extern int16_t cell_map_15[CELL_MAP_15_SIDE][CELL_MAP_15_SIDE];
extern int16_t cell_map_20[CELL_MAP_20_SIDE][CELL_MAP_20_SIDE];

// The cell at x, y on a board of side size, or -1 off the board (up to four
// steps off).
inline int boardCellAt(uint16_t size, int x, int y) {
    return size == 20 ? cell_map_20[y + 4][x + 4] : cell_map_15[y + 4][x + 4];
}

void buildCellMaps();
void buildNeighbourTables();

// The last cell of the line through cell in direction d.
inline uint16_t lineLast(const LineCoords& g, int d, int cell) {
    return static_cast<uint16_t>(g.line_first[d][cell] + (g.line_length[d][cell] - 1) * g.dir_step[d]);
}
