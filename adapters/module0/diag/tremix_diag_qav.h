// The gigabit QAV and DMA-coalescing tests of MAC types 70 and 72: the DMA coalescing test
// (slot 102, a paced transmit in MAC loopback with coalescing on) and the engine of the
// time-sensitive transmit tests (slot 103): bandwidth of one or two credit-shaped queues (51,
// 52), strict priority between queues (53) and packets fetched at constant times (54), each
// measured from the queues' packet counters against the adapter's IEEE 1588 time.
#pragma once

#include <cstdint>

#include "brun.h"
#include "kor_operations.h"

constexpr uint32_t BRUN_QAV_TEST_ONE_QUEUE = 51;
constexpr uint32_t BRUN_QAV_TEST_TWO_QUEUES = 52;
constexpr uint32_t BRUN_QAV_TEST_PRIORITY = 53;
constexpr uint32_t BRUN_QAV_TEST_FETCH_TIME = 54;
constexpr KOR_STATUS BRUN_STATUS_QAV_ONE_QUEUE_FAILED = 0xC86B8025;
constexpr KOR_STATUS BRUN_STATUS_QAV_TWO_QUEUES_FAILED = 0xC86B8026;
constexpr KOR_STATUS BRUN_STATUS_QAV_PRIORITY_FAILED = 0xC86B8027;
constexpr KOR_STATUS BRUN_STATUS_QAV_FETCH_TIME_FAILED = 0xC86B8028;
// A set-up routine's answer for a parameter it refuses.
constexpr KOR_STATUS BRUN_QAV_PARAMETER_INVALID = 1;
// The queue choice's answer when no queue has room (in the low byte).
constexpr uint32_t BRUN_QAV_NO_QUEUE = 0xFF;

// Registers of the QAV tests.
constexpr uint32_t BRUN_QAV_REG_TX_CONTROL = 0x0400;
constexpr uint32_t BRUN_QAV_TX_ENABLE = 1u << 1;
constexpr uint32_t BRUN_QAV_REG_MAX_PACKET = 0x355C;  // 64-byte units
constexpr uint32_t BRUN_QAV_REG_CONTROL = 0x3570;
constexpr uint32_t BRUN_QAV_REG_TX_BUFFER_SIZES = 0x3404;  // 6 bits a queue
constexpr uint32_t BRUN_QAV_REG_PRIORITIES = 0x3574;       // 2 bits a queue
constexpr uint32_t BRUN_QAV_REG_AUXILIARY = 0xB640;
constexpr uint32_t BRUN_QAV_REG_DMAC_CONTROL = 0x2508;
constexpr uint32_t BRUN_QAV_REG_DMAC_COUNT = 0x3F1C;
inline uint32_t _BrunQavTxDescriptorControl(uint32_t queue) {
    return queue <= 3 ? 0x3828 + 0x100 * queue : 0xE028 + 0x40 * queue;
}
inline uint32_t _BrunQavShaper(uint32_t queue) { return 0x3004 + 0x40 * queue; }
inline uint32_t _BrunQavCreditMax(uint32_t queue) { return 0x300C + 0x40 * queue; }
inline uint32_t _BrunQavPacketCounter(uint32_t queue) { return 0x10014 + 0x100 * queue; }

constexpr uint32_t BRUN_QAV_MAX_PACKET_SIZE = 0x25FF;
constexpr uint32_t BRUN_QAV_MAX_TX_BUFFER = 60;
constexpr uint32_t BRUN_QAV_MAX_PREFETCH = 16;
constexpr uint32_t BRUN_QAV_MAX_MAIN_PRIORITY = 1;
constexpr uint32_t BRUN_QAV_MAX_QAV_PRIORITY = 3;
constexpr uint32_t BRUN_QAV_MAX_IDLE_SLOPE = 61034;

struct BRUN_QAV_QUEUE_PARAMETERS {
    uint8_t Enabled;
    uint32_t TxBufferSize;
    uint8_t TxPrefetchThreshold;
    uint8_t MainQueuePriority;
    uint8_t QavQueuePriority;
    uint8_t SrModeEnabled;
    uint32_t IdleSlope;
    uint32_t CreditMax;
};

struct BRUN_QAV_CONFIGURATION {
    uint32_t TxPacketMaxSize;
    uint8_t QavModeActive;
    uint32_t FetchingPolicy;  // 0 round robin, 1 most empty first
    uint32_t LaunchPolicy;    // 0 strict priority, 1 stream reservation
    uint8_t FetchTimerEnabled;
    uint8_t LaunchTimerEnabled;
    BRUN_QAV_QUEUE_PARAMETERS* Queues;
    uint8_t NumberOfQueues;
};

// Programs 0x355C and 0x3570: 0, or 1 for a parameter out of range (nothing written).
KOR_STATUS _BrunSetQavConfigurationGlobalParameters(BRUN_ADAPTER_NODE* node, const BRUN_QAV_CONFIGURATION* c);
// Programs one queue: 0, or 1 for a parameter out of range.
KOR_STATUS _BrunSetQavConfigurationQueueParameters(BRUN_ADAPTER_NODE* node, uint8_t queue,
                                                   const BRUN_QAV_CONFIGURATION* c);
// Saves (mode 0) or restores (mode 1) the QAV registers; a restore without a save does nothing.
constexpr uint32_t BRUN_QAV_SAVE = 0;
constexpr uint32_t BRUN_QAV_RESTORE = 1;
void _BrunGqabSaveRestoreQavRegisters(BRUN_ADAPTER_NODE* node, uint32_t mode);
// Sets the adapter up for test `id`: 0, 1 or a status of the start.
KOR_STATUS _BrunConfigureQavTest(BRUN_ADAPTER_NODE* node, uint32_t id, KOR_LINK_SETTINGS* settings,
                                 BRUN_QAV_CONFIGURATION* c);
// The queue the next packet of test `id` goes on, or BRUN_QAV_NO_QUEUE; counts underruns.
uint32_t _BrunGqabQavSelectQueue(BRUN_ADAPTER_NODE* node, uint32_t id, uint32_t stage, uint32_t* underruns);
// The bandwidth of every queue against its window: 1 continue, 0 out of window.
uint32_t _BrunGqabQavCheckBandwidth(BRUN_ADAPTER_NODE* node, uint32_t id, uint32_t stage);
KOR_STATUS _BrunGqabQavPriorityTest(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunGqabQavTestsEngine(BRUN_ADAPTER_NODE* node, uint32_t id, void* value, volatile uint32_t* stop);
KOR_STATUS _BrunGqabTestDmac(BRUN_ADAPTER_NODE* node);
// Installs slots 102 and 103 on MAC types 70 and 72.
void _BrunTremixInstallQavTests(BRUN_ADAPTER_NODE* node);
