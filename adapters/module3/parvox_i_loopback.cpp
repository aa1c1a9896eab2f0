// The 10-gigabit loopback modes: reading the mode the hardware is in, and applying or
// reverting the MAC, PHY, transceiver and external loopbacks per generation, PHY type and
// device. The module context remembers the mode last applied.
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"
#include "shared/parvox_aci_phy.h"
#include "shared/parvox_api.h"
#include "shared/parvox_tqb.h"

namespace {

constexpr uint32_t kTraceLoopback = 0x2000;
constexpr uint32_t kMacCoreLoopback = 1u << 15;
constexpr uint32_t kMacControlLoopback = 1u << 0;
constexpr uint32_t kAutoneg = 0x42A0;
constexpr uint32_t kAutonegRestart = 1u << 12;
constexpr uint32_t kAutonegModeMask = 0xE000;
constexpr uint32_t kMacLoopbackAutoneg = 0x1001;
constexpr uint32_t kMacLoopbackAutonegMode = 0x2000;
constexpr uint32_t kTqbTransceiverMode = 0x7000;
// The adapter's link-mode field (the interface type of its link settings) that keeps bit 13
// of the autonegotiation control clear in MAC loopback.
constexpr uint32_t kLinkModeNoAutoneg = 32;
constexpr uint32_t kPhyTypeTnx = PARVOX_PHY_TNX;
constexpr uint32_t kPhyTypeCopperTqdTqe = PARVOX_PHY_COPPER_TQD_TQE;
constexpr uint32_t kPhyTypeExtCopper = PARVOX_PHY_EXT_COPPER_TQF;
constexpr uint32_t kPhyTypeExt1g = PARVOX_PHY_EXT_1G_COPPER;
constexpr uint32_t kPhyTypeFirmware = PARVOX_PHY_FW;
constexpr uint32_t kPhyTypeKr = PARVOX_PHY_INTERNAL_KR;
constexpr uint32_t kPhyTypeKx4 = PARVOX_PHY_INTERNAL_KX4;
// PHY registers (device, register).
constexpr uint32_t kPmaDevice = 1;
constexpr uint32_t kPcsDevice = 3;
constexpr uint32_t kVendorDevice = 30;
constexpr uint32_t kAutonegDevice = 7;
constexpr uint32_t kExternalLoopbackRegister = 0xE400;
constexpr uint16_t kExternalLoopbackBit = 0x8000;
constexpr uint16_t kPcsLoopbackBit = 0x4000;
constexpr uint32_t kSystemLoopbackRegister = 0xC47A;
constexpr uint16_t kSystemLoopbackBits = 0x803;
constexpr uint16_t kSystemLoopbackReadBit = 1u << 11;
constexpr uint32_t kTqeExternalRegister = 0xC485;
constexpr uint16_t kTqeExternalValue = 20;
constexpr uint32_t kPhyStateRegister = 51216;
constexpr uint32_t kPhyWaitAfterTnxMs = 4000;
constexpr uint32_t kExternalRevertWaitMs = 2000;
constexpr uint32_t kTqeLinkPolls = 200;
constexpr uint32_t kTqeLinkPollUs = 100;
constexpr uint32_t kTqkLoopbackChecks = 10;
constexpr uint32_t kTqkLoopbackCheckMs = 1000;
// The link information's loopback flag: bit 2 of its link-configuration byte (a placeholder:
// where the firmware answers it is not given).
constexpr uint8_t kTqkLinkInfoLoopback = 0x04;
// The configuration flags set for the loopback, and the one PHY type it keeps (bit 2 of the
// abilities' first byte).
constexpr uint8_t kTqkLoopbackConfigFlags = 0x28;
constexpr uint64_t kTqkLoopbackPhyType = 0x4;
// Analog registers of tqa and tqb.
constexpr uint32_t kTqaAnalogLoopback = 0x24;
constexpr uint32_t kTqaAnalogTransceiver = 0x07;
constexpr uint32_t kTqbAnalogPage = 1;
constexpr uint32_t kTqbAnalogTransceiver = 0x86;
constexpr uint32_t kTqbAnalogEnable = 0;
constexpr uint32_t kSemaphoreMac = 8;
// Fabric registers of the embedded parts (the second port's lie 0x4000 higher).
constexpr uint32_t kFabricCarrier = 0x4010;
// The carrier control's transceiver-loopback bit: bit 11 on 0x15C4, whose set-up sets that
// one, bit 10 on the other embedded parts.
constexpr uint32_t kFabricCarrierLoopback = 0x400;
constexpr uint32_t kFabricCarrierLoopback15C4 = 0x800;
constexpr uint32_t kFabricLinkControl = 0x420C;
constexpr uint32_t kFabricRestart = 0x5054;
constexpr uint32_t kFabricRestartBusy = 0x80000000;
constexpr uint32_t kFabricTarget = 0;
constexpr uint32_t kSecondPort = 0x4000;

KOR_STATUS _Fail(const char* message, KOR_STATUS status) {
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s", message);
    return status;
}

struct Loopback {
    KOR_ADAPTER_HANDLE handle;
    KorAdapter* adapter;
    KOR_PARVOX_ADAPTER_INTERFACE* context;
    parvox_hw* hw;
    KOR_MAC_TYPE mac;
    uint16_t deviceId;
    uint32_t phyType;
};

bool _Open(KOR_ADAPTER_HANDLE handle, Loopback* l) {
    if (!_KorParvoxResolve(handle, &l->adapter, &l->context)) {
        return false;
    }
    l->handle = handle;
    l->hw = &l->context->Hw;
    l->mac = l->adapter->MacType;
    l->deviceId = l->hw->device_id;
    l->phyType = l->hw->phy.type;
    return true;
}

uint32_t _Read(const Loopback& l, uint32_t offset) { return _KorParvoxReadOr(l.adapter, offset, 0); }
void _Modify(const Loopback& l, uint32_t offset, uint32_t set, uint32_t clear) {
    (void)_KorParvoxWrite(l.adapter, offset, (_Read(l, offset) & ~clear) | set);
}

uint16_t _Phy(const Loopback& l, uint32_t device, uint32_t reg) {
    uint16_t value = 0;
    (void)parvox_read_phy_reg(l.hw, reg, device, &value);
    return value;
}
void _PhyModify(const Loopback& l, uint32_t device, uint32_t reg, uint16_t set, uint16_t clear) {
    (void)parvox_write_phy_reg(l.hw, reg, device, (uint16_t)((_Phy(l, device, reg) & ~clear) | set));
}

uint8_t _Analog(const Loopback& l, uint32_t reg) {
    uint8_t value = 0;
    (void)parvox_read_analog_reg8(l.hw, reg, &value);
    return value;
}
void _AnalogModify(const Loopback& l, uint32_t reg, uint8_t set, uint8_t clear) {
    (void)parvox_write_analog_reg8(l.hw, reg, (uint8_t)((_Analog(l, reg) & ~clear) | set));
}

bool _Copper(const Loopback& l) { return parvox_get_media_type(l.hw) == PARVOX_MEDIA_COPPER; }
bool _IsOneOf(uint32_t value, std::initializer_list<uint32_t> list) {
    for (uint32_t v : list) {
        if (v == value) {
            return true;
        }
    }
    return false;
}
bool _Embedded(uint16_t deviceId) { return _IsOneOf(deviceId, {0x15C2, 0x15C3, 0x15C4, 0x15C6, 0x15C7}); }
uint32_t _Port(const Loopback& l) { return l.hw->bus.lan_id != 0 ? kSecondPort : 0; }

// ---- Fabric -----------------------------------------------------------------------------------

KOR_STATUS _FabricModify(const Loopback& l, uint32_t reg, uint32_t set, uint32_t clear) {
    const uint32_t at = reg + _Port(l);
    uint32_t value = 0;
    KOR_STATUS status = _KorParvoxReadSbQrhbRegister(l.handle, at, kFabricTarget, &value);
    if (status == KOR_SUCCESS) {
        status = _KorParvoxWriteSbQrhbRegister(l.handle, at, kFabricTarget, (value & ~clear) | set);
    }
    return status;
}

KOR_STATUS _FabricWrite(const Loopback& l, uint32_t reg, uint32_t value) {
    return _KorParvoxWriteSbQrhbRegister(l.handle, reg + _Port(l), kFabricTarget, value);
}

// Starts a restart of the fabric's link pipeline and waits, a bounded number of reads, for
// its busy bit to clear: a bit that never clears is reported rather than waited on forever.
KOR_STATUS _FabricRestart(const Loopback& l) {
    KOR_STATUS status = _FabricModify(l, kFabricRestart, kFabricRestartBusy, 0);
    for (uint32_t i = 0; status == KOR_SUCCESS && i < KOR_PARVOX_FABRIC_RESTART_POLLS; ++i) {
        uint32_t value = 0;
        status = _KorParvoxReadSbQrhbRegister(l.handle, kFabricRestart + _Port(l), kFabricTarget, &value);
        if (status == KOR_SUCCESS && (value & kFabricRestartBusy) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(KOR_PARVOX_FABRIC_RESTART_POLL_US);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Fabric register 0x5054 restart did not complete\n");
    return KOR_CONFIGURATION_FAILED;
}

// One step of a fabric sequence: set and clear bits, a plain write, or a restart wait.
struct FabricStep {
    enum Kind { Modify, Write, Restart } kind;
    uint32_t reg;
    uint32_t set;
    uint32_t clear;
};

KOR_STATUS _RunFabric(const Loopback& l, const FabricStep* steps, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const FabricStep& s = steps[i];
        const KOR_STATUS status = s.kind == FabricStep::Restart ? _FabricRestart(l)
                                  : s.kind == FabricStep::Write ? _FabricWrite(l, s.reg, s.set)
                                                                : _FabricModify(l, s.reg, s.set, s.clear);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

constexpr FabricStep kLinkControlLoopback = {FabricStep::Modify, kFabricLinkControl, 0x400, 0x300 | (1u << 29)};
constexpr FabricStep kApply15C4[] = {
    kLinkControlLoopback,
    {FabricStep::Modify, kFabricRestart, 0x40, 0},
    {FabricStep::Restart, 0, 0, 0},
    {FabricStep::Modify, 0x5900, 0x80000000, 0},
    {FabricStep::Modify, 0x4100, 0x600, 0},
    {FabricStep::Restart, 0, 0, 0},
    {FabricStep::Modify, 0x5900, 0x80000000, 0},
    {FabricStep::Modify, 0x4228, 0x8, 0},
    kLinkControlLoopback,
    {FabricStep::Modify, kFabricCarrier, 0x800, 0},
    {FabricStep::Modify, 0x4B00, 0x4, 0},
    {FabricStep::Modify, 0x4294, 0x80, 0},
    {FabricStep::Modify, 0x4224, 0x400000, 0},
};
constexpr FabricStep kRevert15C4[] = {
    {FabricStep::Modify, 0x4228, 0, 0x8},           {FabricStep::Modify, kFabricLinkControl, 1u << 29, 0x700},
    {FabricStep::Modify, kFabricCarrier, 0, 0x800}, {FabricStep::Modify, 0x4B00, 0, 0x4},
    {FabricStep::Modify, 0x4294, 0, 0x80},          {FabricStep::Modify, 0x4224, 0, 0x400000},
};
constexpr FabricStep kApply15C6[] = {
    {FabricStep::Modify, kFabricCarrier, 0x400, 0},
    {FabricStep::Modify, 0x5900, 0x1, 0},
};
constexpr FabricStep kRevert15C6[] = {
    {FabricStep::Modify, kFabricCarrier, 0, 0x400},
    {FabricStep::Modify, 0x5900, 0, 0x1},
};
constexpr FabricStep kApply15C2[] = {
    {FabricStep::Modify, kFabricRestart, 0x40, 0},
    {FabricStep::Modify, kFabricCarrier, 0x400, 0},
    {FabricStep::Write, 0x5900, 0x1, 0},
    {FabricStep::Modify, 0x4100, 0x600, 0},
};
constexpr FabricStep kRevert15C2[] = {
    {FabricStep::Modify, kFabricCarrier, 0, 0x400},
    {FabricStep::Write, 0x5900, 0x254, 0},
    {FabricStep::Modify, 0x4100, 0x400, 0},
    {FabricStep::Modify, kFabricRestart, 0, 0x60},
};
constexpr FabricStep kApplyTqfKr[] = {
    kLinkControlLoopback,
    {FabricStep::Modify, 0x4B00, 0x4, 0},
    {FabricStep::Modify, 0x4E08, 0x20000, 0},
    {FabricStep::Modify, 0x4100, 0x600, 0},
    {FabricStep::Modify, kFabricCarrier, 0x800, 0},
    {FabricStep::Modify, 0x4C18, 0x40, 0},
    {FabricStep::Modify, kFabricLinkControl, 0x80000000, 0},
};
constexpr FabricStep kRevertTqfKr[] = {
    {FabricStep::Modify, kFabricLinkControl, 1u << 29, 0x700},
    {FabricStep::Modify, 0x4B00, 0, 0x4},
    {FabricStep::Modify, 0x4E08, 0, 0x20000},
    {FabricStep::Modify, 0x4100, 0, 0x600},
    {FabricStep::Modify, kFabricCarrier, 0, 0x800},
    {FabricStep::Modify, 0x4C18, 0, 0x40},
    {FabricStep::Modify, kFabricLinkControl, 0x80000000, 0},
};

template <size_t N>
KOR_STATUS _Run(const Loopback& l, const FabricStep (&steps)[N]) {
    return _RunFabric(l, steps, N);
}

// ---- MAC loopback -------------------------------------------------------------------------------

KOR_STATUS _ApplyMac(const Loopback& l) {
    KorDebugPrint(kTraceLoopback, "Entering MAC loopback\n");
    if (l.mac > KOR_MAC_TYPE_PARVOX_TQB) {
        _Modify(l, KOR_PARVOX_MAC_CONTROL, kMacControlLoopback, 0);
    } else {
        const uint32_t value = _Read(l, kAutoneg);
        const uint32_t mode = l.adapter->LinkSettings.Word7 == kLinkModeNoAutoneg ? 0 : kMacLoopbackAutonegMode;
        (void)_KorParvoxWrite(l.adapter, kAutoneg, (value & 0x1FFF) | kMacLoopbackAutoneg | mode);
        if (l.mac == KOR_MAC_TYPE_PARVOX_TQB) {
            (void)parvox_reset_pipeline_tqb(l.hw);
        }
    }
    _Modify(l, KOR_PARVOX_MAC_CORE_CONTROL, kMacCoreLoopback, 0);
    KorDebugPrint(kTraceLoopback, "Applied MAC loopback mode.\n");
    return KOR_SUCCESS;
}

KOR_STATUS _RevertMac(const Loopback& l) {
    _Modify(l, KOR_PARVOX_MAC_CORE_CONTROL, 0, kMacCoreLoopback);
    if (l.mac <= KOR_MAC_TYPE_PARVOX_TQB) {
        const uint32_t saved = l.hw->mac.saved_link_control & kAutonegModeMask;
        const uint32_t value = _Read(l, kAutoneg);
        (void)_KorParvoxWrite(l.adapter, kAutoneg, ((value & ~kAutonegModeMask & ~1u) | saved | kAutonegRestart));
        if (l.mac == KOR_MAC_TYPE_PARVOX_TQB) {
            (void)parvox_reset_pipeline_tqb(l.hw);
        }
    } else {
        _Modify(l, KOR_PARVOX_MAC_CONTROL, 0, kMacControlLoopback);
    }
    KorDebugPrint(kTraceLoopback, "Cleared MAC loopback mode.\n");
    return KOR_SUCCESS;
}

// ---- PHY loopback ------------------------------------------------------------------------------

KOR_STATUS _TqkCheckLoopback(const Loopback& l, bool wanted, const char* readFailure, const char* notReached) {
    for (uint32_t i = 0; i < kTqkLoopbackChecks; ++i) {
        if (parvox_aci_get_link_info(l.hw, false, nullptr) != PARVOX_SUCCESS) {
            return _Fail(readFailure, KOR_AQ_COMMAND_FAILED);
        }
        const bool on = (l.hw->aci_link.link_info.link_cfg & kTqkLinkInfoLoopback) != 0;
        if (on == wanted) {
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(kTqkLoopbackCheckMs);
    }
    return _Fail(notReached, KOR_CONFIGURATION_FAILED);
}

// Before the loopback command the PHY is configured from its active abilities, limited to the
// one PHY type the loopback runs on.
KOR_STATUS _TqkConfigurePhyForLoopback(const Loopback& l) {
    parvox_aci_get_phy_caps_data abilities = {};
    if (parvox_aci_get_phy_caps(l.hw, false, PARVOX_PHY_CAPS_ACTIVE, &abilities) != PARVOX_SUCCESS) {
        return _Fail("ERROR: Failed to get PHY capabilities\n", KOR_AQ_COMMAND_FAILED);
    }
    parvox_aci_set_phy_cfg_data config = {};
    parvox_copy_phy_caps_to_cfg(&abilities, &config);
    config.caps |= kTqkLoopbackConfigFlags;
    if ((abilities.phy_type_low & kTqkLoopbackPhyType) == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to configure PHY type\n");
        return KOR_SUCCESS;
    }
    config.phy_type_low = kTqkLoopbackPhyType;
    config.phy_type_high = 0;
    if (parvox_aci_set_phy_cfg(l.hw, &config) != PARVOX_SUCCESS) {
        return _Fail("ERROR: Failed to set PHY configuration\n", KOR_AQ_COMMAND_FAILED);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _TqkApplyPhy(const Loopback& l) {
    KorDebugPrint(kTraceLoopback, "Entering %s\n", "_KorTqkApplyPhyLoopbackMode");
    const KOR_STATUS configured = _TqkConfigurePhyForLoopback(l);
    if (configured != KOR_SUCCESS) {
        return configured;
    }
    KorDebugPrint(kTraceLoopback, "Setting up PHY Loopback with admin command\n");
    if (parvox_aci_set_loopback(l.hw, true) != PARVOX_SUCCESS) {
        return _Fail("ERROR: Failed to set PHY loopback with admin command\n", KOR_AQ_COMMAND_FAILED);
    }
    return _TqkCheckLoopback(l, true, "ERROR: Failed to check if PHY loopback was enabled\n",
                             "ERROR: PHY loopback was not set\n");
}

KOR_STATUS _TqkRevertPhy(const Loopback& l) {
    KorDebugPrint(kTraceLoopback, "Disabling PHY Loopback with admin command\n");
    if (parvox_aci_set_loopback(l.hw, false) != PARVOX_SUCCESS) {
        return _Fail("ERROR: Failed to disable PHY loopback with admin command\n", KOR_AQ_COMMAND_FAILED);
    }
    return _TqkCheckLoopback(l, false, "ERROR: Failed to check if PHY loopback was disabled\n",
                             "ERROR: PHY loopback was not cleared\n");
}

bool _PhyLoopbackType(uint32_t phyType) {
    return _IsOneOf(phyType, {kPhyTypeTnx, kPhyTypeCopperTqdTqe, kPhyTypeExtCopper, kPhyTypeExt1g, kPhyTypeFirmware});
}

KOR_STATUS _ApplyPhy(const Loopback& l) {
    if (!_PhyLoopbackType(l.phyType)) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (_KorParvoxIsAciGeneration(l.mac)) {
        const KOR_STATUS status = _TqkApplyPhy(l);
        if (status != KOR_SUCCESS) {
            return status;
        }
    } else if (l.mac == KOR_MAC_TYPE_PARVOX_TQE) {
        KorDebugPrint(kTraceLoopback, "Setting up PHY System Interface - System Loopback\n");
        _PhyModify(l, kVendorDevice, kSystemLoopbackRegister, kSystemLoopbackBits, 0);
        _Modify(l, KOR_PARVOX_MAC_CONTROL, kMacControlLoopback, 0);
    } else if (l.phyType == kPhyTypeExt1g || l.phyType == kPhyTypeFirmware) {
        return KOR_NOT_IMPLEMENTED;  // the clause-22 PHY of these boards is not reached here
    } else {
        KorDebugPrint(kTraceLoopback, "Setting up PHY 10G PCS DSQ System Loopback\n");
        _PhyModify(l, kPcsDevice, 0, kPcsLoopbackBit, 0);
        if (l.mac > KOR_MAC_TYPE_PARVOX_TQB) {
            _Modify(l, KOR_PARVOX_MAC_CONTROL, kMacControlLoopback, 0);
        }
    }
    if (l.phyType == kPhyTypeTnx) {
        KorDelayMilliseconds(kPhyWaitAfterTnxMs);
    }
    KorDebugPrint(kTraceLoopback, "Applied PHY loopback mode.\n");
    return KOR_SUCCESS;
}

KOR_STATUS _RevertPhy(const Loopback& l) {
    if (!_PhyLoopbackType(l.phyType)) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (_KorParvoxIsAciGeneration(l.mac)) {
        const KOR_STATUS status = _TqkRevertPhy(l);
        if (status != KOR_SUCCESS) {
            return status;
        }
    } else if (l.mac == KOR_MAC_TYPE_PARVOX_TQE) {
        _Modify(l, KOR_PARVOX_MAC_CONTROL, 0, kMacControlLoopback);
        _PhyModify(l, kVendorDevice, kSystemLoopbackRegister, 0, kSystemLoopbackBits);
    } else if (l.phyType == kPhyTypeExt1g || l.phyType == kPhyTypeFirmware) {
        return KOR_NOT_IMPLEMENTED;
    } else {
        KorDebugPrint(kTraceLoopback, "Undo PHY 10G PCS DSQ System Loopback\n");
        _PhyModify(l, kPcsDevice, 0, 0, kPcsLoopbackBit);
        if (l.mac > KOR_MAC_TYPE_PARVOX_TQB) {
            _Modify(l, KOR_PARVOX_MAC_CONTROL, 0, kMacControlLoopback);
        }
    }
    KorDebugPrint(kTraceLoopback, "Cleared PHY loopback mode.\n");
    return KOR_SUCCESS;
}

// ---- Transceiver loopback -------------------------------------------------------------------------

KOR_STATUS _Transceiver(const Loopback& l, bool apply) {
    if (l.mac == KOR_MAC_TYPE_PARVOX_TQA) {
        KorDebugPrint(kTraceLoopback, apply ? "Setting up Vorcel loopback\n" : "Clearing Vorcel loopback\n");
        _AnalogModify(l, kTqaAnalogLoopback, apply ? 1 : 0, apply ? 0 : 1);
        _AnalogModify(l, kTqaAnalogTransceiver, apply ? 0x10 : 0, apply ? 0 : 0x10);
        return KOR_SUCCESS;
    }
    if (l.mac == KOR_MAC_TYPE_PARVOX_TQB) {
        KorDebugPrint(kTraceLoopback, apply ? "Setting up Ulvar loopback\n" : "Clearing Ulvar loopback\n");
        if (apply) {
            _Modify(l, kAutoneg, kTqbTransceiverMode, 0x7000);
            (void)parvox_reset_pipeline_tqb(l.hw);
        }
        if (parvox_acquire_swfw_semaphore(l.hw, kSemaphoreMac) == PARVOX_SUCCESS) {
            (void)parvox_write_analog_reg8(l.hw, kTqbAnalogPage, 4);
            _AnalogModify(l, kTqbAnalogTransceiver, apply ? 2 : 0, apply ? 0 : 2);
            _AnalogModify(l, kTqbAnalogEnable, apply ? 1 : 0, apply ? 0 : 1);
            parvox_release_swfw_semaphore(l.hw, kSemaphoreMac);
        }
        if (!apply) {
            const uint32_t saved = l.hw->mac.saved_link_control & kAutonegModeMask;
            _Modify(l, kAutoneg, saved | kAutonegRestart, kAutonegModeMask);
            (void)parvox_reset_pipeline_tqb(l.hw);
        }
        KorDebugPrint(kTraceLoopback,
                      apply ? "Applied transceiver loopback mode.\n" : "Cleared transceiver loopback mode.\n");
        return KOR_SUCCESS;
    }
    switch (l.deviceId) {
    case 0x15C4: return apply ? _Run(l, kApply15C4) : _Run(l, kRevert15C4);
    case 0x15C6:
    case 0x15C7: return apply ? _Run(l, kApply15C6) : _Run(l, kRevert15C6);
    case 0x15C2:
    case 0x15C3: return apply ? _Run(l, kApply15C2) : _Run(l, kRevert15C2);
    default: break;
    }
    if (l.mac == KOR_MAC_TYPE_PARVOX_TQF_X && l.phyType == kPhyTypeKr) {
        return apply ? _Run(l, kApplyTqfKr) : _Run(l, kRevertTqfKr);
    }
    return KOR_NOT_IMPLEMENTED;
}

// ---- External loopback -----------------------------------------------------------------------------

KOR_STATUS _External(const Loopback& l, bool apply) {
    if (_KorParvoxIsAciGeneration(l.mac)) {
        if (!apply || l.phyType != kPhyTypeExtCopper) {
            return KOR_NOT_IMPLEMENTED;
        }
        _PhyModify(l, kPmaDevice, kExternalLoopbackRegister, kExternalLoopbackBit, 0);
        return KOR_SUCCESS;
    }
    const bool copperTqdTqe = (l.mac == KOR_MAC_TYPE_PARVOX_TQD || l.mac == KOR_MAC_TYPE_PARVOX_TQE) && _Copper(l);
    if (apply) {
        if (!_Copper(l)) {
            KorDebugPrint(kTraceLoopback, "Setting external loopback for fiber\n");
        } else if (copperTqdTqe) {
            KorDebugPrint(kTraceLoopback, "Setting external loopback for copper\n");
            _PhyModify(l, kPmaDevice, kExternalLoopbackRegister, kExternalLoopbackBit, 0);
            KorDebugPrint(kTraceLoopback, "External loopback mode %s established.\n",
                          ((_Phy(l, kAutonegDevice, kPhyStateRegister) >> 9) & 0x1F) == 4 ? "loopback" : "other");
        }
        KorDebugPrint(kTraceLoopback, "Applied external loopback mode.\n");
        if (l.mac == KOR_MAC_TYPE_PARVOX_TQE) {
            for (uint32_t i = 0; i < kTqeLinkPolls; ++i) {
                uint32_t speed = 0;
                bool up = false;
                if (parvox_check_link(l.hw, &speed, &up, false) == PARVOX_SUCCESS && up) {
                    break;
                }
                KorDelayMicroseconds(kTqeLinkPollUs);
            }
            (void)parvox_write_phy_reg(l.hw, kTqeExternalRegister, kPcsDevice, kTqeExternalValue);
        }
        if (l.phyType == kPhyTypeExtCopper) {
            _PhyModify(l, kPmaDevice, kExternalLoopbackRegister, kExternalLoopbackBit, 0);
        }
        return KOR_SUCCESS;
    }
    if (l.mac == KOR_MAC_TYPE_PARVOX_TQE) {
        (void)parvox_write_phy_reg(l.hw, kTqeExternalRegister, kPcsDevice, 0);
    }
    if (copperTqdTqe) {
        _PhyModify(l, kPmaDevice, kExternalLoopbackRegister, 0, kExternalLoopbackBit);
        KorDebugPrint(kTraceLoopback, "Cleared external loopback mode.\n");
        KorDelayMilliseconds(kExternalRevertWaitMs);
        KorDebugPrint(kTraceLoopback, "PHY state %s moved to autonegotiation.\n",
                      ((_Phy(l, kAutonegDevice, kPhyStateRegister) >> 9) & 0x1F) == 2 ? "autonegotiation" : "other");
    } else if (l.phyType == kPhyTypeExtCopper) {
        _PhyModify(l, kPmaDevice, kExternalLoopbackRegister, 0, kExternalLoopbackBit);
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorParvoxGetLoopbackMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode) {
    Loopback l;
    if (mode == nullptr || !_Open(handle, &l)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *mode = KOR_PARVOX_LOOPBACK_NONE;
    if (_KorParvoxIsAciGeneration(l.mac)) {
        const uint32_t remembered = l.context->LoopbackMode;
        *mode = remembered == KOR_PARVOX_LOOPBACK_MAC || remembered == KOR_PARVOX_LOOPBACK_PHY ? remembered : 0;
        return KOR_SUCCESS;
    }
    if ((_Read(l, KOR_PARVOX_MAC_CORE_CONTROL) & kMacCoreLoopback) != 0) {
        *mode = KOR_PARVOX_LOOPBACK_MAC;
        return KOR_SUCCESS;
    }
    if (_Embedded(l.deviceId)) {
        uint32_t carrier = 0;
        if (_KorParvoxReadSbQrhbRegister(handle, kFabricCarrier + _Port(l), kFabricTarget, &carrier) == KOR_SUCCESS &&
            (carrier & (l.deviceId == 0x15C4 ? kFabricCarrierLoopback15C4 : kFabricCarrierLoopback)) != 0) {
            *mode = KOR_PARVOX_LOOPBACK_TRANSCEIVER;
        }
        return KOR_SUCCESS;
    }
    if (_Copper(l)) {
        if (_IsOneOf(l.phyType, {kPhyTypeTnx, kPhyTypeCopperTqdTqe, kPhyTypeExtCopper})) {
            if (l.mac > KOR_MAC_TYPE_PARVOX_TQB &&
                (_Phy(l, kPmaDevice, kExternalLoopbackRegister) & kExternalLoopbackBit) != 0) {
                *mode = KOR_PARVOX_LOOPBACK_EXTERNAL;
            } else if (l.mac == KOR_MAC_TYPE_PARVOX_TQE &&
                       (_Phy(l, kVendorDevice, kSystemLoopbackRegister) & kSystemLoopbackReadBit) != 0) {
                *mode = KOR_PARVOX_LOOPBACK_PHY;
            } else if ((_Phy(l, kPcsDevice, 0) & kPcsLoopbackBit) != 0) {
                *mode = KOR_PARVOX_LOOPBACK_PHY;
            }
            return KOR_SUCCESS;
        }
        return KOR_NOT_IMPLEMENTED;
    }
    if (l.mac == KOR_MAC_TYPE_PARVOX_TQA && (_Analog(l, kTqaAnalogLoopback) & 1) != 0) {
        *mode = KOR_PARVOX_LOOPBACK_TRANSCEIVER;
    } else if (l.mac == KOR_MAC_TYPE_PARVOX_TQF_X && l.phyType == kPhyTypeKr) {
        uint32_t value = 0;
        if (_KorParvoxReadSbQrhbRegister(handle, 0x4E08 + _Port(l), kFabricTarget, &value) == KOR_SUCCESS &&
            (value & 0x20000) != 0) {
            *mode = KOR_PARVOX_LOOPBACK_TRANSCEIVER;
        }
    } else if (l.mac == KOR_MAC_TYPE_PARVOX_TQB) {
        (void)parvox_write_analog_reg8(l.hw, kTqbAnalogPage, 4);
        if ((_Analog(l, kTqbAnalogTransceiver) & 2) != 0) {
            *mode = KOR_PARVOX_LOOPBACK_TRANSCEIVER;
        }
    }
    (void)kPhyTypeKx4;
    return KOR_SUCCESS;
}

namespace {

// Applies (or reverts) one mode; 0xC86A0003 for a mode this module does not know.
KOR_STATUS _Change(const Loopback& l, uint32_t mode, bool apply) {
    switch (mode) {
    case KOR_PARVOX_LOOPBACK_NONE: return KOR_SUCCESS;
    case KOR_PARVOX_LOOPBACK_MAC: return apply ? _ApplyMac(l) : _RevertMac(l);
    case KOR_PARVOX_LOOPBACK_PHY: return apply ? _ApplyPhy(l) : _RevertPhy(l);
    case KOR_PARVOX_LOOPBACK_TRANSCEIVER: return _Transceiver(l, apply);
    case KOR_PARVOX_LOOPBACK_EXTERNAL: return _External(l, apply);
    default: return KOR_NOT_IMPLEMENTED;
    }
}

}  // namespace

KOR_STATUS _KorParvoxApplyLoopbackMode(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    Loopback l;
    if (!_Open(handle, &l)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = _Change(l, mode, true);
    if (status == KOR_SUCCESS) {
        l.context->LoopbackMode = mode;
    }
    return status;
}

KOR_STATUS _KorParvoxRevertLoopbackMode(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    Loopback l;
    if (!_Open(handle, &l)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = _Change(l, mode, false);
    l.context->LoopbackMode = KOR_PARVOX_LOOPBACK_NONE;  // forgotten whatever the revert answered
    return status;
}

KOR_STATUS _KorParvoxSetLoopbackMode(KOR_ADAPTER_HANDLE handle, const KOR_LINK_SETTINGS* settings) {
    Loopback l;
    if (settings == nullptr || !_Open(handle, &l)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t wanted = settings->Half5;
    if (wanted > KOR_PARVOX_LOOPBACK_EXTERNAL) {
        return KOR_SUCCESS;  // the settings leave the loopback as it is
    }
    if (l.mac == KOR_MAC_TYPE_PARVOX_TQA) {
        _AnalogModify(l, kTqaAnalogLoopback, 0, 0x10);
        for (uint32_t reg = 0x0B; reg <= 0x0D; ++reg) {
            _AnalogModify(l, reg, 0, 0xF0);
        }
    }
    uint32_t current = 0;
    if (_KorParvoxGetLoopbackMode(handle, &current) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorParvoxGetLoopbackMode failed!\n");
        current = l.context->LoopbackMode;
    }
    if (current == wanted) {
        l.context->LoopbackMode = wanted;
        return KOR_SUCCESS;
    }
    KOR_STATUS status = _KorParvoxRevertLoopbackMode(handle, current);
    if (status != KOR_SUCCESS && status != KOR_NOT_IMPLEMENTED) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorParvoxRevertLoopbackMode failed!\n");
        return status;
    }
    status = _KorParvoxApplyLoopbackMode(handle, wanted);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorParvoxApplyLoopbackMode failed!\n");
    }
    return status;
}
