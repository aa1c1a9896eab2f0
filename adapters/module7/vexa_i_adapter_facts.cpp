// The PCIe serial number, the offload mode, the packet context and the names of the clock
// unit's inputs.
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "shared/vexa_cgu.h"
#include "shared/vexa_device.h"
#include "vexa_i_events.h"
#include "vexa_i_internal.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;
constexpr uint32_t kSerialCapabilityDword = 84;     // byte 0x150
constexpr uint32_t kSerialCapabilityDwordVqf = 82;  // byte 0x148 on MAC type 0x70003
constexpr uint16_t kSerialCapabilityId = 3;         // Device Serial Number extended capability
constexpr uint32_t kOffloadSettleMs = 100;
constexpr uint32_t kCguInputNames = 10;

// Byte ranges of the packet context that describe one packet rather than the headers: a new
// record that differs from the previous one only there does not mark the context changed.
struct ByteRange {
    uint32_t first;
    uint32_t count;
};
constexpr ByteRange kPerPacketFields[] = {
    {0, 4},                                       // the two leading 16-bit fields
    {KOR_VEXA_PACKET_CONTEXT_PAYLOAD_LENGTH, 2},  // the 16-bit field before the changed mark
    {KOR_VEXA_PACKET_CONTEXT_CHANGED, 1},
};

bool _KorVexaIsPerPacketByte(uint32_t offset) {
    for (const ByteRange& r : kPerPacketFields) {
        if (offset >= r.first && offset < r.first + r.count) {
            return true;
        }
    }
    return false;
}

}  // namespace

KOR_STATUS _KorVexaReadSerialNumber(KOR_ADAPTER_HANDLE handle, uint64_t* serial) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(kError, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        KorDebugPrint(kError, "ERROR: Invalid adapter structure\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (serial == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t dword =
        adapter->MacType == KOR_MAC_TYPE_VEXA_VQF ? kSerialCapabilityDwordVqf : kSerialCapabilityDword;
    uint32_t header = 0;
    KOR_STATUS status = _KorReadPciConfigDwordChecked(adapter->Location, dword, &header);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((header & 0xFFFF) != kSerialCapabilityId) {
        KorDebugPrint(kError, "Incorrect capability ID for Serial Number [%u]%04X!=%04X\n", dword * 4, header & 0xFFFF,
                      kSerialCapabilityId);
        return KOR_PCI_CAPABILITY_NOT_FOUND;
    }
    uint32_t low = 0;
    uint32_t high = 0;
    if ((status = _KorReadPciConfigDwordChecked(adapter->Location, dword + 1, &low)) != KOR_SUCCESS ||
        (status = _KorReadPciConfigDwordChecked(adapter->Location, dword + 2, &high)) != KOR_SUCCESS) {
        return status;
    }
    *serial = (uint64_t)high << 32 | low;
    KorDebugPrint(kTrace, "SerialNumber=%016llX\n", (unsigned long long)*serial);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSetOffloadMode(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t asked = mode & ~KorGetOffloadMode(handle) & KOR_VEXA_OFFLOAD_MAC_CONFIG_BITS;
    if (asked == 0) {
        return KOR_SUCCESS;
    }
    KOR_STATUS status = KOR_SUCCESS;
    const int result = vexa_set_mac_cfg(&context->Hw, VEXA_MAX_FRAME_SIZE, false, nullptr);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Error: Failed to set mac config %d \n", result);
        status = KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    KorDelayMilliseconds(kOffloadSettleMs);
    return status;
}

KOR_STATUS _KorVexaUpdatePacketContextInfo(KOR_ADAPTER_HANDLE handle, void* record) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    static_assert(sizeof(adapter->AdapterSettings) == KOR_VEXA_PACKET_CONTEXT_SIZE, "the packet context record");
    uint8_t* stored = adapter->AdapterSettings;
    const uint8_t* next = static_cast<const uint8_t*>(record);
    bool changed = false;
    for (uint32_t i = 0; i < KOR_VEXA_PACKET_CONTEXT_SIZE && !changed; ++i) {
        changed = !_KorVexaIsPerPacketByte(i) && stored[i] != next[i];
    }
    memmove(stored, next, KOR_VEXA_PACKET_CONTEXT_SIZE);
    if (changed) {
        stored[KOR_VEXA_PACKET_CONTEXT_CHANGED] = 1;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetCguInputName(KOR_ADAPTER_HANDLE handle, uint32_t input, uint32_t nameSize, char* name) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (nameSize == 0 || name == nullptr) {
        KorDebugPrint(kError, "ERROR: InputNameLength is 0 or InputName is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint16_t device = adapter->VendorInformation.DeviceId;
    if (device != 0x1592 && device != 0x1593) {
        snprintf(name, nameSize, "Pin %u", input);
        return KOR_SUCCESS;
    }
    // The 0x1593 board has no inputs for the names 4 and 5.
    const uint32_t index = device == 0x1593 && input > 3 ? input + 2 : input;
    if (index >= kCguInputNames) {
        KorDebugPrint(kError, "ERROR: Invalid index of CGU input\n");
        return KOR_SUCCESS;
    }
    snprintf(name, nameSize, "%s", vexa_get_cgu_input_pin_name(index));
    return KOR_SUCCESS;
}
