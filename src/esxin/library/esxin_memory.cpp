// Memory wrappers: the only allocator of product code, and bounded copies.
#include <cstdlib>
#include <cstring>

#include "kor_os.h"

#if defined(KOR_TRACK_ALLOCATIONS)
#include <atomic>

namespace {
// Blocks handed out and not yet freed; the test build asserts that components free what they take.
std::atomic<int64_t> g_outstandingBlocks{0};
}  // namespace

int64_t KorGetOutstandingAllocations() { return g_outstandingBlocks.load(); }
#endif

void* KorAllocateMemory(uint32_t size, const char* /*file*/, int /*line*/) {
    // calloc zero-fills; a zero size still gives a block of its own that can be freed.
    void* block = calloc(size == 0 ? 1 : (size_t)size, 1);
#if defined(KOR_TRACK_ALLOCATIONS)
    if (block != nullptr) {
        g_outstandingBlocks.fetch_add(1);
    }
#endif
    return block;
}

void KorFreeMemory(void* block, const char* /*file*/, int /*line*/) {
    if (block == nullptr) {
        return;
    }
#if defined(KOR_TRACK_ALLOCATIONS)
    g_outstandingBlocks.fetch_sub(1);
#endif
    free(block);
}

void* KorMemoryCopy(void* destination, const void* source, size_t count) {
    if (destination == nullptr || source == nullptr || count == 0) {
        return destination;
    }
    return memcpy(destination, source, count);
}

void* KorMemoryCopySafe(void* destination, size_t destinationSize, const void* source, size_t count) {
    if (destination == nullptr || source == nullptr) {
        return nullptr;
    }
    size_t n = destinationSize < count ? destinationSize : count;
    if (n != 0) {
        memcpy(destination, source, n);
    }
    return destination;
}
