// Line tables for the fuzz targets, built once per rule class and reused.
//
// An input that changes the rule, and the START of the next input after one
// that did, would otherwise reclassify line codes (milliseconds on 15 x 15,
// far more on 20 x 20 under the sanitizers): that was most of the time of
// the fuzzer. The fuzz targets are linked with -Wl,--wrap for the two calls
// that reach the builder from outside it (prepareLineTables at START,
// ensureLineTables at a rule change), so these functions stand in for them
// without any change to the engine. The first time a class (free-style, or
// the exact classification of rules 1 and 4) is wanted up to a length, the
// engine's own builder makes it in its own storage and the tables are copied
// aside; from then on a change of class only points line_tables at the
// copies (and the stretch tables, which caro reads, at them). What the
// tables hold is what the builder made.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "patterns/line_patterns.h"

namespace {

constexpr int MAX_LENGTH = 20;
LineEntry* saved[2][MAX_LENGTH + 1] = {};  // [class][length]: the builder's tables, copied

size_t tableBytes(int length) { return (size_t{1} << length) * sizeof(LineEntry); }

int classOf(uint16_t rule) { return isExactRule(rule) ? 1 : 0; }

bool haveUpTo(int cls, int top) {
    for (int length = 5; length <= top; ++length)
        if (!saved[cls][length]) return false;
    return true;
}

// After the builder has run for cls up to top: copies what is not saved yet.
void saveUpTo(int cls, int top) {
    for (int length = 5; length <= top; ++length) {
        if (saved[cls][length]) continue;
        saved[cls][length] = static_cast<LineEntry*>(std::malloc(tableBytes(length)));
        if (!saved[cls][length]) std::abort();
        std::memcpy(saved[cls][length], line_tables[length], tableBytes(length));
    }
}

void pointAtSaved(int cls, int top) {
    for (int length = 5; length <= top; ++length) line_tables[length] = saved[cls][length];
}

}  // namespace

extern "C" void __real__Z17prepareLineTablesti(uint16_t rule, int board_size);
extern "C" void __real__Z16ensureLineTablesti(uint16_t rule, int max_length);

extern "C" void __wrap__Z17prepareLineTablesti(uint16_t rule, int board_size) {
    const int cls = classOf(rule);
    const int top = board_size < MAX_LENGTH ? board_size : MAX_LENGTH;
    // The builder also makes the free-style set that Renju reads (on 15 x 15),
    // and it points line_tables back at its own storage, so it runs first.
    if (!haveUpTo(cls, top)) {
        __real__Z17prepareLineTablesti(rule, board_size);
        saveUpTo(cls, top);
    } else if (board_size <= 15) {
        ensureFreestyleTables();
    }
    pointAtSaved(cls, top);
    pointStretchTables(rule);
}

extern "C" void __wrap__Z16ensureLineTablesti(uint16_t rule, int max_length) {
    const int cls = classOf(rule);
    const int top = max_length < MAX_LENGTH ? max_length : MAX_LENGTH;
    if (!haveUpTo(cls, top)) {
        __real__Z16ensureLineTablesti(rule, max_length);
        saveUpTo(cls, top);
    } else if (rule == 4) {
        ensureFreestyleTables();
    }
    pointAtSaved(cls, top);
    pointStretchTables(rule);
}
