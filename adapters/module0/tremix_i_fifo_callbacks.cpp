// The gigabit module's per-queue packet-buffer memory (the gqm class, MAC types from 63): its
// size, its split and word reads through its paged windows; and the jumbo-frame workaround of
// the chipset hubs (54 to 62).
#include "private/tremix_i_fifo_callbacks.h"

#include "kor_ops_logic.h"
#include "private/tremix_i_eeprom.h"
#include "shared/gemlo_gqy.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kTraceFifo = 0x100000;
constexpr uint32_t kCtrlExtJumbo = 0x1000;
constexpr uint32_t kAllOnesLow = 0xFFFFFFFF;
constexpr uint32_t kAllOnesHigh = 0xFFFF;
constexpr uint32_t kReceiveAddressLowEntries = 16;

struct Share {
    uint32_t receive;   // bytes a receive queue
    uint32_t transmit;  // bytes a transmit queue
};
// The per-queue shares by MAC type (0: no per-queue memory).
Share _Share(KOR_MAC_TYPE mac) {
    if (mac == 63) {
        return {1024, 1024};
    }
    if (mac == 64) {
        return {512, 512};
    }
    if (mac > 65) {
        return {256, 384};
    }
    return {0, 0};
}

// The per-queue memory's windows: 1024 words each, the page chosen by bits 7..0 of a page
// register; above MAC type 65 each port's memory starts 768 words further on.
constexpr uint32_t kQueueMemoryRxWindow = 0x6000;
constexpr uint32_t kQueueMemoryTxWindow = 0x7000;
constexpr uint32_t kQueueMemoryRxPage = 0x25FC;
constexpr uint32_t kQueueMemoryTxPage = 0x35FC;
constexpr uint32_t kQueueMemoryPageWords = 1024;
constexpr uint32_t kQueueMemoryPageShift = 10;
constexpr uint32_t kQueueMemoryPageField = 0xFF;
constexpr uint32_t kQueueMemoryPortWords = 768;

uint32_t _ReceiveAddressLow(uint32_t entry) {
    return entry < kReceiveAddressLowEntries ? GEMLO_RAL_BASE + 8 * entry
                                             : GEMLO_RAL_EXT_BASE + 8 * (entry - kReceiveAddressLowEntries);
}

}  // namespace

uint32_t _KorTremixGetTotalPacketBufferSize(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return 0;
    }
    const Share s = _Share(adapter->MacType);
    return s.receive * context->RxQueueCount + s.transmit * context->TxQueueCount;
}

KOR_STATUS _KorTremixGetPacketBufferSplit(KOR_ADAPTER_HANDLE handle, uint32_t direction, uint32_t* start,
                                          uint32_t* end) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (start == nullptr || end == nullptr) {
        return 1;
    }
    const uint32_t receiveEnd = _Share(adapter->MacType).receive * context->RxQueueCount;
    if (direction == 0) {
        *start = 0;
        *end = receiveEnd / 4;
    } else {
        *start = receiveEnd / 4;
        *end = _KorTremixGetTotalPacketBufferSize(handle) / 4;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixReadQueueMemory32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context) || value == nullptr) {
        return 1;
    }
    uint32_t receiveStart = 0;
    uint32_t receiveEnd = 0;
    if (_KorTremixGetPacketBufferSplit(handle, 0, &receiveStart, &receiveEnd) != KOR_SUCCESS ||
        word >= _KorTremixGetTotalPacketBufferSize(handle) / 4) {
        return 1;
    }
    const bool receive = word < receiveEnd;
    uint32_t index = receive ? word : word - receiveEnd;
    const uint32_t pageRegister = receive ? kQueueMemoryRxPage : kQueueMemoryTxPage;
    // The whole page field is cleared before the new page goes in: a page left from an earlier
    // read must not add its bits to this one.
    uint32_t page = _KorTremixReadOr(adapter, pageRegister, 0) & ~kQueueMemoryPageField;
    if (adapter->MacType > 65) {
        index += kQueueMemoryPortWords * _KorTremixGetPortNumber(handle);
    }
    if (index >= kQueueMemoryPageWords) {
        page |= (index >> kQueueMemoryPageShift) & kQueueMemoryPageField;
        index &= kQueueMemoryPageWords - 1;
    }
    _KorTremixWrite(adapter, pageRegister, page);
    return KorReadMacRegister32(handle, (receive ? kQueueMemoryRxWindow : kQueueMemoryTxWindow) + 4 * index, value);
}

KOR_STATUS _KorTremixSetJumboFramesWorkaround(KOR_ADAPTER_HANDLE handle, bool on) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(kTraceFifo, "Jumbo Frames workaround %s\n", on ? "enabled" : "disabled");
    if (on) {
        const uint32_t n = KorGetVirtualDeviceCount(handle);
        _KorTremixWrite(adapter, _ReceiveAddressLow(n), kAllOnesLow);
        _KorTremixWrite(adapter, _ReceiveAddressLow(n) + 4, kAllOnesHigh);
        for (uint32_t i = 0; i <= n; ++i) {
            const uint32_t high = _ReceiveAddressLow(i) + 4;
            _KorTremixWrite(adapter, high, _KorTremixReadOr(adapter, high, 0) | GEMLO_RAH_AV);
        }
    }
    // A failing workaround leaves the extended control as it was.
    if (gemlo_yqw_jumbo_workaround_gqy(&context->Hw, on) != GEMLO_STATUS_SUCCESS) {
        return KOR_CONFIGURATION_FAILED;
    }
    const uint32_t ext = _KorTremixReadOr(adapter, GEMLO_CTRL_EXT, 0);
    _KorTremixWrite(adapter, GEMLO_CTRL_EXT, on ? ext | kCtrlExtJumbo : ext & ~kCtrlExtJumbo);
    return KOR_SUCCESS;
}

void _KorTremixInstallFifoCallbacks(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    if (adapter == nullptr) {
        return;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac >= 63) {
        ops.GetTotalPacketBufferSize = _KorTremixGetTotalPacketBufferSize;
        ops.GetPacketBufferSplit = _KorTremixGetPacketBufferSplit;
        ops.SetPacketBufferSplit = _KorTremixReadQueueMemory32;
    }
    if (_KorTremixIsIn(mac, 54, 62)) {
        ops.SetJumboFramesWorkaround = _KorTremixSetJumboFramesWorkaround;
    }
}
