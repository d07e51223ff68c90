// Process clock.
#include "threats/search_clock.h"

#include <chrono>

namespace {
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
}

int64_t clockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - process_start)
        .count();
}
