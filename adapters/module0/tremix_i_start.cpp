// The start of a gigabit adapter (the hardware set-up once, the rings and the transmit and
// receive defaults) and the module's default link settings, which bring-up and reset apply to
// the shared code's record.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "private/tremix_txrx.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

// Initialisation flags whose presence makes StartAdapter set up the hardware (bits 24..30),
// and the top byte that skips that set-up although such flags are set.
constexpr uint32_t kHardwareInitFlags = 0x7F000000;
constexpr uint32_t kTopByteMask = 0xFF000000;
constexpr uint32_t kTopByteNoHardwareInit = 0xD0000000;

// Link-settings values.
constexpr uint32_t kAdvertiseCopper = 0x2F;         // 10/100 half and full, 1000 full
constexpr uint32_t kAdvertiseCopper2500 = 0x42F;    // the same and 2500 full
constexpr uint32_t kAdvertiseShared2500 = 0xAF;     // 0x42F as the shared code's advertisement
constexpr uint32_t kAdvertiseCopperNo1000 = 0x40F;  // 10/100 and 2500 full
constexpr uint32_t kAdvertiseSharedNo1000 = 0x8F;
constexpr uint32_t kSpeed1000Full = 0x20;
constexpr uint32_t kSpeed100Full = 0x8;
constexpr uint32_t kSpeedUnknown = 0xFFFFFFFF;
constexpr uint32_t kLoopbackLeaveAsIs = 0xFFFF;

// Transmit control and inter-packet gap defaults.
constexpr uint32_t kRegTctl = 0x0400;
constexpr uint32_t kRegTipg = 0x0410;
constexpr uint32_t kTctlDefaults = 0x3F0F8;
constexpr uint32_t kTctlDefaultsHub = 0x1003F0F8;  // MAC types 50 and 51
constexpr uint32_t kTctlClearedOnGqag = 0x3u << 18;
constexpr uint32_t kTipgOldest = 0xA0080A;  // MAC types below 3
constexpr uint32_t kTipgCopper = 0x602008;
constexpr uint32_t kTipgOther = 0x602009;

// Receive control.
constexpr uint32_t kRegRctl = 0x0100;
constexpr uint32_t kRegRfctl = 0x5008;
constexpr uint32_t kRctlLongPackets = 1u << 5;
constexpr uint32_t kRctlStripCrc = 1u << 26;
constexpr uint32_t kRctlBufferSizeExtension = 1u << 25;
constexpr uint32_t kRctlBufferSizeBits = (0x3u << 16) | kRctlBufferSizeExtension;
constexpr uint32_t kRctlDescriptorMinimum = 0x3u << 10;
constexpr uint32_t kRfctlExtendedStatus = 1u << 15;
constexpr uint32_t kRegVmolr = 0x5AD0;
constexpr uint32_t kVmolrDefaults = 0x59010000;
constexpr uint32_t kRegSrrctl = 0x280C;  // queue 0; +0x100 a queue to 3, then 0xC00C + 0x40 q
constexpr uint32_t kSrrctlDropEnable = 1u << 31;
constexpr uint32_t kSrrctlDescriptorShift = 25;
constexpr uint32_t kRxDescriptorExtended = 1;

// Shared-code MAC types 25 and 26 (two platform-hub generations): the receive-path workaround bits.
constexpr gemlo_mac_type kSharedHubWorkaroundFirst = 25;
constexpr gemlo_mac_type kSharedHubWorkaroundLast = 26;
constexpr uint32_t kRegHubWorkaround = 0x5BBC;
constexpr uint32_t kRegHubTransmitArbitration = 0x3840;

struct RctlSize {
    uint32_t bytes;
    uint32_t bits;
};
constexpr RctlSize kRctlSizes[] = {
    {512, 0x4020020}, {1024, 0x4010020}, {2048, 0x4000020}, {4096, 0x6030020}, {8192, 0x6020020}, {0x4000, 0x6010020},
};
constexpr uint32_t kRctlSizeOther = 0x4030020;

uint32_t _KorTremixSrrctlOffset(uint32_t queue) {
    return queue < 4 ? kRegSrrctl + 0x100 * queue : 0xC00C + 0x40 * queue;
}

void _KorTremixOrRegister(KorAdapter* adapter, uint32_t offset, uint32_t set, uint32_t clear = 0) {
    const uint32_t value = _KorTremixReadOr(adapter, offset, 0);
    _KorTremixWrite(adapter, offset, (value & ~clear) | set);
}

}  // namespace

void _KorTremixSetDefaultLinkSettings(KorAdapter* adapter, KOR_LINK_SETTINGS* settings) {
    memset(settings, 0, sizeof(*settings));
    settings->Size = sizeof(KOR_LINK_SETTINGS);
    settings->Word1 = 1;  // auto-negotiation on
    settings->Word3 = 0;  // no flow control advertised
    settings->Half5 = (uint16_t)kLoopbackLeaveAsIs;
    settings->Half6 = 0;
    settings->Word7 = 0;  // do not wait for auto-negotiation
    const KOR_TREMIX_ADAPTER_INTERFACE* context =
        static_cast<const KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context != nullptr && context->Hw.phy.media_type == GEMLO_MEDIA_COPPER) {
        settings->Word2 = adapter->MacType == KOR_MAC_TYPE_GEMLO_GQAG ? kAdvertiseCopper2500 : kAdvertiseCopper;
        settings->Word4 = kSpeedUnknown;
        return;
    }
    uint32_t capabilities = 0;
    if (KorGetLinkCapabilities(adapter, &capabilities) != KOR_SUCCESS) {
        capabilities = 0;
    }
    const uint32_t speed = (capabilities & kSpeed1000Full) != 0 ? kSpeed1000Full : kSpeed100Full;
    settings->Word2 = speed;
    settings->Word4 = speed;
}

void _KorTremixApplyLinkSettings(const KOR_LINK_SETTINGS* settings, gemlo_hw* hw) {
    hw->mac.autoneg = (uint8_t)(settings->Word1 != 0);
    uint32_t advertised = settings->Word2;
    if (advertised == kAdvertiseCopper2500) {
        advertised = kAdvertiseShared2500;
    } else if (advertised == kAdvertiseCopperNo1000) {
        advertised = kAdvertiseSharedNo1000;
    }
    hw->phy.autoneg_advertised = (uint16_t)advertised;
    hw->fc.requested_mode = settings->Word3;
    hw->mac.forced_speed_duplex = (uint8_t)settings->Word4;
    hw->phy.autoneg_wait_to_complete = (uint8_t)settings->Word7;
}

void _KorTremixResetLinkSettings(KorAdapter* adapter) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    _KorTremixSetDefaultLinkSettings(adapter, &adapter->LinkSettings);
    if (context != nullptr) {
        _KorTremixApplyLinkSettings(&adapter->LinkSettings, &context->Hw);
    }
}

void _KorTremixSetupReceiveControl(KorAdapter* adapter, uint32_t queue, uint32_t descriptorType) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    uint32_t size = KorGetMaximumDmaAllocationSize();
    if (size > KOR_TREMIX_DMA_LIMIT) {
        size = KOR_TREMIX_DMA_LIMIT;
    }
    uint32_t rctl = _KorTremixReadOr(adapter, kRegRctl, 0) | kRctlLongPackets | kRctlStripCrc;
    if (mac < 63 || size < 4096) {
        uint32_t bits = kRctlSizeOther;
        for (const RctlSize& s : kRctlSizes) {
            if (s.bytes == size) {
                bits = s.bits;
            }
        }
        rctl = (rctl & ~kRctlBufferSizeBits) | bits;
    }
    _KorTremixWrite(adapter, kRegRctl, rctl);
    if (mac > 63) {
        const uint32_t vmolr = kRegVmolr + 4 * queue;
        const uint32_t value = _KorTremixReadOr(adapter, vmolr, 0) | kVmolrDefaults;
        _KorTremixWrite(adapter, vmolr, value);
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Wrote 0x%08x to the VMOLR\n", value);
    }
    if (_KorTremixIsIn(mac, 20, 62)) {
        rctl &= ~kRctlDescriptorMinimum;
        _KorTremixWrite(adapter, kRegRctl, rctl);
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Wrote 0x%08x to the RCTL\n", rctl);
        const bool extended = descriptorType == kRxDescriptorExtended;
        _KorTremixOrRegister(adapter, kRegRfctl, extended ? kRfctlExtendedStatus : 0,
                             extended ? 0 : kRfctlExtendedStatus);
    }
    if (mac > 62) {
        uint32_t srrctl = kSrrctlDropEnable | (descriptorType & 0x7) << kSrrctlDescriptorShift;
        if (size > 2048) {
            srrctl |= size / 1024;
        }
        _KorTremixWrite(adapter, _KorTremixSrrctlOffset(queue), srrctl);
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Wrote 0x%08x to the SRRCTL%d\n", srrctl, (int)queue);
    }
}

void _KorTremixWriteTransmitDefaults(KorAdapter* adapter) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    const KOR_TREMIX_ADAPTER_INTERFACE* context =
        static_cast<const KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
    if (mac == 50 || mac == 51) {
        _KorTremixOrRegister(adapter, kRegTctl, kTctlDefaultsHub);
    } else {
        _KorTremixOrRegister(adapter, kRegTctl, kTctlDefaults, mac == KOR_MAC_TYPE_GEMLO_GQAG ? kTctlClearedOnGqag : 0);
    }
    uint32_t gap = kTipgOther;
    if (mac < 3) {
        gap = kTipgOldest;
    } else if (context != nullptr && context->Hw.phy.media_type == GEMLO_MEDIA_COPPER) {
        gap = kTipgCopper;
    }
    _KorTremixWrite(adapter, kRegTipg, gap);
    // Queue 0 keeps the descriptor kind its ring was set up with.
    const KOR_TREMIX_RX_RING* ring =
        _KorTremixRxRing(static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext), 0);
    _KorTremixSetupReceiveControl(adapter, 0, ring != nullptr ? ring->DescriptorType : 0);
}

KOR_STATUS _KorTremixStartAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Stopped == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Adapter is already started, exiting _KorTremixStartAdapter\n");
        return KOR_SUCCESS;
    }
    (void)KorStopAdapter(handle);
    const uint32_t flags = adapter->InitFlags;
    const bool traffic = (flags & KOR_INIT_FLAG_TX_RX) != 0;
    bool initialised = false;
    if ((flags & kHardwareInitFlags) != 0 && (flags & kTopByteMask) != kTopByteNoHardwareInit) {
        (void)_KorTremixInitHardware(adapter);
        initialised = true;
    }
    if (!traffic) {
        context->Stopped = 0;
        return KOR_SUCCESS;
    }
    KOR_STATUS status = KorAllocateTransmitResources(handle, 0xFFFFFFFF, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "_KorTremixStartAdapter failed to allocate TX resources\n");
        return status;
    }
    status = KorAllocateReceiveResources(handle, 0xFFFFFFFF, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "_KorTremixStartAdapter failed to allocate RX resources\n");
        return status;
    }
    if (context->Hw.mac.type >= kSharedHubWorkaroundFirst && context->Hw.mac.type <= kSharedHubWorkaroundLast) {
        _KorTremixOrRegister(adapter, kRegHubWorkaround, 1u << 13);
        _KorTremixOrRegister(adapter, kRegHubTransmitArbitration, 1u << 29, 1u << 28);
    }
    for (uint32_t q = 0; q < context->RxQueueCount; ++q) {
        _KorTremixSetupReceiveStructuresPerQueue(adapter, _KorTremixRxRing(context, q), q);
    }
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        _KorTremixSetupTransmitStructures(adapter, q);
    }
    if (initialised) {
        _KorTremixWriteTransmitDefaults(adapter);
    }
    context->Stopped = 0;
    return KOR_SUCCESS;
}
