// The serial-lane test patterns of the external serial PHY on the I2C bus and of the on-chip
// PHY behind the sideband fabric, and the stops of the devices whose lanes they drive.
#include "brun_ieee_test_modes_sideband.h"

#include "brun_diagnostics.h"
#include "brun_ieee_test_modes_10g40g.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;

// ---- The external serial PHY ----------------------------------------------------------------
constexpr uint32_t kSerialRegId = 0;
// The stop writes this key to this register and then waits kSerialStopWaitMs. No set-up table
// touches the register.
constexpr uint32_t kSerialRegReload = 13;
constexpr uint16_t kSerialReloadKey = 0xDEAD;
constexpr uint32_t kSerialWriteWaitMs = 5;
constexpr uint32_t kSerialStopWaitMs = 50;

struct SerialWrite {
    uint16_t reg;
    uint16_t value;
};
// The sequences by mode: the common head, the mode's pattern words, the common tail.
constexpr SerialWrite kSerialHead[] = {{0x12B4, 0x0259}, {0x1298, 0x0B84}, {0x1298, 0x0B04}, {0x1892, 0x0022}};
constexpr SerialWrite kSerialTail[] = {{0x188E, 0x0018}, {0x188E, 0x0019}, {0x1892, 0x0022}};
// The table order is the write order. Each of the three pattern tables writes 0x1896 first with
// its base value and last with low bits added, here 0x2000 and then 0x2002, so the words in
// between are in place before that last write.
constexpr SerialWrite kSerialPattern57[] = {{0x1896, 0x2000}, {0x1898, 0xFF00}, {0x1899, 0xFF00}, {0x189A, 0},
                                            {0x189B, 0},      {0x189C, 1},      {0x1896, 0x2002}};
constexpr SerialWrite kSerialPattern59[] = {{0x1896, 0x2040}, {0x1896, 0x2041}};
constexpr SerialWrite kSerialPattern62[] = {{0x1896, 0x2000}, {0x1896, 0x2001}};
struct SerialMode {
    uint32_t mode;
    const SerialWrite* writes;
    uint32_t count;
};
// The count comes from sizeof, so the argument has to be the array itself. A pointer would compile
// and give a wrong count.
#define KOR_SERIAL_MODE(m, table) \
    { m, table, sizeof(table) / sizeof(table[0]) }
// Modes 57 and 70 send the same words. A mode that isn't listed here makes _IeeeInPhiSetupTest
// return success without a write.
constexpr SerialMode kSerialModes[] = {
    KOR_SERIAL_MODE(57, kSerialPattern57),
    KOR_SERIAL_MODE(70, kSerialPattern57),
    KOR_SERIAL_MODE(59, kSerialPattern59),
    KOR_SERIAL_MODE(62, kSerialPattern62),
};
#undef KOR_SERIAL_MODE

// ---- The on-chip PHY behind the sideband ----------------------------------------------------
// Offsets of the low bank; the high bank has kHighBank in place of kLowBank.
constexpr uint32_t kLowBank = 0x4000;
constexpr uint32_t kHighBank = 0x8000;
constexpr uint32_t kBankMask = 0xF000;
constexpr uint32_t kRegLinkControl = 0x420C;
constexpr uint32_t kRegLaneControl = 0x4224;
constexpr uint32_t kRegPmdControl = 0x4264;
constexpr uint32_t kRegPrbsControl = 0x4294;
constexpr uint32_t kRegTestSignal = 0x4E08;
constexpr uint32_t kRegTestSelect = 0x4E3C;
constexpr uint32_t kRegPatternControl = 0x4E50;
constexpr uint32_t kRegPatternFirst = 0x4EA8;
// The words lie four bytes apart, so they run from 0x4EA8 to 0x4EA8 + 4 * 10 = 0x4ED0.
constexpr uint32_t kPatternWords = 11;

constexpr uint32_t kLinkKrFirst = 0x40000400;
constexpr uint32_t kLinkKrSecond = 0xC0000400;
constexpr uint32_t kLinkSecondPlatform = 0x40048400;
constexpr uint32_t kLaneOverride = 0x400000;
constexpr uint32_t kLaneApply = 0x200000;
constexpr uint32_t kTestSelectMask = 0x7F;
constexpr uint32_t kTestSelectSignal = 8;
constexpr uint32_t kTestSignalOn = 0x01000000;
constexpr uint32_t kPatternClear = 0x114;
// The value is 0x2917. It covers the two pattern selections (0x2800 and 0x0800), the start bit
// 0x0100, the PRBS bit 0x10 and the three select bits. A new bit that a set-up turns on in
// kRegPatternControl has to be added here too, or it outlives the stop.
constexpr uint32_t kPatternStop = kPatternClear | 0x2807;  // every bit a set-up turns on
constexpr uint32_t kPatternLowFrequency = 0x2800;
constexpr uint32_t kPatternAlternating = 0x0800;
constexpr uint32_t kPatternStart = 0x0100;
constexpr uint32_t kPrbsSelectMask = 7;
constexpr uint32_t kPrbsOn = 0x10;
constexpr uint32_t kPmdTest = 0x0100;
constexpr uint32_t kPrbsSetting = 0x00120100;
// These fill the first five of the eleven pattern words. The other six stay at the zero
// _ClearPatterns gave them.
constexpr uint32_t kLowFrequencyWords[] = {0x07C1F07C, 0x1F07C1F0, 0x7C1F07C1, 0xF07C1F07, 0xC1F07C1F};
constexpr uint32_t kAlternatingWord = 0xAAAAAAAA;

// ---- The port-2 test bits ----------------------------------------------------------------------
constexpr uint32_t kPort2 = 2;
constexpr uint32_t kRegTestEnable = 0x6C;
constexpr uint32_t kRegTestMode = 0x100;
constexpr uint32_t kRegTestControl = 0x104;
constexpr uint32_t kRegTestPattern = 0x10C;
constexpr uint32_t kRegTestWordLow = 0x110;
constexpr uint32_t kRegTestWordHigh = 0x114;
constexpr uint32_t kTestControlStrobe = 0xF000;
constexpr uint32_t kTestControlRun = 0x8F000800;
constexpr uint32_t kTestPatternRun = 0xF00003FF;
constexpr uint32_t kTestModeWords = 0x8F000000;
struct Port2Mode {
    uint32_t mode;
    uint32_t testMode;
    uint32_t wordLow;
    uint32_t wordHigh;
    bool words;
};
// With words false the two word registers are not written and keep what they held. Mode 60 isn't
// in the table because it needs a sequence of pattern writes.
constexpr Port2Mode kPort2Modes[] = {
    {53, 0xBF000000, 0, 0, false},
    {54, 0xAF000000, 0, 0, false},
    {55, kTestModeWords, 0x3E0F83E0, 0x3E0, true},
    {56, kTestModeWords, 0x2AAAAAAA, 0x2AA, true},
};
// Each step keeps the bits of the one before and adds more: 0x30000 first, then 0x1000, 0x2000,
// 0x4000 and 0x8000. The last entry is also written again after the run value, so the final state
// belongs at the end.
constexpr uint32_t kPort2Mode60Steps[] = {0xF00000AA, 0xF00300AA, 0xF00310AA, 0xF00330AA, 0xF00370AA, 0xF003F0AA};

// The modes.
constexpr uint32_t kModeLowFrequency = 55;
constexpr uint32_t kModeAlternating = 56;
constexpr uint32_t kModeTestSignal = 57;
constexpr uint32_t kModePrbsFirst = 59;
constexpr uint32_t kModePrbsSecond = 60;
constexpr uint32_t kModePrbsThird = 62;
constexpr uint32_t kPrbsSelectSecond = 1;
constexpr uint32_t kPrbsSelectThird = 3;

// The external copper PHYs the serial-lane chain hands to the family routines.
constexpr uint32_t kCopperPhyMask = ~0x12u;  // bits 1 and 4 ignored
// The masked id is compared with this value, so bits 1 and 4 must be clear in it or nothing would
// match. Four ids pass: 0x01540240, 0x01540242, 0x01540250 and 0x01540252.
constexpr uint32_t kCopperPhy10G = 0x01540240;
// Both ends of a range belong to it.
constexpr uint32_t kGigabitPhyRanges[][2] = {{0x01410EA0, 0x01410EA2}, {0x01410DD0, 0x01410DD1}};

// Says where an access goes: the sideband port is passed along with each call, while the bank is
// worked into the register offset by _At.
struct Sideband {
    KOR_ADAPTER_HANDLE handle;
    uint32_t port;
    uint32_t bank;
};

// Moves a low-bank offset into the bank of s. For the high bank 0x420C becomes 0x020C | (0x4000 -
// 0x4000 + 0x8000) = 0x820C; for the low bank it stays 0x420C. The offset must be given as its
// low-bank value, since one already moved would be shifted twice.
uint32_t _At(const Sideband& s, uint32_t reg) { return (reg & ~kBankMask) | ((reg & kBankMask) - kLowBank + s.bank); }

void _Put(const Sideband& s, uint32_t reg, uint32_t value) {
    (void)KorWriteSbQrhbRegister(s.handle, _At(s, reg), s.port, value);
}

// Read, modify, write. The clear mask is applied before the set bits, so a bit in both ends up
// set, and bits in neither keep their value. Two calls in a row are two separate writes to the
// register, which the set-ups use to select something first and switch it on afterwards.
void _Change(const Sideband& s, uint32_t reg, uint32_t clear, uint32_t set) {
    uint32_t value = 0;
    (void)KorReadSbQrhbRegister(s.handle, _At(s, reg), s.port, &value);
    _Put(s, reg, (value & ~clear) | set);
}

uint32_t _PciFunction(KOR_ADAPTER_HANDLE h) {
    KOR_DEVICE_LOCATION location = {};
    (void)KorGetAdapterLocation(h, &location);
    // The shift drops the low five bits and leaves the function number: 0x20 gives 1, 0x60 gives
    // 3.
    return (uint32_t)(location.DeviceFunction >> 5);
}

// The clearing steps both platforms share (and the stop runs).
void _ClearPatterns(const Sideband& s, uint32_t patternClear) {
    _Change(s, kRegTestSelect, kTestSelectMask, 0);
    _Change(s, kRegTestSignal, kTestSignalOn, 0);
    // Both masks callers pass hold the start and PRBS bits, so these are off before the pattern
    // words are zeroed. A set-up passes kPatternClear, the stop the wider kPatternStop.
    _Change(s, kRegPatternControl, patternClear, 0);
    for (uint32_t i = 0; i < kPatternWords; i++) {
        _Put(s, kRegPatternFirst + 4 * i, 0);
    }
}

// Modes 55 and 56, the same on both platforms.
bool _WordPattern(const Sideband& s, uint32_t testMode) {
    // The return value tells the caller whether the mode was taken. The words rely on a
    // _ClearPatterns just before, as the slots not written here are expected to be zero.
    if (testMode == kModeLowFrequency) {
        _Change(s, kRegPatternControl, 0, kPatternLowFrequency);
        for (uint32_t i = 0; i < sizeof(kLowFrequencyWords) / sizeof(kLowFrequencyWords[0]); i++) {
            _Put(s, kRegPatternFirst + 4 * i, kLowFrequencyWords[i]);
        }
    } else if (testMode == kModeAlternating) {
        _Change(s, kRegPatternControl, 0, kPatternAlternating);
        // Only the first slot is filled; the ten after it stay zero.
        _Put(s, kRegPatternFirst, kAlternatingWord);
    } else {
        return false;
    }
    // The start bit goes in last, in a write of its own, when the pattern type and its words are
    // already in place.
    _Change(s, kRegPatternControl, 0, kPatternStart);
    return true;
}

// Mode 59 gives select 0, mode 60 gives 1 and mode 62 gives 3. Any other mode also leaves 0 in
// select, so only the return value tells it from mode 59.
bool _IsPrbs(uint32_t testMode, uint32_t* select) {
    *select = testMode == kModePrbsSecond ? kPrbsSelectSecond : testMode == kModePrbsThird ? kPrbsSelectThird : 0;
    return testMode == kModePrbsFirst || testMode == kModePrbsSecond || testMode == kModePrbsThird;
}

// Port 0 throughout. Function 1 uses the high bank and every other function the low one.
Sideband _FirstPlatform(KOR_ADAPTER_HANDLE h) { return {h, 0, _PciFunction(h) == 1 ? kHighBank : kLowBank}; }

// Bit 0 of the function picks the bank and bit 1 the port: function 0 is port 0 low, 1 is port 0
// high, 2 is port 1 low, 3 is port 1 high. With bit 2 set both choices are off, so functions 4 to
// 7 end up at port 0 low.
Sideband _SecondPlatform(KOR_ADAPTER_HANDLE h) {
    const uint32_t f = _PciFunction(h);
    const bool high = (f & 1) != 0 && (f & 4) == 0;
    const bool port1 = (f & 2) != 0 && (f & 4) == 0;
    return {h, port1 ? 1u : 0u, high ? kHighBank : kLowBank};
}

bool _Trait(KOR_ADAPTER_HANDLE h, KOR_MAC_TYPE_TRAITS trait) { return KorMacTypeHasTrait(KorGetMacType(h), trait); }

// Has to reach the same port and bank as the set-up did, so it tests the one-port trait first,
// just as _IeeeSerialLaneSetup does. Everything else is addressed as the two-port platform, which
// is why the caller checks _HasOnChipLanePhy beforehand.
KOR_STATUS _MorvitStop(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    const Sideband s = _Trait(h, KOR_MAC_TRAIT_TEST_MODES_SIDEBAND_ONE_PORT) ? _FirstPlatform(h) : _SecondPlatform(h);
    _ClearPatterns(s, kPatternStop);
    return KOR_SUCCESS;
}

const KOR_FAMILY_FACTS* _Facts(uint32_t moduleId) { return KorGetFamilyFacts((KOR_MODULE_ID)moduleId); }

bool _HasOnChipLanePhy(KOR_ADAPTER_HANDLE h) {
    return _Trait(h, KOR_MAC_TRAIT_TEST_MODES_SIDEBAND_ONE_PORT) ||
           _Trait(h, KOR_MAC_TRAIT_TEST_MODES_SIDEBAND_TWO_PORTS);
}

bool _IsCopperLanePhy10G(uint32_t phyId) { return (phyId & kCopperPhyMask) == kCopperPhy10G; }

bool _IsCopperLanePhyGigabit(uint32_t phyId) {
    for (const auto& range : kGigabitPhyRanges) {
        if (phyId >= range[0] && phyId <= range[1]) {
            return true;
        }
    }
    return false;
}

bool _IsCopperLanePhy(uint32_t phyId) { return _IsCopperLanePhy10G(phyId) || _IsCopperLanePhyGigabit(phyId); }

// The stop of the devices with the port-2 test bits.
KOR_STATUS _TestBitsStop(BRUN_ADAPTER_NODE* node) {
    const KOR_STATUS status = _IeeeHestmoorDisableTestBits(node);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kDebug, "Failed to disable test bits for Hestmoor\n");
    }
    return status;
}

}  // namespace

// Finds the PHY by reading its id register at both possible bus addresses. A read counts only if
// it succeeded and returned the expected id; if both match, the first address wins. When neither
// does, the result is KOR_NOT_IMPLEMENTED and the caller's address is left untouched.
KOR_STATUS _IeeeInPhiGetPhyAddress(BRUN_ADAPTER_NODE* node, uint8_t* address) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t first = 0;
    uint16_t second = 0;
    const bool firstRead =
        KorReadI2CCombined(h, IEEE_SERIAL_PHY_I2C_ADDRESS_FIRST, &first, kSerialRegId) == KOR_SUCCESS;
    const bool secondRead =
        KorReadI2CCombined(h, IEEE_SERIAL_PHY_I2C_ADDRESS_SECOND, &second, kSerialRegId) == KOR_SUCCESS;
    if (firstRead && first == IEEE_SERIAL_PHY_ID) {
        *address = IEEE_SERIAL_PHY_I2C_ADDRESS_FIRST;
    } else if (secondRead && second == IEEE_SERIAL_PHY_ID) {
        *address = IEEE_SERIAL_PHY_I2C_ADDRESS_SECOND;
    } else {
        return KOR_NOT_IMPLEMENTED;
    }
    return KOR_SUCCESS;
}

// Relies on record->PhyI2cAddress, which _IeeeSerialLaneSetup fills in when it chooses this
// routine; the bus is not probed again here.
KOR_STATUS _IeeeInPhiSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    const SerialMode* mode = nullptr;
    for (const SerialMode& m : kSerialModes) {
        if (m.mode == testMode) {
            mode = &m;
        }
    }
    // Leaves before the debug mode is changed, so an unlisted mode has no effect on the PHY.
    if (mode == nullptr) {
        return KOR_SUCCESS;
    }
    (void)_IeeeSetPhyDebugMode(h, false);
    KOR_STATUS status = KOR_SUCCESS;
    // The order is head, mode, tail. Mode 57 makes 4 + 7 + 3 = 14 writes and, with the wait after
    // each, takes at least 70 ms; mode 59 makes 9 and takes at least 45 ms.
    const struct {
        const SerialWrite* writes;
        uint32_t count;
    } parts[] = {{kSerialHead, sizeof(kSerialHead) / sizeof(kSerialHead[0])},
                 {mode->writes, mode->count},
                 {kSerialTail, sizeof(kSerialTail) / sizeof(kSerialTail[0])}};
    for (const auto& part : parts) {
        for (uint32_t i = 0; i < part.count; i++) {
            // The call takes the value before the register, the reverse of the order in
            // SerialWrite.
            status = KorWriteI2CCombined(h, record->PhyI2cAddress, part.writes[i].value, part.writes[i].reg);
            KorDelayMilliseconds(kSerialWriteWaitMs);
        }
    }
    return status;
}

// Gets no record, so it looks the address up again. If no PHY answers, it returns that status
// before the debug mode has been touched, and there is nothing to hand back.
KOR_STATUS _IeeeInPhiStopTest(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    uint8_t address = 0;
    const KOR_STATUS found = _IeeeInPhiGetPhyAddress(node, &address);
    if (found != KOR_SUCCESS) {
        KorDebugPrint(kDebug, "Failed to get PHI PHY address\n");
        return found;
    }
    // The write runs under the PHY interface the debug mode holds.
    (void)_IeeeSetPhyDebugMode(h, false);
    const KOR_STATUS written = KorWriteI2CCombined(h, address, kSerialReloadKey, kSerialRegReload);
    // The wait comes before the hand-back, so the PHY has its 50 ms while the driver still holds
    // it. After a failed write there is nothing to wait for.
    if (written == KOR_SUCCESS) {
        KorDelayMilliseconds(kSerialStopWaitMs);
    }
    // The firmware gets the PHY back even when the write failed.
    (void)_IeeeSetPhyDebugMode(h, true);
    // Tested only after the hand-back, so both outcomes pass through it. The bus error is replaced
    // by one hardware status for the caller.
    if (written != KOR_SUCCESS) {
        KorDebugPrint(kDebug, "Failed to write to PHI PHY\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    return KOR_SUCCESS;
}

// Takes the PHY and does not give it back, since the pattern has to keep running after the return.
// _IeeeSerialLaneAfterStop clears the pattern and returns the PHY.
KOR_STATUS _IeeeHestmoorMorvitSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    const Sideband s = _FirstPlatform(h);
    (void)_IeeeSetPhyDebugMode(h, false);
    // Only the KR interface has its link control rewritten. The lane override is set again after
    // each of the two link values.
    if (record->InterfaceType == IEEE_INTERFACE_KR) {
        _Put(s, kRegLinkControl, kLinkKrFirst);
        _Change(s, kRegLaneControl, 0, kLaneOverride);
        _Put(s, kRegLinkControl, kLinkKrSecond);
        _Change(s, kRegLaneControl, 0, kLaneOverride);
    }
    _ClearPatterns(s, kPatternClear);
    uint32_t select = 0;
    // The call does the writes itself; a true result only ends the chain, so the branch has no
    // body.
    if (_WordPattern(s, testMode)) {
    } else if (testMode == kModeTestSignal) {
        // These two writes zero the whole registers, beyond the masked bits _ClearPatterns
        // cleared. The signal is selected next and switched on last.
        _Put(s, kRegTestSignal, 0);
        _Put(s, kRegTestSelect, 0);
        _Change(s, kRegTestSelect, 0, kTestSelectSignal);
        _Change(s, kRegTestSignal, 0, kTestSignalOn);
    } else if (_IsPrbs(testMode, &select)) {
        _Change(s, kRegPmdControl, 0, kPmdTest);
        _Put(s, kRegPrbsControl, kPrbsSetting);
        // Replaces the whole select field, so an earlier value can't mix with the new one: a
        // leftover 3 would otherwise turn mode 60's 1 into 3. The enable bit follows in a separate
        // write.
        _Change(s, kRegPatternControl, kPrbsSelectMask, select);
        _Change(s, kRegPatternControl, 0, kPrbsOn);
    }
    // Runs for every mode, after the pattern registers are set up.
    _Change(s, kRegLaneControl, 0, kLaneApply);
    return KOR_SUCCESS;
}

// Unlike the one-port set-up it ignores the interface type: link control gets the same value each
// time and the lane override is set once. The PHY stays taken until _IeeeSerialLaneAfterStop.
KOR_STATUS _IeeeGlenvardMorvit73SetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record) {
    (void)record;
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    const Sideband s = _SecondPlatform(h);
    (void)_IeeeSetPhyDebugMode(h, false);
    _Put(s, kRegLinkControl, kLinkSecondPlatform);
    _Change(s, kRegLaneControl, 0, kLaneOverride);
    _ClearPatterns(s, kPatternClear);
    uint32_t select = 0;
    if (_WordPattern(s, testMode)) {
    } else if (testMode == kModeTestSignal) {
        _Change(s, kRegTestSignal, kTestSignalOn, 0);
        _Put(s, kRegTestSelect, kTestSelectSignal);
        _Change(s, kRegTestSignal, 0, kTestSignalOn);
    } else if (_IsPrbs(testMode, &select)) {
        _Change(s, kRegPatternControl, kPrbsSelectMask, 0);
        // Mode 59 has select 0, which the clearing write above has already set; modes 60 and 62
        // need the second write.
        if (select != 0) {
            _Change(s, kRegPatternControl, kPrbsSelectMask, select);
        }
        _Change(s, kRegPatternControl, 0, kPrbsOn);
        _Change(s, kRegTestSignal, kTestSignalOn, 0);
    }
    (void)_IeeeSetPhyDebugMode(h, false);
    return KOR_SUCCESS;
}

KOR_STATUS _IeeeHestmoorSidebandSetupTest(KOR_ADAPTER_HANDLE handle, uint32_t testMode) {
    const Sideband s = {handle, kPort2, kLowBank};
    (void)KorWriteSbQrhbRegister(handle, kRegTestEnable, s.port, 1);
    // Sends the offsets as they stand, without _At. Only the port of s matters in this routine,
    // not its bank.
    const auto put = [&](uint32_t reg, uint32_t value) { (void)KorWriteSbQrhbRegister(handle, reg, s.port, value); };
    for (const Port2Mode& m : kPort2Modes) {
        if (m.mode == testMode) {
            put(kRegTestMode, m.testMode);
            if (m.words) {
                put(kRegTestWordLow, m.wordLow);
                put(kRegTestWordHigh, m.wordHigh);
            }
            // The run values follow the mode and its words, so the test is fully described before
            // it starts.
            put(kRegTestControl, kTestControlRun);
            put(kRegTestPattern, kTestPatternRun);
        }
    }
    if (testMode == kModePrbsSecond) {
        put(kRegTestMode, kTestModeWords);
        for (uint32_t step : kPort2Mode60Steps) {
            put(kRegTestPattern, step);
        }
        put(kRegTestControl, kTestControlRun);
        // Writes the last step, 0xF003F0AA, once more now that the control register holds the run
        // value.
        put(kRegTestPattern, kPort2Mode60Steps[sizeof(kPort2Mode60Steps) / sizeof(kPort2Mode60Steps[0]) - 1]);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _IeeeHestmoorDisableTestBits(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    // The order matters: the enable goes off first, then pattern, control and mode are zeroed, and
    // at the end the strobe bits are raised and dropped again in the control register. The table
    // is walked from top to bottom.
    const uint32_t steps[][2] = {{kRegTestEnable, 0},
                                 {kRegTestPattern, 0},
                                 {kRegTestControl, 0},
                                 {kRegTestMode, 0},
                                 {kRegTestControl, kTestControlStrobe},
                                 {kRegTestControl, 0}};
    for (const auto& step : steps) {
        (void)KorWriteSbQrhbRegister(h, step[0], kPort2, step[1]);
    }
    return KOR_SUCCESS;
}

// Chooses the set-up routine but doesn't run it. The order of the tests is the priority: an
// external serial PHY that answers on the bus wins over the PHY id, and the id wins over the
// on-chip PHY. False means that *setup is null, either because the trait is missing or because
// nothing matched.
bool _IeeeSerialLaneSetup(BRUN_ADAPTER_NODE* node, IEEE_TEST_RECORD* record, IEEE_SETUP_ROUTINE* setup) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    *setup = nullptr;
    if (!_Trait(h, KOR_MAC_TRAIT_TEST_MODES_SERIAL_LANES)) {
        return false;
    }
    // Starts at 0, an id that matches neither copper test.
    uint32_t phyId = 0;
    (void)KorGetPhyId(h, &phyId);
    uint8_t address = 0;
    if (_IeeeInPhiGetPhyAddress(node, &address) == KOR_SUCCESS) {
        record->PhyI2cAddress = address;
        KorDebugPrint(kDebug, "Entering _IeeeInPhiSetupTest\n");
        *setup = _IeeeInPhiSetupTest;
    } else if (_IsCopperLanePhy10G(phyId)) {
        KorDebugPrint(kDebug, "Entering _IeeeParvoxSetupTest\n");
        *setup = _Ieee10GigabitSetupTest;
    } else if (_IsCopperLanePhyGigabit(phyId)) {
        KorDebugPrint(kDebug, "Entering _IeeeTremixSetupTest\n");
        *setup = _IeeeGigabitSetupTest;
    } else if (_Trait(h, KOR_MAC_TRAIT_TEST_MODES_SIDEBAND_ONE_PORT)) {
        KorDebugPrint(kDebug, "Entering _IeeeHestmoorMorvitSetupTest\n");
        *setup = _IeeeHestmoorMorvitSetupTest;
    } else if (_Trait(h, KOR_MAC_TRAIT_TEST_MODES_SIDEBAND_TWO_PORTS)) {
        KorDebugPrint(kDebug, "Entering _IeeeGlenvardMorvit73SetupTest\n");
        *setup = _IeeeGlenvardMorvit73SetupTest;
    }
    return *setup != nullptr;
}

// Returns the routine without running it. Null means there is none to run: the family facts or
// vendor ids were not available, or nothing matched. An on-chip PHY that falls through to null is
// still cleared by _IeeeSerialLaneAfterStop.
IEEE_STOP_ROUTINE _IeeeSerialLaneStop(BRUN_ADAPTER_NODE* node, uint32_t moduleId) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    const KOR_FAMILY_FACTS* facts = _Facts(moduleId);
    KOR_VENDOR_INFORMATION ids = {};
    if (facts == nullptr || KorGetVendorInformation(h, &ids) != KOR_SUCCESS) {
        return nullptr;
    }
    // The device lists come before the bus probe, so a listed device gets its routine without any
    // I2C read. An id in both lists gets the test-bit stop.
    if (KorIsDeviceIdListed(facts->TestBitsStopDeviceIds, facts->TestBitsStopDeviceIdCount, ids.DeviceId)) {
        return _TestBitsStop;
    }
    if (KorIsDeviceIdListed(facts->SerialPhyStopDeviceIds, facts->SerialPhyStopDeviceIdCount, ids.DeviceId)) {
        return _IeeeInPhiStopTest;
    }
    // Any other adapter whose set-up found the external serial PHY gets that PHY's stop too:
    // without it the PHY would keep sending the pattern after the stop.
    uint8_t address = 0;
    if (_Trait(h, KOR_MAC_TRAIT_TEST_MODES_SERIAL_LANES) && _IeeeInPhiGetPhyAddress(node, &address) == KOR_SUCCESS) {
        return _IeeeInPhiStopTest;
    }
    return nullptr;
}

void _IeeeSerialLaneAfterStop(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    uint32_t phyId = 0;
    (void)KorGetPhyId(h, &phyId);
    // Copper PHYs are left out because _IeeeSerialLaneSetup gives them to the family routines
    // before it considers the on-chip PHY, so the on-chip set-ups never ran for them. The patterns
    // are cleared first and the PHY handed back after that.
    if (_Trait(h, KOR_MAC_TRAIT_TEST_MODES_SERIAL_LANES) && _HasOnChipLanePhy(h) && !_IsCopperLanePhy(phyId)) {
        (void)_MorvitStop(node);
        (void)_IeeeSetPhyDebugMode(h, true);
    }
}
