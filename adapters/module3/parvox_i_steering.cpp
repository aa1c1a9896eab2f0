// The 10-gigabit module's receive steering set-ups (private/parvox_i_steering.h).
#include "private/parvox_i_steering.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "kor_rss_key.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_queue_pools.h"
#include "private/parvox_i_txrx.h"
#include "public/parvox_mac_types.h"
#include "shared/parvox_fdir.h"
#include "shared/parvox_registers.h"

namespace {

// ---- 5-tuple filters -----------------------------------------------------------------------
constexpr uint32_t kTupleSource = 0xE000;
constexpr uint32_t kTupleDestination = 0xE200;
constexpr uint32_t kTuplePorts = 0xE400;
constexpr uint32_t kTupleControl = 0xE600;
constexpr uint32_t kTupleQueue = 0xE800;
constexpr uint32_t kTupleControlValid = 1u << 30;
constexpr uint32_t kTupleControlPoolMask = 1u << 31;
constexpr uint32_t kTuplePriorityShift = 2;
constexpr uint32_t kTuplePoolShift = 25;
constexpr uint32_t kTupleQueueShift = 21;
constexpr uint32_t kTupleQueueKept = 0x001FFFFF;  // bits 31:28 and 27:21 are the set-up's
constexpr uint32_t kTupleQueueClear = 0xF01FFFFF;

// ---- RSS -----------------------------------------------------------------------------------
constexpr uint32_t kRetaLow = 0x5C00;
constexpr uint32_t kRetaHigh = 0xEE00;
constexpr uint32_t kRetaLowRegisters = 32;
constexpr uint32_t kRetaRegistersOlder = 32;
constexpr uint32_t kRetaRegistersLater = 128;
constexpr uint32_t kRetaEntries = 128;
constexpr uint32_t kRssQueues = 16;
constexpr uint32_t kRssPoolQueuesTwo = 2;
constexpr uint32_t kRssPoolQueuesFour = 4;
constexpr uint32_t kRssSettleMs = 100;
constexpr uint32_t kMrqc = PARVOX_MRQC;
constexpr uint32_t kMrqcModeField = 0xFFFE;
constexpr uint32_t kMrqcModeVmdqRss = 0x000A << 1;
constexpr uint32_t kMrqcHashFields = 0x338000;
constexpr uint32_t kRssKeyRegister = 0x5C80;
constexpr uint32_t kRxChecksumControl = 0x5000;
constexpr uint32_t kRxChecksumHashInDescriptor = 1u << 13;
// ---- Flow director -------------------------------------------------------------------------
constexpr uint32_t kFdirAllocation = 3;
constexpr uint16_t kPortAll = 0xFFFF;
constexpr uint32_t kAddressAll = 0xFFFFFFFF;

uint32_t _Read(KorAdapter* adapter, uint32_t offset) { return _KorParvoxReadOr(adapter, offset, 0); }

void _Write(KorAdapter* adapter, uint32_t offset, uint32_t value) { (void)_KorParvoxWrite(adapter, offset, value); }

uint16_t _Swap16(uint16_t v) { return (uint16_t)(v >> 8 | v << 8); }

uint32_t _Get32(const uint8_t* at) {
    uint32_t v;
    memcpy(&v, at, sizeof(v));
    return v;
}

uint16_t _Get16(const uint8_t* at) {
    uint16_t v;
    memcpy(&v, at, sizeof(v));
    return v;
}

void _ClearTupleFilter(KorAdapter* adapter, uint32_t i) {
    _Write(adapter, kTupleQueue + 4 * i, _Read(adapter, kTupleQueue + 4 * i) & kTupleQueueClear);
    for (uint32_t block : {kTupleControl, kTupleSource, kTupleDestination, kTuplePorts}) {
        _Write(adapter, block + 4 * i, 0);
    }
}

// The receive queue of a 5-tuple entry: its own, or under the mask value the queue map's
// entry of its L4 kind.
uint32_t _TupleQueue(const uint8_t* setup, const uint8_t* e) {
    if (e[KOR_FILTER_MASK_AT] != KOR_FILTER_QUEUE_FROM_MAP) {
        return e[KOR_FILTER_QUEUE_AT];
    }
    const uint8_t kind = e[KOR_FILTER_L4_KIND_AT];
    return kind < KOR_FILTER_L4_KINDS ? _Get32(setup + KOR_FILTER_QUEUE_MAP_AT + 4 * kind) : 0;
}

void _WriteTupleFilter(KorAdapter* adapter, uint32_t i, const uint8_t* setup, const uint8_t* e) {
    _Write(adapter, kTupleSource + 4 * i, __builtin_bswap32(_Get32(e + KOR_FILTER_SOURCE_AT)));
    _Write(adapter, kTupleDestination + 4 * i, __builtin_bswap32(_Get32(e + KOR_FILTER_DESTINATION_AT)));
    _Write(adapter, kTuplePorts + 4 * i,
           (uint32_t)_Swap16(_Get16(e + KOR_FILTER_SOURCE_PORT_AT)) |
               (uint32_t)_Swap16(_Get16(e + KOR_FILTER_DESTINATION_PORT_AT)) << 16);
    uint32_t control = (e[KOR_FILTER_L4_KIND_AT] & 0x3u) |
                       (e[KOR_PARVOX_TUPLE_PRIORITY_AT] & 0x7u) << kTuplePriorityShift |
                       (e[KOR_PARVOX_TUPLE_POOL_AT] & 0x1Fu) << kTuplePoolShift | kTupleControlValid;
    if (e[KOR_PARVOX_TUPLE_POOL_MASK_AT] != 0) {
        control |= kTupleControlPoolMask;
    }
    _Write(adapter, kTupleControl + 4 * i, control);
    const uint32_t queue = _Read(adapter, kTupleQueue + 4 * i);
    _Write(adapter, kTupleQueue + 4 * i,
           (queue & kTupleQueueKept) | (_TupleQueue(setup, e) & 0x7F) << kTupleQueueShift);
}

// The flow type of an entry's flow code (0 with the port masks cleared for code 13).
bool _FlowType(uint8_t code, uint8_t* type, bool* portsMasked) {
    struct Row {
        uint8_t code, type;
    };
    static const Row kRows[] = {{0, 2}, {1, 1}, {2, 3}, {10, 18}, {11, 17}, {12, 19}, {13, 16}};
    for (const Row& r : kRows) {
        if (r.code == code) {
            *type = r.type;
            *portsMasked = code == 13;
            return true;
        }
    }
    return false;
}

// The filter key of one flow-director entry and its mask: all ones, cleared for each field
// given as zero. An entry of the IPv6 EtherType asks for an IPv6 flow type, any other entry an
// IPv4 one. In cloud mode the key holds the flexible bytes, the tunnel type and the tenant id
// instead of the outer addresses and ports, which the hardware then leaves out. The VLAN is
// not compared: the engine's frames carry no tag.
bool _FdirKey(const uint8_t* e, bool cloud, parvox_fdir_filter_input* key, parvox_fdir_filter_input* mask) {
    memset(key, 0, sizeof(*key));
    memset(mask, 0, sizeof(*mask));
    bool portsMasked = false;
    if (!_FlowType(e[KOR_POOL_L4_KIND_AT], &key->flow_type, &portsMasked)) {
        return false;
    }
    const bool ipv6 = _Get16(e + KOR_POOL_ETHER_TYPE_AT) == KOR_POOL_ETHER_TYPE_IPV6;
    if (ipv6) {
        key->flow_type |= PARVOX_FDIR_FLOW_IPV6;
    }
    if (cloud) {
        key->flex_bytes = _Get16(e + KOR_PARVOX_FDIR_FLEX_AT);
        key->tunnel_type = _Get16(e + KOR_PARVOX_FDIR_TUNNEL_TYPE_AT);
        // The 24-bit id as the tunnel header carries it, first byte lowest.
        key->tni_vni = __builtin_bswap32(_Get32(e + KOR_PARVOX_FDIR_TENANT_AT) << 8);
        mask->flex_bytes = key->flex_bytes != 0 ? kPortAll : 0;
        mask->tunnel_type = key->tunnel_type != 0 ? kPortAll : 0;
        mask->tni_vni = key->tni_vni != 0 ? kAddressAll : 0;
        return true;
    }
    const uint32_t words = ipv6 ? KOR_POOL_ADDRESS_WORDS : 1;
    bool source = false, destination = false;
    for (uint32_t w = 0; w < words; ++w) {
        key->src_ip[w] = __builtin_bswap32(_Get32(e + KOR_POOL_SOURCE_AT + 4 * w));
        key->dst_ip[w] = __builtin_bswap32(_Get32(e + KOR_POOL_DESTINATION_AT + 4 * w));
        source = source || key->src_ip[w] != 0;
        destination = destination || key->dst_ip[w] != 0;
    }
    if (!portsMasked) {
        key->src_port = _Swap16(_Get16(e + KOR_POOL_SOURCE_PORT_AT));
        key->dst_port = _Swap16(_Get16(e + KOR_POOL_DESTINATION_PORT_AT));
    }
    for (uint32_t w = 0; w < words; ++w) {
        mask->src_ip[w] = source ? kAddressAll : 0;
        mask->dst_ip[w] = destination ? kAddressAll : 0;
    }
    mask->src_port = key->src_port != 0 ? kPortAll : 0;
    mask->dst_port = key->dst_port != 0 ? kPortAll : 0;
    return true;
}

// A signature filter's input word (word 0 of the key) and common word (the XOR of the others).
uint32_t _SignatureWords(const parvox_fdir_filter_input& key, uint32_t* input) {
    uint32_t words[PARVOX_FDIR_INPUT_WORDS];
    parvox_fdir_words(&key, words);
    uint32_t common = 0;
    for (uint32_t w = 1; w < PARVOX_FDIR_INPUT_WORDS; ++w) {
        common ^= words[w];
    }
    *input = words[0];
    return common;
}

}  // namespace

KOR_STATUS _KorParvoxSetupTupleFilters(KorAdapter* adapter, bool enable) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "In function _KorParvoxSetupTupleFilters\n");
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t count = KorGetMaxFilterCount(adapter, KOR_FILTER_KIND);
    const uint8_t* list = static_cast<const uint8_t*>(adapter->FilterList);
    if (!enable) {
        for (uint32_t i = 0; i < count; ++i) {
            _ClearTupleFilter(adapter, i);
        }
        return KOR_SUCCESS;
    }
    if (list == nullptr) {
        return KOR_INITIALIZATION_FAILED;
    }
    const uint8_t* setup = adapter->FilterSetup;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = list + (size_t)i * KOR_FILTER_SIZE;
        if (setup[KOR_PARVOX_TUPLE_CLEAR_ALL_AT] != 0 || e[KOR_PARVOX_TUPLE_CLEAR_AT] != 0) {
            _ClearTupleFilter(adapter, i);
        }
        if (e[KOR_PARVOX_TUPLE_CLEAR_AT] != 0 || _Get32(e + KOR_FILTER_SOURCE_AT) == 0) {
            continue;
        }
        _WriteTupleFilter(adapter, i, setup, e);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxGetRssHwSpecs(KOR_ADAPTER_HANDLE handle, uint32_t* queues, uint32_t* tableSize) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (queues != nullptr) {
        *queues = 0;
    }
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA) {
        return KOR_SUCCESS;
    }
    // RSS inside pools (the queue configuration's RSS request) spreads over 2 or 4 queues.
    uint32_t mode = 0;
    const bool rss = _KorParvoxQueueRss(adapter, &mode);
    if (tableSize != nullptr) {
        *tableSize = kRetaEntries;
    }
    if (rss && mode != 0 && mode != kRssPoolQueuesTwo && mode != kRssPoolQueuesFour) {
        return KOR_INVALID_PARAMETER;
    }
    if (queues != nullptr) {
        *queues = rss && mode != 0 ? mode : kRssQueues;
    }
    return KOR_SUCCESS;
}

uint32_t _KorParvoxGetRssRedirectionEntry(KOR_ADAPTER_HANDLE handle, uint32_t index) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return 0;
    }
    const uint32_t reg = _Read(adapter, kRetaLow + 4 * ((index / 4) & 0x1F));
    return reg >> (8 * (index & 3)) & 0xF;
}

KOR_STATUS _KorParvoxSetupRss(KorAdapter* adapter, bool enable) {
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!enable) {
        _Write(adapter, kMrqc, 0);
        _Write(adapter, kRxChecksumControl, _Read(adapter, kRxChecksumControl) & ~kRxChecksumHashInDescriptor);
        return KOR_SUCCESS;
    }
    uint32_t queues = 0;
    (void)KorGetRssHwSpecs(adapter, &queues, nullptr);
    queues = queues != 0 ? queues : 1;
    const uint32_t registers = adapter->MacType >= KOR_MAC_TYPE_PARVOX_TQE ? kRetaRegistersLater : kRetaRegistersOlder;
    for (uint32_t i = 0; i < registers; ++i) {
        uint32_t value = 0;
        for (uint32_t b = 0; b < 4; ++b) {
            value |= ((4 * i + b) % queues & 0xFF) << (8 * b);
        }
        _Write(adapter, i < kRetaLowRegisters ? kRetaLow + 4 * i : kRetaHigh + 4 * i, value);
    }
    KorDelayMilliseconds(kRssSettleMs);
    uint32_t mrqc = _Read(adapter, kMrqc);
    if ((mrqc & kMrqcModeField) != kMrqcModeVmdqRss) {
        mrqc |= 1;
    }
    _Write(adapter, kMrqc, mrqc | kMrqcHashFields);
    for (uint32_t i = 0; i < KOR_RSS_SAMPLE_KEY_BYTES / 4; ++i) {
        _Write(adapter, kRssKeyRegister + 4 * i, _Get32(KOR_RSS_SAMPLE_KEY + 4 * i));
    }
    _Write(adapter, kRxChecksumControl, _Read(adapter, kRxChecksumControl) | kRxChecksumHashInDescriptor);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxSetupFlowDirectorFilters(KorAdapter* adapter, bool enable) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "In function _KorParvoxSetupFlowDirectorFilters\n");
    KOR_PARVOX_ADAPTER_INTERFACE* context = adapter != nullptr ? _KorParvoxGetContext(adapter) : nullptr;
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType < KOR_MAC_TYPE_PARVOX_TQB) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    parvox_hw* hw = &context->Hw;
    if (!enable) {
        return parvox_reinit_fdir_tables_tqb(hw) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_HARDWARE_FAILURE;
    }
    const uint8_t* list = static_cast<const uint8_t*>(adapter->PoolList);
    if (list == nullptr) {
        return KOR_INITIALIZATION_FAILED;
    }
    const uint8_t* setup = adapter->PoolSetup;
    const bool perfect = setup[KOR_POOL_MODE_BYTE_AT] != 0;
    uint32_t modeWord = 0;
    memcpy(&modeWord, setup + KOR_POOL_MODE_WORD_AT, sizeof(modeWord));
    const bool cloud = modeWord == KOR_PARVOX_FDIR_CLOUD_MODE;
    if (setup[KOR_PARVOX_FDIR_REINIT_AT] != 0 && parvox_reinit_fdir_tables_tqb(hw) != PARVOX_SUCCESS) {
        return KOR_HARDWARE_FAILURE;
    }
    if (perfect) {
        (void)parvox_init_fdir_perfect_tqb(hw, kFdirAllocation, cloud);
    } else {
        (void)parvox_init_fdir_signature_tqb(hw, kFdirAllocation);
    }
    const uint32_t count = KorGetMaxFilterCount(adapter, KOR_POOL_KIND);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = list + (size_t)i * KOR_POOL_SIZE;
        parvox_fdir_filter_input key;
        parvox_fdir_filter_input mask;
        if (!_FdirKey(e, perfect && cloud, &key, &mask)) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Flow-director entry %u has an unknown flow code %u.\n", i,
                          e[KOR_POOL_L4_KIND_AT]);
            return KOR_HARDWARE_FAILURE;
        }
        const uint8_t queue = e[KOR_POOL_QUEUE_AT];
        if (e[KOR_PARVOX_FDIR_DROP_AT] != 0) {
            parvox_fdir_filter_input hashed = key;
            parvox_compute_fdir_perfect_hash_tqb(&hashed, &mask);
            uint32_t input = 0;
            const uint32_t common = _SignatureWords(key, &input);
            _Write(adapter, PARVOX_FDIRHASH,
                   perfect ? (i << 16 | hashed.bkt_hash) : parvox_compute_fdir_signature_hash_tqb(input, common));
            _Write(adapter, PARVOX_FDIRCMD, PARVOX_FDIRCMD_REMOVE);
            continue;
        }
        if (perfect) {
            if (parvox_fdir_add_perfect_filter_tqb(hw, &key, &mask, (uint16_t)i, queue, cloud) != PARVOX_SUCCESS) {
                return KOR_HARDWARE_FAILURE;
            }
        } else {
            uint32_t input = 0;
            const uint32_t common = _SignatureWords(key, &input);
            parvox_fdir_add_signature_filter_tqb(hw, input, common, queue);
        }
    }
    return KOR_SUCCESS;
}
