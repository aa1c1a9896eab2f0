// Feeds arbitrary bytes to the readers of Tqk/Vqh NVM content that do no device I/O: the
// image type, the shadow-RAM banks and module copies of a whole-flash image, the netlist
// identification block and the PFA record walk. Whatever they answer must lie inside the
// input: a module they place is read to its last byte, a record they find to its last word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "parvox_i_tqk_nvm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x40000) {
        return 0;
    }
    const uint32_t length = (uint32_t)size;
    // Own copy of exactly the input, so that a read past it is caught.
    std::vector<uint8_t> image(data, data + size);
    uint32_t type = 0;
    (void)_KorTqkGetFlashImageType(image.data(), length, &type);

    uint32_t bank = 0;
    if (_KorTqkGetShadowRamValidBankOffsetFromImage(nullptr, image.data(), length, &bank) == KOR_SUCCESS) {
        for (KOR_FLASH_MODULE_ID module :
             {KOR_TQK_MODULE_SHADOW_RAM, KOR_TQK_MODULE_OPTION_ROM, KOR_TQK_MODULE_NETLIST, KOR_TQK_MODULE_FLAT_NVM}) {
            uint32_t offset = 0;
            uint32_t moduleSize = 0;
            if (_KorTqkGetFlashModuleOffsetFromImage(nullptr, image.data(), length, module, &offset) != KOR_SUCCESS ||
                _KorTqkGetFlashModuleSizeFromBuffer(nullptr, module, image.data(), length, &moduleSize) !=
                    KOR_SUCCESS) {
                continue;
            }
            if (offset < length && moduleSize <= length - offset && moduleSize > 0) {
                volatile uint8_t last = image[offset + moduleSize - 1];
                (void)last;
                if (module == KOR_TQK_MODULE_NETLIST) {
                    char text[64];
                    (void)_KorTqkFormatNetlistVersion(image.data() + offset, moduleSize, text);
                }
            }
        }
    }

    char text[64];
    (void)_KorTqkFormatNetlistVersion(image.data(), length, text);

    std::vector<uint16_t> words(size / 2);
    if (!words.empty()) {
        memcpy(words.data(), data, words.size() * 2);
        for (uint16_t tlv : {KOR_TQK_TLV_PFA_CHECKSUM, KOR_TQK_TLV_PORT_MACS, KOR_TQK_TLV_SERIAL_MAC, words[0]}) {
            const uint16_t* record = nullptr;
            uint16_t recordLength = 0;
            if (_KorTqkFindPfaSubmoduleInBuffer(tlv, words.data(), (uint32_t)words.size(), &record, &recordLength) ==
                    KOR_SUCCESS &&
                recordLength > 0) {
                if (record + recordLength > words.data() + words.size()) {
                    abort();  // a record that runs past the PFA was found
                }
                volatile uint16_t end = record[recordLength - 1];
                (void)end;
            }
        }
    }
    return 0;
}
