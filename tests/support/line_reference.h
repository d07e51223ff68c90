// Second ways of knowing what the line tables and the geometry tables hold,
// written for clarity rather than speed, so that tests can compare the
// engine's tables with them entry by entry.
#pragma once

#include <cstdint>
#include <string>
#include "tests/support/game_position.h"

// One board line through a cell, found by stepping over the board cell by
// cell with (x, y) coordinates until the edge: the lowest and the highest
// cell of the line, its length and the cell's position along it.
struct BoardLine {
    int first;
    int last;
    int length;
    int pos;
};
BoardLine walkBoardLine(int size, int cell, int d);

// Line code of a pattern written position 0 first ("XX.XXX.."): bit i is set
// when character i is 'X'.
uint32_t lineCode(const std::string& text);

// The classification of one stretch, with room for every kind and key pair a
// stretch of up to 20 cells can hold: nothing is capped.
struct ReferenceKey {
    uint16_t key_kind;
    uint16_t pos;
};
struct ReferenceEntry {
    int kind_count;
    uint16_t kinds[32];
    int key_count;
    ReferenceKey keys[96];
};

// Classifies a stretch of length cells (5..20) holding the stones of code,
// under rule code rule (1 and 4 exact five, every other code free-style).
void referenceClassify(ReferenceEntry& entry, uint32_t code, int length, int rule);
