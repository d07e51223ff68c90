// The Swap2 opening, judged by the engine's own search.
//
// Swap2 opens a game in up to three steps: the first player places three
// stones (Black, White, Black); the second takes Black, stays White and
// plays the fourth stone, or places the fourth (White) and the fifth (Black)
// and leaves the choice to the first; the first then takes Black or takes
// White and plays the sixth. The engine proposes stones whose value is as
// close to even as its search can tell, so that the opponent's choice gains
// little, and it chooses a colour by the value the search gives it.
#pragma once

#include <cstdint>

#include "position/position.h"

struct Swap2Answer {
    bool swap;      // take Black (SWAP); the opponent plays the next stone as White
    int count;      // otherwise the stones to place, in order: 1, 2 or 3
    Cell cells[3];  // (a lone stone: the engine takes White and plays it)
    Score value;    // the search's value of the position answered, for White to move
    int depth;      // the depth of the deepest iteration behind it (0: a threat search)
};

// The answer for the opening on pos: 0, 3 or 5 stones, placed in order with
// colour 1 (Black, pos.first_colour) first and the colours alternating.
// Bounded by the time settings like a move decision, counted from request_ms
// (a clockMs() reading), and by the depth and node limits. pos is left as
// found; params.engine_colour too.
Swap2Answer answerSwap2(Position& pos, int64_t request_ms);

// The proposals vary from game to game with a counter: START sets it back,
// so that a new match, like a new process, proposes the same sequence again.
void resetSwap2Proposals();
