// Threat counters, key-cell masks and line stretches, kept move by move.
#include "patterns/threat_bookkeeping.h"

#include <emmintrin.h>

#include <bit>
#include <cstring>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"

namespace {

inline bool boardSupported(const Position& pos) { return pos.size == 15 || pos.size == 20; }

// Under caro a stretch of 16 cells or more (20 x 20 only) reads the base
// rule's tables, which its ends leave right unless one of its stones stands
// within three cells of an end that is the other colour's stone (where a
// five touching that stone may be stopped at its other end too). Those are
// classified when they are looked up, into the caller's scratch entry (on
// its stack: each thread has its own).

inline bool nearStoneEnd(uint32_t code, int length, unsigned ends) {
    return ((ends & STONE_BELOW) && (code & 7u) != 0) || ((ends & STONE_ABOVE) && (code >> (length - 3) & 7u) != 0);
}

const LineEntry* longCaroEntry(uint16_t rule, uint32_t code, int length, unsigned ends, LineEntry& scratch) {
    classifyLine(scratch, code, length, rule, ends);
    return &scratch;
}

// Under Renju only the first player's lines are classified with the exact
// rule; the second player's come from the free-style tables, so only the
// first player can have an overline. Under caro the stretch's ends (from
// line position first, on a line whose last position is last) choose among
// the stretch tables. nullptr: no entry of that length.
inline const LineEntry* entryFor(const Position& pos, Colour colour, int first, int length, int last, uint32_t code,
                                 LineEntry& scratch) {
    if (pos.rule == 4 && colour != pos.first_colour) {
        if (length > 15) return nullptr;
        return &freestyle_tables[length][code];
    }
    if (length > 20) return nullptr;
    if (isCaroRule(pos.rule)) {
        const unsigned ends = stretchEnds(first, length, last);
        if (length > 15 && nearStoneEnd(code, length, ends)) return longCaroEntry(pos.rule, code, length, ends, scratch);
        return &stretch_tables[ends][length][code];
    }
    return &line_tables[length][code];
}

template <bool FULL>
void updateLine(Position& pos, Cell start, int length, int step, Colour colour, int mode) {
    if (length < 5) return;  // too short for any pattern, nothing to undo
    if (mode != LINE_ADD && mode != LINE_REMOVE) return;
    const LineCoords& g = lineCoordsFor(pos.size);
    const int d = g.dir_of_step[step];
    const uint32_t line = pos.line_stones[colour - 1][d][g.line_first[d][start]];
    const int first = g.line_pos[d][start];
    const uint32_t code = (line >> first) & ((1u << length) - 1);
    LineEntry scratch;
    const LineEntry* entry = entryFor(pos, colour, first, length, g.line_length[d][start] - 1, code, scratch);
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

// Sixteen pattern-kind counters, lane k = kind k, added lane by lane
// (wrapping as int8_t does); lanes 13..15 stay zero.
typedef __m128i KindLanes;

inline KindLanes loadLanes(const int8_t* lanes) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes)); }

// A pair of counter rows [2][PATTERN_KIND_COUNT] (the delta, a slot) as one
// run of 26 bytes, held as its bytes 0..15 and its bytes 10..25, and read and
// written only as such two pieces: a load that matches an earlier store is
// served from it, while a wider load of bytes that narrower stores wrote
// waits for them to reach the cache (and the slots of neighbouring plies are
// written just before they are read).
struct RowPair {
    __m128i low, high;
};
static_assert(2 * PATTERN_KIND_COUNT == 26 && sizeof(int8_t[2][PATTERN_KIND_COUNT]) == 26);

inline RowPair loadRows(const int8_t (*rows)[PATTERN_KIND_COUNT]) {
    const int8_t* bytes = &rows[0][0];
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 10))};
}

inline void storeRows(int8_t (*rows)[PATTERN_KIND_COUNT], const RowPair& r) {
    int8_t* bytes = &rows[0][0];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), r.low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 10), r.high);
}

inline RowPair addRows(const RowPair& x, const RowPair& y) {
    return {_mm_add_epi8(x.low, y.low), _mm_add_epi8(x.high, y.high)};
}

// The rows of a stone of colour a from the mover's lanes and the other
// colour's.
inline RowPair rowsOf(Colour a, KindLanes own, KindLanes other) {
    const __m128i kinds = _mm_set_epi8(0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i first = _mm_and_si128(a == 1 ? own : other, kinds);
    const __m128i second = _mm_and_si128(a == 1 ? other : own, kinds);
    return {_mm_or_si128(first, _mm_slli_si128(second, 13)),
            _mm_or_si128(_mm_srli_si128(first, 10), _mm_slli_si128(second, 3))};
}

// The table entry of one stretch (from line position first, length cells,
// stones line_bits of the whole line, whose last position is last), or
// nullptr when it is too short or has none.
const LineEntry* stretchEntry(const Position& pos, Colour colour, int first, int length, int last, uint32_t line_bits,
                              LineEntry& scratch) {
    if (length < 5) return nullptr;
    const uint32_t code = (line_bits >> first) & ((1u << length) - 1);
    return entryFor(pos, colour, first, length, last, code, scratch);
}

void countKinds(int8_t* lanes, const LineEntry* entry, int sign) {
    if (!entry) return;
    for (int k = 0; k < MAX_ENTRY_KINDS && entry->kinds[k] != NONE16; ++k)
        lanes[entry->kinds[k]] = static_cast<int8_t>(lanes[entry->kinds[k]] + sign);
}

// Marks the entry's key kinds at their line positions, for a stretch from
// line position first, shifted by nibble (0 for the mover, 4 for the other
// colour).
void markKeyKinds(uint8_t* kinds, const LineEntry* entry, int first, int nibble) {
    if (!entry) return;
    for (int k = 0; k < MAX_ENTRY_KEYS && entry->keys[k].key_kind != NONE16; ++k) {
        const int at = first + entry->keys[k].pos;
        kinds[at] = static_cast<uint8_t>(kinds[at] | 1u << (entry->keys[k].key_kind + nibble));
    }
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
                                  uint32_t line_o, LineEntry (&scratch)[5]) {
    const Colour o = opp(a);
    const int at = g.line_pos[d][t], last = g.line_length[d][t] - 1;
    const PositionSpan own = spanBetween(line_o, at, last), other = spanBetween(line_a, at, last);
    const int own_length = own.hi - own.lo + 1;
    return {stretchEntry(pos, a, own.lo, own_length, last, line_a, scratch[0]),
            stretchEntry(pos, a, own.lo, own_length, last, line_a | 1u << at, scratch[1]),
            stretchEntry(pos, o, other.lo, other.hi - other.lo + 1, last, line_o, scratch[2]),
            stretchEntry(pos, o, other.lo, at - other.lo, last, line_o, scratch[3]),
            stretchEntry(pos, o, at + 1, other.hi - at, last, line_o, scratch[4]),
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

// The key kinds that the stone turns over, position by position: those of
// the stretches it ends against those of the stretches it leaves, compared
// 16 positions at a time.
void workOutKeyCells(GainKeyCells& keys, const TouchedStretches& s) {
    alignas(16) uint8_t before[32] = {}, after[32] = {};
    markKeyKinds(before, s.own_before, s.own_first, 0);
    markKeyKinds(before, s.other_before, s.other_first, 4);
    markKeyKinds(after, s.own_after, s.own_first, 0);
    markKeyKinds(after, s.below, s.other_first, 4);
    markKeyKinds(after, s.above, s.above_first, 4);
    const __m128i* b = reinterpret_cast<const __m128i*>(before);
    const __m128i* a = reinterpret_cast<const __m128i*>(after);
    const __m128i low = _mm_xor_si128(_mm_load_si128(b), _mm_load_si128(a));
    const __m128i high = _mm_xor_si128(_mm_load_si128(b + 1), _mm_load_si128(a + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys.flips), low);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(high));
    static_assert(sizeof keys.flips == 16 + sizeof last);
    std::memcpy(keys.flips + 16, &last, sizeof last);
    const __m128i zero = _mm_setzero_si128();
    const uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, zero))) |
                          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, zero))) << 16;
    // The stone's own cell lies on all four lines; the make clears its mask
    // once (a stone is no key cell) instead of once a line.
    keys.touched = ~same & 0xFFFFF & ~(1u << (s.above_first - 1));
}

// Everything besides the line contents that a gain depends on: which table
// each colour reads, the rule the tables hold, the board size; bit 63 keeps a
// zeroed key from ever matching.
inline uint64_t gainContext(const Position& pos, Colour a) {
    const uint64_t a_free = pos.rule == 4 && a != pos.first_colour;
    const uint64_t o_free = pos.rule == 4 && opp(a) != pos.first_colour;
    return uint64_t{pos.rule} << 40 | a_free << 56 | o_free << 57 | uint64_t{pos.size == 20} << 58 | uint64_t{1} << 63;
}

// The memo's ways for a stone of colour A at t, one a direction, each worked
// out again (in the way filled longest ago) where its line has changed; the
// sums of their counter changes; with KEYS, their key cells, worked out where
// not yet done. One body per colour: the colour picks every table it reads.
template <bool KEYS, Colour A>
void sumGains(Position& pos, Cell t, const LineCoords& g, const GainKeyCells* (&key_cells)[4], KindLanes& own_sum,
              KindLanes& other_sum) {
    constexpr Colour a = A, o = opp(A);
    const uint64_t context = gainContext(pos, a);
    KindLanes own = _mm_setzero_si128(), other = _mm_setzero_si128();
    for (int d = 0; d < 4; ++d) {
        const int first = g.line_first[d][t];
        const uint32_t line_a = pos.line_stones[a - 1][d][first], line_o = pos.line_stones[o - 1][d][first];
        const uint64_t key = context | line_a | uint64_t{line_o} << 20;
        LineEntry scratch[5];  // the caro entries classified on lookup
        const uint64_t* ways = pos.gain_keys[a - 1][t][d];
        uint8_t& ready = pos.gain_key_cells_ready[a - 1][t][d];
        // No key is in two ways of a slot: a way is filled only when none holds it.
        const unsigned hits = unsigned{ways[0] == key} | unsigned{ways[1] == key} << 1 |
                              unsigned{ways[2] == key} << 2 | unsigned{ways[3] == key} << 3;
        static_assert(GAIN_WAYS == 4);
        int w = std::countr_zero(hits);
        if (hits == 0) {
            w = pos.gain_ways_filled[a - 1][t][d]++ % GAIN_WAYS;
            const TouchedStretches s = touchedStretches(pos, t, a, d, g, line_a, line_o, scratch);
            workOutLanes(pos.gain_ways[a - 1][t][d][w].lanes, s);
            pos.gain_keys[a - 1][t][d][w] = key;
            ready = static_cast<uint8_t>(ready & ~(1u << w));
            if constexpr (KEYS) {
                workOutKeyCells(pos.gain_ways[a - 1][t][d][w].keys, s);
                ready = static_cast<uint8_t>(ready | 1u << w);
            }
        } else if (KEYS && !(ready >> w & 1)) {
            workOutKeyCells(pos.gain_ways[a - 1][t][d][w].keys, touchedStretches(pos, t, a, d, g, line_a, line_o, scratch));
            ready = static_cast<uint8_t>(ready | 1u << w);
        }
        if constexpr (KEYS) key_cells[d] = &pos.gain_ways[a - 1][t][d][w].keys;
        own = _mm_add_epi8(own, loadLanes(pos.gain_ways[a - 1][t][d][w].lanes.own));
        other = _mm_add_epi8(other, loadLanes(pos.gain_ways[a - 1][t][d][w].lanes.other));
    }
    own_sum = own;
    other_sum = other;
}

// The counter changes of a stone of colour a at t over the four directions
// (none off a supported board).
void stoneGains(Position& pos, Cell t, Colour a, KindLanes& own_sum, KindLanes& other_sum) {
    if (!boardSupported(pos)) return;
    const GainKeyCells* unused[4];
    if (a == 1) sumGains<false, 1>(pos, t, lineCoordsFor(pos.size), unused, own_sum, other_sum);
    else sumGains<false, 2>(pos, t, lineCoordsFor(pos.size), unused, own_sum, other_sum);
}

// The delta of a move by colour a and the counters of its slot.
void recordDelta(Position& pos, Colour a, KindLanes own_sum, KindLanes other_sum) {
    const RowPair delta = rowsOf(a, own_sum, other_sum);
    storeRows(pos.last_move_delta, delta);
    storeRows(pos.threat_counters[pos.ply], addRows(loadRows(pos.threat_counters[pos.ply - 1]), delta));
}

// The key-cell bits of kinds 0..3 in a nibble n of kinds, colour k + 1,
// direction d.
constexpr uint64_t spreadKinds(unsigned n, int k, int d) {
    return ((n & 1) | (n & 2) << 3 | (n & 4) << 6 | uint64_t{n & 8} << 9) << (32 * k + d);
}

constexpr auto makeKindSpreads() {
    struct Spreads {
        uint64_t bits[2][4][16];
    } table{};
    for (int k = 0; k < 2; ++k)
        for (int d = 0; d < 4; ++d)
            for (unsigned n = 0; n < 16; ++n) table.bits[k][d][n] = spreadKinds(n, k, d);
    return table;
}

constexpr auto kind_spreads = makeKindSpreads();

// The full update: the counters and the key-cell changes from the memo. The
// masks are exact before the move, so turning over the bits the memo names
// leaves them exact after it; the stone's cell is no key cell any more. Each
// mask changed is logged first, once, for the unmake.
template <Colour A>
void updateThreatsWithMasks(Position& pos, Cell t) {
    constexpr Colour a = A, o = opp(A);
    const LineCoords& g = lineCoordsFor(pos.size);
    KindLanes own_sum = _mm_setzero_si128(), other_sum = _mm_setzero_si128();
    if (boardSupported(pos)) {
        const GainKeyCells* ways[4];
        sumGains<true, A>(pos, t, g, ways, own_sum, other_sum);
        uint64_t* masks = pos.cell_masks;
        MaskUndo* log = pos.mask_undo + pos.mask_undo_count;
        if (masks[t] != 0) {
            *log++ = {masks[t], t};
            masks[t] = 0;
        }
        for (int d = 0; d < 4; ++d) {
            const GainKeyCells& way = *ways[d];
            const int first = g.line_first[d][t], step = g.dir_step[d];
            const uint64_t *own_bits = kind_spreads.bits[a - 1][d], *other_bits = kind_spreads.bits[o - 1][d];
            for (uint32_t left = way.touched; left; left &= left - 1) {
                const int p = std::countr_zero(left);
                const Cell c = static_cast<Cell>(first + p * step);
                const uint64_t old = masks[c];
                *log++ = {old, c};
                const unsigned kinds = way.flips[p];
                masks[c] = old ^ own_bits[kinds & 15] ^ other_bits[kinds >> 4];
            }
        }
        pos.mask_undo_count = static_cast<uint16_t>(log - pos.mask_undo);
    }
    placeStone(pos, t, a, g);
    recordDelta(pos, a, own_sum, other_sum);
}

// The light update: the counters and the delta only, from the memo.
void updateThreatsFromGains(Position& pos, Cell t, Colour a) {
    KindLanes own_sum = _mm_setzero_si128(), other_sum = _mm_setzero_si128();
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

// One body per colour: the colour picks every table and half-mask the update
// reads and writes.
void updateThreatsFull(Position& pos, Cell cell, Colour colour) {
    if (colour == 1) updateThreatsWithMasks<1>(pos, cell);
    else updateThreatsWithMasks<2>(pos, cell);
}
void updateThreatsLight(Position& pos, Cell cell, Colour colour) { updateThreatsFromGains(pos, cell, colour); }

void updateCountersOnly(Position& pos, Cell cell, Colour colour) {
    KindLanes own_sum = _mm_setzero_si128(), other_sum = _mm_setzero_si128();
    stoneGains(pos, cell, colour, own_sum, other_sum);
    recordDelta(pos, colour, own_sum, other_sum);
}

void countersAfter(Position& pos, Cell cell, Colour colour, int8_t (&counters)[2][PATTERN_KIND_COUNT]) {
    KindLanes own_sum = _mm_setzero_si128(), other_sum = _mm_setzero_si128();
    stoneGains(pos, cell, colour, own_sum, other_sum);
    storeRows(counters, addRows(loadRows(pos.threat_counters[pos.ply]), rowsOf(colour, own_sum, other_sum)));
}

void sumThreatCounters(int8_t* dst, const int8_t* src, const int8_t* delta) {
    using Rows = int8_t(*)[PATTERN_KIND_COUNT];
    using ConstRows = const int8_t(*)[PATTERN_KIND_COUNT];
    storeRows(reinterpret_cast<Rows>(dst),
              addRows(loadRows(reinterpret_cast<ConstRows>(src)), loadRows(reinterpret_cast<ConstRows>(delta))));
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
