// The threat searches at the root on several threads: the opponent-VCT test
// after each root move, and the engine's own VCT over its root moves.
//
// Each root move's test is independent of the others and the threat searches
// read and write only their position (never the transposition table), so the
// searches can be shared out among threads that each search a copy of the
// position of their own. The pieces are the root moves of each VCT search
// involved, the own one's and each test's: a test is the opponent's VCT after
// one root move, and one of the opponent's root moves there can take most of
// a stage. When the pieces run out, the threads left idle help inside the
// searches still running (threats/vct_split.h). The results are the ones of
// the sequential order, move by move, whatever the thread count, as long as
// no budget cuts the searches short.
#pragma once

#include <cstddef>
#include <cstdint>

#include "position/position.h"
#include "threats/vct_split.h"

// Threads the root tests may use, counting the caller's, at most.
constexpr uint32_t MAX_SEARCH_THREADS = MAX_SHARING_THREADS;

// Starts the helper threads for threads threads in all (1: none) and
// allocates their positions, between decisions; never during a search. The
// helpers sleep between stages; they are joined when the count changes and at
// exit. Returns the count it provides for, threads capped at
// MAX_SEARCH_THREADS.
uint32_t prepareSearchThreads(uint32_t threads);
// Wakes the helpers ahead of a decision's threat stages: they wait for the
// stage awake for a few milliseconds, so that it finds them running (a
// sleeping thread can take a few hundred microseconds to wake, more on a
// virtual machine). Only the time the stage starts in depends on it.
void wakeSearchThreads();
// Bytes the helpers take: their positions and their threads' stacks.
size_t searchThreadBytes();
// The same for threads threads in all, before they are started.
size_t searchThreadBytesFor(uint32_t threads);

// The threat stages of the decision after the VCF: the engine's own VCT,
// searchVct(pos, vct_depth, engine, engine, best_move, -SCORE_INF, SCORE_INF,
// true), when own_vct, and unless it wins, for each cell i of replies (when
// given) loses[i] := the opponent of engine wins by VCT (depth vct_depth - 2)
// after engine plays that cell. The root moves of the VCT and of every test
// are shared out among threads threads (at most what prepareSearchThreads
// provided for), the tests' starting while the VCT's last moves are searched.
// The score, move, node count and losing moves are the sequential ones as
// long as no budget cuts the searches short: each search's result is read
// off its root moves' searches in their order up to its first win, whichever
// thread finished first, and the searches after a win are abandoned. pos and
// its threat deadline are what the sequential stages would use.
Score searchRootThreats(Position& pos, bool own_vct, const CellList* replies, Colour engine, uint32_t threads,
                        Cell& best_move, bool* loses);
// The same helpers for another search beside the caller's: work(position,
// helper) runs on helpers 0 .. n - 1 (n: the count returned, at most helpers
// and the helpers running), each on its own copy of pos taken now
// (copySearchRoot), while the caller goes on. The caller must then wait for
// them with waitForHelperWork(n) before any other use of the pool; work must
// return once told to by whatever context it shares with the caller.
using HelperWork = void (*)(Position& pos, int helper, void* context);
int startHelperWork(const Position& pos, int helpers, HelperWork work, void* context);
void waitForHelperWork(int helpers);

// What the stages on threads have done with the nodes they shared, since
// the helpers were started: for the tests and the benchmarks.
struct SharingCounts {
    uint64_t opened;  // nodes opened to idle threads
    uint64_t helped;  // moves of those searched by another thread than the node's
    uint64_t again;   // rounds of a node's moves from an alpha raised by one of them
};
SharingCounts sharingCounts();

// The two stages alone.
void findOpponentVcts(Position& pos, const CellList& moves, Colour engine, uint32_t threads, bool* loses);
Score findOwnVct(Position& pos, Colour engine, uint32_t threads, Cell& best_move);
