// The gigabit adapter's loopback modes: turning loopback off, MAC loopback, PHY loopback at a
// speed with one routine per PHY kind, transceiver (SerDes) loopback, external loopback, the
// mPHY loopback of gqaj, the loopback kind the hardware shows, and line loopback.
#include <cstring>

#include "kor_ops_logic.h"
#include "private/tremix_txrx.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqag.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kTraceLoopback = 0x1000;
constexpr uint32_t kRegSctl = KOR_TREMIX_REG_SERDES_CONTROL;
constexpr uint32_t kRegQrgControl = 0x34;
constexpr uint32_t kReg178 = 0x178;
constexpr uint32_t kRegPcsLinkStatus = 0x420C;
constexpr uint32_t kReg4200 = 0x4200;
// A two-bit field in RCTL: 0x40 is MAC loopback, 0xC0 SerDes loopback and 0 none.
// _KorTremixGetLoopbackMode reads it back with the same values.
constexpr uint32_t kRctlLoopbackBits = 0xC0;
constexpr uint32_t kRctlMacLoopback = 0x40;
// The CTRL speed field: 0 for 10, 0x100 for 100 and 0x200 for 1000, as the forcing values below
// use it.
constexpr uint32_t kCtrlSpeedBits = 0x300;
constexpr uint32_t kCtrlInvertLos = 1u << 7;
constexpr uint32_t kCtrlSetLinkUp = 1u << 6;
constexpr uint32_t kCtrlForceSpeed = 1u << 11;
// Bit 14 is the loopback bit of PHY register 0. The same mask is also used on registers 16, 20 and
// 21 in some routines, where it is simply bit 14 of that register.
constexpr uint16_t kPhyLoopback = 1u << 14;
constexpr uint16_t kPhyReset = 1u << 15;
constexpr uint32_t kStatusLinkUp = 1u << 1;
constexpr uint32_t kStatusFullDuplex = 1u << 0;

// Plain Mbps, as the PHY routines take it. Link settings hold a speed mask instead (0x2, 0x8,
// 0x20, 0x400), and _PhySpeed converts one into the other.
enum Speed : uint32_t { kSpeed10 = 10, kSpeed100 = 100, kSpeed1000 = 1000, kSpeed2500 = 2500 };

// What the helpers need for one set-up call, built on the stack by _KorTremixSetupLoopback. The
// pointers are borrowed, and hw points into context.
struct Loopback {
    KorAdapter* adapter;
    KOR_TREMIX_ADAPTER_INTERFACE* context;
    gemlo_hw* hw;
    KOR_MAC_TYPE mac;
};

// The error is dropped, and the value starts at 0, so a read that fails without storing anything
// looks like a register holding 0.
uint16_t _Read(Loopback& l, uint32_t reg) {
    uint16_t value = 0;
    (void)_KorTremixPhyRead(l.context, reg, &value);
    return value;
}
void _Write(Loopback& l, uint32_t reg, uint16_t value) { (void)_KorTremixPhyWrite(l.context, reg, value); }
// Clears first and sets afterwards, so a bit named in both ends up set. This also allows replacing
// a field: set 5 with clear 0x7 turns 0x1006 into 0x1005.
void _Modify(Loopback& l, uint32_t reg, uint16_t set, uint16_t clear) {
    _Write(l, reg, (uint16_t)((_Read(l, reg) & ~clear) | set));
}
// Goes through the Kor entry point with the adapter as handle, not straight to the shared code,
// since the way to a page differs from PHY to PHY.
uint16_t _ReadPaged(Loopback& l, uint32_t page, uint32_t reg) {
    uint16_t value = 0;
    (void)KorReadPhyRegister16Ex(l.adapter, page, reg, &value);
    return value;
}
void _WritePaged(Loopback& l, uint32_t page, uint32_t reg, uint16_t value) {
    (void)KorWritePhyRegister16Ex(l.adapter, page, reg, value);
}
void _ModifyPaged(Loopback& l, uint32_t page, uint32_t reg, uint16_t set, uint16_t clear) {
    _WritePaged(l, page, reg, (uint16_t)((_ReadPaged(l, page, reg) & ~clear) | set));
}
uint32_t _Reg(Loopback& l, uint32_t offset) { return _KorTremixReadOr(l.adapter, offset, 0); }
void _SetReg(Loopback& l, uint32_t offset, uint32_t value) { _KorTremixWrite(l.adapter, offset, value); }
// Despite its name it can clear as well; with set at 0 it only clears. A bit in both masks ends up
// set.
void _OrReg(Loopback& l, uint32_t offset, uint32_t set, uint32_t clear = 0) {
    _SetReg(l, offset, (_Reg(l, offset) & ~clear) | set);
}
// CTRL with the speed bits replaced by the routine's forcing value.
void _ForceControl(Loopback& l, uint32_t value) {
    // The old speed has to go before the new one is ORed in: with 0x200 still there, forcing
    // 0x1941 would leave 0x300 in the field. All other CTRL bits keep their value unless the
    // forcing value sets them.
    _SetReg(l, GEMLO_CTRL, (_Reg(l, GEMLO_CTRL) & ~kCtrlSpeedBits) | value);
}
bool _Copper(const Loopback& l) { return l.hw->phy.media_type == GEMLO_MEDIA_COPPER; }
bool _IsHub(const Loopback& l) { return _KorTremixIsHub(l.mac); }
// The debug register pairs 29 (address) / 30 (data).
void _WriteDebug(Loopback& l, uint16_t reg, uint16_t value) {
    // The address must be written first, as the write to register 30 goes to whatever register 29
    // points at.
    _Write(l, 29, reg);
    _Write(l, 30, value);
}

// Values for the standard PHY control register: bit 14 is loopback, bit 8 full duplex, and bits 13
// and 6 the speed. 0x4100 is therefore 10, 0x6100 adds bit 13 for 100, 0x4140 adds bit 6 for 1000,
// and 0x6140 has both for 2500. Auto-negotiation, bit 12, is off in each. Any other speed gets the
// 2500 value, so callers check the speed before.
uint16_t _PhyControlFor(uint32_t speed) {
    switch (speed) {
    case kSpeed10: return 0x4100;
    case kSpeed100: return 0x6100;
    case kSpeed1000: return 0x4140;
    default: return 0x6140;
    }
}

// Most routines call this before they touch a register, so a speed they cannot do leaves the
// hardware as it was. Only _GqagPhy accepts 2500.
bool _SupportedSpeed(uint32_t speed, bool with2500) {
    if (speed == kSpeed10 || speed == kSpeed100 || speed == kSpeed1000 || (with2500 && speed == kSpeed2500)) {
        return true;
    }
    KorDebugPrint(kTraceLoopback, "Invalid speed value loopback mode \"%d\"\n", (int)speed);
    return false;
}

// Puts the PHY into loopback at a fixed speed and then forces the MAC to the same speed. _Drevan
// and _Ruvel use it as their last set-up stage, so a change here reaches their adapters too.
bool _Yqp(Loopback& l, uint32_t speed) {
    if (!_SupportedSpeed(speed, false)) {
        return false;
    }
    l.hw->mac.autoneg = 0;
    uint32_t control = 0;
    if (speed == kSpeed100) {
        KorDebugPrint(kTraceLoopback, "Setting YQP01GEMLO PHY into loopback at 100 Mbps\n");
        _Write(l, 0, 0x6100);
        // The three forcing values differ only in the speed field: 0x1901 for 100, 0x1A01 for 1000
        // and 0x1801 for 10.
        control = 0x1901;
    } else if (speed == kSpeed1000) {
        KorDebugPrint(kTraceLoopback, "Setting YQP01GEMLO PHY into loopback at 1000 Mbps\n");
        _Write(l, 0, 0x4140);
        KorDelayMilliseconds(250);
        control = 0x1A01;
    } else {
        KorDebugPrint(kTraceLoopback, "Setting YQP01GEMLO PHY into loopback at 10 Mbps\n");
        _Write(l, 0, 0x4100);
        _Modify(l, 16, kPhyLoopback, 0);
        control = 0x1801;
    }
    if (_IsHub(l)) {
        // Adds kCtrlSetLinkUp. Bit 6 is clear in all three values above, so adding works like
        // setting the bit: 0x1A01 becomes 0x1A41.
        control += 0x40;
    }
    // Without copper, and with no full duplex shown in STATUS, the link is forced up and the
    // loss-of-signal input inverted. This sets 0xC0, so 0x1A01 becomes 0x1AC1.
    if (!_Copper(l) && (_Reg(l, GEMLO_STATUS) & kStatusFullDuplex) == 0) {
        control |= kCtrlSetLinkUp | kCtrlInvertLos;
    }
    _ForceControl(l, control);
    KorDelayMicroseconds(500);
    return true;
}

// Like _Yqp it turns auto-negotiation off, sets the PHY's control register and then forces CTRL,
// but its 1000 Mbps path also depends on the PHY id, the media and the PHY type.
bool _M88(Loopback& l, uint32_t speed) {
    if (!_SupportedSpeed(speed, false)) {
        return false;
    }
    l.hw->mac.autoneg = 0;
    if (speed == kSpeed100) {
        KorDebugPrint(kTraceLoopback, "Setting M88GEMLO PHY into loopback at 100 Mbps\n");
        _Write(l, 0, 0x6100);
        // This is 0x1901, the 100 Mbps value, with the set-link-up and invert bits (0xC0) already
        // in it. The 10 Mbps value 0x18C1 is built the same way.
        _ForceControl(l, 0x19C1);
    } else if (speed == kSpeed1000) {
        const uint32_t id = l.hw->phy.id;
        // On these ids register 22 selects the page, and page 0 has to be in place before register
        // 0 is written.
        if (id == 0x1410DF0 || id == 0x1410C00 || id == 0x1410EA0 || id == 0x1410DC0 || id == 0x1410DD0) {
            _Write(l, 22, 0);
        } else {
            _Write(l, 16, 0x808);
            // Both values carry the reset bit, 0x8000, so the loopback value 0x4140 can only be
            // written after them.
            _Write(l, 0, 0x9140);
            _Write(l, 0, 0x8140);
        }
        _Write(l, 0, 0x4140);
        uint32_t control = 0x1A01;
        if (!_Copper(l)) {
            if ((_Reg(l, GEMLO_STATUS) & kStatusFullDuplex) == 0) {
                KorDebugPrint(kTraceLoopback, "Link seems unstable in PHY Loopback setup\n");
                control |= kCtrlSetLinkUp | kCtrlInvertLos;
            }
        } else if (l.hw->phy.type == GEMLO_PHY_M88) {
            // Copper with this PHY type gets the invert bit (0x80) but not set-link-up. Other
            // copper PHYs keep 0x1A01.
            control = 0x1A81;
        }
        _ForceControl(l, control);
        if (l.mac == 3) {
            KorDelayMilliseconds(100);
            (void)_Reg(l, GEMLO_CTRL);
        }
    } else {
        _Write(l, 0, 0x4100);
        _ForceControl(l, 0x18C1);
    }
    _WriteDebug(l, 31, 0x8FFC);
    _WriteDebug(l, 26, 0x8FF0);
    KorDelayMicroseconds(500);
    return true;
}

// One attempt at PHY loopback on MAC type 3; _PhyLoopbackRoutine repeats it until the read-back
// agrees. It takes no speed: the values used for register 0 stand for 10 Mbps full duplex.
bool _GqdWorkaround(Loopback& l) {
    _OrReg(l, GEMLO_CTRL, 0x1A81);
    _Modify(l, 16, 0, 0x60);
    (void)gemlo_phy_hw_reset(l.hw);
    _Modify(l, 20, 0x70, 0);
    _Modify(l, 16, 1u << 11, 0);
    _Write(l, 0, 0x8100);
    KorDelayMicroseconds(500);
    _Write(l, 0, 0x8100);
    _WriteDebug(l, 31, 0x8FFC);
    _WriteDebug(l, 26, 0x8FF0);
    _Modify(l, 0, kPhyLoopback, 0);
    // Success is judged only by reading back. Register 0 must show 0x4100, which is the 0x0100
    // left of 0x8100 once the reset bit has dropped, plus the loopback bit. Register 29 must still
    // hold 26, the last debug address written.
    return _Read(l, 0) == 0x4100 && _Read(l, 20) == 0x70 && _Read(l, 29) == 26;
}

// Works through the PHY alone and does not force CTRL. Register 85 gets a value for the speed,
// 0x1044, 0x1045 or 0x1046 for 10, 100 or 1000, before register 0 is written.
bool _Vashem(Loopback& l, uint32_t speed) {
    if (!_SupportedSpeed(speed, false)) {
        return false;
    }
    l.hw->mac.autoneg = 0;
    _Write(l, 0x1830, 0x1CC);
    if (speed == kSpeed100) {
        KorDebugPrint(kTraceLoopback, "Setting Vashem PHY into loopback at 100 Mbps\n");
        _Write(l, 85, 0x1045);
        // The same speed and duplex as the next write, but with reset in place of loopback: 0xA100
        // is 0x8000 + 0x2100. The loopback bit follows in a write of its own.
        _Write(l, 0, 0xA100);
        _Write(l, 0, 0x6100);
    } else if (speed == kSpeed1000) {
        KorDebugPrint(kTraceLoopback, "Setting Vashem PHY into loopback at 1000 Mbps\n");
        _Write(l, 85, 0x1046);
        _Write(l, 0, 0x4140);
    } else {
        KorDebugPrint(kTraceLoopback, "Setting Vashem PHY into loopback at 10 Mbps\n");
        _Write(l, 85, 0x1044);
        _Write(l, 0, 0x8100);
        _Write(l, 0, 0x4100);
    }
    return true;
}

// Prepares the speed in a paged register, resets the PHY so that it starts from that setting, and
// leaves the loopback itself to _Yqp. MAC type 31 skips the extra paged writes but gets the invert
// bit in CTRL.
bool _Drevan(Loopback& l, uint32_t speed) {
    if (!_SupportedSpeed(speed, false)) {
        return false;
    }
    if (l.mac == 31) {
        _OrReg(l, GEMLO_CTRL, kCtrlInvertLos);
    }
    const uint16_t mode = speed == kSpeed1000 ? 6 : speed == kSpeed100 ? 5 : 4;
    KorDebugPrint(kTraceLoopback, speed == kSpeed1000  ? "Setting Drevan PHY into loopback at 1000 Mbps\n"
                                  : speed == kSpeed100 ? "Setting Drevan PHY into loopback at 100 Mbps\n"
                                                       : "Setting Drevan PHY into loopback at 10 Mbps\n");
    _ModifyPaged(l, 2, 21, mode, 0x7);
    // The reset comes after the speed mode and before _Yqp writes the loopback bit to register 0,
    // which a later reset would clear again. The wait gives the PHY time before the next access.
    _Modify(l, 0, kPhyReset, 0);
    KorDelayMilliseconds(1);
    if (l.mac != 31) {
        _ModifyPaged(l, 769, 16, 0xC, 0);
        _ModifyPaged(l, 776, 16, 0x40, 0);
        _ModifyPaged(l, 769, 16, 0x40, 0);
        _ModifyPaged(l, 769, 20, 0x400, 0);
    }
    return _Yqp(l, speed);
}

// Sets only PHY registers, in a fixed order with waits of 250 and 500 ms, so the caller is held
// for at least 750 ms. CTRL is not forced.
bool _Ysk(Loopback& l, uint32_t speed) {
    if (!_SupportedSpeed(speed, false)) {
        return false;
    }
    KorDebugPrint(kTraceLoopback, "Enabling Ysk PHY Loopback\n");
    if (speed == kSpeed1000) {
        _Write(l, 20, 0x2C);
    }
    _Write(l, 0, _PhyControlFor(speed));
    _WriteDebug(l, 41, 0);
    _WriteDebug(l, 17, 0);
    _WriteDebug(l, 11, 0);
    _WriteDebug(l, 3, 0x3FF);
    KorDelayMilliseconds(250);
    _WritePaged(l, 769, 16, 0x21C0);
    _WritePaged(l, 776, 16, 0x440);
    _WritePaged(l, 776, 18, 0x101);
    KorDelayMilliseconds(500);
    return true;
}

// Type GEMLO_PHY_HUB_B needs three extra register changes before loopback is switched on. The
// other types that come here get just the control register value and the wait.
bool _Farrin(Loopback& l, uint32_t speed) {
    if (!_SupportedSpeed(speed, false)) {
        return false;
    }
    if (l.hw->phy.type == GEMLO_PHY_HUB_B) {
        KorDebugPrint(kTraceLoopback, "Entering Farrin special PHY setup\n");
        _Modify(l, 21, 0, 1u << 3);
        _ModifyPaged(l, 776, 18, 1, 0);
        _WritePaged(l, 0, 19, 0x8001);
    }
    _Write(l, 0, _PhyControlFor(speed));
    KorDelayMilliseconds(500);
    return true;
}

// The result is that of _Yqp. The loop after it only waits for the link and traces it, so running
// out after 500 turns of 10 ms, about 5 seconds, is not reported as a failure.
bool _Ruvel(Loopback& l, uint32_t speed) {
    if (speed == kSpeed1000) {
        KorDebugPrint(kTraceLoopback, "Setting Ruvel PHY into loopback at 1000 Mbps\n");
        _Write(l, 0, 0x4140);
    } else if (speed == kSpeed100) {
        KorDebugPrint(kTraceLoopback, "Setting Ruvel PHY into loopback at 100 Mbps\n");
        _Write(l, 0, 0x6100);
    }
    const bool result = _Yqp(l, speed);
    for (uint32_t i = 0; i < 500; ++i) {
        const uint32_t status = _Reg(l, GEMLO_STATUS);
        // Full duplex and link up together are only traced. The loop ends on the speed bit for
        // 1000 or 100.
        if ((status & 0x3) == 0x3) {
            KorDebugPrint(kTraceLoopback, "Ruvel link up indication after %d iterations\n", (int)i);
        }
        if (speed == kSpeed1000 && (status & GEMLO_STATUS_SPEED_1000) != 0) {
            KorDebugPrint(kTraceLoopback, "Ruvel 1gb loopback link detected after %d iterations\n", (int)i);
            break;
        }
        if (speed == kSpeed100 && (status & 0x40) != 0) {
            KorDebugPrint(kTraceLoopback, "Ruvel 100mbit loopback link detected after %d iterations\n", (int)i);
            break;
        }
        // There is no speed bit to wait for at 10 Mbps, so the loop ends in its first turn.
        if (speed == kSpeed10) {
            KorDebugPrint(kTraceLoopback, "Ruvel 10mbit loopback link detected after %d iterations\n", (int)i);
            break;
        }
        KorDelayMilliseconds(10);
    }
    return result;
}

// Knows two speeds only: anything other than 10, a request for 1000 included, is set up as 100
// Mbps.
bool _Yqf(Loopback& l, uint32_t speed) {
    l.hw->mac.autoneg = 0;
    if (speed == kSpeed10) {
        KorDebugPrint(kTraceLoopback, "Setting YQF PHY into loopback at 10 Mbps\n");
        _Write(l, 0, 0x4100);
        _ForceControl(l, 0x1841);
    } else {
        KorDebugPrint(kTraceLoopback, "Setting YQF PHY into loopback at 100 Mbps\n");
        _Write(l, 0, 0x6100);
        _ForceControl(l, 0x1941);
    }
    KorDelayMicroseconds(500);
    return true;
}

// Prepares the PHY through the gemlo ostl registers and hands over to _Ruvel, or goes straight to
// _Yqf. A PHY type that neither branch names returns false with nothing written.
bool _PexaOstile(Loopback& l, uint32_t speed) {
    const gemlo_phy_type type = l.hw->phy.type;
    bool result = false;
    if (type == GEMLO_PHY_YQP_THIRD || type == GEMLO_PHY_YQB) {
        KorDebugPrint(kTraceLoopback, "Enabling Pexa Ostile phy loopback mode.\n");
        (void)gemlo_write_ostl_reg(l.hw, 31, speed == kSpeed100 ? 0x2390 : speed == kSpeed10 ? 0x2190 : 0x2590);
        uint16_t value = 0;
        // Each bit is cleared only when its register could be read, so a failed read cannot cause
        // a write of a wrong value.
        if (gemlo_read_ostl_reg(l.hw, 2, &value) == GEMLO_STATUS_SUCCESS) {
            (void)gemlo_write_ostl_reg(l.hw, 2, (uint16_t)(value & ~2u));
        }
        if (gemlo_read_ostl_reg(l.hw, 3, &value) == GEMLO_STATUS_SUCCESS) {
            (void)gemlo_write_ostl_reg(l.hw, 3, (uint16_t)(value & ~(1u << 12)));
        }
        if (speed < kSpeed1000) {
            _Modify(l, 16, kPhyLoopback, 0);
        }
        result = _Ruvel(l, speed);
    } else if (type == GEMLO_PHY_YQF) {
        result = _Yqf(l, speed);
    }
    if (result) {
        // Only after a successful set-up: bit 15 of CTRL_EXT is set and bit 19 cleared in one
        // write.
        _OrReg(l, GEMLO_CTRL_EXT, 1u << 15, 1u << 19);
    }
    return result;
}

// Forces the MAC first, then stores the speed mode on page 2, and last resets the PHY with the
// loopback value.
bool _GqabPhy(Loopback& l, uint32_t speed) {
    if (!_SupportedSpeed(speed, false)) {
        return false;
    }
    _OrReg(l, GEMLO_CTRL_EXT, 0, 0x3u << 22);
    // The speed bits are added to the 10 Mbps value: 0x1901 for 100 and 0x1A01 for 1000.
    _ForceControl(l, 0x1801 | (speed == kSpeed100 ? 0x100u : speed == kSpeed1000 ? 0x200u : 0u));
    const uint16_t mode = speed == kSpeed100 ? 5 : speed == kSpeed1000 ? 6 : 4;
    // Speed mode and bit 14 go in together, so at 1000 Mbps the value set is 0x4006. The mask 0x7
    // removes the old mode first.
    _ModifyPaged(l, 2, 21, (uint16_t)(mode | kPhyLoopback), 0x7);
    KorDebugPrint(kTraceLoopback, speed == kSpeed100    ? "Setting Gqab PHY into loopback at 100 Mbps\n"
                                  : speed == kSpeed1000 ? "Setting Gqab PHY into loopback at 1000 Mbps\n"
                                                        : "Setting Gqab PHY into loopback at 10 Mbps\n");
    const uint16_t control = _PhyControlFor(speed);
    // The control value is written with the reset bit and, after a wait, again without it: at 1000
    // Mbps 0xC140 and then 0x4140. The second write makes sure the loopback bit stands after the
    // reset.
    _WritePaged(l, 0, 0, (uint16_t)(control | kPhyReset));
    KorDelayMilliseconds(250);
    _WritePaged(l, 0, 0, control);
    KorDelayMilliseconds(250);
    KorDelayMicroseconds(500);
    return true;
}

// The MAC is not forced here: its force-speed bit and the RCTL loopback field are cleared, and
// only the PHY's control register selects loopback and speed. 2500 is written as 0x6140.
bool _GqagPhy(Loopback& l, uint32_t speed) {
    if (!_SupportedSpeed(speed, true)) {
        return false;
    }
    KorDebugPrint(kTraceLoopback, speed == kSpeed10     ? "Setting Gqag PHY into loopback at 10 Mbps\n"
                                  : speed == kSpeed100  ? "Setting Gqag PHY into loopback at 100 Mbps\n"
                                  : speed == kSpeed1000 ? "Setting Gqag PHY into loopback at 1000 Mbps\n"
                                                        : "Setting Gqag PHY into loopback at 2500 Mbps\n");
    _OrReg(l, GEMLO_CTRL, 0, kCtrlForceSpeed);
    _OrReg(l, GEMLO_RCTL, 0, kRctlLoopbackBits);
    (void)gemlo_write_phy_reg_mdic(l.hw, 0, _PhyControlFor(speed));
    KorDelayMicroseconds(50);
    return true;
}

// Chooses by MAC type first and by PHY type only where one MAC type comes with several PHYs. The
// order counts: the numbered types are tested before the hub group, and what is left falls to the
// default at the end.
bool _PhyLoopbackRoutine(Loopback& l, uint32_t speed) {
    const KOR_MAC_TYPE mac = l.mac;
    const gemlo_phy_type type = l.hw->phy.type;
    if (mac == 3 || mac == 6) {
        if (!_Copper(l)) {
            KorDebugPrint(kTraceLoopback, "gemlo_set_phy_loopback called on non-supported adapter.  No action.\n");
            return false;
        }
        if (mac == 3) {
            KorDebugPrint(kTraceLoopback, "Enabling gqd-{GC,PC} PHYloopback workaround\n");
            // Up to ten attempts, as a single one may fail its read-back. The requested speed
            // plays no part on this MAC type.
            for (uint32_t i = 0; i < 10; ++i) {
                if (_GqdWorkaround(l)) {
                    return true;
                }
            }
            return false;
        }
        KorDebugPrint(kTraceLoopback, "Enabling M88GEMLO loopback mode.\n");
        return _M88(l, speed);
    }
    if (mac == 7 || mac == 8 || mac == 30) {
        KorDebugPrint(kTraceLoopback, "Enabling M88GEMLO loopback mode.\n");
        return _M88(l, speed);
    }
    if (mac == 11 || mac == 13 || mac == 20) {
        KorDebugPrint(kTraceLoopback, "Enabling YQP01GEML loopback mode.\n");
        return _Yqp(l, speed);
    }
    if (mac == 31) {
        KorDebugPrint(kTraceLoopback, "Enabling Drevan for Vessor loopback mode.\n");
        return _Drevan(l, speed);
    }
    if (mac == 40) {
        if (type == GEMLO_PHY_YQP_THIRD) {
            KorDebugPrint(kTraceLoopback, "Enabling YQP01GEML loopback mode.\n");
            return _Yqp(l, speed);
        }
        KorDebugPrint(kTraceLoopback, "Enabling M88GEMLO loopback mode.\n");
        return _Vashem(l, speed);
    }
    if (_IsHub(l)) {
        KorDebugPrint(kTraceLoopback, "Enabling Pexa loopback mode for phy %d.\n", (int)type);
        if (type == GEMLO_PHY_YQB) {
            return _Drevan(l, speed);
        }
        if (type == GEMLO_PHY_YQH) {
            return _Ysk(l, speed);
        }
        // A range test, so it depends on the four hub PHY types standing next to each other in
        // gemlo_phy_type.
        if (type >= GEMLO_PHY_HUB_A && type <= GEMLO_PHY_HUB_D) {
            return _Farrin(l, speed);
        }
        return _PexaOstile(l, speed);
    }
    if (mac == 63 || mac == 64) {
        KorDebugPrint(kTraceLoopback, "Enabling Quelt/Tirsel/Stavelrow/Ruvel loopback mode.\n");
        return _Ruvel(l, speed);
    }
    if (mac == 70 || mac == 71) {
        KorDebugPrint(kTraceLoopback, "Enabling Kestrow/Morrowby loopback mode.\n");
        return _GqabPhy(l, speed);
    }
    if (mac == 72) {
        KorDebugPrint(kTraceLoopback, "Enabling Brimholt loopback mode.\n");
        return _GqagPhy(l, speed);
    }
    KorDebugPrint(kTraceLoopback, "Falling to DEFAULT PHY LB enable\n");
    if (type == GEMLO_PHY_M88) {
        return _M88(l, speed);
    }
    KorDebugPrint(kTraceLoopback, "Enabling YQP01GEML loopback mode.\n");
    return _Yqp(l, speed);
}

// Stopped is held at 0 while the routine runs and then put back, whether it worked or not. The
// kind is recorded only on success, so after a failure the earlier kind stays.
bool _SetPhyLoopback(Loopback& l, uint32_t speed) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = l.context;
    const uint8_t stopped = context->Stopped;
    context->Stopped = 0;
    const bool result = _PhyLoopbackRoutine(l, speed);
    context->Stopped = stopped;
    if (result) {
        context->LoopbackKind = KOR_TREMIX_LOOPBACK_PHY;
    }
    return result;
}

bool _SetMacLoopback(Loopback& l) {
    KorDebugPrint(kTraceLoopback, "_KorTremixSetMacLoopback\n");
    const KOR_MAC_TYPE mac = l.mac;
    if (mac == 54 || mac == 55 || _KorTremixIsIn(mac, 57, 62)) {
        (void)KorSetJumboFramesWorkaround(l.adapter, false);
    }
    // Hub types are looped back through the ostl registers, not RCTL. Register 3 gets 0x1000 here,
    // the value _KorTremixGetLoopbackMode later recognises as MAC loopback.
    if (_IsHub(l)) {
        KorDebugPrint(kTraceLoopback, "Starting Ostile loopback script.\n");
        (void)gemlo_write_ostl_reg(l.hw, 2, 0x5CC);
        (void)gemlo_write_ostl_reg(l.hw, 3, 0x1000);
        if (l.hw->mac.emulation_platform != 0) {
            (void)gemlo_write_ostl_reg(l.hw, 31, 0x2110);
            (void)gemlo_write_ostl_reg(l.hw, 31, 0x2190);
        } else {
            (void)gemlo_write_ostl_reg(l.hw, 31, 0x2590);
        }
        KorDebugPrint(kTraceLoopback, "Ending Ostile loopback script.\n");
        KorDelayMilliseconds(500);
    }
    // Read after the script above, then changed in a local value and written once, so that the
    // hardware does not see the steps in between.
    uint32_t control = _Reg(l, GEMLO_CTRL);
    const bool keepSpeed = _IsHub(l);
    if (!_Copper(l)) {
        if (mac == 40) {
            KorDebugPrint(kTraceLoopback, "GQEO Fiber/SerDes MAC Loopback - clearing bits 22 & 23 of EXT CTRL\n");
            _OrReg(l, GEMLO_CTRL_EXT, 0, 0x3u << 22);
        }
    } else {
        (void)_Read(l, 1);
        // The second of two reads, since the link bit latches low and the first may show an old
        // drop. Without a link the loss-of-signal input is inverted.
        if ((_Read(l, 1) & 0x4) == 0) {
            KorDebugPrint(kTraceLoopback, "Setting I_LOS because link is down.\n");
            control |= kCtrlInvertLos;
        }
    }
    // Outside the hub group the old speed is removed, so that the value ORed in next decides
    // alone: 0x100 for the YQF type and 0x200 for the others.
    if (!keepSpeed) {
        control &= ~kCtrlSpeedBits;
    }
    control |= l.hw->phy.type == GEMLO_PHY_YQF ? 0x1941 : 0x1A41;
    if (l.hw->mac.emulation_platform != 0 && l.hw->mac.type == 34) {
        KorDebugPrint(kTraceLoopback, "FPGA detected, using 10mb speed\n");
        control &= ~kCtrlSpeedBits;
    }
    _SetReg(l, GEMLO_CTRL, control);
    // Hub types already loop through the registers written above, so the RCTL bit is left alone
    // for them.
    if (!_IsHub(l)) {
        _OrReg(l, GEMLO_RCTL, kRctlMacLoopback);
    }
    if (mac == 40 && !_Copper(l)) {
        KorDebugPrint(kTraceLoopback, "Writing 0x1F0582 to QRG CTRL\n");
        _SetReg(l, kRegQrgControl, 0x1F0582);
    } else if (mac == 31) {
        // The same control value twice, the second time with the reset bit, 0x8000, added.
        _Write(l, 0, 0x2140);
        _Write(l, 0, 0xA140);
    } else if (mac == 64) {
        _Modify(l, 0, 0, 1u << 12);
    }
    KorDebugPrint(kTraceLoopback, "MAC Loop Back Set\n");
    l.context->LoopbackKind = KOR_TREMIX_LOOPBACK_MAC;
    return true;
}

// The link check of the server SerDes parts (gqm and later).
void _SerdesLinkCheck(Loopback& l, bool clearBit16) {
    // Bit 4 of this status decides. With the link down the PCS link control is forced and the
    // loss-of-signal input inverted; with the link up nothing is changed. The parameter only says
    // whether bit 16 of the link control is cleared along with it.
    const uint32_t status = _Reg(l, kRegPcsLinkStatus);
    KorDebugPrint(kTraceLoopback, "_KorTremixSetSerdesLoopback: GEMLO_PCS_LSTAT reads 0x%08x\n", status);
    if ((status & 0x10) == 0) {
        KorDebugPrint(kTraceLoopback, "_KorTremixSetSerdesLoopback: Link is down\n");
        _OrReg(l, GEMLO_PCS_LCTL, 0x3D, clearBit16 ? 1u << 16 : 0);
        KorDebugPrint(kTraceLoopback, "_KorTremixSetSerdesLoopback: setting ILOS\n");
        _OrReg(l, GEMLO_CTRL, kCtrlInvertLos);
    } else {
        KorDebugPrint(kTraceLoopback, "_KorTremixSetSerdesLoopback: Link is up\n");
    }
    KorDebugPrint(kTraceLoopback, "_KorTremixSetSerdesLoopback: setting SerDes loopback mode\n");
}

// The kind is recorded before any register is written, which fits because each path returns true.
// Types 20, 63 and 66 upwards reach the shared SerDes write at the end; type 64 and the remaining
// types return before it.
bool _SetSerdesLoopback(Loopback& l) {
    l.context->LoopbackKind = KOR_TREMIX_LOOPBACK_SERDES;
    const KOR_MAC_TYPE mac = l.mac;
    if (mac == 20) {
        KorDebugPrint(kTraceLoopback, "Fiber/SerDes Calden script running.\n");
        _OrReg(l, GEMLO_CTRL, kCtrlSetLinkUp);
        _OrReg(l, kReg178, 0, 1u << 31);
        // Tested only after the link was told to come up, so the invert bit is added just when
        // that was not enough.
        if ((_Reg(l, GEMLO_STATUS) & kStatusLinkUp) == 0) {
            _OrReg(l, GEMLO_CTRL, kCtrlInvertLos);
        }
    } else if (mac == 64) {
        KorDebugPrint(kTraceLoopback, "Fiber/SerDes Tirsel script running.\n");
        _OrReg(l, GEMLO_RCTL, kRctlLoopbackBits);
        // The loopback value for the SerDes control register, as at the end of the function.
        // _TurnOff writes 0x400, which is this value without 0x10.
        _SetReg(l, kRegSctl, 0x410);
        _OrReg(l, GEMLO_CTRL, 0x41, (1u << 3) | (1u << 27) | (1u << 28));
        _OrReg(l, kRegQrgControl, 0, 1u << 2);
        _OrReg(l, GEMLO_PCS_LCTL, 0x3D, 1u << 16);
        return true;
    } else if (mac == 63) {
        KorDebugPrint(kTraceLoopback, "Fiber/SerDes Quelt script running.\n");
        _OrReg(l, GEMLO_CTRL, 0, kCtrlInvertLos);
        _SerdesLinkCheck(l, false);
    } else if (mac >= 66) {
        KorDebugPrint(kTraceLoopback, "Fiber/SerDes Stavel Row script running.\n");
        _OrReg(l, GEMLO_CTRL, 0x41, kCtrlInvertLos | (1u << 27) | (1u << 28));
        _OrReg(l, GEMLO_RCTL, kRctlLoopbackBits);
        _OrReg(l, kRegQrgControl, 0, 1u << 2);
        // Reached with types 66 and up, so this write is made for 66 to 69 only.
        if (mac < 70) {
            _OrReg(l, kReg4200, 1);
        }
        _SerdesLinkCheck(l, true);
    } else {
        _OrReg(l, GEMLO_RCTL, kRctlLoopbackBits);
        return true;
    }
    _SetReg(l, kRegSctl, 0x410);
    KorDelayMilliseconds(10);
    return true;
}

// ResetLink with auto-negotiation on and only `speed` advertised.
void _Renegotiate(Loopback& l, uint32_t speed) {
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    settings.Word1 = 1;
    settings.Word2 = speed;
    settings.Word4 = speed;
    // "As is" keeps the reset from turning loopback off and still lets it run the link set-up. The
    // reset also stores these settings in the adapter, so the advertised speed there is narrowed
    // to this one.
    _KorTremixSetLoopbackField(&settings, KOR_TREMIX_LOOPBACK_AS_IS);
    (void)KorResetLink(l.adapter, &settings, nullptr);
}

// Word4 carries the speed as a mask, or 0x80000000 for the fastest available. Only full duplex
// speeds are taken: 0x4, for example, ends in the last branch and returns false.
bool _SetExternalLoopback(Loopback& l, const KOR_LINK_SETTINGS* settings) {
    if (settings == nullptr) {
        KorDebugPrint(kTraceLoopback, "Error: invalid parameter.\n");
        return false;
    }
    const uint32_t speed = settings->Word4;
    const gemlo_phy_type type = l.hw->phy.type;
    const bool sharedSpeedPhy = type == GEMLO_PHY_YQH || type == GEMLO_PHY_HUB_A;
    bool result = true;
    // Forces 100 full with the PHY's own loopback bit clear (0x2100, not 0x6100), as the data has
    // to leave the PHY. The first write adds the reset bit. Used for a plain 100 Mbps request and
    // as the fallback for "max".
    auto force100 = [&] {
        _Write(l, 0, 0xA100);
        _Write(l, 0, 0x2100);
        _ForceControl(l, 0x1941);
    };
    if (speed == 0x2) {
        if (sharedSpeedPhy) {
            KorDebugPrint(kTraceLoopback, "Using AutoNeg with only 10M FULL for external loopback\n");
            _Renegotiate(l, 0x2);
            // Written after the renegotiation, whose link set-up might otherwise overwrite it.
            _WritePaged(l, 776, 18, 0x101);
            KorDelayMilliseconds(500);
        } else {
            _Write(l, 0, 0x8100);
            KorDelayMilliseconds(10);
            _Write(l, 0, 0x100);
            _ForceControl(l, 0x1841);
        }
    } else if (speed == 0x8) {
        if (sharedSpeedPhy) {
            KorDebugPrint(kTraceLoopback, "Using AutoNeg with only 100M FULL for external loopback\n");
            _Renegotiate(l, 0x8);
        } else {
            force100();
        }
    } else if (speed == 0x20 || speed == 0x80000000) {
        const uint32_t id = l.hw->phy.id;
        const bool m88Family = type == GEMLO_PHY_M88 || (type >= GEMLO_PHY_HUB_A && type <= GEMLO_PHY_HUB_D) ||
                                   type == GEMLO_PHY_M88_INTEGRATED;
        // Tested before the PHY type, so this device takes the route whatever PHY is found.
        if (l.adapter->VendorInformation.DeviceId == 0x1510) {
            KorDebugPrint(kTraceLoopback, "Setting up 1gb external loopback\n");
            _Renegotiate(l, 0x20);
            KorDelayMilliseconds(1000);
        } else if (m88Family) {
            if (l.mac < 70) {
                _Renegotiate(l, 0x20);
                // Which register holds the loopback bit depends on the PHY id. _TurnOff clears the
                // same bits by the same ids, so both lists have to be changed together.
                if (id == 0x1410C90) {
                    _ModifyPaged(l, 6, 16, 1u << 5, 0);
                } else if (id == 0x1410DC0 || id == 0x1410DD0 || id == 0x1410DF0 || id == 0x1410EA0) {
                    _ModifyPaged(l, 6, 18, 1u << 3, 0);
                }
                _ModifyPaged(l, 0, 19, 1u << 7, 0);
            } else {
                _WritePaged(l, 6, 18, 8);
                _OrReg(l, GEMLO_CTRL_EXT, 0, 0x3u << 22);
                // Register 0 is changed in three steps: loopback off with bits 8 and 12 on, then
                // bit 9, then the reset bit. The full PHY reset follows, and a failure there ends
                // the set-up without recording a kind.
                _ModifyPaged(l, 0, 0, (1u << 8) | (1u << 12), kPhyLoopback);
                _ModifyPaged(l, 0, 0, 1u << 9, 0);
                _ModifyPaged(l, 0, 0, kPhyReset, 0);
                if (gemlo_phy_hw_reset(l.hw) != GEMLO_STATUS_SUCCESS) {
                    KorDebugPrint(kTraceLoopback, "Error: PHY reset failed.\n");
                    return false;
                }
                _Renegotiate(l, 0x20);
            }
            KorDelayMilliseconds(100);
        } else if (type == GEMLO_PHY_GQGG || type == GEMLO_PHY_YQB || l.mac == 31) {
            KorDebugPrint(kTraceLoopback, "Setting up VASHEM 1gb external loopback\n");
            // Set before the renegotiation here, so that the new link already comes up with it.
            _ModifyPaged(l, 6, 16, 1u << 5, 0);
            _Renegotiate(l, 0x20);
            KorDelayMilliseconds(1000);
        } else if (type == GEMLO_PHY_YQP_THIRD) {
            // This PHY is set by fixed values alone, with no link reset: 0x140 is 1000 Mbps full
            // duplex with auto-negotiation off.
            _Write(l, 0, 0x140);
            _Write(l, 9, 0x1B00);
            _Write(l, 18, 0x1610);
            _Write(l, 0x1F37, 0x3F1C);
        } else if (speed == 0x80000000) {
            // For a PHY without a branch of its own, "max" still works at 100 Mbps, while an
            // explicit request for 1000 fails.
            KorDebugPrint(kTraceLoopback,
                          "Warning: No script provided for this PHY so defaulting to 'max' 100mbit extlb.\n");
            force100();
        } else {
            KorDebugPrint(kTraceLoopback,
                          "Error: 1gb or max external loopback specified but no PHY type programmed.\n");
            result = false;
        }
    } else {
        result = false;
    }
    if (!result) {
        return false;
    }
    if (l.mac == 53 || l.mac == 54) {
        _Write(l, 0x6051, 0x9004);
    } else if (l.mac == 69) {
        _WritePaged(l, 6, 18, 8);
    }
    l.context->LoopbackKind = KOR_TREMIX_LOOPBACK_EXTERNAL;
    return true;
}

// Uses settings without a null test, unlike _SetExternalLoopback, so the caller must pass a valid
// pointer. It narrows what the PHY advertises and then restarts auto-negotiation.
bool _SetGqagExternalLoopback(Loopback& l, const KOR_LINK_SETTINGS* settings) {
    const uint32_t speed = settings->Word4;
    if (speed != 0x2 && speed != 0x8 && speed != 0x20 && speed != 0x400 && speed != 0x80000000) {
        return false;
    }
    uint16_t value = 0;
    (void)_KorTremixPhyRead(l.context, 0x70020, &value);
    // Both bits are set for 2500 or "max" and cleared for the lower speeds: 0x00A0 is kept at
    // 0x400 and becomes 0 at 0x8.
    const uint16_t bits = (1u << 5) | (1u << 7);
    value = speed == 0x400 || speed == 0x80000000 ? (uint16_t)(value | bits) : (uint16_t)(value & ~bits);
    (void)_KorTremixPhyWrite(l.context, 0x70020, value);
    (void)KorConfigureEee(l.adapter, 5, 0);
    (void)gemlo_set_eee_gqag(l.hw, false, false, false);
    _Write(l, 0x7003E, 0);
    // For 10 Mbps both advertisement registers are cut down: register 9 loses 1000, and 0x61 in
    // register 4 leaves only 10 half and full. For 100 only register 9 is cleared.
    if (speed == 0x2) {
        _WritePaged(l, 0, 9, 0);
        KorDelayMilliseconds(10);
        _Write(l, 4, 0x61);
    } else if (speed == 0x8) {
        _Write(l, 9, 0);
    }
    _Write(l, 19, 0x8000);
    KorDelayMilliseconds(10);
    // Enables and restarts auto-negotiation (bits 12 and 9). It has to come last, because the
    // advertisement set above takes part only in a new negotiation.
    _Write(l, 0, 0x1200);
    l.context->LoopbackKind = KOR_TREMIX_LOOPBACK_EXTERNAL;
    return true;
}

// Anything not listed, such as 0 for "not forced" or a half duplex mask, gives the top speed: 2500
// on MAC type 72 and 1000 elsewhere.
uint32_t _PhySpeed(const Loopback& l, uint32_t forced) {
    switch (forced) {
    case 0x2: return kSpeed10;
    case 0x8: return kSpeed100;
    case 0x20: return kSpeed1000;
    case 0x400: return kSpeed2500;
    default: return l.mac == 72 ? kSpeed2500 : kSpeed1000;
    }
}

// Undoes in one pass what the set-up routines may have left: the RCTL field, the SerDes control,
// the external loopback bits and the PHY's loopback bit. It does not bring the link back;
// _KorTremixResetLink does that afterwards with gemlo_setup_link.
bool _TurnOff(Loopback& l) {
    KorDebugPrint(kTraceLoopback, "Ensuring loopback mode is not set.\n");
    l.context->LoopbackKind = KOR_TREMIX_LOOPBACK_OFF;
    _OrReg(l, GEMLO_RCTL, 0, kRctlLoopbackBits);
    if (!_Copper(l)) {
        if (l.mac == 20 || l.mac > 62) {
            _SetReg(l, kRegSctl, 0x400);
        }
        // On this type the loopback set-up clears bits 22 and 23 of CTRL_EXT, so the saved value
        // is written back. A null pointer means there is none to restore.
        if (l.mac == 40 && l.context->SavedExtendedControl != nullptr) {
            KorDebugPrint(kTraceLoopback, "Writing 0x%08x to CTRL_EXT\n", l.context->SavedExtendedControl[0]);
            _SetReg(l, GEMLO_CTRL_EXT, l.context->SavedExtendedControl[0]);
        }
    } else {
        const uint32_t id = l.hw->phy.id;
        if (id == 0x1410C90) {
            _ModifyPaged(l, 6, 16, 0, 1u << 5);
        } else if (id == 0x1410DC0 || id == 0x1410DD0 || id == 0x1410DF0 || id == 0x1410EA0) {
            _ModifyPaged(l, 6, 18, 0, 1u << 3);
        }
        const uint16_t control = _Read(l, 0);
        // Register 0 is written only when its loopback bit is set, so a PHY that was not looped is
        // left undisturbed. 0x4140 becomes 0x0140.
        if ((control & kPhyLoopback) != 0) {
            _Write(l, 0, (uint16_t)(control & ~kPhyLoopback));
            if (l.mac == 72) {
                _Modify(l, 0x10004, 1u << 13, 0);
                KorDebugPrint(kTraceLoopback, "Resetting PHY via shared code\n");
                (void)gemlo_phy_hw_reset(l.hw);
            }
        }
    }
    l.context->LoopbackKind = KOR_TREMIX_LOOPBACK_OFF;
    return true;
}

// Sends each kind to its routine. "As is" has no case here, and _KorTremixResetLink handles it
// without calling this code.
bool _SetupLoopbackKind(Loopback& l, KOR_LINK_SETTINGS* settings) {
    const uint32_t kind = _KorTremixLoopbackField(settings);
    switch (kind) {
    case KOR_TREMIX_LOOPBACK_OFF: return _TurnOff(l);
    case KOR_TREMIX_LOOPBACK_MAC:
        KorDebugPrint(kTraceLoopback, "Setting MAC loopback mode.\n");
        return _SetMacLoopback(l);
    case KOR_TREMIX_LOOPBACK_PHY: {
        if (l.hw->mac.emulation_platform != 0 && l.adapter->VendorInformation.DeviceId != 0xF0FD) {
            // On an emulation platform PHY loopback is replaced by external loopback. The changes
            // are made in a copy, so the caller's settings still name the PHY kind, while
            // LoopbackKind records the external one.
            KOR_LINK_SETTINGS external = *settings;
            external.Word1 = 0;
            if (l.adapter->VendorInformation.DeviceId == 0xF0E2) {
                external.Word4 = 0x8;
            }
            return _SetExternalLoopback(l, &external);
        }
        const uint32_t speed = _PhySpeed(l, settings->Word4);
        KorDebugPrint(kTraceLoopback, speed == kSpeed10     ? "Setting PHY loopback mode at 10mbit.\n"
                                      : speed == kSpeed100  ? "Setting PHY loopback mode at 100mbit.\n"
                                      : speed == kSpeed1000 ? "Setting PHY loopback mode at 1gb.\n"
                                                            : "Setting PHY loopback mode at 2.5gb.\n");
        return _SetPhyLoopback(l, speed);
    }
    case KOR_TREMIX_LOOPBACK_SERDES:
        KorDebugPrint(kTraceLoopback, "Setting transceiver loopback mode.\n");
        if (_KorTremixIsIn(l.mac, 6, 8)) {
            // These types use PHY loopback instead, and it is recorded as the PHY kind.
            return _SetPhyLoopback(l, _PhySpeed(l, settings->Word4));
        }
        // On copper this returns false before anything is written, and the recorded kind stays as
        // it was.
        return !_Copper(l) && _SetSerdesLoopback(l);
    case KOR_TREMIX_LOOPBACK_EXTERNAL:
        return l.mac == 72 ? _SetGqagExternalLoopback(l, settings) : _SetExternalLoopback(l, settings);
    case KOR_TREMIX_LOOPBACK_MPHY: {
        KorDebugPrint(kTraceLoopback, "Setting mPHY loopback mode.\n");
        _ForceControl(l, 0x1A41);
        _OrReg(l, GEMLO_PCS_LCTL, 0x39, 1u << 16);
        if (KorSetMphySapisLoopbackMode(l.adapter, true) != KOR_SUCCESS) {
            l.context->LoopbackKind = KOR_TREMIX_LOOPBACK_OFF;
            return false;
        }
        l.context->LoopbackKind = KOR_TREMIX_LOOPBACK_MPHY;
        return true;
    }
    default:
        KorDebugPrint(kTraceLoopback, "Invalid Loopback Mode %x specified - not setting loopback.\n", kind);
        l.context->LoopbackKind = KOR_TREMIX_LOOPBACK_OFF;
        // Changes the caller's settings too: _KorTremixResetLink copies this field back, so an
        // unknown kind is not kept.
        _KorTremixSetLoopbackField(settings, KOR_TREMIX_LOOPBACK_OFF);
        return false;
    }
}

}  // namespace

// Entry to all loopback changes. It builds the shared Loopback value, silences the trace output
// while the hardware is set up, and returns false when the adapter has no context or no settings
// are given.
bool _KorTremixSetupLoopback(KorAdapter* adapter, KOR_LINK_SETTINGS* settings) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr || settings == nullptr) {
        return false;
    }
    Loopback l = {adapter, context, &context->Hw, adapter->MacType};
    uint32_t index = 0;
    const bool pushed = KorPushDebugPrintMask(kTraceLoopback, 0, &index, false) == KOR_SUCCESS;
    // For any kind but mPHY, turning loopback off included, type 69 is first put into its GbE
    // mode, so an earlier mPHY loopback does not linger.
    if (l.mac == 69 && _KorTremixLoopbackField(settings) != KOR_TREMIX_LOOPBACK_MPHY) {
        (void)KorSetMphyGbeMode(adapter, 1);
    }
    const bool result = _SetupLoopbackKind(l, settings);
    if (pushed) {
        // The entry pushed holds only the quiet mask, so the pop is asked under that mask: under the
        // class that allowed the push it would never pop, and the debug print would stay quiet.
        KorRestoreDebugPrintMask(0, index);
    }
    return result;
}

// Asks the hardware first and uses the recorded LoopbackKind only when no loopback bit is found.
// External and mPHY loopback have no test here, so they are known from the record alone. The
// adapter must have its module context.
uint32_t _KorTremixGetLoopbackMode(KorAdapter* adapter, bool media) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (_KorTremixIsHub(mac)) {
        if (context->Hw.phy.type == GEMLO_PHY_YQF) {
            return context->LoopbackKind;
        }
        uint16_t value = 0;
        if (gemlo_read_ostl_reg(&context->Hw, 3, &value) == GEMLO_STATUS_SUCCESS) {
            // Bits 12 and 13 are tested together: 0x2000 means PHY, while 0x1000 and also 0x3000
            // fail this test and count as MAC in the next one.
            if ((value & 0x3000) == 0x2000) {
                return KOR_TREMIX_LOOPBACK_PHY;
            }
            if ((value & 0x1000) != 0) {
                return KOR_TREMIX_LOOPBACK_MAC;
            }
        }
        return context->LoopbackKind;
    }
    // A field value of 0x80 matches neither test below and goes on to the PHY check.
    const uint32_t field = _KorTremixReadOr(adapter, GEMLO_RCTL, 0) & kRctlLoopbackBits;
    if (field == 0x40) {
        return KOR_TREMIX_LOOPBACK_MAC;
    }
    if (field == 0xC0) {
        return KOR_TREMIX_LOOPBACK_SERDES;
    }
    // Register 0 is not read for types below 8 when media is true; for those the record decides.
    if (!media || mac >= 8) {
        uint16_t control = 0;
        if (_KorTremixPhyRead(context, 0, &control) == GEMLO_STATUS_SUCCESS && (control & kPhyLoopback) != 0) {
            return KOR_TREMIX_LOOPBACK_PHY;
        }
    }
    return context->LoopbackKind;
}

// Line loopback is a single bit in a PHY register whose place depends on the PHY, so unknown
// combinations and media other than copper give KOR_NOT_IMPLEMENTED before anything is written.
KOR_STATUS _KorTremixSetLineLoopback(KOR_ADAPTER_HANDLE handle, bool on) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.phy.media_type != GEMLO_MEDIA_COPPER) {
        return KOR_NOT_IMPLEMENTED;
    }
    const gemlo_phy_type type = context->Hw.phy.type;
    uint32_t page = 0;
    uint32_t reg = 0;
    if (type == GEMLO_PHY_M88 && adapter->MacType == 30) {
        reg = 20;
    } else if (type == GEMLO_PHY_GQGG || type == GEMLO_PHY_YQB) {
        page = 2;
        reg = 21;
    } else {
        return KOR_NOT_IMPLEMENTED;
    }
    // Line loopback is not combined with another kind, so switching it on is refused while one is
    // active. Switching it off skips the test.
    if (on) {
        KOR_LINK_STATE state = {};
        state.Size = sizeof(state);
        if (_KorTremixGetLinkState(handle, reinterpret_cast<uint32_t*>(&state)) == KOR_SUCCESS &&
            state.Loopback != KOR_TREMIX_LOOPBACK_OFF) {
            return KOR_NOT_IMPLEMENTED;
        }
    }
    uint16_t value = 0;
    KOR_STATUS status = KorReadPhyRegister16Ex(handle, page, reg, &value);
    // Returning here keeps a value that was never read from being written back.
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Changes bit 14 alone and keeps the others. LoopbackKind is not updated, so the recorded kind
    // does not show line loopback.
    value = on ? (uint16_t)(value | kPhyLoopback) : (uint16_t)(value & ~kPhyLoopback);
    return KorWritePhyRegister16Ex(handle, page, reg, value);
}
