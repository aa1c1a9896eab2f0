// The PHY compliance test modes of the gigabit PHYs: the set-up by PHY (identifier high words
// 0x02A8, 0x0141, 0x004D, 0x0154 and 0x67C9), the options step, the 1000BASE-T test modes in
// register 9 and the stop that clears them.
#include <cstddef>
#include <initializer_list>

#include "brun_cable_diagnostics.h"
#include "brun_diagnostics.h"
#include "brun_ieee_test_modes.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

// The high word alone picks the PHY routine in set-up, support check and stop; the full
// identifiers below separate variants that share a high word but keep their test bits elsewhere.
constexpr uint16_t kHigh02A8 = 0x02A8;
constexpr uint16_t kHigh0141 = 0x0141;
constexpr uint16_t kHigh004D = 0x004D;
constexpr uint16_t kHigh0154 = 0x0154;
constexpr uint16_t kHigh67C9 = 0x67C9;

constexpr uint32_t kId02A80380 = 0x02A80380;
constexpr uint32_t kId01410C00 = 0x01410C00;
constexpr uint32_t kId01410CA0 = 0x01410CA0;
constexpr uint32_t kId01410CB0 = 0x01410CB0;
constexpr uint32_t kId01410CB1 = 0x01410CB1;
constexpr uint32_t kId01410DC0 = 0x01410DC0;
constexpr uint32_t kId01410DD0 = 0x01410DD0;
constexpr uint32_t kId01410EA0 = 0x01410EA0;
constexpr uint32_t kId01410EA2 = 0x01410EA2;
constexpr uint32_t kMacType3 = 3;
constexpr uint32_t kMacType40 = 40;

constexpr uint32_t kRegControl = 0;
constexpr uint32_t kRegGigabitControl = 9;
constexpr uint32_t kRegSpecific = 16;
constexpr uint32_t kRegWindowData = 17;
constexpr uint32_t kRegExtended = 18;
constexpr uint32_t kRegSpecific19 = 19;
constexpr uint32_t kRegSpecific21 = 21;
constexpr uint32_t kRegPageSelect = 22;
constexpr uint32_t kRegTestPattern = 26;
constexpr uint32_t kRegDebugAddress = 29;
constexpr uint32_t kRegDebugData = 30;
// Register 16 has two roles here: the 0x0154 routines use it as the window address, the other PHY
// routines as a control register of its own.
constexpr uint32_t kRegWindowAddress = 16;
constexpr uint32_t kMacRegisterMdic = 0x20;
constexpr uint32_t kLinkControlTestBit = 0x20;

constexpr uint16_t kAutoNegEnable = 0x1000;
constexpr uint16_t kAutoNegEnableRestart = 0x1200;
constexpr uint16_t kGigabitTestModeBits = 0xE000;
constexpr uint16_t kGigabitKeepLowByte = 0x00FF;
constexpr uint16_t kGigabitModeAndRole = 0xF800;  // test mode 15..13, manual master/slave 12..11
// Used inverted by the stop: ~0x1FFF is 0xE000, the same three test mode bits as
// kGigabitTestModeBits.
constexpr uint16_t kGigabitStopMask = 0x1FFF;
// Register 9 in modes 16-19 (1000BASE-T test modes 1-4, master, 1000 Mb/s advertised).
constexpr uint16_t kGigabitTestValues[] = {0x3B00, 0x5B00, 0x7300, 0x9B00};

constexpr uint32_t kStepMs = 100;
constexpr uint32_t kAutoNegOffMs = 500;
constexpr uint32_t kSettleMs = 1000;
constexpr uint32_t kCa0ResetWaitMs = 3000;
constexpr uint32_t kMdicStepUs = 64;

bool _Is10(uint32_t mode) { return mode >= IEEE_MODE_FIRST_10 && mode <= IEEE_MODE_LAST_10; }
bool _Is100(uint32_t mode) { return mode >= IEEE_MODE_FIRST_100 && mode <= IEEE_MODE_LAST_100; }
bool _Is1000(uint32_t mode) { return mode >= IEEE_MODE_NORMAL_1000 && mode <= IEEE_MODE_LAST_1000; }
bool _IsAnyOf(uint32_t value, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values) {
        if (v == value) {
            return true;
        }
    }
    return false;
}
bool _IsEa(uint32_t id) { return id >= kId01410EA0 && id <= kId01410EA2; }
bool _IsCb(uint32_t id) { return id == kId01410CB0 || id == kId01410CB1; }

KOR_ADAPTER_HANDLE _Handle(BRUN_ADAPTER_NODE* node) { return BrunGetAdapterHandle(node); }

// The read's status is dropped. The value starts at 0 so that a read that fails without storing
// anything yields 0 and not an indeterminate value.
uint16_t _Read(KOR_ADAPTER_HANDLE h, uint32_t reg) {
    uint16_t value = 0;
    (void)KorReadPhyRegister16(h, reg, &value);
    return value;
}
KOR_STATUS _Write(KOR_ADAPTER_HANDLE h, uint32_t reg, uint16_t value) { return KorWritePhyRegister16(h, reg, value); }
// Bits are cleared before they are set, so a bit in both masks ends up set. With clear 0x300F and
// set 9, a register holding 0x3A05 becomes 0x0A09.
void _Change(KOR_ADAPTER_HANDLE h, uint32_t reg, uint16_t clear, uint16_t set) {
    (void)_Write(h, reg, (uint16_t)((_Read(h, reg) & ~clear) | set));
}
void _ChangeMac(KOR_ADAPTER_HANDLE h, uint32_t offset, uint32_t clear, uint32_t set) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(h, offset, &value);
    (void)KorWriteMacRegister32(h, offset, (value & ~clear) | set);
}

// The indirect window of the 0x0154 PHYs: address into register 16, value into 17.
void _Window(KOR_ADAPTER_HANDLE h, uint16_t address, uint16_t value) {
    (void)_Write(h, kRegWindowAddress, address);
    (void)_Write(h, kRegWindowData, value);
}

// The indirect addresses of a 0x0154 PHY.
struct Window0154 {
    uint32_t id;
    uint16_t g, a, b, c;
};
// The match is on the whole identifier, not the high word, so a 0x0154 PHY absent from this table
// is answered KOR_NOT_IMPLEMENTED. Two entries can differ in one address alone: 0x01540090 and
// 0x015403B0 share all but the last, 0x38AC against 0x38B4.
constexpr Window0154 kWindows0154[] = {
    {0x01540050, 0x2817, 0x280E, 0x2810, 0x888A}, {0x015403A0, 0x2817, 0x280E, 0x2810, 0x888A},
    {0x01540090, 0x1817, 0x180E, 0x1810, 0x38AC}, {0x015403B0, 0x1817, 0x180E, 0x1810, 0x38B4},
    {0x015400A0, 0x9411, 0x940C, 0x9414, 0xB412},
};
const Window0154* _Window0154(uint32_t id) {
    for (const Window0154& w : kWindows0154) {
        if (w.id == id) {
            return &w;
        }
    }
    return nullptr;
}

// A record option: set or clear `mask` in `value`.
uint16_t _Option(uint16_t value, int32_t option, uint16_t mask) {
    // Any option value other than set or clear leaves the bits as the register held them.
    if (option == IEEE_PHY_CONTROL_SET) {
        return (uint16_t)(value | mask);
    }
    if (option == IEEE_PHY_CONTROL_CLEAR) {
        return (uint16_t)(value & ~mask);
    }
    return value;
}

// Whether the PHY has a routine for the mode: false gives the PHY's answer before any write.
KOR_STATUS _ModeSupport(uint16_t high, uint32_t id, uint32_t mode) {
    // The mode range is tested before the PHY, so an out-of-range mode gets the same answer on
    // each PHY. Success here does not mean that a dedicated routine does all the work: modes that
    // leave `handled` at 0 are completed by the options step.
    if (!_Is10(mode) && !_Is100(mode) && !_Is1000(mode)) {
        return IEEE_STATUS_MODE_NOT_SUPPORTED;
    }
    switch (high) {
    case kHigh02A8:
    case kHigh0141:
    case kHigh67C9: return KOR_SUCCESS;
    case kHigh004D: return mode == 7 ? KOR_NOT_IMPLEMENTED : KOR_SUCCESS;
    // The || binds tighter than the ?:, so either an identifier without a window table entry or
    // mode 7 gives KOR_NOT_IMPLEMENTED. The set-up relies on this check to have a table entry to
    // work with.
    case kHigh0154: return _Window0154(id) == nullptr || mode == 7 ? KOR_NOT_IMPLEMENTED : KOR_SUCCESS;
    default: return IEEE_STATUS_MODE_NOT_SUPPORTED;
    }
}

void _Setup02A8(KOR_ADAPTER_HANDLE h, BRUN_ADAPTER_NODE* node, uint32_t id, IEEE_TEST_RECORD* record,
                uint8_t* handled) {
    const uint32_t mode = record->TestMode;
    // Modes 10 and 12 replace the low four bits of register 18 and clear bits 13-12 with them. The
    // other 10 and 100 Mb/s modes write nothing here and leave `handled` at 0, which sends them to
    // the options step.
    if (mode == 10 || mode == 12) {
        _Change(h, kRegExtended, 0x300F, mode == 10 ? 9 : 8);
        _Change(h, kRegSpecific, 0, 0x4000);
        *handled = 1;
    } else if (_Is1000(mode)) {
        _Change(h, kRegExtended, 0x3000, 0);
        // Only this identifier enters the 1000BASE-T test mode here. The others return with
        // `handled` still 0, so _IeeeGigabitSetupPhyTest runs _Generic1000BaseT for them.
        if (id == kId02A80380) {
            KorDelayMilliseconds(kStepMs);
            // Autonegotiation goes off before register 9 gets its test mode; for mode 15,
            // IeeeSet1000BaseTTestMode turns it on again.
            _Change(h, kRegControl, kAutoNegEnable, 0);
            KorDelayMilliseconds(kStepMs);
            IeeeSet1000BaseTTestMode(node, record, handled);
        }
    }
}

// The 0x0141 PHYs with the MAC's link-control test bit: 0x01410C00, 0x01410DD0, 0x01410EA0-EA2.
void _Setup0141Mac(KOR_ADAPTER_HANDLE h, uint32_t mode, uint8_t* handled) {
    // Both places that can carry a test setting are cleared first, so a pattern or the mode 6 MAC
    // bit from an earlier test does not carry over into this one.
    _Change(h, kRegTestPattern, 0x000C, 0);
    _ChangeMac(h, BRUN_GIGABIT_MAC_LINK_CONTROL, kLinkControlTestBit, 0);
    if (_Is10(mode)) {
        (void)_Write(h, kRegControl, 0);
        // These modes put back bit 0x0400 of register 16, which _Setup0141 cleared just before
        // calling this routine.
        if (_IsAnyOf(mode, {1, 2, 3, 5, 9})) {
            _Change(h, kRegSpecific, 0, 0x0400);
            KorDelayMilliseconds(kStepMs);
        }
        // Register 22 switches which page register 16 belongs to. Page 0 must be selected again
        // before going on, because later steps, the options step among them, mean the page 0
        // register 16.
        if (_IsAnyOf(mode, {1, 2, 3, 5})) {
            (void)_Write(h, kRegPageSelect, 6);
            KorDelayMilliseconds(kStepMs);
            (void)_Write(h, kRegSpecific, 0);
            KorDelayMilliseconds(kStepMs);
            (void)_Write(h, kRegPageSelect, 0);
            KorDelayMilliseconds(kStepMs);
            (void)_Write(h, kRegControl, 0);
            KorDelayMilliseconds(kSettleMs);
        }
        // Mode 6 is the one mode that needs the MAC's help: it sets the link-control bit cleared
        // at the top, and the stop clears it again. Modes 8 and 9 count as handled; the remaining
        // 10 Mb/s modes still go through the options step.
        if (mode == 6) {
            _ChangeMac(h, BRUN_GIGABIT_MAC_LINK_CONTROL, 0, kLinkControlTestBit);
        }
        *handled = mode == 8 || mode == 9 ? 1 : 0;
    } else if (_Is100(mode)) {
        *handled = 1;
        (void)_Write(h, kRegControl, 0xA000);
        // 0xA000 is the standard control register's reset bit (15) with 100 Mb/s (bit 13) and
        // autonegotiation off. The pattern bits are written after this wait, so the reset cannot
        // precede them by too little time.
        KorDelayMilliseconds(kSettleMs);
        if (mode == 10 || mode == 12) {
            _Change(h, kRegTestPattern, 0, mode == 10 ? 0x8 : 0xC);
        } else {
            (void)_Write(h, kRegTestPattern, 0);
        }
        // The second reset and its one-second wait are spent only when bits 6-5 of register 16
        // were set and had to be cleared. Mode 14 keeps those bits as they are.
        if (mode != 14 && (_Read(h, kRegSpecific) & 0x60) != 0) {
            _Change(h, kRegSpecific, 0x60, 0);
            KorDelayMilliseconds(kStepMs);
            (void)_Write(h, kRegControl, 0xA000);
            KorDelayMilliseconds(kSettleMs);
        }
    }
}

KOR_STATUS _Setup0141(KOR_ADAPTER_HANDLE h, uint32_t id, uint32_t macType, uint32_t mode, KOR_STATUS idStatus,
                      uint8_t* handled) {
    // Starts from a known state: bit 0x0400 is off unless a branch below, or the options step,
    // sets it again.
    _Change(h, kRegSpecific, 0x0400, 0);
    KOR_STATUS status = idStatus;
    if (id == kId01410C00 || id == kId01410DD0 || _IsEa(id)) {
        _Setup0141Mac(h, mode, handled);
    } else if (_Is100(mode)) {
        *handled = 1;
        (void)_Write(h, kRegControl, 0xA000);
        if (!_IsCb(id)) {
            _Change(h, kRegSpecific, 0, 0x0400);
        }
        uint32_t reg = kRegTestPattern;
        // The two pattern bits (3-2) live in register 26 on some variants and behind debug address
        // 2, data register 30, on the rest. The stop makes the same split, so a variant moved from
        // one side to the other must be moved in both.
        const bool debugPath = !(macType == kMacType40 || _IsCb(id) || id == kId01410DC0);
        if (debugPath) {
            (void)_Write(h, kRegDebugAddress, 2);
            reg = kRegDebugData;
        }
        // Mode 10 gives 10 and mode 12 gives 11 in bits 3-2, the other modes 00. For mode 12 a
        // register holding 0x0015 becomes 0x0011 and then 0x001D.
        uint16_t value = (uint16_t)(_Read(h, reg) & ~0xC);
        value = (uint16_t)(value | (mode == 10 ? 0x8 : mode == 12 ? 0xC : 0));
        const KOR_STATUS written = _Write(h, reg, value);
        // On the debug path the result of the pattern write replaces the identifier read's status;
        // on the register 26 path that earlier status stands.
        if (debugPath) {
            status = written;
        }
        // These two variants have bits 7-4 of register 16 cleared and are then reset once more;
        // that last write gives the status.
        if (_IsCb(id)) {
            _Change(h, kRegSpecific, 0x00F0, 0);
            status = _Write(h, kRegControl, 0xA000);
        }
    }
    // The gigabit modes are only prepared here. `handled` stays 0, so _Generic1000BaseT follows,
    // turns autonegotiation off and programs register 9.
    if (_Is1000(mode)) {
        if (id == kId01410CA0) {
            _Change(h, kRegSpecific, 0x60, 0);
        } else {
            (void)_Write(h, kRegControl, 0x0140);
            // 0x9140 is reset, autonegotiation, full duplex and 1000 Mb/s, where the 0x0140 before
            // it was speed and duplex alone. The autonegotiation bit set here is taken off again
            // by _Generic1000BaseT.
            if (_IsEa(id) || id == kId01410DD0) {
                (void)KorWritePhyRegister16Ex(h, 0, kRegSpecific, 0x0400);
                (void)KorWritePhyRegister16Ex(h, 0, kRegControl, 0x9140);
                // The PHY debug mode these PHYs get here belongs to another family's module and
                // has no operation in the gigabit family.
            }
        }
    }
    return status;
}

// The 0x004D PHYs: reads and writes are checked.
struct Checked {
    KOR_ADAPTER_HANDLE h;
    // The first failure sticks: once this is not KOR_SUCCESS, read, write, change and unit skip
    // their hardware access. A sequence can thus run to its end without a check after each step
    // and still report the first cause.
    KOR_STATUS status;
    uint16_t read(uint32_t reg) {
        uint16_t value = 0;
        if (status == KOR_SUCCESS && KorReadPhyRegister16(h, reg, &value) != KOR_SUCCESS) {
            status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
        }
        return value;
    }
    void write(uint32_t reg, uint16_t value) {
        if (status == KOR_SUCCESS && KorWritePhyRegister16(h, reg, value) != KOR_SUCCESS) {
            status = IEEE_STATUS_PHY_WRITE_FAILED;
        }
    }
    // `keep` names the bits that survive, the opposite sense of _Change's `clear`. If the read
    // fails, the status it sets makes the write do nothing, so a register is not overwritten with
    // a value built on 0.
    void change(uint32_t reg, uint16_t keep, uint16_t set) {
        const uint16_t value = read(reg);
        write(reg, (uint16_t)((value & keep) | set));
    }
    void unit(KOR_STATUS (*enable)(KOR_ADAPTER_HANDLE, uint8_t)) {
        if (status == KOR_SUCCESS && enable(h, 1) != KOR_SUCCESS) {
            status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
        }
    }
};

KOR_STATUS _Setup004D(BRUN_ADAPTER_NODE* node, uint32_t mode, uint8_t* handled) {
    if (node == nullptr || !KorIsAdapterHandleValid(_Handle(node))) {
        return KOR_INVALID_PARAMETER;
    }
    Checked c = {_Handle(node), KOR_SUCCESS};
    // Direct MDI commands to PHY 1: register 31 <- 0x6100, register 18 <- 0x0001.
    if (KorWriteMacRegister32(c.h, kMacRegisterMdic, 0x043F6100) != KOR_SUCCESS) {
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    // The command's completion is not polled, so this wait is what keeps the next command from
    // overwriting one still in progress. A command packs the value in bits 15-0, the register in
    // 20-16, the PHY in 25-21 and the write opcode in 27-26: 0x04320001 is value 1 for register 18
    // of PHY 1.
    KorDelayMicroseconds(kMdicStepUs);
    if (KorWriteMacRegister32(c.h, kMacRegisterMdic, 0x04320001) != KOR_SUCCESS) {
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    KorDelayMicroseconds(kMdicStepUs);
    c.change(kRegSpecific, (uint16_t)~0x60, 0);
    // Keeps the register as read and adds the reset bit, after bits 6-5 of register 16 were
    // cleared.
    c.change(kRegControl, 0xFFFF, 0x8000);
    // Register 29 selects what register 30 reaches, so each address write must stay directly ahead
    // of its data access.
    c.write(kRegDebugAddress, 0x000B);
    c.write(kRegDebugData, 0x3C09);
    c.write(kRegDebugAddress, 0x0029);
    // The keep mask 0x7FFE drops bits 15 and 0 and leaves the others.
    c.change(kRegDebugData, 0x7FFE, 0);
    if (_Is10(mode)) {
        *handled = 1;
        // Indexed by the mode itself, so entry 0 is filler. Entry 7 is a placeholder too, since
        // _ModeSupport refuses mode 7 for this PHY.
        static const uint16_t kAdd10[] = {0, 0x20, 2, 1, 0, 2, 0, 0, 3, 0x20};  // by mode 1-9
        c.write(kRegDebugAddress, 0x12);
        // 0xFFDC clears bits 5, 1 and 0, exactly the bits the table can set. Mode 8 on 0x0020
        // gives 0x0000 and then 0x0003.
        c.change(kRegDebugData, 0xFFDC, kAdd10[mode]);
        if (mode == 6) {
            (void)KorWritePhyRegister16Ex(c.h, 0, kRegControl, 0);
        }
    } else if (_Is100(mode)) {
        *handled = 1;
        c.write(kRegControl, 0x2000);
        c.write(kRegDebugAddress, 0x10);
        // 0xFF1F clears bits 7-5, of which modes 10, 12 and 13 set one each. Modes 11 and 14 leave
        // all three clear and switch on the transmit and receive units instead, in opposite order.
        c.change(kRegDebugData, 0xFF1F, mode == 10 ? 0x40 : mode == 12 ? 0x20 : mode == 13 ? 0x80 : 0);
        if (mode == 11) {
            (void)KorWritePhyRegister16Ex(c.h, 0, kRegControl, 0x2000);
            c.unit(KorSetTransmitUnit);
            c.unit(KorSetReceiveUnit);
        } else if (mode == 14) {
            (void)KorWritePhyRegister16Ex(c.h, 0, kRegControl, 0x2000);
            c.unit(KorSetReceiveUnit);
            c.unit(KorSetTransmitUnit);
        }
    }
    return c.status;
}

KOR_STATUS _Setup0154(KOR_ADAPTER_HANDLE h, const Window0154& w, uint32_t mode, uint8_t* handled) {
    // Everything a former test may have left in the window is taken back to 0 before the mode's
    // own values go in. The branches below write only what differs from this baseline.
    _Window(h, (uint16_t)(w.c + 1), 3);
    _Window(h, (uint16_t)(w.c + 1), 0);
    _Window(h, w.c, 4);
    _Window(h, w.c, 0);
    _Window(h, w.a, 0);
    _Window(h, w.b, 0);
    _Window(h, w.g, 0);
    _Window(h, (uint16_t)(w.a + 1), 0);
    (void)_Write(h, kRegSpecific19, w.id == 0x01540050 || w.id == 0x015403A0 ? 0x1401 : 0x1001);
    // This identifier gets a whole fixed value in register 18; the others only have bit 2 added to
    // what is there.
    if (w.id == 0x015400A0) {
        (void)_Write(h, kRegExtended, 0x840E);
    } else {
        _Change(h, kRegExtended, 0, 4);
    }
    _Window(h, 0x940E, 1);
    _Window(h, 0x9410, 3);
    if (_Is10(mode)) {
        *handled = 1;
        // In the standard control register this clears autonegotiation and both speed bits, which
        // selects 10 Mb/s, and sets loopback (bit 14).
        _Change(h, kRegControl, 0x3040, 0x4000);
        _Window(h, w.a, 1);
        _Window(h, w.b, 1);
        _Window(h, (uint16_t)(w.a + 1), 3);
        _Window(h, (uint16_t)(w.a + 1), 0);
        // The bare writes to register 17 below reuse the address that the last _Window call left
        // in register 16. The first one lands on w.a + 1, the one after w.c is written with 3
        // lands on w.c. For 0x01540050 these are 0x280F and 0x888A. Inserting or moving a _Window
        // call between them would send the value to another address.
        if (mode == 1 || mode == 9) {
            (void)_Write(h, kRegWindowData, 4);
            _Window(h, w.g, 0x05CA);
            _Window(h, w.c, 3);
            (void)_Write(h, kRegWindowData, 0);
        } else if (mode == 2 || mode == 3 || mode == 5) {
            (void)_Write(h, kRegWindowData, mode == 3 ? 3 : 1);
            _Window(h, w.g, mode == 2 ? 0x002E : 0x05CA);
            _Window(h, w.c, 3);
            // Here w.c holds 3 for 100 ms before it returns to 0; modes 1 and 9 return it at once.
            KorDelayMilliseconds(kStepMs);
            (void)_Write(h, kRegWindowData, 0);
        } else if (mode == 4) {
            (void)KorWritePhyRegister16Ex(h, 0, kRegControl, 0);
        } else if (mode == 6) {
            (void)KorWritePhyRegister16Ex(h, 0, kRegControl, 0);
            _Change(h, kRegSpecific21, 8, 0);
            uint16_t value = 0;
            // The bit is added only to a value that was really read; on a failed read the register
            // is left alone.
            if (KorReadPhyRegister16Ex(h, 0x308, kRegExtended, &value) == KOR_SUCCESS) {
                (void)KorWritePhyRegister16Ex(h, 0x308, kRegExtended, (uint16_t)(value | 1));
            }
            _Change(h, kRegExtended, 0x0600, 0);
        } else if (mode == 8) {
            (void)KorSetTransmitUnit(h, 1);
            // Takes off autonegotiation (bit 12) and full duplex (bit 8), with the loopback set
            // above left on.
            _Change(h, kRegControl, 0x1100, 0);
            _Window(h, w.c, 0);
        }
        return KOR_SUCCESS;
    }
    if (_Is100(mode)) {
        *handled = 1;
        (void)_Write(h, kRegControl, 0x6000);
        // The 0x6000 written before the switch is loopback at 100 Mb/s. Mode 11 rewrites it with
        // full duplex added; modes 10 and 12 keep it and choose their pattern with 3 or 1 at w.c +
        // 1.
        switch (mode) {
        case 10: _Window(h, (uint16_t)(w.c + 1), 3); break;
        case 11: (void)_Write(h, kRegControl, 0x6100); break;
        case 12: _Window(h, (uint16_t)(w.c + 1), 1); break;
        case 13:
            _Change(h, kRegSpecific19, 0, 0x0400);
            _Change(h, kRegControl, 0, 0x2000);
            break;
        // Only mode 14 gets here. It replaces the loopback setting by plain 100 Mb/s full duplex,
        // 0x2100.
        default:
            (void)_Write(h, kRegControl, 0x2100);
            _Change(h, kRegExtended, 0, 0x0400);
            _Change(h, kRegExtended, 4, 0);
            break;
        }
        return KOR_SUCCESS;
    }
    // Modes 15-19 take the generic 1000BASE-T path, whose result is the set-up's.
    return KOR_SUCCESS;
}

void _Setup67C9(BRUN_ADAPTER_NODE* node, uint32_t mode, uint8_t* handled) {
    const KOR_ADAPTER_HANDLE h = _Handle(node);
    constexpr uint32_t kDevice = 31;
    // These modes run the pattern generator behind MMD device 31. Its settings at 0x0FA1-0x0FA4
    // are written before the 3 to 0x0FA0, the register the stop sets to 0. A mode in neither list
    // writes nothing and goes to the options step.
    if (_IsAnyOf(mode, {1, 3, 5, 13})) {
        (void)_Write(h, kRegControl, mode == 13 ? 0x2100 : 0x0100);
        (void)_Write(h, kRegSpecific19, 0);
        (void)_IeeeWriteMmdRegister(node, kDevice, 0x0841, 1);
        (void)_IeeeWriteMmdRegister(node, kDevice, 0x0FA1, mode == 1 || mode == 3 ? 0 : 0x000A);
        (void)_IeeeWriteMmdRegister(node, kDevice, 0x0FA2, 5);
        // Mode 1 sends the alternating byte 0xAA and mode 3 all ones, 0xFF. Modes 5 and 13 select
        // 0x000A at 0x0FA1 and leave this register untouched.
        if (mode == 1 || mode == 3) {
            (void)_IeeeWriteMmdRegister(node, kDevice, 0x0FA3, mode == 1 ? 0x00AA : 0x00FF);
        }
        (void)_IeeeWriteMmdRegister(node, kDevice, 0x0FA4, 0x0023);
        (void)_IeeeWriteMmdRegister(node, kDevice, 0x0FA0, 3);
        (void)_IeeeWriteMmdRegister(node, kDevice, 0x0E04, 1);
        *handled = 1;
    } else if (_IsAnyOf(mode, {4, 6, 11, 14})) {
        (void)_Write(h, kRegControl, mode == 4 || mode == 6 ? 0x0100 : 0x2100);
        *handled = 1;
    }
}

// Modes 15-19 no PHY routine handled: autonegotiation off, then register 9's test mode.
void _Generic1000BaseT(BRUN_ADAPTER_NODE* node, uint32_t id, IEEE_TEST_RECORD* record, uint8_t* handled) {
    const KOR_ADAPTER_HANDLE h = _Handle(node);
    // The caller's record is changed here, so its Action does not survive a gigabit set-up that
    // takes this path.
    record->Action = 0;
    *handled = 1;
    const uint16_t control = _Read(h, kRegControl);
    KorDelayMilliseconds(kStepMs);
    (void)_Write(h, kRegControl, (uint16_t)(control & ~kAutoNegEnable));
    KorDelayMilliseconds(kAutoNegOffMs);
    // Autonegotiation is read back after the 500 ms wait and cleared a second time if the bit
    // still shows.
    if ((_Read(h, kRegControl) & kAutoNegEnable) != 0) {
        _Change(h, kRegControl, kAutoNegEnable, 0);
    }
    // Only the low byte of register 9 is kept, which drops the old test mode, master/slave choice
    // and 1000 Mb/s advertisement before the new values arrive. For mode 17, 0x0300 becomes 0x0000
    // here and 0x5B00 in the next call.
    const uint16_t gigabit = _Read(h, kRegGigabitControl);
    KorDelayMilliseconds(kStepMs);
    (void)_Write(h, kRegGigabitControl, (uint16_t)(gigabit & kGigabitKeepLowByte));
    KorDelayMilliseconds(kStepMs);
    IeeeSet1000BaseTTestMode(node, record, handled);
    // This variant alone is reset once the test mode has been written, after a three-second wait.
    if (id == kId01410CA0) {
        KorDelayMilliseconds(kCa0ResetWaitMs);
        (void)_Write(h, kRegControl, 0x9140);
    }
}

// The options step of the modes no routine handled.
void _Options(KOR_ADAPTER_HANDLE h, uint32_t id, const IEEE_TEST_RECORD* record) {
    // Runs for modes that no routine marked as handled. The registers are read first, changed in
    // memory as the record asks, and written back at the end, so each option works on what the PHY
    // routine left behind.
    uint16_t high = 0;
    (void)KorGetPhyAddressFromId(h, &high);
    const uint32_t macType = (uint32_t)KorGetMacType(h);
    uint16_t extended = high == kHigh02A8 ? _Read(h, kRegExtended) : 0;
    uint16_t specific = _Read(h, kRegSpecific);
    uint16_t control = _Read(h, kRegControl);
    // Restart sets bits 12 and 9 together, enable and restart; disable clears only the enable.
    // Another value keeps autonegotiation as it was.
    if (record->AutoNegMode == IEEE_AUTONEG_RESTART) {
        control |= kAutoNegEnableRestart;
    } else if (record->AutoNegMode == IEEE_AUTONEG_DISABLE) {
        control &= (uint16_t)~kAutoNegEnable;
    }
    if (high == kHigh0141) {
        specific = _Option(specific, record->PhyControlA, 0x0400);
        if (macType == kMacType3) {
            specific = _Option(specific, record->PhyControlB, 0x0100);
            specific = _Option(specific, record->PhyControlC, 0x0200);
        }
        // Bits 6-5 take 00 for MdiMode 3, 01 for 1 and 11 for 2; other values keep them. Mode 1 on
        // 0x0060 gives 0x0020.
        if (record->MdiMode == 3) {
            specific &= (uint16_t)~0x60;
        } else if (record->MdiMode == 1) {
            specific = (uint16_t)((specific & ~0x40) | 0x20);
        } else if (record->MdiMode == 2) {
            specific |= 0x60;
        }
        // Applied last, so it overrides the options above: bits 7-4, with the MdiMode bits among
        // them, are cleared in each mode, and in the 100 Mb/s modes bit 0x0400 from PhyControlA as
        // well.
        if (_IsCb(id)) {
            specific &= _Is100(record->TestMode) ? 0xFB0F : 0xFF0F;
        }
    } else if (high == kHigh02A8) {
        specific = _Option(specific, record->PhyControlA, 0x4000);
        specific = _Option(specific, record->PhyControlB, 0x1000);
        specific = _Option(specific, record->PhyControlC, 0x0800);
        // On these PHYs MdiMode acts on bits 13-12 of register 18: 3 clears both, 1 gives 10, and
        // 2 sets bit 12 while bit 13 stays as read.
        if (record->MdiMode == 3) {
            extended &= (uint16_t)~0x3000;
        } else if (record->MdiMode == 1) {
            extended = (uint16_t)((extended & ~0x1000) | 0x2000);
        } else if (record->MdiMode == 2) {
            extended |= 0x1000;
        }
    }
    (void)_Write(h, kRegSpecific, specific);
    if (high == kHigh0141 && !_IsCb(id)) {
        (void)_Write(h, kRegSpecific, specific);
    }
    (void)_Write(h, kRegControl, control);
    if (high == kHigh02A8) {
        (void)_Write(h, kRegExtended, extended);
    }
}

}  // namespace

void IeeeSet1000BaseTTestMode(BRUN_ADAPTER_NODE* node, IEEE_TEST_RECORD* record, uint8_t* handled) {
    const KOR_ADAPTER_HANDLE h = _Handle(node);
    *handled = 1;
    uint16_t gigabit = _Read(h, kRegGigabitControl);
    KorDelayMilliseconds(kStepMs);
    const uint32_t mode = record->TestMode;
    // Normal mode clears only the test mode bits and turns autonegotiation on. The table index for
    // the others is the mode less 16: mode 18 takes entry 2, 0x7300, which is test mode 3 as
    // manual slave. A mode outside the range would write register 9 back unchanged.
    if (mode == IEEE_MODE_NORMAL_1000) {
        gigabit &= (uint16_t)~kGigabitTestModeBits;
        (void)_Write(h, kRegControl, kAutoNegEnable);
        KorDelayMilliseconds(kStepMs);
    } else if (mode > IEEE_MODE_NORMAL_1000 && mode <= IEEE_MODE_LAST_1000) {
        // The test mode and the master/slave choice of the mode replace those bits whatever
        // the register held (a PHY left master would not be slave in test mode 3).
        gigabit = (uint16_t)((gigabit & ~kGigabitModeAndRole) | kGigabitTestValues[mode - IEEE_MODE_NORMAL_1000 - 1]);
    }
    (void)_Write(h, kRegGigabitControl, gigabit);
}

// `handled` must be 0 on entry, since the PHY routines set it only for modes they finish. It tells
// this function whether the generic gigabit path is still needed, and the caller whether to run
// the options step.
KOR_STATUS _IeeeGigabitSetupPhyTest(BRUN_ADAPTER_NODE* node, IEEE_TEST_RECORD* record, uint8_t* handled) {
    const KOR_ADAPTER_HANDLE h = _Handle(node);
    const uint32_t mode = record->TestMode;
    uint32_t id = 0;
    const KOR_STATUS idStatus = KorGetPhyId(h, &id);
    uint16_t high = 0;
    (void)KorGetPhyAddressFromId(h, &high);
    if (!_Is10(mode) && !_Is100(mode) && !_Is1000(mode)) {
        return idStatus;
    }
    // The 0x0154 PHYs skip the generic set-up; their own routine establishes the starting state
    // through the window.
    if (high != kHigh0154) {
        (void)GenericSetupIeeeTest(node, mode, record);
    }
    KOR_STATUS status = idStatus;
    switch (high) {
    case kHigh02A8: _Setup02A8(h, node, id, record, handled); break;
    case kHigh0141: status = _Setup0141(h, id, (uint32_t)KorGetMacType(h), mode, idStatus, handled); break;
    case kHigh004D: status = _Setup004D(node, mode, handled); break;
    case kHigh0154: {
        const Window0154* w = _Window0154(id);
        status = w == nullptr ? KOR_NOT_IMPLEMENTED : _Setup0154(h, *w, mode, handled);
        break;
    }
    case kHigh67C9:
        _Setup67C9(node, mode, handled);
        status = KOR_SUCCESS;
        break;
    default: break;
    }
    // Must come after the switch, because some PHY routines only prepare the gigabit modes and
    // others have already programmed register 9. Its result is not reflected in the returned
    // status.
    if (_Is1000(mode) && *handled == 0) {
        _Generic1000BaseT(node, id, record, handled);
    }
    return status;
}

KOR_STATUS _IeeeGigabitSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record) {
    const KOR_ADAPTER_HANDLE h = _Handle(node);
    uint32_t id = 0;
    (void)KorGetPhyId(h, &id);
    uint16_t high = 0;
    (void)KorGetPhyAddressFromId(h, &high);
    // A mode the PHY has no routine for changes nothing.
    const KOR_STATUS support = _ModeSupport(high, id, testMode);
    if (support != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Test mode %u is not supported by PHY 0x%08X\n", testMode, id);
        return support;
    }
    // Stored only once the mode is accepted, and before the set-up call, because the routines
    // below take the mode from the record.
    record->TestMode = testMode;
    uint8_t handled = 0;
    const KOR_STATUS status = _IeeeGigabitSetupPhyTest(node, record, &handled);
    if (handled == 0) {
        _Options(h, id, record);
    }
    return status;
}

KOR_STATUS _IeeeGigabitStopTest(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = _Handle(node);
    uint32_t id = 0;
    const KOR_STATUS idStatus = KorGetPhyId(h, &id);
    uint16_t high = 0;
    (void)KorGetPhyAddressFromId(h, &high);
    // Only the test mode bits go; the master/slave choice and the advertisement stay. After mode
    // 16, 0x3B00 becomes 0x1B00.
    _Change(h, kRegGigabitControl, (uint16_t)~kGigabitStopMask, 0);
    switch (high) {
    case kHigh02A8:
        // Clears the two bits that PhyControlB and PhyControlC can set; the next line then removes
        // the low four bits written for modes 10 and 12.
        _Change(h, kRegSpecific, 0x1800, 0);
        _Change(h, kRegExtended, 0x000F, 0x0800);
        break;
    case kHigh0141:
        // These variants keep their pattern bits in register 26, so only bits 3-2 are cleared
        // there. The others have the whole value behind debug address 2 set to 0.
        if ((uint32_t)KorGetMacType(h) == kMacType40 || _IsCb(id) || id == kId01410DC0 || id == kId01410DD0 ||
            id == kId01410C00 || _IsEa(id)) {
            _Change(h, kRegTestPattern, 0x000C, 0);
            if (id == kId01410C00 || id == kId01410DD0 || _IsEa(id)) {
                _ChangeMac(h, BRUN_GIGABIT_MAC_LINK_CONTROL, kLinkControlTestBit, 0);
            }
        } else {
            (void)_Write(h, kRegDebugAddress, 2);
            (void)_Write(h, kRegDebugData, 0);
        }
        break;
    case kHigh004D:
        (void)_Write(h, kRegDebugAddress, 0x12);
        // The inverted keep masks of the set-up clear the bits it may have set: 0x0023 at address
        // 0x12 here and 0x00E0 at address 0x10 below.
        _Change(h, kRegDebugData, (uint16_t)~0xFFDC, 0);
        (void)_Write(h, kRegDebugAddress, 0x10);
        _Change(h, kRegDebugData, (uint16_t)~0xFF1F, 0);
        break;
    case kHigh0154:
        // The pattern addresses the set-up wrote, 0x015403B0's among them.
        if (const Window0154* w = _Window0154(id); w != nullptr) {
            // For 0x015403B0 the two addresses are 0x180F and 0x38B5.
            _Window(h, (uint16_t)(w->a + 1), 0);
            _Window(h, (uint16_t)(w->c + 1), 0);
        }
        break;
    case kHigh67C9:
        // The 10 Mb/s pattern generator the set-up started.
        (void)_IeeeWriteMmdRegister(node, 31, 0x0FA0, 0);
        break;
    default: break;
    }
    // The result tells whether the identifier could be read, not whether the clearing writes
    // succeeded.
    return idStatus;
}
