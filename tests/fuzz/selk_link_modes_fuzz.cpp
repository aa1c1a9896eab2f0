// Arbitrary NVM words through the 40-gigabit link-mode parse: the input is the NVM (little-
// endian words, the flash as large as the input). Nothing may crash or leak, a mode list is
// returned only with success, and every name is a terminated text within its length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "families/selk/orva_selk.h"

namespace {

struct Words {
    std::vector<uint16_t> words;
};
KOR_STATUS FlashSize(void* c, uint32_t* bytes) {
    *bytes = 2 * (uint32_t) static_cast<Words*>(c)->words.size();
    return 0;
}
KOR_STATUS Read(void* c, uint32_t index, uint16_t* value) {
    const auto& words = static_cast<Words*>(c)->words;
    if (index >= words.size()) {
        return 0xC86A2000;
    }
    *value = words[index];
    return 0;
}
KOR_STATUS Refuse(void*) { return 0xC86A2000; }
KOR_STATUS RefuseWrite(void*, const void*, uint16_t, uint16_t) { return 0xC86A2000; }
constexpr ORVA_SELK_NVM_OPS kOps = {FlashSize, Read, Refuse, Refuse, RefuseWrite, Refuse};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Words nvm;
    for (size_t i = 0; i + 1 < size && nvm.words.size() < 0x10000; i += 2) {
        nvm.words.push_back((uint16_t)(data[i] | data[i + 1] << 8));
    }
    const ORVA_SELK_NVM access = {&kOps, &nvm};
    ORVA_SELK_OPTIONS options = {};
    const ORVA_STATUS status = _OrvaSelkParseNvm(&access, &options);
    if (status != ORVA_SUCCESS && options.Options != nullptr) {
        abort();
    }
    for (uint32_t i = 0; options.Options != nullptr && i < options.OptionCount; ++i) {
        const ORVA_LINK_MODE& mode = options.Options[i];
        if (mode.Name == nullptr || strlen(mode.Name) > 2u * mode.NameLength) {
            abort();
        }
    }
    (void)_OrvaSelkFindCurrentLinkMode(&options);
    if (status == ORVA_SUCCESS && options.OptionCount > 0) {
        // A set on refusing access writes nothing and fails.
        if (_OrvaSelkWriteLinkMode(&access, &options, options.Options[0].Name) == ORVA_SUCCESS) {
            abort();
        }
    }
    _OrvaSelkFreeLinkModes(&options);
    return 0;
}
