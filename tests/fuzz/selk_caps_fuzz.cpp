// Feeds arbitrary bytes as a 40-gigabit capability list to the decoder: the first two bytes
// choose the list (device or function) and the element count it is told, the rest are the
// elements. The decoder reads only the elements it is given and writes only the two records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/selk_caps.h"
#include "shared/selk_commands.h"
#include "shared/selk_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint16_t type = (data[0] & 1) ? SELK_AQC_LIST_DEV_CAPS : SELK_AQC_LIST_FUNC_CAPS;
    const size_t bytes = size - 2;
    uint32_t count = bytes / SELK_CAP_ELEMENT_SIZE;
    if (data[1] < count) {
        count = data[1];
    }
    // An exact-size copy, so that a read past the elements is caught.
    std::vector<uint8_t> elements(data + 2, data + size);
    static selk_hw hw;
    memset(&hw, 0, sizeof(hw));
    selk_parse_discover_capabilities(&hw, elements.data(), count, type);
    return 0;
}
