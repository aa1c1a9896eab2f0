// Firmware version text, the firmware API check, SFP and interface types and the port
// identification LED.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/vexa_phy.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"

namespace {

struct KorVexaInterfaceName {
    uint32_t Code;
    const char* Name;
};

// Interface type of each single PHY-type bit of the low mask (code 0: unknown).
constexpr KorVexaInterfaceName kLowPhyTypes[64] = {
    {2, "Copper"},
    {3, "SGMII"},
    {2, "Copper"},
    {2, "Copper"},
    {2, "Copper"},
    {13, "KX 1gb"},
    {3, "SGMII"},
    {2, "Copper"},
    {62, "2500BASE-X"},
    {26, "2500BASE-KX"},
    {64, "Copper 5gb"},
    {63, "KR 5gb"},
    {2, "Copper"},
    {16, "SFI 10gb Serial No Backplane AN"},
    {35, "SR 10gb"},
    {33, "LR 10gb"},
    {17, "KR 10gb Serial No Backplane AN"},
    {58, "AOC/ACC 10gb"},
    {59, "C2C 10gb"},
    {2, "Copper"},
    {38, "CR 25gb"},
    {0, "Unknown"},
    {38, "CR 25gb"},
    {39, "SR 25gb"},
    {40, "LR 25gb"},
    {37, "KR 25gb"},
    {0, "Unknown"},
    {37, "KR 25gb"},
    {60, "AOC/ACC 25gb"},
    {61, "C2C 25gb"},
    {32, "CR4 40gb"},
    {36, "SR4 40gb"},
    {34, "LR4 40gb"},
    {28, "KR4 40gb Serial No Backplane AN"},
    {29, "XLAUI"},
    {29, "XLAUI"},
    {43, "CR2 50gb"},
    {0, "Unknown"},
    {0, "Unknown"},
    {44, "KR2 50gb"},
    {0, "Unknown"},
    {0, "Unknown"},
    {0, "Unknown"},
    {0, "Unknown"},
    {45, "CP 50gb"},
    {46, "SR 50gb"},
    {0, "Unknown"},
    {47, "LR 50gb"},
    {0, "Unknown"},
    {0, "Unknown"},
    {0, "Unknown"},
    {48, "CR4 100gb"},
    {49, "SR4 100gb"},
    {50, "LR4 100gb"},
    {51, "KR4 100gb"},
    {52, "AOC/ACC 100gb"},
    {53, "100gb Backplane"},
    {0, "Unknown"},
    {0, "Unknown"},
    {0, "Unknown"},
    {0, "Unknown"},
    {54, "CP2 100gb"},
    {55, "SR2 100gb"},
    {56, "DR 100gb"},
};
constexpr KorVexaInterfaceName kHighPhyTypes[15] = {
    {57, "KR2 100gb"},       {52, "AOC/ACC 100gb"},      {53, "100gb Backplane"}, {52, "AOC/ACC 100gb"},
    {53, "100gb Backplane"}, {69, "CR4 PAM4 200gb"},     {70, "SR4 200gb"},       {71, "FR4 200gb"},
    {72, "LR4 200gb"},       {73, "DR4 200gb"},          {74, "KR4 PAM4 200gb"},  {75, "AUI4 AOC/ACC 200gb"},
    {76, "AUI4 200gb"},      {77, "AUI8 AOC/ACC 200gb"}, {78, "AUI8 200gb"},
};

// The bit number of a mask with exactly one bit set, or -1.
int _KorVexaSingleBit(uint64_t mask) {
    if (mask == 0 || (mask & (mask - 1)) != 0) {
        return -1;
    }
    int bit = 0;
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++bit;
    }
    return bit;
}

}  // namespace

KOR_STATUS _KorVexaGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, char* text) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const bool debug = (_KorVexaReadOr(adapter, VEXA_REG_FLASH_ACCESS, 0) & 0x1) != 0;
    vexa_hw* hw = &context->Hw;
    if (vexa_aq_get_fw_version(hw) != VEXA_SUCCESS) {
        text[0] = '\0';
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Failed to fetch firmware version\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        KorPrintStringFormattedSafe(text, KOR_VEXA_FW_VERSION_TEXT_SIZE, "FW:%d.%d API:%d.%d.%d %s", hw->fw_version[1],
                                    hw->fw_version[2], hw->api_version[1], hw->api_version[2], hw->api_version[3],
                                    debug ? "DBG" : "");
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "%s\n", text);
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaCheckFwApiSupport(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    char* text = static_cast<char*>(KOR_ALLOCATE(KOR_VEXA_FW_VERSION_TEXT_SIZE));
    if (text == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Could not allocate memory for the buffer.");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const KOR_STATUS status = _KorVexaGetFirmwareVersion(handle, text);
    KOR_FREE(text);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Could not get FW version.");
        return status;
    }
    const vexa_hw* hw = &context->Hw;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Detected AQ API version: %d.%d, SW supported version: %d.%d.\n",
                  hw->api_version[1], hw->api_version[2], 1, hw->mac_type == VEXA_MAC_3 ? 7 : 5);
    if (hw->api_version[1] > 1) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      "The application for the device stopped because the NVM image is newer than the expected.\n"
                      "You must install the most recent version of the network software.\n");
        return KOR_FW_API_NEWER;
    }
    return KOR_SUCCESS;
}

// From the media type as the link refresh and the media's PHY capabilities give it.
uint32_t _KorVexaGetSfpType(KOR_ADAPTER_HANDLE handle) {
    const uint32_t media = _KorVexaGetMediaType(handle);
    if (media == 0 || media == 6) {
        return 0;
    }
    return media == 1 || media == 7 ? 1 : 3;
}

uint32_t _KorVexaGetInterfaceType(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->Hw.port_info == nullptr || _KorVexaAcquireToolsAq(handle) != KOR_SUCCESS) {
        return KorRegisterNameString(0, "Unknown");
    }
    vexa_port_info* pi = context->Hw.port_info;
    pi->link_info.lse_ena = 1;
    const KorVexaInterfaceName* entry = nullptr;
    vexa_link_status scratch = {};
    if (vexa_aq_get_link_info(pi, true, &scratch) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Couldn't get link info.\n");
    } else {
        const vexa_link_status& link = pi->link_info;
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Current SC link status: .\n");
        // Byte 0 of the link-information answer, kept as it came, is the topology media conflict.
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "\tphy_type_low: 0x%llx\n\tphy_type_high: 0x%llx\n\ttopo_media_conflict: 0x%hhx\n"
                      "\tmax_frame_size: 0x%hx\n\tlink_speed: 0x%hx\n\treq_speeds: 0x%hx \n",
                      (unsigned long long)link.phy_type_low, (unsigned long long)link.phy_type_high, link.topo_byte,
                      link.max_frame_size, link.link_speed, link.req_speeds);
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "\tlse_ena: 0x%hhx\n\tlink_info: 0x%hhx\n\tan_info: 0x%hhx\n\text_info: 0x%hhx\n"
                      "\tfec_info: 0x%hhx\n\tpacing: 0x%hhx \n",
                      link.lse_ena, link.link_info, link.an_info, link.ext_info, link.fec_info, link.pacing);
        if (link.phy_type_low != 0) {
            const int bit = _KorVexaSingleBit(link.phy_type_low);
            entry = bit >= 0 ? &kLowPhyTypes[bit] : nullptr;
        } else {
            const int bit = _KorVexaSingleBit(link.phy_type_high);
            entry = bit >= 0 && bit < 15 ? &kHighPhyTypes[bit] : nullptr;
        }
    }
    // The failure and no-match paths register code 0 with its name as well.
    const uint32_t code =
        entry != nullptr ? KorRegisterNameString(entry->Code, entry->Name) : KorRegisterNameString(0, "Unknown");
    _KorVexaReleaseToolsAq(handle);
    return code;
}

KOR_STATUS _KorVexaBlinkAdapterLed(KOR_ADAPTER_HANDLE handle, uint32_t seconds) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->Hw.port_info == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Cannot access shared structures.\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (vexa_aq_set_port_id_led(context->Hw.port_info, true) != VEXA_SUCCESS) {
        status = KOR_AQ_SEND_FAILED;
    } else {
        KorDelayMilliseconds(seconds * 1000);
        if (vexa_aq_set_port_id_led(context->Hw.port_info, false) != VEXA_SUCCESS) {
            status = KOR_AQ_SEND_FAILED;
        }
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

uint32_t _KorVexaMediaTypeFromPort(uint32_t sharedMediaType) {
    switch (sharedMediaType) {
    case 2: KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Media type is fiber.\n"); return 1;
    case 3: KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Media type is copper.\n"); return 0;
    case 4: KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Media type is backplane.\n"); return 7;
    case 5: KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Media type is Direct Attach.\n"); return 6;
    default: KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Media type unknown.\n"); return 0xFFFF;
    }
}
