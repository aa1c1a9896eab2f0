// The 40-gigabit module's receive-side scaling, its offload switches (the MAC configuration with
// and without the CRC, time sync, RSS), and its UDP tunnel ports, on the main VSI and a few
// port registers.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_rss_key.h"
#include "selk_i_internal.h"
#include "selk_i_txrx.h"
#include "shared/selk_commands.h"
#include "shared/selk_device.h"

namespace {

constexpr uint32_t kTraceRss = 0x10200;
constexpr uint32_t kRssQueues = 8;
constexpr uint32_t kRssQueueMask = 7;
constexpr uint32_t kRegRssKey = 0x244800;  // + 0x80 i, four key bytes each
constexpr uint32_t kRegRssLut = 0x240000;  // + 0x80 n, entries 4n to 4n + 3
constexpr uint32_t kRegStride = 0x80;
constexpr uint32_t kLutRegisters = 0x80;
constexpr uint32_t kFilterLut512 = 1u << 16;
constexpr uint32_t kLargeLut = 512;
constexpr uint32_t kHashEnable0 = 0x80000000;
constexpr uint32_t kHashEnable1 = 0x7A1E;
constexpr uint32_t kRssKeyBytes = 52;
constexpr uint32_t kRssKeyRegisters = 13;
constexpr uint32_t kOffloadCapabilities = 0x9E120DD;
constexpr uint32_t kOffloadCrc = 0x120200D;
constexpr uint32_t kOffloadNoCrc = 0x4000D0;
constexpr uint32_t kOffloadTimeSync = 0x10000;
constexpr uint32_t kOffloadRss = 0x1000000;
constexpr uint16_t kOffloadFrame = 9728;
constexpr uint32_t kSettleMs = 100;
constexpr uint32_t kRegMacCrcSide = 0x1E2000;  // bit 10 with the PHY-type loopback flag
constexpr uint32_t kRegPcsCrcSide = 0x1E3560;  // bit 3 otherwise
constexpr uint32_t kRegTimeSyncTx = 0x1E4200;  // bit 31
constexpr uint32_t kRegTimeSyncRx = 0x85020;   // bit 31
constexpr uint32_t kTimeSyncEnable = 1u << 31;
constexpr uint16_t kVsiQueueMapSection = 0x40;
constexpr uint32_t kVsiQueueMapAt = 0x30;  // placeholder place of the traffic-class-0 queue mapping word
constexpr uint16_t kQueueMapKeep = 0xF000;
constexpr uint16_t kQueueMapRss = 0x600;
constexpr KOR_STATUS kOffloadFailure = 0xC86A2026;

void _KorSelkSetBit(KorAdapter* adapter, uint32_t reg, uint32_t bit, bool on) {
    const uint32_t value = _KorSelkReadOr(adapter, reg, 0);
    _KorSelkWrite(adapter, reg, on ? value | bit : value & ~bit);
}

KOR_STATUS _KorSelkMacConfig(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, bool crc) {
    if (_KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return kOffloadFailure;
    }
    const selk_status status = selk_aq_set_mac_config(&context->Hw, kOffloadFrame, crc, 0, false, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    if (status != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error - failed to set mac config (SC %d)\n", status);
        return kOffloadFailure;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorSelkSetupRss(KorAdapter* adapter, bool enable) {
    KorDebugPrint(kTraceRss, "Entering %s.\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    selk_hw* hw = &context->Hw;
    if (!hw->func_caps.rss) {
        KorDebugPrint(kTraceRss, "RSS is not supported by this device.\n");
        return KOR_NOT_IMPLEMENTED;
    }
    if (!enable) {
        selk_write_rx_ctl(hw, KOR_SELK_REG_RX_HASH_ENABLE_0, 0);
        selk_write_rx_ctl(hw, KOR_SELK_REG_RX_HASH_ENABLE_1, 0);
        return KOR_SUCCESS;
    }
    const uint32_t size = hw->func_caps.rss_table_size;
    _KorSelkSetBit(adapter, SELK_REG_FILTER_CTL, kFilterLut512, size == kLargeLut);
    if (adapter->MacType == KOR_MAC_TYPE_SELK_SQD) {
        // The sample key, then zeros.
        uint8_t key[kRssKeyBytes] = {};
        memcpy(key, KOR_RSS_SAMPLE_KEY, KOR_RSS_SAMPLE_KEY_BYTES);
        uint8_t lut[kLargeLut] = {};
        const uint32_t entries = size < kLargeLut ? size : kLargeLut;
        for (uint32_t i = 0; i < entries; ++i) {
            lut[i] = (uint8_t)(i & kRssQueueMask);
        }
        if (_KorSelkAcquireToolsAq(adapter, true) == KOR_SUCCESS) {
            const selk_status k = selk_aq_set_rss_key(hw, context->MainVsi.vsi_number, key, nullptr);
            if (k != SELK_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_FW, "ERROR: failed to setup RSS Key (SC %d)\n", k);
            }
            const selk_status l =
                selk_aq_set_rss_lut(hw, context->MainVsi.vsi_number, true, lut, (uint16_t)entries, nullptr);
            if (l != SELK_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_FW, "ERROR: failed to setup RSS LUT (SC %d)\n", l);
            }
            _KorSelkReleaseToolsAq(adapter);
        }
    } else {
        for (uint32_t i = 0; i < kRssKeyRegisters; ++i) {
            uint32_t word = 0;
            if (4 * i < KOR_RSS_SAMPLE_KEY_BYTES) {
                memcpy(&word, &KOR_RSS_SAMPLE_KEY[4 * i], sizeof(word));
            }
            _KorSelkWrite(adapter, kRegRssKey + kRegStride * i, word);
        }
        for (uint32_t n = 0; size >= 4 && n < size / 4 && n < kLutRegisters; ++n) {
            uint32_t word = 0;
            for (uint32_t b = 0; b < 4; ++b) {
                word |= ((4 * n + b) & kRssQueueMask) << (8 * b);
            }
            _KorSelkWrite(adapter, kRegRssLut + kRegStride * n, word);
        }
    }
    selk_write_rx_ctl(hw, KOR_SELK_REG_RX_HASH_ENABLE_0, kHashEnable0);
    selk_write_rx_ctl(hw, KOR_SELK_REG_RX_HASH_ENABLE_1, kHashEnable1);
    KorDisableReceiveQueue(adapter, 0);
    KorFreeReceiveResourcesPerQueue(adapter, 0);
    if (_KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return KOR_AQ_COMMAND_FAILED;
    }
    selk_vsi_context& vsi = context->MainVsi;
    vsi.seid = (uint16_t)context->MainVsiSeid;
    const selk_status read = selk_aq_get_vsi_params(hw, &vsi, nullptr);
    if (read == SELK_SUCCESS) {
        vsi.info[0] = (uint8_t)kVsiQueueMapSection;
        vsi.info[1] = 0;
        const uint16_t map = (uint16_t)((selk_le16(&vsi.info[kVsiQueueMapAt]) & kQueueMapKeep) | kQueueMapRss);
        vsi.info[kVsiQueueMapAt] = (uint8_t)map;
        vsi.info[kVsiQueueMapAt + 1] = (uint8_t)(map >> 8);
        (void)selk_aq_update_vsi_params(hw, &vsi, nullptr);  // its answer is not looked at
    }
    _KorSelkReleaseToolsAq(adapter);
    if (read != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error - failed to setup VSI loopback (SC %d)\n", read);
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSetupTimesyncOffload(KorAdapter* adapter, bool storeDefault, bool enable) {
    (void)storeDefault;  // the default offload entry is the access layer's (no entry of its own here)
    _KorSelkSetBit(adapter, kRegTimeSyncTx, kTimeSyncEnable, enable);
    _KorSelkSetBit(adapter, kRegTimeSyncRx, kTimeSyncEnable, enable);
    if (!enable) {
        (void)_KorSelkCheckTxTimestamp(adapter);
        (void)_KorSelkCheckRxTimestamp(adapter);
    }
    return KOR_SUCCESS;
}

namespace {

KOR_STATUS _KorSelkSlotGetRssHwSpecs(KOR_ADAPTER_HANDLE handle, uint32_t* queues, uint32_t* tableSize) {
    KorDebugPrint(kTraceRss, "Entering %s.\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!context->Hw.func_caps.rss) {
        KorDebugPrint(kTraceRss, "RSS is not supported by this device.\n");
        return KOR_NOT_IMPLEMENTED;
    }
    if (queues == nullptr || tableSize == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *tableSize = context->Hw.func_caps.rss_table_size;
    *queues = kRssQueues;
    return KOR_SUCCESS;
}

uint32_t _KorSelkSlotGetRssRedirectionEntry(KOR_ADAPTER_HANDLE handle, uint32_t entry) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return 0;
    }
    const uint32_t word = _KorSelkReadOr(adapter, kRegRssLut + kRegStride * ((entry / 4) & (kLutRegisters - 1)), 0);
    return (word >> (8 * (entry % 4))) & 0xFF;
}

// `enable` points at the enable byte (nonzero: on).
KOR_STATUS _KorSelkSlotSetupRss(KOR_ADAPTER_HANDLE handle, void* enable) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (enable == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorSelkSetupRss(adapter, *static_cast<const uint8_t*>(enable) != 0);
}

KOR_STATUS _KorSelkSlotInitOffloadCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t*) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorSelkInitOffloadCapabilities(adapter);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotSetOffloadMode(KOR_ADAPTER_HANDLE handle, uint32_t mode, uint32_t) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s\n", __func__);
    const uint32_t current = KorGetOffloadMode(handle);
    const uint32_t added = mode & ~current;
    const uint32_t removed = current & ~mode;
    KOR_STATUS status = KOR_SUCCESS;
    if ((added & kOffloadCrc) != 0) {
        status = _KorSelkMacConfig(adapter, context, true);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (context->PhyTypeLoopback != 0) {
            _KorSelkSetBit(adapter, kRegMacCrcSide, 1u << 10, true);
        } else {
            _KorSelkSetBit(adapter, kRegPcsCrcSide, 1u << 3, true);
        }
        KorDelayMilliseconds(kSettleMs);
    }
    if ((added & kOffloadNoCrc) != 0) {
        status = _KorSelkMacConfig(adapter, context, false);
        if (status != KOR_SUCCESS) {
            return status;
        }
        KorDelayMilliseconds(kSettleMs);
    }
    struct Switch {
        uint32_t Bit;
        bool On;
    };
    const Switch switches[] = {
        {kOffloadTimeSync, true}, {kOffloadRss, true}, {kOffloadTimeSync, false}, {kOffloadRss, false}};
    for (const Switch& s : switches) {
        if (((s.On ? added : removed) & s.Bit) == 0) {
            continue;
        }
        const bool timeSync = s.Bit == kOffloadTimeSync;
        status = timeSync ? _KorSelkSetupTimesyncOffload(adapter, true, s.On) : _KorSelkSetupRss(adapter, s.On);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR,
                          timeSync ? "%s fail on _KorSelkSetupTimesyncOffload \n" : "%s fail on _KorSelkSetupRss \n",
                          __func__);
            return status;
        }
    }
    return KOR_SUCCESS;
}

// One tunnel command under the tools queue: `add` with the port and protocol (the filter index
// back in `index`), else the deletion of `index`. A failure answers 0xC86A0006.
KOR_STATUS _KorSelkTunnelCommand(KOR_ADAPTER_HANDLE handle, bool add, uint16_t port, uint32_t protocol,
                                 uint32_t* index) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return KOR_CONFIGURATION_FAILED;
    }
    uint8_t filter = 0;
    const selk_status status = add ? selk_aq_add_udp_tunnel(&context->Hw, port, (uint8_t)protocol, &filter, nullptr)
                                   : selk_aq_del_udp_tunnel(&context->Hw, (uint8_t)*index, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    if (status != SELK_SUCCESS) {
        return KOR_CONFIGURATION_FAILED;
    }
    if (add && index != nullptr) {
        *index = filter;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotAddUdpTunnel(KOR_ADAPTER_HANDLE handle, uint16_t port, uint32_t protocol, uint32_t* index) {
    return _KorSelkTunnelCommand(handle, true, port, protocol, index);
}

KOR_STATUS _KorSelkSlotDelUdpTunnel(KOR_ADAPTER_HANDLE handle, uint32_t index) {
    return _KorSelkTunnelCommand(handle, false, 0, 0, &index);
}

}  // namespace

void _KorSelkInitOffloadCapabilities(KorAdapter* adapter) { adapter->OffloadCapabilities = kOffloadCapabilities; }

void _KorSelkInstallOffloadOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetRssHwSpecs = _KorSelkSlotGetRssHwSpecs;
    ops.GetRssRedirectionEntry = _KorSelkSlotGetRssRedirectionEntry;
    ops.SetupRss = _KorSelkSlotSetupRss;
    ops.InitOffloadCapabilities = _KorSelkSlotInitOffloadCapabilities;
    ops.SetOffloadMode = _KorSelkSlotSetOffloadMode;
    ops.AddUdpTunnel = _KorSelkSlotAddUdpTunnel;
    ops.DelUdpTunnel = _KorSelkSlotDelUdpTunnel;
}
