// Feeds arbitrary bytes as an FLB file to the readers, the checks, the allowed-combo
// computation and the option-ROM builder, for a plain 100-gigabit device and one of each
// device class with fixed combo rules. An image whose size a query reports must then be
// readable with that size; the builder never changes the FLB and never reports more bytes
// than its room, and the FLB backup of what it built chains to its length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zor.h"

namespace {

constexpr ZOR_4PART_DEVICE_ID kIds[] = {{KOR_MAKER_VENDOR_ID, 0x1590, 0x1E6C, 0x0001},
                                        {KOR_MAKER_VENDOR_ID, 0x1593, 0xFFFF, 0xFFFF},
                                        {KOR_MAKER_VENDOR_ID, 0x12DE, 0x1E6C, 0x0002}};

void _FuzzReaders(uint64_t id, const uint8_t* flb, uint32_t length) {
    uint32_t nvm = ZorGetNvmImageSize(id, -1, flb, length);
    if (nvm != 0) {
        std::vector<uint8_t> out(nvm);
        if (ZorReadNvmFromFlb(id, -1, flb, length, out.data(), nvm) != ZOR_SUCCESS) {
            __builtin_trap();
        }
    }
    uint16_t phy = 0;
    uint32_t phySize = ZorGetPhyNvmImageSize(id, 0, &phy, flb, length);
    if (phySize != 0) {
        std::vector<uint8_t> out(phySize);
        if (ZorReadPhyNvmFromFlb(id, 0, &phy, flb, length, out.data(), phySize) != ZOR_SUCCESS) {
            __builtin_trap();
        }
    }
    std::vector<uint8_t> vpd(256);
    _ZorReadVpdFromFlb(id, -1, flb, length, vpd.data(), (uint32_t)vpd.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) {
        return 0;
    }
    std::vector<uint8_t> flb(data, data + size);
    const std::vector<uint8_t> original = flb;
    uint32_t length = (uint32_t)size;
    _ZorValidateFlbFormat(flb.data(), length);
    _ZorValidateFlbChecksums(flb.data(), length);
    uint8_t version[4];
    _ZorGetComboRulesVersion(flb.data(), length, version);
    ZOR_COMBO_LIST all;
    _ZorGetFlbAllComponentTypes(flb.data(), length, all);
    uint8_t civd[ZOR_CIVD_SIZE];
    _ZorGetCivdFromFlb(flb.data(), length, civd);
    _ZorGetVpdImageSize(flb.data(), length);

    std::vector<uint8_t> rom(2 * size + 8192);
    for (const ZOR_4PART_DEVICE_ID& id : kIds) {
        uint64_t packed = ZorPackDeviceId(id);
        _FuzzReaders(packed, flb.data(), length);
        uint16_t flags = 0;
        _ZorGetComboRuleFlags(&id, flb.data(), length, &flags);
        static uint32_t lists[ZOR_ALLOWED_COMBO_CAPACITY][ZOR_COMBO_LIST_SIZE];
        uint16_t count = ZOR_ALLOWED_COMBO_CAPACITY;
        if (ZorGetAllowedImageTypesFromFlb(packed, flb.data(), length, lists, &count) != ZOR_SUCCESS) {
            continue;
        }
        if (count > ZOR_ALLOWED_COMBO_CAPACITY) {
            __builtin_trap();
        }
        for (uint16_t i = 0; i < count && i < 4; ++i) {
            ZorIsImageComboAllowed(packed, flb.data(), length, lists[i]);
            uint32_t used = (uint32_t)rom.size();
            if (_ZorBuildOpromFromFlb(&id, flb.data(), length, rom.data(), &used, lists[i], true, 0) != ZOR_SUCCESS) {
                continue;
            }
            if (used > rom.size()) {
                __builtin_trap();
            }
            // The backup of a built option ROM is an FLB whose entries chain to its length.
            std::vector<uint8_t> built(rom.begin(), rom.begin() + used);
            std::vector<uint8_t> backup(2 * used + 8192);
            uint32_t backupSize = (uint32_t)backup.size();
            if (ZorBuildFlbFromOpRom(&id, built.data(), used, backup.data(), &backupSize) == ZOR_SUCCESS &&
                !_ZorIsFlbChainValid(backup.data(), backupSize)) {
                __builtin_trap();
            }
        }
    }
    if (flb != original) {
        __builtin_trap();
    }
    return 0;
}
