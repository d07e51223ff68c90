// The global Position.
#include "position/position.h"

Position pos;

uint64_t recomputeHash() {
    uint64_t h = 0;
    for (int c = 0; c < pos.size * pos.size; ++c)
        if (pos.board[c]) h ^= ZobristKeys[pos.board[c]][c];
    return h;
}
