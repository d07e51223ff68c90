// The win test as a tournament manager judges a move, written from the rules
// themselves and not from the engine's tables: along each of the four lines
// through the stone it counts the mover's stones in an unbroken row (count)
// and how many of the row's two ends are the opponent's stones (blocked; the
// board edge is no block).
//
//   rule 0 free-style:      count >= 5
//   rule 1 exact five:      count == 5
//   rule 8 caro:            count > 5, or count == 5 and blocked < 2
//   rule 9 caro, exact five: count == 5 and blocked < 2
#pragma once

#include <vector>

bool rowWins(int rule, int count, int blocked);

// A board of size x size cells, x + y * size, each 0 (empty), 1 or 2.
struct JudgedBoard {
    int size = 15;
    std::vector<int> cells;
};

JudgedBoard emptyJudgedBoard(int size);
// True when the stone on cell wins along one of its four lines.
bool stoneWins(const JudgedBoard& b, int cell, int rule);
// The empty cells where a stone of colour would win at once.
std::vector<int> winningCells(JudgedBoard& b, int colour, int rule);
// True when some empty cell gives colour two winning cells or more (an open
// four, or two fours): what a live three threatens.
bool canMakeTwoWinningCells(JudgedBoard& b, int colour, int rule);
