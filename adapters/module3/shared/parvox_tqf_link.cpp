// The link hardware of the embedded generations beside the MAC: the internal PHY's set-ups
// through the sideband, the TQF_x SFP board's retimer and port expander, the PHY register
// access paths, the module check of these ports and the SFP link set-ups, the external copper
// PHY's internal link and alarms, and the PHY the firmware drives.
#include "parvox_api.h"
#include "parvox_generations.h"
#include "parvox_host_interface.h"
#include "parvox_i2c.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_sfp.h"
#include "parvox_tqf_link.h"

namespace {

// The internal KR PHY (sideband target 0): port 0's registers; port 1's lie 0x4000 above.
constexpr uint32_t kSidebandKrPhy = 0;
constexpr uint32_t kSidebandKx4Pcs = 2;
constexpr uint32_t kKrPort1Offset = 0x4000;
constexpr uint32_t kKrLinkControl1 = 0x420C;
constexpr uint32_t kKrSgmiiControl = 0x42A0;
constexpr uint32_t kKrTxEqualiserState4 = 0x4634;
constexpr uint32_t kKrTxEqualiserState5 = 0x4638;
constexpr uint32_t kKrRxTrainControl = 0x4B00;
constexpr uint32_t kKrPortCarrierControl = 0x4010;
constexpr uint32_t kKrPmdTestControl = 0x4E00;
constexpr uint32_t kKrFlexMask = 0x5054;
constexpr uint32_t kKrTxCoefficientControl1 = 0x5520;
constexpr uint32_t kKx4PcsLinkControl = 0x4C;

// Link control 1.
constexpr uint32_t kLc1ForcedSpeedShift = 8;
// The forced speed is a three-bit field, so a caller clears the whole mask before setting a code:
// 2 becomes 0x200 for 1 Gb/s and 4 becomes 0x400 for 10 Gb/s.
constexpr uint32_t kLc1ForcedSpeedMask = 0x7u << kLc1ForcedSpeedShift;
constexpr uint32_t kLc1Forced1G = 2;
constexpr uint32_t kLc1Forced10G = 4;
constexpr uint32_t kLc1SgmiiAutoneg = 1u << 12;
constexpr uint32_t kLc1Clause37Autoneg = 1u << 13;
constexpr uint32_t kLc1KxAdvertise = 1u << 16;
constexpr uint32_t kLc1KrAdvertise = 1u << 18;
constexpr uint32_t kLc1AutonegEnable = 1u << 29;
constexpr uint32_t kLc1AutonegRestart = 1u << 31;
// SGMII control.
constexpr uint32_t kSgmiiForce100M = 1u << 12;
constexpr uint32_t kSgmiiForce10M = 1u << 19;
// Flex mask.
constexpr uint32_t kFlexSfiSr = 1u << 20;
// The two SFI bits are chosen together: an optical module leaves only bit 20 set, a linear one
// leaves both clear.
constexpr uint32_t kFlexSfiMask = 0x3u << 20;
constexpr uint32_t kFlexSgmii = 1u << 25;
constexpr uint32_t kFlexClause37 = 1u << 26;
constexpr uint32_t kFlexAutoneg = 1u << 27;
constexpr uint32_t kFlexSpeedShift = 28;
// The speed field sits in bits 28 to 30, just below the restart bit, and its codes differ from
// those of link control 1: here 10 Gb/s is 3, there it is 4.
constexpr uint32_t kFlexSpeedMask = 0x7u << kFlexSpeedShift;
constexpr uint32_t kFlexSpeed1G = 2;
constexpr uint32_t kFlexSpeed10G = 3;
constexpr uint32_t kFlexSpeedAutoneg = 4;
constexpr uint32_t kFlexRestart = 1u << 31;
// Receive training, transmit equaliser and coefficient control.
constexpr uint32_t kRxTrainConvergeWithoutProtocol = 1u << 4;
constexpr uint32_t kRxTrainProtocolBypass = 1u << 2;
// Loopback: the near-end loopback clocks of the port carrier and the PMD's loopback.
constexpr uint32_t kCarrierNearEndLoopback = 0xAu << 8;  // bits 9 and 11
constexpr uint32_t kPmdTestLoopback = 0x3u << 16;
// The same three bits, 0x18040, are cleared in both equaliser state registers by the iXFI set-up.
constexpr uint32_t kTxEqualiserAdaptation = (1u << 6) | (1u << 15) | (1u << 16);
constexpr uint32_t kTxCoefficientOverrides = 0xEu | (1u << 31);
// KX4 PCS link control.
constexpr uint32_t kKx4KxAdvertise = 1u << 16;
constexpr uint32_t kKx4Kx4Advertise = 1u << 17;
constexpr uint32_t kKx4AutonegEnable = 1u << 29;
constexpr uint32_t kKx4Forced2_5G = (1u << 30) | (0x7u << 8);
constexpr uint32_t kKx4Restart = 1u << 31;

// The network manageability interface select: the internal PHY runs KR, not iXFI.
constexpr uint32_t kMngIfSelInternalKr = 1u << 24;

// The retimer and the port expander.
constexpr uint16_t kRetimerScratch = 0x0002;
// These two scratch values are the only message between the two instances. Whatever else is read
// there, or a failed read, counts as a retimer that still needs its reset.
constexpr uint16_t kRetimerResetPending = 0x1357;
constexpr uint16_t kRetimerResetComplete = 0x5AA5;
constexpr uint16_t kRetimerEfuseStatus = 0x0181;
constexpr uint16_t kRetimerEepromStatus = 0x5001;
constexpr uint16_t kRetimerEepromLoaded = 0x1;
constexpr uint16_t kRetimerLineSpeed = 0x12AD;
constexpr uint16_t kRetimerLineMode = 0x12B0;
constexpr uint16_t kRetimerHostSpeed = 0x1AAD;
constexpr uint16_t kRetimerHostMode = 0x1AB0;
constexpr uint16_t kRetimerSpeed10G = 0;
constexpr uint16_t kRetimerSpeed1G = 0x8000;
constexpr uint16_t kRetimerModeLinear = 0x5;
constexpr uint16_t kRetimerModeOptical = 0x9;
// Both modes, 0x5 and 0x9, lie inside this mask, so clearing it and setting either one leaves no
// bit of the old mode behind.
constexpr uint16_t kRetimerModeMask = 0xD;  // bits 0, 2, 3
constexpr uint16_t kRetimerSku = 0x019F;    // MDIO device 0, when reached over MDIO
constexpr uint16_t kRetimerSkuQuad = 0x0010;
// Each port's copy of the retimer registers lies 0x1000 above the one before it: line mode 0x12B0
// of slice 0 is 0x22B0 in slice 1.
constexpr uint32_t kRetimerSliceShift = 12;
// The count bounds two loops, the wait for the end of a reset and the wait for the other instance.
// At 30 ms a try, each sleeps for about 450 ms before it gives up.
constexpr uint32_t kRetimerChecks = 15;
constexpr uint32_t kRetimerCheckRetryMs = 30;
constexpr uint32_t kRetimerResetGapMs = 10;
constexpr uint32_t kRetimerResetPulseUs = 500;
constexpr uint32_t kRetimerResetSettleMs = 450;
constexpr uint8_t kExpanderOutput = 1;
constexpr uint8_t kExpanderConfiguration = 3;
constexpr uint8_t kExpanderRetimerReset = 0x02;

// Clause-22 MDIO through the MAC.
constexpr uint32_t kMdiCommand = 0x0425C;
constexpr uint32_t kMdiData = 0x04260;
constexpr uint32_t kMdiRegisterShift = 16;
constexpr uint32_t kMdiPhyAddressShift = 21;
constexpr uint32_t kMdiClause22 = 1u << 28;
constexpr uint32_t kMdiRead = 1u << 27;
constexpr uint32_t kMdiWrite = 1u << 26;
constexpr uint32_t kMdiBusy = 1u << 30;
// With 10 microseconds between polls, a command gets about one millisecond before it is reported
// as failed.
constexpr uint32_t kMdiPolls = 100;
constexpr uint32_t kMdiPollUs = 10;

// External copper PHY registers (register, MDIO device).
constexpr uint32_t kAutonegStatus = 0x0001;
constexpr uint16_t kAutonegStatusLink = 0x4;
constexpr uint32_t kVendorStatus = 0xC800;
// The low three bits are compared as one code when the internal link is matched to the external
// one. The low-power path reads the same register with bit 0 dropped, so it has its own mask and
// codes.
constexpr uint16_t kVendorStatusSpeedMask = 0x7;
constexpr uint16_t kVendorStatusSpeed10G = 7;
constexpr uint16_t kVendorStatusSpeed1G = 5;
constexpr uint32_t kChipStandardInterruptFlags = 0xFC00;
constexpr uint32_t kGlobalInterruptFlags = 0xFC01;
constexpr uint32_t kGlobalAlarm1 = 0xCC00;
constexpr uint32_t kGlobalFaultMessage = 0xC850;
constexpr uint16_t kFaultHighTemperature = 0x8007;
// Same number as the chip's standard flags, but read from the autonegotiation device instead of
// the vendor device. The pair of register and device makes the address, so the two constants can't
// stand in for each other.
constexpr uint32_t kStandardInterruptFlags = 0xFC00;
constexpr uint32_t kVendorTxAlarm2 = 0xCC01;
constexpr uint32_t kLasiMask = 0xD401;
constexpr uint32_t kGlobalInterruptMask = 0xD400;
constexpr uint32_t kChipVendorMask = 0xFF01;
constexpr uint32_t kChipStandardMask = 0xFF00;

// The low-power link-up: the partner's abilities, the PHY's interrupt and status registers it
// clears, the control word of EEPROM word 0x38 and the fuse that tells the silicon revision.
constexpr uint32_t kPartnerStatus = 0xE820;
constexpr uint16_t kPartner1000BaseT = 0x8000;
constexpr uint32_t kVendorStatusSpeedShift = 1;
// Applied after a shift by one: a status of 7 gives 7 >> 1 & 3 = 3, which is 10 Gb/s, and 5 gives
// 2, which is 1 Gb/s.
constexpr uint16_t kVendorStatusCurrentMask = 0x3;
constexpr uint16_t kVendorStatusCurrent1G = 2;
constexpr uint16_t kVendorStatusCurrent10G = 3;
constexpr uint32_t kLpluClearRegisters[] = {0xCC00, 0x0020, 0xC400};
constexpr uint16_t kControlWord0x38 = 0x38;
constexpr uint16_t kLpluEnabled = 1u << 3;
constexpr uint16_t kLpluNoSpeedPort0 = 1u << 6;
constexpr uint16_t kLpluNoSpeedPort1 = 1u << 8;
constexpr uint32_t kFuse = 0x11158;
constexpr uint32_t kFuseRevisionShift = 6;
constexpr uint32_t kFuseRevisionMask = 0x3;

// The PHY the firmware drives.
constexpr uint32_t kFwSetupLinkAlways = 0x400000;  // bit 22
constexpr uint32_t kFwSetupLinkAutoneg = 0x80000;  // bit 19
constexpr uint32_t kFwSetupLinkEee = 0x100000;     // bit 20
constexpr uint32_t kFwPauseShift = 16;
constexpr uint32_t kFwPhyDownOvertemp = 1;
constexpr uint32_t kFwLinkInfoOvertemp = 1u << 25;
constexpr uint32_t kFwSpeedBitsMask = 0xFFF;
constexpr uint32_t kFwSyncPhy0 = 0x2;
constexpr uint32_t kFwSyncPhy1 = 0x4;
// What an answer of all ones turns into once the four revision bits are taken off: 0xFFFF0000 |
// 0xFFF0.
constexpr uint32_t kFwPhyIdInvalid = 0xFFFFFFF0;

// Firmware speed bits and link speeds, one table for both ways.
struct FwSpeed {
    // One bit in the firmware's numbering. Both conversions test single bits, so an entry must
    // pair exactly one bit with one speed.
    uint32_t fw;
    uint32_t speed;
};
constexpr FwSpeed kFwSpeeds[] = {
    {0x1, PARVOX_LINK_SPEED_10_FULL},    {0x2, PARVOX_LINK_SPEED_100_FULL},  {0x4, PARVOX_LINK_SPEED_1GB_FULL},
    {0x8, PARVOX_LINK_SPEED_2_5GB_FULL}, {0x10, PARVOX_LINK_SPEED_5GB_FULL}, {0x20, PARVOX_LINK_SPEED_10GB_FULL},
};

constexpr uint32_t kSpeed10And1G = PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL;

// Callers name registers by port 0's address and the port is added here alone: link control 1 at
// 0x420C becomes 0x820C for any lan_id other than 0. An address that already holds the offset must
// not be passed in.
uint32_t KrReg(const parvox_hw* hw, uint32_t port0) { return hw->bus.lan_id != 0 ? port0 + kKrPort1Offset : port0; }

int KrRead(parvox_hw* hw, uint32_t port0, uint32_t* value) {
    return parvox_read_qrhb_sb_reg(hw, KrReg(hw, port0), kSidebandKrPhy, value);
}
int KrWrite(parvox_hw* hw, uint32_t port0, uint32_t value) {
    return parvox_write_qrhb_sb_reg(hw, KrReg(hw, port0), kSidebandKrPhy, value);
}
// Read-modify-write of one internal PHY register.
int KrUpdate(parvox_hw* hw, uint32_t port0, uint32_t clear, uint32_t set) {
    // A failed read returns before the write, so a register is never rebuilt from the zero set
    // here.
    uint32_t value = 0;
    const int status = KrRead(hw, port0, &value);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Clearing comes before setting, so a bit named in both ends up set. That is how a field
    // changes value: with forced speed 0x200 in the register, clear 0x700 and set 0x400 give
    // 0x400, where a plain OR would give 0x600.
    return KrWrite(hw, port0, (value & ~clear) | set);
}

uint32_t FwBitsOfSpeeds(uint32_t speeds) {
    uint32_t bits = 0;
    for (const FwSpeed& s : kFwSpeeds) {
        // A speed without a table entry adds nothing and raises no error, so the firmware is
        // simply not told of it.
        bits |= (speeds & s.speed) != 0 ? s.fw : 0;
    }
    return bits;
}
uint32_t SpeedsOfFwBits(uint32_t bits) {
    uint32_t speeds = 0;
    for (const FwSpeed& s : kFwSpeeds) {
        // The reverse direction drops unknown firmware bits in the same way. For example 0x24
        // gives 10 Gb/s and 1 Gb/s.
        speeds |= (bits & s.fw) != 0 ? s.speed : 0;
    }
    return speeds;
}

uint16_t RetimerMode(bool linear) { return linear ? kRetimerModeLinear : kRetimerModeOptical; }

// The MDIO clock-22 command and its completion.
int MdiCommand(parvox_hw* hw, uint32_t command, const char* failure) {
    // The busy bit is part of the command the callers pass in, and the hardware drops it when the
    // transfer ends, which is what the loop waits for.
    parvox_write_reg(hw, kMdiCommand, command);
    for (uint32_t poll = 0; poll < kMdiPolls; poll++) {
        parvox_delay_us(kMdiPollUs);
        if ((parvox_read_reg(hw, kMdiCommand) & kMdiBusy) == 0) {
            return PARVOX_SUCCESS;
        }
    }
    // The text is itself a format with one %s for the name, so a caller's message must keep
    // exactly that placeholder.
    parvox_debug(failure, "parvox_phy_reg_mdi_22");
    return PARVOX_ERR_PHY;
}

uint32_t MdiAddress(const parvox_hw* hw, uint32_t reg) {
    // Register 2 of the PHY at address 1 gives 0x20000 | 0x200000 = 0x220000. The address is cut
    // to five bits but the register is not, so it must be 0 to 31: a larger number would run into
    // the address field.
    return reg << kMdiRegisterShift | (hw->phy.addr & 0x1F) << kMdiPhyAddressShift;
}

}  // namespace

// ---- Internal PHY through the sideband ------------------------------------------------------
int parvox_restart_an_internal_phy_tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint32_t value = 0;
    // The registers are read first because the restart is a single bit added to the set-up that
    // was just written. The set-ups for KR, SGMII, iXFI and SFI all end here.
    int status = KrRead(hw, kKrLinkControl1, &value);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Auto-negotiation did not complete\n", __func__);
        return status;
    }
    status = KrWrite(hw, kKrLinkControl1, value | kLc1AutonegRestart);
    // TQF_A keeps a second restart bit in the flex mask, and it is set after the one in link
    // control 1.
    if (hw->mac.type == PARVOX_MAC_TQF_A) {
        const int read = KrRead(hw, kKrFlexMask, &value);
        if (read != PARVOX_SUCCESS) {
            parvox_debug("%s: Auto-negotiation did not complete\n", __func__);
            return read;
        }
        status = KrWrite(hw, kKrFlexMask, value | kFlexRestart);
    }
    return status;
}

int parvox_setup_kr_speed_tqf(parvox_hw* hw, uint32_t speed) {
    parvox_trace_entry(__func__);
    uint32_t set = kLc1AutonegEnable;
    // The speed is a set of bits, so both abilities may be advertised at once: 10 and 1 Gb/s
    // together with the enable bit make 0x20050000.
    set |= (speed & PARVOX_LINK_SPEED_10GB_FULL) != 0 ? kLc1KrAdvertise : 0;
    set |= (speed & PARVOX_LINK_SPEED_1GB_FULL) != 0 ? kLc1KxAdvertise : 0;
    // Both advertise bits are cleared first, so a speed that was advertised before and is no
    // longer wanted disappears.
    int status = KrUpdate(hw, kKrLinkControl1, kLc1KxAdvertise | kLc1KrAdvertise, set);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (hw->mac.type == PARVOX_MAC_TQF_A) {
        // On TQF_A the flex mask has to agree with link control 1. SGMII and clause 37, which an
        // earlier SGMII set-up may have left on, are taken off, and the speed field is set to
        // autonegotiation, together 0x48000000.
        status = KrUpdate(hw, kKrFlexMask, kFlexSgmii | kFlexClause37 | kFlexSpeedMask,
                          kFlexSpeedAutoneg << kFlexSpeedShift | kFlexAutoneg);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return parvox_restart_an_internal_phy_tqf(hw);
}

int parvox_setup_kr_tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // Both cases report success with the PHY left as it is: when 2.5 Gb/s is among the advertised
    // speeds, even beside others, and when a reset is blocked.
    if ((hw->phy.autoneg_advertised & PARVOX_LINK_SPEED_2_5GB_FULL) != 0 || parvox_check_reset_blocked(hw)) {
        return PARVOX_SUCCESS;
    }
    return parvox_setup_kr_speed_tqf(hw, hw->phy.autoneg_advertised);
}

int parvox_setup_kx4_tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint32_t value = 0;
    int status = parvox_read_qrhb_sb_reg(hw, kKx4PcsLinkControl, kSidebandKx4Pcs, &value);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    const uint32_t advertised = hw->phy.autoneg_advertised & (kSpeed10And1G | PARVOX_LINK_SPEED_2_5GB_FULL);
    // The speed is forced only when 2.5 Gb/s is the sole one left of the three. With 2.5 and 10
    // Gb/s advertised, the other branch negotiates and offers 10 Gb/s alone.
    if (advertised == PARVOX_LINK_SPEED_2_5GB_FULL) {
        value = (value & ~kKx4AutonegEnable) | kKx4Forced2_5G;
    } else {
        // Old abilities and the forced-link bit go before the new abilities are set, so going back
        // from forced 2.5 Gb/s returns to negotiation.
        value &= ~(kKx4KxAdvertise | kKx4Kx4Advertise | (1u << 30));
        value |= kKx4AutonegEnable | kKx4Restart;
        value |= (advertised & PARVOX_LINK_SPEED_10GB_FULL) != 0 ? kKx4Kx4Advertise : 0;
        value |= (advertised & PARVOX_LINK_SPEED_1GB_FULL) != 0 ? kKx4KxAdvertise : 0;
    }
    status = parvox_write_qrhb_sb_reg(hw, kKx4PcsLinkControl, kSidebandKx4Pcs, value);
    return status;
}

int parvox_setup_sgmii_tqf(parvox_hw* hw, uint32_t speed, bool wait) {
    parvox_trace_entry(__func__);
    // The internal side is pinned to 1 Gb/s with its own autonegotiation off, while SGMII and
    // clause 37 are switched on. The speed asked for plays no part until the PHY is set up at the
    // end.
    int status = KrUpdate(hw, kKrLinkControl1, kLc1AutonegEnable | kLc1ForcedSpeedMask,
                          kLc1SgmiiAutoneg | kLc1Clause37Autoneg | kLc1Forced1G << kLc1ForcedSpeedShift);
    if (status == PARVOX_SUCCESS) {
        status = KrUpdate(hw, kKrSgmiiControl, 0, kSgmiiForce100M | kSgmiiForce10M);
    }
    if (status == PARVOX_SUCCESS) {
        // The flex mask repeats the choice of link control 1: fixed 1 Gb/s code, SGMII and clause
        // 37 on, autonegotiation off.
        status = KrUpdate(hw, kKrFlexMask, kFlexAutoneg | kFlexSpeedMask,
                          kFlexSpeed1G << kFlexSpeedShift | kFlexSgmii | kFlexClause37);
    }
    if (status == PARVOX_SUCCESS) {
        status = parvox_restart_an_internal_phy_tqf(hw);
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Reached only when the internal side took every setting and restarted, so the PHY is not
    // asked for a link the internal side can't carry.
    return parvox_setup_phy_link_speed(hw, speed, wait);
}

int parvox_setup_sgmii_fw_tqf(parvox_hw* hw, uint32_t speed, bool wait) {
    parvox_trace_entry(__func__);
    uint32_t control = 0;
    int status = KrRead(hw, kKrLinkControl1, &control);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Unlike the plain SGMII set-up, this one leaves the forced speed at 0 and, further down,
    // clears the two force bits of the SGMII control and sets the flex mask to its autonegotiation
    // speed code, so no speed is pinned.
    control = (control & ~(kLc1AutonegEnable | kLc1ForcedSpeedMask)) | kLc1SgmiiAutoneg | kLc1Clause37Autoneg;
    status = KrWrite(hw, kKrLinkControl1, control);
    if (status == PARVOX_SUCCESS) {
        status = KrUpdate(hw, kKrSgmiiControl, kSgmiiForce100M | kSgmiiForce10M, 0);
    }
    if (status == PARVOX_SUCCESS) {
        status = KrWrite(hw, kKrLinkControl1, control);
    }
    if (status == PARVOX_SUCCESS) {
        status = KrUpdate(hw, kKrFlexMask, kFlexAutoneg | kFlexSpeedMask,
                          kFlexSpeedAutoneg << kFlexSpeedShift | kFlexSgmii | kFlexClause37);
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    (void)parvox_restart_an_internal_phy_tqf(hw);
    // The outcome of the restart doesn't count here: the PHY is set up even if it failed, and the
    // caller gets the status of that set-up.
    return parvox_setup_phy_link_speed(hw, speed, wait);
}

int parvox_setup_ixfi_tqf(parvox_hw* hw, uint32_t speed) {
    parvox_trace_entry(__func__);
    // iXFI is refused on the other MAC types before a register is touched.
    if (hw->mac.type != PARVOX_MAC_TQF_X) {
        return PARVOX_ERR_LINK_SETUP;
    }
    uint32_t forced = 0;
    // The comparison is exact, so the caller must pass one speed. A set holding both 10 and 1 Gb/s
    // is rejected, as there is nothing to negotiate with on a forced link.
    if (speed == PARVOX_LINK_SPEED_10GB_FULL) {
        forced = kLc1Forced10G;
    } else if (speed == PARVOX_LINK_SPEED_1GB_FULL) {
        forced = kLc1Forced1G;
    } else {
        return PARVOX_ERR_LINK_SETUP;
    }
    int status = KrUpdate(hw, kKrLinkControl1, kLc1AutonegEnable | kLc1ForcedSpeedMask, forced << kLc1ForcedSpeedShift);
    // The equaliser as the iXFI link wants it.
    if (status == PARVOX_SUCCESS) {
        // From here each step runs only if the one before succeeded. A failure leaves the earlier
        // registers changed and skips the restart.
        status = KrUpdate(hw, kKrRxTrainControl, 0, kRxTrainConvergeWithoutProtocol);
    }
    if (status == PARVOX_SUCCESS) {
        status = KrUpdate(hw, kKrTxEqualiserState4, kTxEqualiserAdaptation, 0);
    }
    if (status == PARVOX_SUCCESS) {
        status = KrUpdate(hw, kKrTxEqualiserState5, kTxEqualiserAdaptation, 0);
    }
    if (status == PARVOX_SUCCESS) {
        // Sets bits 1 to 3 and bit 31 so the transmit coefficients are overridden, after
        // adaptation was taken off in both equaliser states.
        status = KrUpdate(hw, kKrTxCoefficientControl1, 0, kTxCoefficientOverrides);
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    return parvox_restart_an_internal_phy_tqf(hw);
}

// The internal PHY looped back on itself at 10 Gb/s, without autonegotiation.
int parvox_setup_phy_loopback_tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    int status =
        KrUpdate(hw, kKrLinkControl1, kLc1AutonegEnable | kLc1ForcedSpeedMask, kLc1Forced10G << kLc1ForcedSpeedShift);
    // Autonegotiation has to be off and the speed forced before the loopback bits go in, since no
    // partner answers on a looped link.
    if (status == PARVOX_SUCCESS) {
        status = KrUpdate(hw, kKrPortCarrierControl, 0, kCarrierNearEndLoopback);
    }
    if (status == PARVOX_SUCCESS) {
        status = KrUpdate(hw, kKrPmdTestControl, 0, kPmdTestLoopback);
    }
    if (status == PARVOX_SUCCESS) {
        // Receive training must not wait for the protocol, as no partner runs it. The loopback and
        // bypass bits are only ever set in this file, so returning to normal traffic takes more
        // than another link set-up.
        status = KrUpdate(hw, kKrRxTrainControl, 0, kRxTrainProtocolBypass);
    }
    return status;
}

int parvox_setup_sfi_tqg(parvox_hw* hw, uint32_t speed) {
    parvox_trace_entry(__func__);
    uint32_t mode = 0;
    // Only a single speed is accepted, as for iXFI, but the codes are those of the flex mask: 3
    // gives 0x30000000 for 10 Gb/s and 2 gives 0x20000000 for 1 Gb/s.
    if (speed == PARVOX_LINK_SPEED_10GB_FULL) {
        mode = kFlexSpeed10G;
    } else if (speed == PARVOX_LINK_SPEED_1GB_FULL) {
        mode = kFlexSpeed1G;
    } else {
        return PARVOX_ERR_LINK_SETUP;
    }
    const int status =
        KrUpdate(hw, kKrFlexMask, kFlexSgmii | kFlexClause37 | kFlexAutoneg | kFlexSpeedMask, mode << kFlexSpeedShift);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    return parvox_restart_an_internal_phy_tqf(hw);
}

// ---- Retimer and port expander -----------------------------------------------------------------
int parvox_read_link_tqf(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t* value) {
    return parvox_read_i2c_combined_generic_int(hw, address, reg, value, true);
}
int parvox_read_link_unlocked_tqf(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t* value) {
    // The last argument is all that separates this from the locked variant; with false, the
    // locking is left to the caller.
    return parvox_read_i2c_combined_generic_int(hw, address, reg, value, false);
}
int parvox_write_link_tqf(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t value) {
    return parvox_write_i2c_combined_generic_int(hw, address, reg, value, true);
}
int parvox_write_link_unlocked_tqf(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t value) {
    return parvox_write_i2c_combined_generic_int(hw, address, reg, value, false);
}

int parvox_read_cs4227(parvox_hw* hw, uint16_t reg, uint16_t* value) {
    // Takes the unlocked path because parvox_check_cs4227 already holds the semaphore around its
    // reads and writes of the retimer.
    return parvox_read_link_unlocked(hw, hw->link.addr, reg, value);
}
int parvox_write_cs4227(parvox_hw* hw, uint16_t reg, uint16_t value) {
    return parvox_write_link_unlocked(hw, hw->link.addr, reg, value);
}
int parvox_read_pe(parvox_hw* hw, uint8_t reg, uint8_t* value) {
    const int status = parvox_read_i2c_byte_unlocked(hw, reg, PARVOX_PORT_EXPANDER_I2C_ADDRESS, value);
    // A failure is logged and still handed back, so callers must check the status before they use
    // the value.
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: port expander access failed with %d\n\n", __func__, status);
    }
    return status;
}
int parvox_write_pe(parvox_hw* hw, uint8_t reg, uint8_t value) {
    const int status = parvox_write_i2c_byte_unlocked(hw, reg, PARVOX_PORT_EXPANDER_I2C_ADDRESS, value);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: port expander access failed with %d\n\n", __func__, status);
    }
    return status;
}

namespace {
// One read-modify-write of an expander register.
int ExpanderUpdate(parvox_hw* hw, uint8_t reg, uint8_t clear, uint8_t set) {
    uint8_t value = 0;
    const int status = parvox_read_pe(hw, reg, &value);
    // The other pins share these registers, so the current byte is read first, and nothing is
    // written when it can't be read.
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The complement is computed as an int, so the result is cut back to a byte: value 0xFF with
    // clear 0x02 gives 0xFD.
    return parvox_write_pe(hw, reg, (uint8_t)((value & ~clear) | set));
}
}  // namespace

int parvox_reset_cs4227(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // The reset pin: high, made an output, pulled low for the pulse, let high again.
    int status = ExpanderUpdate(hw, kExpanderOutput, 0, kExpanderRetimerReset);
    if (status == PARVOX_SUCCESS) {
        // The output level was set high before this step turns the pin into an output. The other
        // way round, the pin could drive whatever level the register held and start the pulse
        // early.
        status = ExpanderUpdate(hw, kExpanderConfiguration, kExpanderRetimerReset, 0);
    }
    if (status == PARVOX_SUCCESS) {
        status = ExpanderUpdate(hw, kExpanderOutput, kExpanderRetimerReset, 0);
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_delay_us(kRetimerResetPulseUs);
    // Ends the pulse. If this write fails the function returns at once, since waiting for a
    // retimer still held in reset would be pointless.
    status = ExpanderUpdate(hw, kExpanderOutput, 0, kExpanderRetimerReset);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The retimer gets its long settling time before the first question. With the checks that
    // follow, a reset that never completes sleeps for about 900 ms, all of it while
    // parvox_check_cs4227 holds the semaphore.
    parvox_delay_ms(kRetimerResetSettleMs);
    for (uint32_t check = 0; check < kRetimerChecks; check++) {
        uint16_t efuse = 0;
        // A failed read counts as not ready yet and is tried again; only a status of exactly 1
        // ends the wait.
        if (parvox_read_cs4227(hw, kRetimerEfuseStatus, &efuse) == PARVOX_SUCCESS && efuse == 1) {
            uint16_t eeprom = 0;
            status = parvox_read_cs4227(hw, kRetimerEepromStatus, &eeprom);
            if (status == PARVOX_SUCCESS && (eeprom & kRetimerEepromLoaded) != 0) {
                return PARVOX_SUCCESS;
            }
            parvox_debug("%s: CS4227 EEPROM did not load successfully.\n", __func__);
            // The EEPROM is judged once, on the first check that finds the fuses done. A missing
            // loaded bit is final and not retried.
            return PARVOX_ERR_PHY;
        }
        parvox_delay_ms(kRetimerCheckRetryMs);
    }
    parvox_debug("%s: CS4227 reset did not complete.\n", __func__);
    return PARVOX_ERR_PHY;
}

// The retimer is shared by both ports: the instance that finds it neither reset nor being
// reset resets it, and its scratch register tells the other instance the outcome.
void parvox_check_cs4227(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const uint32_t mask = hw->phy.phy_sync_mask;
    // Tells the code after the loop whether the semaphore is still owned, so it is neither taken
    // twice nor left out.
    bool held = false;
    for (uint32_t pass = 0; pass < kRetimerChecks; pass++) {
        const int sync = hw->mac.ops.acquire_swfw_sync(hw, mask);
        if (sync != PARVOX_SUCCESS) {
            parvox_debug("%s: semaphore failed with %d\n", __func__, sync);
            parvox_delay_ms(kRetimerCheckRetryMs);
            continue;
        }
        uint16_t scratch = 0;
        const int status = parvox_read_cs4227(hw, kRetimerScratch, &scratch);
        if (status == PARVOX_SUCCESS && scratch == kRetimerResetComplete) {
            // Nothing to do: the reset was done before, by this instance or the other. The delay
            // after the release gives the other side a chance to take the semaphore.
            hw->mac.ops.release_swfw_sync(hw, mask);
            parvox_delay_ms(hw->eeprom.semaphore_delay);
            return;
        }
        if (status == PARVOX_SUCCESS && scratch == kRetimerResetPending) {
            // The semaphore must be let go before the wait, because the other instance needs it to
            // write the completion mark.
            hw->mac.ops.release_swfw_sync(hw, mask);
            parvox_delay_ms(kRetimerCheckRetryMs);
            continue;
        }
        // Leaves the loop with the semaphore still held, so no other instance can start the same
        // reset between the check and the reset itself. A scratch register that couldn't be read
        // ends up here too.
        held = true;
        break;
    }
    // All passes were used up on a busy semaphore or a reset that stayed pending. The semaphore is
    // tried once more and, if obtained, the retimer is reset regardless of the pending mark.
    if (!held) {
        const int sync = hw->mac.ops.acquire_swfw_sync(hw, mask);
        if (sync != PARVOX_SUCCESS) {
            parvox_debug("%s: semaphore failed with %d\n", __func__, sync);
            return;
        }
    }
    const int status = parvox_reset_cs4227(hw);
    if (status != PARVOX_SUCCESS) {
        // Neither mark is written after a failed reset, so the scratch register never claims a
        // completion that didn't happen.
        parvox_debug("%s: CS4227 reset failed: %d\n", __func__, status);
    } else {
        (void)parvox_write_cs4227(hw, kRetimerScratch, kRetimerResetPending);
        // The reset took long, so the semaphore is opened for a moment: an instance that was
        // waiting gets to read the pending mark and keeps waiting instead of starting its own
        // reset.
        hw->mac.ops.release_swfw_sync(hw, mask);
        parvox_delay_ms(kRetimerResetGapMs);
        const int sync = hw->mac.ops.acquire_swfw_sync(hw, mask);
        if (sync != PARVOX_SUCCESS) {
            parvox_debug("%s: semaphore failed with %d\n", __func__, sync);
            // Returns without a release because nothing is held here. The pending mark stays, so a
            // later check waits through its passes and then resets again.
            return;
        }
        (void)parvox_write_cs4227(hw, kRetimerScratch, kRetimerResetComplete);
    }
    // Both branches arrive with the semaphore held: the failed one never let it go, the other has
    // taken it again.
    hw->mac.ops.release_swfw_sync(hw, mask);
    parvox_delay_ms(hw->eeprom.semaphore_delay);
}

// ---- PHY register access ---------------------------------------------------------------------
int parvox_read_phy_reg_tqg(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t* value) {
    // The token is taken together with the port's own PHY bits in one request, so the access has
    // both or neither.
    const uint32_t mask = hw->phy.phy_sync_mask | PARVOX_SWFW_PHY_TOKEN;
    if (hw->mac.ops.acquire_swfw_sync(hw, mask) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    const int status =
        hw->phy.ops.read_reg_mdi != nullptr ? hw->phy.ops.read_reg_mdi(hw, reg, device, value) : PARVOX_NOT_IMPLEMENTED;
    hw->mac.ops.release_swfw_sync(hw, mask);
    return status;
}

int parvox_write_phy_reg_tqg(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t value) {
    const uint32_t mask = hw->phy.phy_sync_mask | PARVOX_SWFW_PHY_TOKEN;
    if (hw->mac.ops.acquire_swfw_sync(hw, mask) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    const int status = hw->phy.ops.write_reg_mdi != nullptr ? hw->phy.ops.write_reg_mdi(hw, reg, device, value)
                                                            : PARVOX_NOT_IMPLEMENTED;
    hw->mac.ops.release_swfw_sync(hw, mask);
    return status;
}

int parvox_read_phy_reg_mdi_22(parvox_hw* hw, uint32_t reg, uint32_t, uint16_t* value) {
    // The unnamed device argument is ignored, as clause 22 has no device field. No semaphore is
    // taken here, so it is the caller's task.
    const int status = MdiCommand(hw, MdiAddress(hw, reg) | kMdiRead | kMdiClause22 | kMdiBusy,
                                  "%s: PHY read command did not complete.\n\n");
    // The answer is in the upper half of the data register: 0x12340000 gives 0x1234. On a timeout
    // the caller's value is left as it was.
    if (status == PARVOX_SUCCESS) {
        *value = (uint16_t)(parvox_read_reg(hw, kMdiData) >> 16);
    }
    return status;
}

int parvox_write_phy_reg_mdi_22(parvox_hw* hw, uint32_t reg, uint32_t, uint16_t value) {
    // The data must be in place before the command, because writing the command starts the
    // transfer.
    parvox_write_reg(hw, kMdiData, value);
    return MdiCommand(hw, MdiAddress(hw, reg) | kMdiWrite | kMdiClause22 | kMdiBusy,
                      "%s: PHY write cmd didn't complete\n\n");
}

int parvox_read_phy_reg_not_implemented_tqf(parvox_hw*, uint32_t, uint32_t, uint16_t*) {
    // The value is not written, so a caller must look at the status first.
    return PARVOX_NOT_IMPLEMENTED;
}
int parvox_write_phy_reg_not_implemented_tqf(parvox_hw*, uint32_t, uint32_t, uint16_t) {
    return PARVOX_NOT_IMPLEMENTED;
}

// ---- Modules and SFP link set-up --------------------------------------------------------------
int parvox_supported_sfp_modules_Tqf(parvox_hw* hw, bool* linear) {
    const uint32_t kind = hw->phy.sfp_type;
    // Each kind comes as core 0 and core 1, one apart.
    auto is = [kind](uint32_t core0) { return kind == core0 || kind == core0 + 1; };
    // An empty cage has its own status because the link set-ups treat it as success, while an
    // unknown module is an error.
    if (kind == PARVOX_SFP_TYPE_NOT_PRESENT) {
        return PARVOX_ERR_SFP_NOT_PRESENT;
    }
    if (is(PARVOX_SFP_DA_CU_CORE0)) {
        *linear = true;
        return PARVOX_SUCCESS;
    }
    if (is(PARVOX_SFP_SRLR_CORE0) || is(PARVOX_SFP_DA_ACT_LMT_CORE0) || is(PARVOX_SFP_1G_SX_CORE0) ||
        is(PARVOX_SFP_1G_LX_CORE0)) {
        *linear = false;
        return PARVOX_SUCCESS;
    }
    // On this return and on the empty cage the linear flag is left untouched, so callers give it a
    // starting value and check the status.
    return PARVOX_ERR_SFP_NOT_SUPPORTED;
}

int parvox_identify_sfp_module_Tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const int status = parvox_identify_module_generic(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    bool linear = false;
    // The module was read, but it is accepted only if the link set-ups can handle its kind. The
    // flag itself is not needed here; each set-up asks for it again.
    return parvox_supported_sfp_modules_Tqf(hw, &linear);
}

int parvox_setup_mac_link_sfp_tqf(parvox_hw* hw, uint32_t speed, bool) {
    parvox_trace_entry(__func__);
    bool linear = false;
    int status = parvox_supported_sfp_modules_Tqf(hw, &linear);
    if (status == PARVOX_ERR_SFP_NOT_PRESENT) {
        return PARVOX_SUCCESS;  // an empty cage: nothing to set up
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    const uint16_t slice = (uint16_t)(hw->bus.lan_id << kRetimerSliceShift);
    if ((hw->phy.mng_if_select & kMngIfSelInternalKr) != 0) {
        status = parvox_setup_kr_speed_tqf(hw, speed);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        // With KR inside, only the line side's mode follows the module. The retimer's speeds and
        // its host side are left alone.
        return parvox_write_cs4227(hw, (uint16_t)(kRetimerLineMode + slice), RetimerMode(linear));
    }
    (void)parvox_write_cs4227(hw, (uint16_t)(kRetimerLineSpeed + slice), kRetimerSpeed10G);
    (void)parvox_write_cs4227(hw, (uint16_t)(kRetimerLineMode + slice), kRetimerModeOptical);
    (void)parvox_write_cs4227(hw, (uint16_t)(kRetimerHostSpeed + slice),
                              (speed & PARVOX_LINK_SPEED_10GB_FULL) != 0 ? kRetimerSpeed10G : kRetimerSpeed1G);
    (void)parvox_write_cs4227(hw, (uint16_t)(kRetimerHostMode + slice), RetimerMode(linear));
    // The line side was set to 10 Gb/s optical whatever the module, while the host side follows
    // the speed and the module. The results of those four writes are dropped, so the status tells
    // only of the iXFI set-up, which needs one single speed.
    return parvox_setup_ixfi_tqf(hw, speed);
}

int parvox_setup_mac_link_sfp_tqg(parvox_hw* hw, uint32_t speed, bool) {
    parvox_trace_entry(__func__);
    bool linear = false;
    int status = parvox_supported_sfp_modules_Tqf(hw, &linear);
    if (status == PARVOX_ERR_SFP_NOT_PRESENT) {
        return PARVOX_SUCCESS;
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // This device id sets up SFI in the internal PHY and is done. The others run KR inside and
    // reach a retimer over MDIO.
    if (hw->device_id == 0x15C4) {
        // The SFI mode goes in before the set-up below, whose restart then runs with the mode
        // already in place.
        status = KrUpdate(hw, kKrFlexMask, kFlexSfiMask, linear ? 0 : kFlexSfiSr);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        return parvox_setup_sfi_tqg(hw, speed);
    }
    status = parvox_setup_kr_speed_tqf(hw, speed);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The PHY address is needed only from here on, so it is checked late: KR is already set up
    // when this error is returned.
    if (hw->phy.addr == 0 || hw->phy.addr == 0xFFFF) {
        parvox_debug("%s: Invalid NW_MNG_IF_SEL.MDIO_PHY_ADD value\n", __func__);
        return PARVOX_ERR_PHY_ADDR_INVALID;
    }
    // The retimer behind MDIO: a quad part serves two functions per instance.
    uint16_t sku = 0;
    status = parvox_read_phy_reg(hw, kRetimerSku, 0, &sku);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // On a quad part function 1 of instance 1 is slice 1 + 2 * 1 = 3, so its line mode lies at
    // 0x12B0 + 0x3000 = 0x42B0. On the other parts the same function uses slice 1, at 0x22B0.
    const uint32_t slice = sku == kRetimerSkuQuad ? (hw->bus.lan_id + 2u * hw->bus.instance_id) << kRetimerSliceShift
                                                  : (uint32_t)hw->bus.lan_id << kRetimerSliceShift;
    uint16_t mode = 0;
    status = parvox_read_phy_reg(hw, kRetimerLineMode + slice, 0, &mode);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Only the mode bits change, the rest of the register is kept: 0x00FF with a linear module
    // becomes 0x00F2 | 0x5 = 0x00F7.
    mode = (uint16_t)((mode & ~kRetimerModeMask) | RetimerMode(linear));
    (void)parvox_write_phy_reg(hw, kRetimerLineMode + slice, 0, mode);
    // The result of the write is dropped. The status returned is that of reading the register
    // back, and the value read is not compared.
    return parvox_read_phy_reg(hw, kRetimerLineMode + slice, 0, &mode);
}

// ---- The external copper PHY ------------------------------------------------------------------
int parvox_ext_phy_t_get_link_tqf(parvox_hw* hw, bool* link_up) {
    uint16_t status_word = 0;
    int status = parvox_read_phy_reg(hw, kAutonegStatus, PARVOX_MDIO_AUTO_NEG, &status_word);
    if (status == PARVOX_SUCCESS) {
        // The link bit latches low: the second read tells the link as it is.
        status = parvox_read_phy_reg(hw, kAutonegStatus, PARVOX_MDIO_AUTO_NEG, &status_word);
    }
    // The caller's flag is left unwritten on a failure, so it must not be read as link down.
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    *link_up = (status_word & kAutonegStatusLink) != 0;
    return PARVOX_SUCCESS;
}

int parvox_setup_internal_phy_t_tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (parvox_get_media_type(hw) != PARVOX_MEDIA_COPPER) {
        return PARVOX_ERR_CONFIG;
    }
    if (hw->mac.type != PARVOX_MAC_TQF_X || (hw->phy.mng_if_select & kMngIfSelInternalKr) != 0) {
        // KR negotiates for itself, so both speeds are offered and the external PHY's link isn't
        // consulted. Below, iXFI has to be forced to the speed the external PHY has reached.
        return parvox_setup_kr_speed_tqf(hw, kSpeed10And1G);
    }
    bool up = false;
    int status = parvox_ext_phy_t_get_link_tqf(hw, &up);
    // No external link means no speed to match yet, which is reported as success with nothing set
    // up. The alarm handler can run the internal set-up again once the link changes.
    if (status != PARVOX_SUCCESS || !up) {
        return status;
    }
    uint16_t vendor = 0;
    status = parvox_read_phy_reg(hw, kVendorStatus, PARVOX_MDIO_AUTO_NEG, &vendor);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The speed counts only if the link was still up after it was read, so a link that dropped in
    // between ends the set-up here instead of forcing a stale speed.
    status = parvox_ext_phy_t_get_link_tqf(hw, &up);
    if (status != PARVOX_SUCCESS || !up) {
        return status;
    }
    uint32_t speed = 0;
    switch (vendor & kVendorStatusSpeedMask) {
    case kVendorStatusSpeed10G: speed = PARVOX_LINK_SPEED_10GB_FULL; break;
    case kVendorStatusSpeed1G: speed = PARVOX_LINK_SPEED_1GB_FULL; break;
    // Only the codes 7 and 5 can be carried over iXFI. With a link at another speed the internal
    // side stays as it was.
    default: return PARVOX_ERR_INVALID_LINK_SETTINGS;
    }
    status = parvox_setup_ixfi_tqf(hw, speed);
    if (status == PARVOX_SUCCESS) {
        // Recorded only after the whole iXFI set-up succeeded; the KR path doesn't touch this
        // flag.
        hw->phy.internal_link_status |= PARVOX_PHY_INTERNAL_LINK_SET_UP;
    }
    return status;
}

int parvox_read_phy_alarm_Tqf(parvox_hw* hw, bool* link_status_change) {
    *link_status_change = false;
    uint16_t value = 0;
    int status = parvox_read_phy_reg(hw, kChipStandardInterruptFlags, PARVOX_MDIO_VENDOR, &value);
    // The registers are walked from the summary flags down to the cause. A clear bit at any level
    // ends the walk with success and no change reported, which saves the slower reads below it.
    if (status != PARVOX_SUCCESS || (value & 0x1) == 0) {
        return status;
    }
    status = parvox_read_phy_reg(hw, kGlobalInterruptFlags, PARVOX_MDIO_VENDOR, &value);
    if (status != PARVOX_SUCCESS || (value & ((1u << 12) | (1u << 2))) == 0) {
        return status;
    }
    status = parvox_read_phy_reg(hw, kGlobalAlarm1, PARVOX_MDIO_VENDOR, &value);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Overheating is dealt with before the link is looked at: the PHY loses power at once, and the
    // caller sees the overtemperature status with the change flag still false.
    if ((value & (1u << 14)) != 0) {
        (void)parvox_switch_copper_phy_power(hw, false);
        return PARVOX_ERR_OVERTEMP;
    }
    if ((value & (1u << 4)) != 0) {
        status = parvox_read_phy_reg(hw, kGlobalFaultMessage, PARVOX_MDIO_VENDOR, &value);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        // The fault bit covers several causes, so the message register decides. A value other than
        // 0x8007 is no overtemperature, and the walk goes on to the link flags.
        if (value == kFaultHighTemperature) {
            (void)parvox_switch_copper_phy_power(hw, false);
            return PARVOX_ERR_OVERTEMP;
        }
    }
    status = parvox_read_phy_reg(hw, kStandardInterruptFlags, PARVOX_MDIO_AUTO_NEG, &value);
    if (status != PARVOX_SUCCESS || (value & (1u << 9)) == 0) {
        return status;
    }
    // The last level: only bit 0 here sets the change flag, and it says that the link changed, not
    // whether it is up.
    status = parvox_read_phy_reg(hw, kVendorTxAlarm2, PARVOX_MDIO_AUTO_NEG, &value);
    if (status == PARVOX_SUCCESS && (value & 0x1) != 0) {
        *link_status_change = true;
    }
    return status;
}

int parvox_handle_alarm_ext_t_tqf(parvox_hw* hw) {
    bool change = false;
    const int status = parvox_read_phy_alarm_Tqf(hw, &change);
    // Failures and the overtemperature status pass straight through. The internal link is redone
    // only for a real change, so an unrelated alarm doesn't disturb traffic.
    if (status != PARVOX_SUCCESS || !change) {
        return status;
    }
    return parvox_setup_internal_phy_link(hw);
}

int parvox_enable_alarm_ext_t_tqf(parvox_hw* hw) {
    // The alarms are read once before they are enabled, and the outcome of that read is ignored,
    // so a failure there doesn't stop the set-up.
    bool change = false;
    (void)parvox_read_phy_alarm_Tqf(hw, &change);
    struct Mask {
        uint32_t reg, device;
        uint16_t bits;
    };
    // These bits mirror what parvox_read_phy_alarm_Tqf tests: 4 and 14 of the global alarm, 2 and
    // 12 of the vendor flags, 0 of the chip's standard flags. The chip-wide enable comes last,
    // when the masks beneath it are in place. An alarm added there needs its bit here too.
    const Mask masks[] = {{kLasiMask, PARVOX_MDIO_AUTO_NEG, 0x1},
                          {kGlobalInterruptMask, PARVOX_MDIO_VENDOR, (1u << 4) | (1u << 14)},
                          {kChipVendorMask, PARVOX_MDIO_VENDOR, (1u << 2) | (1u << 12)},
                          {kChipStandardMask, PARVOX_MDIO_VENDOR, 0x1}};
    for (const Mask& m : masks) {
        if (m.reg == kLasiMask && hw->mac.type == PARVOX_MAC_TQF_A) {
            continue;
        }
        uint16_t value = 0;
        int status = parvox_read_phy_reg(hw, m.reg, m.device, &value);
        if (status == PARVOX_SUCCESS) {
            // The bits are added to what is enabled already. A failure stops the loop and leaves
            // the later masks unchanged.
            status = parvox_write_phy_reg(hw, m.reg, m.device, (uint16_t)(value | m.bits));
        }
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return PARVOX_SUCCESS;
}

int parvox_reset_phy_t_tqf(parvox_hw* hw) {
    const int status = parvox_reset_phy_generic(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The masks are written after the reset, so the reset can't undo them.
    return parvox_enable_alarm_ext_t_tqf(hw);
}

uint32_t parvox_tqf_x_silicon_revision(parvox_hw* hw) {
    // The shift binds tighter than the mask, so this takes bits 6 and 7: a fuse word of 0x40 gives
    // revision 1.
    return parvox_read_reg(hw, kFuse) >> kFuseRevisionShift & kFuseRevisionMask;
}

int parvox_get_lcd_t_tqf(parvox_hw* hw, uint32_t* speed) {
    *speed = PARVOX_LINK_SPEED_UNKNOWN;
    uint16_t partner = 0;
    const int status = parvox_read_phy_reg(hw, kPartnerStatus, PARVOX_MDIO_AUTO_NEG, &partner);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // This is the copy in memory, not a fresh read, so the caller must have loaded the word from
    // the EEPROM first, as parvox_enter_lplu_t_tqf does.
    const uint16_t word = hw->eeprom.control_word_0x38;
    // A partner that can do 1 Gb/s settles it. Otherwise 10 Gb/s is taken unless the EEPROM
    // forbids it: bit 6 forbids it for both ports, bit 8 only for port 1. If it is forbidden the
    // speed stays unknown, still with a success status.
    if ((partner & kPartner1000BaseT) != 0) {
        *speed = PARVOX_LINK_SPEED_1GB_FULL;
    } else if ((word & kLpluNoSpeedPort0) == 0 && (hw->bus.lan_id == 0 || (word & kLpluNoSpeedPort1) == 0)) {
        *speed = PARVOX_LINK_SPEED_10GB_FULL;
    }
    return PARVOX_SUCCESS;
}

// Before the port goes to sleep with wake-up or manageability on, the link is brought to the
// lowest speed both sides have; without a reason to keep it the PHY is powered off.
int parvox_enter_lplu_t_tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // Only silicon revision 0 goes through this, and only while a reset is allowed; everything
    // else reports success with the link unchanged.
    if (parvox_tqf_x_silicon_revision(hw) != 0 || parvox_check_reset_blocked(hw)) {
        return PARVOX_SUCCESS;
    }
    bool up = false;
    int status = parvox_ext_phy_t_get_link_tqf(hw, &up);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Stored in hw because parvox_get_lcd_t_tqf reads the word from there.
    status = parvox_read_eeprom(hw, kControlWord0x38, &hw->eeprom.control_word_0x38);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    const uint16_t word = hw->eeprom.control_word_0x38;
    // The link is worth keeping only if it is up, the EEPROM allows the low-power link-up, and
    // wake-up or manageability needs it. One missing condition is enough to power the PHY off.
    if (!up || (word & kLpluEnabled) == 0 || !(hw->wol_enabled || parvox_mng_present(hw))) {
        return parvox_switch_copper_phy_power(hw, false);
    }
    uint32_t lcd = PARVOX_LINK_SPEED_UNKNOWN;
    status = parvox_get_lcd_t_tqf(hw, &lcd);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (lcd == PARVOX_LINK_SPEED_UNKNOWN) {
        return parvox_switch_copper_phy_power(hw, false);
    }
    uint16_t vendor = 0;
    status = parvox_read_phy_reg(hw, kVendorStatus, PARVOX_MDIO_AUTO_NEG, &vendor);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (parvox_ext_phy_t_get_link_tqf(hw, &up) != PARVOX_SUCCESS) {
        return parvox_switch_copper_phy_power(hw, false);
    }
    // Vendor status 5 gives 2 and 7 gives 3, the codes for 1 and 10 Gb/s.
    const uint16_t current = vendor >> kVendorStatusSpeedShift & kVendorStatusCurrentMask;
    // The link already runs at the target speed, so it is left alone instead of being dropped and
    // negotiated again.
    if ((current == kVendorStatusCurrent1G && lcd == PARVOX_LINK_SPEED_1GB_FULL) ||
        (current == kVendorStatusCurrent10G && lcd == PARVOX_LINK_SPEED_10GB_FULL)) {
        return PARVOX_SUCCESS;
    }
    // Reading is what clears these registers, so the values are thrown away, but a failed read
    // still ends the attempt.
    for (uint32_t reg : kLpluClearRegisters) {
        uint16_t value = 0;
        status = parvox_read_phy_reg(hw, reg, PARVOX_MDIO_AUTO_NEG, &value);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    // The link set-up may replace the advertised speeds with the single low one. They are put back
    // whether it succeeds or not, so the next full link-up offers the original set again.
    const uint32_t saved = hw->phy.autoneg_advertised;
    status = parvox_setup_link(hw, lcd, false);
    hw->phy.autoneg_advertised = saved;
    return status;
}

// ---- The PHY the firmware drives --------------------------------------------------------------
int parvox_identify_phy_fw(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // The type and the semaphore bits are set before the firmware is asked, so they hold even when
    // the query fails.
    hw->phy.type = PARVOX_PHY_FW;
    hw->phy.phy_sync_mask = hw->bus.lan_id != 0 ? kFwSyncPhy1 : kFwSyncPhy0;
    uint32_t data[PARVOX_FW_PHY_DATA_WORDS] = {};
    const int status = parvox_fw_phy_activity(hw, PARVOX_FW_PHY_ACT_GET_PHY_INFO, &data);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    hw->phy.speeds_supported = SpeedsOfFwBits(data[0] & kFwSpeedBitsMask);
    // A choice made earlier is kept; only an empty one is filled with all that the PHY supports.
    if (hw->phy.autoneg_advertised == 0) {
        hw->phy.autoneg_advertised = hw->phy.speeds_supported;
    }
    // Words of 0x12340024 and 0x5678 give the speeds 10 and 1 Gb/s from the low bits 0x24, the id
    // 0x12345670 and revision 8.
    hw->phy.id = (data[0] & 0xFFFF0000) | (data[1] & 0xFFF0);
    hw->phy.revision = data[1] & 0xF;
    // An id of all zeros or all ones means that no PHY answered.
    if (hw->phy.id == 0 || hw->phy.id == kFwPhyIdInvalid) {
        return PARVOX_ERR_PHY_ADDR_INVALID;
    }
    return PARVOX_SUCCESS;
}

int parvox_setup_fw_link(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // Success without a word to the firmware: the link keeps running as it is.
    if (hw->phy.reset_disable || parvox_check_reset_blocked(hw)) {
        return PARVOX_SUCCESS;
    }
    // Receive-only pause can't be advertised on its own under the strict rules, so it is refused
    // before the firmware is asked.
    if (hw->fc.strict_pause_rules != 0 && hw->fc.requested_mode == PARVOX_FC_RX_PAUSE) {
        parvox_debug("%s: parvox_fc_rx_pause not valid in strict IEEE mode\n\n", __func__);
        return PARVOX_ERR_INVALID_LINK_SETTINGS;
    }
    uint32_t pause = 0;
    // Bit 1 stands for receive pause and bit 0 for transmit pause; any other mode asks for none.
    switch (hw->fc.requested_mode) {
    case PARVOX_FC_FULL: pause = 3; break;
    case PARVOX_FC_RX_PAUSE: pause = 2; break;
    case PARVOX_FC_TX_PAUSE: pause = 1; break;
    default: break;
    }
    uint32_t data[PARVOX_FW_PHY_DATA_WORDS] = {};
    // Full pause with 10 and 1 Gb/s advertised and no EEE gives 0x30000 | 0x24 | 0x400000 |
    // 0x80000 = 0x4B0024.
    data[0] = pause << kFwPauseShift | FwBitsOfSpeeds(hw->phy.autoneg_advertised) | kFwSetupLinkAlways |
              kFwSetupLinkAutoneg | (hw->phy.eee_speeds_advertised != 0 ? kFwSetupLinkEee : 0);
    const int status = parvox_fw_phy_activity(hw, PARVOX_FW_PHY_ACT_SETUP_LINK, &data);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The firmware answers in the same array, so by now the first word is its reply and not the
    // request. A successful call can still report a PHY that is down from heat.
    return data[0] == kFwPhyDownOvertemp ? PARVOX_ERR_OVERTEMP : PARVOX_SUCCESS;
}

int parvox_reset_phy_fw(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->phy.reset_disable || parvox_check_reset_blocked(hw)) {
        return PARVOX_SUCCESS;
    }
    uint32_t data[PARVOX_FW_PHY_DATA_WORDS] = {};
    int status = parvox_fw_phy_activity(hw, PARVOX_FW_PHY_ACT_PHY_SW_RESET, &data);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // A fresh zeroed array, because the first one may hold the answer to the reset and must not be
    // sent on as arguments.
    uint32_t init[PARVOX_FW_PHY_DATA_WORDS] = {};
    status = parvox_fw_phy_activity(hw, PARVOX_FW_PHY_ACT_INIT_PHY, &init);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The reset and the initialisation come first, then the link is asked for again with the pause
    // mode and speeds kept in hw.
    return parvox_setup_fw_link(hw);
}

int parvox_shutdown_fw_phy(parvox_hw* hw) {
    uint32_t data[PARVOX_FW_PHY_DATA_WORDS] = {1, 0, 0, 0};
    return parvox_fw_phy_activity(hw, PARVOX_FW_PHY_ACT_FORCE_LINK_DOWN, &data);
}

int parvox_check_overtemp_fw(parvox_hw* hw) {
    uint32_t data[PARVOX_FW_PHY_DATA_WORDS] = {};
    const int status = parvox_fw_phy_activity(hw, PARVOX_FW_PHY_ACT_GET_LINK_INFO, &data);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Here heat is a single flag in the link information, not the whole word as in the answer to
    // the link set-up. The link is forced down first, and overtemperature is reported even if that
    // request fails.
    if ((data[0] & kFwLinkInfoOvertemp) != 0) {
        (void)parvox_shutdown_fw_phy(hw);
        return PARVOX_ERR_OVERTEMP;
    }
    return PARVOX_SUCCESS;
}
