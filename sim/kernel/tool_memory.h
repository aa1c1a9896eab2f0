// Memory of the simulated tool kernel driver, per process: non-paged (DMA) blocks with a
// user address the program uses directly and a physical address a device model reaches
// through Host::physicalMemory(), and the user mappings of physical ranges that the map
// request makes. A mapping of a function's BAR0 or of the configuration window is a reserved
// range that cannot be touched directly (registers go through the driver's register requests,
// configuration bytes through its memory reads, writes and kernel copies); a mapping of a DMA
// block is the block itself; any other physical range maps to process memory (zeroed, or
// filled by the caller), which the kernel copies reach as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "host/host.h"

namespace hostsim::kernel {

// Largest single non-paged block the driver hands out.
constexpr uint32_t kToolMaxBlock = 0x400000;

// What a mapping of a physical range stands for.
enum class MappedRange {
    Memory,        // process memory the caller may fill
    Registers,     // a function's BAR0: reserved, inaccessible
    ConfigWindow,  // the configuration window: reserved, inaccessible
};

class ToolMemory : public PhysicalMemory {
public:
    ~ToolMemory() override;

    // A zeroed block of `size` bytes aligned to `alignment` (0 or a power of two) both in
    // user and in physical addresses; nullptr for a bad size or alignment. `owner` is the
    // connection that frees it when it closes; `device` the kernel device pointer (0 for
    // blocks not tied to a device).
    void* allocate(uint32_t size, uint32_t alignment, uint64_t owner, uint64_t device, uint64_t* physical);
    // Frees the block at `user`; when `physical`/`size`/`device` are non-zero they must
    // match the block. false when there is no such block.
    bool release(uint64_t user, uint64_t physical, uint32_t size, uint64_t device);
    // Frees every block and mapping of a connection.
    void releaseOwner(uint64_t owner);

    // Pointer to `length` bytes at a kernel address (a block's user or physical address, or
    // a user address of a memory mapping); nullptr when the range is not inside one of them.
    uint8_t* resolve(uint64_t address, uint64_t length);
    // Physical address of a block's user address; 0 when unknown.
    uint64_t physicalOf(uint64_t user);

    // Maps `*length` bytes at `physical` (length 0 is refused); answers the user address
    // (0 on failure) and sets *length to what was mapped. A range of a function's BAR0 or of
    // the configuration window gets a reserved, inaccessible range; a memory range inside a
    // DMA block is the block.
    uint64_t map(uint64_t physical, uint32_t* length, uint64_t owner, MappedRange range);
    // The physical address behind [user, user + length) when it lies inside one mapping of
    // the configuration window, else nullopt.
    std::optional<uint64_t> configWindowAt(uint64_t user, uint64_t length);
    // Unmaps a mapping made by map(); a block's user address is accepted as already mapped.
    bool unmap(uint64_t user);
    // Physical address behind a user address inside a mapping or a block, else `address`
    // itself (callers may pass physical addresses).
    uint64_t translate(uint64_t address);

    // PhysicalMemory: device models reading and writing DMA blocks by physical address.
    bool read(uint64_t address, void* data, size_t length) override;
    bool write(uint64_t address, const void* data, size_t length) override;

    // Blocks currently allocated and mappings currently made (for tests and `hostsim`-style
    // inspection).
    size_t blockCount();
    size_t mappingCount();

private:
    struct Block {
        uint8_t* memory = nullptr;
        uint64_t physical = 0;
        uint32_t size = 0;
        uint64_t owner = 0;
        uint64_t device = 0;
    };
    struct Mapping {
        uint64_t physical = 0;
        uint64_t length = 0;
        uint64_t owner = 0;
        MappedRange range = MappedRange::Memory;
        void* reserved = nullptr;  // our own mmap, unmapped when the mapping goes
        size_t reservedLength = 0;
    };

    Block* blockAtPhysical(uint64_t physical, uint64_t length);
    Block* blockAtUser(uint64_t user, uint64_t length);
    // The mapping that holds [user, user + length), or nullptr.
    const Mapping* mappingAt(uint64_t user, uint64_t length, uint64_t* start);
    void dropMapping(std::map<uint64_t, Mapping>::iterator it);

    std::mutex mutex_;
    std::map<uint64_t, Block> blocks_;      // by user address
    std::map<uint64_t, uint64_t> physical_;  // a block's physical address -> its user address
    std::map<uint64_t, Mapping> mappings_;  // by user address
    uint64_t nextPhysical_ = 0x100000000ull;
};

}  // namespace hostsim::kernel
