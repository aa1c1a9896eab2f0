// The gigabit QAV and DMA-coalescing tests (tremix_diag_qav.h).
#include "tremix_diag_qav.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "tremix_i.h"

namespace {

constexpr uint32_t kDebugBenchmark = 1;
constexpr uint32_t kLinkSettingsSize = 36;
constexpr uint32_t kSpeed1000Full = 0x20;
constexpr uint32_t kSpeed100Full = 8;
constexpr uint32_t kLoopbackMac = 1;
constexpr uint32_t kLoopbackPhy = 2;
constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint64_t kRateGigabit = 1000000000ull;
constexpr uint64_t kRate100 = 100000000ull;
constexpr uint64_t kBitsPerPacket = 8192;  // one 1024-byte test packet
constexpr uint32_t kTestPacketBytes = 1024;
constexpr uint32_t kTestPacketType = 2;
constexpr uint32_t kLoadAll = 0xFFFFFFFF;
constexpr uint32_t kMaxTxBufferBytes = 0x4000;
constexpr uint32_t kDescriptorsShaped = 32;
constexpr uint32_t kDescriptorsPriority = 384;
constexpr uint32_t kSharedBufferTotal = 20;  // the transmit buffer the queues of a test share
constexpr uint32_t kResourceReserve = 3;
constexpr uint32_t kUnderrunFree = 29;
constexpr uint32_t kStages = 10;
constexpr uint32_t kFirstCheckInterval = 1000;
constexpr uint64_t kCheckWindowNs = 500000000ull;  // about half a second of traffic a stage
constexpr uint32_t kMaxWaits = 1000;
constexpr uint32_t kWaitFetchUs = 7000;
constexpr uint32_t kWaitUs = 20;
constexpr uint64_t kFirstLaunchNs = 50000000ull;
constexpr uint32_t kLaunchStepNs = 1000000;  // MAC type 72: nanoseconds
constexpr uint32_t kLaunchStep32 = 31250;    // MAC type 70: units of 32 ns
constexpr uint32_t kLaunchWrap32 = 31250000;
constexpr uint32_t kLaunchMask70 = 0x1FFFFFF;
constexpr uint32_t kLaunchMask72 = 0x3FFFFFFF;
constexpr uint32_t kLaunchShift70 = 5;
constexpr uint32_t kContextClearBits = (1u << 29) | (0xFu << 20);
constexpr uint32_t kContextSetBits = (1u << 29) | (1u << 21);
constexpr uint32_t kPrioritySendTotal = 10000;
constexpr uint32_t kPriorityPauseMs = 100;
constexpr uint32_t kPriorityIdleWaitUs = 100;
constexpr uint32_t kPriorityIdleWaits = 100000;  // 10 s of a transmitter that frees nothing
constexpr uint32_t kMaxQueues = 16;
// The percentages of the bandwidth windows.
constexpr uint64_t kOneQueuePercent = 25;
constexpr uint64_t kSecondQueuePercent = 12;
constexpr uint64_t kWindowLowPercent = 95;
constexpr uint64_t kWindowHighPercent = 105;
constexpr uint64_t kSpreadPercent = 5;
constexpr uint32_t kCreditOneQueue = 0x81DCD000;
constexpr uint32_t kCreditSecondQueue = 0x81C9C000;
constexpr uint32_t kSecondQueueBuffer = 10;
// The shaper registers of queues 0 and 1.
constexpr uint32_t kShapedQueues = 2;
constexpr uint32_t kSrModeBit = 1u << 31;
constexpr uint32_t kShaperKeptBits = 0x7FFF0000;
constexpr uint32_t kCreditKeptBits = 0xFFFF0000;
constexpr uint32_t kLowHalf = 0xFFFF;
// 0x3570's bits.
constexpr uint32_t kQavModeBit = 1u << 0;
constexpr uint32_t kFetchMostEmptyBit = 1u << 4;
constexpr uint32_t kFetchTimerBit = 1u << 5;
constexpr uint32_t kLaunchSrBit = 1u << 8;
constexpr uint32_t kLaunchTimerBit = 1u << 9;
constexpr uint32_t kLaunchTimerField = 0x0010u << 16;
constexpr uint32_t kControlClearBits =
    kQavModeBit | kFetchMostEmptyBit | kFetchTimerBit | kLaunchSrBit | kLaunchTimerBit;
// The transmit descriptor control fields.
constexpr uint32_t kPrefetchMask = 0x1F;
constexpr uint32_t kQueueEnableBit = 1u << 25;
constexpr uint32_t kQueuePriorityBit = 1u << 27;
constexpr uint32_t kBufferFieldBits = 6;
constexpr uint32_t kPriorityFieldBits = 2;
constexpr uint32_t kDmacWatchdogMask = 0x3FFF;
constexpr uint32_t kDmacEnableBit = 1u << 31;

const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The registers the QAV tests change, saved once for the program.
const uint32_t kSavedRegisters[] = {BRUN_QAV_REG_TX_CONTROL,
                                    BRUN_QAV_REG_MAX_PACKET,
                                    BRUN_QAV_REG_CONTROL,
                                    BRUN_QAV_REG_TX_BUFFER_SIZES,
                                    BRUN_QAV_REG_PRIORITIES,
                                    BRUN_QAV_REG_AUXILIARY,
                                    _BrunQavTxDescriptorControl(0),
                                    _BrunQavTxDescriptorControl(1),
                                    _BrunQavTxDescriptorControl(2),
                                    _BrunQavTxDescriptorControl(3),
                                    _BrunQavShaper(0),
                                    _BrunQavShaper(1),
                                    _BrunQavCreditMax(0),
                                    _BrunQavCreditMax(1)};
constexpr uint32_t kSavedCount = sizeof(kSavedRegisters) / sizeof(kSavedRegisters[0]);
struct SaveArea {
    bool saved;
    uint32_t values[kSavedCount];
};
SaveArea gSaveArea;

// The bandwidth windows, kept between the stages of a test.
struct Window {
    uint64_t expected;
    uint64_t expectedMin;
    uint64_t expectedMax;
    uint64_t last;
    uint64_t lowest;
    uint64_t highest;
};
struct Windows {
    Window queue[kMaxQueues];
    uint64_t rate;
    uint64_t previousNs;
};
Windows gWindows;

const char* _YesNo(uint32_t v) { return v != 0 ? "Yes" : "No"; }

uint32_t _Read(BRUN_ADAPTER_NODE* node, uint32_t offset) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(node->AdapterHandle, offset, &value);
    return value;
}
void _Write(BRUN_ADAPTER_NODE* node, uint32_t offset, uint32_t value) {
    (void)KorWriteMacRegister32(node->AdapterHandle, offset, value);
}

// The adapter's IEEE 1588 time in nanoseconds (this family's clock counts nanoseconds in its
// 64 bits).
uint64_t _SystemTimeNs(BRUN_ADAPTER_NODE* node) {
    uint64_t time = 0;
    (void)KorGetSystemTime(node->AdapterHandle, &time);
    return time;
}

uint32_t _QueueCount(BRUN_ADAPTER_NODE* node) {
    const uint32_t n = KorGetTransmitQueueCount(node->AdapterHandle);
    return n < kMaxQueues ? n : kMaxQueues;
}

uint32_t _Free(BRUN_ADAPTER_NODE* node, uint32_t queue) {
    uint32_t count = 0;
    (void)KorGetTransmitResourceCountOnQueue(node->AdapterHandle, queue, &count);
    return count > kResourceReserve ? count - kResourceReserve : 0;
}

KOR_STATUS _FailureCode(uint32_t id) {
    switch (id) {
    case BRUN_QAV_TEST_ONE_QUEUE: return BRUN_STATUS_QAV_ONE_QUEUE_FAILED;
    case BRUN_QAV_TEST_TWO_QUEUES: return BRUN_STATUS_QAV_TWO_QUEUES_FAILED;
    case BRUN_QAV_TEST_PRIORITY: return BRUN_STATUS_QAV_PRIORITY_FAILED;
    case BRUN_QAV_TEST_FETCH_TIME: return BRUN_STATUS_QAV_FETCH_TIME_FAILED;
    default: return 0;
    }
}

// An idle slope for a test: on MAC type 72 the unit rate is 2.5 times that of type 70.
uint32_t _IdleSlope(BRUN_ADAPTER_NODE* node, uint32_t percent) {
    const uint32_t slope = BRUN_QAV_MAX_IDLE_SLOPE * percent / 100;
    return KorGetMacType(node->AdapterHandle) == KOR_MAC_TYPE_GEMLO_GQAG ? (uint32_t)(slope / 2.5) : slope;
}

void _ForcedLink(KOR_LINK_SETTINGS* s, uint32_t speed, uint32_t loopback) {
    memset(s, 0, sizeof(*s));
    s->Size = kLinkSettingsSize;
    s->Word4 = speed;
    s->Half5 = (uint16_t)loopback;
}

// The launch-time descriptor of a fetch or launch timer.
void _LaunchDescriptor(BRUN_ADAPTER_NODE* node, uint32_t launch, uint32_t d[4]) {
    const uint32_t mask = KorGetMacType(node->AdapterHandle) == KOR_MAC_TYPE_GEMLO_GQAG ? kLaunchMask72 : kLaunchMask70;
    d[0] = 0;
    d[1] = launch & mask;
    d[2] = (0u & ~kContextClearBits) | kContextSetBits;
    d[3] = 0;
}

uint32_t _NextLaunch(BRUN_ADAPTER_NODE* node, uint32_t launch) {
    if (KorGetMacType(node->AdapterHandle) == KOR_MAC_TYPE_GEMLO_GQAG) {
        return (uint32_t)(((uint64_t)launch + kLaunchStepNs) % kNsPerSecond);
    }
    return (launch + kLaunchStep32) % kLaunchWrap32;
}

// Sends one loaded packet on a queue (behind its launch time when a timer is on): whether a
// packet went.
bool _SendOne(BRUN_ADAPTER_NODE* node, uint32_t queue, bool timer, uint32_t* launch) {
    if (timer) {
        uint32_t d[4];
        _LaunchDescriptor(node, *launch, d);
        uint32_t sent = 0;
        if (KorTransmitDataAndDescriptorOnQueue(node->AdapterHandle, queue, nullptr, 0, &sent, d) != KOR_SUCCESS) {
            return false;
        }
        *launch = _NextLaunch(node, *launch);
    }
    uint32_t count = 1;
    return KorTransmitPackets(node->AdapterHandle, queue, 0, 0, 0, &count) == KOR_SUCCESS && count != 0;
}

}  // namespace

KOR_STATUS _BrunSetQavConfigurationGlobalParameters(BRUN_ADAPTER_NODE* node, const BRUN_QAV_CONFIGURATION* c) {
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Entering _BrunSetQavConfigurationGlobalParameters function.....\n");
    if (c->TxPacketMaxSize > BRUN_QAV_MAX_PACKET_SIZE) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "TxPacketMaxSize out of range\n");
        return BRUN_QAV_PARAMETER_INVALID;
    }
    if (c->FetchingPolicy > 1) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Unknown fetching policy type !\n");
        return BRUN_QAV_PARAMETER_INVALID;
    }
    if (c->LaunchPolicy > 1) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Unknown transmission policy type !\n");
        return BRUN_QAV_PARAMETER_INVALID;
    }
    _Write(node, BRUN_QAV_REG_MAX_PACKET, c->TxPacketMaxSize >> 6);
    KorDebugPrint(BRUN_DEBUG_PARAMETERS,
                  "Settings applied to hardware:\nNumber of queues:\t%d\nQAV mode active:\t%s\nFetching "
                  "policy:\t%s\nLaunch policy:\t%s\nFetch timer enabled:\t%s\nLaunch timer enabled:\t%s\nMAX packet "
                  "size:\t%d\n",
                  (int)c->NumberOfQueues, _YesNo(c->QavModeActive),
                  c->FetchingPolicy == 1 ? "Most Empty First" : "Round Robin", c->LaunchPolicy == 1 ? "SR" : "SP",
                  _YesNo(c->FetchTimerEnabled), _YesNo(c->LaunchTimerEnabled), (int)c->TxPacketMaxSize);
    uint32_t control = _Read(node, BRUN_QAV_REG_CONTROL) & ~kControlClearBits;
    if (c->FetchingPolicy == 1) {
        control |= kFetchMostEmptyBit;
    }
    if (c->FetchTimerEnabled != 0) {
        control |= kFetchTimerBit;
    }
    if (c->LaunchPolicy == 1) {
        control |= kLaunchSrBit;
    }
    if (c->LaunchTimerEnabled != 0) {
        control = (control & kLowHalf) | kLaunchTimerField | kLaunchTimerBit;
    }
    if (c->QavModeActive != 0) {
        control |= kQavModeBit;
    }
    _Write(node, BRUN_QAV_REG_CONTROL, control);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSetQavConfigurationQueueParameters(BRUN_ADAPTER_NODE* node, uint8_t queue,
                                                   const BRUN_QAV_CONFIGURATION* c) {
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Entering _BrunSetQavConfigurationQueueParameters function .....\n");
    if (queue >= c->NumberOfQueues || c->Queues == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "QAV queue config parameter out of range!\n");
        return BRUN_QAV_PARAMETER_INVALID;
    }
    const BRUN_QAV_QUEUE_PARAMETERS& p = c->Queues[queue];
    KorDebugPrint(BRUN_DEBUG_PARAMETERS,
                  "Settings applied for queue #%d:\nQueue is :\t%s\nMain queue priority:\t%d\nSR mode "
                  "enabled:\t%s\nQAV queue priority:\t%d\nIdle slope:\t0x%04X\nCredit Max:\t0x%08X\nQueue Tx buffer "
                  "size:\t%d\nTx prefetch threshold:\t%d\n\n",
                  (int)queue, p.Enabled != 0 ? "Enabled" : "Disabled", (int)p.MainQueuePriority,
                  _YesNo(p.SrModeEnabled), (int)p.QavQueuePriority, p.IdleSlope, p.CreditMax, (int)p.TxBufferSize,
                  (int)p.TxPrefetchThreshold);
    if (p.MainQueuePriority > BRUN_QAV_MAX_MAIN_PRIORITY || p.TxBufferSize > BRUN_QAV_MAX_TX_BUFFER ||
        p.TxPrefetchThreshold > BRUN_QAV_MAX_PREFETCH) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "QAV queue config parameter out of range!\n");
        return BRUN_QAV_PARAMETER_INVALID;
    }
    const uint32_t fieldMask = (1u << kBufferFieldBits) - 1;
    const uint32_t shift = kBufferFieldBits * queue;
    if (shift < 32) {
        const uint32_t sizes = _Read(node, BRUN_QAV_REG_TX_BUFFER_SIZES) & ~(fieldMask << shift);
        _Write(node, BRUN_QAV_REG_TX_BUFFER_SIZES, sizes | (p.TxBufferSize & fieldMask) << shift);
    }
    const uint32_t control = _BrunQavTxDescriptorControl(queue);
    uint32_t v = _Read(node, control) & ~(kPrefetchMask | kQueuePriorityBit | kQueueEnableBit);
    v |= p.TxPrefetchThreshold & kPrefetchMask;
    v |= p.MainQueuePriority != 0 ? kQueuePriorityBit : 0;
    v |= p.Enabled != 0 ? kQueueEnableBit : 0;
    _Write(node, control, v);
    if (queue < kShapedQueues) {
        if (p.QavQueuePriority > BRUN_QAV_MAX_QAV_PRIORITY || p.IdleSlope > BRUN_QAV_MAX_IDLE_SLOPE) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "QAV queue config parameter out of range!\n");
            return BRUN_QAV_PARAMETER_INVALID;
        }
        const uint32_t shaper = _Read(node, _BrunQavShaper(queue)) & kShaperKeptBits;
        _Write(node, _BrunQavShaper(queue), shaper | (p.SrModeEnabled != 0 ? kSrModeBit : 0) | p.IdleSlope);
        const uint32_t credit = _Read(node, _BrunQavCreditMax(queue)) & kCreditKeptBits;
        _Write(node, _BrunQavCreditMax(queue), credit | (p.CreditMax & kLowHalf));
    }
    const uint32_t priorityShift = kPriorityFieldBits * queue;
    if (priorityShift < 32) {
        const uint32_t mask = ((1u << kPriorityFieldBits) - 1) << priorityShift;
        const uint32_t priorities = _Read(node, BRUN_QAV_REG_PRIORITIES) & ~mask;
        _Write(node, BRUN_QAV_REG_PRIORITIES, priorities | ((uint32_t)p.QavQueuePriority << priorityShift & mask));
    }
    return KOR_SUCCESS;
}

void _BrunGqabSaveRestoreQavRegisters(BRUN_ADAPTER_NODE* node, uint32_t mode) {
    if (mode == BRUN_QAV_SAVE) {
        for (uint32_t i = 0; i < kSavedCount; ++i) {
            gSaveArea.values[i] = _Read(node, kSavedRegisters[i]);
        }
        gSaveArea.saved = true;
        return;
    }
    if (!gSaveArea.saved) {
        return;
    }
    // The transmit control goes back last, once the queues it would start are as they were.
    for (uint32_t i = kSavedCount; i-- > 0;) {
        _Write(node, kSavedRegisters[i], gSaveArea.values[i]);
    }
    gSaveArea.saved = false;
}

KOR_STATUS _BrunConfigureQavTest(BRUN_ADAPTER_NODE* node, uint32_t id, KOR_LINK_SETTINGS* settings,
                                 BRUN_QAV_CONFIGURATION* c) {
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Entering _BrunConfigureQavTest function .....\n");
    _BrunGqabSaveRestoreQavRegisters(node, BRUN_QAV_SAVE);
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    (void)KorSetTxDescriptorType(h, 0);
    (void)KorSetRxDescriptorType(h, 0);
    if (settings == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Link settings pointer doesn't point to valid object !\n");
        return BRUN_QAV_PARAMETER_INVALID;
    }
    _ForcedLink(settings, kSpeed1000Full, kLoopbackMac);
    BRUN_QAV_QUEUE_PARAMETERS* queues = c->Queues;
    memset(c, 0, sizeof(*c));
    c->Queues = queues;
    c->TxPacketMaxSize = 4096;
    c->QavModeActive = 1;
    c->FetchingPolicy = 1;
    c->LaunchPolicy = 1;
    c->NumberOfQueues = (uint8_t)_QueueCount(node);
    for (uint32_t q = 0; q < c->NumberOfQueues; ++q) {
        memset(&queues[q], 0, sizeof(queues[q]));
        queues[q].IdleSlope = BRUN_QAV_MAX_IDLE_SLOPE;
    }
    uint32_t descriptors = kDescriptorsShaped;
    switch (id) {
    case BRUN_QAV_TEST_TWO_QUEUES:
        if (c->NumberOfQueues < kShapedQueues) {
            return BRUN_QAV_PARAMETER_INVALID;
        }
        queues[1].Enabled = 1;
        queues[1].SrModeEnabled = 1;
        queues[1].TxBufferSize = kSecondQueueBuffer;
        queues[1].IdleSlope = _IdleSlope(node, kSecondQueuePercent);
        queues[1].CreditMax = kCreditSecondQueue;
        [[fallthrough]];
    case BRUN_QAV_TEST_ONE_QUEUE:
        if (c->NumberOfQueues == 0) {
            return BRUN_QAV_PARAMETER_INVALID;
        }
        queues[0].Enabled = 1;
        queues[0].SrModeEnabled = 1;
        queues[0].IdleSlope = _IdleSlope(node, kOneQueuePercent);
        queues[0].CreditMax = kCreditOneQueue;
        queues[0].TxBufferSize = kSharedBufferTotal - (c->NumberOfQueues > 1 ? queues[1].TxBufferSize : 0);
        break;
    case BRUN_QAV_TEST_PRIORITY:
        settings->Word1 = 1;
        settings->Word2 = kSpeed100Full;
        settings->Word4 = kSpeed100Full;
        settings->Half5 = kLoopbackPhy;
        settings->Word7 = 1;  // wait for the negotiation
        c->LaunchPolicy = 0;
        for (uint32_t q = 0; q < c->NumberOfQueues; ++q) {
            queues[q].Enabled = 1;
            queues[q].TxBufferSize = kSharedBufferTotal / c->NumberOfQueues;
            if (q < kShapedQueues) {
                queues[q].SrModeEnabled = 1;
                queues[q].CreditMax = kCreditOneQueue;
                queues[q].IdleSlope = 0;
            }
        }
        descriptors = kDescriptorsPriority;
        break;
    case BRUN_QAV_TEST_FETCH_TIME:
        if (c->NumberOfQueues == 0) {
            return BRUN_QAV_PARAMETER_INVALID;
        }
        queues[0].Enabled = 1;
        queues[0].TxBufferSize = kSharedBufferTotal;
        queues[0].SrModeEnabled = 1;
        queues[0].IdleSlope = _IdleSlope(node, 100);
        queues[0].CreditMax = kCreditOneQueue;
        c->FetchTimerEnabled = 1;
        break;
    default: KorDebugPrint(BRUN_DEBUG_ERROR, "Unknown QAV test !\n"); return BRUN_QAV_PARAMETER_INVALID;
    }
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context) || context->TxQueues == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "TxControl points to NULL !\n");
        return BRUN_QAV_PARAMETER_INVALID;
    }
    (void)KorFreeTransmitResources(h);
    uint32_t size = KorGetMaximumDmaAllocationSize();
    size = size < kMaxTxBufferBytes ? size : kMaxTxBufferBytes;
    const KOR_STATUS buffers =
        _KorAllocateTransmitBuffers(adapter, (uint32_t)c->NumberOfQueues * descriptors, size, 256);
    if ((buffers != KOR_SUCCESS && buffers != KOR_PARTIAL_ALLOCATION) ||
        KorAllocateTransmitResources(h, descriptors, 0) != KOR_SUCCESS) {
        return BRUN_QAV_PARAMETER_INVALID;
    }
    const KOR_STATUS started = _BrunStartAdapterForTest(node, nullptr, settings, 1);
    if (started != KOR_SUCCESS) {
        return started;
    }
    KOR_STATUS result = _BrunSetQavConfigurationGlobalParameters(node, c);
    for (uint8_t q = 0; result == KOR_SUCCESS && q < c->NumberOfQueues; ++q) {
        result = _BrunSetQavConfigurationQueueParameters(node, q, c);
    }
    _Write(node, BRUN_QAV_REG_AUXILIARY, 0);
    return result;
}

uint32_t _BrunGqabQavSelectQueue(BRUN_ADAPTER_NODE* node, uint32_t id, uint32_t stage, uint32_t* underruns) {
    if (stage == 0) {
        *underruns = 0;
    }
    switch (id) {
    case BRUN_QAV_TEST_ONE_QUEUE:
    case BRUN_QAV_TEST_FETCH_TIME: {
        const uint32_t free0 = _Free(node, 0);
        if (stage >= 1 && free0 > kUnderrunFree) {
            ++*underruns;
        }
        return free0 == 0 ? BRUN_QAV_NO_QUEUE : 0;
    }
    case BRUN_QAV_TEST_TWO_QUEUES: {
        const uint32_t free0 = _Free(node, 0);
        const uint32_t free1 = _Free(node, 1);
        if (stage >= 1 && (free0 > kUnderrunFree || free1 > kUnderrunFree)) {
            ++*underruns;
        }
        const uint32_t queue = free0 <= free1 ? 1 : 0;
        return (queue == 1 ? free1 : free0) == 0 ? BRUN_QAV_NO_QUEUE : queue;
    }
    default: KorDebugPrint(BRUN_DEBUG_ERROR, "Unknown QAV test !\n"); return BRUN_QAV_NO_QUEUE;
    }
}

uint32_t _BrunGqabQavCheckBandwidth(BRUN_ADAPTER_NODE* node, uint32_t id, uint32_t stage) {
    KorDebugPrint(kDebugBenchmark, "\n << QAV benchmarks [%d] >>\n", (int)stage);
    const uint64_t now = _SystemTimeNs(node);
    KOR_LINK_SETTINGS link;
    memset(&link, 0, sizeof(link));
    link.Size = kLinkSettingsSize;
    (void)KorGetLinkSettings(node->AdapterHandle, &link);
    const uint64_t rate = link.Word4 == kSpeed1000Full ? kRateGigabit : kRate100;
    gWindows.rate = rate;
    const uint32_t n = _QueueCount(node);
    uint32_t result = 1;
    if (stage == 0) {
        memset(gWindows.queue, 0, sizeof(gWindows.queue));
        switch (id) {
        case BRUN_QAV_TEST_TWO_QUEUES: gWindows.queue[1].expected = rate * kSecondQueuePercent / 100; [[fallthrough]];
        case BRUN_QAV_TEST_ONE_QUEUE: gWindows.queue[0].expected = rate * kOneQueuePercent / 100; break;
        case BRUN_QAV_TEST_FETCH_TIME: gWindows.queue[0].expected = rate * kBitsPerPacket / 1000000; break;
        default:
            KorDebugPrint(BRUN_DEBUG_ERROR, "Unknown QAV test !\n");
            gWindows.previousNs = now;
            return 0;
        }
        for (uint32_t q = 0; q < n; ++q) {
            Window& w = gWindows.queue[q];
            w.expectedMin = w.expected * kWindowLowPercent / 100;
            w.expectedMax = w.expected * kWindowHighPercent / 100;
            w.lowest = rate;
            w.highest = 0;
            _Write(node, _BrunQavPacketCounter(q), 0);
            KorDebugPrint(kDebugBenchmark, "Queue [%d]\n\tBWexp_min\t:%d\tBWexp\t:%d\tBWexp_max\t:%d\n", (int)q,
                          (int)w.expectedMin, (int)w.expected, (int)w.expectedMax);
        }
        gWindows.previousNs = now;
        return 1;
    }
    // Time that did not move measures nothing: taken as one nanosecond, which puts any count out
    // of its window.
    const uint64_t dt = now > gWindows.previousNs ? now - gWindows.previousNs : 1;
    const uint32_t counted = id == BRUN_QAV_TEST_TWO_QUEUES ? kShapedQueues : 1;
    for (uint32_t q = 0; q < n; ++q) {
        uint64_t count = 0;
        if (q < counted) {
            count = _Read(node, _BrunQavPacketCounter(q));
            _Write(node, _BrunQavPacketCounter(q), 0);
        }
        Window& w = gWindows.queue[q];
        w.last = rate * count * kBitsPerPacket / dt;
        w.lowest = w.last < w.lowest ? w.last : w.lowest;
        w.highest = w.last > w.highest ? w.last : w.highest;
    }
    for (uint32_t q = 0; q < n; ++q) {
        const Window& w = gWindows.queue[q];
        KorDebugPrint(kDebugBenchmark, "Queue [%d]\n\tBWmin\t:%d\tBW\t:%d\tBWmax\t:%d\n", (int)q, (int)w.lowest,
                      (int)w.last, (int)w.highest);
        if (w.lowest < w.expectedMin || w.highest > w.expectedMax ||
            w.highest - w.lowest > w.expected * kSpreadPercent / 100) {
            result = 0;
            break;
        }
    }
    gWindows.previousNs = now;
    return result;
}

KOR_STATUS _BrunGqabQavPriorityTest(BRUN_ADAPTER_NODE* node) {
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Entering _BrunGqabQavPriorityTest function .....\n");
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const uint32_t n = _QueueCount(node);
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t s = 0; s < n && status == KOR_SUCCESS; ++s) {
        uint32_t sent[kMaxQueues] = {};
        for (uint32_t j = 0; j < n; ++j) {
            _Write(node, _BrunQavPacketCounter(j), 0);
            if (j >= s) {
                uint32_t count = kLoadAll;
                (void)KorTransmitPackets(h, j, 0, 0, 0, &count);
            }
        }
        _Write(node, BRUN_QAV_REG_TX_CONTROL, _Read(node, BRUN_QAV_REG_TX_CONTROL) | BRUN_QAV_TX_ENABLE);
        uint32_t total = 0;
        uint32_t idle = 0;
        while (total <= kPrioritySendTotal && idle < kPriorityIdleWaits) {
            bool any = false;
            for (uint32_t j = s; j < n; ++j) {
                uint32_t free = 0;
                (void)KorGetTransmitResourceCountOnQueue(h, j, &free);
                if (free != 0) {
                    uint32_t count = free;
                    if (KorTransmitPackets(h, j, 0, 0, 0, &count) == KOR_SUCCESS) {
                        sent[j] += count;
                        total += count;
                        any = any || count != 0;
                    }
                }
            }
            // Nothing had room: the transmitter's time runs on.
            idle = any ? 0 : idle + 1;
            if (!any) {
                KorDelayMicroseconds(kPriorityIdleWaitUs);
            }
        }
        _Write(node, BRUN_QAV_REG_TX_CONTROL, _Read(node, BRUN_QAV_REG_TX_CONTROL) & ~BRUN_QAV_TX_ENABLE);
        KorDebugPrint(kDebugBenchmark, "Test Queues [%d-%d] [packet sent, HW counters]\n", (int)s, (int)n);
        bool passFailed = idle >= kPriorityIdleWaits;
        for (uint32_t j = 0; j < n; ++j) {
            KorDebugPrint(kDebugBenchmark, "\tQueue %d:\t%d\t%d\n", (int)j, (int)sent[j],
                          (int)_Read(node, _BrunQavPacketCounter(j)));
            const bool ok = j == s ? sent[j] > 0 : sent[j] <= 1;
            if (!ok) {
                passFailed = true;
                if (j == n - 1) {
                    break;
                }
            }
        }
        _Write(node, BRUN_QAV_REG_TX_CONTROL, _Read(node, BRUN_QAV_REG_TX_CONTROL) | BRUN_QAV_TX_ENABLE);
        KorDelayMilliseconds(kPriorityPauseMs);
        _Write(node, BRUN_QAV_REG_TX_CONTROL, _Read(node, BRUN_QAV_REG_TX_CONTROL) & ~BRUN_QAV_TX_ENABLE);
        if (passFailed) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "QAV Priority Test FAILED");
            status = BRUN_STATUS_QAV_PRIORITY_FAILED;
        }
    }
    (void)KorFreeTransmitResources(h);
    (void)_BrunStartAdapterForTest(node, nullptr, nullptr, 1);
    return status;
}

KOR_STATUS _BrunGqabQavTestsEngine(BRUN_ADAPTER_NODE* node, uint32_t id, void* /*value*/, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Entering _BrunGqabQavTestsEngine function .....\n");
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const KOR_STATUS failure = _FailureCode(id);
    const uint32_t n = _QueueCount(node);
    BRUN_QAV_CONFIGURATION c;
    memset(&c, 0, sizeof(c));
    c.Queues = static_cast<BRUN_QAV_QUEUE_PARAMETERS*>(
        KOR_ALLOCATE((size_t)(n != 0 ? n : 1) * sizeof(BRUN_QAV_QUEUE_PARAMETERS)));
    KOR_LINK_SETTINGS settings;
    uint8_t* packet = nullptr;
    KOR_STATUS status = KOR_RESOURCE_ALLOCATION_FAILED;
    if (c.Queues != nullptr) {
        status = _BrunConfigureQavTest(node, id, &settings, &c);
        if (status == KOR_SUCCESS) {
            // The builder writes up to a whole frame.
            const uint32_t bytes = c.TxPacketMaxSize > BRUN_MAX_FRAME ? c.TxPacketMaxSize : BRUN_MAX_FRAME;
            packet = static_cast<uint8_t*>(KOR_ALLOCATE(bytes));
            if (packet == nullptr) {
                status = KOR_RESOURCE_ALLOCATION_FAILED;
            }
        }
    }
    if (status != KOR_SUCCESS && failure != 0) {
        status = failure;
    }
    uint32_t underruns = 0;
    if (status == KOR_SUCCESS) {
        const uint32_t kept = _Read(node, BRUN_QAV_REG_TX_CONTROL);
        _Write(node, BRUN_QAV_REG_TX_CONTROL, kept & ~BRUN_QAV_TX_ENABLE);
        const uint32_t length =
            _BrunBuildTypedPacket(node, kBroadcast, kTestPacketType, 0, kTestPacketBytes, nullptr, 0, packet);
        for (uint32_t q = 0; q < c.NumberOfQueues; ++q) {
            if (c.Queues[q].Enabled != 0) {
                uint32_t count = kLoadAll;
                (void)KorLoadPackets(h, q, packet, kTestPacketBytes, kTestPacketBytes, &count);
            }
        }
        if (length == 0) {
            status = failure;
        } else if (id == BRUN_QAV_TEST_PRIORITY) {
            status = _BrunGqabQavPriorityTest(node);
        } else {
            const bool timer = c.FetchTimerEnabled != 0 || c.LaunchTimerEnabled != 0;
            const uint64_t start = _SystemTimeNs(node);
            uint32_t launch = (uint32_t)((start + kFirstLaunchNs) % kNsPerSecond);
            if (KorGetMacType(h) != KOR_MAC_TYPE_GEMLO_GQAG) {
                launch >>= kLaunchShift70;
            }
            uint64_t k = 0;
            uint64_t interval = kFirstCheckInterval;
            uint32_t waits = 0;
            uint32_t stage = 0;
            bool passed = false;
            for (;;) {
                if (stop != nullptr && *stop != 0) {
                    status = BRUN_STATUS_OPERATOR_TERMINATION;
                    break;
                }
                if (stage >= kStages) {
                    passed = true;
                    break;
                }
                const uint32_t queue = _BrunGqabQavSelectQueue(node, id, stage, &underruns) & 0xFF;
                // A queue whose transmit takes nothing counts as one without room.
                const bool sent = queue != BRUN_QAV_NO_QUEUE && _SendOne(node, queue, timer, &launch);
                if (stage == 0) {
                    if (!sent) {
                        _Write(node, BRUN_QAV_REG_TX_CONTROL, kept | BRUN_QAV_TX_ENABLE);
                        const uint32_t go = _BrunGqabQavCheckBandwidth(node, id, 0);
                        stage = 1;
                        ++k;
                        if (go == 0) {
                            break;
                        }
                    } else {
                        ++k;
                    }
                    continue;
                }
                if (!sent) {
                    KorDelayMicroseconds(id == BRUN_QAV_TEST_FETCH_TIME ? kWaitFetchUs : kWaitUs);
                    if (++waits >= kMaxWaits) {
                        break;
                    }
                    continue;
                }
                if (k == interval) {
                    const uint64_t elapsed = _SystemTimeNs(node) - start;
                    interval = elapsed != 0 ? k * kCheckWindowNs / elapsed : k;
                    interval = interval != 0 ? interval : 1;
                    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "\nTraffic parameters checked each %d packets.\n",
                                  (int)interval);
                }
                waits = 1;
                if (k % interval == 0) {
                    const uint32_t go = _BrunGqabQavCheckBandwidth(node, id, stage);
                    ++stage;
                    ++k;
                    if (go == 0) {
                        passed = stage > kStages - 1;
                        break;
                    }
                } else {
                    ++k;
                }
            }
            if (status == KOR_SUCCESS) {
                status = passed ? KOR_SUCCESS : failure;
            }
        }
    }
    KorDebugPrint(kDebugBenchmark, "\nUnderruns detected:\t%d\n", (int)underruns);
    KOR_FREE(packet);
    KOR_FREE(c.Queues);
    _BrunGqabSaveRestoreQavRegisters(node, BRUN_QAV_RESTORE);
    return status;
}

KOR_STATUS _BrunGqabTestDmac(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_LINK_SETTINGS settings;
    _ForcedLink(&settings, kSpeed1000Full, kLoopbackMac);
    settings.Word2 = kSpeed1000Full;
    const uint32_t control = _Read(node, BRUN_QAV_REG_DMAC_CONTROL);
    _Write(node, BRUN_QAV_REG_DMAC_CONTROL, control | kDmacEnableBit);
    const uint32_t before = _Read(node, BRUN_QAV_REG_DMAC_COUNT);
    KOR_STATUS status = _BrunRunDmacTransfer(node, &settings, control & kDmacWatchdogMask, true);
    if (status == KOR_SUCCESS) {
        const uint32_t after = _Read(node, BRUN_QAV_REG_DMAC_COUNT);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "DMA coalescing counter: %u before, %u after\n", before, after);
        // The transfer went through coalescing only if the DMA moved frames under it.
        if (after == before) {
            status = BRUN_STATUS_DMAC_TEST_FAILED;
        }
    }
    return status;
}

void _BrunTremixInstallQavTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    if (mac != KOR_MAC_TYPE_GEMLO_GQAB && mac != KOR_MAC_TYPE_GEMLO_GQAG) {
        return;
    }
    node->Diagnostics.BrunFuncTestDmac = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGqabTestDmac);
    node->Diagnostics.BrunFuncQavTestsEngine = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGqabQavTestsEngine);
}
