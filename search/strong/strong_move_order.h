// A move order from the strong evaluation's weights, for the strong search's
// inner nodes: the candidates ranked by what the fitted table says a stone
// there leaves. The search does not use it yet: with the first fitted table
// it measured no stronger than the exact profile's order.
#pragma once

#include "position/position.h"

// Fills the current move_list as generateMoves does (the threat replies, or
// else the candidates, at most node_move_limit of them, the table's move in
// front), the candidates ordered by strongMoveScore.
void strongGenerateMoves(Position& pos, Colour colour);

// The score of a stone of colour on the empty candidate cell: the strong
// evaluation's counter terms after it, for colour, read from the counters
// that make would leave without making it.
Score strongMoveScore(Position& pos, Cell cell, Colour colour);
