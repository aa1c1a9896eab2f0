// The 40-gigabit module's loopback modes as the link reset and the link state reach them: the
// mode the device is in now (the firmware's link information, the external PHY's registers,
// the MAC and PCS loopback bits) and the change to another mode by the firmware's set-loopback
// command, the Rask PHY's PCS and PMA loopbacks, the MAC register method and the internal switch
// (selk_i_loopback_methods.cpp), and the 0x1589 PHY's loopbacks (selk_i_loopback_qrmc.cpp).
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"
#include "selk_i_internal.h"
#include "selk_i_link.h"
#include "selk_i_loopback.h"
#include "selk_i_nvm.h"
#include "selk_i_phy_rask.h"
#include "shared/selk_commands.h"
#include "shared/selk_phy.h"

namespace {

constexpr uint32_t kTrace = 0x11000;
// Both firmware thresholds are compared with a strict greater-than, so a version equal to the
// constant still counts as old: 0x5FFFF takes the register path and 0x60000 takes the firmware
// command.
constexpr uint32_t kFwAnvm = 0x5FFFF;
constexpr uint32_t kFwExternalLoopback = 0x30000;
// These are the mode bytes handed to the set-loopback command. Two different values mean off: 0
// for most devices and 0x10 for the 0x37D1 and 0x37D2 external loopback, so an off request has to
// match the device and mode it undoes.
constexpr uint8_t kAqLoopbackOff = 0;
constexpr uint8_t kAqLoopbackPhy = 5;
constexpr uint8_t kAqLoopbackExternal = 8;
constexpr uint8_t kAqLoopbackExternalOff = 0x10;
constexpr uint8_t kAqLoopbackExternalWindow = 6;

bool _KorSelkIsRask(uint16_t d) { return d == 0x158A || d == 0x158B; }
bool _KorSelkIsWindowPhy(uint16_t d) { return d == 0x15FF || d == 0x101F || d == 0x0DD2; }
constexpr uint16_t kDeviceQrmcPhy = 0x1589;

// Returns false both when the tools lock on the admin queue can't be taken and when the command
// itself fails. It takes the lock itself, so callers don't hold it around this call.
bool _KorSelkAqLoopback(KorAdapter* adapter, uint8_t mode, uint8_t speed) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (_KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return false;
    }
    const selk_status status = selk_aq_set_loopback_mode(&context->Hw, mode, 0, speed, nullptr);
    // The lock is released before the status is looked at, so a failed command gives it back as
    // well.
    _KorSelkReleaseToolsAq(adapter);
    return status == SELK_SUCCESS;
}

// A failed read gives the same false as a clear bit, so callers treat an unreadable register as
// loopback off. The PHY variant below behaves the same way.
bool _KorSelkRegisterBit(KorAdapter* adapter, uint32_t offset, uint32_t bit) {
    uint32_t value = 0;
    return _KorSelkReadRegister(adapter, offset, &value) == KOR_SUCCESS && (value & bit) != 0;
}

bool _KorSelkPhyBit(KorAdapter* adapter, uint32_t device, uint32_t reg, uint16_t bit) {
    uint16_t value = 0;
    return KorReadPhyRegister16Ex(adapter, device, reg, &value) == KOR_SUCCESS && (value & bit) != 0;
}

// The slow platforms know only the MAC loopback, by its register bit.
bool _KorSelkSetFpgaLoopbackMode(KorAdapter* adapter, uint32_t mode) {
    // Any other mode is refused before the register is touched.
    if (mode != KOR_SELK_LOOPBACK_MAC && mode != KOR_SELK_LOOPBACK_NONE) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "ERROR: Failed to set Loopback mode, only MAC loopback is supported on FPGA\n");
        return false;
    }
    uint32_t value = 0;
    KOR_STATUS status = _KorSelkReadRegister(adapter, KOR_SELK_REG_MAC_LOOPBACK, &value);
    if (status == KOR_SUCCESS) {
        // Only bit 15 changes and the rest of the register is written back as read: 0x0003 becomes
        // 0x8003 for MAC loopback and 0x0003 again when it is reset. _KorSelkGetLoopbackMode tests
        // the same bit on these platforms.
        value = mode == KOR_SELK_LOOPBACK_MAC ? value | 0x8000 : value & ~0x8000u;
        status = _KorSelkWriteRegister(adapter, KOR_SELK_REG_MAC_LOOPBACK, value);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, mode == KOR_SELK_LOOPBACK_MAC
                                                ? "ERROR: Failed to set MAC loopback mode (FPGA)\n"
                                                : "ERROR: Failed to reset loopback mode (FPGA)\n");
    }
    return true;
}

// Undoes the mode named by current, because each mode was switched on by a different mechanism.
// The device and firmware tests must stay the same as those in _KorSelkSetLoopbackMode; otherwise
// a loopback enabled by command would be disabled through registers, or the reverse.
bool _KorSelkLoopbackOff(KorAdapter* adapter, uint32_t current, uint32_t fw) {
    const uint16_t d = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext)->Hw.device_id;
    switch (current) {
    case KOR_SELK_LOOPBACK_MAC:
        if (adapter->MacType == KOR_MAC_TYPE_SELK && fw > kFwAnvm) {
            const bool done = _KorSelkAqLoopback(adapter, kAqLoopbackOff, 0);
            KorDebugPrint(KOR_SELK_TRACE_ENTRY, done ? "AQ command for disabling MAC loopback succeeded. \n"
                                                     : "AQ command for disabling MAC loopback failed. \n");
            return done;
        }
        // The register method has two halves, the switch first and then the MAC. If the switch
        // step fails, the MAC step is not tried and the caller gets false.
        if (_KorSelkSetLoopbackOnSwitch(adapter, KOR_SELK_LOOPBACK_MAC, false) != KOR_SUCCESS) {
            return false;
        }
        return _KorSelkSetLoopbackModeMac(adapter, false);
    case KOR_SELK_LOOPBACK_SWITCH: {
        if (_KorSelkSetLoopbackOnSwitch(adapter, KOR_SELK_LOOPBACK_SWITCH, false) != KOR_SUCCESS) {
            return false;
        }
        // Cleared only once the switch has accepted the change. While the flag is set,
        // _KorSelkGetLoopbackMode keeps asking the firmware for the VSI's switch flags.
        static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext)->SwitchLoopbackActive = 0;
        return true;
    }
    case KOR_SELK_LOOPBACK_PHY:
        if (_KorSelkIsRask(d)) {
            return _KorSelkRaskSetPmaLoopback(adapter, false) != 0;
        }
        if (d == kDeviceQrmcPhy) {
            return _KorSelkDisablePhyLoopbackQrmc(adapter);
        }
        // The device test comes first, so an unsupported device returns false without any command
        // being sent.
        return _KorSelkIsWindowPhy(d) && _KorSelkAqLoopback(adapter, kAqLoopbackOff, 0);
    case KOR_SELK_LOOPBACK_EXTERNAL:
        if (d == kDeviceQrmcPhy) {
            return _KorSelkDisableExternalLoopbackQrmc(adapter);
        }
        if (d == 0x37D1 || d == 0x37D2) {
            return fw > kFwExternalLoopback && _KorSelkAqLoopback(adapter, kAqLoopbackExternalOff, 0);
        }
        return d == 0x101F && _KorSelkAqLoopback(adapter, kAqLoopbackOff, 0);
    case KOR_SELK_LOOPBACK_PCS:
        if (_KorSelkIsRask(d)) {
            return _KorSelkRaskSetPcsLoopback(adapter, false) != 0;
        }
        return _KorSelkIsWindowPhy(d) && _KorSelkAqLoopback(adapter, kAqLoopbackOff, 0);
    default: return false;
    }
}

// The speed argument of the firmware's MAC loopback: 2 for the Rask PHY's slower PHY types.
uint8_t _KorSelkMacLoopbackSpeed(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    // Devices other than Rask return here without taking the lock. Every failure in this function
    // also yields 0, so the MAC loopback command is still sent, just with the default speed.
    if (!_KorSelkIsRask(context->Hw.device_id) || _KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return 0;
    }
    selk_link_status link = {};
    const selk_status status = selk_aq_get_link_info(&context->Hw, true, &link, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    if (status != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "AQ command before enabling MAC loopback failed. \n");
        return 0;
    }
    const uint8_t t = link.phy_type;
    // For example, PHY types 11 and 20 give 2, while 13 and 24 give 0.
    return (t == 2 || t == 3 || t == 11 || t == 12 || (t >= 19 && t <= 23)) ? 2 : 0;
}

}  // namespace

// Checks the sources in a fixed order and returns at the first match: firmware link information or
// external PHY registers, then device-specific checks, the internal switch, and finally the
// loopback bits. A branch that finds nothing falls through to the later checks, and a result of 0
// means no loopback.
KOR_STATUS _KorSelkGetLoopbackMode(KorAdapter* adapter, uint32_t* mode) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr || mode == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    selk_hw& hw = context->Hw;
    if (hw.slow_platform) {
        *mode = _KorSelkRegisterBit(adapter, KOR_SELK_REG_MAC_LOOPBACK, 0x8000) ? KOR_SELK_LOOPBACK_MAC : 0;
        return KOR_SUCCESS;
    }
    if (_KorSelkAcquireToolsAq(adapter, true) == KOR_SUCCESS) {
        // No output structure is passed; the loopback byte is taken from hw.link_info further
        // down.
        const selk_status status = selk_aq_get_link_info(&hw, true, nullptr, nullptr);
        _KorSelkReleaseToolsAq(adapter);
        if (status != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: failed to get link info - HW status = %x\n",
                          hw.aq.asq_last_status);
        }
    }
    uint32_t fw = 0;
    const KOR_STATUS status = _KorSelkReadFwVersionFromFlash(adapter, &fw);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read FW version from device. \n");
        return status;
    }
    // The same byte is decoded in two ways. With newer firmware on the SELK MAC, 1 is MAC and 4 is
    // PHY loopback; in the older decoding 1 is PHY, 4 is MAC and 2 is external. The firmware test
    // must therefore come before the value is interpreted.
    const uint8_t l = hw.link_info.loopback;
    const uint16_t d = hw.device_id;
    *mode = 0;
    if (adapter->MacType == KOR_MAC_TYPE_SELK && fw > kFwAnvm) {
        // The low six bits hold the mode and the bits above them tell PHY from external: 3 is PHY
        // loopback, while 0x43 (67) also masks to 3 but is at least 64, so it is external.
        if ((l & 0x3F) == 1) {
            *mode = KOR_SELK_LOOPBACK_MAC;
            return KOR_SUCCESS;
        }
        if ((l & 0x3F) == 3 || (l & 0x3F) == 4) {
            *mode = l < 64 ? KOR_SELK_LOOPBACK_PHY : KOR_SELK_LOOPBACK_EXTERNAL;
            return KOR_SUCCESS;
        }
    } else if (d == 0x37D1 && fw > kFwExternalLoopback) {
        // Register 22 is set to 6 only while register 18 is read, then gets its saved value back
        // so that later PHY accesses find it as before. If the save or the switch fails, value
        // stays 0 and no external loopback is reported here.
        uint16_t saved = 0;
        uint16_t value = 0;
        if (KorReadPhyRegister16Ex(adapter, 1, 22, &saved) == KOR_SUCCESS &&
            KorWritePhyRegister16Ex(adapter, 1, 22, 6) == KOR_SUCCESS) {
            KorReadPhyRegister16Ex(adapter, 1, 18, &value);
            KorWritePhyRegister16Ex(adapter, 1, 22, saved);
        }
        if ((value & 0x8) != 0) {
            *mode = KOR_SELK_LOOPBACK_EXTERNAL;
            return KOR_SUCCESS;
        }
    } else if (d == 0x37D2 && fw > kFwExternalLoopback) {
        if (_KorSelkPhyBit(adapter, 1, 0xE400, 0x8000)) {
            *mode = KOR_SELK_LOOPBACK_EXTERNAL;
            return KOR_SUCCESS;
        }
    } else if (l == 2 || l == 4 || l == 1) {
        *mode = l == 2 ? KOR_SELK_LOOPBACK_EXTERNAL : l == 4 ? KOR_SELK_LOOPBACK_MAC : KOR_SELK_LOOPBACK_PHY;
        return KOR_SUCCESS;
    }
    // Here the whole byte is compared, without the six-bit mask. Values 5 and 6 match nothing in
    // the chain above, so they reach this test with either firmware decoding.
    if (_KorSelkIsWindowPhy(d) && (l == 5 || l == 6)) {
        *mode = l == 5 ? KOR_SELK_LOOPBACK_PCS : KOR_SELK_LOOPBACK_EXTERNAL;
        return KOR_SUCCESS;
    }
    if (d == kDeviceQrmcPhy) {
        if (_KorSelkIsExternalLoopbackQrmcEnabled(adapter)) {
            *mode = KOR_SELK_LOOPBACK_EXTERNAL;
            return KOR_SUCCESS;
        }
        if (_KorSelkIsPhyLoopbackQrmcEnabled(adapter)) {
            *mode = KOR_SELK_LOOPBACK_PHY;
            return KOR_SUCCESS;
        }
    }
    if (_KorSelkIsRask(d)) {
        // PCS is tested before PMA, so if both bits are set the mode is reported as PCS.
        if (_KorSelkPhyBit(adapter, 3, 0x2000, 0x4000)) {
            *mode = KOR_SELK_LOOPBACK_PCS;
            return KOR_SUCCESS;
        }
        if (_KorSelkPhyBit(adapter, 1, 0x0000, 0x0001)) {
            KorDebugPrint(kTrace, "PMA loopback is set.\n");
            *mode = KOR_SELK_LOOPBACK_PHY;
            return KOR_SUCCESS;
        }
    }
    // The flag only says that the switch loopback was requested through this context; the VSI's
    // own flags decide the answer. The query works on a local copy, so the stored MainVsi is not
    // overwritten.
    if (context->SwitchLoopbackActive != 0) {
        selk_vsi_context vsi = context->MainVsi;
        vsi.seid = (uint16_t)context->MainVsiSeid;
        // A failed lock is turned into a queue error so that both failures share one exit. Unlike
        // a failed bit read, this ends the query with an error instead of counting as off.
        selk_status read = _KorSelkAcquireToolsAq(adapter, true) == KOR_SUCCESS ? SELK_SUCCESS : SELK_ERR_AQ_DOWN;
        if (read == SELK_SUCCESS) {
            read = selk_aq_get_vsi_params(&hw, &vsi, nullptr);
            _KorSelkReleaseToolsAq(adapter);
        }
        if (read != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: failed to get VSI parameters\n");
            return KOR_AQ_COMMAND_FAILED;
        }
        if ((selk_le16(&vsi.info[KOR_SELK_VSI_SWITCH_FLAGS_AT]) & KOR_SELK_SWITCH_ALLOW_LOOPBACK) != 0) {
            *mode = KOR_SELK_LOOPBACK_SWITCH;
            return KOR_SUCCESS;
        }
    }
    // Last resort when nothing above matched. Devices with PhyTypeLoopback set and the Rask
    // devices are judged by bit 0 of the PCS register, the others by bit 15 of the MAC register;
    // either one is reported as MAC loopback.
    const uint32_t k = _KorSelkLinkRegisterOffset(adapter);
    if (context->PhyTypeLoopback != 0 || _KorSelkIsRask(d)) {
        *mode = _KorSelkRegisterBit(adapter, KOR_SELK_REG_PCS_LOOPBACK + k, 0x1) ? KOR_SELK_LOOPBACK_MAC : 0;
    } else {
        *mode = _KorSelkRegisterBit(adapter, KOR_SELK_REG_MAC_LOOPBACK + k, 0x8000) ? KOR_SELK_LOOPBACK_MAC : 0;
    }
    return KOR_SUCCESS;
}

// Moves the device from its current mode to the requested one, passing through no loopback when
// both are active modes. Returns false for a missing context, an unreadable firmware version or
// mode, and a mode the device doesn't support.
bool _KorSelkSetLoopbackMode(KorAdapter* adapter, uint32_t mode) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return false;
    }
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (context->Hw.slow_platform) {
        return _KorSelkSetFpgaLoopbackMode(adapter, mode);
    }
    uint32_t fw = 0;
    if (_KorSelkReadFwVersionFromFlash(adapter, &fw) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read FW version from device. \n");
        return false;
    }
    uint32_t current = 0;
    if (_KorSelkGetLoopbackMode(adapter, &current) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to get Loopback mode\n");
        return false;
    }
    // Asking for the active mode succeeds without touching the hardware. This also keeps
    // _KorSelkLoopbackOff from being called with nothing to undo.
    if (mode == current) {
        return true;
    }
    // Changing from PHY to MAC, for instance, first calls this function again with no loopback.
    // The nested call has mode 0, so it can't recurse further. If enabling the new mode then
    // fails, the old one is already off and is not restored.
    if (mode != 0 && current != 0 && !_KorSelkSetLoopbackMode(adapter, KOR_SELK_LOOPBACK_NONE)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to reset Loopback mode to LPBK_NONE\n");
        return false;
    }
    const uint16_t d = context->Hw.device_id;
    switch (mode) {
    case KOR_SELK_LOOPBACK_NONE: return _KorSelkLoopbackOff(adapter, current, fw);
    case KOR_SELK_LOOPBACK_MAC: {
        if (adapter->MacType == KOR_MAC_TYPE_SELK && fw > kFwAnvm) {
            // The speed lookup takes and releases the tools lock before _KorSelkAqLoopback takes
            // it again, since arguments are evaluated before the call.
            const bool done = _KorSelkAqLoopback(adapter, 1, _KorSelkMacLoopbackSpeed(adapter));
            KorDebugPrint(KOR_SELK_TRACE_ENTRY, done ? "AQ command for enabling MAC loopback succeeded. \n"
                                                     : "AQ command for enabling MAC loopback failed. \n");
            return done;
        }
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "AQ command for enabling MAC loopback is not implemented, reverting to old method \n");
        if (_KorSelkSetLoopbackOnSwitch(adapter, KOR_SELK_LOOPBACK_MAC, true) != KOR_SUCCESS) {
            return false;
        }
        return _KorSelkSetLoopbackModeMac(adapter, true);
    }
    case KOR_SELK_LOOPBACK_SWITCH:
        if (_KorSelkSetLoopbackOnSwitch(adapter, KOR_SELK_LOOPBACK_SWITCH, true) != KOR_SUCCESS) {
            return false;
        }
        // Without this flag _KorSelkGetLoopbackMode would skip the VSI query, and a later request
        // for no loopback could find nothing active and leave the switch loopback on.
        context->SwitchLoopbackActive = 1;
        return true;
    case KOR_SELK_LOOPBACK_PHY:
        if (_KorSelkIsRask(d)) {
            return _KorSelkRaskSetPmaLoopback(adapter, true) != 0;
        }
        if (d == kDeviceQrmcPhy) {
            // Enabling may fail partway, so a failure is followed by the disable routine. Its
            // result is ignored, because the request has failed either way.
            if (_KorSelkEnablePhyLoopbackQrmc(adapter)) {
                return true;
            }
            (void)_KorSelkDisablePhyLoopbackQrmc(adapter);
            return false;
        }
        return _KorSelkIsWindowPhy(d) && _KorSelkAqLoopback(adapter, kAqLoopbackPhy, 0);
    case KOR_SELK_LOOPBACK_EXTERNAL:
        if (d == kDeviceQrmcPhy) {
            if (_KorSelkEnableExternalLoopbackQrmc(adapter)) {
                return true;
            }
            (void)_KorSelkDisableExternalLoopbackQrmc(adapter);
            return false;
        }
        if (d == 0x37D1 || d == 0x37D2) {
            return fw > kFwExternalLoopback && _KorSelkAqLoopback(adapter, kAqLoopbackExternal, 0);
        }
        // Of the window PHY devices only 0x101F accepts external loopback. It is sent as 6, the
        // value _KorSelkGetLoopbackMode reads back as external for these devices.
        return d == 0x101F && _KorSelkAqLoopback(adapter, kAqLoopbackExternalWindow, 0);
    case KOR_SELK_LOOPBACK_PCS:
        if (_KorSelkIsRask(d)) {
            return _KorSelkRaskSetPcsLoopback(adapter, true) != 0;
        }
        return _KorSelkIsWindowPhy(d) && _KorSelkAqLoopback(adapter, kAqLoopbackPhy, 0);
    default: return false;
    }
}
