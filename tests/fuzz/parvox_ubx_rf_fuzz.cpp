// Feeds arbitrary bytes as what a GNSS receiver sent for an RF monitor request: the first
// byte chooses the RF block asked for, the rest is the frame as read. The parser reads only
// the bytes it is given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "private/parvox_i_tqk_diag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // An exact-size copy, so that a read past the frame is caught.
    std::vector<uint8_t> frame(data + 1, data + size);
    KOR_PARVOX_GPS_RF_BLOCK_STATE state = {};
    uint32_t count = 0;
    (void)_KorTqkParseUbxRfFrame(frame.data(), (uint32_t)frame.size(), data[0], &state, &count);
    return 0;
}
