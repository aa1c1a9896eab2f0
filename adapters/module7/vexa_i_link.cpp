// Link state, capabilities, the link reset with its lenient and strict PHY-type handling,
// MAC loopback, FEC and the PHY facts of the 100-gigabit module.
#include "vexa_i_link.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "shared/vexa_device.h"
#include "shared/vexa_link_override.h"
#include "shared/vexa_phy.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;

// One row per speed flag: the PHY-type bits (inclusive ranges; first > last: none) of each mask.
struct SpeedRow {
    uint32_t flag;
    uint8_t lowFirst, lowLast;
    uint8_t highFirst, highLast;
};
constexpr uint8_t kNone = 0xFF;
constexpr SpeedRow kSpeedTable[] = {
    {KOR_SPEED_10M, kNone, 0, kNone, 0}, {KOR_SPEED_100M, 0, 1, kNone, 0},  {KOR_SPEED_1G, 2, 6, kNone, 0},
    {KOR_SPEED_2_5G, 7, 9, kNone, 0},    {KOR_SPEED_5G, 10, 11, kNone, 0},  {KOR_SPEED_10G, 12, 18, kNone, 0},
    {KOR_SPEED_20G, kNone, 0, kNone, 0}, {KOR_SPEED_25G, 19, 29, kNone, 0}, {KOR_SPEED_40G, 30, 35, kNone, 0},
    {KOR_SPEED_50G, 36, 50, kNone, 0},   {KOR_SPEED_100G, 51, 63, 0, 4},    {KOR_SPEED_200G, kNone, 0, 5, 14},
};
// Speed flags in the order of the link-speed codes (bit n of link_speed, field value n).
constexpr uint32_t kSpeedByCode[] = {KOR_SPEED_10M, KOR_SPEED_100M, KOR_SPEED_1G,   KOR_SPEED_2_5G,
                                     KOR_SPEED_5G,  KOR_SPEED_10G,  KOR_SPEED_20G,  KOR_SPEED_25G,
                                     KOR_SPEED_40G, KOR_SPEED_50G,  KOR_SPEED_100G, KOR_SPEED_200G};
constexpr uint32_t kSpeedCodes = sizeof(kSpeedByCode) / sizeof(kSpeedByCode[0]);

constexpr uint16_t kCopperOnly[] = {0x124E, 0x124F, 0x1594, 0x1595, 0x159C, 0x159D,
                                    0x188D, 0x188E, 0x1893, 0x1894, 0x1899, 0x189A};
constexpr uint16_t kNo100M[] = {0x124E, 0x188D, 0x1893, 0x1899};
constexpr uint16_t kBackplane[] = {0x124C, 0x12D1, 0x12D5, 0x12DC, 0x1591, 0x1599, 0x188A, 0x1890, 0x1897, 0x579C};

template <size_t N>
bool _KorVexaListed(const uint16_t (&list)[N], uint16_t id) {
    for (uint16_t entry : list) {
        if (entry == id) {
            return true;
        }
    }
    return false;
}

uint64_t _KorVexaBitRange(uint8_t first, uint8_t last) {
    if (first == kNone) {
        return 0;
    }
    const uint64_t upper = last >= 63 ? ~0ull : ((1ull << (last + 1)) - 1);
    return upper & ~((1ull << first) - 1);
}

// Caps byte 16 bit 7: FEC auto; caps byte 34: the FEC options.
constexpr uint32_t kCapsByte = 16;
constexpr uint32_t kFecOptionsByte = 34;
constexpr uint32_t kComplianceByte = 35;
constexpr uint8_t kCapsFecAuto = 0x80;
constexpr uint8_t kUnsupportedModule = 0x80;  // link information byte 4 (module status)
constexpr uint32_t kLinkRefreshTries = 20;
constexpr uint32_t kLinkRefreshDelayMs = 100;
constexpr uint32_t kLinkStateSize = sizeof(KOR_LINK_STATE);

// The access layer's settings record by the names of its fields.
uint32_t _KorVexaAutoNeg(const KOR_LINK_SETTINGS& s) { return s.Word1; }
uint32_t _KorVexaAdvertised(const KOR_LINK_SETTINGS& s) { return s.Word2; }
uint32_t _KorVexaForced(const KOR_LINK_SETTINGS& s) { return s.Word4; }
uint32_t _KorVexaLoopback(const KOR_LINK_SETTINGS& s) { return (uint32_t)s.Half5 | (uint32_t)s.Half6 << 16; }

// PHY capabilities of the port into a 560-byte buffer the caller frees; the send result.
int _KorVexaQueryPhyCaps(KOR_VEXA_ADAPTER_INTERFACE* context, uint16_t mode, uint8_t** caps) {
    *caps = nullptr;
    if (context->Hw.port_info == nullptr) {
        return VEXA_ERR_PARAM;
    }
    *caps = static_cast<uint8_t*>(KOR_ALLOCATE(VEXA_PHY_CAPS_SIZE));
    if (*caps == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(*caps, 0, VEXA_PHY_CAPS_SIZE);
    return vexa_aq_get_phy_caps(context->Hw.port_info, false, mode, *caps, nullptr);
}

uint16_t _KorVexaReportMode(bool mode4) { return mode4 ? VEXA_PHY_REPORT_DEFAULT : VEXA_PHY_REPORT_MEDIA; }

// Mode-4 test and the capability read every FEC operation starts with.
KOR_STATUS _KorVexaFecCaps(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, const char* who,
                           uint8_t** caps) {
    *caps = nullptr;
    bool mode4 = false;
    KOR_STATUS status = _KorIsMode4ReportingModeSupported(handle, &mode4);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to test whether Mode 4 (Report Default capabilities) is supported\n");
        return status;
    }
    if (_KorVexaQueryPhyCaps(context, _KorVexaReportMode(mode4), caps) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "%s: ERROR: Failed to get PHY capabilities\n", who);
        KOR_FREE(*caps);
        *caps = nullptr;
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaCheckLenientArgs(KOR_ADAPTER_HANDLE handle, const void* a, const void* b, const void* c) {
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid handle as input parameter\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (a == nullptr || b == nullptr || c == nullptr) {
        KorDebugPrint(kError, "ERROR: Null pointer as input parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

}  // namespace

// ---- Pure mappings ----------------------------------------------------------------------------

uint32_t _KorVexaDecodeLinkSpeed(uint32_t linkSpeed) {
    for (uint32_t code = 0; code < kSpeedCodes; ++code) {
        if (linkSpeed == (1u << code)) {
            return kSpeedByCode[code];
        }
    }
    return 0;
}

uint32_t _KorVexaDecodeMacSpeedField(uint32_t field) { return field < kSpeedCodes ? kSpeedByCode[field] : 0; }

void _KorVexaGetPhyTypesFromSpeeds(uint32_t speeds, uint64_t* low, uint64_t* high) {
    uint64_t l = 0;
    uint64_t h = 0;
    if ((speeds & KOR_SPEED_100M_HALF) != 0) {
        speeds |= KOR_SPEED_100M;
    }
    for (const SpeedRow& row : kSpeedTable) {
        if ((speeds & row.flag) != 0) {
            l |= _KorVexaBitRange(row.lowFirst, row.lowLast);
            h |= _KorVexaBitRange(row.highFirst, row.highLast);
        }
    }
    *low = l;
    *high = h;
}

uint32_t _KorVexaGetSpeedsFromPhyTypes(uint64_t low, uint64_t high) {
    uint32_t speeds = 0;
    for (const SpeedRow& row : kSpeedTable) {
        if ((low & _KorVexaBitRange(row.lowFirst, row.lowLast)) != 0 ||
            (high & _KorVexaBitRange(row.highFirst, row.highLast)) != 0) {
            speeds |= row.flag;
        }
    }
    return speeds;
}

bool _KorVexaIsCopperOnlyPhy(uint16_t deviceId) { return _KorVexaListed(kCopperOnly, deviceId); }

uint32_t _KorVexaMaskSpeedsForDevice(uint16_t deviceId, uint32_t speeds) {
    if (_KorVexaListed(kNo100M, deviceId)) {
        KorDebugPrint(kTrace, "Masking 100Mb link speed\n");
        speeds &= ~KOR_SPEED_100M;
    }
    if (_KorVexaIsCopperOnlyPhy(deviceId)) {
        KorDebugPrint(kTrace, "PHY is copper-only. Skipping speed masking.\n");
        return speeds;
    }
    if ((speeds & (KOR_SPEED_100G | KOR_SPEED_200G)) != 0) {
        KorDebugPrint(kTrace, "Masking speeds lower than 25G\n");
        return speeds & ~0xCA8u;
    }
    KorDebugPrint(kTrace, "Masking speeds lower than 1G\n");
    return speeds & ~KOR_SPEED_100M;
}

KOR_STATUS _KorVexaMaskMinSupportedSpeeds(KOR_ADAPTER_HANDLE handle, uint32_t* flags) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (flags == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *flags = _KorVexaMaskSpeedsForDevice(context->Hw.device_id, *flags);
    return KOR_SUCCESS;
}

uint32_t _KorVexaFecCapabilitiesFromPhyCaps(const uint8_t* caps) {
    const uint8_t options = caps[kFecOptionsByte];
    uint32_t flags = KOR_FEC_NONE;
    if ((options & 0x81) != 0) {
        flags |= KOR_FEC_NONE | KOR_FEC_BASE_R;
    }
    if ((options & 0x40) != 0) {
        flags |= KOR_FEC_RS;
    }
    return flags;
}

uint32_t _KorVexaFecModeFromPhyCaps(const uint8_t* caps) {
    const uint8_t options = caps[kFecOptionsByte];
    if ((caps[kCapsByte] & kCapsFecAuto) != 0) {
        return KOR_FEC_AUTO;
    }
    if ((options & 0x0A) != 0) {
        return KOR_FEC_BASE_R;
    }
    if ((options & 0x14) != 0) {
        return KOR_FEC_RS;
    }
    return KOR_FEC_NONE;
}

void _KorVexaFecConfigFromPhyCaps(const uint8_t* caps, uint32_t flags, vexa_aqc_set_phy_cfg_data* cfg) {
    memset(cfg, 0, sizeof(*cfg));
    cfg->phy_type_low = vexa_le64(caps);
    cfg->phy_type_high = vexa_le64(caps + 8);
    cfg->caps = caps[kCapsByte];
    cfg->eee_cap = vexa_le16(caps + 18);
    cfg->link_fec_opt = (uint8_t)(caps[kFecOptionsByte] & 0xE1);
    const bool both = (flags & KOR_FEC_BASE_R) != 0 && (flags & KOR_FEC_RS) != 0;
    if ((flags & KOR_FEC_AUTO) != 0 || both) {
        cfg->caps |= kCapsFecAuto;
    } else if ((flags & KOR_FEC_BASE_R) != 0) {
        cfg->link_fec_opt |= 0x0A;
    } else if ((flags & KOR_FEC_RS) != 0) {
        cfg->link_fec_opt |= 0x14;
    }
}

bool _KorVexaPhyTypesMeetCapabilities(uint64_t low, uint64_t high, uint64_t capsLow, uint64_t capsHigh) {
    return (low & capsLow) != 0 || (high & capsHigh) != 0;
}

uint32_t _KorVexaExternalPhyTypeFromPart(uint8_t partNumber) {
    switch (partNumber) {
    case 0x32:
    case 0x3B: return 2;
    case 0x31: return 1;
    case 0x2F: return 3;
    default: return 0;
    }
}

// ---- Firmware facts ---------------------------------------------------------------------------

KOR_STATUS _KorIsMode4ReportingModeSupported(KOR_ADAPTER_HANDLE handle, bool* supported) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || supported == nullptr) {
        return context == nullptr ? KOR_INVALID_ADAPTER_HANDLE : KOR_INVALID_PARAMETER;
    }
    char text[KOR_VEXA_FW_VERSION_TEXT_SIZE] = {};
    const KOR_STATUS status = _KorVexaGetFirmwareVersion(handle, text);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Could not get FW version.");
        return status;
    }
    const uint8_t* api = context->Hw.api_version;
    *supported = api[1] > 1 || (api[1] == 1 && (api[2] > 7 || (api[2] == 7 && api[3] > 2)));
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetLenientMode(KOR_ADAPTER_HANDLE handle, bool* lenient) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || lenient == nullptr) {
        return context == nullptr ? KOR_INVALID_ADAPTER_HANDLE : KOR_INVALID_PARAMETER;
    }
    *lenient = false;
    if (!vexa_fw_supports_link_override(&context->Hw)) {
        return KOR_SUCCESS;
    }
    uint8_t* caps = nullptr;
    const int result = _KorVexaQueryPhyCaps(context, VEXA_PHY_REPORT_MEDIA, &caps);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Error getting lenient mode: %d\n", result);
        KOR_FREE(caps);
        return KOR_AQ_COMMAND_FAILED;
    }
    *lenient = (caps[kComplianceByte] & 0x1) == 0;
    KOR_FREE(caps);
    return KOR_SUCCESS;
}

// ---- Link state and capabilities --------------------------------------------------------------

KOR_STATUS _KorVexaGetLinkCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* flags) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (flags == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (context->Hw.default_device != 0) {
        *flags = KOR_VEXA_DEFAULT_DEVICE_SPEEDS;
        return KOR_SUCCESS;
    }
    uint8_t* caps = nullptr;
    if (_KorVexaQueryPhyCaps(context, VEXA_PHY_REPORT_MEDIA, &caps) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Couldn't get PHY capabilities.\n");
        KOR_FREE(caps);
        return KOR_AQ_COMMAND_FAILED;
    }
    *flags = _KorVexaGetSpeedsFromPhyTypes(vexa_le64(caps), vexa_le64(caps + 8));
    _KorVexaMaskMinSupportedSpeeds(handle, flags);
    KorDebugPrint(kTrace, "Returned Phy Abilities:\n");
    KorDebugPrint(kTrace, "phy_type_low 0x%llX phy_type_high 0x%llX caps 0x%X fec 0x%X\n",
                  (unsigned long long)vexa_le64(caps), (unsigned long long)vexa_le64(caps + 8), caps[kCapsByte],
                  caps[kFecOptionsByte]);
    KOR_FREE(caps);
    return KOR_SUCCESS;
}

bool _KorVexaGetLinkStatus(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->Hw.port_info == nullptr) {
        return false;
    }
    bool up = false;
    const int result = vexa_get_link_status(context->Hw.port_info, &up);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Cannot read link from shared code: %d\n", result);
        return false;
    }
    if (context->Hw.default_device != 0 && !up) {
        KorDebugPrint(kTrace,
                      "Link not detected, but as FPGA has been detected, forcing link UP state as workaround\n");
        up = true;
    }
    return up;
}

KOR_STATUS _KorVexaGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* record) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_LINK_STATE* state = reinterpret_cast<KOR_LINK_STATE*>(record);
    memset(state, 0, sizeof(*state));
    const uint32_t mode = _KorVexaGetFlashAccessMode(handle);
    if (mode == 4 || mode == 5) {
        KorDebugPrint(kTrace, "Link state is not accessible in blank flash mode.\n");
        return KOR_SUCCESS;
    }
    state->Size = kLinkStateSize;
    if (adapter->InitFlags == 0) {
        const bool mac3 = context->Hw.mac_type == VEXA_MAC_3;
        const uint32_t value = _KorVexaReadOr(adapter, mac3 ? VEXA_REG_MAC_LINK_MAC3 : VEXA_REG_MAC_LINK, 0);
        state->LinkUp = (uint8_t)((value >> (mac3 ? 12 : 30)) & 1);
        state->MediaPresent = state->LinkUp;
        state->Speed = _KorVexaDecodeMacSpeedField(mac3 ? (value >> 8) & 0xF : (value >> 26) & 0xF);
        return KOR_SUCCESS;
    }
    if (_KorVexaIsInRecoveryMode(handle) || context->Hw.port_info == nullptr) {
        return KOR_SUCCESS;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    vexa_port_info* pi = context->Hw.port_info;
    bool up = false;
    pi->get_link_info = 1;
    if (vexa_get_link_status(pi, &up) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Couldn't get link info.\n");
        _KorVexaReleaseToolsAq(handle);
        return KOR_AQ_COMMAND_FAILED;
    }
    state->MediaPresent = (uint8_t)((pi->link_info.link_info & VEXA_MEDIA_AVAILABLE) != 0);
    state->LinkUp = (uint8_t)_KorVexaGetLinkStatus(handle);
    if (vexa_aq_get_link_info(pi, true, nullptr) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Couldn't get link info.\n");
    }
    KorDebugPrint(kTrace, "link_info 0x%X an_info 0x%X link_speed 0x%X\n", pi->link_info.link_info,
                  pi->link_info.an_info, pi->link_info.link_speed);
    state->Speed = _KorVexaDecodeLinkSpeed(pi->link_info.link_speed);
    state->MediaType = _KorVexaGetMediaType(handle);
    const uint8_t pause = pi->link_info.an_info & 0x60;
    state->FlowControl = pause == 0x60 ? 3 : (pause == 0x20 ? 2 : (pause == 0x40 ? 1 : 0));
    if (context->LoopbackMode == 1) {
        state->LinkUp = 1;
        state->Speed = KOR_SPEED_100G;
        state->FlowControl = 3;
        state->Loopback = 1;
    }
    _KorVexaReleaseToolsAq(handle);
    KorDebugPrint(kTrace, "Link status: %s, speed: 0x%X, loopback: 0x%X\n", state->LinkUp ? "up" : "down", state->Speed,
                  state->Loopback);
    return KOR_SUCCESS;
}

bool _KorVexaHasLinkChanged(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->Hw.tools_q_in_csr != 0 || context->Hw.mac_type == VEXA_MAC_1) {
        return false;
    }
    bool changed = false;
    vexa_aq_desc desc = {};
    while (_KorVexaReceiveControlQEvent(handle, 1, &desc, sizeof(desc), nullptr, 0, nullptr) == KOR_SUCCESS) {
        changed = changed || desc.opcode == VEXA_AQC_GET_LINK_INFO;
    }
    return changed;
}

// ---- Loopback ---------------------------------------------------------------------------------

KOR_STATUS _KorVexaSetMacLoopback(KOR_ADAPTER_HANDLE handle, bool enable) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kError, "Adapter handle is not valid: %p\n", handle);
        return KOR_INVALID_PARAMETER;
    }
    const int result = vexa_aq_set_mac_loopback(&context->Hw, enable);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Cannot set MAC loopback - AQ command failed: %s (%s)\n", _KorVexaGetStatusString(result),
                      _KorVexaGetAqErrorString(context->Hw.adminq.last_fw_status));
        return KOR_AQ_COMMAND_FAILED;
    }
    KorDebugPrint(kTrace, "MAC Loopback successfully set to %s\n", enable ? "enabled" : "disabled");
    return KOR_SUCCESS;
}

bool _KorVexaSetLoopbackMode(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return false;
    }
    if (mode == context->LoopbackMode) {
        return true;
    }
    bool ok = false;
    if (mode == 1) {
        ok = _KorVexaSetMacLoopback(handle, true) == KOR_SUCCESS;
    } else if (mode == 0 && context->LoopbackMode == 1) {
        ok = _KorVexaSetMacLoopback(handle, false) == KOR_SUCCESS;
    }
    if (ok) {
        context->LoopbackMode = mode;
    }
    return ok;
}

// ---- Link reset -------------------------------------------------------------------------------
namespace {

KOR_STATUS _KorVexaConfigureLenientAndStrictPhyTypes(KOR_ADAPTER_HANDLE handle, const KOR_LINK_SETTINGS* settings,
                                                     vexa_aqc_set_phy_cfg_data* cfg, const uint8_t* caps,
                                                     bool lenient) {
    KOR_STATUS status = _KorVexaCheckLenientArgs(handle, settings, cfg, caps);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (_KorVexaAutoNeg(*settings) != 0) {
        KorDebugPrint(kTrace, "Auto negotiation is enabled - nothing to do\n");
        return KOR_SUCCESS;
    }
    if (_KorVexaPhyTypesMeetCapabilities(cfg->phy_type_low, cfg->phy_type_high, vexa_le64(caps), vexa_le64(caps + 8))) {
        return KOR_SUCCESS;
    }
    uint8_t* report = nullptr;
    const int result = _KorVexaQueryPhyCaps(_KorVexaGetContext(handle),
                                            lenient ? VEXA_PHY_REPORT_NO_MEDIA : VEXA_PHY_REPORT_MEDIA, &report);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Cannot get PHY capabilities: %d\n", result);
        KOR_FREE(report);
        return KOR_AQ_COMMAND_FAILED;
    }
    cfg->phy_type_low &= vexa_le64(report);
    cfg->phy_type_high &= vexa_le64(report + 8);
    KOR_FREE(report);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaConfigureLenientPhyTypes(KOR_ADAPTER_HANDLE handle, const KOR_LINK_SETTINGS* settings,
                                            vexa_aqc_set_phy_cfg_data* cfg, const uint8_t* caps, bool lenient) {
    KOR_STATUS status = _KorVexaCheckLenientArgs(handle, settings, cfg, caps);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (!lenient) {
        KorDebugPrint(kTrace, "Configuring PHY types based on media capabilities\n");
        cfg->phy_type_low &= vexa_le64(caps);
        cfg->phy_type_high &= vexa_le64(caps + 8);
        return KOR_SUCCESS;
    }
    const bool autoneg = _KorVexaAutoNeg(*settings) != 0;
    if (autoneg) {
        vexa_link_default_override override = {};
        if (vexa_read_link_override(&override, context->Hw.port_info) != VEXA_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Failed to get link default override\n");
            return KOR_SUCCESS;
        }
        if ((override.options & 0x08) == 0) {
            return KOR_SUCCESS;
        }
    } else if (_KorVexaPhyTypesMeetCapabilities(cfg->phy_type_low, cfg->phy_type_high, vexa_le64(caps),
                                                vexa_le64(caps + 8))) {
        return KOR_SUCCESS;
    }
    uint8_t* report = nullptr;
    const int result = _KorVexaQueryPhyCaps(context, VEXA_PHY_REPORT_NO_MEDIA, &report);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Cannot get PHY capabilities: %d\n", result);
        KOR_FREE(report);
        return KOR_AQ_COMMAND_FAILED;
    }
    if (autoneg) {
        cfg->phy_type_low = vexa_le64(report);
        cfg->phy_type_high = vexa_le64(report + 8);
    } else {
        cfg->phy_type_low &= vexa_le64(report);
        cfg->phy_type_high &= vexa_le64(report + 8);
    }
    KOR_FREE(report);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaResetLinkWith(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context,
                                 const KOR_LINK_SETTINGS& settings, KOR_LINK_STATE* out, uint8_t* caps) {
    uint32_t capabilities = 0;
    KOR_STATUS status = _KorVexaGetLinkCapabilities(handle, &capabilities);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to get link capabilities\n");
        return status;
    }
    bool mode4 = false;
    if ((status = _KorIsMode4ReportingModeSupported(handle, &mode4)) != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to test whether Mode 4 (Report Default capabilities) is supported\n");
        return status;
    }
    bool lenient = false;
    if ((status = _KorVexaGetLenientMode(handle, &lenient)) != KOR_SUCCESS) {
        KorDebugPrint(kError, "Could not get lenient mode: 0x%X\n", status);
        return status;
    }
    vexa_port_info* pi = context->Hw.port_info;
    int result = vexa_aq_get_phy_caps(pi, false, _KorVexaReportMode(mode4), caps, nullptr);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Cannot get PHY capabilities: %d\n", result);
        return KOR_AQ_COMMAND_FAILED;
    }
    vexa_aqc_set_phy_cfg_data cfg;
    vexa_copy_phy_caps_to_cfg(pi, caps, &cfg);
    const bool autoneg = _KorVexaAutoNeg(settings) != 0;
    const uint32_t requested = autoneg ? _KorVexaAdvertised(settings) : _KorVexaForced(settings);
    KorDebugPrint(kTrace, autoneg ? "Autoneg link reset\n" : "Forced link reset\n");
    if ((requested & ~KOR_SPEED_ALL_CAPABILITIES & ~capabilities) != 0) {
        KorDebugPrint(kTrace, autoneg ? "AutoNeg an unsupported speed\n" : "Forcing (AutoNeg) an unsupported speed\n");
    }
    if ((result = vexa_update_link_info(pi)) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Could not get link info: %d\n", result);
        return KOR_AQ_COMMAND_FAILED;
    }
    cfg.caps |= 0x28;
    const uint64_t capsLow = vexa_le64(caps);
    const uint64_t capsHigh = vexa_le64(caps + 8);
    const uint32_t loopback = _KorVexaLoopback(settings);
    if (mode4) {
        _KorVexaGetPhyTypesFromSpeeds(requested, &cfg.phy_type_low, &cfg.phy_type_high);
        if ((status = _KorVexaConfigureLenientAndStrictPhyTypes(handle, &settings, &cfg, caps, lenient)) !=
            KOR_SUCCESS) {
            KorDebugPrint(kError, "Could not configure lenient and strict mode: 0x%X\n", status);
            return status;
        }
        if ((pi->link_info.ext_info & kUnsupportedModule) != 0) {
            KorDebugPrint(kError, lenient ? "An unsupported module type was detected. Refer to the Ostra(R) Ethernet "
                                            "Adapters and Devices User Guide for a list of supported modules.\n"
                                          : "Rx/Tx disabled on this device because an unsupported module type was "
                                            "detected. Refer to the Ostra(R) Ethernet Adapters and Devices User "
                                            "Guide for a list of supported modules.\n");
        }
        cfg.phy_type_low &= capsLow;
        cfg.phy_type_high &= capsHigh;
    } else {
        if ((requested & KOR_SPEED_ALL_CAPABILITIES) != 0 || loopback == 1) {
            cfg.phy_type_low = capsLow;
            cfg.phy_type_high = capsHigh;
        } else {
            _KorVexaGetPhyTypesFromSpeeds(requested, &cfg.phy_type_low, &cfg.phy_type_high);
            if (!lenient) {
                cfg.phy_type_low &= capsLow;
                cfg.phy_type_high &= capsHigh;
            }
        }
        if ((status = _KorVexaConfigureLenientPhyTypes(handle, &settings, &cfg, caps, lenient)) != KOR_SUCCESS) {
            KorDebugPrint(kError, "Could not configure lenient mode: 0x%X\n", status);
            return status;
        }
    }
    if (!_KorVexaSetLoopbackMode(handle, loopback)) {
        KorDebugPrint(kError, "ERROR: Failed to set Loopback mode = 0x%X\n", loopback);
        return KOR_AQ_COMMAND_FAILED;
    }
    if ((pi->link_info.link_info & VEXA_MEDIA_AVAILABLE) != 0) {
        if (cfg.phy_type_low == 0 && cfg.phy_type_high == 0) {
            KorDebugPrint(kError, "ERROR: The selected speed is not supported by the current media.\n");
            return KOR_PHY_MODE_NOT_SUPPORTED;
        }
        if ((result = vexa_aq_set_phy_cfg(&context->Hw, pi, &cfg)) != VEXA_SUCCESS) {
            KorDebugPrint(kError, "Cannot set PHY configuration: %d\n", result);
            return KOR_AQ_COMMAND_FAILED;
        }
        if ((result = vexa_aq_restart_autoneg(pi, true)) != VEXA_SUCCESS) {
            KorDebugPrint(kError, "Could not restart the link, error: 0x%X\n", (uint32_t)result);
            return KOR_AQ_COMMAND_FAILED;
        }
    }
    result = VEXA_ERR_AQ_ERROR;
    for (uint32_t attempt = 0; attempt < kLinkRefreshTries && result != VEXA_SUCCESS; ++attempt) {
        if (attempt != 0) {
            KorDelayMilliseconds(kLinkRefreshDelayMs);
        }
        result = vexa_update_link_info(pi);
    }
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Failed to get the updated link info: %s\n", _KorVexaGetStatusString(result));
        return KOR_AQ_COMMAND_FAILED;
    }
    KOR_LINK_STATE state = {};
    if ((status = KorGetLinkState(handle, &state.Size)) != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to get link state after link reset\n");
        return status;
    }
    if (out != nullptr) {
        *out = state;
    }
    if (state.LinkUp == 0) {
        KorDebugPrint(kError, "Resetting the link has been finished with success, but there is no link\n");
        return KOR_ADAPTER_HAS_NO_LINK;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaResetLink(KOR_ADAPTER_HANDLE handle, void* settingsIn, void* stateOut) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->Hw.port_info == nullptr) {
        KorDebugPrint(kError, "Adapter handle is invalid\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_LINK_SETTINGS settings = {};
    if (settingsIn != nullptr) {
        settings = *static_cast<const KOR_LINK_SETTINGS*>(settingsIn);
    } else {
        const KOR_STATUS status = KorGetLinkSettings(handle, &settings);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Failed to get link settings\n");
            return status;
        }
    }
    uint8_t* caps = static_cast<uint8_t*>(KOR_ALLOCATE(VEXA_PHY_CAPS_SIZE));
    if (caps == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(caps, 0, VEXA_PHY_CAPS_SIZE);
    const KOR_STATUS status =
        _KorVexaResetLinkWith(handle, context, settings, static_cast<KOR_LINK_STATE*>(stateOut), caps);
    KOR_FREE(caps);
    return status;
}

// ---- FEC --------------------------------------------------------------------------------------

namespace {
// One FEC answer decoded from the capabilities the FEC operations read.
KOR_STATUS _KorVexaReadFecAnswer(KOR_ADAPTER_HANDLE handle, uint32_t* out, const char* who,
                                 uint32_t (*decode)(const uint8_t* caps)) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || out == nullptr) {
        return context == nullptr ? KOR_INVALID_ADAPTER_HANDLE : KOR_INVALID_PARAMETER;
    }
    uint8_t* caps = nullptr;
    const KOR_STATUS status = _KorVexaFecCaps(handle, context, who, &caps);
    if (status == KOR_SUCCESS) {
        *out = decode(caps);
    }
    KOR_FREE(caps);
    return status;
}
}  // namespace

KOR_STATUS _KorVexaGetFecCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* flags) {
    return _KorVexaReadFecAnswer(handle, flags, __func__, _KorVexaFecCapabilitiesFromPhyCaps);
}

KOR_STATUS _KorVexaGetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode) {
    return _KorVexaReadFecAnswer(handle, mode, __func__, _KorVexaFecModeFromPhyCaps);
}

KOR_STATUS _KorVexaSetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t flags) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint8_t* caps = nullptr;
    KOR_STATUS status = _KorVexaFecCaps(handle, context, __func__, &caps);
    if (status != KOR_SUCCESS) {
        return status;
    }
    vexa_aqc_set_phy_cfg_data cfg;
    _KorVexaFecConfigFromPhyCaps(caps, flags, &cfg);
    KOR_FREE(caps);
    context->FecFlags = flags;
    const int result = vexa_aq_set_phy_cfg(&context->Hw, context->Hw.port_info, &cfg);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Cannot set PHY configuration: %d\n", result);
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

// ---- PHY facts --------------------------------------------------------------------------------

uint32_t _KorVexaGetExternalPhyType(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return 0;
    }
    return _KorVexaExternalPhyTypeFromPart(_KorGetAdapterFromHandle(handle)->ExternalPhyNodePartNumber);
}

bool _KorVexaIsPhyFwUpdatePossible(KOR_ADAPTER_HANDLE handle) {
    if (KorGetPhyType(handle) == 0) {
        KorDebugPrint(kTrace, "PHY FW update cannot be performed\n");
        return false;
    }
    bool programmable = false;
    if (KorIsPhyProgrammable(handle, &programmable) != KOR_SUCCESS) {
        KorDebugPrint(kError, "Cannot check if PHY FW update can be performed\n");
        return false;
    }
    KorDebugPrint(kTrace, programmable ? "PHY FW update can be performed\n" : "PHY FW update cannot be performed\n");
    return programmable;
}

KOR_STATUS _KorVexaIsBackplaneDevice(KOR_ADAPTER_HANDLE handle, bool* backplane) {
    if (backplane == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_VENDOR_INFORMATION ids = {};
    const KOR_STATUS status = KorGetVendorInformation(handle, &ids);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Could not read vendor information.\n");
        return status;
    }
    *backplane = _KorVexaListed(kBackplane, ids.DeviceId);
    return KOR_SUCCESS;
}

void _KorVexaInstallLinkOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.GetLinkState = _KorVexaGetLinkState;
    ops.GetLinkCapabilities = _KorVexaGetLinkCapabilities;
    ops.HasLinkChanged = _KorVexaHasLinkChanged;
    ops.ResetLink = _KorVexaResetLink;
    ops.GetFecCapabilities = _KorVexaGetFecCapabilities;
    ops.GetFecMode = _KorVexaGetFecMode;
    ops.SetFecMode = _KorVexaSetFecMode;
    ops.GetPhyType = _KorVexaGetExternalPhyType;
    ops.IsPhyFwUpdatePossible = _KorVexaIsPhyFwUpdatePossible;
    ops.IsBackplaneDevice = _KorVexaIsBackplaneDevice;
}
