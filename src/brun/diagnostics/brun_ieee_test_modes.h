// The PHY compliance test modes: a numbered mode puts the adapter's PHY into one of the
// test signals of its physical layer (10 Mb/s and 100 Mb/s test signals, the four 1000BASE-T
// test modes), keeps it there until the caller's stop flag turns 1, and returns the adapter to
// normal operation. Modes 1-9 are the 10 Mb/s half-duplex signals, 10-14 the 100 Mb/s
// full-duplex ones, 15 normal 1000 Mb/s operation and 16-19 the 1000BASE-T test modes 1-4;
// mode 0 stops. The gigabit family's PHYs are built here; the 10- and 40-gigabit families'
// modes (20-52 10GBASE-T, 53-73 serial-lane patterns) are in brun_ieee_test_modes_10g40g.h.
#pragma once

#include <cstdint>

#include "brun.h"

// ---- The test record ------------------------------------------------------------------------
// Filled with zeros before each test and completed by the set-up routines.
struct IEEE_TEST_RECORD {
    uint32_t LinkSpeedDuplex;  // 1 10 half, 2 10 full, 4 100 half, 8 100 full, 32 1000 full, 128 10G full
    uint32_t PacketSize;       // bytes of the test frame; replaced by the length built
    uint32_t Reserved0;
    uint32_t PacketTypeHigh;
    uint32_t PacketTypeLow;  // 1: the frame is rebuilt after every frame sent
    uint16_t PayloadLength;
    const uint8_t* Payload;
    int32_t PhyControlA;  // IEEE_PHY_CONTROL_*
    int32_t PhyControlB;
    int32_t PhyControlC;
    int32_t PhyControlD;
    uint8_t Reserved1[8];
    uint32_t AutoNegMode;  // IEEE_AUTONEG_*
    uint32_t MdiMode;      // 0 leave, 1, 2, 3 (per PHY)
    uint32_t Action;       // IEEE_ACTION_*
    uint32_t InterfaceType;
    uint32_t TestMode;
    uint32_t PatternWord1;
    uint32_t PatternWord2;
    uint32_t PatternWord3;
    uint32_t PatternWord4;
    uint32_t PatternWord5;
    uint32_t PatternWord6;
    uint32_t PatternCount;
    uint8_t PhyI2cAddress;
};

constexpr int32_t IEEE_PHY_CONTROL_LEAVE = 0;
constexpr int32_t IEEE_PHY_CONTROL_SET = 1;
constexpr int32_t IEEE_PHY_CONTROL_CLEAR = 2;
constexpr uint32_t IEEE_AUTONEG_LEAVE = 0;
constexpr uint32_t IEEE_AUTONEG_DISABLE = 1;
constexpr uint32_t IEEE_AUTONEG_RESTART = 2;
constexpr uint32_t IEEE_ACTION_NONE = 1;
constexpr uint32_t IEEE_ACTION_TRANSMIT_UNIT = 2;
constexpr uint32_t IEEE_ACTION_TRANSMIT_FRAMES = 3;
constexpr uint32_t IEEE_ACTION_RECEIVE_UNIT = 4;

// The modes.
constexpr uint32_t IEEE_MODE_STOP = 0;
constexpr uint32_t IEEE_MODE_FIRST_10 = 1;
constexpr uint32_t IEEE_MODE_LAST_10 = 9;
constexpr uint32_t IEEE_MODE_FIRST_100 = 10;
constexpr uint32_t IEEE_MODE_LAST_100 = 14;
constexpr uint32_t IEEE_MODE_NORMAL_1000 = 15;
constexpr uint32_t IEEE_MODE_LAST_1000 = 19;

constexpr KOR_STATUS IEEE_STATUS_MODE_NOT_SUPPORTED = 0xC86B7021;
constexpr KOR_STATUS IEEE_STATUS_PHY_WRITE_FAILED = 0xC86B8013;

// ---- Entry points ---------------------------------------------------------------------------
// Sets the mode up (frames flowing when the mode sends them), waits until *stop is 1, polling
// it every microsecond, then stops: the status of the stop. The link settings the adapter had
// before are applied again after the stop.
KOR_STATUS IeeeRunTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, volatile int32_t* stop);
// The same with two user pattern words, without statistics reset or frames; a failed set-up
// stops at once.
KOR_STATUS IeeeRunTestEx(BRUN_ADAPTER_NODE* node, uint32_t testMode, uint32_t word1, uint32_t word2,
                         volatile int32_t* stop);
KOR_STATUS IeeeSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record);
KOR_STATUS IeeeStopTest(BRUN_ADAPTER_NODE* node);
KOR_STATUS IeeeTransmitReceive(BRUN_ADAPTER_NODE* node, IEEE_TEST_RECORD* record, volatile int32_t* stop);

// ---- The steps ------------------------------------------------------------------------------
// Fills the record by mode and applies the link settings of the mode: always 0.
KOR_STATUS GenericSetupIeeeTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record);
KOR_STATUS _IeeeGigabitSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record);
KOR_STATUS _IeeeGigabitSetupPhyTest(BRUN_ADAPTER_NODE* node, IEEE_TEST_RECORD* record, uint8_t* handled);
void IeeeSet1000BaseTTestMode(BRUN_ADAPTER_NODE* node, IEEE_TEST_RECORD* record, uint8_t* handled);
KOR_STATUS _IeeeGigabitStopTest(BRUN_ADAPTER_NODE* node);
// Clause-22 access to an MMD register: the status of the last write.
KOR_STATUS _IeeeWriteMmdRegister(BRUN_ADAPTER_NODE* node, uint32_t device, uint16_t reg, uint16_t value);
