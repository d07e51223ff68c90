// Threat counters, key-cell masks and line stretches, kept move by move.
#include "patterns/threat_bookkeeping.h"

#include <cstring>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"

namespace {

inline bool boardSupported() { return pos.size == 15 || pos.size == 20; }

// Under Renju only the first player's lines are classified with the exact
// rule; the second player's come from the free-style tables, so only the
// first player can have an overline. nullptr: no entry of that length.
inline const LineEntry* entryFor(Colour colour, int length, uint32_t code) {
    if (pos.rule == 4 && colour != pos.first_colour) {
        if (length > 15) return nullptr;
        return &freestyle_tables[length][code];
    }
    if (length > 20) return nullptr;
    return &line_tables[length][code];
}

template <bool FULL>
void updateLine(Cell start, int length, int step, Colour colour, int mode) {
    if (length < 5) return;  // too short for any pattern, nothing to undo
    if (mode != LINE_ADD && mode != LINE_REMOVE) return;
    const LineCoords& g = lineCoordsFor(pos.size);
    const int d = g.dir_of_step[step];
    const uint32_t line = pos.line_stones[colour - 1][d][g.line_first[d][start]];
    const uint32_t code = (line >> g.line_pos[d][start]) & ((1u << length) - 1);
    const LineEntry* entry = entryFor(colour, length, code);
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

inline void placeStone(Cell cell, Colour colour, const LineCoords& g) {
    pos.board[cell] = colour;
    for (int d = 0; d < 4; ++d)
        pos.line_stones[colour - 1][d][g.line_first[d][cell]] |= 1u << g.line_pos[d][cell];
}

// The full update: every stretch through the cell looked up in the tables,
// masks included.
void updateThreatsWithMasks(Cell t, Colour a) {
    const Colour o = opp(a);
    const LineCoords& g = lineCoordsFor(pos.size);
    LineSpan own[4], other[4];
    for (int d = 0; d < 4; ++d) {
        own[d] = pos.line_span[t][d][a - 1];
        other[d] = pos.line_span[t][d][o - 1];
    }
    for (auto& row : pos.last_move_delta)
        for (int8_t& v : row) v = 0;
    const bool supported = boardSupported();
    auto len = [&](int d, int lo, int hi) { return g.line_pos[d][hi] - g.line_pos[d][lo] + 1; };
    if (supported) {
        for (int d = 0; d < 4; ++d) updateLine<true>(own[d].lo, len(d, own[d].lo, own[d].hi), g.dir_step[d], a, LINE_REMOVE);
        for (int d = 0; d < 4; ++d)
            updateLine<true>(other[d].lo, len(d, other[d].lo, other[d].hi), g.dir_step[d], o, LINE_REMOVE);
    }
    placeStone(t, a, g);
    if (supported) {
        for (int d = 0; d < 4; ++d) updateLine<true>(own[d].lo, len(d, own[d].lo, own[d].hi), g.dir_step[d], a, LINE_ADD);
        for (int d = 0; d < 4; ++d)
            updateLine<true>(other[d].lo, g.line_pos[d][t] - g.line_pos[d][other[d].lo], g.dir_step[d], o, LINE_ADD);
        for (int d = 0; d < 4; ++d)
            updateLine<true>(t + g.dir_step[d], g.line_pos[d][other[d].hi] - g.line_pos[d][t], g.dir_step[d], o, LINE_ADD);
    }
    sumThreatCounters(&pos.threat_counters[pos.ply][0][0], &pos.threat_counters[pos.ply - 1][0][0],
                      &pos.last_move_delta[0][0]);
}

// Sixteen pattern-kind counters, added lane by lane (wrapping as int8_t does).
typedef int8_t KindLanes __attribute__((vector_size(16)));

inline KindLanes loadLanes(const int8_t* lanes) {
    KindLanes v;
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

// Adds sign times the kinds of one stretch (start, length cells, stones
// line_bits of the whole line) to lanes, as updateLine counts them.
void addStretchKinds(int8_t* lanes, Colour colour, Cell start, int length, int d, uint32_t line_bits,
                     const LineCoords& g, int sign) {
    if (length < 5) return;
    const uint32_t code = (line_bits >> g.line_pos[d][start]) & ((1u << length) - 1);
    const LineEntry* entry = entryFor(colour, length, code);
    if (!entry) return;
    for (int k = 0; k < MAX_ENTRY_KINDS && entry->kinds[k] != NONE16; ++k)
        lanes[entry->kinds[k]] = static_cast<int8_t>(lanes[entry->kinds[k]] + sign);
}

// What a stone of colour a at the empty cell t changes along direction d:
// its stretch and the other colour's one through t go, the mover's stretch
// with the stone and the two pieces of the other's come.
void workOutGain(LineGain& gain, Cell t, Colour a, int d, const LineCoords& g, uint32_t line_a, uint32_t line_o) {
    const Colour o = opp(a);
    const LineSpan own = pos.line_span[t][d][a - 1], other = pos.line_span[t][d][o - 1];
    const int at = g.line_pos[d][t];
    const int own_length = g.line_pos[d][own.hi] - g.line_pos[d][own.lo] + 1;
    std::memset(gain.own, 0, sizeof gain.own);
    std::memset(gain.other, 0, sizeof gain.other);
    addStretchKinds(gain.own, a, own.lo, own_length, d, line_a, g, -1);
    addStretchKinds(gain.own, a, own.lo, own_length, d, line_a | 1u << at, g, 1);
    addStretchKinds(gain.other, o, other.lo, g.line_pos[d][other.hi] - g.line_pos[d][other.lo] + 1, d, line_o, g, -1);
    addStretchKinds(gain.other, o, other.lo, at - g.line_pos[d][other.lo], d, line_o, g, 1);
    addStretchKinds(gain.other, o, static_cast<Cell>(t + g.dir_step[d]), g.line_pos[d][other.hi] - at, d, line_o, g,
                    1);
}

// Everything besides the line contents that a gain depends on: which table
// each colour reads, the rule the tables hold, the board size; bit 63 keeps a
// zeroed slot from ever matching.
inline uint64_t gainContext(Colour a) {
    const uint64_t a_free = pos.rule == 4 && a != pos.first_colour;
    const uint64_t o_free = pos.rule == 4 && opp(a) != pos.first_colour;
    return uint64_t{pos.rule} << 40 | a_free << 56 | o_free << 57 | uint64_t{pos.size == 20} << 58 | uint64_t{1} << 63;
}

// The light update: the counters and the delta only, summed from the memo of
// gains, each worked out again only where its line has changed.
void updateThreatsFromGains(Cell t, Colour a) {
    const Colour o = opp(a);
    const LineCoords& g = lineCoordsFor(pos.size);
    KindLanes own_sum = {}, other_sum = {};
    if (boardSupported()) {
        const uint64_t context = gainContext(a);
        LineGain* gains = pos.line_gains[a - 1][t];
        for (int d = 0; d < 4; ++d) {
            const int first = g.line_first[d][t];
            const uint32_t line_a = pos.line_stones[a - 1][d][first], line_o = pos.line_stones[o - 1][d][first];
            const uint64_t key = context | line_a | uint64_t{line_o} << 20;
            if (gains[d].key != key) {
                workOutGain(gains[d], t, a, d, g, line_a, line_o);
                gains[d].key = key;
            }
            own_sum += loadLanes(gains[d].own);
            other_sum += loadLanes(gains[d].other);
        }
    }
    placeStone(t, a, g);
    std::memcpy(pos.last_move_delta[a - 1], &own_sum, PATTERN_KIND_COUNT);
    std::memcpy(pos.last_move_delta[o - 1], &other_sum, PATTERN_KIND_COUNT);
    sumThreatCounters(&pos.threat_counters[pos.ply][0][0], &pos.threat_counters[pos.ply - 1][0][0],
                      &pos.last_move_delta[0][0]);
}

}  // namespace

void updateLineFull(Cell start, int length, int step, Colour colour, int mode) {
    updateLine<true>(start, length, step, colour, mode);
}

void updateLineLight(Cell start, int length, int step, Colour colour, int mode) {
    updateLine<false>(start, length, step, colour, mode);
}

void updateThreatsFull(Cell cell, Colour colour) { updateThreatsWithMasks(cell, colour); }
void updateThreatsLight(Cell cell, Colour colour) { updateThreatsFromGains(cell, colour); }

void sumThreatCounters(int8_t* dst, const int8_t* src, const int8_t* delta) {
    for (int i = 0; i < 2 * PATTERN_KIND_COUNT; ++i)
        dst[i] = static_cast<int8_t>(static_cast<uint8_t>(src[i]) + static_cast<uint8_t>(delta[i]));
}

void splitSpans(Cell t, Colour a) {
    if (!boardSupported()) return;
    const Colour o = opp(a);
    const LineCoords& g = lineCoordsFor(pos.size);
    for (int d = 0; d < 4; ++d) {
        const int s = g.dir_step[d];
        const LineSpan span = pos.line_span[t][d][o - 1];
        for (int e = span.lo; e <= t - s; e += s) pos.line_span[e][d][o - 1].hi = static_cast<uint16_t>(t - s);
        for (int e = t + s; e <= span.hi; e += s) pos.line_span[e][d][o - 1].lo = static_cast<uint16_t>(t + s);
    }
}

void restoreSpans(Cell t, Colour a) {
    if (!boardSupported()) return;
    const Colour o = opp(a);
    const LineCoords& g = lineCoordsFor(pos.size);
    for (int d = 0; d < 4; ++d) {
        const int s = g.dir_step[d];
        const LineSpan span = pos.line_span[t][d][o - 1];
        for (int e = span.lo; e <= span.hi; e += s) pos.line_span[e][d][o - 1] = span;
    }
}

void liftStone(Cell cell, Colour colour) {
    const LineCoords& g = lineCoordsFor(pos.size);
    pos.board[cell] = 0;
    if (colour != 1 && colour != 2) return;
    for (int d = 0; d < 4; ++d)
        pos.line_stones[colour - 1][d][g.line_first[d][cell]] &= ~(1u << g.line_pos[d][cell]);
}
