// Drives the engine binary over its standard input and output, as a manager
// does: start it, send lines, read reply lines with a deadline, close it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EngineProcess {
    int pid = -1;
    int to_engine = -1;    // write end of the engine's stdin
    int from_engine = -1;  // read end of the engine's stdout
    int from_stderr = -1;  // read end of the engine's stderr
    std::string pending;   // bytes read past the last returned line
    // Set before startEngine: an address-space limit (RLIMIT_AS, bytes) the
    // engine gets from its start, as ulimit -v gives one; 0: none.
    long address_limit = 0;
};

// The steady clock in milliseconds, for timing the engine's replies, and
// how many times slower than the release build the sanitizer builds are
// allowed to answer.
int64_t steadyNowMs();
#ifdef MORVANE_SANITIZED
constexpr int SANITIZER_SLOWDOWN = 5;
#else
constexpr int SANITIZER_SLOWDOWN = 1;
#endif

// Starts the binary (the one named by the environment variable MORVANE_ENGINE,
// else MORVANE_ENGINE_PATH, unless another path is given).
// Its stderr goes to a pipe that stderrOutput() reads after the process ends.
bool startEngine(EngineProcess& engine, const char* path = nullptr);
// Writes text as it is (the caller adds the line ends).
bool sendText(EngineProcess& engine, const std::string& text);
// Reads one line (without its LF). False when nothing came within timeout_ms
// or the engine closed its output.
bool readLine(EngineProcess& engine, std::string& line, int timeout_ms = 60000);
// Closes the engine's stdin and waits for it to exit; returns the exit code,
// or -1 when it did not exit within timeout_ms (it is then killed) or died by
// a signal.
int closeAndWait(EngineProcess& engine, int timeout_ms = 60000);
// Everything the engine wrote to its stdout until it exited, after
// closeAndWait (the unread rest of the pipe).
std::string remainingOutput(EngineProcess& engine);
// Everything the engine wrote to its stderr, after closeAndWait.
std::string stderrOutput(EngineProcess& engine);

// A memory figure of the running engine from /proc/<pid>/status, in kB
// ("VmSize", "VmPeak", "VmRSS", ...); -1 when it cannot be read.
long processStatusKb(const EngineProcess& engine, const char* field);

// Runs one whole session: sends input, closes stdin, collects every output
// line and the exit code.
struct Session {
    std::vector<std::string> lines;
    int exit_code = -1;
    std::string stderr_text;
};
Session runSession(const std::string& input, int timeout_ms = 120000);
