// Short bursts of threads for the work of START and of a rule change (the
// line table build, mapping the transposition table): every share runs once,
// the calling thread taking share 0, and all are joined before the burst
// returns. Never used during a search. Below them, the long-lived threads.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#include <thread>
#else
#include <pthread.h>
#endif

constexpr int MAX_BURST_THREADS = 8;

// Threads a burst may use: the setting below or, by default, as many as the
// machine has, never more than MAX_BURST_THREADS.
int burstThreads();
// 0 (the default) lets the machine decide; results never depend on it.
void setBurstThreads(int threads);

// Runs work(share, context) for share = 0 .. shares - 1 (at most
// MAX_BURST_THREADS), each on its own thread. A share whose thread cannot be
// had runs on the calling thread.
void runBurst(int shares, void (*work)(int share, void* context), void* context);

// A thread that outlives a burst: a helper of the threat checks at the root,
// started when the thread count is set and asleep between decisions. Its
// stack reserves LONG_THREAD_STACK_BYTES where the platform lets the engine
// choose (a threat search needs about a tenth of it).
constexpr size_t LONG_THREAD_STACK_BYTES = size_t{2} << 20;

// Lives, at the same address, as long as its thread does.
struct LongThread {
    void (*work)(void* context);
    void* context;
#if defined(_WIN32)
    std::thread thread;
#else
    pthread_t thread;
#endif
};

// Starts work(context) on t; false when no thread can be had.
bool startLongThread(LongThread& t, void (*work)(void* context), void* context);
// Waits for the thread started on t to end.
void joinLongThread(LongThread& t);
