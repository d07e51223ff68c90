// Page-granular allocation for the engine's big tables.
#include "position/page_memory.h"

#include "position/thread_burst.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

// VirtualAlloc commits zeroed pages on 64 KiB boundaries; the system maps
// them on first touch.
void* allocatePages(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void freePages(void* block, size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

void touchPages(void* block, size_t bytes) { std::memset(block, 0, bytes); }

uint64_t machineMemoryBytes() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

#elif defined(__linux__)

namespace {
constexpr size_t SMALL_PAGE = 4096;
size_t roundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }
}  // namespace

void* allocatePages(size_t bytes) {
    const size_t length = roundUp(bytes, SMALL_PAGE);
    if (length < HUGE_PAGE_BYTES) {
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    // Map a huge page more than needed, then unmap the head and the tail
    // around the first huge-page boundary: the block then starts on one and
    // the process keeps no more address space than it asked for.
    const size_t mapped = length + HUGE_PAGE_BYTES;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = roundUp(begin, HUGE_PAGE_BYTES);
    if (aligned > begin) munmap(raw, aligned - begin);
    const size_t tail = begin + mapped - (aligned + length);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* block = reinterpret_cast<void*>(aligned);
    // Probes and lookups land all over these blocks; with small pages most
    // of them would miss the TLB.
    madvise(block, length, MADV_HUGEPAGE);
    return block;
}

void freePages(void* block, size_t bytes) {
    if (block) munmap(block, roundUp(bytes, SMALL_PAGE));
}

namespace {

struct TouchShares {
    char* block;
    size_t bytes;
    int count;
};

// Share k of the block, cut at huge-page boundaries.
void touchShare(int share, void* context) {
    const TouchShares& s = *static_cast<const TouchShares*>(context);
    const size_t units = (s.bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES;
    const size_t begin = units * share / s.count * HUGE_PAGE_BYTES;
    size_t end = units * (share + 1) / s.count * HUGE_PAGE_BYTES;
    if (end > s.bytes) end = s.bytes;
    if (begin >= end) return;
#ifdef MADV_POPULATE_WRITE
    // The kernel maps the zeroed pages itself, faster than faulting them in
    // one by one; older kernels refuse the advice and take the write below.
    if (madvise(s.block + begin, roundUp(end - begin, SMALL_PAGE), MADV_POPULATE_WRITE) == 0) return;
#endif
    std::memset(s.block + begin, 0, end - begin);
}

}  // namespace

void touchPages(void* block, size_t bytes) {
    // Zeroing pages is the kernel's work and runs on as many threads as
    // there are shares.
    const size_t units = (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES;
    const int threads = burstThreads();
    TouchShares shares = {static_cast<char*>(block), bytes, units < static_cast<size_t>(threads) ? static_cast<int>(units) : threads};
    runBurst(shares.count, touchShare, &shares);
}

uint64_t machineMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), page_bytes = sysconf(_SC_PAGE_SIZE);
    uint64_t bytes = pages > 0 && page_bytes > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_bytes) : 0;
    // An address-space limit (ulimit -v) bounds the process further: a
    // table beyond it could not even be mapped.
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        (bytes == 0 || limit.rlim_cur < bytes))
        bytes = limit.rlim_cur;
    return bytes;
}

#else

namespace {
constexpr size_t BLOCK_ALIGN = 4096;
}

void* allocatePages(size_t bytes) {
    const size_t length = (bytes + BLOCK_ALIGN - 1) / BLOCK_ALIGN * BLOCK_ALIGN;
    void* p = std::aligned_alloc(BLOCK_ALIGN, length);
    if (p) std::memset(p, 0, length);
    return p;
}

void freePages(void* block, size_t) { std::free(block); }

void touchPages(void*, size_t) {}  // allocatePages has written every page already

uint64_t machineMemoryBytes() { return 0; }

#endif
