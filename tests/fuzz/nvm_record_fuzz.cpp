// Feeds arbitrary words as an NVM record list to the record search: a record it finds must lie
// inside the words given, and no read may pass them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zor_nvm_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1u << 16) {
        return 0;
    }
    const uint16_t type = (uint16_t)(data[0] | data[1] << 8);
    std::vector<uint16_t> list((size - 2) / 2);
    if (!list.empty()) {
        memcpy(list.data(), data + 2, list.size() * 2);
    }
    uint32_t offset = 0;
    if (_ZorFindNvmRecord(type, list.data(), (uint32_t)list.size(), &offset) == 0) {
        if (offset < 2 || offset > list.size() || list[offset - 2] != type) {
            __builtin_trap();
        }
    }
    return 0;
}
