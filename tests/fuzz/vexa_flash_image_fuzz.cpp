// Feeds arbitrary bytes as the two shadow RAM banks of a full flash image, in an image buffer
// whose length the input also chooses, to the 100-gigabit flash geometry: the valid bank, the
// module sizes, offsets and the module cut out of the image, the image type and the netlist
// signature test. Every module handed back must lie inside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kor_adapter.h"
#include "kor_os.h"
#include "private/vexa_i_flash_banks.h"
#include "vexa_i.h"

namespace {

constexpr uint32_t kMaxImage = 0x40000;

KOR_STATUS AnswerRegister(KOR_ADAPTER_HANDLE, uint32_t, uint32_t* value) {
    *value = 0x1592;
    return KOR_SUCCESS;
}

struct Record {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    Record() {
        KOR_DEVICE_LOCATION location = {};
        if (_KorAllocateAdapter(location, &adapter) != KOR_SUCCESS) {
            __builtin_trap();
        }
        context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_VEXA_ADAPTER_INTERFACE)));
        memset(context, 0, sizeof(*context));
        adapter->ModuleContext = context;
        adapter->MacType = KOR_MAC_TYPE_VEXA_VQA;
        adapter->Operations.ReadMacRegister32 = AnswerRegister;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Record record;
    if (size < 4) {
        return 0;
    }
    // Bytes 0-3: image length and MAC type; the rest split between bank 0 and bank 1.
    const uint32_t length = (uint32_t)(data[0] | (data[1] << 8) | (data[2] << 16)) % (kMaxImage + 1);
    record.context->Hw.mac_type = data[3] % 7;
    std::vector<uint8_t> image(length, 0xFF);
    const size_t body = size - 4;
    const size_t half = body / 2;
    if (length != 0) {
        memcpy(image.data(), data + 4, half < length ? half : length);
    }
    if (length > 0x10000) {
        const size_t room = length - 0x10000;
        memcpy(image.data() + 0x10000, data + 4 + half, body - half < room ? body - half : room);
    }
    KOR_ADAPTER_HANDLE handle = record.adapter;
    uint32_t value = 0;
    _KorVexaGetShadowRamValidBankOffsetFromImage(handle, image.data(), length, &value);
    for (uint32_t module : {0u, 7u, 13u, 14u, 22u}) {
        _KorVexaGetFlashModuleSizeFromBuffer(handle, module, image.data(), length, &value);
        _KorVexaGetFlashModuleOffsetFromImage(handle, image.data(), length, module, &value);
        uint8_t* start = nullptr;
        uint32_t moduleSize = 0;
        if (_KorVexaGetModuleFromComboImage(handle, module, image.data(), length, &start, &moduleSize) == KOR_SUCCESS) {
            if (start < image.data() || (uint64_t)(start - image.data()) + moduleSize > length || moduleSize == 0) {
                __builtin_trap();
            }
            bool isSigned = false;
            _KorVexaIsNetlistModuleSigned(handle, start, moduleSize, &isSigned);
        }
    }
    uint32_t type = 0;
    _KorVexaGetFlashImageType(image.data(), length, &type);
    return 0;
}
