// The adapter's maximum frame size and its MAC address, which the adapter list reads at every
// open that asks for EEPROM or transmit/receive operations.
#include <cstring>

#include "selk_i.h"
#include "selk_i_internal.h"
#include "shared/selk_commands.h"

KOR_STATUS _KorSelkGetMaxFrameSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t m = _KorSelkReadOr(adapter, KOR_SELK_REG_MAX_FRAME, 0) >> 16;
    uint32_t frame = m > 4 ? m - 4 : m;
    if (frame > KOR_SELK_MAX_FRAME) {
        frame = KOR_SELK_MAX_FRAME;
    }
    adapter->MaxFrameSize = frame;
    *size = frame;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    uint8_t addresses[SELK_MAC_ADDR_READ_SIZE] = {};
    uint16_t flags = 0;
    KOR_STATUS result = KOR_SUCCESS;
    if (selk_aq_mac_address_read(&context->Hw, &flags, addresses, nullptr) != SELK_SUCCESS) {
        result = KOR_AQ_COMMAND_FAILED;
    } else if ((flags & SELK_MAC_ADDR_LAN_VALID) != 0) {
        memcpy(address, addresses, 6);
    }
    _KorSelkReleaseToolsAq(adapter);
    return result;
}
