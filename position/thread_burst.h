// Short bursts of threads for the work of START and of a rule change (the
// line table build, mapping the transposition table): every share runs once,
// the calling thread taking share 0, and all are joined before the burst
// returns. Never used during a search.
#pragma once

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
