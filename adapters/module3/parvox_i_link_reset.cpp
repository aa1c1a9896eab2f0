// The 10-gigabit link operations: the link reset (the settings checked against the link
// capabilities, the loopback mode applied, the link set up), the link state with the loopback
// mode found in the hardware, the stored link settings, the media type, physical layer, link
// capabilities and link modes, and the line loopback of tqa and tqb.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_tqk_phy_interface.h"
#include "private/parvox_i_txrx.h"
#include "shared/parvox_aci_phy.h"
#include "shared/parvox_tqb.h"
#include "shared/parvox_api.h"

namespace {

constexpr uint32_t kTraceLink = 0x2000;
constexpr uint32_t kNoLinkSpeed = 0xFFFFFFFF;
// Media types as the access layer answers them.
constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kMediaFiber = 1;
constexpr uint32_t kMediaQsfp = 2;
constexpr uint32_t kMediaSerdes = 3;
constexpr uint32_t kMediaDirectAttach = 6;
constexpr uint32_t kMediaUnknown = 0xFFFF;
// A fibre media type of the shared code that its own list does not name.
constexpr uint32_t kSharedMediaFiberOther = 6;
constexpr uint32_t kLineLoopbackRegister = 0x42B8;
constexpr uint32_t kLineLoopbackBit = 1u << 11;
constexpr uint32_t kLineLoopbackPhyDevice = 4;
constexpr uint16_t kLineLoopbackPhyBit = 0x4000;
// The link-capability bits the access layer answers: 10 and 100 Mb/s, 1 Gb/s, 10 Gb/s,
// 2.5 Gb/s and 5 Gb/s, each full duplex.
constexpr uint32_t kCapabilityLowSpeeds = PARVOX_LINK_SPEED_10_FULL | PARVOX_LINK_SPEED_100_FULL;
// The physical-layer value the shared code gives when it knows no layer.
constexpr uint64_t kPhysicalLayerNotKnown = 0xFFFE;
// The ResetLink refresh of the firmware's link information.
constexpr uint32_t kLinkInfoTries = 20;
constexpr uint32_t kLinkInfoRetryMs = 100;
constexpr uint32_t kTqaLinkSettleMs = 150;
// The PHY-abilities report mode the link modes of Tqk and Vqh are read with.
constexpr uint8_t kLinkModeReportMode = PARVOX_PHY_CAPS_DEFAULT;

// Runs `step` under the tools mailbox on the admin-command generations (whose shared code
// reaches the firmware through it), directly on the others; a mailbox that cannot be taken
// gives its status.
template <typename Step>
KOR_STATUS _UnderToolsAci(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, Step step) {
    if (!_KorParvoxIsAciGeneration(adapter->MacType)) {
        return step();
    }
    ToolsAciHold hold(handle);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    return step();
}

// The access layer's media type of the shared code's, with its trace.
uint32_t _KorParvoxMediaTypeOf(uint32_t shared) {
    switch (shared) {
    case PARVOX_MEDIA_FIBER:
    case PARVOX_MEDIA_FIBER_FIXED:
    case kSharedMediaFiberOther: KorDebugPrint(kTraceLink, "Media type is fiber.\n"); return kMediaFiber;
    case PARVOX_MEDIA_FIBER_QSFP: KorDebugPrint(kTraceLink, "Media type is QSFP.\n"); return kMediaQsfp;
    case PARVOX_MEDIA_COPPER: KorDebugPrint(kTraceLink, "Media type is copper.\n"); return kMediaCopper;
    case PARVOX_MEDIA_BACKPLANE: KorDebugPrint(kTraceLink, "Media type is SerDes.\n"); return kMediaSerdes;
    case PARVOX_MEDIA_DA: KorDebugPrint(kTraceLink, "Media type is Direct Attach.\n"); return kMediaDirectAttach;
    default: KorDebugPrint(kTraceLink, "Media type unknown.\n"); return kMediaUnknown;
    }
}

uint32_t _KorParvoxGetMediaType(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return kMediaUnknown;
    }
    // The admin-command generations ask the firmware, over the tools mailbox.
    uint32_t media = kMediaUnknown;
    (void)_UnderToolsAci(handle, adapter, [&] {
        media = _KorParvoxMediaTypeOf(parvox_get_media_type(&context->Hw));
        return KOR_SUCCESS;
    });
    return media;
}

// The access layer's speed bits of the shared code's link capabilities: the 10 and 100 Mb/s,
// 1 Gb/s, 2.5 Gb/s and 5 Gb/s bits as they stand, 10 Gb/s with the two bits beside it.
uint32_t _KorParvoxCapabilityBits(uint32_t speeds) {
    uint32_t result = speeds & kCapabilityLowSpeeds;
    result |= speeds & PARVOX_LINK_SPEED_1GB_FULL;
    result |= speeds & PARVOX_LINK_SPEED_2_5GB_FULL;
    if ((speeds & PARVOX_LINK_SPEED_10GB_FULL) != 0) {
        result |= PARVOX_LINK_SPEED_10GB_FULL;
        result |= speeds & (PARVOX_LINK_SPEED_2_5GB_FULL | PARVOX_LINK_SPEED_5GB_FULL);
    } else {
        result |= speeds & PARVOX_LINK_SPEED_5GB_FULL;
    }
    return result;
}

KOR_STATUS _KorParvoxGetLinkCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* speeds) {
    if (handle == nullptr || speeds == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _UnderToolsAci(handle, adapter, [&] {
        _KorParvoxInitAndIdentifyPhy(context);
        uint32_t shared = 0;
        bool autoneg = false;
        (void)parvox_get_link_capabilities(&context->Hw, &shared, &autoneg);
        *speeds = _KorParvoxCapabilityBits(shared);
        return KOR_SUCCESS;
    });
}

// Where the physical-layer bits the shared code keeps in its low half go in the access
// layer's 64-bit value.
struct PhysicalLayerMove {
    uint64_t from;
    uint64_t to;
};
constexpr PhysicalLayerMove kPhysicalLayerMoves[] = {
    {0x4000, 0x80000000}, {0x8000, 0x20000000}, {0x10000, 0x40000000}, {0x20000, 0x100000000}, {0x40000, 0x200000000},
};

uint64_t _KorParvoxMovePhysicalLayerBits(uint64_t shared) {
    uint64_t result = shared;
    for (const PhysicalLayerMove& move : kPhysicalLayerMoves) {
        result &= ~move.from;
    }
    for (const PhysicalLayerMove& move : kPhysicalLayerMoves) {
        if ((shared & move.from) != 0) {
            result |= move.to;
        }
    }
    return result;
}

KOR_STATUS _KorParvoxGetPhysicalLayerType(KOR_ADAPTER_HANDLE handle, uint64_t* layer) {
    if (layer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _UnderToolsAci(handle, adapter, [&] {
        const uint64_t shared = parvox_get_supported_physical_layer(&context->Hw);
        *layer = shared == kPhysicalLayerNotKnown ? 0 : _KorParvoxMovePhysicalLayerBits(shared);
        return KOR_SUCCESS;
    });
}

// ---- Link modes -------------------------------------------------------------------------------------
struct LinkMode {
    uint32_t code;
    const char* text;
};
constexpr LinkMode kLinkModesTqa[] = {
    {6, "XAUI 10gb No AN"}, {7, "CX4 10gb No AN"},
    {8, "KX/KX4 1gb/10gb"}, {9, "KX/KX4 1g/10g with Clause 37 1gb AN "},
    {10, "BX 1gb"},         {11, "BX 1gb with Clause 37 AN"},
    {12, "KX4 10gb No AN"}, {13, "KX 1gb"},
};
constexpr LinkMode kLinkModesTqb[] = {
    {6, "XAUI 10gb No AN"},
    {7, "CX4 10gb No AN"},
    {22, "SGMII KX 100mb/1gb"},
    {23, "SGMII SFI 100mb/1gb"},
    {24, "KX/BX 1gb"},
    {25, "KX/BX 1gb with Clause 37 AN"},
    {14, "SFI 1gb"},
    {15, "SFI 1gb with Clause 37 AN"},
    {16, "SFI 10gb Serial No Backplane AN"},
    {17, "KR 10gb Serial No Backplane AN"},
    {18, "XFI 10gb Serial No Backplane AN"},
    {19, "KR/KX4/KX 1gb/10gb No 1gb AN"},
    {20, "KR/KX4/KX with Clause 37 1gb AN"},
    {21, "KR/KX4/KX/SGMII 100mb/1gb/10gb"},
    {12, "KX4 10gb No AN"},
};
// Tqk and Vqh list at most one mode for each interface type of the firmware's PHY types.
constexpr size_t kMostLinkModes = std::max(std::size(kLinkModesTqa), std::size(kLinkModesTqb));

KOR_STATUS _KorParvoxGetLinkModeString(KOR_ADAPTER_HANDLE handle, uint32_t* codes, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t modeCodes[kMostLinkModes] = {};
    const char* modeNames[kMostLinkModes] = {};
    uint32_t n = 0;
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac == KOR_MAC_TYPE_PARVOX_TQA || mac == KOR_MAC_TYPE_PARVOX_TQB) {
        const bool tqa = mac == KOR_MAC_TYPE_PARVOX_TQA;
        const LinkMode* table = tqa ? kLinkModesTqa : kLinkModesTqb;
        n = (uint32_t)(tqa ? std::size(kLinkModesTqa) : std::size(kLinkModesTqb));
        for (uint32_t i = 0; i < n; ++i) {
            modeCodes[i] = table[i].code;
            modeNames[i] = table[i].text;
        }
    } else if (_KorParvoxIsAciGeneration(mac)) {
        const KOR_STATUS status = _UnderToolsAci(handle, adapter, [&] {
            parvox_aci_get_phy_caps_data abilities = {};
            if (parvox_aci_get_phy_caps(&context->Hw, false, kLinkModeReportMode, &abilities) != PARVOX_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get PHY capabilities\n");
                return KOR_AQ_COMMAND_FAILED;
            }
            n = _KorTqkInterfaceTypesOf(abilities.phy_type_low, modeCodes, modeNames, kMostLinkModes);
            return KOR_SUCCESS;
        });
        if (status != KOR_SUCCESS) {
            *count = 0;
            return status;
        }
    } else {
        *count = 0;
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    if (codes == nullptr || *count < n) {
        *count = n;
        return KOR_NOT_ENOUGH_SPACE;
    }
    for (uint32_t i = 0; i < n; ++i) {
        codes[i] = KorRegisterNameString(modeCodes[i], modeNames[i]);
    }
    *count = n;
    return KOR_SUCCESS;
}

// ---- Link settings, reset and state ----------------------------------------------------------------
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

// The end every link reset takes: the caller's link state filled when asked for, and the
// settling time of tqa.
KOR_STATUS _KorParvoxFinishLinkReset(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, void* state, KOR_STATUS status) {
    if (state != nullptr) {
        (void)KorGetLinkState(handle, static_cast<uint32_t*>(state));
    }
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA) {
        KorDelayMilliseconds(kTqaLinkSettleMs);
    }
    return status;
}

// Refreshes the firmware's link information of Tqk and Vqh, a few times over when the
// firmware does not answer at once.
KOR_STATUS _KorTqkRefreshLinkInformation(KOR_PARVOX_ADAPTER_INTERFACE* context) {
    for (uint32_t attempt = 0; attempt < kLinkInfoTries; ++attempt) {
        if (parvox_update_link_info(&context->Hw) == PARVOX_SUCCESS) {
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(kLinkInfoRetryMs);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to get updated link information\n");
    return KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS KorParvoxResetLink(KOR_ADAPTER_HANDLE handle, void* argument, void* state) {
    KorDebugPrint(kTraceLink, "Entering KorParvoxResetLink ....\n");
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_LINK_SETTINGS settings = {};
    if (argument != nullptr) {
        memcpy(&adapter->LinkSettings, argument, sizeof(adapter->LinkSettings));
        settings = adapter->LinkSettings;
        KorDebugPrint(kTraceLink, "KorParvoxResetLink - New specified settings:\n");
        KorDebugPrint(kTraceLink, " AutoNegEnabled               = %d\n", settings.Word1);
        KorDebugPrint(kTraceLink, " AutoNegAdvertisedFlowControl = 0x%X\n", settings.Word3);
        KorDebugPrint(kTraceLink, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", settings.Word2);
        KorDebugPrint(kTraceLink, " ForcedSpeedDuplex            = 0x%X\n", settings.Word4);
        KorDebugPrint(kTraceLink, " LoopbackMode                 = 0x%X\n", settings.Half5);
    } else {
        (void)KorGetLinkSettings(handle, &settings);
    }
    uint32_t speed = 0;
    if (settings.Half5 == KOR_PARVOX_LOOPBACK_NONE) {
        KorDebugPrint(kTraceLink, "KOR_LOOPBACK_MODE_NONE is set\n");
        uint32_t capabilities = 0;
        (void)KorGetLinkCapabilities(handle, &capabilities);
        if (settings.Word1 != 0) {
            KorDebugPrint(kTraceLink, "Autoneg link reset\n");
            speed = settings.Word2;
            if ((speed & ~capabilities) != 0) {
                KorDebugPrint(kTraceLink, "Unsupported autoneg speed settings 0x%X, adapter capabilities 0x%X\n", speed,
                              capabilities);
                return _KorParvoxFinishLinkReset(handle, adapter, state, KOR_INVALID_PARAMETER);
            }
        } else {
            if ((settings.Word4 & ~capabilities) != 0) {
                KorDebugPrint(kTraceLink, "Forcing an unsupported speed\n");
                return _KorParvoxFinishLinkReset(handle, adapter, state, KOR_INVALID_PARAMETER);
            }
            KorDebugPrint(kTraceLink, "Forced link reset\n");
            speed = settings.Word4;
        }
    }
    settings.Size = sizeof(settings);
    adapter->LinkSettings = settings;
    KOR_STATUS status = _KorParvoxSetLoopbackMode(handle, &adapter->LinkSettings);
    if (settings.Half5 == KOR_PARVOX_LOOPBACK_NONE) {
        KorDebugPrint(kTraceLink, "Calling parvox_setup_link\n");
        (void)parvox_setup_link(&context->Hw, speed, false);
    }
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQB && settings.Half5 == KOR_PARVOX_LOOPBACK_TRANSCEIVER) {
        (void)parvox_reset_pipeline_tqb(&context->Hw);
    } else if (_KorParvoxIsAciGeneration(adapter->MacType)) {
        const KOR_STATUS refreshed = _KorTqkRefreshLinkInformation(context);
        if (status == KOR_SUCCESS) {
            status = refreshed;
        }
    }
    return _KorParvoxFinishLinkReset(handle, adapter, state, status);
}

KOR_STATUS KorParvoxGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* state) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (state == nullptr || !_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_SUCCESS;
    }
    KOR_LINK_STATE* record = reinterpret_cast<KOR_LINK_STATE*>(state);
    *record = {};
    record->Size = sizeof(KOR_LINK_STATE);
    KorDebugPrint(kTraceLink, "Checking for loopback mode\n");
    uint32_t mode = 0;
    if (_KorParvoxGetLoopbackMode(handle, &mode) == KOR_SUCCESS) {
        record->Loopback = mode;
    }
    KorDebugPrint(kTraceLink, "No loopback mode. reading the LINKS register 0x42A4.\n");
    parvox_hw* hw = &context->Hw;
    _KorParvoxInitAndIdentifyPhy(context);
    uint32_t speed = 0;
    bool up = false;
    (void)parvox_check_link(hw, &speed, &up, false);
    const bool tqfx = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQF_X;
    if (!up && hw->phy.multispeed_fiber != 0) {
        // A module of several speeds finds its link by a new set-up.
        (void)KorResetLink(handle, nullptr, nullptr);
        uint32_t again = 0;
        bool upAgain = false;
        (void)parvox_check_link(hw, &again, &upAgain, false);
        if (tqfx && upAgain) {
            up = true;
            speed = again;
        }
    }
    if (tqfx && hw->phy.type == PARVOX_PHY_EXT_COPPER_TQF &&
        (hw->phy.internal_link_status & PARVOX_PHY_INTERNAL_LINK_SET_UP) == 0) {
        (void)parvox_handle_link_alarm(hw);
        (void)parvox_check_link(hw, &speed, &up, true);
    }
    if (!up) {
        KorDebugPrint(kTraceLink, "No Link according to bit 30 of LINKS register.\n");
    } else {
        KorDebugPrint(kTraceLink, "Links up bit Bit 30 indicates adapter has link.\n");
        record->LinkUp = 1;
        record->MediaPresent = 1;  // full duplex
        if (const char* text = _KorParvoxLinkSpeedText(speed)) {
            KorDebugPrint(kTraceLink, "%s", text);
            record->Speed = speed;
        }
    }
    record->FlowControl = hw->fc.current_mode;
    record->MediaType = KorGetMediaType(handle);
    KorDebugPrint(kTraceLink, "KorParvoxGetLinkState: returning(%08X)\n", KOR_SUCCESS);
    KorDebugPrint(kTraceLink, " LinkEstablished = %d\n", record->LinkUp);
    KorDebugPrint(kTraceLink, " LinkSpeedDuplex = 0x%x\n", record->Speed);
    KorDebugPrint(kTraceLink, " MediaType       = %d\n", record->MediaType);
    KorDebugPrint(kTraceLink, " LoopbackMode    = 0x%x\n", record->Loopback);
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

void _KorParvoxInitAndIdentifyPhy(KOR_PARVOX_ADAPTER_INTERFACE* context) {
    parvox_hw* hw = &context->Hw;
    if (hw->phy.ops.init != nullptr) {
        (void)hw->phy.ops.init(hw);
    }
    (void)parvox_identify_phy(hw);
}

void _KorParvoxInstallLinkOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    ops.GetMediaType = _KorParvoxGetMediaType;
    ops.GetPhysicalLayerType = _KorParvoxGetPhysicalLayerType;
    ops.GetLinkCapabilities = _KorParvoxGetLinkCapabilities;
    ops.GetLinkModeString = _KorParvoxGetLinkModeString;
    ops.GetLinkSettings = _KorParvoxGetLinkSettings;
    ops.ResetLink = KorParvoxResetLink;
    ops.ResetAdapter = _KorParvoxResetAdapter;
    ops.GetLinkState = _KorParvoxIsAciGeneration(mac) ? _KorTqkGetLinkStateWithLoopback : KorParvoxGetLinkState;
    if (mac == KOR_MAC_TYPE_PARVOX_TQA || mac == KOR_MAC_TYPE_PARVOX_TQB) {
        ops.SetLineLoopback = _KorParvoxSetLineLoopback;
    }
}
