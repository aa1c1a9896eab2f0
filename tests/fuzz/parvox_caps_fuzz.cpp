// Feeds arbitrary bytes as a 10-gigabit capability listing to the parsers: the first byte
// chooses the list (device or function), the next four the element count the firmware
// claims, the rest are the elements. The parsers read only the bytes they are given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/parvox_aci_caps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    uint32_t count = 0;
    memcpy(&count, data + 1, sizeof(count));
    // An exact-size copy, so that a read past the elements is caught.
    std::vector<uint8_t> elements(data + 5, data + size);
    if (data[0] & 1) {
        parvox_hw_dev_caps caps;
        parvox_parse_dev_caps_buffer(elements.data(), (uint32_t)elements.size(), count, &caps);
    } else {
        parvox_hw_func_caps caps;
        parvox_parse_func_caps_buffer(elements.data(), (uint32_t)elements.size(), count, data[0], &caps);
    }
    return 0;
}
