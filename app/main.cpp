// pbrain-morvane: a Gomocup brain. The entry point only runs the protocol loop.
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "protocol/protocol_loop.h"
#include "search/search_settings.h"

// The search profile a manager gets until it sends INFO search_profile: the
// strong executable is built with MORVANE_SEARCH_PROFILE=1, for managers
// that cannot send the key.
#ifndef MORVANE_SEARCH_PROFILE
#define MORVANE_SEARCH_PROFILE 0
#endif

int main() {
#if defined(__GLIBC__)
    // One malloc arena for all threads: glibc would reserve 64 MiB of address
    // space for the input thread's own arena, and managers count address
    // space against max_memory. No thread allocates during a search.
    mallopt(M_ARENA_MAX, 1);
#endif
#ifdef _WIN32
    // Binary streams, as on Linux: in text mode the C runtime would take a
    // Ctrl-Z byte in the manager's input for the end of input, and drop or
    // add CRs behind the loop's back. The loop strips a CR before the LF
    // itself; the replies end in a plain LF, which the managers accept.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    limits.search_profile = MORVANE_SEARCH_PROFILE;
    return runProtocolLoop(stdin, stdout);
}
