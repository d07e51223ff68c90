// A from-scratch recount of everything the threat bookkeeping keeps move by
// move, computed from the board alone, and the comparison with the Position.
//
// Every board line is found by stepping over (x, y) coordinates and cut into
// stretches per colour (maximal runs without a stone of the other colour);
// each stretch of five cells or more is looked up in the table the engine
// must use for it, its kinds summed into counters and its key cells set in
// masks. The stretch records of stones that no longer follow from the board
// (the other colour's record of a stone: its stretch just before the stone
// was placed) are rebuilt by replaying `played` in order.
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
// light make only what makeLight keeps: board, hash, played, line stones and
// the counters of slot ply (the spans and the mask slot are stale by design).
enum RecountScope {
    RECOUNT_FULL,
    RECOUNT_LIGHT,
};

// Recounts pos as it stands. With RECOUNT_LIGHT the spans are left zero.
void recountPosition(Recount& out, RecountScope scope = RECOUNT_FULL);

// Compares pos with its recount: counters of slot ply, masks of slot ply,
// every span that follows from the board and the stone order, hash, line
// stones, played against the board, threat_stones against the board, and the
// candidates of slot ply as a set. On a mismatch, why (when given) receives
// the first differences, one a line.
bool positionMatchesRecount(std::string* why, RecountScope scope = RECOUNT_FULL);

// The same as a gtest check: adds one failure, prefixed with context, that
// lists the differences. Returns whether pos matched, so that a long loop can
// stop at its first fault.
bool expectMatchesRecount(const char* context, RecountScope scope = RECOUNT_FULL);

// The name of a PatternKind for messages ("OPEN_FOUR").
const char* patternKindName(int kind);
