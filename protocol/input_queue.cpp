// The input reader thread and its queue.
#include "protocol/input_queue.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "position/thread_burst.h"
#include "threats/search_clock.h"

namespace {

// Everything the two threads share, guarded by mutex.
struct InputState {
    std::mutex mutex;
    std::condition_variable arrived;  // a line queued, or the stream read to its end
    std::condition_variable handed;   // a stream to read
    std::deque<InputLine> lines;
    FILE* stream = nullptr;           // handed to the reader, until it has read its last line
    bool closing = false;             // the process exits: the reader ends
    bool ended = false;               // the reader has stopped reading the stream
    bool thinking = false;            // the loop is inside a move decision
    bool pondering = false;           // the loop searches on the opponent's time
    bool end_while_thinking = false;
};

// One reader thread serves every run of the loop in the process: after a
// stream it waits for the next one instead of ending, so that a process
// running the loop many times (the fuzz target) does not start a thread per
// run. It ends with the process, when the static objects are destroyed;
// the state it reads is never destroyed, so that it outlives the thread.
InputState& state = *new InputState;

void readAll(FILE* in) {
    InputLine line;
    // Inside BOARD ... DONE, SWAP2BOARD ... DONE and YXBOARD ... DONE every
    // line is a stone line.
    enum { NO_BLOCK, BOARD_BLOCK, YXBOARD_BLOCK } block = NO_BLOCK;
    while (readLine(in, line.text, line.too_long)) {
        line.arrived_ms = clockMs();
        CommandLine cmd;
        splitCommandLine(line.text, cmd);
        // A line too long is answered as such: it starts no block, ends none
        // and stops nothing.
        const bool command = block == NO_BLOCK && !line.too_long;
        if (command && (std::strcmp(cmd.word, "BOARD") == 0 || std::strcmp(cmd.word, "SWAP2BOARD") == 0))
            block = BOARD_BLOCK;
        else if (command && isWordAnyCase(cmd.word, "YXBOARD"))
            block = YXBOARD_BLOCK;
        else if (block != NO_BLOCK && !line.too_long && endsBlock(line.text, block == YXBOARD_BLOCK))
            block = NO_BLOCK;

        std::lock_guard<std::mutex> lock(state.mutex);
        if (command && isStopCommand(cmd.word) && state.thinking) {
            stop_requested.store(true);
            continue;
        }
        const bool end = command && std::strcmp(cmd.word, "END") == 0;
        if (end && state.thinking) {
            state.end_while_thinking = true;
            stop_requested.store(true);
        }
        if (state.pondering) stop_requested.store(true);
        state.lines.push_back(line);
        state.arrived.notify_one();
        if (end) break;  // nothing after END is ever read
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    state.ended = true;
    state.stream = nullptr;
    if (state.pondering) stop_requested.store(true);
    state.arrived.notify_all();
}

void serveStreams() {
    for (;;) {
        FILE* in;
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.handed.wait(lock, [] { return state.stream != nullptr || state.closing; });
            if (!state.stream) return;
            in = state.stream;
        }
        readAll(in);
    }
}

// The reader thread, started by the first startInput. Every run of the loop
// reads its stream to the end (finishInput), so at exit the reader waits
// for a stream and ends at once. It reads lines, so the small stack of a
// long-lived thread is plenty: a default one would reserve 8 MiB of the
// address space a memory limit counts.
struct ReaderThread {
    LongThread thread;
    bool running = false;
    ~ReaderThread() {
        if (!running) return;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.closing = true;
        }
        state.handed.notify_one();
        joinLongThread(thread);
    }
};

ReaderThread reader;

}  // namespace

bool isStopCommand(const char* word) { return isWordAnyCase(word, "YXSTOP") || isWordAnyCase(word, "STOP"); }

void startInput(FILE* in) {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.lines.clear();
    state.ended = false;
    state.thinking = false;
    state.pondering = false;
    state.end_while_thinking = false;
    state.stream = in;
    state.handed.notify_one();
    if (!reader.running) reader.running = startLongThread(reader.thread, [](void*) { serveStreams(); }, nullptr);
}

bool nextLine(InputLine& line) {
    std::unique_lock<std::mutex> lock(state.mutex);
    // Lines still queued after the reader stops are handed out first.
    state.arrived.wait(lock, [] { return !state.lines.empty() || state.ended; });
    if (state.lines.empty()) return false;
    line = state.lines.front();
    state.lines.pop_front();
    return true;
}

void finishInput() {
    std::unique_lock<std::mutex> lock(state.mutex);
    state.arrived.wait(lock, [] { return state.stream == nullptr; });
}

void beginThinking() {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.thinking = true;
    bool stop = false;
    for (const InputLine& queued : state.lines) {
        if (queued.too_long) continue;
        CommandLine cmd;
        splitCommandLine(queued.text, cmd);
        if (isStopCommand(cmd.word)) stop = true;
    }
    stop_requested.store(stop);
}

bool endThinking() {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.thinking = false;
    // Cleared under the same lock as thinking, so a late stop cannot carry over into the next
    // decision.
    stop_requested.store(false);
    return state.end_while_thinking;
}

bool beginPondering() {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.lines.empty() || state.ended) return false;
    state.pondering = true;
    stop_requested.store(false);
    return true;
}

void endPondering() {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.pondering = false;
    stop_requested.store(false);
}
