// Feeds arbitrary iNVM contents (64 record dwords) to the iNVM record walkers: the word lookup
// of every address and the version decoding. They must stay inside the 64 dwords whatever the
// records claim, and a word found must be the value of a word record for its address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shared/gemlo_invm.h"
#include "shared/gemlo_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t dwords[GEMLO_INVM_DWORDS] = {};
    memcpy(dwords, data, size < sizeof(dwords) ? size : sizeof(dwords));
    for (uint16_t address = 0; address <= GEMLO_INVM_WORD_ADDRESS_MASK; address++) {
        uint16_t value = 0;
        if (gemlo_invm_find_word(dwords, address, &value) != GEMLO_STATUS_SUCCESS) {
            continue;
        }
        bool backed = false;
        const uint32_t mask = 0xFFFF0000u | GEMLO_INVM_WORD_ADDRESS_MASK << GEMLO_INVM_WORD_ADDRESS_SHIFT |
                              GEMLO_INVM_RECORD_MASK;  // bits 3-8 are not part of a word record
        for (uint32_t i = 0; i < GEMLO_INVM_DWORDS; i++) {
            backed = backed || (dwords[i] & mask) == gemlo_invm_word_record(address, value);
        }
        if (!backed) {
            abort();
        }
    }
    gemlo_invm_version version = {};
    (void)gemlo_invm_decode_version(dwords, &version);
    if (version.major > 0x3F || version.minor > 0xF || version.image_type > 0x3F) {
        abort();
    }
    return 0;
}
