// MAC addresses of the 40-gigabit NVM: where each kind's entries lie (by MAC type and map
// version, on the device or in an image), the PF-to-port map, and the reads by index (from
// the shadow RAM, or on a flat device through the firmware's immediate fields).
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"
#include "shared/selk_nvm.h"

namespace {

constexpr uint32_t KOR_FLASH_READ = 0;
// LAN and manageability tables behind word 0x48.
constexpr uint32_t KOR_SELK_LAN_TABLE_OFFSET = 24;
constexpr uint32_t KOR_SELK_MANAGEABILITY_TABLE_OFFSET = 23;
constexpr uint32_t KOR_SELK_OLD_STRUCTURE_SHIFT = 8;  // 0x50001 with structure version <= 0x2000
constexpr uint32_t KOR_SELK_OLD_STRUCTURE = 0x2000;
// Map versions of the MAC rules (major << 20 | minor).
constexpr uint32_t KOR_SELK_MAP_PF_MAC_ONE = 0x100016;
constexpr uint32_t KOR_SELK_MAP_PF_MAC_TWO = 0x200010;
constexpr uint32_t KOR_SELK_MAP_OLD_PORT_MAC = 0x100090;
constexpr uint32_t KOR_SELK_MAP_PF_TO_PORT = 0x200011;
constexpr uint32_t KOR_SELK_MAP_MID_PORT_MAC[] = {0x100095, 0x100099, 0x200003};
// Port MACs of the older maps, relative to word 0x3B: words 0 and 1, then word 2.
constexpr uint32_t KOR_SELK_PORT_MAC_OLD_A = 67;
constexpr uint32_t KOR_SELK_PORT_MAC_OLD_B = 78;
constexpr uint32_t KOR_SELK_PORT_MAC_MID_A = 88;
constexpr uint32_t KOR_SELK_PORT_MAC_MID_B = 99;
// In the auto-generated pointers area (p = word 0x07): each place is the sum of two words.
constexpr uint32_t KOR_SELK_AUTOGEN_SERIAL_MAC = 7;   // p + 7, p + 8
constexpr uint32_t KOR_SELK_AUTOGEN_PORT_MAC_A = 11;  // p + 11, p + 12
constexpr uint32_t KOR_SELK_AUTOGEN_PORT_MAC_B = 13;  // p + 13, p + 14
constexpr uint32_t KOR_SELK_AUTOGEN_PF_TO_PORT = 21;  // p + 21, p + 22
constexpr uint16_t KOR_SELK_AUTOGEN_LIMIT = 0x7FF8;
constexpr uint32_t KOR_SELK_MAC_WORDS = 3;
constexpr uint32_t KOR_SELK_IMMEDIATE_ELEMENT = 6;  // field id (4 bytes), value (2 bytes)

struct KOR_SELK_SR_READER {
    KorAdapter* Adapter;
    const uint16_t* Image;
    uint32_t ImageWords;
    KOR_STATUS Read(uint32_t index, uint16_t* word) const {
        return _KorSelkReadSrWord(Adapter, index, word, Image, ImageWords);
    }
    // The sum of two adjacent words.
    KOR_STATUS Sum(uint32_t index, uint32_t* value) const {
        uint16_t a = 0;
        uint16_t b = 0;
        KOR_STATUS status = Read(index, &a);
        if (status == KOR_SUCCESS) {
            status = Read(index + 1, &b);
        }
        *value = (uint32_t)a + b;
        return status;
    }
};

KOR_STATUS _KorSelkAutogenPointer(const KOR_SELK_SR_READER& r, uint32_t* p) {
    uint16_t value = 0;
    const KOR_STATUS status = r.Read(SELK_SR_AUTOGEN_PTR, &value);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((value & SELK_NVM_POINTER_SECTORS) != 0 || value >= KOR_SELK_AUTOGEN_LIMIT) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid AutoGenPtr\n");
        return KOR_EEPROM_INDEX_BAD;
    }
    *p = value;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkPfMacLocation(const KOR_SELK_SR_READER& r, uint32_t tableOffset, uint32_t wordsPerEntry,
                                 uint32_t index, uint32_t* a) {
    KorAdapter* adapter = r.Adapter;
    uint32_t map = 0;
    uint32_t structure = 0;
    KOR_STATUS status = _KorSelkGetNvmMapVersion(adapter, &map, &structure, r.Image, r.ImageWords);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (adapter->MacType == KOR_MAC_TYPE_SELK && map != KOR_SELK_MAP_PF_MAC_ONE && map <= KOR_SELK_MAP_PF_MAC_TWO) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Not supported NVM map version\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint16_t pointer = 0;
    status = r.Read(SELK_SR_LAN_MAC_PTR, &pointer);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t base = (uint32_t)pointer + tableOffset;
    if (adapter->MacType == KOR_MAC_TYPE_SELK && structure <= KOR_SELK_OLD_STRUCTURE) {
        base -= KOR_SELK_OLD_STRUCTURE_SHIFT;
    }
    uint16_t length = 0;
    status = r.Read(base, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *a = base + length + 1 + wordsPerEntry * index;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkPortMacLocation(const KOR_SELK_SR_READER& r, uint32_t index, uint32_t* a, uint32_t* b) {
    KorAdapter* adapter = r.Adapter;
    uint32_t base = 0;
    uint32_t aOffset = 0;
    uint32_t bOffset = 0;
    if (adapter->MacType == KOR_MAC_TYPE_SELK) {
        uint32_t map = 0;
        const KOR_STATUS status = _KorSelkGetNvmMapVersion(adapter, &map, nullptr, r.Image, r.ImageWords);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (map <= KOR_SELK_MAP_OLD_PORT_MAC && map != KOR_SELK_MAP_PF_MAC_ONE) {
            aOffset = KOR_SELK_PORT_MAC_OLD_A;
            bOffset = KOR_SELK_PORT_MAC_OLD_B;
        }
        for (uint32_t mid : KOR_SELK_MAP_MID_PORT_MAC) {
            if (map == mid) {
                aOffset = KOR_SELK_PORT_MAC_MID_A;
                bOffset = KOR_SELK_PORT_MAC_MID_B;
            }
        }
    }
    if (aOffset != 0) {
        uint16_t word = 0;
        const KOR_STATUS status = r.Read(SELK_SR_PORT_MAC_BASE, &word);
        if (status != KOR_SUCCESS) {
            return status;
        }
        base = word;
        *a = base + 2 * index + aOffset;
        if (b != nullptr) {
            *b = base + 2 * index + bOffset;
        }
        return KOR_SUCCESS;
    }
    uint32_t p = 0;
    KOR_STATUS status = _KorSelkAutogenPointer(r, &p);
    uint32_t first = 0;
    uint32_t second = 0;
    if (status == KOR_SUCCESS) {
        status = r.Sum(p + KOR_SELK_AUTOGEN_PORT_MAC_A, &first);
    }
    if (status == KOR_SUCCESS) {
        status = r.Sum(p + KOR_SELK_AUTOGEN_PORT_MAC_B, &second);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    *a = first + 2 * index;
    if (b != nullptr) {
        *b = second + 2 * index;
    }
    return KOR_SUCCESS;
}

// A flat device with no transition pending and no transition firmware running keeps the port
// and PCIe serial MACs as immediate fields of the firmware.
bool _KorSelkMacsInImmediateFields(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context) {
    bool flat = false;
    if (context->TransitionPending != 0 || _KorSelkIsFlatNvm(adapter, &flat, nullptr, 0) != KOR_SUCCESS || !flat) {
        return false;
    }
    if (_KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return true;
    }
    uint8_t progress = 0;
    const bool tfw = selk_aq_nvm_progress(&context->Hw, &progress, nullptr) == SELK_SUCCESS;
    _KorSelkReleaseToolsAq(adapter);
    return !tfw;
}

KOR_STATUS _KorSelkReadImmediateMac(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, uint32_t type,
                                    uint32_t index, uint8_t* mac) {
    const uint32_t base = type == KOR_SELK_MAC_PORT ? KOR_SELK_IMMEDIATE_PORT_MAC : KOR_SELK_IMMEDIATE_SERIAL_MAC;
    const KOR_ADAPTER_HANDLE handle = context->Hw.adapter;
    KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = KorAcquireFlashOwnership(handle, KOR_FLASH_READ);
    if (status != KOR_SUCCESS) {
        _KorSelkReleaseToolsAq(adapter);
        return status;
    }
    for (uint32_t w = 0; w < KOR_SELK_MAC_WORDS && status == KOR_SUCCESS; ++w) {
        uint8_t element[KOR_SELK_IMMEDIATE_ELEMENT] = {};
        uint16_t count = 0;
        const selk_status read = selk_aq_read_nvm_config(&context->Hw, SELK_NVM_CONFIG_IMMEDIATE,
                                                         _KorSelkImmediateMacFieldId(base, index, w), element,
                                                         sizeof(element), &count, nullptr);
        if (read != SELK_SUCCESS) {
            status = read == SELK_ERR_AQ_CRITICAL ? KOR_SELK_AQ_CRITICAL : KOR_SELK_FW_COMMAND_FAILED;
            break;
        }
        mac[2 * w] = element[4];
        mac[2 * w + 1] = element[5];
    }
    KorReleaseFlashOwnership(handle);
    _KorSelkReleaseToolsAq(adapter);
    return status;
}

}  // namespace

KOR_STATUS _KorSelkGetMacAddressLocation(KorAdapter* adapter, uint32_t type, uint32_t index, uint32_t* a, uint32_t* b,
                                         const uint16_t* image, uint32_t imageWords) {
    if (a == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_SELK_SR_READER r = {adapter, image, imageWords};
    switch (type) {
    case KOR_SELK_MAC_LAN:
    case KOR_SELK_MAC_LAN_ALT:
        if (index >= KOR_SELK_MAC_INDEXES) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid PF MAC address index\n");
            return KOR_INVALID_PARAMETER;
        }
        return _KorSelkPfMacLocation(r, KOR_SELK_LAN_TABLE_OFFSET, 4, index, a);
    case KOR_SELK_MAC_MANAGEABILITY:
        if (index >= KOR_SELK_MAC_INDEXES) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid PF MAC address index\n");
            return KOR_INVALID_PARAMETER;
        }
        return _KorSelkPfMacLocation(r, KOR_SELK_MANAGEABILITY_TABLE_OFFSET, 3, index, a);
    case KOR_SELK_MAC_SAN: {
        if (index >= KOR_SELK_MAC_INDEXES) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid SAN MAC address index\n");
            return KOR_INVALID_PARAMETER;
        }
        uint16_t pointer = 0;
        const KOR_STATUS status = r.Read(SELK_SR_SAN_MAC_PTR, &pointer);
        if (status == KOR_SUCCESS) {
            *a = (uint32_t)pointer + 1 + 3 * index;
        }
        return status;
    }
    case KOR_SELK_MAC_PORT:
        if (index >= KOR_SELK_MAC_PORTS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid Port MAC address index\n");
            return KOR_INVALID_PARAMETER;
        }
        return _KorSelkPortMacLocation(r, index, a, b);
    case KOR_SELK_MAC_PCIE_SERIAL: {
        if (index != 0) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid PCIe Serial address index\n");
            return KOR_INVALID_PARAMETER;
        }
        uint32_t p = 0;
        KOR_STATUS status = _KorSelkAutogenPointer(r, &p);
        if (status == KOR_SUCCESS) {
            status = r.Sum(p + KOR_SELK_AUTOGEN_SERIAL_MAC, a);
        }
        return status;
    }
    default: KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid mac address type\n"); return KOR_INVALID_PARAMETER;
    }
}

KOR_STATUS _KorSelkGetMacAddressOffset(KorAdapter* adapter, uint32_t pf, uint32_t* port, const uint16_t* image,
                                       uint32_t imageWords) {
    if (port == nullptr || pf >= KOR_SELK_MAC_INDEXES) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_SELK_SR_READER r = {adapter, image, imageWords};
    if (adapter->MacType == KOR_MAC_TYPE_SELK) {
        uint32_t map = 0;
        const KOR_STATUS status = _KorSelkGetNvmMapVersion(adapter, &map, nullptr, image, imageWords);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (map < KOR_SELK_MAP_PF_TO_PORT) {
            return KOR_EEPROM_IMAGE_BAD;
        }
    }
    uint32_t p = 0;
    uint32_t table = 0;
    KOR_STATUS status = _KorSelkAutogenPointer(r, &p);
    if (status == KOR_SUCCESS) {
        status = r.Sum(p + KOR_SELK_AUTOGEN_PF_TO_PORT, &table);
    }
    uint16_t low = 0;
    uint16_t high = 0;
    if (status == KOR_SUCCESS) {
        status = r.Read(table + 2 * pf, &low);
    }
    if (status == KOR_SUCCESS) {
        status = r.Read(table + 2 * pf + 1, &high);
    }
    if (status == KOR_SUCCESS) {
        *port = (uint32_t)high << 16 | low;
    }
    return status;
}

KOR_STATUS _KorSelkReadMacAddressFromEepromByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* mac,
                                                   uint32_t index) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (mac == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if ((type == KOR_SELK_MAC_PORT || type == KOR_SELK_MAC_PCIE_SERIAL) &&
        _KorSelkMacsInImmediateFields(adapter, context)) {
        return _KorSelkReadImmediateMac(adapter, context, type, index, mac);
    }
    KOR_STATUS status = KorAcquireFlashOwnership(handle, KOR_FLASH_READ);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t a = 0;
    uint32_t b = 0;
    status = _KorSelkGetMacAddressLocation(adapter, type, index, &a, &b, nullptr, 0);
    const uint32_t at[KOR_SELK_MAC_WORDS] = {a, a + 1, type == KOR_SELK_MAC_PORT ? b : a + 2};
    for (uint32_t w = 0; status == KOR_SUCCESS && w < KOR_SELK_MAC_WORDS; ++w) {
        uint16_t word = 0;
        status = _KorSelkReadSrWord(adapter, at[w], &word, nullptr, 0);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to read Shadow RAM\n");
            break;
        }
        mac[2 * w] = (uint8_t)word;
        mac[2 * w + 1] = (uint8_t)(word >> 8);
    }
    KorReleaseFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorSelkReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* mac) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t index = 0;
    if (type == KOR_SELK_MAC_LAN || type == KOR_SELK_MAC_SAN || type == KOR_SELK_MAC_LAN_ALT) {
        index = _KorSelkGetPfNumber(handle);
    } else if (type == KOR_SELK_MAC_PORT) {
        index = _KorSelkGetPortNumber(handle);
    }
    return _KorSelkReadMacAddressFromEepromByIndex(handle, type, mac, index);
}

KOR_STATUS _KorSelkGetPortIndex(KOR_ADAPTER_HANDLE handle, uint32_t pf, uint32_t* port) {
    if (port == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "PortIndex is null\n");
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Handle is not valid.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = _KorSelkGetMacAddressOffset(adapter, pf, port, nullptr, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Could not map pf to port.\n");
    }
    return status;
}
