// The packet buffer of the older gigabit MAC types through the direct window
// (tremix_i_packet_buffer_direct.h).
#include "private/tremix_i_packet_buffer_direct.h"

#include "kor_ops_logic.h"
#include "private/tremix_i_packet_buffer.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kAllocationRxMask = 0x3FF;
constexpr uint32_t kAllocationTxShift = 16;
constexpr uint32_t kKb = 1024;
// gqz (shared-code MAC type 20) reports at most 0x5800 bytes.
constexpr gemlo_mac_type kSharedGqz = 20;
constexpr uint32_t kGqzLargest = 23551;
constexpr uint32_t kGqzSize = 0x5800;
// gqm's window shows one page of 1024 words.
constexpr uint32_t kPageShift = 12;
constexpr uint32_t kPageWords = 1024;
constexpr uint32_t kWordsPerLine = 4;

bool _resolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_TREMIX_ADAPTER_INTERFACE** context) {
    return _KorTremixResolve(handle, adapter, context);
}

// The window offset of a word; on gqm its page is selected first.
uint32_t _windowOffset(KorAdapter* adapter, uint32_t word) {
    if (adapter->MacType != KOR_MAC_TYPE_GEMLO_GQM) {
        return KOR_TREMIX_REG_DIRECT_WINDOW + 4 * word;
    }
    (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_DIRECT_WINDOW_PAGE, (4 * word) >> kPageShift);
    return KOR_TREMIX_REG_DIRECT_WINDOW + 4 * (word % kPageWords);
}

}  // namespace

uint32_t _KorTremixDirectGetFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t /*unused*/) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_resolve(handle, &adapter, &context)) {
        return 0;
    }
    const uint32_t allocation = _KorTremixReadOr(adapter, KOR_TREMIX_REG_PBA, 0);
    uint32_t size = ((allocation >> kAllocationTxShift) + (allocation & kAllocationRxMask)) * kKb;
    if (context->Hw.mac.type == kSharedGqz && size > kGqzLargest) {
        size = kGqzSize;
    }
    return size;
}

KOR_STATUS _KorTremixDirectReadFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (value == nullptr || !_resolve(handle, &adapter, &context) ||
        word >= _KorTremixDirectGetFifoSize(handle, 0) / 4) {
        return KOR_TREMIX_FIFO_INDEX_REFUSED;
    }
    return _KorTremixRead(adapter, _windowOffset(adapter, word), value);
}

KOR_STATUS _KorTremixDirectWriteFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_resolve(handle, &adapter, &context) || word >= _KorTremixDirectGetFifoSize(handle, 0) / 4) {
        return KOR_TREMIX_FIFO_INDEX_REFUSED;
    }
    const uint32_t at = _windowOffset(adapter, word);
    if (adapter->MacType != KOR_MAC_TYPE_GEMLO_GQM) {
        return _KorTremixWrite(adapter, at, value);
    }
    // gqm writes its window line by line: the line's four words are read, the word replaced,
    // and all four written back in order.
    const uint32_t line = at & ~(4 * kWordsPerLine - 1);
    uint32_t words[kWordsPerLine] = {};
    for (uint32_t i = 0; i < kWordsPerLine; ++i) {
        words[i] = _KorTremixReadOr(adapter, line + 4 * i, 0);
    }
    words[(at - line) / 4] = value;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < kWordsPerLine && status == KOR_SUCCESS; ++i) {
        status = _KorTremixWrite(adapter, line + 4 * i, words[i]);
    }
    return status;
}

void _KorTremixInstallDirectPacketBufferOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE mac = adapter != nullptr ? adapter->MacType : 0;
    if (mac == 0 || mac >= KOR_MAC_TYPE_GEMLO_GQS || mac == KOR_MAC_TYPE_GEMLO_GQN || mac == KOR_MAC_TYPE_GEMLO_GQN_VF) {
        return;
    }
    ops.GetFifoSize = _KorTremixDirectGetFifoSize;
    ops.ReadFifo32 = _KorTremixDirectReadFifo32;
    ops.WriteFifo32 = _KorTremixDirectWriteFifo32;
}
