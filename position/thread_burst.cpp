// Thread bursts: std::thread on Windows, pthreads with small stacks elsewhere.
#include "position/thread_burst.h"

#include <thread>

namespace {

// Splits a job into numbered shares, each run once and finished before the call returns, and also
// starts and joins single threads that live longer. Share and LongThread carry a work function and
// its context through the one pointer a pthread start routine accepts; runShare and runLong unpack
// them. burstThreads turns the setting into a count, but runBurst does not consult it: the number
// of shares is whatever its caller passes, cut to MAX_BURST_THREADS.
int burst_setting = 0;

struct Share {
    void (*work)(int, void*);
    void* context;
    int share;
};

// Small explicit stacks: the default reservation (often 8 MiB a thread)
// stays in the process's address space after the join, cached by the C
// library, and would count against the manager's memory limit.
#if !defined(_WIN32)
bool startWithStack(pthread_t& thread, size_t stack_bytes, void* (*run)(void*), void* arg) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    // On failure the thread handle is left undefined, so callers must not join it.
    const bool started = pthread_create(&thread, &attr, run, arg) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

void* runLong(void* arg) {
    const LongThread& t = *static_cast<const LongThread*>(arg);
    t.work(t.context);
    return nullptr;
}
#endif

void* runShare(void* arg) {
    const Share& s = *static_cast<const Share*>(arg);
    s.work(s.share, s.context);
    return nullptr;
}

}  // namespace

int burstThreads() {
    int n = burst_setting;
    if (n <= 0) {
        // The library may answer 0 when it cannot tell; that counts as one thread. A machine
        // reporting 16 gets 8.
        const unsigned hardware = std::thread::hardware_concurrency();
        n = hardware == 0 ? 1 : static_cast<int>(hardware);
    }
    return n < MAX_BURST_THREADS ? n : MAX_BURST_THREADS;
}

void setBurstThreads(int threads) { burst_setting = threads; }

void runBurst(int shares, void (*work)(int share, void* context), void* context) {
    if (shares > MAX_BURST_THREADS) shares = MAX_BURST_THREADS;
    Share share[MAX_BURST_THREADS];
    for (int w = 0; w < shares; ++w) share[w] = {work, context, w};
#if defined(_WIN32)
    std::thread threads[MAX_BURST_THREADS];
    for (int w = 1; w < shares; ++w) threads[w] = std::thread(runShare, &share[w]);
    if (shares > 0) runShare(&share[0]);
    for (int w = 1; w < shares; ++w) threads[w].join();
#else
    pthread_t threads[MAX_BURST_THREADS];
    bool running[MAX_BURST_THREADS] = {};
    for (int w = 1; w < shares; ++w) running[w] = startWithStack(threads[w], size_t{256} << 10, runShare, &share[w]);
    if (shares > 0) runShare(&share[0]);
    // Shares that got no thread run here one after another, after share 0, so no share may wait
    // for a later one.
    for (int w = 1; w < shares; ++w) {
        if (running[w])
            pthread_join(threads[w], nullptr);
        else
            runShare(&share[w]);
    }
#endif
}

bool startLongThread(LongThread& t, void (*work)(void* context), void* context) {
    // Stored before the thread is created, because runLong reads both through t as soon as it
    // starts.
    t.work = work;
    t.context = context;
#if defined(_WIN32)
    t.thread = std::thread(work, context);
    return true;
#else
    return startWithStack(t.thread, LONG_THREAD_STACK_BYTES, runLong, &t);
#endif
}

void joinLongThread(LongThread& t) {
#if defined(_WIN32)
    t.thread.join();
#else
    pthread_join(t.thread, nullptr);
#endif
}
