// The PHY interface of the 10-gigabit module. The MACs before Tqk share the PHY with the
// firmware through the software/firmware semaphore; on Tqk and Vqh the firmware manages the
// link itself and is asked to stop while this library drives the PHY. Also the PHY
// registers, the interface type, the link state and the port LED through the firmware.
#include "parvox_i_tqk_phy_interface.h"

#include <cinttypes>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_mac_addresses.h"
#include "parvox_i_tqk_blank.h"
#include "shared/parvox_aci_phy.h"
#include "shared/parvox_aci_topology.h"
#include "shared/parvox_api.h"
#include "shared/parvox_eeprom.h"
#include "shared/parvox_link.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_tqb.h"

namespace {

constexpr uint32_t kTracePhyInterface = 0x10000;
constexpr uint32_t kTracePhyRead = 0x80;
constexpr uint32_t kTracePhyWrite = 0x100;
constexpr uint32_t kTraceLinkInfo = 0x2000;

// The semaphore of the MACs before Tqk: the PHY mask and the firmware-owned bit.
constexpr uint32_t kPhySemaphoreExtra = 0x40000000;
constexpr uint32_t kSemaphoreAttempts = 10;
constexpr uint32_t kSemaphoreDelayMs = 10;

// Firmware events are fetched into a buffer of this size.
constexpr uint16_t kEventBufferBytes = 4096;

// The link-mode fields of the auto-negotiation control registers.
constexpr uint32_t kAutocLinkModeMask = 0xE000;
constexpr uint32_t kAutocParallelMask = 0x0180;
constexpr uint32_t kAutoc1GInterface = 0x0200;
constexpr uint32_t kAutoc2SerialMask = 0x30000;

// The port LED: its index, the PHYs of TQF_a that carry it there, the LED mode of the blink,
// and the copper boards' PHY LED registers (device 0x1E, 0xC430 + index).
constexpr uint32_t kPortLed = 2;
constexpr uint32_t kTwoPortPhyFirst = 0x1540240;
constexpr uint32_t kTwoPortPhyLast = 0x1540242;
constexpr uint32_t kBlinkLedMode = 0x4E;
constexpr uint16_t kDeviceTqbBlinkMode = 0x154A;
constexpr uint16_t kDeviceCopperX = 0x15AD;
constexpr uint16_t kDeviceCopperA = 0x15C8;
constexpr uint32_t kPhyLedDevice = 0x1E;
constexpr uint32_t kPhyLedRegister = 0xC430;

// The topology address type of the port's PHY for the firmware's MDIO commands.
constexpr uint8_t kPhyTopologyType = 0x50;

// The link-information bits the link state reads.
constexpr uint8_t kLinkInfoMediaPresent = 0x40;
constexpr uint8_t kAnInfoPauseTx = 0x20;
constexpr uint8_t kAnInfoPauseRx = 0x40;

struct InterfaceType {
    uint64_t phyTypeLow;
    uint32_t code;
    const char* name;
};
constexpr InterfaceType kInterfaceTypes[] = {
    {0x1, 2, "Copper"},
    {0x4, 2, "Copper"},
    {0x8, 2, "Copper"},
    {0x10, 2, "Copper"},
    {0x80, 2, "Copper"},
    {0x1000, 2, "Copper"},
    {0x2, 3, "SGMII"},
    {0x40, 3, "SGMII"},
    {0x20, 13, "KX 1gb"},
    {0x100, 62, "2500BASE-X"},
    {0x200, 26, "2500BASE-KX"},
    {0x400, 64, "Copper 5gb"},
    {0x800, 63, "KR 5gb"},
    {0x2000, 16, "SFI 10gb Serial No Backplane AN"},
    {0x4000, 35, "SR 10gb"},
    {0x8000, 33, "LR 10gb"},
    {0x10000, 17, "KR 10gb Serial No Backplane AN"},
    {0x20000, 58, "AOC/ACC 10gb"},
    {0x40000, 59, "C2C 10gb"},
};
constexpr uint32_t kInterfaceUnknown = 0;
constexpr const char* kInterfaceUnknownName = "Unknown";

// The link-state speed codes and what the register path logs for them.
struct LinkSpeed {
    uint32_t code;
    const char* text;
};
constexpr LinkSpeed kLinkSpeeds[] = {
    {PARVOX_LINK_SPEED_10_FULL, "10mb full link found.\n"},
    {PARVOX_LINK_SPEED_100_FULL, "100mb full link found.\n"},
    {PARVOX_LINK_SPEED_1GB_FULL, "1gb full link found.\n"},
    {PARVOX_LINK_SPEED_10GB_FULL, "10gb full link found.\n"},
    {PARVOX_LINK_SPEED_2_5GB_FULL, "2.5gb full link found.\n"},
    {PARVOX_LINK_SPEED_5GB_FULL, "5gb full link found.\n"},
};

void _LogLinkInfo(const parvox_link_status& l) {
    KorDebugPrint(kTraceLinkInfo, "Current SC link status:\n");
    KorDebugPrint(kTraceLinkInfo,
                  "\tphy_type_low: 0x%" PRIx64 "\n\tphy_type_high: 0x%" PRIx64
                  "\n\ttopo_media_conflict: 0x%hhx\n\tmax_frame_size: 0x%hx\n\tlink_speed: 0x%hx\n\treq_speeds: "
                  "0x%hx \n",
                  l.phy_type_low, l.phy_type_high, l.topo_media_conflict, l.max_frame_size, l.link_speed, (uint16_t)0);
    KorDebugPrint(kTraceLinkInfo,
                  "\tlse_ena: 0x%hhx\n\tlink_info: 0x%hhx\n\tan_info: 0x%hhx\n\text_info: 0x%hhx\n\tfec_info: "
                  "0x%hhx\n\tpacing: 0x%hhx \n",
                  l.lse_ena, l.link_info, l.an_info, l.ext_info, l.fec_info, l.pacing);
}

}  // namespace

// ---- MACs before Tqk --------------------------------------------------------------------------

KOR_STATUS _KorParvoxAcquirePhyInterfaceOwnership(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || context->Hw.reg_map == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    parvox_hw* hw = &context->Hw;
    // A firmware that reports itself through its status register shares the PHY: only then
    // is the semaphore needed.
    if (parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_FWSM)) != 0) {
        return KOR_SUCCESS;
    }
    if (context->PhyInterfaceAcquired != 0) {
        return KOR_SUCCESS;
    }
    const uint32_t mask = hw->phy.phy_sync_mask | kPhySemaphoreExtra;
    for (uint32_t attempt = 0; attempt < kSemaphoreAttempts; attempt++) {
        if (attempt != 0) {
            KorDelayMilliseconds(kSemaphoreDelayMs);
        }
        if (parvox_acquire_swfw_sync(hw, mask) == PARVOX_SUCCESS) {
            context->PhyInterfaceAcquired = 1;
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Unable to acquire SW semaphore\n");
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorParvoxReleasePhyInterfaceOwnership(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    // Only a semaphore this library took is given back.
    if (context != nullptr && context->PhyInterfaceAcquired != 0) {
        parvox_release_swfw_sync(&context->Hw, context->Hw.phy.phy_sync_mask | kPhySemaphoreExtra);
        context->PhyInterfaceAcquired = 0;
    }
    return KOR_SUCCESS;
}

// ---- Tqk and Vqh ----------------------------------------------------------------------------------

namespace {

KOR_PARVOX_ADAPTER_INTERFACE* _PhyInterfaceContext(KOR_ADAPTER_HANDLE handle, KOR_STATUS* status) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(kTracePhyInterface, "ERROR: Invalid adapter handle\n");
        *status = KOR_INVALID_ADAPTER_HANDLE;
        return nullptr;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kTracePhyInterface, "ERROR: Could not get interface\n");
        *status = KOR_INVALID_PARAMETER;
    }
    return context;
}

}  // namespace

KOR_STATUS _KorTqkAcquirePhyInterface(KOR_ADAPTER_HANDLE handle) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_PARVOX_ADAPTER_INTERFACE* context = _PhyInterfaceContext(handle, &status);
    if (context == nullptr) {
        return status;
    }
    bool first = false, second = false;
    KOR_STATUS held = KOR_SUCCESS;
    {
        ToolsAciHold tools(handle);
        held = tools.Status();
        const int hwStatus =
            held == KOR_SUCCESS ? parvox_aci_get_phy_interface_status(&context->Hw, &first, &second) : PARVOX_SUCCESS;
        if (held == KOR_SUCCESS && hwStatus != PARVOX_SUCCESS) {
            KorDebugPrint(kTracePhyInterface, "ERROR: Failed to get PHY debug status, HwStatus=%d\n", hwStatus);
            return KOR_AQ_COMMAND_FAILED;
        }
    }
    if (held != KOR_SUCCESS) {
        return held;
    }
    if (first || second) {
        KorDebugPrint(kTracePhyInterface, "Link Management already disabled, no need for acquiring PHY interface\n");
        return KOR_SUCCESS;
    }
    status = _KorTqkSetPhyDebugMode(handle, false, true);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTracePhyInterface, "ERROR: Failed to set PHY debug mode\n");
        return status;
    }
    KorDebugPrint(kTracePhyInterface, "PHY interface acquired successfully\n");
    context->PhyInterfaceAcquired = 1;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkReleasePhyInterface(KOR_ADAPTER_HANDLE handle) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_PARVOX_ADAPTER_INTERFACE* context = _PhyInterfaceContext(handle, &status);
    if (context == nullptr) {
        return status;
    }
    if (context->PhyInterfaceAcquired == 0) {
        KorDebugPrint(kTracePhyInterface, "PHY interface was not acquired by library method, nothing to release\n");
        return KOR_SUCCESS;
    }
    status = _KorTqkSetPhyDebugMode(handle, false, false);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTracePhyInterface, "ERROR: Failed to set PHY debug mode\n");
        return status;
    }
    KorDebugPrint(kTracePhyInterface, "PHY interface released successfully\n");
    context->PhyInterfaceAcquired = 0;
    return KOR_SUCCESS;
}

namespace {

// One MDIO access through the firmware with the tools interface and the PHY interface held.
KOR_STATUS _TqkPhyRegister(KOR_ADAPTER_HANDLE handle, bool write, uint32_t page, uint32_t reg, uint16_t* value) {
    const uint32_t trace = write ? kTracePhyWrite : kTracePhyRead;
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(trace, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    KOR_STATUS status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(trace, "ERROR: Could not acquire PHY ownership\n");
        KorDebugPrint(trace, "Releasing Tools ACI\n");
        return status;
    }
    parvox_topo_addr address = {};
    address.node_type = kPhyTopologyType;
    address.lport = (uint8_t)context->Hw.bus.func;
    const int hwStatus = write
                             ? parvox_aci_write_mdio(&context->Hw, &address, (uint8_t)page, true, (uint16_t)reg, *value)
                             : parvox_aci_read_mdio(&context->Hw, &address, (uint8_t)page, true, (uint16_t)reg, value);
    if (hwStatus != PARVOX_SUCCESS) {
        KorDebugPrint(trace,
                      write ? "ERROR: Failed to write to MDIO register\n" : "ERROR: Failed to read MDIO register\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    (void)KorReleasePhyInterface(handle);
    KorDebugPrint(trace, "Releasing Tools ACI\n");
    return status;
}

}  // namespace

KOR_STATUS _KorTqkReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint16_t* value) {
    return _TqkPhyRegister(handle, false, page, reg, value);
}

KOR_STATUS _KorTqkReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value) {
    return _TqkPhyRegister(handle, false, 0, reg, value);
}

KOR_STATUS _KorTqkWritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint16_t value) {
    return _TqkPhyRegister(handle, true, page, reg, &value);
}

KOR_STATUS _KorTqkWritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value) {
    return _TqkPhyRegister(handle, true, 0, reg, &value);
}

uint32_t _KorTqkInterfaceTypeOf(uint64_t phyTypeLow, const char** name) {
    for (const InterfaceType& t : kInterfaceTypes) {
        if (t.phyTypeLow == phyTypeLow) {
            *name = t.name;
            return t.code;
        }
    }
    *name = kInterfaceUnknownName;
    return kInterfaceUnknown;
}

uint32_t _KorTqkInterfaceTypesOf(uint64_t phyTypes, uint32_t* codes, const char** names, uint32_t most) {
    uint32_t n = 0;
    for (const InterfaceType& t : kInterfaceTypes) {
        if ((phyTypes & t.phyTypeLow) == 0) {
            continue;
        }
        bool listed = false;
        for (uint32_t i = 0; i < n; ++i) {
            listed = listed || codes[i] == t.code;
        }
        if (!listed && n < most) {
            codes[n] = t.code;
            names[n] = t.name;
            ++n;
        }
    }
    return n;
}

const char* _KorParvoxLinkSpeedText(uint32_t speed) {
    for (const LinkSpeed& s : kLinkSpeeds) {
        if (s.code == speed) {
            return s.text;
        }
    }
    return nullptr;
}

uint32_t _KorTqkGetInterfaceType(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    const char* name = kInterfaceUnknownName;
    uint32_t code = kInterfaceUnknown;
    if (context != nullptr) {
        ToolsAciHold tools(handle);
        if (tools.Status() == KOR_SUCCESS) {
            if (parvox_aci_get_link_info(&context->Hw, true, nullptr) != PARVOX_SUCCESS) {
                KorDebugPrint(kTraceLinkInfo, "Couldn't get link info.\n");
            } else {
                const parvox_link_status& l = context->Hw.aci_link.link_info;
                _LogLinkInfo(l);
                code = _KorTqkInterfaceTypeOf(l.phy_type_low, &name);
            }
        }
    }
    return KorRegisterNameString(code, name);
}

uint32_t _KorTqkLinkStateSpeed(uint16_t firmwareSpeed) {
    // The firmware's speed codes as the shared code reads them; the link state knows the
    // speeds up to 10 Gb/s only.
    const uint32_t speed = parvox_link_speed_of_code(firmwareSpeed);
    return _KorParvoxLinkSpeedText(speed) != nullptr ? speed : PARVOX_LINK_SPEED_UNKNOWN;
}

KOR_STATUS _KorTqkGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* state) {
    if (state == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_LINK_STATE* record = reinterpret_cast<KOR_LINK_STATE*>(state);
    *record = {};
    record->Size = sizeof(KOR_LINK_STATE);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kTraceLinkInfo, "Invalid adapter handle!\n");
        return KOR_INVALID_PARAMETER;
    }
    parvox_hw* hw = &context->Hw;
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_STATUS status = KOR_SUCCESS;
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) == 0) {
        // Without the data path the MAC's own link register tells.
        uint32_t speed = 0;
        bool up = false;
        if (parvox_check_mac_link_generic(hw, &speed, &up, false) != PARVOX_SUCCESS) {
            status = KOR_REGISTER_ACCESS_FAILED;
        } else if (!up) {
            KorDebugPrint(kTraceLinkInfo, "No Link according to bit 30 of LINKS register.\n");
        } else {
            KorDebugPrint(kTraceLinkInfo, "Bit 30 of LINKS register indicates that link is up.\n");
            record->LinkUp = 1;
            record->MediaPresent = 1;
            if (const char* text = _KorParvoxLinkSpeedText(speed)) {
                record->Speed = speed;
                KorDebugPrint(kTraceLinkInfo, "%s", text);
            }
        }
    } else if (KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQK && _KorTqkIsInRecoveryMode(handle)) {
        KorDebugPrint(kTraceLinkInfo, "Link state is not accessible in recovery mode.\n");
    } else {
        ToolsAciHold tools(handle);
        status = tools.Status();
        if (status == KOR_SUCCESS) {
            bool up = false;
            // No link events reach this library: the shared code asks the firmware afresh
            // instead of answering the link it saw last.
            hw->aci_link.get_link_info = true;
            const int shared = parvox_get_link_status(hw, &up);
            if (shared != PARVOX_SUCCESS) {
                KorDebugPrint(kTraceLinkInfo, "Cannot read link from shared code: %d\n", shared);
                up = false;
            }
            record->LinkUp = up ? 1 : 0;
            record->MediaPresent = (hw->aci_link.link_info.link_info & kLinkInfoMediaPresent) != 0 ? 1 : 0;
            if (parvox_aci_get_link_info(hw, true, nullptr) != PARVOX_SUCCESS) {
                KorDebugPrint(kTraceLinkInfo, "Couldn't get link info.\n");
                status = KOR_AQ_COMMAND_FAILED;
            } else {
                const parvox_link_status& l = hw->aci_link.link_info;
                _LogLinkInfo(l);
                record->Speed = _KorTqkLinkStateSpeed(l.link_speed);
                record->MediaType = parvox_get_media_type(hw);
                const bool tx = (l.an_info & kAnInfoPauseTx) != 0;
                const bool rx = (l.an_info & kAnInfoPauseRx) != 0;
                record->FlowControl = tx && rx ? 3 : tx ? 2 : rx ? 1 : 0;
                // The loopback mode stays 0 until the module's loopback query is built.
            }
        }
    }
    KorDebugPrint(kTraceLinkInfo, "Link status: %s, speed: 0x%X, loopback: 0x%X\n", record->LinkUp ? "UP" : "DOWN",
                  record->Speed, record->Loopback);
    return status;
}

KOR_STATUS _KorTqkBlinkAdapterLed(KOR_ADAPTER_HANDLE handle, uint32_t seconds) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kTracePhyInterface, "ERROR: Invalid hardware pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    if (parvox_aci_set_port_id_led(&context->Hw, true) != PARVOX_SUCCESS) {
        return KOR_AQ_SEND_FAILED;
    }
    KorDelayMilliseconds(seconds * 1000);
    return parvox_aci_set_port_id_led(&context->Hw, false) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_AQ_SEND_FAILED;
}

bool _KorTqkHasLinkChanged(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return false;
    }
    parvox_hw* hw = &context->Hw;
    if (hw->aci.use_tools != 0) {
        KorDebugPrint(kTraceLinkInfo, "Tool ACI is used: link status events are not available\n");
        return false;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(kEventBufferBytes));
    if (buffer == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to allocate event buffer\n");
        return false;
    }
    // Every pending event is taken: the answer is whether one of them was a link change.
    bool changed = false;
    bool more = true;
    while (more) {
        parvox_aci_event event = {};
        event.msg_buf = buffer;
        event.buf_len = kEventBufferBytes;
        more = false;
        if (parvox_aci_get_event(hw, &event, &more) != PARVOX_SUCCESS) {
            break;
        }
        changed = changed || event.desc.opcode == PARVOX_ACI_OPC_GET_LINK_INFO;
    }
    KOR_FREE(buffer);
    return changed;
}

// ---- The MACs before Tqk: interface type, port LED ------------------------------------------------

uint32_t _KorParvoxInterfaceTypeOf(KOR_MAC_TYPE macType, uint32_t autoc, uint32_t autoc2) {
    const uint32_t m = autoc & kAutocLinkModeMask;
    const uint32_t p = autoc & kAutocParallelMask;
    const bool k = (autoc & kAutoc1GInterface) != 0;
    const uint32_t s = autoc2 & kAutoc2SerialMask;
    if (m == 0x2000) {
        return p == 0x100 ? 7 : p == 0 ? 6 : p == 0x80 ? 12 : 0;
    }
    if (macType == KOR_MAC_TYPE_PARVOX_TQB) {
        switch (m) {
        case 0x4000: return k ? 25 : 15;
        case 0x0000: return k ? 24 : 14;
        case 0xA000: return k ? 22 : 23;
        case 0x6000: return s == 0x20000 ? 16 : s == 0x10000 ? 18 : s == 0 ? 17 : 0;
        default: break;
        }
        if (k && p == 0x80 && s == 0) {
            return m == 0x8000 ? 19 : m == 0xC000 ? 20 : m == 0xE000 ? 21 : 0;
        }
        return 0;
    }
    if (macType == KOR_MAC_TYPE_PARVOX_TQA) {
        if (!k || m == 0) {
            return k ? 13 : m == 0x4000 ? 11 : m == 0 ? 10 : 0;
        }
        if (p == 0x80) {
            return m == 0xC000 ? 9 : m == 0x8000 ? 8 : 0;
        }
    }
    return 0;
}

uint32_t _KorParvoxGetInterfaceType(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return 0;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    return _KorParvoxInterfaceTypeOf(adapter->MacType, _KorParvoxReadOr(adapter, PARVOX_AUTOC, 0),
                                     _KorParvoxReadOr(adapter, PARVOX_AUTOC2, 0));
}

namespace {

// The LED the port identification drives: 2, except on the TQF boards, where only a TQF_a with
// one of the two-port PHYs has it there.
bool _KorParvoxLedIndex(KOR_ADAPTER_HANDLE handle, uint32_t* index) {
    const KOR_MAC_TYPE macType = KorGetMacType(handle);
    *index = kPortLed;
    if (macType != KOR_MAC_TYPE_PARVOX_TQF_X && macType != KOR_MAC_TYPE_PARVOX_TQF_A) {
        return true;
    }
    uint32_t phyId = 0;
    if (KorGetPhyId(handle, &phyId) != KOR_SUCCESS) {
        return false;
    }
    const bool twoPortPhy = phyId >= kTwoPortPhyFirst && phyId <= kTwoPortPhyLast;
    *index = macType == KOR_MAC_TYPE_PARVOX_TQF_A && twoPortPhy ? kPortLed : 0;
    return true;
}

bool _KorParvoxHasPhyLed(uint16_t deviceId) { return deviceId == kDeviceCopperX || deviceId == kDeviceCopperA; }

}  // namespace

KOR_STATUS _KorParvoxSetAdapterLed(KOR_ADAPTER_HANDLE handle, bool on) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t index = 0;
    if (_KorParvoxLedIndex(handle, &index)) {
        (void)(on ? parvox_led_on(&context->Hw, index) : parvox_led_off(&context->Hw, index));
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxBlinkAdapterLed(KOR_ADAPTER_HANDLE handle, uint32_t seconds, uint32_t intervalMs) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint16_t device = adapter->VendorInformation.DeviceId;
    const uint32_t ledControl = _KorParvoxReadOr(adapter, PARVOX_LEDCTL, 0);
    // The LED's mode is set for the blink and put back afterwards.
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQD) {
        KorWriteMacRegister32(handle, PARVOX_LEDCTL, (ledControl & ~0xFFu) | kBlinkLedMode);
    } else if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQB && device == kDeviceTqbBlinkMode) {
        KorWriteMacRegister32(handle, PARVOX_LEDCTL, (ledControl & ~0xFF00u) | kBlinkLedMode << 8);
    }
    uint32_t index = 0;
    uint16_t phyLed = 0;
    const bool phyLedKept =
        _KorParvoxHasPhyLed(device) && _KorParvoxLedIndex(handle, &index) &&
        KorReadPhyRegister16Ex(handle, kPhyLedDevice, kPhyLedRegister + index, &phyLed) == KOR_SUCCESS;
    if (phyLedKept) {
        (void)KorWritePhyRegister16Ex(handle, kPhyLedDevice, kPhyLedRegister + index, 0);
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (seconds != 0 && intervalMs != 0) {
        bool on = true;
        for (uint64_t waited = 0; waited < (uint64_t)seconds * 1000; waited += intervalMs) {
            status = KorSetAdapterLed(handle, on);
            on = !on;
            KorDelayMilliseconds(intervalMs);
        }
    }
    status = KorSetAdapterLed(handle, false);
    KorWriteMacRegister32(handle, PARVOX_LEDCTL, ledControl);
    if (phyLedKept) {
        (void)KorWritePhyRegister16Ex(handle, kPhyLedDevice, kPhyLedRegister + index, phyLed);
    }
    return status;
}

namespace {

KOR_STATUS _SlotBlinkAdapterLed(KOR_ADAPTER_HANDLE h, uint32_t seconds, uint32_t /*intervalMs*/) {
    return _KorTqkBlinkAdapterLed(h, seconds);
}

KOR_STATUS _SlotBlinkAdapterLedEx(KOR_ADAPTER_HANDLE h, uint32_t seconds, uint32_t, uint32_t) {
    return _KorTqkBlinkAdapterLed(h, seconds);
}

}  // namespace

void _KorParvoxInstallPhyInterfaceOperations(KOR_ADAPTER_OPERATIONS& ops, KOR_MAC_TYPE macType) {
    ops.AcquirePhyInterface = _KorParvoxAcquirePhyInterfaceOwnership;
    ops.ReleasePhyInterface = _KorParvoxReleasePhyInterfaceOwnership;
    ops.SetAdapterLed = _KorParvoxSetAdapterLed;
    ops.BlinkAdapterLed = _KorParvoxBlinkAdapterLed;
    if (macType == KOR_MAC_TYPE_PARVOX_TQA || macType == KOR_MAC_TYPE_PARVOX_TQB) {
        ops.GetInterfaceType = _KorParvoxGetInterfaceType;
    }
}

void _KorTqkInstallPhyInterfaceOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.AcquirePhyInterface = _KorTqkAcquirePhyInterface;
    ops.ReleasePhyInterface = _KorTqkReleasePhyInterface;
    ops.ReadPhyRegister16 = _KorTqkReadPhyRegister16;
    ops.ReadPhyRegister16Ex = _KorTqkReadPhyRegister16Ex;
    ops.WritePhyRegister16 = _KorTqkWritePhyRegister16;
    ops.WritePhyRegister16Ex = _KorTqkWritePhyRegister16Ex;
    ops.GetInterfaceType = _KorTqkGetInterfaceType;
    ops.GetLinkState = _KorTqkGetLinkState;
    ops.BlinkAdapterLed = _SlotBlinkAdapterLed;
    ops.BlinkAdapterLedEx = _SlotBlinkAdapterLedEx;
    ops.HasLinkChanged = _KorTqkHasLinkChanged;
}
