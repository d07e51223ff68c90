// Threat counters, key-cell masks and line stretches, kept move by move.
#include "patterns/threat_bookkeeping.h"

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"

namespace {

inline bool boardSupported(const Position& pos) { return pos.size == 15 || pos.size == 20; }

// Under Renju only the first player's lines are classified with the exact
// rule; the second player's come from the free-style tables, so only the
// first player can have an overline. nullptr: no entry of that length.
inline const LineEntry* entryFor(const Position& pos, Colour colour, int length, uint32_t code) {
    if (pos.rule == 4 && colour != pos.first_colour) {
        if (length > 15) return nullptr;
        return &freestyle_tables[length][code];
    }
    if (length > 20) return nullptr;
    return &line_tables[length][code];
}

template <bool FULL>
void updateLine(Position& pos, Cell start, int length, int step, Colour colour, int mode) {
    if (length < 5) return;  // too short for any pattern, nothing to undo
    if (mode != LINE_ADD && mode != LINE_REMOVE) return;
    const LineCoords& g = lineCoordsFor(pos.size);
    const int d = g.dir_of_step[step];
    const uint32_t line = pos.line_stones[colour - 1][d][g.line_first[d][start]];
    const uint32_t code = (line >> g.line_pos[d][start]) & ((1u << length) - 1);
    const LineEntry* entry = entryFor(pos, colour, length, code);
    if (!entry) return;
    int8_t* delta = pos.last_move_delta[colour - 1];
    const int shift = 32 * (colour - 1) + d;
    uint64_t* masks = pos.cell_masks[pos.ply];
    if (mode == LINE_ADD) {
        for (int k = 0; k < MAX_ENTRY_KINDS && entry->kinds[k] != NONE16; ++k) ++delta[entry->kinds[k]];
        if constexpr (FULL) {
            for (int k = 0; k < MAX_ENTRY_KEYS && entry->keys[k].key_kind != NONE16; ++k)
                masks[start + entry->keys[k].pos * step] |= uint64_t{1} << (shift + 4 * entry->keys[k].key_kind);
        }
    } else {
        for (int k = 0; k < MAX_ENTRY_KINDS && entry->kinds[k] != NONE16; ++k) --delta[entry->kinds[k]];
        if constexpr (FULL) {
            // Only this stretch sets bits of its colour and direction on its
            // cells, and only on its key cells: clearing those clears every
            // such bit of the stretch.
            const uint64_t keep = ~(uint64_t{0x11111111} << shift);
            for (int k = 0; k < MAX_ENTRY_KEYS && entry->keys[k].key_kind != NONE16; ++k)
                masks[start + entry->keys[k].pos * step] &= keep;
        }
    }
}

inline void placeStone(Position& pos, Cell cell, Colour colour, const LineCoords& g) {
    pos.board[cell] = colour;
    for (int d = 0; d < 4; ++d)
        pos.line_stones[colour - 1][d][g.line_first[d][cell]] |= 1u << g.line_pos[d][cell];
}

template <bool FULL>
void updateThreats(Position& pos, Cell t, Colour a) {
    const Colour o = opp(a);
    const LineCoords& g = lineCoordsFor(pos.size);
    LineSpan own[4], other[4];
    for (int d = 0; d < 4; ++d) {
        own[d] = pos.line_span[t][d][a - 1];
        other[d] = pos.line_span[t][d][o - 1];
    }
    for (auto& row : pos.last_move_delta)
        for (int8_t& v : row) v = 0;
    const bool supported = boardSupported(pos);
    auto len = [&](int d, int lo, int hi) { return g.line_pos[d][hi] - g.line_pos[d][lo] + 1; };
    if (supported) {
        for (int d = 0; d < 4; ++d) updateLine<FULL>(pos, own[d].lo, len(d, own[d].lo, own[d].hi), g.dir_step[d], a, LINE_REMOVE);
        for (int d = 0; d < 4; ++d)
            updateLine<FULL>(pos, other[d].lo, len(d, other[d].lo, other[d].hi), g.dir_step[d], o, LINE_REMOVE);
    }
    placeStone(pos, t, a, g);
    if (supported) {
        for (int d = 0; d < 4; ++d) updateLine<FULL>(pos, own[d].lo, len(d, own[d].lo, own[d].hi), g.dir_step[d], a, LINE_ADD);
        for (int d = 0; d < 4; ++d)
            updateLine<FULL>(pos, other[d].lo, g.line_pos[d][t] - g.line_pos[d][other[d].lo], g.dir_step[d], o, LINE_ADD);
        for (int d = 0; d < 4; ++d)
            updateLine<FULL>(pos, t + g.dir_step[d], g.line_pos[d][other[d].hi] - g.line_pos[d][t], g.dir_step[d], o, LINE_ADD);
    }
    sumThreatCounters(&pos.threat_counters[pos.ply][0][0], &pos.threat_counters[pos.ply - 1][0][0],
                      &pos.last_move_delta[0][0]);
}

}  // namespace

void updateLineFull(Position& pos, Cell start, int length, int step, Colour colour, int mode) {
    updateLine<true>(pos, start, length, step, colour, mode);
}

void updateLineLight(Position& pos, Cell start, int length, int step, Colour colour, int mode) {
    updateLine<false>(pos, start, length, step, colour, mode);
}

void updateThreatsFull(Position& pos, Cell cell, Colour colour) { updateThreats<true>(pos, cell, colour); }
void updateThreatsLight(Position& pos, Cell cell, Colour colour) { updateThreats<false>(pos, cell, colour); }

void sumThreatCounters(int8_t* dst, const int8_t* src, const int8_t* delta) {
    for (int i = 0; i < 2 * PATTERN_KIND_COUNT; ++i)
        dst[i] = static_cast<int8_t>(static_cast<uint8_t>(src[i]) + static_cast<uint8_t>(delta[i]));
}

void splitSpans(Position& pos, Cell t, Colour a) {
    if (!boardSupported(pos)) return;
    const Colour o = opp(a);
    const LineCoords& g = lineCoordsFor(pos.size);
    for (int d = 0; d < 4; ++d) {
        const int s = g.dir_step[d];
        const LineSpan span = pos.line_span[t][d][o - 1];
        for (int e = span.lo; e <= t - s; e += s) pos.line_span[e][d][o - 1].hi = static_cast<uint16_t>(t - s);
        for (int e = t + s; e <= span.hi; e += s) pos.line_span[e][d][o - 1].lo = static_cast<uint16_t>(t + s);
    }
}

void restoreSpans(Position& pos, Cell t, Colour a) {
    if (!boardSupported(pos)) return;
    const Colour o = opp(a);
    const LineCoords& g = lineCoordsFor(pos.size);
    for (int d = 0; d < 4; ++d) {
        const int s = g.dir_step[d];
        const LineSpan span = pos.line_span[t][d][o - 1];
        for (int e = span.lo; e <= span.hi; e += s) pos.line_span[e][d][o - 1] = span;
    }
}

void liftStone(Position& pos, Cell cell, Colour colour) {
    const LineCoords& g = lineCoordsFor(pos.size);
    pos.board[cell] = 0;
    if (colour != 1 && colour != 2) return;
    for (int d = 0; d < 4; ++d)
        pos.line_stones[colour - 1][d][g.line_first[d][cell]] &= ~(1u << g.line_pos[d][cell]);
}
