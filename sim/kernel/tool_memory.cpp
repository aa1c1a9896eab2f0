// DMA blocks and physical mappings of the simulated tool kernel driver.
#include "kernel/tool_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace hostsim::kernel {

namespace {

bool powerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint64_t roundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

bool inside(uint64_t start, uint64_t size, uint64_t address, uint64_t length) {
    return address >= start && length <= size && address - start <= size - length;
}

}  // namespace

ToolMemory::~ToolMemory() {
    for (auto& [user, b] : blocks_) {
        std::free(b.memory);
    }
    for (auto& [user, m] : mappings_) {
        if (m.reserved != nullptr) {
            munmap(m.reserved, m.reservedLength);
        }
    }
}

void* ToolMemory::allocate(uint32_t size, uint32_t alignment, uint64_t owner, uint64_t device, uint64_t* physical) {
    if (size == 0 || size > kToolMaxBlock || (alignment != 0 && !powerOfTwo(alignment)) || alignment > kToolMaxBlock) {
        return nullptr;
    }
    const uint64_t align = alignment < 64 ? 64 : alignment;
    const uint64_t bytes = roundUp(size, align);
    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(align, bytes));
    if (memory == nullptr) {
        return nullptr;
    }
    memset(memory, 0, bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    // Physical blocks are page aligned at least and never reused within a process.
    const uint64_t physAlign = align < 4096 ? 4096 : align;
    const uint64_t phys = roundUp(nextPhysical_, physAlign);
    nextPhysical_ = phys + roundUp(bytes, 4096);
    Block b;
    b.memory = memory;
    b.physical = phys;
    b.size = size;
    b.owner = owner;
    b.device = device;
    blocks_[(uint64_t)(uintptr_t)memory] = b;
    physical_[phys] = (uint64_t)(uintptr_t)memory;
    if (physical != nullptr) {
        *physical = phys;
    }
    return memory;
}

bool ToolMemory::release(uint64_t user, uint64_t physical, uint32_t size, uint64_t device) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(user);
    if (it == blocks_.end()) {
        return false;
    }
    const Block& b = it->second;
    if ((physical != 0 && physical != b.physical) || (size != 0 && size != b.size) ||
        (device != 0 && device != b.device)) {
        return false;
    }
    std::free(b.memory);
    physical_.erase(b.physical);
    blocks_.erase(it);
    return true;
}

void ToolMemory::releaseOwner(uint64_t owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (it->second.owner == owner) {
            std::free(it->second.memory);
            physical_.erase(it->second.physical);
            it = blocks_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = mappings_.begin(); it != mappings_.end();) {
        if (it->second.owner == owner) {
            auto next = std::next(it);
            dropMapping(it);
            it = next;
        } else {
            ++it;
        }
    }
}

ToolMemory::Block* ToolMemory::blockAtPhysical(uint64_t physical, uint64_t length) {
    // Physical blocks never overlap: the one that could hold the address starts at or below it.
    auto at = physical_.upper_bound(physical);
    if (at == physical_.begin()) {
        return nullptr;
    }
    --at;
    auto it = blocks_.find(at->second);
    if (it == blocks_.end()) {
        return nullptr;
    }
    return inside(it->second.physical, it->second.size, physical, length) ? &it->second : nullptr;
}

const ToolMemory::Mapping* ToolMemory::mappingAt(uint64_t user, uint64_t length, uint64_t* start) {
    auto it = mappings_.upper_bound(user);
    if (it == mappings_.begin()) {
        return nullptr;
    }
    --it;
    if (!inside(it->first, it->second.length, user, length)) {
        return nullptr;
    }
    *start = it->first;
    return &it->second;
}

ToolMemory::Block* ToolMemory::blockAtUser(uint64_t user, uint64_t length) {
    auto it = blocks_.upper_bound(user);
    if (it == blocks_.begin()) {
        return nullptr;
    }
    --it;
    return inside(it->first, it->second.size, user, length) ? &it->second : nullptr;
}

uint8_t* ToolMemory::resolve(uint64_t address, uint64_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Block* b = blockAtUser(address, length)) {
        return b->memory + (address - (uint64_t)(uintptr_t)b->memory);
    }
    if (Block* b = blockAtPhysical(address, length)) {
        return b->memory + (address - b->physical);
    }
    uint64_t start = 0;
    const Mapping* m = mappingAt(address, length, &start);
    if (m != nullptr && m->range == MappedRange::Memory) {
        return reinterpret_cast<uint8_t*>((uintptr_t)address);
    }
    return nullptr;
}

std::optional<uint64_t> ToolMemory::configWindowAt(uint64_t user, uint64_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t start = 0;
    const Mapping* m = mappingAt(user, length, &start);
    if (m == nullptr || m->range != MappedRange::ConfigWindow) {
        return std::nullopt;
    }
    return m->physical + (user - start);
}

uint64_t ToolMemory::physicalOf(uint64_t user) {
    std::lock_guard<std::mutex> lock(mutex_);
    Block* b = blockAtUser(user, 1);
    return b == nullptr ? 0 : b->physical + (user - (uint64_t)(uintptr_t)b->memory);
}

uint64_t ToolMemory::map(uint64_t physical, uint32_t* length, uint64_t owner, MappedRange range) {
    if (length == nullptr || *length == 0 || physical == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const bool reserved = range != MappedRange::Memory;
    if (!reserved) {
        if (Block* b = blockAtPhysical(physical, 1)) {
            const uint64_t left = b->size - (physical - b->physical);
            if (*length > left) {
                *length = (uint32_t)left;
            }
            return (uint64_t)(uintptr_t)b->memory + (physical - b->physical);
        }
    }
    const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
    const uint64_t start = physical & ~(page - 1);
    const size_t bytes = (size_t)roundUp(physical - start + *length, page);
    void* area = mmap(nullptr, bytes, reserved ? PROT_NONE : PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) {
        return 0;
    }
    const uint64_t user = (uint64_t)(uintptr_t)area + (physical - start);
    Mapping m;
    m.physical = physical;
    m.length = *length;
    m.owner = owner;
    m.range = range;
    m.reserved = area;
    m.reservedLength = bytes;
    mappings_[user] = m;
    return user;
}

void ToolMemory::dropMapping(std::map<uint64_t, Mapping>::iterator it) {
    if (it->second.reserved != nullptr) {
        munmap(it->second.reserved, it->second.reservedLength);
    }
    mappings_.erase(it);
}

bool ToolMemory::unmap(uint64_t user) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = mappings_.find(user);
    if (it != mappings_.end()) {
        dropMapping(it);
        return true;
    }
    return blockAtUser(user, 1) != nullptr;
}

uint64_t ToolMemory::translate(uint64_t address) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = mappings_.upper_bound(address);
    if (it != mappings_.begin()) {
        --it;
        if (address - it->first < it->second.length) {
            return it->second.physical + (address - it->first);
        }
    }
    if (Block* b = blockAtUser(address, 1)) {
        return b->physical + (address - (uint64_t)(uintptr_t)b->memory);
    }
    return address;
}

bool ToolMemory::read(uint64_t address, void* data, size_t length) {
    if (data == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Block* b = blockAtPhysical(address, length);
    if (b == nullptr) {
        return false;
    }
    memcpy(data, b->memory + (address - b->physical), length);
    return true;
}

bool ToolMemory::write(uint64_t address, const void* data, size_t length) {
    if (data == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Block* b = blockAtPhysical(address, length);
    if (b == nullptr) {
        return false;
    }
    memcpy(b->memory + (address - b->physical), data, length);
    return true;
}

size_t ToolMemory::blockCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
}

size_t ToolMemory::mappingCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mappings_.size();
}

}  // namespace hostsim::kernel
