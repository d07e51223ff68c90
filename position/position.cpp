// The hash recount of a Position.
#include "position/position.h"

uint64_t recomputeHash(const Position& pos) {
    uint64_t h = 0;
    for (int c = 0; c < pos.size * pos.size; ++c)
        if (pos.board[c]) h ^= ZobristKeys[pos.board[c]][c];
    return h;
}
