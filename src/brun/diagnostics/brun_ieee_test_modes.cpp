// The PHY compliance test modes' framework: the runners, the set-up and stop dispatch by
// adapter family, the frame transmitter, the generic link set-up by mode and the MMD writes.
#include "brun_ieee_test_modes.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "brun_ieee_test_modes_10g40g.h"
#include "brun_ieee_test_modes_sideband.h"
#include "brun_packet_builder.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;

// The families by module id.
constexpr uint32_t kModuleGigabit = 0;
constexpr uint32_t kModule10Gigabit = 3;
constexpr uint32_t kModule40Gigabit = 5;

constexpr uint32_t kRunPollUs = 1;
constexpr uint32_t kTransmitWaitUs = 100;
constexpr uint32_t kTransmitTries = 20;
constexpr uint32_t kFinalPollMs = 1;
constexpr uint32_t kLinkSettleMs = 250;
constexpr uint32_t kMmdStepMs = 10;
constexpr uint32_t kRegMmdControl = 13;
constexpr uint32_t kRegMmdData = 14;
constexpr uint16_t kMmdFunctionData = 0x4000;
constexpr uint32_t kRebuildPattern = 1;
constexpr uint32_t kRegControl = 0;
constexpr uint16_t kControlAutoNeg = 0x1000;
constexpr uint16_t kControlRestartAutoNeg = 0x0200;

// Speed/duplex flags of the link settings.
constexpr uint32_t kSpeed10Half = 1;
constexpr uint32_t kSpeed10Full = 2;
constexpr uint32_t kSpeed100Half = 4;
constexpr uint32_t kSpeed100Full = 8;
constexpr uint32_t kSpeed1000Full = 32;
constexpr uint32_t kSpeed10GFull = 128;

// The record by mode: one row per mode 1-14, then the row of modes 15-19.
struct ModeRow {
    uint32_t speed;
    uint32_t packetSize;
    uint32_t typeHigh;
    uint32_t typeLow;
    int32_t control[4];  // A-D; all IEEE_PHY_CONTROL_LEAVE: unchanged
    uint32_t autoNeg;
    uint32_t action;
};
constexpr int32_t S = IEEE_PHY_CONTROL_SET;
constexpr int32_t C = IEEE_PHY_CONTROL_CLEAR;
constexpr ModeRow kModeRows[] = {
    {kSpeed10Half, 1500, 0, 6, {S, C, C, C}, 1, 3},  {kSpeed10Half, 512, 1, 1, {S, C, C, C}, 1, 3},
    {kSpeed10Half, 1500, 0, 5, {S, C, C, C}, 1, 3},  {kSpeed10Half, 0, 0, 0, {S, C, C, C}, 1, 2},
    {kSpeed10Half, 1500, 0, 1, {S, C, C, C}, 1, 3},  {kSpeed10Half, 0, 0, 0, {C, C, C, C}, 1, 4},
    {kSpeed10Half, 1500, 1, 1, {C, C, C, C}, 1, 3},  {kSpeed10Half, 0, 0, 0, {C, C, C, C}, 2, 1},
    {kSpeed10Half, 1500, 0, 11, {S, C, C, C}, 1, 3}, {kSpeed100Full, 512, 0, 10, {S, S, S, C}, 0, 3},
    {kSpeed100Full, 0, 0, 0, {S, S, S, C}, 0, 2},    {kSpeed100Full, 64, 0, 0, {S, S, C, S}, 0, 3},
    {kSpeed100Full, 0, 0, 0, {S, C, C, C}, 0, 2},    {kSpeed100Full, 0, 0, 0, {C, C, C, C}, 0, 4},
    {kSpeed1000Full, 0, 0, 0, {0, 0, 0, 0}, 0, 0},
};
static_assert(sizeof(kModeRows) / sizeof(kModeRows[0]) == IEEE_MODE_NORMAL_1000);

void _WaitForStop(volatile int32_t* stop, bool microseconds) {
    while (*stop != 1) {
        if (microseconds) {
            KorDelayMicroseconds(kRunPollUs);
        } else {
            KorDelayMilliseconds(kFinalPollMs);
        }
    }
}

// The record's frames until the stop flag: the status of the last transmission.
KOR_STATUS _TransmitFrames(BRUN_ADAPTER_NODE* node, IEEE_TEST_RECORD* record, volatile int32_t* stop) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    (void)KorSetTransmitUnit(h, 1);
    // The builder may write a whole frame whatever the size asked: the buffer holds one.
    uint8_t* frame = (uint8_t*)KOR_ALLOCATE(BRUN_MAX_FRAME);
    if (frame == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const uint32_t size = record->PacketSize < BRUN_MAX_FRAME ? record->PacketSize : BRUN_MAX_FRAME;
    record->PacketSize = _BrunBuildTypedPacket(node, nullptr, record->PacketTypeHigh, record->PacketTypeLow, size,
                                               record->Payload, record->PayloadLength, frame);
    KOR_STATUS status = KOR_SUCCESS;
    do {
        KorDelayMicroseconds(kTransmitWaitUs);
        for (uint32_t i = 0; i < kTransmitTries; i++) {
            uint32_t sent = 0;
            status = KorTransmitData(h, frame, record->PacketSize, &sent);
            if (status == KOR_SUCCESS) {
                break;
            }
            KorDelayMicroseconds(kTransmitWaitUs);
        }
        if (status == KOR_SUCCESS && record->PacketTypeLow == kRebuildPattern) {
            record->PacketSize = _BrunBuildTypedPacket(node, nullptr, record->PacketTypeHigh, kRebuildPattern, size,
                                                       record->Payload, record->PayloadLength, frame);
        }
    } while (*stop != 1);
    KOR_FREE(frame);
    return status;
}

}  // namespace

KOR_STATUS IeeeTransmitReceive(BRUN_ADAPTER_NODE* node, IEEE_TEST_RECORD* record, volatile int32_t* stop) {
    KorDebugPrint(kDebug, "Entering IeeeTransmitReceive\n");
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    KOR_STATUS status = KOR_SUCCESS;
    switch (record->Action) {
    case IEEE_ACTION_TRANSMIT_FRAMES: status = _TransmitFrames(node, record, stop); break;
    case IEEE_ACTION_TRANSMIT_UNIT: status = KorSetTransmitUnit(h, 1); break;
    case IEEE_ACTION_RECEIVE_UNIT: status = KorSetReceiveUnit(h, 1); break;
    default: break;
    }
    _WaitForStop(stop, false);
    return status;
}

KOR_STATUS GenericSetupIeeeTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    if (testMode >= IEEE_MODE_FIRST_10 && testMode <= IEEE_MODE_LAST_1000) {
        const ModeRow& row = kModeRows[(testMode < IEEE_MODE_NORMAL_1000 ? testMode : IEEE_MODE_NORMAL_1000) - 1];
        record->LinkSpeedDuplex = row.speed;
        record->PacketSize = row.packetSize;
        record->PacketTypeHigh = row.typeHigh;
        record->PacketTypeLow = row.typeLow;
        if (row.control[0] != IEEE_PHY_CONTROL_LEAVE) {
            record->PhyControlA = row.control[0];
            record->PhyControlB = row.control[1];
            record->PhyControlC = row.control[2];
            record->PhyControlD = row.control[3];
        }
        record->AutoNegMode = row.autoNeg;
        record->Action = row.action;
    } else {
        record->PhyControlA = record->PhyControlB = record->PhyControlC = record->PhyControlD = C;
        record->Action = IEEE_ACTION_NONE;
    }
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    (void)KorGetLinkSettings(h, &settings);
    switch (record->LinkSpeedDuplex) {
    case kSpeed10Half:
    case kSpeed10Full:
    case kSpeed100Half:
    case kSpeed100Full:
        settings.Word1 = 0;  // autonegotiation
        settings.Word2 = settings.Word4 = record->LinkSpeedDuplex;
        break;
    case kSpeed1000Full:
    case kSpeed10GFull:
        settings.Word1 = 1;
        settings.Word2 = settings.Word4 = record->LinkSpeedDuplex;
        break;
    default: break;
    }
    uint16_t control = 0;
    (void)KorReadPhyRegister16(h, kRegControl, &control);
    (void)KorResetLink(h, &settings, nullptr);
    KorDelayMilliseconds(kLinkSettleMs);
    (void)KorReadPhyRegister16(h, kRegControl, &control);
    KorDebugPrint(kDebug, "GenericSetupIeeeTest exit status is %x!\n", 0u);
    return KOR_SUCCESS;
}

KOR_STATUS _IeeeWriteMmdRegister(BRUN_ADAPTER_NODE* node, uint32_t device, uint16_t reg, uint16_t value) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    (void)KorWritePhyRegister16(h, kRegMmdControl, (uint16_t)device);
    KorDelayMilliseconds(kMmdStepMs);
    (void)KorWritePhyRegister16(h, kRegMmdData, reg);
    KorDelayMilliseconds(kMmdStepMs);
    (void)KorWritePhyRegister16(h, kRegMmdControl, (uint16_t)(device | kMmdFunctionData));
    KorDelayMilliseconds(kMmdStepMs);
    const KOR_STATUS status = KorWritePhyRegister16(h, kRegMmdData, value);
    KorDelayMilliseconds(kMmdStepMs);
    return status;
}

KOR_STATUS IeeeStopTest(BRUN_ADAPTER_NODE* node) {
    KorDebugPrint(kDebug, "Entering %s\n", "IeeeStopTest");
    if (node == nullptr) {
        KorDebugPrint(kDebug, "Error: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    if (!KorIsAdapterHandleValid(h)) {
        KorDebugPrint(kDebug, "Error: Invalid handle\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION location = {};
    if (KorGetAdapterLocation(h, &location) != KOR_SUCCESS) {
        KorDebugPrint(kDebug, "Failed to read adapter's location\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    const uint32_t module = KorGetDeviceModuleId(&location);
    const IEEE_STOP_ROUTINE serialLaneStop = _IeeeSerialLaneStop(node, module);
    if (serialLaneStop != nullptr) {
        const KOR_STATUS stopped = serialLaneStop(node);
        _IeeeSerialLaneAfterStop(node);
        return stopped;
    }
    KOR_STATUS status = KOR_NOT_IMPLEMENTED;
    switch (module) {
    case kModuleGigabit: return _IeeeGigabitStopTest(node);
    case kModule10Gigabit: status = _Ieee10GigabitStopTest(node); break;
    case kModule40Gigabit: status = _Ieee40GigabitStopTest(node); break;
    default: return KOR_NOT_IMPLEMENTED;
    }
    _IeeeSerialLaneAfterStop(node);
    return status;
}

KOR_STATUS IeeeSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record) {
    KorDebugPrint(kDebug, "Entering IeeeSetupTest\n");
    if (node == nullptr || record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    KOR_DEVICE_LOCATION location = {};
    const KOR_STATUS located = KorGetAdapterLocation(h, &location);
    const uint32_t module = KorGetDeviceModuleId(&location);
    if (testMode == IEEE_MODE_STOP) {
        (void)IeeeStopTest(node);
        return located;
    }
    IEEE_SETUP_ROUTINE serialLaneSetup = nullptr;
    if (_IeeeSerialLaneSetup(node, record, &serialLaneSetup)) {
        return serialLaneSetup(node, testMode, record);
    }
    switch (module) {
    case kModuleGigabit: return _IeeeGigabitSetupTest(node, testMode, record);
    case kModule10Gigabit: return _Ieee10GigabitSetupTest(node, testMode, record);
    case kModule40Gigabit: return _Ieee40GigabitSetupTest(node, testMode, record);
    default: return KOR_NOT_IMPLEMENTED;
    }
}

namespace {

// What the runners give back after the stop: the adapter's link settings (the set-up forces
// the link of the mode) and the PHY's control register.
struct SavedLink {
    KOR_LINK_SETTINGS settings;
    bool haveSettings;
    uint16_t control;
    bool haveControl;
};

void _SaveLink(KOR_ADAPTER_HANDLE h, SavedLink* saved) {
    memset(saved, 0, sizeof(*saved));
    saved->settings.Size = sizeof(saved->settings);
    saved->haveSettings = KorGetLinkSettings(h, &saved->settings) == KOR_SUCCESS;
    saved->haveControl = KorReadPhyRegister16(h, kRegControl, &saved->control) == KOR_SUCCESS;
}

void _RestoreLink(KOR_ADAPTER_HANDLE h, SavedLink* saved) {
    if (saved->haveControl) {
        const uint16_t restart = (saved->control & kControlAutoNeg) != 0 ? kControlRestartAutoNeg : 0;
        (void)KorWritePhyRegister16(h, kRegControl, (uint16_t)(saved->control | restart));
    }
    if (saved->haveSettings) {
        (void)KorResetLink(h, &saved->settings, nullptr);
    }
}

// The runners' frame: the saved link, the set-up, the wait for the stop flag, the stop and the
// link given back. `transmit`: statistics reset and the transmitter run (IeeeRunTest), and the
// stop flag awaited even after a failed set-up.
KOR_STATUS _Run(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record, volatile int32_t* stop,
                bool transmit) {
    if (node == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    SavedLink saved;
    _SaveLink(h, &saved);
    if (transmit) {
        (void)BrunResetStatistics(node);
    }
    const bool setUp = IeeeSetupTest(node, testMode, record) == KOR_SUCCESS;
    if (setUp && transmit) {
        (void)IeeeTransmitReceive(node, record, stop);
    }
    if (setUp || transmit) {
        _WaitForStop(stop, true);
    }
    const KOR_STATUS status = IeeeStopTest(node);
    _RestoreLink(h, &saved);
    return status;
}

}  // namespace

KOR_STATUS IeeeRunTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, volatile int32_t* stop) {
    IEEE_TEST_RECORD record;
    memset(&record, 0, sizeof(record));
    return _Run(node, testMode, &record, stop, true);
}

KOR_STATUS IeeeRunTestEx(BRUN_ADAPTER_NODE* node, uint32_t testMode, uint32_t word1, uint32_t word2,
                         volatile int32_t* stop) {
    IEEE_TEST_RECORD record;
    memset(&record, 0, sizeof(record));
    record.PatternWord1 = word1;
    record.PatternWord2 = word2;
    return _Run(node, testMode, &record, stop, false);
}
