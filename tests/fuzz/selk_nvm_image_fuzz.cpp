// Feeds arbitrary bytes as the shadow-RAM words of a 40-gigabit update image to the readers
// that take an image's own pointers and lengths: the PFA's TLV walk, the protected blocks'
// sizes and contents, and the module sizes the layout table reads from size words. Every read
// stays inside the exact-size copy of the words.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "private/selk_i_nvm.h"
#include "selk_mac_types.h"
#include "shared/selk_nvm_layout.h"
#include "shared/selk_nvm_protected.h"

namespace {

struct ImageWords {
    const uint16_t* words;
    uint32_t count;
};

KOR_STATUS ReadImageWord(void* context, uint16_t word, uint16_t* value) {
    const ImageWords* image = static_cast<const ImageWords*>(context);
    if (word >= image->count) {
        return KOR_EEPROM_INDEX_BAD;
    }
    *value = image->words[word];
    return KOR_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t count = (uint32_t)(size / 2);
    std::vector<uint16_t> words(count);
    if (count != 0) {
        memcpy(words.data(), data, count * 2);
    }
    uint32_t at = 0;
    uint32_t length = 0;
    for (uint16_t type : {0, 1, 15, 16, 17}) {
        if (_KorSelkFindPfaTlv(words.data(), count, type, &at, &length) == KOR_SUCCESS &&
            ((uint64_t)at + length > count)) {
            __builtin_trap();  // a TLV reported past the PFA
        }
    }
    static selk_hw hw;
    memset(&hw, 0, sizeof(hw));
    for (const selk_protected_block& entry : selk_protected_blocks_table) {
        selk_protected_block block = entry;
        if (selk_get_protected_block_size(&hw, &block, words.data(), count) != SELK_SUCCESS || block.size > count) {
            continue;
        }
        std::vector<uint16_t> saved(block.size + 1);
        block.data = saved.data();
        (void)selk_read_protected_block(&hw, &block, words.data(), count);
    }
    ImageWords image = {words.data(), count};
    selk_nvm_facts facts = {};
    facts.mac_type = count != 0 && (words[0] & 1) ? KOR_MAC_TYPE_SELK_SQD : KOR_MAC_TYPE_SELK;
    facts.flat = count != 0 && (words[0] & SELK_SR_CONTROL_FLAT) != 0;
    facts.context = &image;
    facts.read_sr_word = ReadImageWord;
    for (uint32_t id = 0; id < 40; ++id) {
        uint32_t moduleSize = 0;
        (void)selk_nvm_module_size(facts, id, &moduleSize);
    }
    return 0;
}
