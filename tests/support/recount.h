// A from-scratch recount of everything the threat bookkeeping keeps move by
// move, computed from the board alone, and the comparison with the Position.
//
// Every board line is found by stepping over (x, y) coordinates and cut into
// stretches per colour (maximal runs without a stone of the other colour);
// each stretch of five cells or more is looked up in the table the engine
// must use for it, its kinds summed into counters and its key cells set in
// masks, and its extent recorded for each of its cells that holds no stone of
// the other colour.
#pragma once

#include <cstdint>
#include <string>

#include "position/position.h"
#include "tests/support/game_position.h"

struct Recount {
    int8_t counters[2][PATTERN_KIND_COUNT];  // summed modulo 256, as the engine does
    uint64_t masks[MAX_CELLS];
    LineSpan spans[MAX_CELLS][4][2];
    uint32_t line_stones[2][4][MAX_CELLS];
    uint64_t hash;
};

// What a comparison covers. After a full make everything is exact; after a
// light make only what makeLight keeps: board, hash, played, line stones, the
// stretches read from them and the counters of slot ply (the masks and the
// candidates are still those of the position before, by design).
enum RecountScope {
    RECOUNT_FULL,
    RECOUNT_LIGHT,
};

// Recounts pos as it stands.
void recountPosition(Recount& out);

// Compares pos with its recount: counters of slot ply, the masks, the
// stretch through every cell that holds no stone of the other colour, hash,
// line stones, played against the board, threat_stones against the board,
// and the candidates as a set. On a mismatch, why (when given) receives
// the first differences, one a line.
bool positionMatchesRecount(std::string* why, RecountScope scope = RECOUNT_FULL);

// The same as a gtest check: adds one failure, prefixed with context, that
// lists the differences. Returns whether pos matched, so that a long loop can
// stop at its first fault.
bool expectMatchesRecount(const char* context, RecountScope scope = RECOUNT_FULL);

// The name of a PatternKind for messages ("OPEN_FOUR").
const char* patternKindName(int kind);
