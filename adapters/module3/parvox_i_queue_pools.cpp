// The 10-gigabit module's queue-pool and packet-buffer operations (private/parvox_i_queue_pools.h).
#include "private/parvox_i_queue_pools.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_fifo.h"
#include "private/parvox_i_queries.h"
#include "private/parvox_i_txrx.h"
#include "public/parvox_mac_types.h"
#include "shared/parvox_registers.h"

namespace {

// The queue configuration per generation: pools, queues per pool, numbering by division.
constexpr uint32_t kTqaPools = 16;
constexpr uint32_t kTqaQueuesPerPool = 8;
constexpr uint32_t kPools = 64;
constexpr uint32_t kQueuesPerPool = 2;

// Receive pools.
constexpr uint32_t kFilterPromiscuousBits = (1u << 8) | (1u << 9);
constexpr uint32_t kTqaPoolControl = 0x581C;
constexpr uint32_t kTqaPoolControlOn = 1u << 0;
constexpr uint32_t kTqaPoolControlRss = 1u << 1;
constexpr uint32_t kTqaRxDmaControl = PARVOX_RX_DMA_CONTROL;
constexpr uint32_t kTqaRxDmaPools = 1u << 5;
constexpr uint32_t kTqaPoolShift = 18;
constexpr uint32_t kPoolRssLow = 0x5480;   // + 4 x pool, pools below 16
constexpr uint32_t kPoolRssHigh = 0xEA00;  // + 4 x pool, from pool 16
// Neither register bank is rebased: the pool number itself is the index in both. Pool 15 uses
// 0x5480 + 60 = 0x54BC, and pool 16 uses 0xEA00 + 64 = 0xEA40.
constexpr uint32_t kPoolRssLowPools = 16;
constexpr uint32_t kPoolRssModeShift = 29;
constexpr uint32_t kRssModeTwo = 2;
constexpr uint32_t kRssModeFour = 4;
// Where the queue configuration record keeps the RSS request: the enable byte, the mode word.
constexpr uint32_t kQueueConfigurationRssAt = 0;
constexpr uint32_t kQueueConfigurationRssModeAt = 4;

// The eight-class FIFO layout.
constexpr uint32_t kTqaFlowControlClasses = 1u << 6;  // in the flow-control configuration
constexpr uint32_t kTqaRxClassControl = 0x50A0;
constexpr uint32_t kTqaRxClassesOn = 1u << 31;
constexpr uint32_t kRxClassArbiter = 0x2430;
constexpr uint32_t kRxClassArbiterOff = 1u << 6;
constexpr uint32_t kTxClassControl = 0x8120;
constexpr uint32_t kTxClassControlOn = (1u << 0) | (1u << 2) | (1u << 3);
constexpr uint32_t kFifoModeOne = 0;
constexpr uint32_t kFifoModeEight = 1;
constexpr uint32_t kTqaRxQueueStride = 8;
constexpr uint32_t kRxQueueStride = 16;
// The first transmit queue of each class. A table is needed because the classes are not evenly
// spaced: the first two lie 32 queues apart, the next two 16, and the rest 8.
const uint32_t kClassTxQueues[KOR_PARVOX_TRAFFIC_CLASSES] = {0, 32, 64, 80, 96, 104, 112, 120};

// The interrupt throttle.
constexpr uint32_t kThrottleLow = 0x820;      // + 4 x vector, vectors up to 23
constexpr uint32_t kThrottleHigh = 0x122A0;  // + 4 x vector, from vector 24
constexpr uint32_t kThrottleLowVectors = 24;
constexpr uint32_t kThrottleShift = 3;
// Bits 15:12 and 2:0 of the throttle register, which must be written as 0. Between them lie bits
// 11:3, so the interval has nine usable bits and 511 is the largest that fits.
constexpr uint32_t kThrottleKeptClear = 0xF007;
constexpr uint32_t kFpgaThrottleFactor = 3;
constexpr uint32_t kFpgaThrottleMax = 511;

// tqa's packet-buffer windows: the dword line in bits 22:11, busy in bit 23.
constexpr uint32_t kTqaRxBufferWindow = 0x2F08;
constexpr uint32_t kTqaTxBufferWindow = 0x7F08;
// The receive mask drops bits 22:11 and the transmit mask only bits 21:11, so the transmit
// window's line field is one bit narrower. Everything else in the register is carried over.
constexpr uint32_t kTqaRxBufferKept = 0xFF8007FF;
constexpr uint32_t kTqaTxBufferKept = 0xFFC007FF;
constexpr uint32_t kTqaBufferLineShift = 11;
constexpr uint32_t kTqaBufferBusy = 0x800000;
constexpr uint32_t kTqaBufferData = 8;  // the data registers follow the window at + 8
constexpr uint32_t kTqaBufferPolls = 10;
constexpr uint32_t kTqaBufferPollUs = 10;

// Passes 0 as the fallback value, so callers that combine bits need no status check of their own.
uint32_t _Read(KorAdapter* adapter, uint32_t offset) { return _KorParvoxReadOr(adapter, offset, 0); }

// Clears before it sets, so a bit named in both masks ends up set. Passing 0 for one mask makes
// the call a pure set or a pure clear. The write's status is dropped.
void _Modify(KorAdapter* adapter, uint32_t offset, uint32_t clear, uint32_t set) {
    (void)_KorParvoxWrite(adapter, offset, (_Read(adapter, offset) & ~clear) | set);
}

// The index is not rebased for the second bank, so PARVOX_RAR_HIGH_REST has to be a base that
// counts from entry 0. Entries are 8 bytes apart because the low and high halves of an address
// alternate.
uint32_t _AddressHigh(uint32_t index) {
    return index < PARVOX_RAR_LOW_ENTRIES ? PARVOX_RAR_HIGH_FIRST + 8 * index : PARVOX_RAR_HIGH_REST + 8 * index;
}

}  // namespace

// Answers whether RSS was requested and hands out the mode word even when it was not, so a caller
// must look at the answer before using the mode. A null mode is accepted.
bool _KorParvoxQueueRss(const KorAdapter* adapter, uint32_t* mode) {
    uint32_t m = 0;
    // The record is read as raw bytes, so the word is copied out instead of being read through a
    // cast pointer, which would depend on alignment.
    memcpy(&m, adapter->QueueConfiguration + kQueueConfigurationRssModeAt, sizeof(m));
    if (mode != nullptr) {
        *mode = m;
    }
    return adapter->QueueConfiguration[kQueueConfigurationRssAt] != 0;
}

// Reports how queues are grouped into pools. Each output is optional, which lets the pool set-up
// ask for the pool count alone and the address search for the other two. On a bad handle the
// outputs keep the caller's values.
KOR_STATUS _KorParvoxGetQueueConfiguration(KOR_ADAPTER_HANDLE handle, uint32_t* pools, uint32_t* perPool,
                                           uint8_t* byDivision) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t p = 1, q = 1;
    uint8_t d = 1;
    // The tqa test has to come first, since the range test after it has only an upper bound. Types
    // above TQF_A keep the defaults of one pool with one queue.
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA) {
        p = kTqaPools, q = kTqaQueuesPerPool, d = 0;
    } else if (adapter->MacType <= KOR_MAC_TYPE_PARVOX_TQF_A) {
        p = kPools, q = kQueuesPerPool;
    }
    if (pools != nullptr) {
        *pools = p;
    }
    if (perPool != nullptr) {
        *perPool = q;
    }
    if (byDivision != nullptr) {
        *byDivision = d;
    }
    return KOR_SUCCESS;
}

// The variant for tqa at PCI revision 0. Unlike the general set-up it also takes the filter out of
// promiscuous mode, and it neither spreads the addresses over the pools nor programs RSS per pool.
KOR_STATUS _KorParvoxTqaRev0SetupReceivePools(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (enable != 0) {
        _Modify(adapter, PARVOX_FILTER_CONTROL, kFilterPromiscuousBits, 0);
        _Modify(adapter, kTqaPoolControl, kTqaPoolControlRss, kTqaPoolControlOn);
        _Modify(adapter, kTqaRxDmaControl, 0, kTqaRxDmaPools);
    } else {
        _Modify(adapter, kTqaPoolControl, kTqaPoolControlOn, 0);
        _Modify(adapter, kTqaRxDmaControl, kTqaRxDmaPools, 0);
    }
    return KOR_SUCCESS;
}

// Switches the pool mode on, then assigns the receive addresses to pools in turn, then gives each
// pool its RSS mode if RSS was requested. Switching off undoes only the pool mode and the receive
// enables; the address-to-pool assignments stay in their registers.
KOR_STATUS _KorParvoxSetupReceivePools(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const bool tqa = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA;
    if (enable == 0) {
        if (tqa) {
            _Modify(adapter, kTqaPoolControl, kTqaPoolControlOn, 0);
            _Modify(adapter, kTqaRxDmaControl, kTqaRxDmaPools, 0);
        } else {
            _Modify(adapter, PARVOX_MRQC, KOR_PARVOX_MRQC_POOLS, 0);
            (void)_KorParvoxWrite(adapter, PARVOX_VT_CONTROL, 0);
            (void)_KorParvoxWrite(adapter, PARVOX_VF_RX_ENABLE, 0);
            (void)_KorParvoxWrite(adapter, PARVOX_VF_RX_ENABLE + 4, 0);
        }
        return KOR_SUCCESS;
    }
    uint32_t mode = 0;
    const bool rss = _KorParvoxQueueRss(adapter, &mode);
    if (tqa) {
        _Modify(adapter, kTqaPoolControl, kTqaPoolControlRss, kTqaPoolControlOn);
        _Modify(adapter, kTqaRxDmaControl, 0, kTqaRxDmaPools);
    } else {
        uint32_t bits = KOR_PARVOX_MRQC_POOLS;
        // RSS inside pools has its own control values for modes 2 and 4. Without RSS, or with mode
        // 0, the plain pool value stands.
        if (rss && mode == kRssModeTwo) {
            bits = KOR_PARVOX_MRQC_POOLS_RSS_2;
        } else if (rss && mode == kRssModeFour) {
            bits = KOR_PARVOX_MRQC_POOLS_RSS_4;
        } else if (rss && mode != 0) {
            bits = 0;  // another RSS mode leaves the control as it is
        }
        _Modify(adapter, PARVOX_MRQC, 0, bits);
        (void)_KorParvoxWrite(adapter, PARVOX_VT_CONTROL, PARVOX_VT_CONTROL_POOL_MODE);
        (void)_KorParvoxWrite(adapter, PARVOX_VF_RX_ENABLE, 0xFFFFFFFF);
        (void)_KorParvoxWrite(adapter, PARVOX_VF_RX_ENABLE + 4, 0xFFFFFFFF);
    }
    uint32_t pools = 0;
    (void)_KorParvoxGetQueueConfiguration(handle, &pools, nullptr, nullptr);
    // The count stays 0 if the query fails, and it is the divisor in the loop below.
    if (pools == 0) {
        return KOR_INVALID_PARAMETER;  // no pool to spread the addresses over
    }
    const uint32_t addresses = KorGetVirtualDeviceCount(handle);
    for (uint32_t i = 0; i < addresses; ++i) {
        // Addresses go round the pools: with 64 pools, address 5 goes to pool 5 and address 70 to
        // pool 6. When there are fewer addresses than pools, the higher pools get none.
        const uint32_t p = i % pools;
        if (tqa) {
            _Modify(adapter, _AddressHigh(i), 0, p << kTqaPoolShift);
        } else {
            // The pool map is one bit per pool, split over two words. Both words are written for
            // each address, one with the bit and the other with 0, so an earlier assignment in
            // either half is replaced.
            const bool low = p < KOR_PARVOX_POOLS_PER_MAP_WORD;
            const uint32_t bit = 1u << (p % KOR_PARVOX_POOLS_PER_MAP_WORD);
            (void)_KorParvoxWrite(adapter, PARVOX_RAR_POOL_LOW + 8 * i, low ? bit : 0);
            (void)_KorParvoxWrite(adapter, PARVOX_RAR_POOL_HIGH + 8 * i, low ? 0 : bit);
        }
    }
    if (rss) {
        for (uint32_t i = 0; i < pools; ++i) {
            // The mode lands in the top three bits of the register: mode 2 gives 0x40000000 and
            // mode 4 gives 0x80000000.
            const uint32_t reg = i < kPoolRssLowPools ? kPoolRssLow + 4 * i : kPoolRssHigh + 4 * i;
            (void)_KorParvoxWrite(adapter, reg, mode << kPoolRssModeShift);
        }
    }
    return KOR_SUCCESS;
}

// Answers 1 if a valid receive address entry equals the six-byte address and belongs to the
// queue's pool, otherwise 0. A bad handle or a null address also gives 0, so the caller cannot
// tell those from a plain miss.
uint32_t _KorParvoxFindReceiveAddressEntry(KOR_ADAPTER_HANDLE handle, const uint8_t* address, uint32_t queue) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr || address == nullptr) {
        return 0;
    }
    uint32_t perPool = 1;
    uint8_t byDivision = 0;
    (void)_KorParvoxGetQueueConfiguration(handle, nullptr, &perPool, &byDivision);
    if (perPool == 0) {
        return 0;
    }
    const bool tqa = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA;
    // By division, neighbouring queues share a pool: with 2 queues per pool, queue 5 is in pool 2.
    // This value feeds only the later generations' test; tqa compares the queue number directly.
    const uint32_t pool = byDivision != 0 ? queue / perPool : queue % perPool;
    const uint32_t entries = KorGetVirtualDeviceCount(handle);
    for (uint32_t i = 0; i < entries; ++i) {
        // Zeroed on each pass, so nothing from the previous entry can be matched by mistake.
        KOR_PARVOX_RECEIVE_ADDRESS entry = {};
        (void)KorGetVirtualDeviceInfo(handle, i, &entry);  // answers 1 with the entry filled
        // Each entry is judged by its own pool: an address of another pool is not this queue's.
        const bool inPool = tqa ? (entry.Pool == queue || entry.Pool == queue % perPool)
                                : (pool < 64 && (entry.Pool >> pool & 1) != 0);
        // Later generations keep a bit map of pools in the entry, tqa a single pool number. The
        // limit of 64 in the map test keeps the shift within a 64-bit width, beyond which it would
        // be undefined.
        if (entry.Valid != 0 && inPool && memcmp(entry.Address, address, sizeof(entry.Address)) == 0) {
            return 1;
        }
    }
    return 0;
}

namespace {

// What the eight-class FIFO layout switches on a generation: a bit set while the layout is off
// (the flow-control classes on tqa, the receive class arbiter later), a bit set while it is on
// (tqa's receive class control, the multiple-receive-queue class mode later), the transmit
// class control (0: none), the classes' queues and whether the priority maps are written.
struct ClassLayout {
    // The two register and bit pairs are driven in opposite directions by the same enable flag, so
    // a generation's entry must give them the right way round.
    uint32_t OffRegister, OffBit;
    uint32_t OnRegister, OnBit;
    uint32_t TxControlBits;
    const uint32_t* TxQueues;
    uint32_t RxQueueStride;
    bool PriorityMaps;
};

// On tqa the classes are evenly spaced, 4 transmit queues apart.
const uint32_t kTqaClassTxQueues[KOR_PARVOX_TRAFFIC_CLASSES] = {0, 4, 8, 12, 16, 20, 24, 28};
const ClassLayout kTqaLayout = {PARVOX_FC_CONFIG, kTqaFlowControlClasses, kTqaRxClassControl, kTqaRxClassesOn,
                                0, kTqaClassTxQueues, kTqaRxQueueStride, false};
const ClassLayout kLaterLayout = {kRxClassArbiter, kRxClassArbiterOff, PARVOX_MRQC, KOR_PARVOX_MRQC_CLASSES,
                                  kTxClassControlOn, kClassTxQueues, kRxQueueStride, true};

// The shared body of both generations' set-up; what differs between them comes from the layout
// record. The class count is reported whether the layout is switched on or off, but not for a bad
// handle.
KOR_STATUS _SetupClassLayout(KOR_ADAPTER_HANDLE handle, bool enable, uint32_t* count, const ClassLayout& l) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (count != nullptr) {
        *count = KOR_PARVOX_TRAFFIC_CLASSES;
    }
    // The FIFO sizes are changed before the class bits, in both directions.
    const uint32_t mode = enable ? kFifoModeEight : kFifoModeOne;
    (void)_KorParvoxSetTxFifoSize(handle, mode);
    (void)_KorParvoxSetRxFifoSize(handle, mode);
    _Modify(adapter, l.OffRegister, enable ? l.OffBit : 0, enable ? 0 : l.OffBit);
    // Off, the receive side leaves the class layout too (later generations: the class mode and
    // the transmit class control), or frames would still be spread over the classes' queues
    // after the FIFOs went back to one buffer.
    _Modify(adapter, l.OnRegister, enable ? 0 : l.OnBit, enable ? l.OnBit : 0);
    if (l.TxControlBits != 0) {
        _Modify(adapter, kTxClassControl, enable ? 0 : l.TxControlBits, enable ? l.TxControlBits : 0);
    }
    // Back to a single queue: the receive resources are released and queue 0 becomes current for
    // both directions, since the class queues chosen by an earlier enable are no longer fed.
    if (!enable) {
        if (l.PriorityMaps) {
            (void)_KorParvoxWrite(adapter, PARVOX_RX_UP_TO_TC, 0);
            (void)_KorParvoxWrite(adapter, KOR_PARVOX_REG_TX_UP_TO_TC, 0);
        }
        (void)KorFreeReceiveResources(handle);
        (void)KorSetCurrentTxQueue(handle, 0);
        (void)KorSetCurrentRxQueue(handle, 0);
        return KOR_SUCCESS;
    }
    (void)KorSetTxDescriptorType(handle, KOR_PARVOX_DESCRIPTOR_LEGACY);
    (void)KorSetRxDescriptorType(handle, KOR_PARVOX_DESCRIPTOR_ADVANCED);
    KOR_STATUS status = KOR_SUCCESS;
    // Visits each class's queue pair after the descriptor types were chosen. The last class stays
    // current afterwards: transmit queue 120 and receive queue 16 x 7 = 112 on later generations,
    // 28 and 56 on tqa.
    for (uint32_t i = 0; i < KOR_PARVOX_TRAFFIC_CLASSES; ++i) {
        (void)KorSetCurrentTxQueue(handle, l.TxQueues[i]);
        status = KorSetCurrentRxQueue(handle, l.RxQueueStride * i);
    }
    if (l.PriorityMaps) {
        (void)_KorParvoxWrite(adapter, PARVOX_RX_UP_TO_TC, KOR_PARVOX_UP_TO_TC_IDENTITY);
        (void)_KorParvoxWrite(adapter, KOR_PARVOX_REG_TX_UP_TO_TC, KOR_PARVOX_UP_TO_TC_IDENTITY);
    }
    return status;
}

}  // namespace

KOR_STATUS _KorParvoxTqaSetupMultiQueueFifo(KOR_ADAPTER_HANDLE handle, bool enable, uint32_t* count) {
    return _SetupClassLayout(handle, enable, count, kTqaLayout);
}

KOR_STATUS _KorParvoxSetupMultiQueueFifo(KOR_ADAPTER_HANDLE handle, bool enable, uint32_t* count) {
    return _SetupClassLayout(handle, enable, count, kLaterLayout);
}

// Writes one vector's throttle register and returns that write's status. The interval is in the
// register's own units, and one above 511 loses its upper bits to the mask.
KOR_STATUS _KorParvoxSetInterruptThrottle(KOR_ADAPTER_HANDLE handle, uint32_t vector, uint32_t interval) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQD && context->Hw.mac.special_device != 0) {
        // On such a Tqd device the interval is tripled and capped at the field's maximum: 170
        // becomes 510, while 171 would give 513 and becomes 511.
        interval = interval * kFpgaThrottleFactor > kFpgaThrottleMax ? kFpgaThrottleMax : interval * kFpgaThrottleFactor;
    }
    // Both banks are indexed by the vector itself: vector 23 is at 0x87C and vector 24 at 0x12300.
    const uint32_t reg = vector < kThrottleLowVectors ? kThrottleLow + 4 * vector : kThrottleHigh + 4 * vector;
    // Interval 100 becomes 800, or 0x320, which the mask leaves whole.
    return _KorParvoxWrite(adapter, reg, (interval << kThrottleShift) & ~kThrottleKeptClear);
}

// Gives a range in dwords, with the end exclusive. Kind 0 is the receive part, any other kind the
// transmit part that follows it. With 512 KB of receive buffer in 640 KB, receive is 0 to 131072
// and transmit 131072 to 163840.
KOR_STATUS _KorParvoxGetPacketBufferSplit(KOR_ADAPTER_HANDLE handle, uint32_t kind, uint32_t* start, uint32_t* end) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t receive = context->RxPacketBufferSize / 4;
    const uint32_t total = _KorParvoxGetTotalPacketBufferSize(handle) / 4;
    if (start != nullptr) {
        *start = kind == 0 ? 0 : receive;
    }
    if (end != nullptr) {
        *end = kind == 0 ? receive : total;
    }
    return KOR_SUCCESS;
}

// Reads one dword through an indirect window: select a line, wait for busy to clear, then fetch
// the dword from the data registers. The numbering runs through receive and on into transmit, as
// in the split query. The window is shared hardware state, so two reads must not overlap.
KOR_STATUS _KorParvoxTqaReadPacketBuffer32(KOR_ADAPTER_HANDLE handle, uint32_t dword, uint32_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    // The handle is resolved first, so the buffer size is only asked for on a good one. A bad
    // handle is reported as a bad parameter here, unlike in the neighbouring operations.
    if (!_KorParvoxResolve(handle, &adapter, &context) || value == nullptr ||
        dword >= _KorParvoxGetTotalPacketBufferSize(handle) / 4) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t receive = context->RxPacketBufferSize / 4;
    const bool rx = dword < receive;
    const uint32_t window = rx ? kTqaRxBufferWindow : kTqaTxBufferWindow;
    const uint32_t n = rx ? dword : dword - receive;
    const uint32_t kept = rx ? kTqaRxBufferKept : kTqaTxBufferKept;
    (void)_KorParvoxWrite(adapter, window,
                          (_Read(adapter, window) & kept) | (n / 4) << kTqaBufferLineShift | kTqaBufferBusy);
    // Gives up after 10 polls with a 10 microsecond pause after each, about 100 microseconds in
    // all.
    for (uint32_t poll = 0; poll < kTqaBufferPolls; ++poll) {
        if ((_Read(adapter, window) & kTqaBufferBusy) == 0) {
            return _KorParvoxRead(adapter, window + kTqaBufferData + 4 * (n & 3), value);
        }
        KorDelayMicroseconds(kTqaBufferPollUs);
    }
    // A window still busy holds no data of the dword asked for.
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Packet buffer window busy for dword %u\n", dword);
    return KOR_TIMEOUT_ERROR;
}

// Fills the table by MAC type and PCI revision, so both must be known in the adapter before this
// runs.
void _KorParvoxInstallQueuePoolOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const bool tqa = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA;
    ops.GetQueueConfiguration = _KorParvoxGetQueueConfiguration;
    ops.ConfigureReceiveQueueMode =
        tqa && adapter->PciRevision == 0 ? _KorParvoxTqaRev0SetupReceivePools : _KorParvoxSetupReceivePools;
    ops.FindReceiveAddressEntry = _KorParvoxFindReceiveAddressEntry;
    ops.SetupMultiQueueFifo = tqa ? _KorParvoxTqaSetupMultiQueueFifo : _KorParvoxSetupMultiQueueFifo;
    // This slot carries the interrupt throttle for this module; its arguments are the vector and
    // the interval.
    ops.ConfigureRsc = _KorParvoxSetInterruptThrottle;
    ops.GetPacketBufferSplit = _KorParvoxGetPacketBufferSplit;
    // Callers of this slot get a packet-buffer read: the arguments are a dword index and the place
    // for its value.
    ops.SetPacketBufferSplit = tqa ? _KorParvoxTqaReadPacketBuffer32 : _KorParvoxReadPacketBuffer32;
}
