// Threat counters, key-cell masks and line stretches, kept move by move.
#include "patterns/threat_bookkeeping.h"

#include <bit>
#include <cstring>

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
    uint64_t* masks = pos.cell_masks;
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

// Sixteen pattern-kind counters, added lane by lane (wrapping as int8_t does).
typedef int8_t KindLanes __attribute__((vector_size(16)));

inline KindLanes loadLanes(const int8_t* lanes) {
    KindLanes v;
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

// The table entry of one stretch (from line position first, length cells,
// stones line_bits of the whole line), or nullptr when it is too short or has
// none.
const LineEntry* stretchEntry(const Position& pos, Colour colour, int first, int length, uint32_t line_bits) {
    if (length < 5) return nullptr;
    const uint32_t code = (line_bits >> first) & ((1u << length) - 1);
    return entryFor(pos, colour, length, code);
}

void countKinds(int8_t* lanes, const LineEntry* entry, int sign) {
    if (!entry) return;
    for (int k = 0; k < MAX_ENTRY_KINDS && entry->kinds[k] != NONE16; ++k)
        lanes[entry->kinds[k]] = static_cast<int8_t>(lanes[entry->kinds[k]] + sign);
}

// The entry's key cells as line positions, for a stretch from line position
// first; with new_keys, each one's kind is also marked there, shifted by
// nibble (0 for the mover, 4 for the other colour).
uint32_t keyPositions(const LineEntry* entry, int first, uint8_t* new_keys, int nibble) {
    uint32_t all = 0;
    if (!entry) return all;
    for (int k = 0; k < MAX_ENTRY_KEYS && entry->keys[k].key_kind != NONE16; ++k) {
        const int at = first + entry->keys[k].pos;
        all |= 1u << at;
        if (new_keys) new_keys[at] = static_cast<uint8_t>(new_keys[at] | 1u << (entry->keys[k].key_kind + nibble));
    }
    return all;
}

// The five stretches that a stone of colour a at the empty cell t touches
// along direction d: its own and the other colour's one through t, which it
// ends, and the ones it leaves (its own with the stone, the two pieces of the
// other's), as table entries, with the line positions they start at.
struct TouchedStretches {
    const LineEntry *own_before, *own_after, *other_before, *below, *above;
    int own_first, other_first, above_first;
};

TouchedStretches touchedStretches(const Position& pos, Cell t, Colour a, int d, const LineCoords& g, uint32_t line_a,
                                  uint32_t line_o) {
    const Colour o = opp(a);
    const int at = g.line_pos[d][t], last = g.line_length[d][t] - 1;
    const PositionSpan own = spanBetween(line_o, at, last), other = spanBetween(line_a, at, last);
    const int own_length = own.hi - own.lo + 1;
    return {stretchEntry(pos, a, own.lo, own_length, line_a),
            stretchEntry(pos, a, own.lo, own_length, line_a | 1u << at),
            stretchEntry(pos, o, other.lo, other.hi - other.lo + 1, line_o),
            stretchEntry(pos, o, other.lo, at - other.lo, line_o),
            stretchEntry(pos, o, at + 1, other.hi - at, line_o),
            own.lo,
            other.lo,
            at + 1};
}

// The counter changes of the stone: the ended stretches go, the left ones come.
void workOutLanes(GainLanes& lanes, const TouchedStretches& s) {
    lanes = {};
    countKinds(lanes.own, s.own_before, -1);
    countKinds(lanes.own, s.own_after, 1);
    countKinds(lanes.other, s.other_before, -1);
    countKinds(lanes.other, s.below, 1);
    countKinds(lanes.other, s.above, 1);
}

// The key cells of the same stretches.
void workOutKeyCells(GainKeyCells& keys, const TouchedStretches& s) {
    keys = {};
    keys.own_ended = keyPositions(s.own_before, s.own_first, nullptr, 0);
    keys.other_ended = keyPositions(s.other_before, s.other_first, nullptr, 0);
    keys.touched = keys.own_ended | keys.other_ended | keyPositions(s.own_after, s.own_first, keys.new_keys, 0) |
                   keyPositions(s.below, s.other_first, keys.new_keys, 4) |
                   keyPositions(s.above, s.above_first, keys.new_keys, 4);
}

// Everything besides the line contents that a gain depends on: which table
// each colour reads, the rule the tables hold, the board size; bit 63 keeps a
// zeroed key from ever matching.
inline uint64_t gainContext(const Position& pos, Colour a) {
    const uint64_t a_free = pos.rule == 4 && a != pos.first_colour;
    const uint64_t o_free = pos.rule == 4 && opp(a) != pos.first_colour;
    return uint64_t{pos.rule} << 40 | a_free << 56 | o_free << 57 | uint64_t{pos.size == 20} << 58 | uint64_t{1} << 63;
}

// The memo's ways for a stone of colour a at t, one a direction, each worked
// out again (in the way filled longest ago) where its line has changed; the
// sums of their counter changes; with KEYS, their key cells, worked out where
// not yet done.
template <bool KEYS>
void sumGains(Position& pos, Cell t, Colour a, const LineCoords& g, const GainKeyCells* (&key_cells)[4],
              KindLanes& own_sum, KindLanes& other_sum) {
    const Colour o = opp(a);
    const uint64_t context = gainContext(pos, a);
    KindLanes own = {}, other = {};
    for (int d = 0; d < 4; ++d) {
        const int first = g.line_first[d][t];
        const uint32_t line_a = pos.line_stones[a - 1][d][first], line_o = pos.line_stones[o - 1][d][first];
        const uint64_t key = context | line_a | uint64_t{line_o} << 20;
        const uint64_t* ways = pos.gain_keys[a - 1][t][d];
        uint8_t& ready = pos.gain_key_cells_ready[a - 1][t][d];
        int w = 0;
        while (w < GAIN_WAYS && ways[w] != key) ++w;
        if (w == GAIN_WAYS) {
            w = pos.gain_ways_filled[a - 1][t][d]++ % GAIN_WAYS;
            const TouchedStretches s = touchedStretches(pos, t, a, d, g, line_a, line_o);
            workOutLanes(pos.gain_lanes[a - 1][t][d][w], s);
            pos.gain_keys[a - 1][t][d][w] = key;
            ready = static_cast<uint8_t>(ready & ~(1u << w));
            if constexpr (KEYS) {
                workOutKeyCells(pos.gain_key_cells[a - 1][t][d][w], s);
                ready = static_cast<uint8_t>(ready | 1u << w);
            }
        } else if (KEYS && !(ready >> w & 1)) {
            workOutKeyCells(pos.gain_key_cells[a - 1][t][d][w], touchedStretches(pos, t, a, d, g, line_a, line_o));
            ready = static_cast<uint8_t>(ready | 1u << w);
        }
        if constexpr (KEYS) key_cells[d] = &pos.gain_key_cells[a - 1][t][d][w];
        own += loadLanes(pos.gain_lanes[a - 1][t][d][w].own);
        other += loadLanes(pos.gain_lanes[a - 1][t][d][w].other);
    }
    own_sum = own;
    other_sum = other;
}

// The counter changes of a stone of colour a at t over the four directions
// (none off a supported board).
void stoneGains(Position& pos, Cell t, Colour a, KindLanes& own_sum, KindLanes& other_sum) {
    if (!boardSupported(pos)) return;
    const GainKeyCells* unused[4];
    sumGains<false>(pos, t, a, lineCoordsFor(pos.size), unused, own_sum, other_sum);
}

void writeDelta(int8_t (&delta)[2][PATTERN_KIND_COUNT], Colour a, const KindLanes& own_sum,
                const KindLanes& other_sum) {
    std::memcpy(delta[a - 1], &own_sum, PATTERN_KIND_COUNT);
    std::memcpy(delta[opp(a) - 1], &other_sum, PATTERN_KIND_COUNT);
}

// The delta of a move by colour a and the counters of its slot.
void recordDelta(Position& pos, Colour a, const KindLanes& own_sum, const KindLanes& other_sum) {
    writeDelta(pos.last_move_delta, a, own_sum, other_sum);
    sumThreatCounters(&pos.threat_counters[pos.ply][0][0], &pos.threat_counters[pos.ply - 1][0][0],
                      &pos.last_move_delta[0][0]);
}

// The key-cell bits of kinds 0..3 in a nibble n of kinds, one direction.
constexpr uint64_t spreadKinds(unsigned n) {
    return (n & 1) | (n & 2) << 3 | (n & 4) << 6 | uint64_t{n & 8} << 9;
}

constexpr auto makeKindSpreads() {
    struct Spreads {
        uint64_t bits[16];
    } table{};
    for (unsigned n = 0; n < 16; ++n) table.bits[n] = spreadKinds(n);
    return table;
}

constexpr auto kind_spreads = makeKindSpreads();

// The full update: the counters and the key cells from the memo. Only a
// stretch sets bits of its colour and direction, and only on its key cells,
// so clearing those of the two ended stretches clears all of theirs. Each
// mask changed is logged first, for the unmake.
void updateThreatsWithMasks(Position& pos, Cell t, Colour a) {
    const Colour o = opp(a);
    const LineCoords& g = lineCoordsFor(pos.size);
    KindLanes own_sum = {}, other_sum = {};
    if (boardSupported(pos)) {
        const GainKeyCells* ways[4];
        sumGains<true>(pos, t, a, g, ways, own_sum, other_sum);
        uint64_t* masks = pos.cell_masks;
        MaskUndo* log = pos.mask_undo + pos.mask_undo_count;
        for (int d = 0; d < 4; ++d) {
            const GainKeyCells& way = *ways[d];
            const int first = g.line_first[d][t], step = g.dir_step[d];
            const int own_shift = 32 * (a - 1) + d, other_shift = 32 * (o - 1) + d;
            const uint64_t own_bits = uint64_t{0x11111111} << own_shift, other_bits = uint64_t{0x11111111} << other_shift;
            for (uint32_t left = way.touched; left; left &= left - 1) {
                const int p = std::countr_zero(left);
                const Cell c = static_cast<Cell>(first + p * step);
                const uint64_t old = masks[c];
                *log++ = {old, c};
                const uint64_t cleared = (own_bits & (0 - uint64_t{(way.own_ended >> p) & 1})) |
                                         (other_bits & (0 - uint64_t{(way.other_ended >> p) & 1}));
                const unsigned kinds = way.new_keys[p];
                masks[c] = (old & ~cleared) | kind_spreads.bits[kinds & 15] << own_shift |
                           kind_spreads.bits[kinds >> 4] << other_shift;
            }
        }
        pos.mask_undo_count = static_cast<uint16_t>(log - pos.mask_undo);
    }
    placeStone(pos, t, a, g);
    recordDelta(pos, a, own_sum, other_sum);
}

// The light update: the counters and the delta only, from the memo.
void updateThreatsFromGains(Position& pos, Cell t, Colour a) {
    KindLanes own_sum = {}, other_sum = {};
    stoneGains(pos, t, a, own_sum, other_sum);
    placeStone(pos, t, a, lineCoordsFor(pos.size));
    recordDelta(pos, a, own_sum, other_sum);
}

}  // namespace

void updateLineFull(Position& pos, Cell start, int length, int step, Colour colour, int mode) {
    updateLine<true>(pos, start, length, step, colour, mode);
}

void updateLineLight(Position& pos, Cell start, int length, int step, Colour colour, int mode) {
    updateLine<false>(pos, start, length, step, colour, mode);
}

void updateThreatsFull(Position& pos, Cell cell, Colour colour) { updateThreatsWithMasks(pos, cell, colour); }
void updateThreatsLight(Position& pos, Cell cell, Colour colour) { updateThreatsFromGains(pos, cell, colour); }

void updateCountersOnly(Position& pos, Cell cell, Colour colour) {
    KindLanes own_sum = {}, other_sum = {};
    stoneGains(pos, cell, colour, own_sum, other_sum);
    recordDelta(pos, colour, own_sum, other_sum);
}

void countersAfter(Position& pos, Cell cell, Colour colour, int8_t (&counters)[2][PATTERN_KIND_COUNT]) {
    KindLanes own_sum = {}, other_sum = {};
    stoneGains(pos, cell, colour, own_sum, other_sum);
    int8_t delta[2][PATTERN_KIND_COUNT];
    writeDelta(delta, colour, own_sum, other_sum);
    // Both rows as one run of bytes, as the slots are summed.
    sumThreatCounters(reinterpret_cast<int8_t*>(&counters), &pos.threat_counters[pos.ply][0][0], &delta[0][0]);
}

void sumThreatCounters(int8_t* dst, const int8_t* src, const int8_t* delta) {
    for (int i = 0; i < 2 * PATTERN_KIND_COUNT; ++i)
        dst[i] = static_cast<int8_t>(static_cast<uint8_t>(src[i]) + static_cast<uint8_t>(delta[i]));
}

void restoreMasks(Position& pos, uint16_t mark) {
    for (int i = pos.mask_undo_count; i-- > mark;) pos.cell_masks[pos.mask_undo[i].cell] = pos.mask_undo[i].mask;
    pos.mask_undo_count = mark;
}

void liftStone(Position& pos, Cell cell, Colour colour) {
    const LineCoords& g = lineCoordsFor(pos.size);
    pos.board[cell] = 0;
    if (colour != 1 && colour != 2) return;
    for (int d = 0; d < 4; ++d)
        pos.line_stones[colour - 1][d][g.line_first[d][cell]] &= ~(1u << g.line_pos[d][cell]);
}
