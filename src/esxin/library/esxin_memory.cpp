// Memory wrappers: the only allocator of product code, and bounded copies.
#include <cstdlib>
#include <cstring>

#include "kor_os.h"

#if defined(KOR_TRACK_ALLOCATIONS)
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {
// Blocks handed out and not yet freed; the test build asserts that components free what they take.
std::atomic<int64_t> g_outstandingBlocks{0};

// Where each outstanding block was asked for, so that a leak names its origin, and the
// armed allocation fault. The records are made once and never destroyed: blocks may still be
// freed while static objects are torn down at exit.
struct AllocationBook {
    std::mutex lock;
    std::map<void*, KOR_ALLOCATION_RECORD> blocks;
    uint64_t nextSerial = 1;
    uint64_t faultAt = 0;  // serial of the allocation that fails; 0 when disarmed
    bool faultPersistent = false;
    uint64_t faultsFired = 0;
    const char* firstRefusedFile = nullptr;  // the first request the armed fault refused
    int firstRefusedLine = 0;
};

// Built in static storage on first use and never destroyed. Not on the heap: the first
// allocation of a process would otherwise leave a block of the book's own behind, which a
// fuzzer's leak check takes for a leak of the input that made it.
AllocationBook& Book() {
    alignas(AllocationBook) static unsigned char storage[sizeof(AllocationBook)];
    static AllocationBook* book = new (storage) AllocationBook;
    return *book;
}

// Takes the next serial for a request and tells whether the armed fault refuses it.
bool TakeSerial(uint64_t* serial, const char* file, int line) {
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> guard(book.lock);
    *serial = book.nextSerial++;
    const bool refused =
        book.faultAt != 0 && (*serial == book.faultAt || (book.faultPersistent && *serial > book.faultAt));
    if (refused) {
        if (book.faultsFired++ == 0) {
            book.firstRefusedFile = file;
            book.firstRefusedLine = line;
        }
    }
    return refused;
}

void Record(void* block, uint32_t size, const char* file, int line, uint64_t serial) {
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> guard(book.lock);
    book.blocks[block] = KOR_ALLOCATION_RECORD{file, line, size, serial};
}

void Forget(void* block) {
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> guard(book.lock);
    book.blocks.erase(block);
}
}  // namespace

int64_t KorGetOutstandingAllocations() { return g_outstandingBlocks.load(); }

uint64_t KorGetAllocationSerial() {
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> guard(book.lock);
    return book.nextSerial;
}

void KorSetAllocationFault(uint64_t nth, bool persistent) {
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> guard(book.lock);
    book.faultAt = nth == 0 ? 0 : book.nextSerial + nth - 1;
    book.faultPersistent = persistent;
    book.faultsFired = 0;
    book.firstRefusedFile = nullptr;
    book.firstRefusedLine = 0;
}

uint64_t KorGetAllocationFaultsFired() {
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> guard(book.lock);
    return book.faultsFired;
}

const char* KorGetAllocationFaultSite(int* line) {
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> guard(book.lock);
    if (line != nullptr) {
        *line = book.firstRefusedLine;
    }
    return book.firstRefusedFile;
}

uint32_t KorListOutstandingAllocations(uint64_t fromSerial, KOR_ALLOCATION_VISITOR visit, void* context) {
    // Copied out first: the visitor may allocate or free.
    std::vector<KOR_ALLOCATION_RECORD> found;
    {
        AllocationBook& book = Book();
        std::lock_guard<std::mutex> guard(book.lock);
        for (const auto& entry : book.blocks) {
            if (entry.second.Serial >= fromSerial) {
                found.push_back(entry.second);
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const KOR_ALLOCATION_RECORD& a, const KOR_ALLOCATION_RECORD& b) { return a.Serial < b.Serial; });
    if (visit != nullptr) {
        for (const KOR_ALLOCATION_RECORD& record : found) {
            visit(&record, context);
        }
    }
    return (uint32_t)found.size();
}
#endif

void* KorAllocateMemory(uint32_t size, const char* file, int line) {
#if defined(KOR_TRACK_ALLOCATIONS)
    uint64_t serial = 0;
    if (TakeSerial(&serial, file, line)) {
        return nullptr;
    }
#else
    (void)file;
    (void)line;
#endif
    // calloc zero-fills; a zero size still gives a block of its own that can be freed.
    void* block = calloc(size == 0 ? 1 : (size_t)size, 1);
#if defined(KOR_TRACK_ALLOCATIONS)
    if (block != nullptr) {
        Record(block, size, file, line, serial);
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
    Forget(block);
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
