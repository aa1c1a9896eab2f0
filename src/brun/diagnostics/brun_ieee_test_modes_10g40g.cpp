// The compliance test modes of the 10- and 40-gigabit families: the set-up and stop of each
// family, the PHY modes of their external copper PHYs, the 10-gigabit MAC pattern generator,
// the 40-gigabit lane pattern generator behind the indirect window and the lanes' link modes,
// and the 10-gigabit test-control bits.
#include "brun_ieee_test_modes_10g40g.h"

#include <initializer_list>

#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;
constexpr uint32_t kModule10Gigabit = 3;

// External copper PHYs by identifier high word.
constexpr uint16_t kHigh03A1 = 0x03A1;
constexpr uint16_t kHigh0154 = 0x0154;
constexpr uint16_t kHigh00A1 = 0x00A1;
constexpr uint16_t kHigh0141 = 0x0141;

// PHY registers (MMD device or page, register).
struct PhyReg {
    uint32_t device;
    uint32_t reg;
};
constexpr PhyReg kPhyGigabitTest = {29, 0xC501};    // 0x03A1/0x0154: bits 15..13 1000BASE-T, 1..0 100 Mb/s
constexpr PhyReg kPhyGigabitTestA1 = {30, 0x013B};  // 0x00A1: bits 15..13 1000BASE-T
constexpr PhyReg kPhyTenGigTest = {1, 0x0084};      // 10GBASE-T test mode, bits 15..10
constexpr PhyReg kPhyVendorAdvert = {7, 0xC400};
constexpr PhyReg kPhyVendorControl = {1, 0xC412};
constexpr PhyReg kPhyPmaControl = {1, 0};
constexpr PhyReg kPhyCopperGigabit = {0, 9};  // 0x0141: the clause-22 register 9
constexpr PhyReg kPhyCopperSpecific = {0, 16};
constexpr PhyReg kPhyCopperControl = {0, 0};
constexpr uint16_t kGigabitTestBits = 0xE000;
constexpr uint16_t kGigabitTestCodes[] = {0, 0x2000, 0x4000, 0x6000, 0x8000};  // modes 15-19
constexpr uint16_t kGigabitStopKeep = 0x1FFF;
constexpr uint16_t kGigabitStopKeepC501 = 0x1FFC;
constexpr uint16_t kHundredCodes[] = {3, 1, 2, 1, 0};  // 29.0xC501 bits 1..0 in modes 10-14
constexpr uint16_t kHundredBits = 0x0003;
constexpr uint16_t kTenGigCodes[] = {0x2000, 0x4000, 0x6000, 0x8400, 0x8800, 0x9000,
                                     0x9400, 0x9800, 0xA000, 0xC000, 0xE000};
static_assert(sizeof(kTenGigCodes) / sizeof(kTenGigCodes[0]) == IEEE_MODE_10GBASE_T_BANK);
constexpr uint16_t kTenGigStopKeep = 0x03FF;
constexpr uint16_t kGigabitA1Select = 0x8000;
constexpr uint16_t kPmaReset = 0x8000;
constexpr uint16_t kCopperForcedPower = 0x0400;
constexpr uint16_t kCopperResetAutoNeg = 0x9140;

// 10-gigabit MAC test registers.
constexpr uint32_t kMacPatternEnable = 0x42A0;   // bit 0
constexpr uint32_t kMacPatternControl = 0x42B8;  // bits 31..29 pattern, 28..25 test-control bits
constexpr uint32_t kMacPatternWord1 = 0x42C4;
constexpr uint32_t kMacPatternWord2 = 0x42C8;
constexpr uint32_t kMacSerialTest = 0x42F0;
constexpr uint32_t kPatternKeep = 0x1FFFFFFF;
constexpr uint32_t kPatternUser = 0x80000000;
constexpr uint32_t kPatternSquare = 0x60000000;
constexpr uint32_t kPatternLow = 0xC0000000;
constexpr uint32_t kTestControlShift = 25;
constexpr uint32_t kSerialTestBit = 0x80000;

// 40-gigabit: the lane registers and the indirect window onto the lane blocks.
constexpr uint32_t kMacWindowAddress = 0xA4038;
constexpr uint32_t kMacWindowData = 0xA403C;
constexpr uint32_t kMacLaneControl = 0x8C260;  // + 4 x lane
constexpr uint32_t kLaneKeep = 0x1840DFFF;
constexpr uint32_t kLaneSet = 0xC0000000;
constexpr uint32_t kWindowTries = 10;
constexpr uint32_t kLaneCount = 4;
constexpr uint32_t kBlockCount = 8;
constexpr uint32_t kBlockStride = 0x1000;
constexpr uint32_t kBlockEnable = 0xA04;  // bit 0
constexpr uint32_t kBlockMode = 0x814;    // the lane mode word
constexpr uint32_t kBlockMaskLow = 0xC004;
constexpr uint32_t kBlockMaskHigh = 0xC00C;
constexpr uint32_t kGenPatternFirst = 0x980C;  // ten pattern registers
constexpr uint32_t kGenPatternRegisters = 10;
constexpr uint32_t kGenLaneEnable = 0x9808;
constexpr uint32_t kGenPrbs = 0x9838;
constexpr uint32_t kGenCount = 0x989C;
constexpr uint32_t kGenStart = 0x98A0;
constexpr uint32_t kGenFunctionStride = 0x800;
constexpr uint32_t kGenFunctionBase = 0xC100;
constexpr uint32_t kUserPatternWords = 6;
constexpr uint8_t kPrbsSelect[] = {7, 0, 1, 2, 3, 4};  // modes 58-63

constexpr uint32_t kStepMs = 1;
constexpr uint32_t kTenGigWaitMs = 250;
constexpr uint32_t kPmaResetWaitMs = 500;
constexpr uint32_t kStopSettleMs = 300;

const struct {
    uint32_t code;
    const char* text;
} kInterfaceNames[] = {
    {IEEE_INTERFACE_UNKNOWN, "Unknown"},
    {IEEE_INTERFACE_XAUI, "XAUI 10gb No AN"},
    {IEEE_INTERFACE_CX4, "CX4 10gb No AN"},
    {IEEE_INTERFACE_BX, "BX 1gb"},
    {IEEE_INTERFACE_KX4, "KX4 10gb No AN"},
    {IEEE_INTERFACE_KX, "KX 1gb"},
    {IEEE_INTERFACE_SFI_1G, "SFI 1gb"},
    {IEEE_INTERFACE_SFI, "SFI 10gb Serial No Backplane AN"},
    {IEEE_INTERFACE_KR, "KR 10gb Serial No Backplane AN"},
    {IEEE_INTERFACE_XFI, "XFI 10gb Serial No Backplane AN"},
    {IEEE_INTERFACE_KR4, "KR4 40gb Serial No Backplane AN"},
    {IEEE_INTERFACE_XLAUI, "XLAUI"},
    {IEEE_INTERFACE_XLPPI, "XLPPI"},
    {IEEE_INTERFACE_CR4, "CR4 40gb"},
};

bool _In(uint32_t mode, uint32_t first, uint32_t last) { return mode >= first && mode <= last; }
bool _IsGigabitFamilyPhy(uint16_t high) { return high == kHigh03A1 || high == kHigh0154; }

uint32_t _Mac(KOR_ADAPTER_HANDLE h, uint32_t reg) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(h, reg, &value);
    return value;
}
uint16_t _Phy(KOR_ADAPTER_HANDLE h, PhyReg r) {
    uint16_t value = 0;
    (void)KorReadPhyRegister16Ex(h, r.device, r.reg, &value);
    return value;
}
KOR_STATUS _PhyWrite(KOR_ADAPTER_HANDLE h, PhyReg r, uint16_t value) {
    return KorWritePhyRegister16Ex(h, r.device, r.reg, value);
}
void _PhyChange(KOR_ADAPTER_HANDLE h, PhyReg r, uint16_t clear, uint16_t set) {
    (void)_PhyWrite(h, r, (uint16_t)((_Phy(h, r) & ~clear) | set));
}
// An analog register of a block, with the step between the read and the write.
void _AnalogChange(KOR_ADAPTER_HANDLE h, uint32_t block, uint32_t reg, uint8_t keep, uint8_t set) {
    uint8_t value = 0;
    (void)KorReadAnalogRegister8(h, block, reg, &value);
    KorDelayMilliseconds(kStepMs);
    (void)KorWriteAnalogRegister8(h, block, reg, (uint8_t)((value & keep) | set));
}

struct PhyIdentity {
    uint32_t id;
    uint16_t high;
};
PhyIdentity _PhyIdentity(KOR_ADAPTER_HANDLE h) {
    PhyIdentity p = {};
    (void)KorGetPhyId(h, &p.id);
    (void)KorGetPhyAddressFromId(h, &p.high);
    return p;
}

uint16_t _GigabitTest(uint16_t value, uint32_t mode) {
    return (uint16_t)((value & ~kGigabitTestBits) | kGigabitTestCodes[mode - IEEE_MODE_NORMAL_1000]);
}

// ---- 10-gigabit -----------------------------------------------------------------------------

// Whether the 10-gigabit adapter has a routine for the mode: the MAC patterns always, the
// PHY modes on the copper PHYs whose stop clears them.
bool _TenGigServes(uint32_t mode, uint16_t high) {
    if (_In(mode, IEEE_MODE_FIRST_SERIAL, IEEE_MODE_LAST_SERIAL_10G)) {
        return true;
    }
    if (_In(mode, IEEE_MODE_NORMAL_1000, IEEE_MODE_LAST_1000)) {
        return _IsGigabitFamilyPhy(high) || high == kHigh00A1;
    }
    if (_In(mode, IEEE_MODE_FIRST_100, IEEE_MODE_LAST_100) ||
        _In(mode, IEEE_MODE_FIRST_10GBASE_T, IEEE_MODE_LAST_10GBASE_T)) {
        return _IsGigabitFamilyPhy(high);
    }
    return false;
}

struct MacPattern {
    uint32_t enable, control, word1, word2;
};

// "E": the pattern generator on with the user pattern selected.
void _EnableUserPattern(MacPattern* p) {
    p->enable |= 1;
    p->control = (p->control & kPatternKeep) | kPatternUser;
}

void _AnalogSerialLoopPair(KOR_ADAPTER_HANDLE h, uint8_t keep, uint8_t set) {
    _AnalogChange(h, 3, 0, 0xFF, 0x20);
    _AnalogChange(h, 1, 3, keep, set);
}

// Modes 59, 60 and 62: the receive-side analog settings of the pattern checks.
void _AnalogPrbs(KOR_ADAPTER_HANDLE h, uint32_t mode) {
    if (mode == 62) {
        _AnalogChange(h, 2, 0x13, (uint8_t)~0x18, 0);
    } else {
        _AnalogChange(h, 2, 0x13, 0xFF, mode == 59 ? 0x58 : 0x18);
    }
    KorDelayMilliseconds(kStepMs);
    _AnalogChange(h, 3, 0, (uint8_t)~0x20, 0);
    KorDelayMilliseconds(kStepMs);
    if (mode == 62) {
        _AnalogChange(h, 1, 0x1E, (uint8_t)~0x10, 0x20);
    } else {
        _AnalogChange(h, 1, 0x1E, (uint8_t)~0x30, 0);
    }
    KorDelayMilliseconds(kStepMs);
}

KOR_STATUS _TenGigMacPattern(KOR_ADAPTER_HANDLE h, uint32_t mode, const IEEE_TEST_RECORD* record) {
    MacPattern p = {_Mac(h, kMacPatternEnable), _Mac(h, kMacPatternControl), _Mac(h, kMacPatternWord1),
                    _Mac(h, kMacPatternWord2)};
    const uint32_t type = KorGetInterfaceType(h);
    if (mode == 55 && type == IEEE_INTERFACE_KR) {
        mode = 57;
    }
    switch (mode) {
    case 53:
        _EnableUserPattern(&p);
        (void)KorWriteMacRegister32(h, kMacPatternControl, p.control);
        KorDelayMilliseconds(kStepMs);
        p.control |= kPatternSquare;
        break;
    case 54:
        p.enable |= 1;
        p.control = (p.control & kPatternKeep) | kPatternLow;
        break;
    case 55:
        _EnableUserPattern(&p);
        p.word1 = 0x307C1F07;
        p.word2 = 0x307;
        break;
    case 56:
        if (type == IEEE_INTERFACE_KR || type == IEEE_INTERFACE_SFI) {
            p.control |= kPatternUser;
            _AnalogSerialLoopPair(h, 0x81, 0x01);
        } else {
            _EnableUserPattern(&p);
            p.word1 = 0x15555555;
            p.word2 = 0x155;
        }
        break;
    case 57:
        p.control |= kPatternUser;
        _AnalogSerialLoopPair(h, 0x88, 0x08);
        break;
    case 59:
    case 60:
    case 62:
        p.control |= kPatternUser;
        (void)KorWriteMacRegister32(h, kMacPatternControl, p.control);
        KorDelayMilliseconds(kStepMs);
        _AnalogPrbs(h, mode);
        if (mode == 62) {
            (void)KorWriteMacRegister32(h, kMacSerialTest, _Mac(h, kMacSerialTest) | kSerialTestBit);
            KorDelayMilliseconds(kStepMs);
        }
        break;
    case 64:
        _EnableUserPattern(&p);
        p.word1 = 0x00FFFFFF;
        p.word2 = 0xFFF;
        break;
    case 65:
        _EnableUserPattern(&p);
        p.word1 = 0;
        p.word2 = 0;
        break;
    case 66:
        _EnableUserPattern(&p);
        p.word1 = 0x0FAAAB05;
        p.word2 = 0x155;
        break;
    case 67:
        _EnableUserPattern(&p);
        p.word1 = 0x0FAC14FA;
        p.word2 = 0x305;
        break;
    case IEEE_MODE_USER_PATTERN:
        _EnableUserPattern(&p);
        p.word1 = record->PatternWord1 != 0 ? record->PatternWord1 : p.word1;
        p.word2 = record->PatternWord2 != 0 ? record->PatternWord2 : p.word2;
        break;
    default: break;  // 58, 61, 63: the registers as read
    }
    (void)KorWriteMacRegister32(h, kMacPatternEnable, p.enable);
    KorDelayMilliseconds(kStepMs);
    (void)KorWriteMacRegister32(h, kMacPatternControl, p.control);
    KorDelayMilliseconds(kStepMs);
    (void)KorWriteMacRegister32(h, kMacPatternWord1, p.word1);
    KorDelayMilliseconds(kStepMs);
    (void)KorWriteMacRegister32(h, kMacPatternWord2, p.word2);
    return KOR_SUCCESS;
}

KOR_STATUS _TenGigGigabit(KOR_ADAPTER_HANDLE h, uint32_t mode, uint16_t high) {
    PhyReg r = kPhyGigabitTest;
    if (!_IsGigabitFamilyPhy(high)) {
        r = kPhyGigabitTestA1;
        (void)_PhyWrite(h, r, kGigabitA1Select);
    }
    return _PhyWrite(h, r, _GigabitTest(_Phy(h, r), mode));
}

// The bank of a 10GBASE-T mode chooses the advertisement of the vendor registers.
void _TenGigBank(KOR_ADAPTER_HANDLE h, uint32_t bank) {
    const uint16_t advert[] = {0, 0x0400, 0x0800};
    const uint16_t control[] = {0, 0x8000, 0x4000};
    _PhyChange(h, kPhyVendorAdvert, 0x0C00, advert[bank]);
    _PhyChange(h, kPhyVendorControl, 0xC000, control[bank]);
}

KOR_STATUS _TenGigBaseT(KOR_ADAPTER_HANDLE h, uint32_t mode, bool banks) {
    const uint32_t position = (mode - IEEE_MODE_FIRST_10GBASE_T) % IEEE_MODE_10GBASE_T_BANK;
    if (banks) {
        _TenGigBank(h, (mode - IEEE_MODE_FIRST_10GBASE_T) / IEEE_MODE_10GBASE_T_BANK);
    }
    const uint16_t value = (uint16_t)(_Phy(h, kPhyTenGigTest) | kTenGigCodes[position]);
    KorDelayMilliseconds(kTenGigWaitMs);
    return _PhyWrite(h, kPhyTenGigTest, value);
}

KOR_STATUS _Hundred(KOR_ADAPTER_HANDLE h, uint32_t mode) {
    const uint16_t value = (uint16_t)((_Phy(h, kPhyGigabitTest) & ~kHundredBits) | kHundredCodes[mode - 10]);
    return _PhyWrite(h, kPhyGigabitTest, value);
}

// ---- 40-gigabit -----------------------------------------------------------------------------

uint32_t _FieldMask(uint32_t high, uint32_t low) {
    const uint32_t width = high - low + 1;
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

KOR_STATUS _Tobri(KOR_ADAPTER_HANDLE h, uint32_t address, uint32_t high, uint32_t low, uint32_t value) {
    return _IeeeTobriWriteField(h, address, high, low, value);
}

uint32_t _GeneratorFunctionRegister(KOR_ADAPTER_HANDLE h) {
    KOR_DEVICE_LOCATION location = {};
    (void)KorGetAdapterLocation(h, &location);
    return (uint32_t)(location.DeviceFunction >> 5) * kGenFunctionStride + kGenFunctionBase;
}

bool _FortyGigServes(uint32_t mode, uint16_t high) {
    if (_In(mode, IEEE_MODE_FIRST_SERIAL, IEEE_MODE_LAST_SERIAL_40G)) {
        return true;
    }
    if (_In(mode, IEEE_MODE_NORMAL_1000, IEEE_MODE_LAST_1000)) {
        return _IsGigabitFamilyPhy(high) || high == kHigh0141;
    }
    if (_In(mode, IEEE_MODE_FIRST_100, IEEE_MODE_LAST_100) ||
        _In(mode, IEEE_MODE_FIRST_10GBASE_T, IEEE_MODE_FIRST_10GBASE_T + IEEE_MODE_10GBASE_T_BANK - 1)) {
        return _IsGigabitFamilyPhy(high);
    }
    return false;
}

void _LaneEnable(KOR_ADAPTER_HANDLE h, uint32_t interfaceType) {
    if (interfaceType == IEEE_INTERFACE_XAUI) {
        (void)_Tobri(h, kGenLaneEnable, 15, 8, 0xFF);
    } else {
        (void)_Tobri(h, kGenLaneEnable, 7, 0, 0xFF);
    }
}

// The pattern words of a pattern mode: false when the mode programs none.
bool _PatternOf(uint32_t mode, const IEEE_TEST_RECORD* record, uint32_t* count, uint32_t words[kUserPatternWords]) {
    *count = 2;
    const uint32_t defaults[kUserPatternWords] = {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0};
    for (uint32_t i = 0; i < kUserPatternWords; i++) {
        words[i] = defaults[i];
    }
    auto set = [&](uint32_t n, std::initializer_list<uint32_t> values) {
        *count = n;
        uint32_t i = 0;
        for (uint32_t v : values) {
            words[i++] = v;
        }
    };
    switch (mode) {
    case 55: set(5, {0x07C1F07C, 0x1F07C1F0, 0x7C1F07C1, 0xF07C1F07, 0xC1F07C1F, 0}); return true;
    case 56: set(2, {0xAAAAAAAA, 0xAAAAAAAA}); return true;
    case 57: set(2, {0xFF00FF00, 0xFF00FF00}); return true;
    case 64: return true;
    case 65: set(2, {0, 0}); return true;
    case 66: set(5, {0x3F333815, 0x553F3338, 0x15553F33, 0x3815553F, 0x33381555, 0}); return true;
    case 67: set(5, {0xFAC14FAC, 0x14FAC14F, 0xAC14FAC1, 0x4FAC14FA, 0xC14FAC14, 0}); return true;
    case IEEE_MODE_USER_PATTERN: {
        const uint32_t n = record->PatternCount & 0xFF;
        set(n < kUserPatternWords ? n : kUserPatternWords,
            {record->PatternWord1, record->PatternWord2, record->PatternWord3, record->PatternWord4,
             record->PatternWord5, record->PatternWord6});
        return n != 0;
    }
    case 72: *count = 4; return true;
    case 73:
        *count = 8;
        words[2] = words[3] = 0xFFFFFFFF;
        return true;
    default: return false;
    }
}

void _FortyGigLanePattern(KOR_ADAPTER_HANDLE h, uint32_t mode, const IEEE_TEST_RECORD* record) {
    const uint32_t type = KorGetInterfaceType(h);
    const uint32_t f = _GeneratorFunctionRegister(h);
    for (uint32_t i = 0; i < kGenPatternRegisters; i++) {
        (void)_Tobri(h, kGenPatternFirst + 4 * i, 31, 0, 0);
    }
    (void)_Tobri(h, f, 31, 29, 0);
    if (mode == 53 || mode == 54) {
        (void)_Tobri(h, f, 24, 24, 0);
        (void)_Tobri(h, f, 30, 29, mode == 53 ? 3 : 2);
        (void)_Tobri(h, f, 31, 31, 1);
        return;
    }
    if (_In(mode, 58, 63)) {
        (void)_Tobri(h, kGenPrbs, 7, 5, 2);
        (void)_Tobri(h, kGenPrbs, 4, 2, kPrbsSelect[mode - 58]);
        (void)_Tobri(h, kGenPrbs, 0, 0, 1);
        (void)_Tobri(h, kGenStart, 0, 0, 1);
        _LaneEnable(h, type);
        (void)_Tobri(h, kGenStart, 0, 0, 1);
        return;
    }
    uint32_t count = 0;
    uint32_t words[kUserPatternWords];
    if (!_PatternOf(mode, record, &count, words)) {
        return;  // 69-71, and a user pattern of no words: the generator stays cleared
    }
    (void)_Tobri(h, kGenCount, 15, 12, count);
    for (uint32_t i = 0; i < kUserPatternWords; i++) {
        (void)_Tobri(h, kGenPatternFirst + 4 * i, 31, 0, words[i]);
    }
    (void)_Tobri(h, kGenPrbs, 6, 6, 1);
    (void)_Tobri(h, kGenStart, 2, 1, 0);
    _LaneEnable(h, type);
    (void)_Tobri(h, kGenStart, 0, 0, 1);
    (void)_Tobri(h, kGenPrbs, 0, 0, 0);
    (void)_Tobri(h, kGenStart, 0, 0, 1);
}

KOR_STATUS _FortyGigGigabit(KOR_ADAPTER_HANDLE h, uint32_t mode, uint16_t high) {
    if (high == kHigh0141) {
        const uint16_t value = _GigabitTest(_Phy(h, kPhyCopperGigabit), mode);
        (void)_IeeeSetPhyDebugMode(h, false);
        _PhyChange(h, kPhyCopperSpecific, 0, kCopperForcedPower);
        (void)_PhyWrite(h, kPhyCopperControl, kCopperResetAutoNeg);
        KorDelayMilliseconds(kTenGigWaitMs);
        return _PhyWrite(h, kPhyCopperGigabit, value);
    }
    const uint16_t value = _GigabitTest(_Phy(h, kPhyGigabitTest), mode);
    KorDelayMilliseconds(kTenGigWaitMs);
    return _PhyWrite(h, kPhyGigabitTest, value);
}

// The lane register and the lane-block mode word of each interface type.
struct LaneMode {
    uint32_t type;
    uint32_t keep;
    uint32_t set;
    uint32_t word;
    bool blockMasks;
};
constexpr uint32_t kLow = 0xFFFF0000;  // a change of the low half keeps the high half
const LaneMode kLaneModes[] = {
    {IEEE_INTERFACE_KR, 0xFBFBF8F3, 0x04040400, 0x0484, true},
    {IEEE_INTERFACE_SFI, kLow | 0xF8F3, 0x0408, 0x2484, true},
    {IEEE_INTERFACE_XFI, kLow | 0xF8F3, 0x0404, 0x1484, false},
    {IEEE_INTERFACE_XAUI, kLow | 0xF8CF, 0x0300, 0x0248, false},
    {IEEE_INTERFACE_KX4, 0xFDFDF8CF, 0x02020310, 0x4248, false},
    {IEEE_INTERFACE_CX4, kLow | 0xF8CF, 0x0320, 0x8248, false},
    {IEEE_INTERFACE_KX, 0xFEFEE8BF, 0x01010240, 0x40020, false},
    {IEEE_INTERFACE_SFI_1G, kLow | 0xE8BF, 0x1200, 0x0020, false},
    {IEEE_INTERFACE_XLPPI, kLow | 0xF8FC, 0x0501, 0x10D90, true},
    {IEEE_INTERFACE_XLAUI, kLow | 0xF8FC, 0x0500, 0x0D90, true},
    {IEEE_INTERFACE_CR4, 0xFFEFF8FC, 0x00100503, 0x20B50, false},
    {IEEE_INTERFACE_KR4, 0xFFF7F8FC, 0x00080502, 0x20910, false},
};

}  // namespace

const char* IeeeInterfaceName(uint32_t code) {
    for (const auto& n : kInterfaceNames) {
        if (n.code == code) {
            return n.text;
        }
    }
    return nullptr;
}

KOR_STATUS _IeeeSetPhyDebugMode(KOR_ADAPTER_HANDLE handle, bool off) {
    return off ? KorReleasePhyInterface(handle) : KorAcquirePhyInterface(handle);
}

// ---- 10-gigabit -----------------------------------------------------------------------------

KOR_STATUS _Ieee10GigabitSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    (void)KorRegisterNameString(IEEE_INTERFACE_UNKNOWN, IeeeInterfaceName(IEEE_INTERFACE_UNKNOWN));
    const bool phyKept = KorMacTypeHasTrait(KorGetMacType(h), KOR_MAC_TRAIT_TEST_MODES_KEEP_PHY);
    const PhyIdentity phy = _PhyIdentity(h);
    // A mode without a routine answers before the stop touches anything.
    if (!_TenGigServes(testMode, phy.high)) {
        return IEEE_STATUS_MODE_NOT_SUPPORTED;
    }
    record->TestMode = testMode;
    record->Action = 0;
    (void)_Ieee10GigabitStopTest(node);
    if (_In(testMode, IEEE_MODE_FIRST_SERIAL, IEEE_MODE_LAST_SERIAL_10G)) {
        return _TenGigMacPattern(h, testMode, record);
    }
    if (_In(testMode, IEEE_MODE_NORMAL_1000, IEEE_MODE_LAST_1000)) {
        return _TenGigGigabit(h, testMode, phy.high);
    }
    if (_In(testMode, IEEE_MODE_FIRST_10GBASE_T, IEEE_MODE_LAST_10GBASE_T)) {
        return _TenGigBaseT(h, testMode, true);
    }
    const KOR_STATUS written = _Hundred(h, testMode);
    return phyKept ? written : IEEE_STATUS_MODE_NOT_SUPPORTED;
}

KOR_STATUS _Ieee10GigabitStopTest(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    const bool phyKept = KorMacTypeHasTrait(KorGetMacType(h), KOR_MAC_TRAIT_TEST_MODES_KEEP_PHY);
    const PhyIdentity phy = _PhyIdentity(h);
    // The pattern generator goes off where it may run, and wherever a pattern is running (the
    // adapters the condition leaves out would otherwise keep their pattern after the stop).
    const uint32_t control = _Mac(h, kMacPatternControl);
    if ((phy.high != kHigh00A1 && phy.high != kHigh03A1 && !phyKept) || (control & ~kPatternKeep) != 0) {
        (void)KorWriteMacRegister32(h, kMacPatternEnable, _Mac(h, kMacPatternEnable) & ~1u);
        (void)KorWriteMacRegister32(h, kMacPatternControl, control & kPatternKeep);
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (_IsGigabitFamilyPhy(phy.high)) {
        _PhyChange(h, kPhyGigabitTest, (uint16_t)~kGigabitStopKeepC501, 0);
        uint16_t value = 0;
        status = KorReadPhyRegister16Ex(h, kPhyTenGigTest.device, kPhyTenGigTest.reg, &value);
        if (status == KOR_SUCCESS) {
            status = _PhyWrite(h, kPhyTenGigTest, (uint16_t)(value & kTenGigStopKeep));
        }
        // The advertisement of the first bank is the PHY's own: modes 31-52 changed it.
        _TenGigBank(h, 0);
        if (!phyKept) {
            _PhyChange(h, kPhyPmaControl, 0, kPmaReset);
            KorDelayMilliseconds(kPmaResetWaitMs);
        }
    } else if (phy.high == kHigh00A1) {
        _PhyChange(h, kPhyGigabitTestA1, (uint16_t)~kGigabitStopKeep, 0);
    }
    KorDelayMilliseconds(kStopSettleMs);
    return status;
}

KOR_STATUS IeeeGetTestControlBits(BRUN_ADAPTER_NODE* node, uint8_t flags[4]) {
    if (node == nullptr || flags == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    if (KorGetModuleId(h) != kModule10Gigabit) {
        return KOR_NOT_IMPLEMENTED;
    }
    const uint32_t control = _Mac(h, kMacPatternControl);
    for (uint32_t i = 0; i < 4; i++) {
        flags[i] = (uint8_t)((control >> (kTestControlShift + i)) & 1);
    }
    return KOR_SUCCESS;
}

KOR_STATUS IeeeSetTestControlBits(BRUN_ADAPTER_NODE* node, uint32_t flags) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    if (KorGetModuleId(h) != kModule10Gigabit) {
        return KOR_NOT_IMPLEMENTED;
    }
    uint32_t control = _Mac(h, kMacPatternControl);
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t bit = 1u << (kTestControlShift + i);
        control = ((flags >> (8 * i)) & 0xFF) != 0 ? control | bit : control & ~bit;
    }
    (void)KorWriteMacRegister32(h, kMacPatternControl, control);
    return KOR_SUCCESS;
}

// ---- 40-gigabit -----------------------------------------------------------------------------

KOR_STATUS _IeeeTobriReadField(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t high, uint32_t low,
                               uint32_t* value) {
    if (value == nullptr || high < low || high > 31) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t mask = _FieldMask(high, low);
    for (uint32_t i = 0; i < kWindowTries; i++) {
        KOR_STATUS status = KorWriteMacRegister32(handle, kMacWindowAddress, address);
        KorDelayMilliseconds(kStepMs);
        uint32_t data = 0;
        if (status == KOR_SUCCESS) {
            status = KorReadMacRegister32(handle, kMacWindowData, &data);
        }
        uint32_t held = 0;
        if (status == KOR_SUCCESS && KorReadMacRegister32(handle, kMacWindowAddress, &held) == KOR_SUCCESS &&
            held == address) {
            *value = (data >> low) & mask;
            return KOR_SUCCESS;
        }
    }
    return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
}

KOR_STATUS _IeeeTobriWriteField(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t high, uint32_t low,
                                uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(kDebug, "Error: invalid handle\n");
        return KOR_INVALID_PARAMETER;
    }
    if (high < low || high > 31) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t mask = _FieldMask(high, low);
    uint32_t word = value & mask;
    if (mask != 0xFFFFFFFFu) {
        uint32_t old = 0;
        const KOR_STATUS status = _IeeeTobriReadField(handle, address, 31, 0, &old);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kDebug, "Failed to read Tobri at address %x\n", address);
            return status;
        }
        word = (old & ~(mask << low)) | (word << low);
    }
    if (KorWriteMacRegister32(handle, kMacWindowAddress, address) != KOR_SUCCESS) {
        KorDebugPrint(kDebug, "Failed to write MAC register at offset %x\n", kMacWindowAddress);
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    if (KorWriteMacRegister32(handle, kMacWindowData, word) != KOR_SUCCESS) {
        KorDebugPrint(kDebug, "Failed to write MAC register at offset %x\n", kMacWindowData);
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _Ieee40GigabitSetLinkMode(KOR_ADAPTER_HANDLE handle, uint32_t interfaceType, uint32_t lane) {
    if (interfaceType == IEEE_INTERFACE_UNKNOWN) {
        return KOR_SUCCESS;
    }
    const LaneMode* mode = nullptr;
    for (const LaneMode& m : kLaneModes) {
        if (m.type == interfaceType) {
            mode = &m;
        }
    }
    if (mode == nullptr || lane >= kLaneCount) {
        return KOR_NOT_IMPLEMENTED;
    }
    (void)_IeeeSetPhyDebugMode(handle, false);
    const uint32_t reg = kMacLaneControl + 4 * lane;
    const uint32_t value = (((_Mac(handle, reg) & kLaneKeep) | kLaneSet) & mode->keep) | mode->set;
    const KOR_STATUS status = KorWriteMacRegister32(handle, reg, value);
    for (uint32_t i = 0; i < kBlockCount; i++) {
        (void)_Tobri(handle, i * kBlockStride + kBlockEnable, 0, 0, 1);
        if (mode->blockMasks) {
            (void)_Tobri(handle, i < 4 ? kBlockMaskLow : kBlockMaskHigh, i % 4, i % 4, 0);
        }
        (void)_Tobri(handle, i * kBlockStride + kBlockMode, 31, 0, mode->word);
    }
    return status;
}

KOR_STATUS _Ieee40GigabitSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    (void)KorRegisterNameString(IEEE_INTERFACE_UNKNOWN, IeeeInterfaceName(IEEE_INTERFACE_UNKNOWN));
    const PhyIdentity phy = _PhyIdentity(h);
    if (testMode < IEEE_MODE_FIRST_100) {
        return IEEE_STATUS_MODE_NOT_SUPPORTED;
    }
    if (!_FortyGigServes(testMode, phy.high)) {
        return IEEE_STATUS_MODE_NOT_SUPPORTED;
    }
    record->TestMode = testMode;
    record->Action = 0;
    const uint32_t type = KorGetInterfaceType(h);
    (void)_Ieee40GigabitStopTest(node);
    const bool copper = _IsGigabitFamilyPhy(phy.high);
    if (type != record->InterfaceType && !copper) {
        for (uint32_t lane = 0; lane < kLaneCount; lane++) {
            (void)_Ieee40GigabitSetLinkMode(h, record->InterfaceType, lane);
        }
    }
    if (copper) {
        (void)_IeeeSetPhyDebugMode(h, true);
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (_In(testMode, IEEE_MODE_FIRST_SERIAL, IEEE_MODE_LAST_SERIAL_40G)) {
        _FortyGigLanePattern(h, testMode, record);
    } else if (_In(testMode, IEEE_MODE_NORMAL_1000, IEEE_MODE_LAST_1000)) {
        status = _FortyGigGigabit(h, testMode, phy.high);
    } else if (_In(testMode, IEEE_MODE_FIRST_10GBASE_T, IEEE_MODE_LAST_10GBASE_T)) {
        status = _TenGigBaseT(h, testMode, false);
    } else {
        const uint16_t value =
            (uint16_t)((_Phy(h, kPhyGigabitTest) & ~kHundredBits) | kHundredCodes[testMode - IEEE_MODE_FIRST_100]);
        KorDelayMilliseconds(kTenGigWaitMs);
        (void)_PhyWrite(h, kPhyGigabitTest, value);
        status = IEEE_STATUS_MODE_NOT_SUPPORTED;
    }
    if (copper) {
        (void)_IeeeSetPhyDebugMode(h, false);
    }
    return status;
}

KOR_STATUS _Ieee40GigabitStopTest(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    const PhyIdentity phy = _PhyIdentity(h);
    KOR_STATUS status = KOR_SUCCESS;
    if (_IsGigabitFamilyPhy(phy.high)) {
        (void)_IeeeSetPhyDebugMode(h, false);
        _PhyChange(h, kPhyGigabitTest, (uint16_t)~kGigabitStopKeepC501, 0);
        status = _PhyWrite(h, kPhyTenGigTest, (uint16_t)(_Phy(h, kPhyTenGigTest) & kTenGigStopKeep));
    } else if (phy.high == kHigh0141) {
        (void)_IeeeSetPhyDebugMode(h, true);
        _PhyChange(h, kPhyCopperGigabit, (uint16_t)~kGigabitStopKeep, 0);
        _PhyChange(h, kPhyCopperSpecific, kCopperForcedPower, 0);
        status = _PhyWrite(h, kPhyCopperControl, kCopperResetAutoNeg);
    } else {
        const uint32_t f = _GeneratorFunctionRegister(h);
        (void)_Tobri(h, kGenCount, 15, 12, 0);
        (void)_Tobri(h, kGenPrbs, 7, 5, 0);
        (void)_Tobri(h, kGenLaneEnable, 23, 0, 0);
        (void)_Tobri(h, kGenPrbs, 0, 0, 0);
        (void)_Tobri(h, kGenStart, 0, 0, 0);
        (void)_Tobri(h, f, 31, 29, 0);
        for (uint32_t i = 0; i < kBlockCount; i++) {
            (void)_Tobri(h, i * kBlockStride + kBlockEnable, 0, 0, 0);
            (void)_Tobri(h, i * kBlockStride + kBlockMode, 18, 0, 0);
        }
    }
    (void)_IeeeSetPhyDebugMode(h, true);
    return status;
}
