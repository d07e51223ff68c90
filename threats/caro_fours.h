// Caro fours read off the board. Under caro a five touching a stone of the
// other colour at one end is stopped as well by a stone at its other end, so
// a four may be answered on more cells than its five cells, and two fours
// may share the one cell that stops both. The line tables' five cells mark
// where the fours are (a cell where a stone wins, or one where the other
// colour's stone stops every five of that line); what a stone wins and what
// stops it is counted here on the board.
#pragma once

#include "position/position.h"

// Whether a stone of colour on the empty cell wins under caro (rule 8: a row
// of more than five, or of five not blocked at both ends by stones of the
// other colour; rule 9: five so blocked at one end at most).
bool caroStoneWins(const Position& pos, Cell cell, Colour colour);

// Colour's fours under caro, and the cells where one stone of the other
// colour leaves colour no cell where it wins. The masks must be current
// (full makes); the candidates are brought up to date.
struct CaroFourReplies {
    int wins;          // cells where colour wins now, none when it has no four
    Cell first_win;    // the first of them in the candidates' order
    int count;         // cells that stop every one of them (at most two)
    Cell cells[2];
};
CaroFourReplies caroFourReplies(Position& pos, Colour colour);

// A cell where a stone of colour makes a four that no one stone stops,
// counted on the board (the live threes' defence cells are tried, in cell
// order), or NONE16. Trial stones by full makes; pos is left as found.
Cell caroStraightFourCell(Position& pos, Colour colour);
