// Feeds arbitrary images to the gigabit protected-block walker of each generation that has a
// table (gqn, gqs, gqai): collection, sizing, saving from the image and merging back into it.
// With an image the walker does no device I/O, so the record carries no adapter; every block
// it places must lie inside the image, and merging what it saved leaves the image unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_nvm_protected.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x10000) {
        return 0;
    }
    const uint32_t words = (uint32_t)(size / 2);
    // Own copy of exactly the image, so that a word past it is caught.
    std::vector<uint16_t> image(words);
    for (uint32_t i = 0; i < words; i++) {
        image[i] = (uint16_t)(data[2 * i] | data[2 * i + 1] << 8);
    }
    const gemlo_mac_type types[] = {GEMLO_MAC_GQN, GEMLO_MAC_GQS, GEMLO_MAC_GQAI};
    for (gemlo_mac_type type : types) {
        gemlo_hw hw = {};
        hw.mac.type = type;
        hw.nvm.word_size = 0;  // any device access is refused
        gemlo_init_nvm_ops_protected(&hw);
        hw.nvm.ops.get_protected_blocks = type == GEMLO_MAC_GQN   ? gemlo_get_protected_blocks_gqn
                                          : type == GEMLO_MAC_GQS ? gemlo_get_protected_blocks_gqs
                                                                  : gemlo_get_protected_blocks_gqai;
        uint16_t count = 0;
        if (gemlo_get_protected_blocks(&hw, nullptr, &count, 0xFFFFFFFF, image.data(), words) != 0) {
            continue;
        }
        std::vector<gemlo_protected_block> blocks(count);
        uint16_t capacity = count;
        if (gemlo_get_protected_blocks(&hw, blocks.data(), &capacity, 0xFFFFFFFF, image.data(), words) != 0) {
            continue;
        }
        std::vector<std::vector<uint16_t>> buffers;
        for (gemlo_protected_block& block : blocks) {
            buffers.emplace_back(block.size == 0 ? 1 : block.size);
            block.buffer = buffers.back().data();
        }
        if (gemlo_read_protected_blocks(&hw, blocks.data(), count, image.data(), words) != 0) {
            continue;
        }
        std::vector<uint16_t> merged = image;
        if (gemlo_write_protected_blocks(&hw, blocks.data(), count, merged.data(), words) == 0 && merged != image) {
            abort();
        }
    }
    return 0;
}
