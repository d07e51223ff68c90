// pbrain-morvane: a Gomocup brain. The entry point only runs the protocol loop.
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "protocol/protocol_loop.h"

int main() {
#if defined(__GLIBC__)
    // One malloc arena for all threads: glibc would reserve 64 MiB of address
    // space for the input thread's own arena, and managers count address
    // space against max_memory. No thread allocates during a search.
    mallopt(M_ARENA_MAX, 1);
#endif
    return runProtocolLoop(stdin, stdout);
}
