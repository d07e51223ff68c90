// Sharing the nodes of a VCT among threads: when some thread of a stage of
// threat searches has nothing left to do, a thread at an attacker node opens
// the node, so that idle threads can search its moves (each on a position of
// its own, which it brings to the node by making the node's stones from the
// stage's root).
// Inside the moves it searches itself a thread may open further nodes, a few
// levels deep; while it waits for the others it helps at the nodes opened
// below its own.
//
// The results are the sequential ones, node counts included: every move is
// searched from the alpha the sequential loop has at it, and the owner of
// the node reads the results off in order. The first move is searched from
// the node's alpha, the others from the alpha after it: the node is opened
// once the first is searched, or at once with a guess at that alpha (see
// searchSharedMoves). When a result leaves another alpha than the later
// moves were searched from (or ends the node) those are abandoned, and the
// ones the node still needs are shared out again from the node's alpha.
#pragma once

#include <atomic>
#include <cstdint>

#include "position/position.h"
#include "threats/sound_threats.h"
#include "threats/threat_moves.h"

// Threads a stage may share its nodes among, at most.
constexpr int MAX_SHARING_THREADS = 16;

// A node needs this depth left to be opened: below it its moves' searches
// are too short to be worth handing to another thread.
constexpr int MIN_SPLIT_DEPTH = 8;

// Nodes one thread may have open at once, one inside the other.
constexpr int SPLIT_LEVELS = 4;

// Moves an attacker node below a VCT's root has at most: its neighbourhood.
constexpr int MAX_SPLIT_MOVES = 32;

// A VCT's stones below the stage's root: at most its depth and the engine
// move of a test.
constexpr int MAX_SPLIT_PATH = 40;

// bound := min(bound, i), whoever else lowers it meanwhile.
inline void lowerTo(std::atomic<int>& bound, int i) {
    int was = bound.load();
    while (i < was && !bound.compare_exchange_weak(was, i)) {
    }
}

// The search of one move of an open node, from the node's alpha.
struct SplitTrial {
    uint64_t nodes;
    Score score;
    bool timed_out;
    bool complete;  // not abandoned: the score and nodes are the whole search's
};

// One open node. The owner writes all but the atomics before it opens the
// node, and nobody writes them until it has closed it and seen no helper
// inside. Each trial is written by the thread that took its move and read
// by the owner once no helper is inside.
struct SplitPoint {
    // The stones from the stage's root to the node, in order. The first
    // full_made were made by the whole make, the others by the threat
    // searches' make.
    Cell path[MAX_SPLIT_PATH];
    Colour path_colour[MAX_SPLIT_PATH];
    int path_length;
    int full_made;
    int line_ply;  // the ply the VCT search's root stands at
    int depth;     // the node's
    Colour attacker, side;
    // The alpha the first move is searched from, and the others: the node's
    // alpha, or for the others a guess (see searchSharedMoves).
    Score first_alpha, alpha, beta;
    Cell moves[MAX_SPLIT_MOVES];
    int count;
    SplitTrial trials[MAX_SPLIT_MOVES];
    std::atomic<bool> abandon[MAX_SPLIT_MOVES];
    std::atomic<int> next;     // hands the moves out
    std::atomic<int> stop;     // the first move whose result ends the round; count: none yet
    std::atomic<int> helpers;  // inside the node
    std::atomic<bool> open;
};

// What the threads of one stage share for this. The stage sets pos.share
// and pos.share_slot on each thread's position while the stage runs;
// pos.share_level counts the nodes the thread has open.
struct VctShare {
    SplitPoint points[MAX_SHARING_THREADS][SPLIT_LEVELS];  // [slot][level]: the nodes a thread opened
    std::atomic<int> idle;                   // threads looking for a node to help at
    // Counts for the tests and the benchmarks: nodes opened, moves searched
    // by a thread other than the node's, rounds after a raised alpha.
    std::atomic<uint64_t> opened, helped, again;
    int threads;                             // slots 0 .. threads - 1 are the stage's
    int root_ply;                            // the stage's root
};

// The moves of an attacker node of the VCT from the move first on, alpha
// and beta as they stand before it: searched as searchThreatMoves would
// search them, shared with idle threads. line_ply as in searchVctSibling.
// With first = 0 the node opens before its first move is searched: the
// others are searched meanwhile from the alpha the first most often leaves,
// 0 (no win either way) where alpha is below it, and again where it leaves
// another. That needs beta above 0: at or below it, the first move's 0 would
// end the node.
Score searchSharedMoves(Position& pos, const ThreatMoves& moves, int first, int line_ply, int depth, Colour attacker,
                        Colour side, Cell& best_move, Score alpha, Score beta);

// Whether an attacker node with these moves left (the first searched) is
// worth opening: idle threads, depth enough and a free level. Never in the
// sound searches, whose memo is a thread's own (threats/vct_memo.h).
inline bool worthSharing(const Position& pos, int depth, int moves_left) {
    return !sound_threats && pos.share != nullptr && depth >= MIN_SPLIT_DEPTH && moves_left >= 2 && !pos.threat_timed_out &&
           pos.share_level < SPLIT_LEVELS && pos.share->idle.load(std::memory_order_relaxed) > 0;
}

// Searches one move of some open node, if any has one left, on pos standing
// at the stage's root (and back there after); false: none had.
bool helpAtOpenNode(Position& pos);
