// The process clock and the deadline that bounds the threat-space searches.
//
// The move decision runs the threat searches before it looks at the clock for
// the alpha-beta search, so under a time limit they get a deadline of their
// own: a search that reaches it unwinds at once and counts as no win found.
#pragma once

#include <cstdint>

// Milliseconds since the process started.
int64_t clockMs();

// Time limits are tested this much early to stay within them: both ends of
// a span are read in whole milliseconds, so a measured span can be up to a
// millisecond shorter than the real one, and an abandoned search still needs
// a moment to unwind and answer.
constexpr int64_t TIME_LIMIT_SLACK_MS = 2;

// Absolute clockMs() value at which threat searches stop; negative: no limit.
extern int64_t threat_deadline_ms;
// Set by the first threat-search node that finds the deadline passed.
extern bool threat_search_timed_out;

inline bool threatTimeUp() {
    if (threat_search_timed_out) return true;
    if (threat_deadline_ms >= 0 && clockMs() >= threat_deadline_ms) threat_search_timed_out = true;
    return threat_search_timed_out;
}

// Starts a bounded (deadline >= 0) or unbounded (deadline < 0) threat search.
inline void armThreatDeadline(int64_t deadline) {
    threat_deadline_ms = deadline;
    threat_search_timed_out = false;
}
