// The 10-gigabit adapter reset: the link reset of tqa and tqb (or the PHY loopback of Tqk and
// Vqh taken down), the shared code's hardware reset, and the restart that every reset of the
// adapter ends with (free transmit buffers, the first queues, cleared packet counters, the FIFO
// figures of the generation, the rings and the link settings' loopback mode).
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"
#include "shared/parvox_api.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kTraceAdapterReset = 0x2000;
// The link reset of tqa and tqb: bit 3 of the device control register, which the device clears
// once the link is reset.
constexpr uint32_t kControlLinkReset = 0x8;
constexpr uint32_t kLinkResetSettleMs = 1;
constexpr uint32_t kLinkResetPolls = 10;
constexpr uint32_t kLinkResetPollUs = 1;
constexpr uint32_t kLinkResetPhyWaitMs = 50;
// The speeds an external copper PHY of TQF_x is set up for after the hardware reset
// (10 Gb/s and 1 Gb/s), and the pause a device asks for after its reset.
constexpr uint32_t kResetPhySpeeds = PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL;
constexpr uint32_t kPostResetDelayMs = 1000;
// What a restarted adapter offloads.
constexpr uint32_t kResetOffloadMode = 0x50;
// FIFO figures after a reset.
constexpr uint32_t kResetFifoFirstTqa = 0x50000;
constexpr uint32_t kResetFifoFirst = 0x28000;
constexpr uint32_t kResetFifoSecondOlder = 0x80000;  // tqa, tqb
constexpr uint32_t kResetFifoSecond = 0x60000;
// Capability bits whose frames the packet builder is told about after a restart.
constexpr uint32_t kPacketBuilderCapabilities = 0x70000000;

void _ResetLinkOfOlderMac(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    const uint32_t control = _KorParvoxReadOr(adapter, PARVOX_CTRL, 0);
    (void)_KorParvoxWrite(adapter, PARVOX_CTRL, control | kControlLinkReset);
    KorDelayMilliseconds(kLinkResetSettleMs);
    for (uint32_t poll = 0; poll < kLinkResetPolls; ++poll) {
        if ((_KorParvoxReadOr(adapter, PARVOX_CTRL, 0) & kControlLinkReset) == 0) {
            break;
        }
        KorDelayMicroseconds(kLinkResetPollUs);
    }
    KorDelayMilliseconds(kLinkResetPhyWaitMs);
    _KorParvoxInitAndIdentifyPhy(context);
}

}  // namespace

KOR_STATUS _KorParvoxRestartAfterReset(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // Every transmit buffer is free again and no descriptor holds one.
    (void)KorResetTransmitBuffers(adapter);
    for (uint32_t queue = 0; context->TxQueues != nullptr && queue < context->TxQueueCount; ++queue) {
        KOR_PARVOX_TX_QUEUE* q = &context->TxQueues[queue];
        for (uint32_t slot = 0; q->BufferIndex != nullptr && slot < q->DescriptorCount; ++slot) {
            q->BufferIndex[slot] = KOR_NO_TRANSMIT_BUFFER;
        }
    }
    adapter->OffloadMode = kResetOffloadMode;
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        _KorParvoxSetDriverLoaded(adapter, true);
    }
    context->Statistics[KOR_PARVOX_STAT_TOTAL_RECEIVED] = 0;
    context->Statistics[KOR_PARVOX_STAT_TOTAL_TRANSMITTED] = 0;
    context->CurrentTxQueue = 0;
    context->CurrentRxQueue = 0;
    const KOR_MAC_TYPE mac = adapter->MacType;
    context->FifoSize[0] = mac == KOR_MAC_TYPE_PARVOX_TQA ? kResetFifoFirstTqa : kResetFifoFirst;
    context->FifoSize[1] =
        mac == KOR_MAC_TYPE_PARVOX_TQA || mac == KOR_MAC_TYPE_PARVOX_TQB ? kResetFifoSecondOlder : kResetFifoSecond;
    context->Hw.adapter_stopped = 1;  // not started: the start below runs whole
    const KOR_STATUS status = KorStartAdapter(handle);
    _KorParvoxFillDefaultLinkSettings(context, &adapter->LinkSettings);
    (void)_KorParvoxSetLoopbackMode(handle, &adapter->LinkSettings);
    if ((adapter->OffloadCapabilities & kPacketBuilderCapabilities) != 0) {
        (void)KorPacketBuilderQuery(handle, 0);
    }
    return status;
}

KOR_STATUS _KorParvoxResetAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    parvox_hw* hw = &context->Hw;
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac == KOR_MAC_TYPE_PARVOX_TQA || mac == KOR_MAC_TYPE_PARVOX_TQB) {
        _ResetLinkOfOlderMac(adapter, context);
    } else if (_KorParvoxIsAciGeneration(mac) && context->LoopbackMode == KOR_PARVOX_LOOPBACK_PHY) {
        // The PHY loopback of Tqk and Vqh lives in the firmware, which the MAC reset does not
        // reach: the link is reset to its defaults first, which takes the loopback down.
        KOR_LINK_SETTINGS defaults = {};
        _KorParvoxFillDefaultLinkSettings(context, &defaults);
        (void)KorResetLink(handle, &defaults, nullptr);
    }
    hw->reset_in_progress = 1;
    hw->force_full_reset = KorCheckAdapterMode(handle) ? 0 : 1;
    // The answer is the restart's: the shared code's reset reports what it met on the way (a
    // fibre port without a module answers that none is there once its set-up is done), which
    // does not keep the adapter from starting again.
    const int reset = parvox_reset_hw(hw);
    if (reset != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceAdapterReset, "The hardware reset answered %d\n", reset);
    }
    if (hw->phy.type == PARVOX_PHY_EXT_COPPER_TQF) {
        (void)parvox_setup_phy_link_speed(hw, kResetPhySpeeds, false);
    }
    hw->reset_in_progress = 0;
    if (hw->post_reset_delay != 0) {
        KorDelayMilliseconds(kPostResetDelayMs);
    }
    context->LoopbackMode = KOR_PARVOX_LOOPBACK_NONE;  // the reset took every loopback down
    return _KorParvoxRestartAfterReset(handle);
}
