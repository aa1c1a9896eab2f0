// Feeds arbitrary bytes as an option-ROM chain to the chain walker and everything built on
// it: versions, type lists, checksums, the header edits on a copy, and the FLB backup built
// from it. Entries (start and size) must lie inside the input, and a backup that is built must be an FLB
// whose entries chain to its length with valid header checksums.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zor.h"

namespace {

constexpr ZOR_4PART_DEVICE_ID kId = {KOR_MAKER_VENDOR_ID, 0x1590, 0x1E6C, 0x0001};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) {
        return 0;
    }
    // An exact copy on the heap, so that any read past the input is caught.
    std::vector<uint8_t> chain(data, data + size);
    const uint8_t* begin = chain.data();
    uint32_t length = (uint32_t)size;

    ZOR_OROM_COMPONENT table[ZOR_OROM_COMPONENT_CAPACITY];
    uint32_t count = ZOR_OROM_COMPONENT_CAPACITY;
    if (_ZorParseOpRomChain(begin, length, table, &count) == ZOR_SUCCESS) {
        if (count > ZOR_OROM_COMPONENT_CAPACITY) {
            __builtin_trap();
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (table[i].Image < begin || table[i].Image >= begin + length ||
                table[i].Size > (uint32_t)(begin + length - table[i].Image)) {
                __builtin_trap();
            }
            uint8_t valid = 0;
            ZorValidateChecksumForOprom(begin, length, table[i].Type, &valid);
        }
    }
    ZOR_OROM_VERSIONS versions;
    ZorGetVersionsFromOprom(begin, length, &versions);
    uint32_t types[ZOR_IMAGE_TYPE_COUNT];
    ZorGetImageTypeFromOprom(begin, length, types);
    uint32_t total = 0;
    _ZorGetChainLength(begin, length, &total);
    uint16_t deviceId = 0;
    _ZorGetFirstPcirDeviceId(begin, length, &deviceId);
    uint32_t flag = 0;
    _ZorGetOpRomLoaderFlag(begin, length, &flag);
    std::vector<uint8_t> record(ZOR_SIGNATURE_MAX_SIZE);
    _ZorGetSignatureFromOprom(begin, length, record.data());

    std::vector<uint8_t> edited = chain;
    if (!edited.empty()) {
        _ZorMarkChainEnd(edited.data(), length);
        _ZorPatchChainIds(&kId, edited.data(), length);
        _ZorSetLastImageFlag(edited.data(), length, true);
        _ZorSetImageLength(edited.data(), length, length, ZOR_IMAGE_FCODE);
    }

    std::vector<uint8_t> flb(2 * size + 8192);
    uint32_t flbSize = (uint32_t)flb.size();
    if (ZorBuildFlbFromOpRom(&kId, begin, length, flb.data(), &flbSize) == ZOR_SUCCESS) {
        if (flbSize > flb.size() || !_ZorIsFlbChainValid(flb.data(), flbSize) ||
            _ZorValidateFlbChecksums(flb.data(), flbSize) != ZOR_SUCCESS) {
            __builtin_trap();
        }
    }
    return 0;
}
