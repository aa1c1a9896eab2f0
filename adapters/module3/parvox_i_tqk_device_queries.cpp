// Smaller device queries of Tqk and Vqh: the port's MAC address kept in the alternate RAM,
// one raw element of the function's capability list, and the firmware-lockdown queries.
#include <cstring>

#include "parvox_i_internal.h"
#include "parvox_i_mac_addresses.h"
#include "parvox_i_tqk_diag.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_caps.h"
#include "shared/parvox_aci_services.h"

namespace {

constexpr uint32_t kTraceAltRam = KOR_PARVOX_TRACE_FLASH;
constexpr uint32_t kTraceCaps = 0x10000;
// Two words a port, 64 words apart: bytes 2-5 in the first, bytes 0-1 and the valid flag
// in the second.
constexpr uint32_t kAltRamWordsPerPort = 64;
constexpr uint32_t kAltRamMacValid = 0x80000000;
// The capability list read for the raw query: the function's, room for 128 elements.
constexpr uint32_t kCapsBuffer = 4096;
constexpr uint32_t kCapsElements = 128;
constexpr uint32_t kCapsAttempts = 2;

uint32_t _KorTqkAltRamMacAddress(KOR_ADAPTER_HANDLE handle) {
    return _KorParvoxGetPortNumber(handle) * kAltRamWordsPerPort;
}

}  // namespace

KOR_STATUS _KorTqkReadAltRamMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || address == nullptr) {
        KorDebugPrint(kTraceAltRam, "_KorTqkReadAltRamMacAddress: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t first = _KorTqkAltRamMacAddress(handle);
    bool sized = false;
    if (!_KorTqkAltRamAddressOk(handle, first + 1, "_KorTqkReadAltRamMacAddress", &sized)) {
        return KOR_ALTRAM_READ_FAILED;
    }
    uint32_t high = 0, low = 0;
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS ||
        parvox_aci_read_alt_ram(&context->Hw, first, &high, first + 1, &low) != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceAltRam,
                      "_KorTqkReadAltRamMacAddress: Failed to read alternate MAC address at address: %x\n", first);
        return KOR_ALTRAM_READ_FAILED;
    }
    address[0] = (uint8_t)(low >> 8);
    address[1] = (uint8_t)low;
    address[2] = (uint8_t)(high >> 24);
    address[3] = (uint8_t)(high >> 16);
    address[4] = (uint8_t)(high >> 8);
    address[5] = (uint8_t)high;
    return (low & kAltRamMacValid) != 0 ? KOR_SUCCESS : KOR_ALTRAM_MAC_INVALID;
}

KOR_STATUS _KorTqkWriteAltRamMacAddress(KOR_ADAPTER_HANDLE handle, const uint8_t* address) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || address == nullptr) {
        KorDebugPrint(kTraceAltRam, "_KorTqkWriteAltRamMacAddress: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t first = _KorTqkAltRamMacAddress(handle);
    bool sized = false;
    if (!_KorTqkAltRamAddressOk(handle, first + 1, "_KorTqkWriteAltRamMacAddress", &sized)) {
        return KOR_ALTRAM_WRITE_FAILED;
    }
    const uint32_t high =
        (uint32_t)address[2] << 24 | (uint32_t)address[3] << 16 | (uint32_t)address[4] << 8 | address[5];
    const uint32_t low = kAltRamMacValid | (uint32_t)address[0] << 8 | address[1];
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS ||
        parvox_aci_write_alt_ram(&context->Hw, first, high, first + 1, low) != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceAltRam,
                      "_KorTqkWriteAltRamMacAddress: Failed to write alternate MAC address at address: %x\n", first);
        return KOR_ALTRAM_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetDeviceCapability(KOR_ADAPTER_HANDLE handle, uint32_t id, uint8_t* element, uint32_t elementSize) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kTraceCaps, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (element == nullptr || elementSize != KOR_PARVOX_CAPABILITY_ELEMENT) {
        KorDebugPrint(kTraceCaps, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(kCapsBuffer));
    if (buffer == nullptr) {
        KorDebugPrint(kTraceCaps, "ERROR: Failed to allocate memory for buffer storing capabilities\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    KOR_STATUS result = KOR_STATUS_NOT_SET;
    for (uint32_t attempt = 0; attempt < kCapsAttempts && result == KOR_STATUS_NOT_SET; attempt++) {
        uint32_t count = 0;
        if (parvox_aci_list_caps(&context->Hw, buffer, (uint16_t)(kCapsElements * KOR_PARVOX_CAPABILITY_ELEMENT),
                                 &count, PARVOX_ACI_OPC_LIST_FUNC_CAPS) != PARVOX_SUCCESS) {
            KorDebugPrint(kTraceCaps, "ERROR: Failed to get capabilities\n");
            result = KOR_AQ_COMMAND_FAILED;
            break;
        }
        // The count is the firmware's word: only elements inside the buffer are looked at.
        const uint32_t elements = count < kCapsElements ? count : kCapsElements;
        for (uint32_t i = 0; i < elements; i++) {
            const uint8_t* e = buffer + i * KOR_PARVOX_CAPABILITY_ELEMENT;
            if ((uint32_t)(e[0] | e[1] << 8) == (id & 0xFFFF)) {
                memcpy(element, e, KOR_PARVOX_CAPABILITY_ELEMENT);
                KorDebugPrint(kTraceCaps, "Found capability with ID %X\n", id);
                result = KOR_SUCCESS;
                break;
            }
        }
    }
    if (result == KOR_STATUS_NOT_SET) {
        KorDebugPrint(kTraceCaps, "Did not find capability with ID %X\n", id);
    }
    KOR_FREE(buffer);
    return result;
}

namespace {

// What both lockdown queries share. The firmware's capability list names no element for the
// lockdown state, so both answer "not supported" rather than a guess.
KOR_STATUS _KorTqkLockdownQuery(KOR_ADAPTER_HANDLE handle, bool* out, const char* name, const char* recoveryMessage,
                                KOR_STATUS notSupported) {
    if (out == nullptr) {
        KorDebugPrint(kTraceCaps, "%s: Returning early, parameter invalid\n", name);
        return KOR_INVALID_PARAMETER;
    }
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(kTraceCaps, "%s: Returning early, handle invalid\n", name);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *out = false;
    if (KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQK && _KorTqkIsInRecoveryMode(handle)) {
        KorDebugPrint(kTraceCaps, recoveryMessage, name);
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _KorTqkRefreshCapabilities(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return notSupported;
}

}  // namespace

KOR_STATUS _KorTqkGetFwLockdownSupport(KOR_ADAPTER_HANDLE handle, bool* support) {
    return _KorTqkLockdownQuery(handle, support, __func__,
                                "%s: Recovery mode detected - skipping check for lockdown support.\n", KOR_SUCCESS);
}

KOR_STATUS _KorTqkGetFwLockdownStatus(KOR_ADAPTER_HANDLE handle, bool* status) {
    return _KorTqkLockdownQuery(handle, status, __func__,
                                "%s: Recovery mode detected - can not read the lockdown status.\n",
                                KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
}
