// The gigabit PHY power-down, link-disconnect and overheating-alarm tests.
#include "tremix_diag_phy.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_registers.h"
#include "private/tremix_i_thermal.h"
#include "tremix_i.h"

namespace {

// PHY registers and bits.
constexpr uint32_t kPhyControl = 0;
constexpr uint16_t kPhyControlSoftReset = 0x8000;
constexpr uint32_t kPhyIdentifier1 = 2;
constexpr uint16_t kPhyIdentifierExpected = 0x0141;
constexpr uint32_t kPhySpecificControl = 16;
constexpr uint16_t kPhyEnergyDetectMask = 0x0300;  // bits 9:8
constexpr uint32_t kPhySpecificStatus = 17;
constexpr uint16_t kPhyLinkDisconnect = 0x0010;  // bit 4
// The device control bit that powers the PHY down.
constexpr uint32_t kCtrlPhyPowerDown = 1u << 24;

constexpr uint32_t kPowerSettleMs = 500;
constexpr uint32_t kSoftResetSettleMs = 10000;
constexpr uint32_t kDisconnectSettleMs = 2000;
constexpr uint32_t kDisconnectPolls = 30;
constexpr uint32_t kDisconnectPollMs = 500;

// Thermal set-up: the thresholds (low byte), hysteresis (bits 23:16) and top bytes written.
constexpr uint32_t kThresholdAlarm1 = 0x030A006E;  // 110
constexpr uint32_t kThresholdAlarm2 = 0x100A0073;  // 115
constexpr uint32_t kThresholdAlarm3 = 0x800A0078;  // 120
constexpr uint32_t kOverrideEnable = 1u << 31;
constexpr uint32_t kTemperatureMask = 0x1FF;
constexpr uint32_t kStatusAlarm1 = 1u << 30;
constexpr uint32_t kStatusAlarm2 = 1u << 1;
constexpr uint32_t kStatusAlarm3 = 1u << 0;
constexpr int16_t kOverheatedAbove = 90;
constexpr uint32_t kOverrideOffSettleMs = 10;
constexpr uint32_t kSweepStartSettleMs = 500;
constexpr uint32_t kReadingSettleMs = 50;

bool _BrunTremixIsPhyType8(KOR_ADAPTER_HANDLE handle) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    return context != nullptr && context->Hw.phy.type == GEMLO_PHY_YQB;
}

KOR_STATUS _BrunTremixPhySoftReset(KOR_ADAPTER_HANDLE handle) {
    uint16_t control = 0;
    (void)KorReadPhyRegister16(handle, kPhyControl, &control);
    return KorWritePhyRegister16(handle, kPhyControl, (uint16_t)(control | kPhyControlSoftReset));
}

void _BrunTremixSetEnergyDetect(KOR_ADAPTER_HANDLE handle, bool on) {
    uint16_t value = 0;
    (void)KorReadPhyRegister16(handle, kPhySpecificControl, &value);
    value = on ? (uint16_t)(value | kPhyEnergyDetectMask) : (uint16_t)(value & ~kPhyEnergyDetectMask);
    (void)KorWritePhyRegister16(handle, kPhySpecificControl, value);
}

// One reading of the sweep, compared as one record: the temperature and the three alarms.
struct AlarmState {
    int16_t Temperature;
    uint8_t Alarm1;
    uint8_t Alarm2;
    uint8_t Alarm3;
    bool SameAlarms(const AlarmState& o) const {
        return Alarm1 == o.Alarm1 && Alarm2 == o.Alarm2 && Alarm3 == o.Alarm3;
    }
    bool operator==(const AlarmState& o) const { return Temperature == o.Temperature && SameAlarms(o); }
};
constexpr uint32_t kStates = 7;
constexpr uint32_t kLastRisingState = 3;

const char* _BrunTremixAlarmText(uint8_t alarm) { return alarm != 0 ? " TRUE " : "FALSE "; }

// Turns the temperature override off again (every way out once the semaphore was first taken).
void _BrunTremixOverrideOff(gemlo_hw* hw, KOR_ADAPTER_HANDLE handle) {
    if (gemlo_get_hw_semaphore_generic(hw) != GEMLO_STATUS_SUCCESS) {
        return;
    }
    uint32_t value = 0;
    (void)KorReadMacRegister32(handle, KOR_TREMIX_REG_THERMAL_OVERRIDE, &value);
    (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_THERMAL_OVERRIDE, value & ~kOverrideEnable);
    gemlo_put_hw_semaphore_generic(hw);
}

// The sweep from the start temperature t (steps 4 to 6); the semaphore is not held.
KOR_STATUS _BrunTremixSweep(gemlo_hw* hw, KOR_ADAPTER_HANDLE handle, int16_t t) {
    const AlarmState expected[kStates] = {{t, 0, 0, 0},   {111, 1, 0, 0}, {116, 1, 1, 0}, {121, 1, 1, 1},
                                          {109, 1, 1, 0}, {104, 1, 0, 0}, {99, 0, 0, 0}};
    AlarmState current = expected[0];
    AlarmState previous = current;
    previous.Temperature = (int16_t)(t - 1);
    bool first = true;
    uint32_t k = 0;
    for (;;) {
        if (gemlo_get_hw_semaphore_generic(hw) != GEMLO_STATUS_SUCCESS) {
            return BRUN_TREMIX_STATUS_ALARMS_WRONG;
        }
        (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_THERMAL_OVERRIDE,
                                    (uint32_t)(uint16_t)current.Temperature | kOverrideEnable);
        KorDelayMilliseconds(kReadingSettleMs);
        uint32_t status = 0;
        (void)KorReadMacRegister32(handle, KOR_TREMIX_REG_THERMAL_STATUS, &status);
        gemlo_put_hw_semaphore_generic(hw);
        current.Alarm1 = (status & kStatusAlarm1) != 0 ? 1 : 0;
        current.Alarm2 = (status & kStatusAlarm2) != 0 ? 1 : 0;
        current.Alarm3 = (status & kStatusAlarm3) != 0 ? 1 : 0;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Thermal state : %d\t%03d\t%s\t%s\t%s\n", (int)k, (int)current.Temperature,
                      _BrunTremixAlarmText(current.Alarm1), _BrunTremixAlarmText(current.Alarm2),
                      _BrunTremixAlarmText(current.Alarm3));
        if (first || !current.SameAlarms(previous)) {
            first = false;
            if (!(current == expected[k])) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Thermal state %d expected at %d degrees, alarms changed at %d\n",
                              (int)k, (int)expected[k].Temperature, (int)current.Temperature);
                return BRUN_TREMIX_STATUS_ALARMS_WRONG;
            }
            if (++k == kStates) {
                return KOR_SUCCESS;
            }
        }
        previous = current;
        if (k <= kLastRisingState) {
            current.Temperature++;
            if (current.Temperature > expected[k].Temperature) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Thermal state %d missed rising to %d degrees\n", (int)k,
                              (int)expected[k].Temperature);
                return BRUN_TREMIX_STATUS_ALARMS_WRONG;
            }
        } else {
            current.Temperature--;
            if (current.Temperature < expected[k].Temperature) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Thermal state %d missed falling to %d degrees\n", (int)k,
                              (int)expected[k].Temperature);
                return BRUN_TREMIX_STATUS_ALARMS_WRONG;
            }
        }
    }
}

}  // namespace

KOR_STATUS _BrunTremixTestPhyPowerDown(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!_BrunTremixIsPhyType8(handle)) {
        return KOR_NOT_IMPLEMENTED;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting Drevan PHY Powerdown Test\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting the adapter and validating PHY is working...\n");
    (void)KorResetAdapter(handle);
    KorDelayMilliseconds(kPowerSettleMs);
    uint16_t id = 0;
    (void)KorReadPhyRegister16(handle, kPhyIdentifier1, &id);
    if (id != kPhyIdentifierExpected) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "PHY ID Vendor incorrect. Read 0x%04x but expected 0x%04x\n", id,
                      kPhyIdentifierExpected);
        return BRUN_TREMIX_STATUS_PHY_REGISTER_TEST_FAILED;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Phy is working, powering down now via bit 24 in CTRL register...\n");
    uint32_t ctrl = 0;
    (void)KorReadMacRegister32(handle, GEMLO_CTRL, &ctrl);
    (void)KorWriteMacRegister32(handle, GEMLO_CTRL, ctrl | kCtrlPhyPowerDown);
    KorDelayMilliseconds(kPowerSettleMs);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Validating that PHY cannot be accessed by reading vendor ID register 2...\n");
    id = 0;
    (void)KorReadPhyRegister16(handle, kPhyIdentifier1, &id);
    if (id != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "PHY ID Vendor did not return 0 - returned 0x%04x. PHY did not power down\n",
                      id);
        return BRUN_TREMIX_STATUS_PHY_REGISTER_TEST_FAILED;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Vendor ID correctly returned 0. Powering PHY up...\n");
    (void)KorResetAdapter(handle);
    KorDelayMilliseconds(kPowerSettleMs);
    id = 0;
    (void)KorReadPhyRegister16(handle, kPhyIdentifier1, &id);
    if (id == kPhyIdentifierExpected) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Vendor ID correctly returned value. Test passed!\n");
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, "PHY ID Vendor incorrect after power up. Read 0x%04x but expected 0x%04x\n", id,
                  kPhyIdentifierExpected);
    return BRUN_TREMIX_STATUS_PHY_REGISTER_TEST_FAILED;
}

KOR_STATUS _BrunTremixTestLinkDisconnect(BRUN_ADAPTER_NODE* node, uint8_t prepare) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!_BrunTremixIsPhyType8(handle)) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (prepare != 0) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting link disconnect prep. Resetting then checking for link...\n");
        (void)KorResetAdapter(handle);
        if (!BrunWaitForValidLink(node, nullptr, BRUN_DEFAULT_LINK_TIMEOUT_MS)) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Couldnt link. Returning error.\n");
            return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Disabling EDPD bits 9:8 in register 16 then soft resetting...\n");
        _BrunTremixSetEnergyDetect(handle, false);
        (void)_BrunTremixPhySoftReset(handle);
        KorDelayMilliseconds(kSoftResetSettleMs);
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting link disconnect test. Verifying register 0x11.4...\n");
    KorDelayMilliseconds(kDisconnectSettleMs);
    uint16_t status = 0;
    (void)KorReadPhyRegister16(handle, kPhySpecificStatus, &status);
    if ((status & kPhyLinkDisconnect) != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "0x11.4 is still set. No link disconnect verified\n");
        return BRUN_TREMIX_STATUS_PHY_REGISTER_TEST_FAILED;
    }
    _BrunTremixSetEnergyDetect(handle, true);
    (void)_BrunTremixPhySoftReset(handle);
    KorDelayMilliseconds(kDisconnectSettleMs);
    for (uint32_t reading = 0; reading < kDisconnectPolls; reading++) {
        status = 0;
        (void)KorReadPhyRegister16(handle, kPhySpecificStatus, &status);
        if ((status & kPhyLinkDisconnect) != 0) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Link disconnect was validated successfully!\n");
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(kDisconnectPollMs);
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, "0x11.4 is not set. No link disconnect verified\n");
    return BRUN_TREMIX_STATUS_PHY_REGISTER_TEST_FAILED;
}

KOR_STATUS _BrunTremixTestOverheatingAlarms(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering _BrunTremixTestOverheatingAlarms Test\n");
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    if (context == nullptr || gemlo_get_hw_semaphore_generic(&context->Hw) != GEMLO_STATUS_SUCCESS) {
        return BRUN_TREMIX_STATUS_ALARMS_WRONG;
    }
    gemlo_hw* hw = &context->Hw;
    uint32_t value = 0;
    (void)KorReadMacRegister32(handle, KOR_TREMIX_REG_THERMAL_OVERRIDE, &value);
    if ((value & kOverrideEnable) != 0) {
        (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_THERMAL_OVERRIDE, value & ~kOverrideEnable);
        KorDelayMilliseconds(kOverrideOffSettleMs);
    }
    value = 0;
    (void)KorReadMacRegister32(handle, KOR_TREMIX_REG_THERMAL_TEMPERATURE, &value);
    const int16_t t = (int16_t)(value & kTemperatureMask);
    if (t > kOverheatedAbove) {
        gemlo_put_hw_semaphore_generic(hw);
        _BrunTremixOverrideOff(hw, handle);
        KorDebugPrint(BRUN_DEBUG_ERROR, "The adapter reads %d degrees before the test\n", (int)t);
        return BRUN_STATUS_ADAPTER_OVERHEATED;
    }
    (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_THERMAL_THRESHOLD_LOW, kThresholdAlarm1);
    (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_THERMAL_THRESHOLD_MID, kThresholdAlarm2);
    (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_THERMAL_THRESHOLD_HIGH, kThresholdAlarm3);
    (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_THERMAL_OVERRIDE, (uint32_t)t | kOverrideEnable);
    gemlo_put_hw_semaphore_generic(hw);
    KorDelayMilliseconds(kSweepStartSettleMs);
    const KOR_STATUS result = _BrunTremixSweep(hw, handle, t);
    _BrunTremixOverrideOff(hw, handle);
    return result;
}
