// The protocol loop run in-process on in-memory streams.
#pragma once

#include <string>

// Feeds input to the loop (on the test's Position) and returns everything it
// wrote; the loop must end with exit code 0.
std::string runProtocolText(const std::string& input);
