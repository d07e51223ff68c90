// A memo of VCT results for the sound searches: the fuller defence (fours
// anywhere) lets the defender throw in its fours in every order, and the
// positions repeat.
//
// The results must not depend on which thread searches what: the root
// moves of a VCT may go to different threads, so the memo is emptied as each
// root move's search begins, and fills in the same order on any thread. The
// sound searches share no nodes inside a VCT (threats/vct_split.h): a node's
// moves searched on other threads would see other memos.
//
// Entries are in the attacker's view: a win (the attacker scores at least
// the value) or no win (at most 0, searched with at least the depth). A
// win read back never scores the attacker more than it has; no win is read
// back as 0, which is no win either (a loss read as 0 changes no win into
// one), so the memo never makes a win that is not there.
//
// One memo per thread of a stage, by its slot there (share_slot; slot 0
// outside stages, where the caller searches alone); each is written and
// read only by its own thread.
#pragma once

#include <cstdint>

#include "position/position.h"
#include "threats/vct_split.h"

constexpr int MEMO_BITS = 13;

struct VctMemoEntry {
    uint64_t key;
    uint32_t generation;  // entries of another generation are empty
    int16_t depth;
    int8_t kind;  // VCT_MEMO_WIN or VCT_MEMO_NO_WIN
    Score value;
};
constexpr int8_t VCT_MEMO_WIN = 1, VCT_MEMO_NO_WIN = 2;

struct VctMemo {
    uint32_t generation;
    VctMemoEntry entries[1 << MEMO_BITS];
};

extern VctMemo vct_memos[MAX_SHARING_THREADS];

inline VctMemo& memoOf(const Position& pos) { return vct_memos[pos.share != nullptr ? pos.share_slot : 0]; }

inline void emptyMemo(Position& pos) { ++memoOf(pos).generation; }

inline VctMemoEntry& memoEntry(Position& pos, Colour attacker, uint64_t& key) {
    key = pos.hash ^ (attacker == 2 ? 0x9E3779B97F4A7C15ull : 0);
    return memoOf(pos).entries[key & ((1u << MEMO_BITS) - 1)];
}

// The node's score from side's view when the memo answers it, bounded by
// alpha and beta as the node's search would bound it; false: search it.
inline bool readMemo(Position& pos, int depth, Colour attacker, Colour side, Score alpha, Score beta, Score& score) {
    uint64_t key;
    const VctMemoEntry& e = memoEntry(pos, attacker, key);
    if (e.key != key || e.generation != memoOf(pos).generation) return false;
    const bool own = side == attacker;
    if (e.kind == VCT_MEMO_WIN && WIN_SCORE - e.value - pos.ply <= depth + 3) {
        const Score v = own ? e.value : -e.value;
        score = v >= beta ? beta : v <= alpha ? alpha : v;
        return true;
    }
    if (e.kind == VCT_MEMO_NO_WIN && e.depth >= depth) {
        if (own && beta > 0) return score = alpha >= 0 ? alpha : 0, true;
        if (!own && alpha < 0) return score = beta <= 0 ? beta : 0, true;
    }
    return false;
}

// Keeps what the node's search gave (v, from side's view, bounded by alpha
// and beta) where it shows a win or no win for the attacker.
inline void writeMemo(Position& pos, int depth, Colour attacker, Colour side, Score alpha, Score beta, Score v) {
    const bool own = side == attacker;
    const Score a = own ? v : -v;
    // Whether the attacker scores at least a (v not cut off at alpha at its
    // own node, at beta at the defender's), or at most a (the other way).
    const bool at_least = own ? v > alpha : v < beta;
    const bool at_most = own ? v < beta : v > alpha;
    int8_t kind = 0;
    if (a > WIN_THRESHOLD && at_least) kind = VCT_MEMO_WIN;
    else if (a <= 0 && at_most) kind = VCT_MEMO_NO_WIN;
    if (kind == 0) return;
    uint64_t key;
    VctMemoEntry& e = memoEntry(pos, attacker, key);
    e = {key, memoOf(pos).generation, static_cast<int16_t>(depth), kind, kind == VCT_MEMO_WIN ? a : 0};
}
