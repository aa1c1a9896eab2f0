// Feeds arbitrary bytes as a Tqe or TQF_a NVM image to the module lookup: the first byte
// chooses the generation (bit 7) and the module (the rest, from the modules these generations
// know), the remaining bytes are the image. The lookup reads only the bytes it is given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parvox_mac_types.h"
#include "private/parvox_i_tqe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const uint32_t kModules[] = {0, 7, 9, 12, 21, 22, 30};
    const KOR_MAC_TYPE macType = (data[0] & 0x80) != 0 ? KOR_MAC_TYPE_PARVOX_TQF_A : KOR_MAC_TYPE_PARVOX_TQE;
    const uint32_t module = kModules[(data[0] & 0x7F) % (sizeof(kModules) / sizeof(kModules[0]))];
    // An exact-size copy, so that a read past the image is caught.
    std::vector<uint8_t> image(data + 1, data + size);
    uint32_t offset = 0;
    uint32_t length = 0;
    if (_KorTqeFindImageModule(macType, module, image.data(), (uint32_t)image.size(), &offset, &length) == 0 &&
        (offset > image.size() || length > image.size() - offset)) {
        __builtin_trap();  // a module reported outside the image
    }
    uint32_t moduleSize = 0;
    _KorTqeModuleSizeInImage(macType, module, image.data(), (uint32_t)image.size(), &moduleSize);
    return 0;
}
