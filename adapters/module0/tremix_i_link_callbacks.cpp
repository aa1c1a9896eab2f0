// The gigabit adapter's link-mode callbacks: the interface type and the modes it can be set
// to, the media and module kind, the link speeds it supports, the PHY register normalisation,
// the BCN ethertype filter, the packet-context record and the supported VF count.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "private/tremix_i_flash.h"
#include "shared/gemlo_registers.h"
#include "private/tremix_i_callbacks.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

// Interface-type codes besides the access layer's.
constexpr uint32_t kLinkInterfaceSgmii = 3;
constexpr uint32_t kLinkInterfaceKx = 5;
constexpr uint32_t kLinkInterfaceKx2500 = 26;

// CTRL_EXT link-mode field and the bits the mode switch moves.
constexpr uint32_t kLinkModeField = 0x00C00000;
constexpr uint32_t kLinkModeKx = 0x00400000;
constexpr uint32_t kLinkModeSgmii = 0x00800000;
constexpr uint32_t kLinkModeSerdes = 0x00C00000;
constexpr uint32_t kLinkCtrlExtBit10 = 1u << 10;
constexpr uint32_t kLinkCtrlExtBit6 = 1u << 6;
constexpr uint32_t kLinkEecdBit8 = 1u << 8;
constexpr uint32_t kLinkPcsBit16 = 1u << 16;
constexpr uint32_t kLinkPcsBit18 = 1u << 18;
constexpr uint32_t kLinkMacPhyBit2 = 1u << 2;
constexpr uint32_t kLinkCtrlSerdesBits = 1u << 7;
constexpr uint32_t kLinkCtrlKxBits = 0xA40;
// STATUS bits 13..12 reading 0x1000 on gqaj 0x1F45: the 2.5 Gb/s backplane.
constexpr uint32_t kLinkStatusSpeedField = 0x3000;
constexpr uint32_t kLinkStatusKx2500 = 0x1000;
constexpr uint16_t kLinkGqajDevice1G = 0x1F40;
constexpr uint16_t kLinkGqajDevice2500 = 0x1F45;

// Link-speed masks.
constexpr uint32_t kSpeedsCopper = 0x2F;
constexpr uint32_t kSpeedsFibre1G = 0x20;
constexpr uint32_t kSpeedsSfp100M = 0x08;
constexpr uint32_t kSpeedsGqag = 0x42F;
constexpr uint32_t kSpeedsGqagYqf = 0x40F;
constexpr uint32_t kSpeeds2500 = 0x400;
constexpr uint8_t kSfpFlag100M = 0x20;

// BCN filter registers and words.
constexpr uint32_t kBcnRegEtqf = 0xB200;
constexpr uint32_t kBcnRegControl = 0x35A4;
constexpr uint32_t kBcnRegFilters = 0x5CB0;
constexpr uint16_t kBcnEthertype = 0x8886;
constexpr uint32_t kBcnEtqfOn = 0x88860001;
constexpr uint32_t kBcnControlOn = 3;
constexpr uint32_t kBcnFilterBcn = 0xB4008886;
constexpr uint32_t kBcnFilterOther = 0xA4000000;
constexpr uint32_t kTraceBcn = 0x100000;

// Packet-context record: the context-changed flag and the fields the comparison skips.
constexpr size_t kContextChangedByte = 29;
constexpr size_t kContextSkippedHalf = 24;

// SR-IOV: the TotalVFs dword of the capability.
constexpr uint32_t kSriovTotalVfsDword = 0x16C / 4;

uint32_t _Interface(uint32_t code) {
    switch (code) {
    case KOR_INTERFACE_COPPER: return KorRegisterNameString(code, "Copper");
    case kLinkInterfaceSgmii: return KorRegisterNameString(code, "SGMII");
    case KOR_INTERFACE_SERDES: return KorRegisterNameString(code, "SerDes");
    case kLinkInterfaceKx: return KorRegisterNameString(code, "1000BASE-KX");
    case kLinkInterfaceKx2500: return KorRegisterNameString(code, "2500BASE-KX");
    default: return KorRegisterNameString(KOR_INTERFACE_UNKNOWN, "Unknown");
    }
}

bool _IsGqaj2500(KorAdapter* adapter) {
    return adapter->MacType == 69 && adapter->VendorInformation.DeviceId == kLinkGqajDevice2500 &&
           (_KorTremixReadOr(adapter, GEMLO_STATUS, 0) & kLinkStatusSpeedField) == kLinkStatusKx2500;
}

// The gqm-class state that the media answers read; the other classes keep other fields in
// that area, so they answer as a board without module cage or SGMII.
struct LinkState {
    uint8_t modulePlugged;
    uint8_t sgmiiActive;
    uint8_t sfpFlags;
};

LinkState _State(KorAdapter* adapter, const KOR_TREMIX_ADAPTER_INTERFACE* context) {
    if (!_KorTremixIsIn(adapter->MacType, 63, 71)) {
        return {0, 0, 0};
    }
    const auto& gqm = context->Hw.dev_spec.gqm;
    return {gqm.module_plugged, gqm.sgmii_active, gqm.sfp_flags};
}

uint32_t _KorTremixGetInterfaceType(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context) || adapter->MacType < 63) {
        return _Interface(KOR_INTERFACE_UNKNOWN);
    }
    switch (_KorTremixReadOr(adapter, GEMLO_CTRL_EXT, 0) & kLinkModeField) {
    case 0: return _Interface(KOR_INTERFACE_COPPER);
    case kLinkModeSgmii: return _Interface(kLinkInterfaceSgmii);
    case kLinkModeSerdes: return _Interface(KOR_INTERFACE_SERDES);
    default: return _Interface(_IsGqaj2500(adapter) ? kLinkInterfaceKx2500 : kLinkInterfaceKx);
    }
}

KOR_STATUS _KorTremixGetLinkModeString(KOR_ADAPTER_HANDLE h, uint32_t* codes, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType < 63) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t modes[4] = {_Interface(KOR_INTERFACE_COPPER), _Interface(kLinkInterfaceSgmii),
                               _Interface(KOR_INTERFACE_SERDES), _Interface(kLinkInterfaceKx)};
    const uint32_t n = adapter->MacType > 65 ? 4 : 3;
    if (codes == nullptr || *count < n) {
        *count = n;
        return KOR_NOT_ENOUGH_SPACE;
    }
    memcpy(codes, modes, n * sizeof(uint32_t));
    *count = n;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetLinkModeName(KOR_ADAPTER_HANDLE h, uint32_t code, const uint32_t* /*end*/) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac < 63) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    uint32_t extended = _KorTremixReadOr(adapter, GEMLO_CTRL_EXT, 0) & ~kLinkModeField;
    uint32_t macPhy = _KorTremixReadOr(adapter, GEMLO_OSTL_CTRL, 0);
    uint32_t pcs = _KorTremixReadOr(adapter, GEMLO_PCS_LCTL, 0);
    uint32_t control = _KorTremixReadOr(adapter, GEMLO_CTRL, 0);
    const bool gqmClass = mac == 63 || mac == 64;  // gqm and gqn
    const bool eecdBit8Clear = (_KorTremixReadOr(adapter, GEMLO_EECD, 0) & kLinkEecdBit8) == 0;
    // Writes 0, 0x34, 0x4208 and CTRL_EXT in that order; the last write's status is the answer.
    auto writeAll = [&](bool withControl) {
        if (withControl) {
            _KorTremixWrite(adapter, GEMLO_CTRL, control);
        }
        _KorTremixWrite(adapter, GEMLO_OSTL_CTRL, macPhy);
        _KorTremixWrite(adapter, GEMLO_PCS_LCTL, pcs);
        return _KorTremixWrite(adapter, GEMLO_CTRL_EXT, extended);
    };
    switch (code) {
    case KOR_INTERFACE_COPPER:
        if (gqmClass && eecdBit8Clear) {
            extended &= ~kLinkCtrlExtBit10;
        }
        return _KorTremixWrite(adapter, GEMLO_CTRL_EXT, extended);
    case kLinkInterfaceSgmii:
        extended |= kLinkModeSgmii;
        if (gqmClass && eecdBit8Clear) {
            _KorTremixWrite(adapter, GEMLO_CTRL_EXT, extended | kLinkCtrlExtBit10);
            return _KorTremixWrite(adapter, GEMLO_CTRL_EXT, (extended | kLinkCtrlExtBit10) & ~kLinkCtrlExtBit6);
        }
        if (gqmClass || mac == 65) {
            return _KorTremixWrite(adapter, GEMLO_CTRL_EXT, extended);
        }
        macPhy &= ~kLinkMacPhyBit2;
        pcs = (pcs & ~kLinkPcsBit18) | kLinkPcsBit16;
        return writeAll(false);
    case KOR_INTERFACE_SERDES:
        if (mac < 66) {
            return _KorTremixWrite(adapter, GEMLO_CTRL_EXT, extended);
        }
        pcs |= kLinkPcsBit16 | kLinkPcsBit18;
        macPhy |= kLinkMacPhyBit2;
        extended |= kLinkModeSerdes;
        control |= kLinkCtrlSerdesBits;
        return writeAll(true);
    case kLinkInterfaceKx:
        if (mac < 66) {
            return 1;
        }
        extended |= kLinkModeKx;
        pcs &= ~(kLinkPcsBit16 | kLinkPcsBit18);
        macPhy &= ~kLinkMacPhyBit2;
        control |= kLinkCtrlKxBits;
        return writeAll(true);
    default: return _KorTremixWrite(adapter, GEMLO_CTRL_EXT, extended);
    }
}

uint32_t _KorTremixGetSfpType(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context) || _State(adapter, context).modulePlugged == 0) {
        return 2;
    }
    switch (_KorTremixGetMediaType(h)) {
    case 0: return 0;
    case 1:
    case 3: return 1;
    default: return 3;
    }
}

KOR_STATUS _KorTremixGetSupportedLinkSpeeds(KOR_ADAPTER_HANDLE h, uint32_t* mask) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (mask == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    const bool yqf = context->Hw.phy.type == GEMLO_PHY_YQF;
    const uint32_t media = _KorTremixGetMediaType(h);
    uint8_t flags = 0;
    bool notSgmii = true;
    if (mac >= 66) {
        const LinkState state = _State(adapter, context);
        flags = state.sfpFlags;
        notSgmii = state.sgmiiActive == 0;
    }
    uint32_t speeds = kSpeedsCopper;
    bool final = false;
    if (media != 0 && notSgmii) {
        speeds = kSpeedsFibre1G;
    } else if ((flags & kSfpFlag100M) != 0) {
        speeds = kSpeedsSfp100M;
    } else if (mac == 72) {
        speeds = yqf ? kSpeedsGqagYqf : kSpeedsGqag;
        final = true;
    }
    if (!final && yqf) {
        speeds &= ~kSpeedsFibre1G;
    }
    if (mac == 69 && adapter->VendorInformation.VendorId == KOR_MAKER_VENDOR_ID) {
        const uint16_t device = adapter->VendorInformation.DeviceId;
        if (device == kLinkGqajDevice1G) {
            speeds = kSpeedsFibre1G;
        } else if (device == kLinkGqajDevice2500) {
            speeds = _IsGqaj2500(adapter) ? kSpeeds2500 : kSpeedsFibre1G;
        }
    }
    *mask = speeds;
    return KOR_SUCCESS;
}

bool _KorTremixNormalizePhyRegisterValue(KOR_ADAPTER_HANDLE h, uint16_t kind, void* out) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    uint16_t* value = static_cast<uint16_t*>(out);
    if (context == nullptr || value == nullptr) {
        return false;
    }
    switch (context->Hw.phy.type) {
    case GEMLO_PHY_M88:
        if (kind == 22) {
            *value &= 0xFF;
            return true;
        }
        if (kind == 29) {
            *value &= 0x3F;
            return true;
        }
        return false;
    case GEMLO_PHY_M88_INTEGRATED: return kind == 22;
    default:
        if (kind == 31) {
            *value = (uint16_t)(*value >> 5);
            return true;
        }
        return false;
    }
}

KOR_STATUS _KorTremixSetupBcnFilter(KOR_ADAPTER_HANDLE h, uint8_t queue, uint8_t filter, uint16_t ethertype,
                                    uint8_t on) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t queues = context->RxQueueCount;
    const uint32_t filters =
        adapter->Operations.GetMaxFilterCount != nullptr ? adapter->Operations.GetMaxFilterCount(h, 0) : 0;
    if (adapter->MacType != 64 || queues == 0 || filters == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    uint32_t word = 0;
    if (on == 0) {
        _KorTremixWrite(adapter, kBcnRegEtqf, 0);
        _KorTremixWrite(adapter, kBcnRegControl, 0);
    } else if (ethertype == kBcnEthertype) {
        _KorTremixWrite(adapter, kBcnRegEtqf, kBcnEtqfOn);
        _KorTremixWrite(adapter, kBcnRegControl, kBcnControlOn);
        KorDebugPrint(kTraceBcn, "Queue %d and filter %d for BCN\n", queue, filter);
        word = kBcnFilterBcn | (uint32_t)(queue % queues) << 16;
    } else {
        word = kBcnFilterOther | (uint32_t)(queue % queues) << 16 | ethertype;
    }
    _KorTremixWrite(adapter, kBcnRegFilters + 4 * (filter % filters), word);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixUpdatePacketContextInfo(KOR_ADAPTER_HANDLE h, void* record) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    uint8_t* stored = adapter->AdapterSettings;
    const uint8_t* fresh = static_cast<const uint8_t*>(record);
    bool changed = false;
    for (size_t i = 2; i < sizeof(adapter->AdapterSettings); i++) {
        const bool skipped = i == kContextChangedByte ||
                             (adapter->MacType > 62 && (i == kContextSkippedHalf || i == kContextSkippedHalf + 1));
        if (!skipped && stored[i] != fresh[i]) {
            changed = true;
        }
    }
    memcpy(stored, fresh, sizeof(adapter->AdapterSettings));
    if (changed) {
        stored[kContextChangedByte] = 1;
    }
    return KOR_SUCCESS;
}

uint32_t _KorTremixGetNumOfSupportedVfs(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context) || adapter->MacType != 64) {
        return 0;
    }
    uint32_t dword = 0;
    // TotalVFs sits in the extended configuration space, which the plain read does not reach.
    (void)_KorReadPciConfigDwordChecked(adapter->Location, kSriovTotalVfsDword, &dword);
    const uint32_t totalVfs = dword >> 16;
    const uint32_t flash = _KorTremixGetEepromFlashSize(h);
    if (flash > 0xFFFF) {
        return (flash >> 16) < totalVfs ? flash >> 16 : totalVfs;
    }
    KorDebugPrint(kTraceBcn, " _KorTremixGetNumOfSupportedVfs: Flash did not have any memory for VFs.");
    return 0;
}

}  // namespace

uint32_t _KorTremixGetMediaType(KOR_ADAPTER_HANDLE h) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr) {
        return 0xFFFF;
    }
    switch (context->Hw.phy.media_type) {
    case GEMLO_MEDIA_COPPER: return 0;
    case GEMLO_MEDIA_FIBER: return 1;
    case GEMLO_MEDIA_SERDES: return 3;
    default: return 0xFFFF;
    }
}

void _KorTremixInstallLinkCallbacks(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetInterfaceType = _KorTremixGetInterfaceType;
    ops.GetLinkModeName = _KorTremixGetLinkModeName;
    ops.GetLinkModeString = _KorTremixGetLinkModeString;
    ops.GetMediaType = _KorTremixGetMediaType;
    ops.GetSfpType = _KorTremixGetSfpType;
    ops.GetLinkCapabilities = _KorTremixGetSupportedLinkSpeeds;
    ops.NormalizePhyRegisterValue = _KorTremixNormalizePhyRegisterValue;
    ops.SetupBcnFilter = _KorTremixSetupBcnFilter;
    ops.UpdatePacketContextInfo = _KorTremixUpdatePacketContextInfo;
    if (adapter->MacType == 64) {
        ops.GetNumOfSupportedVfs = _KorTremixGetNumOfSupportedVfs;
    }
}
