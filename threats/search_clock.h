// The process clock and the deadline that bounds the threat-space searches.
//
// The move decision runs the threat searches before it looks at the clock for
// the alpha-beta search, so under a time limit they get a deadline of their
// own: a search that reaches it unwinds at once and counts as no win found.
#pragma once

#include <cstdint>

#include "position/position.h"

// Milliseconds since the process started.
int64_t clockMs();

// Time limits are tested this much early to stay within them: both ends of
// a span are read in whole milliseconds, so a measured span can be up to a
// millisecond shorter than the real one, and an abandoned search still needs
// a moment to unwind and answer.
constexpr int64_t TIME_LIMIT_SLACK_MS = 2;

// True once the threat searches on pos have reached their deadline; the
// first node that finds it passed sets pos.threat_timed_out.
inline bool threatTimeUp(Position& pos) {
    if (pos.threat_timed_out) return true;
    if (pos.threat_deadline_ms >= 0 && clockMs() >= pos.threat_deadline_ms) pos.threat_timed_out = 1;
    return pos.threat_timed_out != 0;
}

// Starts a bounded (deadline >= 0) or unbounded (deadline < 0) threat search.
inline void armThreatDeadline(Position& pos, int64_t deadline) {
    pos.threat_deadline_ms = deadline;
    pos.threat_timed_out = 0;
}
