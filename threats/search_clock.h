// The process clock, the stop request and the budget checks that bound every
// search of a move decision.
//
// The move decision runs the threat searches before it looks at the clock for
// the alpha-beta search, so under a time limit they get a deadline of their
// own: a search that reaches it unwinds at once and counts as no win found.
// A node limit and a stop request end either search the same way.
#pragma once

#include <atomic>
#include <cstdint>

#include "position/position.h"

// Milliseconds since the process started.
int64_t clockMs();

// Time limits are tested this much early to stay within them: both ends of
// a span are read in whole milliseconds, so a measured span can be up to a
// millisecond shorter than the real one, and an abandoned search still needs
// a moment to unwind and answer.
constexpr int64_t TIME_LIMIT_SLACK_MS = 2;

// A deadline that never comes (any clock reading may be negative or small).
constexpr int64_t NO_DEADLINE = INT64_MAX;

// Set by the protocol's input thread when the manager asks the running
// decision to stop (YXSTOP, or END while thinking); cleared by the protocol
// before each decision. The only datum a search shares with another thread.
extern std::atomic<bool> stop_requested;

// The clock and the stop request are read at a search's first node and then
// once every CLOCK_CHECK_INTERVAL nodes: a clock read costs more than a
// node's bookkeeping, and 128 nodes take far less than the slack above.
constexpr int32_t CLOCK_CHECK_INTERVAL = 128;

// The next node of a search on pos reads the clock.
inline void readClockAtNextNode(Position& pos) { pos.clock_countdown = 0; }

// Counts one node of a bounded search on pos and tells whether its budget is
// spent: the node limit, a stop request, the search abandoned by another
// thread, or the deadline (an absolute clockMs() reading, which deadline_ms()
// gives only when the clock is read) reached.
template <typename Deadline>
inline bool budgetSpent(Position& pos, Deadline deadline_ms) {
    if (++pos.nodes > pos.node_limit) return true;
    if (--pos.clock_countdown > 0) return false;
    pos.clock_countdown = CLOCK_CHECK_INTERVAL;
    if (stop_requested.load(std::memory_order_relaxed)) return true;
    if (pos.abandon != nullptr && pos.abandon->load(std::memory_order_relaxed)) return true;
    return clockMs() >= deadline_ms();
}

// True once the threat searches on pos have spent their budget; the first
// node that finds it spent sets pos.threat_timed_out.
inline bool threatTimeUp(Position& pos) {
    if (pos.threat_timed_out) return true;
    if (budgetSpent(pos, [&pos] { return pos.threat_deadline_ms; })) pos.threat_timed_out = 1;
    return pos.threat_timed_out != 0;
}

// Starts a threat search bounded by deadline (NO_DEADLINE: by nodes only).
inline void armThreatDeadline(Position& pos, int64_t deadline) {
    pos.threat_deadline_ms = deadline;
    pos.threat_timed_out = 0;
    readClockAtNextNode(pos);
}
