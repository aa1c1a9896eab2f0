// The 40-gigabit module's link slots: the link settings the adapter keeps, the link state, the
// link capabilities from the firmware's PHY abilities, the link events on the receive queue,
// the link reset through the firmware's PHY configuration, and the MAC's line loopback.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "selk_i_internal.h"
#include "selk_i_link.h"
#include "shared/selk_adminq.h"
#include "shared/selk_commands.h"
#include "shared/selk_phy.h"

namespace {

constexpr uint32_t kTraceLink = 0x11000;
constexpr uint32_t kTraceLinkReset = 0x1000;
constexpr uint32_t kTraceLinkState = 8192;
constexpr uint32_t kSlowPlatformSpeeds = 0x28;
constexpr uint32_t kCapabilityTries = 5;
constexpr uint32_t kCapabilityFirstRetryMs = 100;
constexpr uint32_t kCapabilityWaitMs = 10;
constexpr uint32_t kFwRcNotSupported = 5;
constexpr uint32_t kEventBufferSize = 4096;
constexpr uint32_t kFwSixZero = 0x60000;
constexpr uint8_t kAbilityPauseTx = 0x01;
constexpr uint8_t kAbilityPauseRx = 0x02;
constexpr uint8_t kAbilityEnableLink = 0x08;
constexpr uint8_t kAbilityAutoNeg = 0x10;
constexpr uint8_t kAbilityAutoLinkUpdate = 0x20;
constexpr uint8_t kFecRequestAuto = 0x10;
constexpr uint8_t kFecRequestBits = 0x1C;
constexpr uint32_t kConfigSize = 16;

// Link-information speed values and the adapter's speed bits.
struct KOR_SELK_SPEED_ROW {
    uint8_t Value;
    uint32_t Speed;
};
constexpr KOR_SELK_SPEED_ROW kLinkInfoSpeeds[] = {{1, 0x400},  {2, 0x8},    {4, 0x20},    {8, 0x80},
                                                  {16, 0x200}, {32, 0x100}, {64, 0x1000}, {128, 0x800}};
// The PHY abilities' speed byte and the adapter's speed bits.
constexpr KOR_SELK_SPEED_ROW kAbilitySpeeds[] = {{0x2, 0x8},  {0x4, 0x20},   {0x1, 0x400},  {0x80, 0x800},
                                                 {0x8, 0x80}, {0x20, 0x100}, {0x10, 0x200}, {0x40, 0x1000}};
constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kMediaFiber = 1;
constexpr uint32_t kMediaDirectAttach = 6;
constexpr uint32_t kMediaBackplane = 7;
constexpr uint32_t kMediaUnknown = 0xFFFF;
constexpr uint32_t kMediaTries = 10;
constexpr uint32_t kMediaWaitMs = 100;

uint32_t _KorSelkFwVersion(const selk_hw& hw) { return (uint32_t)hw.aq.fw_major << 16 | hw.aq.fw_minor; }

bool _KorSelkFwSixOrLater(KorAdapter* adapter, const selk_hw& hw) {
    return adapter->MacType == KOR_MAC_TYPE_SELK && _KorSelkFwVersion(hw) >= kFwSixZero;
}

// Boards whose PHY is copper whatever the link information says.
bool _KorSelkIsCopperBoard(uint16_t d) { return d == 0x1586 || d == 0x1589 || d == 0x37D2; }

// The register-path speed of bits 29:27 of the MAC's link register.
uint32_t _KorSelkRegisterSpeed(uint32_t code, bool sqd) {
    switch (code) {
    case 0: return 0x8;
    case 1: return 0x20;
    case 2: return sqd ? 0x400 : 0x80;
    case 3: return sqd ? 0x800 : 0x200;
    case 4: return sqd ? 0x80 : 0x100;
    default: return 0;
    }
}

// The speed byte of a PHY configuration for the adapter's speed bits.
uint8_t _KorSelkSpeedByte(uint32_t speeds, uint16_t deviceId, bool phyTypeLoopback) {
    uint8_t byte = 0;
    if ((speeds & 0xC) != 0) {
        byte = 0x2;
    }
    if ((speeds & 0x20) != 0) {
        byte |= 0x4;
    }
    const KOR_SELK_SPEED_ROW adds[] = {{0x1, 0x400},  {0x80, 0x800}, {0x8, 0x80},
                                       {0x20, 0x100}, {0x10, 0x200}, {0x40, 0x1000}};
    for (const KOR_SELK_SPEED_ROW& row : adds) {
        if ((speeds & row.Speed) != 0) {
            byte |= row.Value;
        }
    }
    if ((speeds & 0x80000000u) != 0) {
        byte |= phyTypeLoopback ? 0x10 : (deviceId == 0x158A || deviceId == 0x158B) ? 0x40 : 0x8;
    }
    return byte;
}

// The PHY abilities under the tools queue.
KOR_STATUS _KorSelkReadAbilities(KorAdapter* adapter, bool reportInit, selk_phy_abilities* abilities) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const selk_status result = selk_aq_get_phy_capabilities(&context->Hw, false, reportInit, abilities, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    return result == SELK_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS _KorSelkSendPhyConfig(KorAdapter* adapter, const uint8_t* config) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const selk_status result = selk_aq_set_phy_config(&context->Hw, config, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    return result == SELK_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS _KorSelkUpdateRegister(KorAdapter* adapter, uint32_t offset, uint32_t clear, uint32_t set) {
    uint32_t value = 0;
    KOR_STATUS status = _KorSelkReadRegister(adapter, offset, &value);
    if (status == KOR_SUCCESS) {
        status = _KorSelkWriteRegister(adapter, offset, (value & ~clear) | set);
    }
    return status;
}

// The flow-control registers of the port and the pause bits of the new configuration.
uint8_t _KorSelkApplyFlowControl(KorAdapter* adapter, uint32_t k, uint32_t mode) {
    uint8_t pause = 0;
    if (mode == 0) {
        _KorSelkUpdateRegister(adapter, KOR_SELK_REG_FC_RECEIVE + k, 0x18, 0);
        _KorSelkWriteRegister(adapter, KOR_SELK_REG_FC_TRANSMIT + k, 0);
        _KorSelkWriteRegister(adapter, KOR_SELK_REG_FC_REFRESH + k, 0);
    }
    if (mode == 2 || mode == 3) {
        _KorSelkUpdateRegister(adapter, KOR_SELK_REG_FC_RECEIVE + k, 0x18, 0x08);
        pause |= kAbilityPauseTx;
    }
    if (mode == 1 || mode == 3) {
        _KorSelkUpdateRegister(adapter, KOR_SELK_REG_FC_TRANSMIT + k, 0x4, 0x8);
        pause |= kAbilityPauseRx;
    }
    return pause;
}

void _KorSelkLogSettings(const char* title, KOR_LINK_SETTINGS& s) {
    KorDebugPrint(kTraceLinkReset, "%s", title);
    KorDebugPrint(kTraceLinkReset, " AutoNegEnabled               = %d\n", (int)KorSelkAutoNegEnabled(s));
    KorDebugPrint(kTraceLinkReset, " AutoNegAdvertisedFlowControl = 0x%X\n", KorSelkAdvertisedFlowControl(s));
    KorDebugPrint(kTraceLinkReset, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", KorSelkAdvertisedSpeeds(s));
    KorDebugPrint(kTraceLinkReset, " ForcedSpeedDuplex            = 0x%X\n", KorSelkForcedSpeed(s));
    KorDebugPrint(kTraceLinkReset, " LoopbackMode                 = 0x%X\n", KorSelkLoopbackMode(s));
}

// Steps 5 to 8 of the link reset: loopback, capabilities, the new configuration and its send.
KOR_STATUS _KorSelkApplyLinkSettings(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context,
                                     KOR_LINK_SETTINGS& settings) {
    selk_hw& hw = context->Hw;
    const uint32_t k = _KorSelkLinkRegisterOffset(adapter);
    const uint32_t loopback = KorSelkLoopbackMode(settings);
    const bool loopbackFirst =
        loopback == KOR_SELK_LOOPBACK_NONE || (loopback == KOR_SELK_LOOPBACK_MAC && _KorSelkFwSixOrLater(adapter, hw));
    if (loopbackFirst && !_KorSelkSetLoopbackMode(adapter, loopback)) {
        KorDebugPrint(kTraceLinkReset, "ERROR: Failed to set Loopback mode = 0x%X\n", loopback);
        return KOR_ADAPTER_RESET_FAILED;
    }
    uint32_t capabilities = 0;
    KOR_STATUS status = KorGetLinkCapabilities(adapter, &capabilities);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTraceLinkReset, "ERROR: Failed to get link capabilities\n");
        return status;
    }
    selk_phy_abilities abilities = {};
    status = _KorSelkReadAbilities(adapter, true, &abilities);
    if (status == KOR_SUCCESS && selk_le32(&abilities.raw[SELK_PHY_ABILITIES_PHY_TYPE]) == 0 &&
        abilities.raw[SELK_PHY_ABILITIES_EXT_TYPE] == 0) {
        status = _KorSelkReadAbilities(adapter, false, &abilities);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTraceLinkReset, "ERROR: Failed to get PHY capabilities\n");
        return KOR_ADAPTER_RESET_FAILED;
    }
    const uint8_t* a = abilities.raw;
    uint8_t config[kConfigSize] = {};
    memcpy(&config[0], &a[SELK_PHY_ABILITIES_PHY_TYPE], 4);
    memcpy(&config[6], &a[6], 7);  // EEE capability, EEE register value, low-power control
    config[SELK_PHY_ABILITIES_EXT_TYPE] = a[SELK_PHY_ABILITIES_EXT_TYPE];
    const uint32_t fec = KorSelkFecMode(settings);
    uint8_t fecByte = (uint8_t)(a[SELK_PHY_ABILITIES_FEC] & ~kFecRequestBits);
    if ((fec & 2) != 0 || (fec & 0xC) == 0xC) {
        fecByte |= kFecRequestAuto;
    } else {
        fecByte |= (uint8_t)(((fec & 4) != 0 ? 0x4 : 0) | ((fec & 8) != 0 ? 0x8 : 0));
    }
    config[SELK_PHY_ABILITIES_FEC] = fecByte;
    uint8_t flags = 0;
    uint32_t speeds = 0;
    if (KorSelkAutoNegEnabled(settings) != 0) {
        flags = (uint8_t)(a[SELK_PHY_ABILITIES_FLAGS] | kAbilityEnableLink | kAbilityAutoNeg);
        speeds = KorSelkAdvertisedSpeeds(settings);
        KorDebugPrint(kTraceLinkReset, "Autoneg link reset\n");
        if ((speeds & ~capabilities) != 0) {
            KorDebugPrint(kTraceLinkReset, "AutoNeg an unsupported speed\n");
        }
    } else {
        flags = (uint8_t)((a[SELK_PHY_ABILITIES_FLAGS] & 0xE7) | kAbilityEnableLink);
        speeds = KorSelkForcedSpeed(settings);
        KorDebugPrint(kTraceLinkReset, "Forced link reset\n");
        if ((speeds & ~capabilities) != 0) {
            KorDebugPrint(kTraceLinkReset, "Forcing an unsupported speed\n");
        }
    }
    flags = (uint8_t)(flags & ~(kAbilityPauseTx | kAbilityPauseRx));
    flags |= _KorSelkApplyFlowControl(adapter, k, KorSelkAdvertisedFlowControl(settings));
    const uint8_t speedByte = _KorSelkSpeedByte(speeds, hw.device_id, context->PhyTypeLoopback != 0);
    if (_KorSelkFwSixOrLater(adapter, hw)) {
        const bool single = speedByte != 0 && (speedByte & (speedByte - 1)) == 0;
        if ((a[SELK_PHY_ABILITIES_FLAGS] & kAbilityAutoNeg) == 0 && !single) {
            KorDebugPrint(kTraceLinkReset, "ERROR: \n");
            return KOR_ADAPTER_RESET_FAILED;
        }
        flags = (uint8_t)(flags & ~kAbilityAutoNeg);
    }
    config[SELK_PHY_ABILITIES_SPEED] = speedByte;
    config[SELK_PHY_ABILITIES_FLAGS] = (uint8_t)(flags | kAbilityAutoLinkUpdate);
    if (_KorSelkSendPhyConfig(adapter, config) != KOR_SUCCESS) {
        KorDebugPrint(kTraceLinkReset, "ERROR: AQ set link settings failed\n");
        return KOR_ADAPTER_RESET_FAILED;
    }
    if (!loopbackFirst && !_KorSelkSetLoopbackMode(adapter, loopback)) {
        KorDebugPrint(kTraceLinkReset, "ERROR: Failed to set Loopback mode = 0x%X\n", loopback);
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

}  // namespace

uint32_t _KorSelkLinkRegisterOffset(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    return KorGetFlashAccessMode(adapter) != 0 || context == nullptr ? 0 : 4u * context->Hw.port;
}

KOR_STATUS _KorSelkGetLinkSettings(KOR_ADAPTER_HANDLE handle, KOR_LINK_SETTINGS* settings) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (settings == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memcpy(settings, &_KorGetAdapterFromHandle(handle)->LinkSettings, sizeof(*settings));
    return KOR_SUCCESS;
}

bool _KorSelkHasLinkChanged(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context) || context->Hw.slow_platform) {
        return false;
    }
    uint8_t* message = static_cast<uint8_t*>(KOR_ALLOCATE(kEventBufferSize));
    if (message == nullptr) {
        return false;
    }
    bool changed = false;
    // At most as many events as the receive ring holds: a queue that keeps filling cannot
    // hold the caller here.
    for (uint32_t taken = 0; taken < context->Hw.aq.num_arq_entries; ++taken) {
        selk_arq_event_info event = {};
        event.buf_len = kEventBufferSize;
        event.msg_buf = message;
        uint16_t pending = 0;
        if (selk_receive_arq_event(&context->Hw, &event, &pending) != SELK_SUCCESS) {
            break;
        }
        changed = changed || event.desc.opcode == SELK_AQC_GET_LINK_STATUS;
        if (pending == 0) {
            break;
        }
    }
    KOR_FREE(message);
    return changed;
}

KOR_STATUS _KorSelkGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* out) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_LINK_STATE* state = reinterpret_cast<KOR_LINK_STATE*>(out);
    memset(state, 0, sizeof(*state));
    selk_hw& hw = context->Hw;
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t loopback = 0;
    if (!hw.slow_platform && (adapter->InitFlags & KOR_SELK_INIT_FLAG_FW_LINK_STATE) != 0) {
        status = _KorSelkAcquireToolsAq(adapter, true);
        if (status != KOR_SUCCESS) {
            return status;
        }
        state->Size = sizeof(*state);
        hw.get_link_info = true;
        bool up = false;
        if (selk_get_link_status(&hw, &up) != SELK_SUCCESS) {
            status = KOR_AQ_COMMAND_FAILED;
        }
        state->LinkUp = up ? 1 : 0;
        state->MediaPresent = (hw.link_info.link_info & SELK_LINK_INFO_MEDIA_AVAILABLE) != 0 ? 1 : 0;
        if (_KorSelkGetLoopbackMode(adapter, &loopback) == KOR_SUCCESS) {
            state->Loopback = loopback;
        }
        for (const KOR_SELK_SPEED_ROW& row : kLinkInfoSpeeds) {
            if (hw.link_info.link_speed == row.Value) {
                state->Speed = row.Speed;
            }
        }
        state->MediaType = KorGetMediaType(handle);
        const uint8_t pause = hw.link_info.an_info & (SELK_AN_INFO_TX_PAUSE | SELK_AN_INFO_RX_PAUSE);
        state->FlowControl = pause == (SELK_AN_INFO_TX_PAUSE | SELK_AN_INFO_RX_PAUSE) ? 3
                             : pause == SELK_AN_INFO_TX_PAUSE                         ? 2
                             : pause == SELK_AN_INFO_RX_PAUSE                         ? 1
                                                                                      : 0;
        _KorSelkReleaseToolsAq(adapter);
    } else {
        uint32_t value = 0;
        status = _KorSelkRead(adapter, KOR_SELK_REG_LINK_STATUS + _KorSelkLinkRegisterOffset(adapter), &value);
        if (status == KOR_SUCCESS && (value & (1u << 30)) != 0) {
            state->LinkUp = 1;
            state->MediaPresent = 1;
            state->Speed = _KorSelkRegisterSpeed((value >> 27) & 7, adapter->MacType == KOR_MAC_TYPE_SELK_SQD);
        }
        if (_KorSelkGetLoopbackMode(adapter, &loopback) == KOR_SUCCESS) {
            state->Loopback = loopback;
        }
    }
    KorDebugPrint(kTraceLinkState, "Link status: %s, speed: 0x%X, loopback: 0x%X\n", state->LinkUp ? "UP" : "DOWN",
                  state->Speed, state->Loopback);
    return status;
}

KOR_STATUS _KorSelkGetLinkCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* speeds) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (speeds == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (context->Hw.slow_platform) {
        *speeds = kSlowPlatformSpeeds;
        return KOR_SUCCESS;
    }
    KorDelayMilliseconds(kCapabilityWaitMs);
    selk_phy_abilities abilities = {};
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t attempt = 0; attempt < kCapabilityTries; ++attempt) {
        if (attempt != 0) {
            KorDelayMilliseconds(kCapabilityFirstRetryMs << (attempt - 1));
        }
        status = _KorSelkAcquireToolsAq(adapter, true);
        if (status != KOR_SUCCESS) {
            return status;
        }
        const selk_status result = selk_aq_get_phy_capabilities(&context->Hw, false, false, &abilities, nullptr);
        _KorSelkReleaseToolsAq(adapter);
        status = result == SELK_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
        // The firmware answers "not supported" while the PHY is still coming up: asked again later.
        if (!(result == SELK_ERR_PHY_UNKNOWN && context->Hw.aq.asq_last_status == kFwRcNotSupported)) {
            break;
        }
    }
    if (status != KOR_SUCCESS) {
        return KOR_AQ_COMMAND_FAILED;
    }
    uint32_t result = 0;
    if (KorGetMediaType(handle) == kMediaDirectAttach) {
        const uint64_t types = selk_le32(&abilities.raw[SELK_PHY_ABILITIES_PHY_TYPE]) |
                               (uint64_t)abilities.raw[SELK_PHY_ABILITIES_EXT_TYPE] << 32;
        result |= (types & 0xC01800ull) != 0 ? 0x80 : 0;
        result |= (types & 0x3200000000ull) != 0 ? 0x1000 : 0;
        result |= (types & 0x1002400ull) != 0 ? 0x200 : 0;
    } else {
        for (const KOR_SELK_SPEED_ROW& row : kAbilitySpeeds) {
            if ((abilities.raw[SELK_PHY_ABILITIES_SPEED] & row.Value) != 0) {
                result |= row.Speed;
            }
        }
    }
    *speeds = result;
    return KOR_SUCCESS;
}

uint32_t _KorSelkGetMediaType(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context) || _KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return kMediaUnknown;
    }
    selk_hw& hw = context->Hw;
    const bool copperBoard = _KorSelkIsCopperBoard(hw.device_id);
    uint32_t media = kMediaUnknown;
    for (uint32_t attempt = 0; attempt < kMediaTries; ++attempt) {
        if (attempt != 0) {
            KorDelayMilliseconds(kMediaWaitMs);
        }
        if (selk_aq_get_link_info(&hw, true, nullptr, nullptr) != SELK_SUCCESS) {
            break;
        }
        const uint32_t m = hw.media_type;
        if (m == SELK_MEDIA_FIBER || m == 4) {
            KorDebugPrint(kTraceLinkReset, "Media type is fiber.\n");
            media = kMediaFiber;
        } else if (m == SELK_MEDIA_BASE_T) {
            KorDebugPrint(kTraceLinkReset, "Media type is copper.\n");
            media = kMediaCopper;
        } else if (m == SELK_MEDIA_BACKPLANE) {
            KorDebugPrint(kTraceLinkReset, "Media type is backplane.\n");
            media = kMediaBackplane;
        } else if (m == SELK_MEDIA_DA) {
            KorDebugPrint(kTraceLinkReset, "Media type is Direct Attach.\n");
            media = kMediaDirectAttach;
        } else if ((hw.link_info.link_info & SELK_LINK_INFO_MEDIA_AVAILABLE) != 0 && !copperBoard &&
                   attempt + 1 < kMediaTries) {
            continue;  // a module is plugged but not yet known: asked again
        } else if (copperBoard) {
            KorDebugPrint(kTraceLinkReset, "Media type is copper.\n");
            media = kMediaCopper;
        } else {
            KorDebugPrint(kTraceLinkReset, "Media type unknown.\n");
        }
        break;
    }
    _KorSelkReleaseToolsAq(adapter);
    return media;
}

KOR_STATUS _KorSelkResetLink(KOR_ADAPTER_HANDLE handle, void* settingsIn, void* stateOut) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(kTraceLink, "Entering %s\n", __func__);
    KOR_STATUS result = KOR_SUCCESS;
    if (context->Hw.dev_caps.npar_enable == 0) {
        KOR_LINK_SETTINGS* given = static_cast<KOR_LINK_SETTINGS*>(settingsIn);
        if (adapter->MacType == KOR_MAC_TYPE_SELK && context->Hw.slow_platform && given != nullptr) {
            // The slow platforms take only the loopback of new settings.
            if (!_KorSelkSetLoopbackMode(adapter, KorSelkLoopbackMode(*given))) {
                KorDebugPrint(kTraceLinkReset, "ERROR: Cannot set Loopback = 0x%X\n", KorSelkLoopbackMode(*given));
                result = KOR_ADAPTER_RESET_FAILED;
            }
        } else {
            _KorSelkHasLinkChanged(handle);
            if (given != nullptr) {
                memcpy(&adapter->LinkSettings, given, sizeof(KOR_LINK_SETTINGS));
                _KorSelkLogSettings("KorSelkResetLink - New specified settings:\n", adapter->LinkSettings);
            }
            KOR_LINK_SETTINGS settings = adapter->LinkSettings;
            result = _KorSelkApplyLinkSettings(adapter, context, settings);
        }
    }
    if (stateOut != nullptr) {
        KorGetLinkState(handle, static_cast<uint32_t*>(stateOut));
    }
    return result;
}

KOR_STATUS _KorSelkSetLineLoopback(KOR_ADAPTER_HANDLE handle, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorSelkUpdateRegister(adapter, KOR_SELK_REG_LINE_LOOPBACK_MAC, 0x2, enable ? 0x2 : 0);
    _KorSelkUpdateRegister(adapter, KOR_SELK_REG_LINE_LOOPBACK_PCS, 0x1, enable ? 0x1 : 0);
    return KOR_SUCCESS;
}

// ---- FEC (the boards with the Rask PHY) -------------------------------------------------------------------
namespace {

constexpr uint32_t kTraceFec = 0x1000;
constexpr uint8_t kFecAbilityFirst = 0x01;   // the FEC of request bit 2 (mode 4)
constexpr uint8_t kFecAbilitySecond = 0x02;  // the FEC of request bit 3 (mode 8)
constexpr uint8_t kFecRequestFirst = 0x04;
constexpr uint8_t kFecRequestSecond = 0x08;
constexpr uint8_t kFecKeptBits = 0xE3;
constexpr uint32_t kFecModeNone = 1;
constexpr uint32_t kFecModeAuto = 2;
constexpr uint32_t kFecModeFirst = 4;
constexpr uint32_t kFecModeSecond = 8;

// The FEC byte of the PHY abilities' initial report.
KOR_STATUS _KorSelkFecByte(KOR_ADAPTER_HANDLE handle, const char* function, const char* failure,
                           selk_phy_abilities* abilities, KorAdapter** adapterOut) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorSelkReadAbilities(adapter, true, abilities) != KOR_SUCCESS) {
        KorDebugPrint(kTraceFec, failure, function);
        return KOR_AQ_COMMAND_FAILED;
    }
    if (adapterOut != nullptr) {
        *adapterOut = adapter;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkFecLeave(const char* function, KOR_STATUS status) {
    KorDebugPrint(kTraceFec, "Leaving %s with status 0x%X.\n", function, status);
    return status;
}

}  // namespace

namespace {

// A value read from the FEC byte of the abilities' initial report, with the entry and leave
// lines of the operation.
KOR_STATUS _KorSelkFecAnswer(KOR_ADAPTER_HANDLE handle, const char* function, uint32_t* out,
                             uint32_t (*fromByte)(uint8_t)) {
    KorDebugPrint(kTraceFec, "Entering %s.\n", function);
    if (out == nullptr) {
        return _KorSelkFecLeave(function, KOR_INVALID_PARAMETER);
    }
    selk_phy_abilities abilities = {};
    const KOR_STATUS status =
        _KorSelkFecByte(handle, function, "%s: ERROR: Failed to get PHY capabilities\n", &abilities, nullptr);
    if (status == KOR_SUCCESS) {
        *out = fromByte(abilities.raw[SELK_PHY_ABILITIES_FEC]);
    }
    return _KorSelkFecLeave(function, status);
}

uint32_t _KorSelkFecCapabilitiesOf(uint8_t fec) {
    return kFecModeNone | ((fec & kFecAbilityFirst) != 0 ? kFecModeFirst : 0) |
           ((fec & kFecAbilitySecond) != 0 ? kFecModeSecond : 0);
}

uint32_t _KorSelkFecModeOf(uint8_t fec) {
    return (fec & kFecRequestAuto) != 0     ? kFecModeAuto
           : (fec & kFecRequestFirst) != 0  ? kFecModeFirst
           : (fec & kFecRequestSecond) != 0 ? kFecModeSecond
                                            : kFecModeNone;
}

}  // namespace

KOR_STATUS _KorSelkGetFecCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* capabilities) {
    return _KorSelkFecAnswer(handle, __func__, capabilities, _KorSelkFecCapabilitiesOf);
}

KOR_STATUS _KorSelkGetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode) {
    return _KorSelkFecAnswer(handle, __func__, mode, _KorSelkFecModeOf);
}

KOR_STATUS _KorSelkSetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    KorDebugPrint(kTraceFec, "Entering %s.\n", __func__);
    selk_phy_abilities abilities = {};
    KorAdapter* adapter = nullptr;
    KOR_STATUS status =
        _KorSelkFecByte(handle, __func__, "%s: AQ ERROR: Failed to get PHY capabilities\n", &abilities, &adapter);
    if (status != KOR_SUCCESS) {
        return _KorSelkFecLeave(__func__, status);
    }
    const KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const uint8_t* a = abilities.raw;
    uint8_t config[kConfigSize] = {};
    memcpy(&config[SELK_PHY_ABILITIES_PHY_TYPE], &a[SELK_PHY_ABILITIES_PHY_TYPE], 4);
    config[SELK_PHY_ABILITIES_SPEED] = a[SELK_PHY_ABILITIES_SPEED];
    config[SELK_PHY_ABILITIES_FLAGS] = a[SELK_PHY_ABILITIES_FLAGS];
    if (_KorSelkFwSixOrLater(adapter, context->Hw)) {
        config[SELK_PHY_ABILITIES_FLAGS] = (uint8_t)(config[SELK_PHY_ABILITIES_FLAGS] & ~kAbilityAutoNeg);
    }
    memcpy(&config[6], &a[6], 7);  // EEE capability, EEE register value, low-power control
    uint8_t fec = (uint8_t)(a[SELK_PHY_ABILITIES_FEC] & kFecKeptBits);
    if ((mode & kFecModeAuto) != 0 || (mode & (kFecModeFirst | kFecModeSecond)) == (kFecModeFirst | kFecModeSecond)) {
        fec |= kFecRequestAuto;
    } else if ((mode & kFecModeFirst) != 0) {
        fec |= kFecRequestFirst;
    } else {
        fec |= (uint8_t)(mode & kFecModeSecond);
    }
    config[SELK_PHY_ABILITIES_FEC] = fec;
    KorSelkFecMode(adapter->LinkSettings) = mode;
    status = _KorSelkSendPhyConfig(adapter, config);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTraceFec, "%s: AQ ERROR: Can't set FEC setiings.\n", __func__);
        status = KOR_AQ_COMMAND_FAILED;
    }
    return _KorSelkFecLeave(__func__, status);
}

void _KorSelkRestoreLinkBeforeRelease(KorAdapter* adapter) {
    if ((adapter->InitFlags & KOR_SELK_INIT_FLAG_RESET_LINK) == 0) {
        _KorSelkSetLoopbackMode(adapter, KOR_SELK_LOOPBACK_NONE);
        return;
    }
    KorDebugPrint(KOR_SELK_TRACE_RELEASE, "Resetting link before release\n");
    uint32_t capabilities = 0;
    KorGetLinkCapabilities(adapter, &capabilities);
    KOR_LINK_SETTINGS settings = adapter->LinkSettings;
    KorSelkAutoNegEnabled(settings) = 1;
    KorSelkAdvertisedSpeeds(settings) = capabilities != 0 ? capabilities : 0x80000000u;
    uint32_t fec = 0;
    if (KorGetFecMode(adapter, &fec) == KOR_SUCCESS) {
        KorSelkFecMode(settings) = fec;
    }
    KorResetLink(adapter, &settings, nullptr);
    KorDebugPrint(KOR_SELK_TRACE_RELEASE, "Link reset done.\n");
}

void _KorSelkInstallLinkOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetLinkState = _KorSelkGetLinkState;
    ops.GetLinkSettings = _KorSelkGetLinkSettings;
    ops.GetLinkCapabilities = _KorSelkGetLinkCapabilities;
    ops.GetMediaType = _KorSelkGetMediaType;
    ops.HasLinkChanged = _KorSelkHasLinkChanged;
    ops.ResetLink = _KorSelkResetLink;
    ops.SetLineLoopback = _KorSelkSetLineLoopback;
}
