// Process clock and the stop request.
#include "threats/search_clock.h"

#include <chrono>

namespace {
// Steady, so a change of the system time cannot move a deadline.
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
}

std::atomic<bool> stop_requested{false};

int64_t clockMs() {
    // The cast truncates: 1.9 ms after process_start reads as 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - process_start)
        .count();
}
