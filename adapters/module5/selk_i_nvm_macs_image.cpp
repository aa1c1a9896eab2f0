// Carrying a 40-gigabit device's MAC addresses into an update image before it is written: the
// PCIe serial, LAN, manageability and SAN addresses by index, the port MACs by the PF-to-port
// maps of the device and the image, the 40-gigabit MAC areas, and the image's immediate-field
// module. Every place is located in the image by the image's own words and checked against
// the image's length before it is written.
#include <cstring>

#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"

namespace {

constexpr uint32_t KOR_SELK_MAC_WORDS = 3;
constexpr uint32_t KOR_SELK_NO_PORT = 0xFFFFFFFF;
// The 40-gigabit MAC areas (MAC type 0x50001, maps above 2.47): four areas found through the
// auto-generated pointers; the word before each holds its length in bits 15:5 (two words a unit).
constexpr uint32_t KOR_SELK_MAP_40G_AREAS = 0x200047;
constexpr uint32_t KOR_SELK_40G_AREA_WORDS[] = {0x2F, 0x31, 0x33, 0x35};
constexpr uint32_t KOR_SELK_40G_AREA_LENGTH_SHIFT = 5;

uint16_t _KorSelkMacWord(const uint8_t* mac, uint32_t w) { return (uint16_t)(mac[2 * w] | mac[2 * w + 1] << 8); }

KOR_ADAPTER_HANDLE _KorSelkHandleOf(KorAdapter* adapter) {
    return static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext)->Hw.adapter;
}

// Writes three MAC words at A, A + 1 and B (A + 2 but for a port MAC) of the image.
KOR_STATUS _KorSelkPutMac(uint16_t* image, uint32_t words, uint32_t a, uint32_t b, const uint8_t* mac) {
    if ((uint64_t)a + 1 >= words || b >= words) {
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    image[a] = _KorSelkMacWord(mac, 0);
    image[a + 1] = _KorSelkMacWord(mac, 1);
    image[b] = _KorSelkMacWord(mac, 2);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkGetMac(const uint16_t* image, uint32_t words, uint32_t a, uint32_t b, uint8_t* mac) {
    if ((uint64_t)a + 1 >= words || b >= words) {
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    const uint16_t w[KOR_SELK_MAC_WORDS] = {image[a], image[a + 1], image[b]};
    for (uint32_t i = 0; i < KOR_SELK_MAC_WORDS; ++i) {
        mac[2 * i] = (uint8_t)w[i];
        mac[2 * i + 1] = (uint8_t)(w[i] >> 8);
    }
    return KOR_SUCCESS;
}

// The immediate-field module of an image (or the device): MAC type 0x50003 above structure
// 0x3FFF only; its pointer word 0x4E by the one pointer rule, a length word, then {id, value}
// pairs. Without the module or the field: 0xC86A0007.
KOR_STATUS _KorSelkWriteImmediateFieldTo(KorAdapter* adapter, uint32_t fieldId, uint16_t value, uint16_t* image,
                                         uint32_t words) {
    if (adapter->MacType != KOR_MAC_TYPE_SELK_SQD) {
        return KOR_SUCCESS;
    }
    uint32_t structure = 0;
    KOR_STATUS status = _KorSelkGetNvmMapVersion(adapter, nullptr, &structure, image, words);
    if (status != KOR_SUCCESS || structure <= KOR_SELK_IMMEDIATE_STRUCTURE) {
        return status;
    }
    uint16_t pointer = 0;
    status = _KorSelkReadSrWord(adapter, SELK_SR_IMMEDIATE_FIELD_PTR, &pointer, image, words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (selk_nvm_pointer_absent(pointer)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid Immediate Field module pointer\n");
        return KOR_SELK_RO_UPDATE_NOT_IN_IMAGE;
    }
    const uint32_t module = selk_nvm_pointer_to_words(pointer);
    uint16_t length = 0;
    status = _KorSelkReadSrWord(adapter, module, &length, image, words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (image != nullptr && (uint64_t)module + 1 + length > words) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Incorrect Module size: 0x%X, Image size is 0x%x\n", length, words);
        return KOR_EEPROM_IMAGE_BAD;
    }
    for (uint32_t i = 0; i + 1 < length; i += 2) {
        uint16_t id = 0;
        status = _KorSelkReadSrWord(adapter, module + 1 + i, &id, image, words);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (id != (uint16_t)fieldId) {
            continue;
        }
        const uint32_t at = module + 2 + i;
        if (image != nullptr) {
            image[at] = value;
            return KOR_SUCCESS;
        }
        return KorWriteEeprom16(_KorSelkHandleOf(adapter), at, value);
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Did not found requested Immediate Field ID (0x%X)\n", fieldId);
    return KOR_SELK_RO_UPDATE_NOT_IN_IMAGE;
}

// The three MAC words into the immediate fields base + 16 x w; a missing module or field is
// not a failure.
KOR_STATUS _KorSelkMacToImmediateFields(KorAdapter* adapter, uint32_t base, const uint8_t* mac, uint16_t* image,
                                        uint32_t words) {
    for (uint32_t w = 0; w < KOR_SELK_MAC_WORDS; ++w) {
        const KOR_STATUS status = _KorSelkWriteImmediateFieldTo(adapter, base + KOR_SELK_IMMEDIATE_WORD_STRIDE * w,
                                                                _KorSelkMacWord(mac, w), image, words);
        if (status != KOR_SUCCESS && status != KOR_SELK_RO_UPDATE_NOT_IN_IMAGE) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

// The device's address of a kind and index into the image's entry.
KOR_STATUS _KorSelkCarryMac(KorAdapter* adapter, uint32_t type, uint32_t index, uint16_t* image, uint32_t words) {
    uint32_t a = 0;
    KOR_STATUS status = _KorSelkGetMacAddressLocation(adapter, type, index, &a, nullptr, image, words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((uint64_t)a + KOR_SELK_MAC_WORDS > words) {
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    uint8_t mac[6] = {};
    status = KorReadMacAddressFromEepromByIndex(_KorSelkHandleOf(adapter), type, mac, index);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorSelkPutMac(image, words, a, a + 2, mac);
    if (status == KOR_SUCCESS && type == KOR_SELK_MAC_PCIE_SERIAL) {
        status = _KorSelkMacToImmediateFields(adapter, KOR_SELK_IMMEDIATE_SERIAL_MAC, mac, image, words);
    }
    return status;
}

// A port MAC into the image: the immediate-field module first, then words A, A + 1 and B.
KOR_STATUS _KorSelkPutPortMac(KorAdapter* adapter, uint32_t port, const uint8_t* mac, uint16_t* image, uint32_t words) {
    KOR_STATUS status = _KorSelkMacToImmediateFields(adapter, KOR_SELK_IMMEDIATE_PORT_MAC, mac, image, words);
    uint32_t a = 0;
    uint32_t b = 0;
    if (status == KOR_SUCCESS) {
        status = _KorSelkGetMacAddressLocation(adapter, KOR_SELK_MAC_PORT, port, &a, &b, image, words);
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkPutMac(image, words, a, b, mac);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to write Port MAC Address\n");
    }
    return status;
}

KOR_STATUS _KorSelkCarryPortMacs(KorAdapter* adapter, uint16_t* image, uint32_t words) {
    uint32_t lowestPf[KOR_SELK_MAC_PORTS];
    uint32_t imagePort[KOR_SELK_MAC_INDEXES];
    uint32_t lanA[KOR_SELK_MAC_INDEXES];
    for (uint32_t j = 0; j < KOR_SELK_MAC_PORTS; ++j) {
        lowestPf[j] = KOR_SELK_NO_PORT;
    }
    for (uint32_t pf = 0; pf < KOR_SELK_MAC_INDEXES; ++pf) {
        KOR_STATUS status =
            _KorSelkGetMacAddressLocation(adapter, KOR_SELK_MAC_LAN, pf, &lanA[pf], nullptr, image, words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to read LAN MAC Address offset.\n");
            return status;
        }
        if ((uint64_t)lanA[pf] + KOR_SELK_MAC_WORDS > words) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Illegal value of LAN MAC Address offset.\n");
            return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
        }
        uint32_t port = KOR_SELK_NO_PORT;
        status = _KorSelkGetMacAddressOffset(adapter, pf, &port, nullptr, 0);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to read PF Port Num (EEPROM).\n");
            return status;
        }
        if (port < KOR_SELK_MAC_PORTS && lowestPf[port] == KOR_SELK_NO_PORT) {
            lowestPf[port] = pf;
        }
        status = _KorSelkGetMacAddressOffset(adapter, pf, &imagePort[pf], image, words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to read PF Port Num (NVM image).\n");
            return status;
        }
    }
    bool done[KOR_SELK_MAC_PORTS] = {};
    bool used[KOR_SELK_MAC_PORTS] = {};
    uint8_t macs[KOR_SELK_MAC_PORTS][6] = {};
    for (uint32_t j = 0; j < KOR_SELK_MAC_PORTS; ++j) {
        KOR_STATUS status =
            KorReadMacAddressFromEepromByIndex(_KorSelkHandleOf(adapter), KOR_SELK_MAC_PORT, macs[j], j);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to read Port MAC address.\n");
            return status;
        }
        const uint32_t f = lowestPf[j];
        const uint32_t q = f != KOR_SELK_NO_PORT ? imagePort[f] : KOR_SELK_NO_PORT;
        if (q >= KOR_SELK_MAC_PORTS || used[q]) {
            continue;
        }
        // A port MAC that the image holds as another PF's LAN MAC would repeat that address:
        // the port takes its own lowest PF's LAN MAC instead.
        uint8_t mac[6];
        memcpy(mac, macs[j], sizeof(mac));
        for (uint32_t pf = 0; pf < KOR_SELK_MAC_INDEXES; ++pf) {
            uint8_t lan[6] = {};
            if (pf != f && _KorSelkGetMac(image, words, lanA[pf], lanA[pf] + 2, lan) == KOR_SUCCESS &&
                memcmp(lan, mac, sizeof(lan)) == 0) {
                (void)_KorSelkGetMac(image, words, lanA[f], lanA[f] + 2, mac);
                break;
            }
        }
        status = _KorSelkPutPortMac(adapter, q, mac, image, words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to write Port MAC address to image.\n");
            return status;
        }
        done[j] = true;
        used[q] = true;
    }
    for (uint32_t j = 0; j < KOR_SELK_MAC_PORTS; ++j) {
        if (done[j]) {
            continue;
        }
        for (uint32_t q = 0; q < KOR_SELK_MAC_PORTS; ++q) {
            if (!used[q]) {
                const KOR_STATUS status = _KorSelkPutPortMac(adapter, q, macs[j], image, words);
                if (status != KOR_SUCCESS) {
                    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to write Port MAC address to image.\n");
                    return status;
                }
                used[q] = true;
                break;
            }
        }
    }
    return KOR_SUCCESS;
}

// Start and length (in words) of a 40-gigabit MAC area of the device or the image.
KOR_STATUS _KorSelk40gArea(KorAdapter* adapter, uint32_t k, uint32_t* start, uint32_t* length, const uint16_t* image,
                           uint32_t words) {
    uint16_t p = 0;
    KOR_STATUS status = _KorSelkReadSrWord(adapter, SELK_SR_AUTOGEN_PTR, &p, image, words);
    uint16_t a = 0;
    uint16_t b = 0;
    if (status == KOR_SUCCESS) {
        status = _KorSelkReadSrWord(adapter, (uint32_t)p + k, &a, image, words);
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkReadSrWord(adapter, (uint32_t)p + k + 1, &b, image, words);
    }
    *start = (uint32_t)a + b;
    uint16_t header = 0;
    if (status == KOR_SUCCESS && *start == 0) {
        status = KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkReadSrWord(adapter, *start - 1, &header, image, words);
    }
    *length = (uint32_t)(header >> KOR_SELK_40G_AREA_LENGTH_SHIFT) * 2;
    return status;
}

KOR_STATUS _KorSelkCarry40gAreas(KorAdapter* adapter, uint16_t* image, uint32_t words) {
    uint32_t imageMap = 0;
    uint32_t deviceMap = 0;
    if (_KorSelkGetNvmMapVersion(adapter, &imageMap, nullptr, image, words) != KOR_SUCCESS ||
        _KorSelkGetNvmMapVersion(adapter, &deviceMap, nullptr, nullptr, 0) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Can not retrieve NVM image Map Version.\n");
        return KOR_FLASH_INDEX_BAD;
    }
    if (imageMap <= KOR_SELK_MAP_40G_AREAS || deviceMap <= KOR_SELK_MAP_40G_AREAS) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "ERROR: 40Gb MAC addresses not supported.\n");
        return KOR_SUCCESS;
    }
    for (uint32_t k : KOR_SELK_40G_AREA_WORDS) {
        uint32_t from = 0, fromLength = 0, to = 0, toLength = 0;
        KOR_STATUS status = _KorSelk40gArea(adapter, k, &from, &fromLength, nullptr, 0);
        if (status == KOR_SUCCESS) {
            status = _KorSelk40gArea(adapter, k, &to, &toLength, image, words);
        }
        const uint32_t count = fromLength < toLength ? fromLength : toLength;
        if (status == KOR_SUCCESS && (uint64_t)to + count > words) {
            status = KOR_SHADOW_RAM_POINTERS_CORRUPTED;
        }
        for (uint32_t i = 0; status == KOR_SUCCESS && i < count; ++i) {
            status = _KorSelkReadSrWord(adapter, from + i, &image[to + i], nullptr, 0);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: failed to preserve 40Gb MAC filed %d.\n", k);
            return status;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorSelkWriteImmediateField(KorAdapter* adapter, uint32_t fieldId, uint16_t value, uint16_t* image,
                                       uint32_t imageWords) {
    return _KorSelkWriteImmediateFieldTo(adapter, fieldId, value, image, imageWords);
}

KOR_STATUS _KorSelkWriteMacAddressToImageByIndex(KorAdapter* adapter, uint32_t type, uint32_t index, uint16_t* image,
                                                 uint32_t imageWords) {
    if (type == KOR_SELK_MAC_PORT || image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorSelkCarryMac(adapter, type, index, image, imageWords);
}

KOR_STATUS _KorSelkWriteMacAddressToImage(KorAdapter* adapter, uint16_t* image, uint32_t words) {
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorSelkCarryMac(adapter, KOR_SELK_MAC_PCIE_SERIAL, 0, image, words);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to preserve PCIe Serial MAC Address.\n");
        return status;
    }
    for (uint32_t index = 0; index < KOR_SELK_MAC_INDEXES; ++index) {
        status = _KorSelkCarryMac(adapter, KOR_SELK_MAC_LAN, index, image, words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to preserve LAN MAC Address (index %d).\n", index);
            return status;
        }
        status = _KorSelkCarryMac(adapter, KOR_SELK_MAC_MANAGEABILITY, index, image, words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to preserve BMC MAC Address.\n");
            return status;
        }
        status = _KorSelkCarryMac(adapter, KOR_SELK_MAC_SAN, index, image, words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to preserve SAN MAC Address.\n");
            return status;
        }
    }
    status = _KorSelkCarryPortMacs(adapter, image, words);
    if (status == KOR_SUCCESS && adapter->MacType == KOR_MAC_TYPE_SELK) {
        status = _KorSelkCarry40gAreas(adapter, image, words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to preserve 40Gb MAC addresses.\n");
        }
    }
    return status;
}

// ---- The PFA of a flat image ------------------------------------------------------------------------------------
namespace {

struct KOR_SELK_PFA_PLACE {
    uint16_t Tlv;
    uint32_t WordsPerEntry;
};
// By MAC kind 1 (SAN) to 5 (PCIe serial): the TLV and the words of one entry.
constexpr KOR_SELK_PFA_PLACE KOR_SELK_PFA_PLACES[] = {{17, 3}, {16, 3}, {1, 3}, {15, 4}, {1, 3}};
constexpr uint16_t KOR_SELK_PFA_TLV_END = 0xFFFF;

}  // namespace

KOR_STATUS _KorSelkFindPfaTlv(const uint16_t* pfa, uint32_t length, uint16_t type, uint32_t* data,
                              uint32_t* dataLength) {
    if (pfa == nullptr || data == nullptr || dataLength == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t i = 1; i + 1 < length;) {
        if (pfa[i] == KOR_SELK_PFA_TLV_END) {
            break;
        }
        const uint32_t size = pfa[i + 1];
        if (size == 0 || size >= length || (uint64_t)i + 2 + size > length) {
            return KOR_EEPROM_IMAGE_BAD;
        }
        if (pfa[i] == type) {
            *data = i + 2;
            *dataLength = size;
            return KOR_SUCCESS;
        }
        i += 2 + size;
    }
    return KOR_INVALID_PARAMETER;
}

KOR_STATUS _KorSelkCopyPfaMacAddress(KorAdapter* adapter, uint32_t kind, uint32_t index, uint16_t* pfa,
                                     uint32_t length) {
    if (kind < 1 || kind > 5) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "There is no place in PFA for selected MAC address.\n");
        return KOR_INVALID_PARAMETER;
    }
    const KOR_SELK_PFA_PLACE& place = KOR_SELK_PFA_PLACES[kind - 1];
    uint32_t data = 0;
    uint32_t size = 0;
    KOR_STATUS status = _KorSelkFindPfaTlv(pfa, length, place.Tlv, &data, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "There is no such section in PFA.\n");
        return status;
    }
    uint8_t mac[6] = {};
    status = KorReadMacAddressFromEepromByIndex(_KorSelkHandleOf(adapter), kind, mac, index);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read selected MAC address.\n");
        return status;
    }
    if (kind != KOR_SELK_MAC_PORT && kind != KOR_SELK_MAC_PCIE_SERIAL) {
        const uint64_t at = (uint64_t)place.WordsPerEntry * index;
        if (at + KOR_SELK_MAC_WORDS > size) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Pointed MAC address is out of TLV.\n");
            return KOR_EEPROM_IMAGE_BAD;
        }
        for (uint32_t w = 0; w < KOR_SELK_MAC_WORDS; ++w) {
            pfa[data + at + w] = _KorSelkMacWord(mac, w);
        }
        return KOR_SUCCESS;
    }
    // The immediate-field TLV: a count word (itself included), then {id, value} pairs.
    const uint32_t count = pfa[data];
    if (count == 0 || count > size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Immediate field area is not fully filled.\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    const uint32_t base = kind == KOR_SELK_MAC_PORT ? KOR_SELK_IMMEDIATE_PORT_MAC : KOR_SELK_IMMEDIATE_SERIAL_MAC;
    for (uint32_t w = 0; w < KOR_SELK_MAC_WORDS; ++w) {
        const uint16_t id = (uint16_t)_KorSelkImmediateMacFieldId(base, index, w);
        bool found = false;
        for (uint32_t j = 1; j + 1 < count; j += 2) {
            if (pfa[data + j] == id) {
                pfa[data + j + 1] = _KorSelkMacWord(mac, w);
                found = true;
                break;
            }
        }
        if (!found) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't find apropriate Immediate Field for MAC address.\n");
            return KOR_SELK_RO_UPDATE_NOT_IN_IMAGE;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkCopyPfaMacTable(KorAdapter* adapter, uint32_t kind, uint16_t* pfa, uint32_t length) {
    if (kind != KOR_SELK_MAC_SAN && kind != KOR_SELK_MAC_MANAGEABILITY && kind != KOR_SELK_MAC_LAN_ALT) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_SELK_PFA_PLACE& place = KOR_SELK_PFA_PLACES[kind - 1];
    uint32_t data = 0;
    uint32_t size = 0;
    KOR_STATUS status = _KorSelkFindPfaTlv(pfa, length, place.Tlv, &data, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "There is no such section in PFA.\n");
        return status;
    }
    uint32_t table = 0;
    status = _KorSelkGetMacAddressLocation(adapter, kind, 0, &table, nullptr, nullptr, 0);
    uint16_t deviceLength = 0;
    if (status == KOR_SUCCESS && table == 0) {
        status = KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkReadSrWord(adapter, table - 1, &deviceLength, nullptr, 0);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't get MAC address table ofset from device.\n");
        return status;
    }
    if (deviceLength != size) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    for (uint32_t i = 0; i < size; ++i) {
        status = _KorSelkReadSrWord(adapter, table + i, &pfa[data + i], nullptr, 0);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}
