// The boot-configuration words: the per-port setup word and the boot capability word, the
// boot-control test, the alternate and SAN MAC blocks with the world wide names, and the FCoE
// target table of a port.
#include <cstring>

#include "zor_boot_config.h"
#include "zor_value_text.h"

namespace {

constexpr uint32_t kBcfSetupPorts[] = {0x30, 0x34, 0x38, 0x3A};
constexpr uint16_t kBcfSetupMask = 0x7;
constexpr uint16_t kBcfSetupPxe = 0;
constexpr uint16_t kBcfSetupNoBoot = 1;
constexpr uint16_t kBcfSetupIscsiPrimary = 2;
constexpr uint16_t kBcfSetupIscsiSecondary = 3;
constexpr uint16_t kBcfSetupFcoe = 4;
constexpr uint16_t kBcfWwnnPrefix = 0x1000;
constexpr uint16_t kBcfWwpnPrefix = 0x2000;
constexpr uint16_t kBcfNoPrefix = 0xFFFF;
constexpr uint32_t kBcfWwnnWord = 7;
constexpr uint32_t kBcfWwpnWord = 8;

bool _BcfIsValidPointer(uint16_t pointer) { return pointer != 0 && pointer != 0xFFFF; }

BCF_STATUS _BcfCapabilities(const BCF_HANDLE* handle, uint16_t* word) {
    return BcfReadWord(handle, BCF_WORD_BOOT_CAPABILITIES, word);
}

bool _BcfHasSan(const BCF_HANDLE* handle) {
    uint16_t word = 0;
    return _BcfCapabilities(handle, &word) == BCF_SUCCESS && (word & BCF_CAP_SAN) != 0;
}

// The MAC of the handle's port in a block: the pointer word, the slot's first word offset
// from it for port 0 and for port 1.
struct BcfMacBlock {
    uint32_t PointerWord;
    uint32_t Port0;
    uint32_t Port1;
};
constexpr BcfMacBlock kBcfAlternateBlock = {BCF_WORD_ALT_MAC_POINTER, 1, 4};
constexpr BcfMacBlock kBcfSanBlock = {BCF_WORD_SAN_MAC_POINTER, 0, 3};

BCF_STATUS _BcfMacAddress(const BCF_HANDLE* handle, const BcfMacBlock& block, uint32_t* address) {
    uint16_t pointer = 0;
    if (BcfReadWord(handle, block.PointerWord, &pointer) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    if (!_BcfIsValidPointer(pointer) || pointer == 0x7FFF) {
        return BCF_NOT_PRESENT;
    }
    *address = pointer + (handle->Port == 1 ? block.Port1 : block.Port0);
    return BCF_SUCCESS;
}

// The slot's first word, when the capability word enables the block (else `disabled`).
BCF_STATUS _BcfMacSlot(const BCF_HANDLE* handle, const BcfMacBlock& block, BCF_STATUS disabled, uint32_t* address) {
    if (handle == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    if (!_BcfHasSan(handle)) {
        return disabled;
    }
    return _BcfMacAddress(handle, block, address);
}

BCF_STATUS _BcfReadMac(const BCF_HANDLE* handle, const BcfMacBlock& block, uint8_t mac[6]) {
    if (mac == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    memset(mac, 0xFF, 6);
    uint32_t address = 0;
    BCF_STATUS status = _BcfMacSlot(handle, block, BCF_NOT_PRESENT, &address);
    if (status != BCF_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        uint16_t word = 0;
        if (BcfReadWord(handle, address + i, &word) != BCF_SUCCESS) {
            return BCF_ACCESS_FAILED;
        }
        mac[2 * i] = (uint8_t)word;
        mac[2 * i + 1] = (uint8_t)(word >> 8);
    }
    static const uint8_t kUnset[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return memcmp(mac, kUnset, 6) == 0 ? BCF_NOT_SET : BCF_SUCCESS;
}

BCF_STATUS _BcfWriteMac(const BCF_HANDLE* handle, const BcfMacBlock& block, const uint8_t mac[6]) {
    if (mac == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint32_t address = 0;
    BCF_STATUS status = _BcfMacSlot(handle, block, BCF_BAD_ARGUMENT, &address);
    if (status != BCF_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        if (BcfWriteWord(handle, address + i, (uint16_t)(mac[2 * i] | mac[2 * i + 1] << 8)) != BCF_SUCCESS) {
            return BCF_ACCESS_FAILED;
        }
    }
    return BcfUpdateChecksum(handle);
}

// The prefix word of the alternate block (+7 WWNN, +8 WWPN): both block pointers must be valid.
BCF_STATUS _BcfPrefixAddress(const BCF_HANDLE* handle, uint32_t which, uint32_t* address) {
    uint16_t alternate = 0;
    uint16_t san = 0;
    if (BcfReadWord(handle, BCF_WORD_ALT_MAC_POINTER, &alternate) != BCF_SUCCESS ||
        BcfReadWord(handle, BCF_WORD_SAN_MAC_POINTER, &san) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    if (!_BcfIsValidPointer(alternate) || !_BcfIsValidPointer(san)) {
        return BCF_NOT_PRESENT;
    }
    *address = alternate + which;
    return BCF_SUCCESS;
}

BCF_STATUS _BcfGetWwnText(const BCF_HANDLE* handle, bool wwnn, char* text) {
    if (handle == nullptr || text == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    if (!_BcfHasSan(handle)) {
        return BCF_NOT_PRESENT;
    }
    uint32_t address = 0;
    BCF_STATUS status = _BcfPrefixAddress(handle, wwnn ? kBcfWwnnWord : kBcfWwpnWord, &address);
    if (status != BCF_SUCCESS) {
        return status;
    }
    uint16_t prefix = 0;
    if (BcfReadWord(handle, address, &prefix) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    uint8_t san[6] = {};
    status = BcfReadSanMac(handle, san);
    if (status != BCF_SUCCESS) {
        return status;
    }
    if (prefix == 0 || prefix == kBcfNoPrefix) {
        // Without a stored prefix the default one names a SAN MAC moved off the alternate.
        uint8_t alternate[6] = {};
        if (BcfReadAlternateMac(handle, alternate) != BCF_SUCCESS || memcmp(alternate, san, 6) == 0) {
            return BCF_NOT_SET;
        }
        prefix = kBcfNoPrefix;
    }
    uint8_t wwn[8] = {};
    BcfBuildWwn(prefix, san, wwnn, wwn);
    return _ZorFormatWwn(wwn, text) == ZOR_SUCCESS ? BCF_SUCCESS : BCF_BAD_ARGUMENT;
}

BCF_STATUS _BcfSetWwnText(const BCF_HANDLE* handle, bool wwnn, const char* text) {
    if (handle == nullptr || text == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint8_t wwn[8] = {};
    if (_ZorParseWwn(text, wwn) != ZOR_SUCCESS) {
        return BCF_BAD_ARGUMENT;
    }
    uint8_t san[6] = {};
    BCF_STATUS status = BcfReadSanMac(handle, san);
    if (status != BCF_SUCCESS) {
        return status;
    }
    if (memcmp(wwn + 2, san, 6) != 0) {
        return BCF_BAD_ARGUMENT;
    }
    uint32_t address = 0;
    status = _BcfPrefixAddress(handle, wwnn ? kBcfWwnnWord : kBcfWwpnWord, &address);
    if (status != BCF_SUCCESS) {
        return status;
    }
    if (BcfWriteWord(handle, address, (uint16_t)(wwn[0] << 8 | wwn[1])) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    return BcfUpdateChecksum(handle);
}

// The FCoE table's first word: the block behind pointer word 0x17 must open with the
// signature; ports 0 and 1 only.
BCF_STATUS _BcfFcoeTableAddress(const BCF_HANDLE* handle, uint32_t* address) {
    uint16_t capabilities = 0;
    if (_BcfCapabilities(handle, &capabilities) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    if ((capabilities & BCF_CAP_SAN) == 0 || handle->Port > 1) {
        return BCF_BAD_ARGUMENT;
    }
    uint16_t pointer = 0;
    if (BcfReadWord(handle, BCF_WORD_ISCSI_POINTER, &pointer) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    if (!_BcfIsValidPointer(pointer)) {
        return BCF_BAD_ARGUMENT;
    }
    uint16_t signature = 0;
    if (BcfReadWord(handle, pointer, &signature) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    if (signature != BCF_ISCSI_SIGNATURE) {
        return BCF_BAD_ARGUMENT;
    }
    *address = pointer + (handle->Port == 0 ? BCF_FCOE_TABLE_PORT0 : BCF_FCOE_TABLE_PORT1);
    return BCF_SUCCESS;
}

}  // namespace

// ---- Setup words ----------------------------------------------------------------------------------

BCF_STATUS BcfGetSetupWordAddress(const BCF_HANDLE* handle, uint32_t* address) {
    if (handle == nullptr || address == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    const bool basePort = KorMacTypeHasTrait(KorGetMacType(handle->Adapter), KOR_MAC_TRAIT_BOOT_SETUP_AT_BASE_WORD);
    if ((handle->Family == BCF_FAMILY_GIGABIT || handle->Family == BCF_FAMILY_10G) && !basePort) {
        if (handle->Port >= sizeof kBcfSetupPorts / sizeof kBcfSetupPorts[0]) {
            return BCF_ACCESS_FAILED;
        }
        *address = kBcfSetupPorts[handle->Port];
        return BCF_SUCCESS;
    }
    uint16_t base = 0;
    if (BcfReadWord(handle, BCF_WORD_SETUP_BASE, &base) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    *address = base + handle->Port + (handle->Family == BCF_FAMILY_40G ? 1 : 0);
    return BCF_SUCCESS;
}

BCF_STATUS BcfGetBootCapabilities(const BCF_HANDLE* handle, bool* pxe, bool* iscsi, bool* fcoe) {
    if (handle == nullptr || pxe == nullptr || iscsi == nullptr || fcoe == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    *pxe = *iscsi = *fcoe = false;
    uint16_t word = 0;
    const BCF_STATUS status = _BcfCapabilities(handle, &word);
    if (status != BCF_SUCCESS) {
        return status;
    }
    *pxe = (word & BCF_CAP_PXE) == BCF_CAP_PXE;
    *iscsi = (word & BCF_CAP_ISCSI) == BCF_CAP_ISCSI;
    *fcoe = (word & BCF_CAP_FCOE) == BCF_CAP_FCOE;
    return BCF_SUCCESS;
}

BCF_STATUS BcfGetBootType(const BCF_HANDLE* handle, uint32_t* type) {
    if (handle == nullptr || type == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    *type = BCF_BOOT_NONE;
    uint32_t address = 0;
    if (BcfGetSetupWordAddress(handle, &address) != BCF_SUCCESS) {
        return BCF_NOT_SUPPORTED;
    }
    uint16_t setup = 0;
    if (BcfReadWord(handle, address, &setup) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    bool pxe = false, iscsi = false, fcoe = false;
    BcfGetBootCapabilities(handle, &pxe, &iscsi, &fcoe);
    switch (setup & kBcfSetupMask) {
    case kBcfSetupPxe: *type = pxe ? BCF_BOOT_PXE : BCF_BOOT_NONE; break;
    case kBcfSetupIscsiPrimary: *type = iscsi ? BCF_BOOT_ISCSI_PRIMARY : BCF_BOOT_NONE; break;
    case kBcfSetupIscsiSecondary: *type = iscsi ? BCF_BOOT_ISCSI_SECONDARY : BCF_BOOT_NONE; break;
    case kBcfSetupFcoe: *type = fcoe ? BCF_BOOT_FCOE : BCF_BOOT_NONE; break;
    default: break;
    }
    return BCF_SUCCESS;
}

BCF_STATUS BcfSetBootType(const BCF_HANDLE* handle, uint32_t type) {
    if (handle == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    bool pxe = false, iscsi = false, fcoe = false;
    BcfGetBootCapabilities(handle, &pxe, &iscsi, &fcoe);
    uint16_t setup = kBcfSetupNoBoot;
    if (type == BCF_BOOT_PXE) {
        if (!pxe) {
            return BCF_BAD_ARGUMENT;
        }
        setup = kBcfSetupPxe;
    } else if (type == BCF_BOOT_FCOE) {
        if (!fcoe) {
            return BCF_BAD_ARGUMENT;
        }
        setup = kBcfSetupFcoe;
    }
    uint32_t address = 0;
    if (BcfGetSetupWordAddress(handle, &address) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    uint16_t word = 0;
    if (BcfReadWord(handle, address, &word) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    if (BcfWriteWord(handle, address, (uint16_t)((word & ~kBcfSetupMask) | setup)) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    return BcfUpdateChecksum(handle);
}

BCF_STATUS BcfDisableBootType(uint32_t type, uint32_t count, const BCF_HANDLE* handles) {
    if ((type != BCF_BOOT_ISCSI_PRIMARY && type != BCF_BOOT_ISCSI_SECONDARY) || handles == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t current = 0;
        if (BcfGetBootType(&handles[i], &current) == BCF_SUCCESS && current == type) {
            const BCF_STATUS status = BcfSetBootType(&handles[i], BCF_BOOT_NONE);
            if (status != BCF_SUCCESS) {
                return status;
            }
        }
    }
    return BCF_SUCCESS;
}

bool BcfIsBootControlAllowed(const BCF_HANDLE* handle) {
    uint16_t pointer = 0;
    if (BcfReadWord(handle, BCF_WORD_BOOT_CONTROL_POINTER, &pointer) != BCF_SUCCESS || pointer == 0 ||
        (pointer & 0x7FFF) == 0x7FFF) {
        return true;
    }
    uint16_t control = 0;
    if (BcfReadWord(handle, (uint32_t)pointer + 3, &control) != BCF_SUCCESS || (control & 0x5) == 0) {
        return true;
    }
    uint32_t value = 0;
    if (BcfReadRegister(handle, BCF_REG_BOOT_CONTROL, &value) != BCF_SUCCESS) {
        return true;
    }
    return (value & BCF_REG_BOOT_CONTROL_LOCKED) == 0;
}

// ---- Alternate and SAN MAC, world wide names ---------------------------------------------------

BCF_STATUS BcfReadAlternateMac(const BCF_HANDLE* handle, uint8_t mac[6]) {
    return _BcfReadMac(handle, kBcfAlternateBlock, mac);
}
BCF_STATUS BcfWriteAlternateMac(const BCF_HANDLE* handle, const uint8_t mac[6]) {
    return _BcfWriteMac(handle, kBcfAlternateBlock, mac);
}
BCF_STATUS BcfReadSanMac(const BCF_HANDLE* handle, uint8_t mac[6]) { return _BcfReadMac(handle, kBcfSanBlock, mac); }
BCF_STATUS BcfWriteSanMac(const BCF_HANDLE* handle, const uint8_t mac[6]) {
    return _BcfWriteMac(handle, kBcfSanBlock, mac);
}

BCF_STATUS BcfGetFcoeMac(const BCF_HANDLE* handle, uint8_t mac[6]) {
    if (handle == nullptr || mac == nullptr || !_BcfHasSan(handle)) {
        return BCF_BAD_ARGUMENT;
    }
    if (BcfReadAlternateMac(handle, mac) == BCF_SUCCESS) {
        return BCF_SUCCESS;
    }
    return BcfReadSanMac(handle, mac);
}

BCF_STATUS BcfSetSanMacKeepingAlternate(const BCF_HANDLE* handle, const uint8_t mac[6]) {
    if (handle == nullptr || mac == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint8_t alternate[6] = {};
    if (BcfReadAlternateMac(handle, alternate) == BCF_NOT_SET) {
        uint8_t san[6] = {};
        BCF_STATUS status = BcfReadSanMac(handle, san);
        if (status != BCF_SUCCESS) {
            return status;
        }
        status = BcfWriteAlternateMac(handle, san);
        if (status != BCF_SUCCESS) {
            return status;
        }
    }
    return BcfWriteSanMac(handle, mac);
}

BCF_STATUS BcfRestoreSanMacAndClear(const BCF_HANDLE* handle) {
    uint8_t alternate[6] = {};
    if (handle == nullptr || BcfReadAlternateMac(handle, alternate) != BCF_SUCCESS) {
        return handle == nullptr ? BCF_BAD_ARGUMENT : BCF_SUCCESS;
    }
    const BCF_STATUS status = BcfRestoreSanMac(handle);
    if (status != BCF_SUCCESS) {
        return status;
    }
    static const uint8_t kUnset[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return BcfWriteAlternateMac(handle, kUnset);
}

BCF_STATUS BcfCompareAlternateWithSanMac(const BCF_HANDLE* handle, uint8_t san[6]) {
    if (handle == nullptr || san == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint8_t alternate[6] = {};
    BCF_STATUS status = BcfReadAlternateMac(handle, alternate);
    if (status != BCF_SUCCESS && status != BCF_NOT_SET) {
        return status;
    }
    status = BcfReadSanMac(handle, san);
    if (status != BCF_SUCCESS && status != BCF_NOT_SET) {
        return status;
    }
    return memcmp(alternate, san, 6) == 0 ? BCF_NOT_SET : BCF_SUCCESS;
}

BCF_STATUS BcfSetSanMac(const BCF_HANDLE* handle, const uint8_t mac[6]) {
    if (handle == nullptr || mac == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint8_t current[6] = {};
    if (BcfReadAlternateMac(handle, current) == BCF_NOT_SET) {
        const BCF_STATUS status = BcfReadSanMac(handle, current);
        if (status != BCF_SUCCESS) {
            return status;
        }
    }
    return BcfWriteSanMac(handle, mac);
}

BCF_STATUS BcfRestoreSanMac(const BCF_HANDLE* handle) {
    if (handle == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint8_t alternate[6] = {};
    if (BcfReadAlternateMac(handle, alternate) != BCF_SUCCESS) {
        return BCF_SUCCESS;
    }
    return BcfWriteSanMac(handle, alternate);
}

static BCF_STATUS _BcfGetDefaultWwnText(const BCF_HANDLE* handle, bool wwnn, char* text) {
    if (text == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint8_t mac[6] = {};
    const BCF_STATUS status = BcfGetFcoeMac(handle, mac);
    if (status != BCF_SUCCESS) {
        return status;
    }
    uint8_t wwn[8] = {};
    BcfBuildWwn(kBcfNoPrefix, mac, wwnn, wwn);
    return _ZorFormatWwn(wwn, text) == ZOR_SUCCESS ? BCF_SUCCESS : BCF_BAD_ARGUMENT;
}
BCF_STATUS BcfGetDefaultWwpnText(const BCF_HANDLE* handle, char* text) {
    return _BcfGetDefaultWwnText(handle, false, text);
}
BCF_STATUS BcfGetDefaultWwnnText(const BCF_HANDLE* handle, char* text) {
    return _BcfGetDefaultWwnText(handle, true, text);
}

static BCF_STATUS _BcfClearPrefix(const BCF_HANDLE* handle, uint32_t which) {
    if (handle == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    if (!_BcfHasSan(handle)) {
        return BCF_NOT_PRESENT;
    }
    uint32_t address = 0;
    const BCF_STATUS status = _BcfPrefixAddress(handle, which, &address);
    if (status != BCF_SUCCESS) {
        return status;
    }
    if (BcfWriteWord(handle, address, kBcfNoPrefix) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    return BcfUpdateChecksum(handle);
}
BCF_STATUS BcfClearWwpnPrefix(const BCF_HANDLE* handle) { return _BcfClearPrefix(handle, kBcfWwpnWord); }
BCF_STATUS BcfClearWwnnPrefix(const BCF_HANDLE* handle) { return _BcfClearPrefix(handle, kBcfWwnnWord); }

void BcfBuildWwn(uint16_t prefix, const uint8_t mac[6], bool wwnn, uint8_t wwn[8]) {
    if (prefix == kBcfNoPrefix) {
        prefix = wwnn ? kBcfWwnnPrefix : kBcfWwpnPrefix;
    }
    wwn[0] = (uint8_t)(prefix >> 8);
    wwn[1] = (uint8_t)prefix;
    memcpy(wwn + 2, mac, 6);
}

BCF_STATUS BcfGetWwpnText(const BCF_HANDLE* handle, char* text) { return _BcfGetWwnText(handle, false, text); }
BCF_STATUS BcfGetWwnnText(const BCF_HANDLE* handle, char* text) { return _BcfGetWwnText(handle, true, text); }
BCF_STATUS BcfSetWwpnText(const BCF_HANDLE* handle, const char* text) { return _BcfSetWwnText(handle, false, text); }
BCF_STATUS BcfSetWwnnText(const BCF_HANDLE* handle, const char* text) { return _BcfSetWwnText(handle, true, text); }

// ---- FCoE target table --------------------------------------------------------------------------

BCF_STATUS BcfReadFcoeTargetTable(const BCF_HANDLE* handle, uint16_t words[BCF_FCOE_TABLE_WORDS]) {
    if (handle == nullptr || words == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint32_t address = 0;
    const BCF_STATUS status = _BcfFcoeTableAddress(handle, &address);
    if (status != BCF_SUCCESS) {
        return status;
    }
    return BcfReadWords(handle, address, BCF_FCOE_TABLE_WORDS, words) == BCF_SUCCESS ? BCF_SUCCESS : BCF_ACCESS_FAILED;
}

BCF_STATUS BcfWriteFcoeTargetTable(const BCF_HANDLE* handle, const uint16_t words[BCF_FCOE_TABLE_WORDS]) {
    if (handle == nullptr || words == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint32_t address = 0;
    const BCF_STATUS status = _BcfFcoeTableAddress(handle, &address);
    if (status != BCF_SUCCESS) {
        return status;
    }
    if (BcfWriteWords(handle, address, BCF_FCOE_TABLE_WORDS, words) != BCF_SUCCESS ||
        BcfUpdateChecksum(handle) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    return BCF_SUCCESS;
}
