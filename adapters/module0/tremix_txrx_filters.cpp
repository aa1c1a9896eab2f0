// The gigabit module's receive filtering and offload modes: VLAN filtering and the VLAN filter
// table, the receive-queue (pool) mode over the receive addresses, and the offload-mode
// changes with the checksum, segmentation, receive-side-scaling and gqn control set-ups.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_rss_key.h"
#include "private/tremix_i_security.h"
#include "private/tremix_txrx.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_osdep.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kTraceOffload = 0x100000;
constexpr uint32_t kCtrlVlanEnable = 1u << 30;
constexpr uint32_t kRctlVlanFilter = 1u << 18;
constexpr uint32_t kRctlCanonical = 1u << 19;
constexpr uint32_t kVlanTableEntries = 128;
constexpr uint32_t kRegVlanTable = 0x5600;
constexpr uint32_t kRegMrqc = 0x5818;
constexpr uint32_t kRegVtControl = 0x581C;
constexpr uint32_t kRegRxChecksum = 0x5000;
constexpr uint32_t kRegRssTable = 0x5C00;
constexpr uint32_t kRssTableRegisters = 32;
constexpr uint32_t kRegRssKey = 0x5C80;
constexpr uint32_t kRahValid = 1u << 31;
constexpr uint32_t kPoolShift = 18;

// The verification key of the published receive-side-scaling hash.

// Offload-mode bits and the receive checksum control bits they stand for.
constexpr uint32_t kModeSegmentation = 0x2000;
constexpr uint32_t kModeLinkSec = 0x4000;
constexpr uint32_t kModeIpSec = 0x8000;
constexpr uint32_t kModeTimeSync = 0x10000;
constexpr uint32_t kModeGqnControl = 0x80000;
constexpr uint32_t kModeRss = 0x1000000;
constexpr uint32_t kModeTupleFilters = 0x4040000;
constexpr uint32_t kTctlSegmentation = 1u << 3;
struct ChecksumBit {
    uint32_t mode;
    uint32_t bit;
};
constexpr ChecksumBit kChecksumBits[] = {{0xC0, 1u << 9}, {0x10, 1u << 8}, {0x20, 1u << 10}, {0x400000, 1u << 11}};

void _Or(KorAdapter* adapter, uint32_t offset, uint32_t set, uint32_t clear) {
    const uint32_t value = _KorTremixReadOr(adapter, offset, 0);
    _KorTremixWrite(adapter, offset, (value & ~clear) | set);
}

uint32_t _ReceiveAddressHigh(uint32_t entry) { return entry < 16 ? 0x5404 + 8 * entry : 0x5464 + 8 * entry; }

KOR_STATUS _KorTremixSetupVlanFiltering(KOR_ADAPTER_HANDLE h, bool on) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _Or(adapter, GEMLO_CTRL, on ? kCtrlVlanEnable : 0, on ? 0 : kCtrlVlanEnable);
    if (!_KorTremixIsHub(adapter->MacType)) {
        if (on) {
            _Or(adapter, GEMLO_RCTL, kRctlVlanFilter, kRctlCanonical);
            for (uint32_t i = 0; i < kVlanTableEntries; ++i) {
                gemlo_write_vfta_generic(&context->Hw, i, 0xFFFFFFFF);
            }
            gemlo_write_vfta_generic(&context->Hw, 1, 0);
            gemlo_write_vfta_generic(&context->Hw, 127, 0xAAAAAAAA);
        } else {
            _Or(adapter, GEMLO_RCTL, 0, kRctlVlanFilter);
            gemlo_clear_vfta(&context->Hw);
        }
    }
    return KOR_SUCCESS;
}

bool _KorTremixGetVlanFilterSupport(KOR_ADAPTER_HANDLE h, uint16_t id) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return false;
    }
    if (_KorTremixIsHub(adapter->MacType)) {
        return true;
    }
    const uint32_t word = gemlo_read_reg(&context->Hw, kRegVlanTable + 4 * (uint32_t)(id >> 5));
    return (word >> (id & 31)) & 1;
}

KOR_STATUS _KorTremixConfigureReceiveQueueMode(KOR_ADAPTER_HANDLE h, uint8_t on) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    const bool gqaa = mac == 52;
    const uint32_t entries = KorGetVirtualDeviceCount(h);
    if (on != 0) {
        uint32_t mrqc = _KorTremixReadOr(adapter, kRegMrqc, 0);
        if (gqaa) {
            mrqc = (mrqc & ~0x3u) | 2;
        } else {
            mrqc = (mrqc & ~0x7u) | 3;
            _KorTremixWrite(adapter, kRegVtControl, 0);
        }
        _KorTremixWrite(adapter, kRegMrqc, mrqc);
        uint32_t pools = 1;
        (void)KorGetQueueConfiguration(h, &pools, nullptr, nullptr);
        pools = pools == 0 ? 1 : pools;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t high = _ReceiveAddressHigh(i);
            if (gqaa || mac == 63) {
                _Or(adapter, high, (i % pools) << kPoolShift | kRahValid, 0);
            } else if (mac >= 64) {
                _Or(adapter, high, 1u << (kPoolShift + i % pools) | kRahValid, 0);
            }
        }
    } else {
        _Or(adapter, kRegMrqc, 0, gqaa ? 0x3u : 0x7u);
        for (uint32_t i = 0; i < entries; ++i) {
            _KorTremixWrite(adapter, _ReceiveAddressHigh(i) - 4, 0);
            _KorTremixWrite(adapter, _ReceiveAddressHigh(i), 0);
        }
    }
    return KOR_SUCCESS;
}

// Receive-side scaling: the redirection table over the queues, the hash key and the hash
// types, or all of it off.
KOR_STATUS _SetupRss(KOR_ADAPTER_HANDLE h, KorAdapter* adapter, bool on) {
    if (!on) {
        _KorTremixWrite(adapter, kRegMrqc, 0);
        _Or(adapter, kRegRxChecksum, 0, 1u << 13);
        return KOR_SUCCESS;
    }
    uint32_t queues = 1;
    uint32_t tableSize = 0;
    if (KorGetRssHwSpecs(h, &queues, &tableSize) != KOR_SUCCESS || queues == 0) {
        queues = 1;
    }
    for (uint32_t r = 0; r < kRssTableRegisters; ++r) {
        uint32_t word = 0;
        for (uint32_t b = 0; b < 4; ++b) {
            word |= ((4 * r + b) % queues & 0xF) << (8 * b);
        }
        _KorTremixWrite(adapter, kRegRssTable + 4 * r, word);
    }
    KorDelayMilliseconds(100);
    _Or(adapter, kRegMrqc, 0x330002, 0);
    for (uint32_t r = 0; r < KOR_RSS_SAMPLE_KEY_BYTES / 4; ++r) {
        const uint32_t word = (uint32_t)KOR_RSS_SAMPLE_KEY[4 * r] | (uint32_t)KOR_RSS_SAMPLE_KEY[4 * r + 1] << 8 |
                              (uint32_t)KOR_RSS_SAMPLE_KEY[4 * r + 2] << 16 |
                              (uint32_t)KOR_RSS_SAMPLE_KEY[4 * r + 3] << 24;
        _KorTremixWrite(adapter, kRegRssKey + 4 * r, word);
    }
    _Or(adapter, kRegRxChecksum, 1u << 13, 0);
    return KOR_SUCCESS;
}

KOR_STATUS _SetGqnControl(KorAdapter* adapter, bool on) {
    if (adapter->MacType != 64) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    if (on) {
        _Or(adapter, GEMLO_CTRL_EXT, 1u << 29, 0);
        _Or(adapter, 0x35A4, 0x3, (1u << 31) | 0x3);
        _Or(adapter, 0xB200, 0x88860000, 0);
    } else {
        _Or(adapter, GEMLO_CTRL_EXT, 0, 1u << 29);
        _Or(adapter, 0x35A4, 0, (1u << 31) | 0x3);
    }
    return KOR_SUCCESS;
}

// One of the set-ups a mode bit runs. The time-synchronisation and five-tuple engines are not
// set up by this module: asking for them is refused, never reported as done.
KOR_STATUS _RunSetup(KOR_ADAPTER_HANDLE h, KorAdapter* adapter, uint32_t bit, bool on) {
    switch (bit) {
    case kModeRss: return _SetupRss(h, adapter, on);
    case kModeGqnControl: return _SetGqnControl(adapter, on);
    case kModeLinkSec: return _KorTremixSetupLinkSec(h, false, on);
    case kModeIpSec: return _KorTremixSetupIpSec(h, false, on);
    default: return on ? KOR_NOT_IMPLEMENTED : KOR_SUCCESS;
    }
}

KOR_STATUS _KorTremixSetOffloadMode(KOR_ADAPTER_HANDLE h, uint32_t mode, uint32_t /*capabilities*/) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType < 20) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    // Every step runs; the first one that fails is the answer, so that a failed set-up is
    // never hidden behind a later step that worked.
    const uint32_t current = adapter->OffloadMode;
    const uint32_t added = mode & ~current;
    const uint32_t dropped = current & ~mode;
    KOR_STATUS status = KOR_SUCCESS;
    if ((added & kModeSegmentation) != 0) {
        _Or(adapter, GEMLO_TCTL, kTctlSegmentation, 0);
    }
    for (const ChecksumBit& c : kChecksumBits) {
        if ((added & c.mode) != 0) {
            if (c.mode == 0x400000) {
                KorDebugPrint(kTraceOffload, "Checksum offload mode enabled\n");
            }
            _Or(adapter, kRegRxChecksum, c.bit, 0);
        }
    }
    static constexpr uint32_t kSetups[] = {kModeLinkSec,    kModeIpSec, kModeTimeSync,
                                           kModeGqnControl, kModeRss,   kModeTupleFilters};
    for (uint32_t bit : kSetups) {
        if ((added & bit) != 0) {
            const KOR_STATUS step = bit == kModeIpSec && (mode & kModeLinkSec) != 0 ? KOR_FEATURE_UNSUPPORTED_BY_ADAPTER
                                                                                    : _RunSetup(h, adapter, bit, true);
            status = status != KOR_SUCCESS ? status : step;
        }
    }
    for (const ChecksumBit& c : kChecksumBits) {
        if ((dropped & c.mode) != 0) {
            _Or(adapter, kRegRxChecksum, 0, c.bit);
        }
    }
    for (uint32_t bit : kSetups) {
        if ((dropped & bit) != 0) {
            const KOR_STATUS step = _RunSetup(h, adapter, bit, false);
            status = status != KOR_SUCCESS ? status : step;
        }
    }
    return status;
}

}  // namespace

void _KorTremixInstallFilterOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    ops.SetupVlanFiltering = _KorTremixSetupVlanFiltering;
    ops.GetVlanFilterSupport = _KorTremixGetVlanFilterSupport;
    ops.SetOffloadMode = _KorTremixSetOffloadMode;
    if (mac == 52 || mac > 62) {
        ops.ConfigureReceiveQueueMode = _KorTremixConfigureReceiveQueueMode;
    }
}
