// The 10-gigabit link operations the data path and the loopback tests stand on: the link
// reset that applies the settings' loopback mode, the adapter reset that starts the rings
// again in that mode, the link state with the loopback mode found in the hardware, the stored
// link settings, the media type and link capabilities, and the line loopback of tqa and tqb.
#include <cstring>
#include <optional>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_tqk_phy_interface.h"
#include "private/parvox_i_txrx.h"
#include "shared/parvox_api.h"

namespace {

constexpr uint32_t kTraceLink = 0x2000;
constexpr uint32_t kNoLinkSpeed = 0xFFFFFFFF;
// Media types as the access layer answers them.
constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kMediaFiber = 1;
constexpr uint32_t kMediaOther = 3;
constexpr uint32_t kMediaUnknown = 0xFFFF;
constexpr uint32_t kLineLoopbackRegister = 0x42B8;
constexpr uint32_t kLineLoopbackBit = 1u << 11;
constexpr uint32_t kLineLoopbackPhyDevice = 4;
constexpr uint16_t kLineLoopbackPhyBit = 0x4000;

uint32_t _KorParvoxGetMediaType(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return kMediaUnknown;
    }
    // The admin-command generations ask the firmware, over the tools mailbox.
    std::optional<ToolsAciHold> hold;
    if (_KorParvoxIsAciGeneration(adapter->MacType)) {
        hold.emplace(handle);
        if (hold->Status() != KOR_SUCCESS) {
            return kMediaUnknown;
        }
    }
    switch (parvox_get_media_type(&context->Hw)) {
    case PARVOX_MEDIA_COPPER: return kMediaCopper;
    case PARVOX_MEDIA_FIBER:
    case PARVOX_MEDIA_FIBER_FIXED:
    case PARVOX_MEDIA_FIBER_QSFP: return kMediaFiber;
    case PARVOX_MEDIA_UNKNOWN: return kMediaUnknown;
    default: return kMediaOther;
    }
}

KOR_STATUS _KorParvoxGetLinkCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* speeds) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    bool autoneg = false;
    *speeds = 0;
    (void)parvox_get_link_capabilities(&context->Hw, speeds, &autoneg);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxGetLinkSettings(KOR_ADAPTER_HANDLE handle, KOR_LINK_SETTINGS* settings) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (settings == nullptr) {
        return 1;
    }
    *settings = _KorGetAdapterFromHandle(handle)->LinkSettings;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxResetLink(KOR_ADAPTER_HANDLE handle, void* argument, void* /*unused*/) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (argument != nullptr) {
        memcpy(&adapter->LinkSettings, argument, sizeof(adapter->LinkSettings));
        adapter->LinkSettings.Size = sizeof(adapter->LinkSettings);
    }
    KorDebugPrint(kTraceLink, "Resetting link, loopback mode %d\n", adapter->LinkSettings.Half5);
    return _KorParvoxSetLoopbackMode(handle, &adapter->LinkSettings);
}

KOR_STATUS _KorParvoxResetAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // The PHY loopback of Tqk and Vqh lives in the firmware, which the MAC reset does not reach:
    // the link is reset to its defaults first, which takes the loopback down.
    if (_KorParvoxIsAciGeneration(adapter->MacType) && context->LoopbackMode == KOR_PARVOX_LOOPBACK_PHY) {
        KOR_LINK_SETTINGS defaults = {};
        _KorParvoxFillDefaultLinkSettings(context, &defaults);
        (void)KorResetLink(handle, &defaults, nullptr);
    }
    // The answer is the restart's: the shared code's reset reports what it met on the way (a
    // fibre port without a module answers that none is there once its set-up is done), which
    // does not keep the adapter from starting again.
    const int reset = parvox_reset_hw(&context->Hw);
    if (reset != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceLink, "The hardware reset answered %d\n", reset);
    }
    context->LoopbackMode = KOR_PARVOX_LOOPBACK_NONE;  // the reset took every loopback down
    context->Hw.adapter_stopped = 1;
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) == 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KorStartAdapter(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    _KorParvoxFillDefaultLinkSettings(context, &adapter->LinkSettings);
    return _KorParvoxSetLoopbackMode(handle, &adapter->LinkSettings);
}

KOR_STATUS _KorParvoxGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* state) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_LINK_STATE* record = reinterpret_cast<KOR_LINK_STATE*>(state);
    *record = {};
    record->Size = sizeof(KOR_LINK_STATE);
    uint32_t speed = 0;
    bool up = false;
    if (parvox_check_link(&context->Hw, &speed, &up, false) == PARVOX_SUCCESS && up) {
        record->LinkUp = 1;
        record->MediaPresent = 1;
        record->Speed = speed;
    }
    record->MediaType = _KorParvoxGetMediaType(handle);
    uint32_t mode = 0;
    if (_KorParvoxGetLoopbackMode(handle, &mode) == KOR_SUCCESS) {
        record->Loopback = mode;
    }
    return KOR_SUCCESS;
}

// The admin-command generations: the firmware's link state with the mode this module applied.
KOR_STATUS _KorTqkGetLinkStateWithLoopback(KOR_ADAPTER_HANDLE handle, uint32_t* state) {
    const KOR_STATUS status = _KorTqkGetLinkState(handle, state);
    uint32_t mode = 0;
    if (state != nullptr && _KorParvoxGetLoopbackMode(handle, &mode) == KOR_SUCCESS) {
        reinterpret_cast<KOR_LINK_STATE*>(state)->Loopback = mode;
    }
    return status;
}

KOR_STATUS _KorParvoxSetLineLoopback(KOR_ADAPTER_HANDLE handle, bool on) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_LINK_STATE link = {};
    link.Size = sizeof(link);
    (void)KorGetLinkState(handle, &link.Size);
    parvox_hw* hw = &context->Hw;
    if (hw->phy.type == PARVOX_PHY_TNX) {
        uint16_t value = 0;
        (void)parvox_read_phy_reg(hw, 0, kLineLoopbackPhyDevice, &value);
        value = on ? (uint16_t)(value | kLineLoopbackPhyBit) : (uint16_t)(value & ~kLineLoopbackPhyBit);
        (void)parvox_write_phy_reg(hw, 0, kLineLoopbackPhyDevice, value);
        return KOR_SUCCESS;
    }
    if (on && link.Loopback != 0) {
        return KOR_NOT_IMPLEMENTED;  // not over a loopback inside the adapter
    }
    const uint32_t value = _KorParvoxReadOr(adapter, kLineLoopbackRegister, 0);
    (void)_KorParvoxWrite(adapter, kLineLoopbackRegister, on ? value | kLineLoopbackBit : value & ~kLineLoopbackBit);
    return KOR_SUCCESS;
}

}  // namespace

void _KorParvoxFillDefaultLinkSettings(KOR_PARVOX_ADAPTER_INTERFACE* context, KOR_LINK_SETTINGS* settings) {
    settings->Size = sizeof(KOR_LINK_SETTINGS);
    settings->Word1 = 0;  // autonegotiation
    settings->Word3 = 0;  // advertised flow control
    uint32_t speed = 0;
    bool autoneg = false;
    if (parvox_get_link_capabilities(&context->Hw, &speed, &autoneg) != PARVOX_SUCCESS) {
        return;
    }
    settings->Word1 = autoneg ? 1 : 0;
    settings->Word2 = autoneg ? speed : kNoLinkSpeed;  // advertised
    settings->Word4 = autoneg ? kNoLinkSpeed : speed;  // forced
}

void _KorParvoxInstallLinkOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    ops.GetMediaType = _KorParvoxGetMediaType;
    ops.GetLinkCapabilities = _KorParvoxGetLinkCapabilities;
    ops.GetLinkSettings = _KorParvoxGetLinkSettings;
    ops.ResetLink = _KorParvoxResetLink;
    ops.ResetAdapter = _KorParvoxResetAdapter;
    ops.GetLinkState = _KorParvoxIsAciGeneration(mac) ? _KorTqkGetLinkStateWithLoopback : _KorParvoxGetLinkState;
    if (mac == KOR_MAC_TYPE_PARVOX_TQA || mac == KOR_MAC_TYPE_PARVOX_TQB) {
        ops.SetLineLoopback = _KorParvoxSetLineLoopback;
    }
}
