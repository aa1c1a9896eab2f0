// Feeds arbitrary bytes as a gqab or gqag combo NVM image to the module lookup in an image:
// the module sizes and offsets the image's pointer words give, and the module cut out of it.
// Byte 0 chooses the MAC type (bit 0), a flash above or at most 1 MB (bit 1) and the image
// length (bits 7..2: the input's own length, or that cut to a few bytes or words); the rest
// is the image, in an exact-size buffer so that any read past it is caught. Every module
// handed back must lie inside the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kor_adapter.h"
#include "kor_os.h"
#include "private/tremix_i_flash.h"
#include "tremix_i.h"

namespace {

struct Record {
    KorAdapter* adapter = nullptr;
    Record() {
        KOR_DEVICE_LOCATION location = {};
        if (_KorAllocateAdapter(location, &adapter) != KOR_SUCCESS) {
            __builtin_trap();
        }
        adapter->ValidStamp = _KorGetAdapterStamp(adapter);
        auto* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_TREMIX_ADAPTER_INTERFACE)));
        memset(context, 0, sizeof(*context));
        adapter->ModuleContext = context;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Record record;
    if (size < 1) {
        return 0;
    }
    const bool gqag = (data[0] & 0x1) != 0;
    record.adapter->MacType = gqag ? 72 : 70;
    record.adapter->FlashInfo.WindowSize = (data[0] & 0x2) != 0 ? 0x200000 : 0x100000;
    size_t length = size - 1;
    const uint32_t cut = data[0] >> 2;
    if (cut != 0 && cut < length) {
        length = cut;  // tiny images: a few bytes, an odd byte count, a word short
    }
    std::vector<uint8_t> image(data + 1, data + 1 + length);
    KOR_ADAPTER_HANDLE handle = record.adapter;
    const uint32_t total = (uint32_t)image.size();
    for (KOR_FLASH_MODULE_ID module :
         {KOR_TREMIX_MODULE_SHADOW_RAM, KOR_TREMIX_MODULE_OPTION_ROM, KOR_TREMIX_MODULE_FIRMWARE,
          KOR_TREMIX_MODULE_FREE_AREA, KOR_TREMIX_MODULE_SECURED}) {
        uint32_t value = 0;
        if (gqag) {
            _KorGqagGetFlashModuleSizeFromBuffer(handle, module, image.data(), total, &value);
            _KorGqagGetModuleOffsetFromBuffer(handle, module, image.data(), total, &value);
        } else {
            _KorGqabGetFlashModuleSizeFromBuffer(handle, module, image.data(), total, &value);
            _KorGqabGetModuleOffsetFromBuffer(handle, module, image.data(), total, &value);
        }
        uint8_t* start = nullptr;
        uint32_t moduleSize = 0;
        const KOR_STATUS status =
            gqag ? _KorGqagGetModuleFromComboImage(handle, module, image.data(), total, &start, &moduleSize)
                 : _KorGqabGetModuleFromComboImage(handle, module, image.data(), total, &start, &moduleSize);
        if (status == KOR_SUCCESS && start != nullptr &&
            (start < image.data() || (uint64_t)(start - image.data()) + moduleSize > total)) {
            __builtin_trap();  // a module reported outside the image
        }
    }
    return 0;
}
