/*
 * Judges wins by counting stones on a plain board. stoneWins measures the row through a stone on
 * each line and lets rowWins apply the rule; winningCells tries a stone on each empty cell, and
 * canMakeTwoWinningCells does the same one stone deeper. Both write trial stones into the caller's
 * board and take them back before returning.
 */
#include "tests/support/rule_judge.h"

#include <cstddef>

namespace {

constexpr int DX[4] = {1, 0, 1, 1};
constexpr int DY[4] = {0, 1, 1, -1};

// -1 off the board.
int at(const JudgedBoard& b, int x, int y) {
    return x < 0 || y < 0 || x >= b.size || y >= b.size ? -1 : b.cells[static_cast<size_t>(x + y * b.size)];
}

}  // namespace

bool rowWins(int rule, int count, int blocked) {
    switch (rule) {
        case 0: return count >= 5;
        case 1: return count == 5;
        case 8: return count > 5 || (count == 5 && blocked < 2);
        case 9: return count == 5 && blocked < 2;
        default: return false;
    }
}

JudgedBoard emptyJudgedBoard(int size) { return {size, std::vector<int>(static_cast<size_t>(size * size), 0)}; }

bool stoneWins(const JudgedBoard& b, int cell, int rule) {
    const int x = cell % b.size, y = cell / b.size, colour = b.cells[static_cast<size_t>(cell)];
    if (colour == 0) return false;
    for (int d = 0; d < 4; ++d) {
        int count = 1, blocked = 0, s = 1;
        for (; at(b, x + s * DX[d], y + s * DY[d]) == colour; ++s) ++count;
        // Here s stands on the first cell past the row. The value 3 - colour turns 1 into 2 and 2
        // into 1, so neither an empty cell (0) nor the edge (-1) counts as a block.
        blocked += at(b, x + s * DX[d], y + s * DY[d]) == 3 - colour;
        for (s = 1; at(b, x - s * DX[d], y - s * DY[d]) == colour; ++s) ++count;
        blocked += at(b, x - s * DX[d], y - s * DY[d]) == 3 - colour;
        if (rowWins(rule, count, blocked)) return true;
    }
    return false;
}

std::vector<int> winningCells(JudgedBoard& b, int colour, int rule) {
    std::vector<int> cells;
    for (int c = 0; c < b.size * b.size; ++c) {
        int& cell = b.cells[static_cast<size_t>(c)];
        if (cell != 0) continue;
        cell = colour;
        if (stoneWins(b, c, rule)) cells.push_back(c);
        cell = 0;
    }
    return cells;
}

bool canMakeTwoWinningCells(JudgedBoard& b, int colour, int rule) {
    for (int c = 0; c < b.size * b.size; ++c) {
        int& cell = b.cells[static_cast<size_t>(c)];
        if (cell != 0) continue;
        cell = colour;
        // Kept in a variable so that the trial stone is removed before either way out.
        const bool two = winningCells(b, colour, rule).size() >= 2;
        cell = 0;
        if (two) return true;
    }
    return false;
}
