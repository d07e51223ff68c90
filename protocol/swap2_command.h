// SWAP2BOARD: the Swap2 opening steps as a tournament manager sends them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "position/position.h"

// Reads the block after SWAP2BOARD (the opening's stones "x,y" in the order
// placed, Black first, until DONE) and writes the one-line answer: the
// three first stones, SWAP, one stone or two. A block that is not 0, 3 or 5
// stones on distinct cells of the board gets ERROR. Either way the game's
// position is left as it was: the manager sends the position the opening
// reached with BOARD. False when the loop must end (the input ended, or
// END arrived while the engine thought).
bool commandSwap2Board(Position& pos, FILE* out, int64_t request_ms);
