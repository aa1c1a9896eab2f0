// Two of the 40-gigabit module's ways into a loopback mode: the MAC register method of the MAC
// loopback (for firmware without the set-loopback command) and the internal switch (a VEB
// under the main VSI with the VSI's loopback flags).
//
// The register method remembers the MAC control register it changed in the adapter's own
// context, so that two adapters in loopback at once each get their own value back.
#include <cstring>

#include "kor_debug.h"
#include "selk_i_internal.h"
#include "selk_i_link.h"
#include "selk_i_loopback.h"
#include "selk_i_phy.h"
#include "shared/selk_commands.h"

namespace {

constexpr uint32_t kTraceSwitch = 0x1000;
constexpr uint32_t kControlKeepOn = 0xDFFFF8FF;
constexpr uint32_t kControlKeepRask = 0xDFC8F8FC;
constexpr uint32_t kControlSetOn = 0x40000000;
constexpr uint32_t kControlSetRask = 0x40080002;
constexpr uint32_t kControlKeepOff = 0x9FFFF8FF;
constexpr uint32_t kControlSavedBit = 0x20000000;
constexpr uint32_t kControlSavedField = 0x700;
constexpr uint32_t kControlCleared = 0xFF7FFFFF;
constexpr uint32_t kControlFieldShift = 8;
constexpr uint32_t kFieldPcs = 5;
constexpr uint32_t kFieldMac = 4;
constexpr uint32_t kRegPortLoopback0 = 0x8E040;
constexpr uint32_t kRegPortLoopback1 = 0x8E044;
constexpr uint32_t kRegIndirectAddress = 0xA4038;
constexpr uint32_t kRegIndirectData = 0xA403C;
constexpr uint32_t kIndirectValue = 0xF0009038;
constexpr uint32_t kPortLoopbackOn = 7;
constexpr uint32_t kPortLoopbackOff = 1;
constexpr uint32_t kPort2Bits = 0x6;
constexpr uint32_t kPort3Bits = 0x30;

bool _KorSelkIsRaskBoard(uint16_t d) { return d == 0x158A || d == 0x158B; }

void _KorSelkSetBits(KorAdapter* adapter, uint32_t reg, uint32_t bits, bool on) {
    uint32_t value = 0;
    _KorSelkReadRegister(adapter, reg, &value);
    _KorSelkWriteRegister(adapter, reg, on ? value | bits : value & ~bits);
}

void _KorSelkPortLoopback(KorAdapter* adapter, uint32_t port, bool on) {
    if (port <= 1) {
        _KorSelkWriteRegister(adapter, port == 0 ? kRegPortLoopback0 : kRegPortLoopback1,
                              on ? kPortLoopbackOn : kPortLoopbackOff);
        return;
    }
    _KorSelkWriteRegister(adapter, kRegIndirectAddress, kIndirectValue);
    _KorSelkSetBits(adapter, kRegIndirectData, port == 2 ? kPort2Bits : kPort3Bits, on);
}

uint16_t _KorSelkSwitchFlags(const selk_vsi_context& vsi) { return selk_le16(&vsi.info[KOR_SELK_VSI_SWITCH_FLAGS_AT]); }

void _KorSelkSetSwitchFlags(selk_vsi_context& vsi, uint16_t flags) {
    vsi.info[KOR_SELK_VSI_SWITCH_FLAGS_AT] = (uint8_t)flags;
    vsi.info[KOR_SELK_VSI_SWITCH_FLAGS_AT + 1] = (uint8_t)(flags >> 8);
}

}  // namespace

bool _KorSelkSetLoopbackModeMac(KorAdapter* adapter, bool on) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const uint32_t k = _KorSelkLinkRegisterOffset(adapter);
    const bool pcsBit = context->PhyTypeLoopback != 0 || _KorSelkIsRaskBoard(context->Hw.device_id);
    _KorSelkSetPhyDebugMode(adapter, true, false);
    uint32_t control = 0;
    _KorSelkReadRegister(adapter, KOR_SELK_REG_MAC_CONTROL + k, &control);
    if (on) {
        context->SavedMacControl = control;
        uint32_t field = kFieldMac;
        if (_KorSelkIsRaskBoard(context->Hw.device_id)) {
            control = (control & kControlKeepRask) | kControlSetRask;
        } else {
            control = (control & kControlKeepOn) | kControlSetOn;
        }
        if (pcsBit) {
            _KorSelkSetBits(adapter, KOR_SELK_REG_PCS_LOOPBACK + k, 0x1, true);
            field = kFieldPcs;
        } else {
            _KorSelkSetBits(adapter, KOR_SELK_REG_MAC_LOOPBACK + k, 0x8000, true);
        }
        control = (control | field << kControlFieldShift) & kControlCleared;
    } else {
        if (pcsBit) {
            _KorSelkSetBits(adapter, KOR_SELK_REG_PCS_LOOPBACK + k, 0x1, false);
        } else {
            _KorSelkSetBits(adapter, KOR_SELK_REG_MAC_LOOPBACK + k, 0x8000, false);
        }
        const uint32_t saved = context->SavedMacControl;
        control = (control & kControlKeepOff) | (saved & kControlSavedBit) | (saved & kControlSavedField);
    }
    _KorSelkWriteRegister(adapter, KOR_SELK_REG_MAC_CONTROL + k, control);
    _KorSelkPortLoopback(adapter, context->Hw.port, on);
    _KorSelkSetPhyDebugMode(adapter, false, false);
    return true;
}

namespace {

KOR_STATUS _KorSelkSwitchLoopback(KorAdapter* adapter, uint32_t mode, bool on) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    selk_hw* hw = &context->Hw;
    selk_vsi_context& vsi = context->MainVsi;
    vsi.seid = (uint16_t)context->MainVsiSeid;
    if (selk_aq_get_vsi_params(hw, &vsi, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(kTraceSwitch, "ERROR: failed to get VSI parameters\n");
        return KOR_CONFIGURATION_FAILED;
    }
    const bool veb = adapter->MacType == KOR_MAC_TYPE_SELK_SQD || mode != KOR_SELK_LOOPBACK_MAC;
    uint16_t flags = _KorSelkSwitchFlags(vsi);
    if (on) {
        vsi.info[0] = 0;
        vsi.info[1] = 0;
        if (veb) {
            context->VebSeid = 0;
            KorDebugPrint(kTraceSwitch, "Create VEB\n");
            uint16_t seid = 0;
            if (selk_aq_add_veb(hw, vsi.uplink_seid, vsi.seid, 1, false, &seid, false, nullptr) != SELK_SUCCESS) {
                KorDebugPrint(kTraceSwitch, "ERROR: Cannot create VEB - HwStatus=%x\n", hw->aq.asq_last_status);
            } else {
                context->VebSeid = seid;
                flags |= KOR_SELK_SWITCH_ALLOW_LOOPBACK;
            }
        }
        vsi.info[0] |= KOR_SELK_VSI_VALID_SWITCH;
        flags |= KOR_SELK_SWITCH_LOCAL_LOOPBACK;
        _KorSelkSetSwitchFlags(vsi, flags);
        if (selk_aq_update_vsi_params(hw, &vsi, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(kTraceSwitch, "ERROR: failed to update VSI parameters\n");
            return KOR_CONFIGURATION_FAILED;
        }
        return KOR_SUCCESS;
    }
    if (veb) {
        KorDebugPrint(kTraceSwitch, "Disable VEB.\n");
        if (context->VebSeid != 0) {
            if (selk_aq_get_veb_parameters(hw, context->VebSeid, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr) != SELK_SUCCESS) {
                KorDebugPrint(kTraceSwitch, "WARNING: Cannot find specified VEB with SEID: 0x%X.\n", context->VebSeid);
            } else if (selk_aq_delete_element(hw, context->VebSeid, nullptr) != SELK_SUCCESS) {
                KorDebugPrint(kTraceSwitch, "ERROR: Can't disable VEB with SEID: 0x%X.\n", context->VebSeid);
                return KOR_CONFIGURATION_FAILED;
            }
        }
        context->VebSeid = 0;
    }
    vsi.info[0] |= KOR_SELK_VSI_VALID_SWITCH;
    flags = (uint16_t)(flags & ~KOR_SELK_SWITCH_ALLOW_LOOPBACK);
    _KorSelkSetSwitchFlags(vsi, flags);
    if (selk_aq_update_vsi_params(hw, &vsi, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(kTraceSwitch, "ERROR: failed to update VSI parameters\n");
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorSelkSetLoopbackOnSwitch(KorAdapter* adapter, uint32_t mode, bool on) {
    KorDebugPrint(kTraceSwitch, "Entering %s\n", __func__);
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    const KOR_STATUS status = _KorSelkSwitchLoopback(adapter, mode, on);
    _KorSelkReleaseToolsAq(adapter);
    return status;
}
