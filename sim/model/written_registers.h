// A model's registers kept by offset together with whether each was written since the last
// clear: a register never written (or erased) reads 0 and is told apart from one written with
// 0, for registers whose power-on value the model gives itself. Dword offsets of the low
// register space live in pages of one register block each, made on the first write into the
// block and found by the offset alone; any other offset is kept in a map. Not synchronised:
// the model serialises its accesses, as for a standard map.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace hostsim {

class WrittenRegisters {
public:
    WrittenRegisters();
    ~WrittenRegisters();
    WrittenRegisters(const WrittenRegisters&) = delete;
    WrittenRegisters& operator=(const WrittenRegisters&) = delete;

    // The written value at the offset, or false when it is not written.
    bool find(uint32_t offset, uint32_t* value) const {
        if (paged(offset)) {
            const Page* page = pages_[offset / kPageBytes].get();
            const uint32_t i = (offset % kPageBytes) / 4;
            if (page == nullptr || (page->written[i / 32] & (1u << (i % 32))) == 0) {
                return false;
            }
            *value = page->dwords[i];
            return true;
        }
        return findOther(offset, value);
    }
    bool contains(uint32_t offset) const {
        uint32_t ignored = 0;
        return find(offset, &ignored);
    }
    // The written value, 0 when not written.
    uint32_t load(uint32_t offset) const {
        uint32_t value = 0;
        return find(offset, &value) ? value : 0;
    }
    void store(uint32_t offset, uint32_t value) {
        if (paged(offset)) {
            Page& page = pageFor(offset);
            const uint32_t i = (offset % kPageBytes) / 4;
            page.dwords[i] = value;
            page.written[i / 32] |= 1u << (i % 32);
            return;
        }
        others_[offset] = value;
    }
    void erase(uint32_t offset);
    // Every register back to not written.
    void clear();

private:
    static constexpr uint32_t kPageBytes = 4096;
    static constexpr uint32_t kPageDwords = kPageBytes / 4;
    // Offsets below this are paged: the largest BAR0 the models using this file place.
    static constexpr uint32_t kPagedBytes = 0x1000000;
    static constexpr uint32_t kPages = kPagedBytes / kPageBytes;
    struct Page {
        uint32_t dwords[kPageDwords];
        uint32_t written[kPageDwords / 32];
    };
    static bool paged(uint32_t offset) { return (offset & 3) == 0 && offset < kPagedBytes; }
    Page& pageFor(uint32_t offset) {
        std::unique_ptr<Page>& page = pages_[offset / kPageBytes];
        if (!page) {
            page = std::make_unique<Page>();
        }
        return *page;
    }
    bool findOther(uint32_t offset, uint32_t* value) const;

    std::unique_ptr<std::unique_ptr<Page>[]> pages_;
    std::unordered_map<uint32_t, uint32_t> others_;
};

}  // namespace hostsim
