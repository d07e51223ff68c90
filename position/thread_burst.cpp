// Thread bursts: std::thread on Windows, pthreads with small stacks elsewhere.
#include "position/thread_burst.h"

#include <thread>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace {

int burst_setting = 0;

struct Share {
    void (*work)(int, void*);
    void* context;
    int share;
};

void* runShare(void* arg) {
    const Share& s = *static_cast<const Share*>(arg);
    s.work(s.share, s.context);
    return nullptr;
}

}  // namespace

int burstThreads() {
    int n = burst_setting;
    if (n <= 0) {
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
    // Small explicit stacks: the default reservation (often 8 MiB a thread)
    // stays in the process's address space after the join, cached by the C
    // library, and would count against the manager's memory limit.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t{256} << 10);
    pthread_t threads[MAX_BURST_THREADS];
    bool running[MAX_BURST_THREADS] = {};
    for (int w = 1; w < shares; ++w) running[w] = pthread_create(&threads[w], &attr, runShare, &share[w]) == 0;
    pthread_attr_destroy(&attr);
    if (shares > 0) runShare(&share[0]);
    for (int w = 1; w < shares; ++w) {
        if (running[w])
            pthread_join(threads[w], nullptr);
        else
            runShare(&share[w]);
    }
#endif
}
