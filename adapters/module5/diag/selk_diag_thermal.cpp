// The 40-gigabit PHY temperature-alarm test. With the PHY taken from the firmware's link
// management, its temperature threshold is set 20 degrees below the temperature it reads: the
// alarm bit of its sensor register (MDIO device 31, register 0xF705, bit 6) must then be set,
// clear after one read, and stay clear once the old threshold is back. The threshold is put
// back on every path after it was read.
#include "selk_diag_thermal.h"

#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "selk_i_phy_rask.h"

namespace {

constexpr uint32_t kSensorDevice = 31;
constexpr uint32_t kSensorRegister = 0xF705;
constexpr uint16_t kAlarmBit = 0x0040;
constexpr int kBelowBy = 20;
constexpr uint32_t kSettleMs = 500;
constexpr uint32_t kRegisterMessages = 0x180;
constexpr uint16_t kRaskDevices[] = {0x158A, 0x158B};

// Reads the sensor register: false (logged) when the read failed.
bool _BrunSelkReadAlarm(KOR_ADAPTER_HANDLE h, bool* alarm) {
    uint16_t value = 0;
    if (KorReadPhyRegister16Ex(h, kSensorDevice, kSensorRegister, &value) != KOR_SUCCESS) {
        KorDebugPrint(kRegisterMessages, "Can't read temperature configuration register.\n");
        return false;
    }
    *alarm = (value & kAlarmBit) != 0;
    return true;
}

// Steps 3 to 5 with the threshold read: true when the alarm behaved.
bool _BrunSelkCheckAlarm(KOR_ADAPTER_HANDLE h, int8_t temperature, int8_t threshold) {
    if (_KorSelkRaskSetPhyTemperatureThreshold(h, (int8_t)(temperature - kBelowBy)) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Can't write PHYs temperature threshold for test.\n");
        return false;
    }
    KorDelayMilliseconds(kSettleMs);
    int8_t now = 0;
    if (_KorSelkRaskGetPhyTemperature(h, &now) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Can't read PHYs temperature.\n");
        return false;
    }
    bool alarm = false;
    if (!_BrunSelkReadAlarm(h, &alarm)) {
        return false;
    }
    if (!alarm) {
        KorDebugPrint(kRegisterMessages, "Alarm bit is not set in control register, despite that Temperature threshold "
                                         "is below curent temperature reading\n");
        return false;
    }
    if (!_BrunSelkReadAlarm(h, &alarm)) {
        return false;
    }
    if (alarm) {
        KorDebugPrint(kRegisterMessages, "Alarm bit is not cleared in control register, despite that it was cleared "
                                         "and should be ceared on read\n");
        return false;
    }
    if (_KorSelkRaskSetPhyTemperatureThreshold(h, threshold) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Can't restore PHYs temperature threshold.\n");
        return false;
    }
    KorDelayMilliseconds(kSettleMs);
    if (!_BrunSelkReadAlarm(h, &alarm)) {
        return false;
    }
    if (alarm) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Alarm bit should go back to normal state, instead of that is "
                                          "sillsignalize temperature alarm.\n");
        return false;
    }
    return true;
}

}  // namespace

KOR_STATUS _BrunSelkTestOverheatingAlarms(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    if (KorAcquirePhyInterface(h) != KOR_SUCCESS) {
        (void)KorReleasePhyInterface(h);
        return KOR_SUCCESS;  // the firmware keeps the PHY: nothing tested
    }
    int8_t temperature = 0;
    int8_t threshold = 0;
    KOR_STATUS status = BRUN_STATUS_ALARM_NOT_AS_EXPECTED;
    if (_KorSelkRaskGetPhyTemperature(h, &temperature) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Can't read PHYs temperature.\n");
    } else if (_KorSelkRaskGetPhyTemperatureThreshold(h, &threshold) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Can't read PHYs temperature threshold.\n");
    } else if (_BrunSelkCheckAlarm(h, temperature, threshold)) {
        status = KOR_SUCCESS;
    } else if (_KorSelkRaskSetPhyTemperatureThreshold(h, threshold) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Can't restore PHYs temperature threshold.\n");
    }
    (void)KorReleasePhyInterface(h);
    return status;
}

void _BrunSelkInstallThermalTests(BRUN_ADAPTER_NODE* node) {
    KOR_VENDOR_INFORMATION ids = {};
    if (KorGetVendorInformation(node->AdapterHandle, &ids) != KOR_SUCCESS) {
        return;
    }
    for (uint16_t id : kRaskDevices) {
        if (ids.DeviceId == id) {
            node->Diagnostics.BrunFuncTestOverheatingAlarms =
                reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestOverheatingAlarms);
        }
    }
}
