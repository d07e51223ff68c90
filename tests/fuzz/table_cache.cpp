// Line tables for the fuzz targets, built once per rule class and board size
// and copied back in when an input asks for them again.
//
// An input that changes the rule, and the START of the next input after one
// that did, would otherwise reclassify every line code (a few milliseconds
// for 15 x 15 and far more for 20 x 20 under the sanitizers): that was most
// of the time of the fuzzer. The fuzz targets are linked with
// -Wl,--wrap for the two calls that reach the builder from outside it
// (startMatch and ensureLineTables), so these functions stand in for them
// without any change to the engine. What the tables hold is unchanged: each
// class is built by the engine's own builder the first time it is wanted.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "patterns/line_patterns.h"
#include "position/position.h"

namespace {

constexpr int MAX_LENGTH = 20;
int8_t held[MAX_LENGTH + 1];                 // class in the tables: 0 free-style, 1 exact, -1 unknown
LineEntry* saved[2][MAX_LENGTH + 1] = {};    // each class's tables as the builder made them
int starting_size = 0;                       // the board size of a START under way, else 0
bool held_known = false;

size_t tableBytes(int length) { return (size_t{1} << length) * sizeof(LineEntry); }

}  // namespace

extern "C" void __real__Z10startMatchR8Positiont(Position& pos, uint16_t size);

// startMatch builds the tables for 20 cells whatever the size; on 15 x 15 no
// stretch is longer than 15, so the longer tables are left for a 20 x 20 START.
extern "C" void __wrap__Z10startMatchR8Positiont(Position& pos, uint16_t size) {
    starting_size = size;
    __real__Z10startMatchR8Positiont(pos, size);
    starting_size = 0;
}

extern "C" void __wrap__Z16ensureLineTablesti(uint16_t rule, int max_length) {
    if (!held_known) {
        std::memset(held, -1, sizeof held);
        held_known = true;
    }
    const int8_t cls = isExactRule(rule) ? 1 : 0;
    int top = max_length < MAX_LENGTH ? max_length : MAX_LENGTH;
    if (starting_size == 15 || starting_size == 20) top = top < starting_size ? top : starting_size;
    bool missing = false;
    for (int length = 5; length <= top; ++length) missing = missing || (held[length] != cls && !saved[cls][length]);
    if (missing) {
        // The builder proper forgets what it held, so every length up to top
        // comes out of it in this class whatever earlier copies left there.
        buildLineTables(rule, top);
        for (int length = 5; length <= top; ++length) {
            held[length] = cls;
            if (saved[cls][length]) continue;
            saved[cls][length] = static_cast<LineEntry*>(std::malloc(tableBytes(length)));
            if (!saved[cls][length]) std::abort();
            std::memcpy(saved[cls][length], line_tables[length], tableBytes(length));
        }
        return;
    }
    for (int length = 5; length <= top; ++length) {
        if (held[length] == cls) continue;
        std::memcpy(line_tables[length], saved[cls][length], tableBytes(length));
        held[length] = cls;
    }
}
