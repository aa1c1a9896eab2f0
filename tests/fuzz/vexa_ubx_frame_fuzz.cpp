// Feeds arbitrary bytes as what the 100-gigabit board's GNSS receiver sent: the first byte
// chooses the RF block asked for, the rest is the output as read. The frame reader and the
// RF block parser read only the bytes they are given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/vexa_gnss_ubx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // An exact-size copy, so that a read past the bytes is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    uint32_t start = 0, length = 0;
    if (vexa_ubx_find_frame(bytes.data(), (uint32_t)bytes.size(), &start, &length) &&
        (start + (uint64_t)length > bytes.size() || length < VEXA_UBX_OVERHEAD)) {
        __builtin_trap();
    }
    vexa_ubx_rf_block state = {};
    uint32_t count = 0;
    (void)vexa_ubx_rf_block_of(bytes.data(), (uint32_t)bytes.size(), data[0], &state, &count);
    return 0;
}
