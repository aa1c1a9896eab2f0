// gqn's (MAC type 64) packet buffer as 32-bit words: three regions (receive, transmit and a
// third) sized by their KB fields, reached through the packet-buffer window, and the two-queue
// split of the receive and transmit FIFOs.
#include "private/tremix_i_packet_buffer_gqn.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "private/tremix_i_packet_buffer.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kKb = 1024;
constexpr uint32_t kLineMask = ~15u;
constexpr uint32_t kLineField = 0xFFFF;
constexpr uint32_t kWordsPerLine = 4;
// Each size register holds two KB fields, at bits 0 and 16, of these widths.
constexpr uint32_t kRxFieldBits = 7;
constexpr uint32_t kTxFieldBits = 6;
constexpr uint32_t kThirdFieldBits = 5;
constexpr uint32_t kThirdRegionBit = 1u << 20;

// The two-queue split: two 20 KB transmit and two 32 KB receive buffers.
constexpr uint32_t kSplitQueues = 2;
constexpr uint32_t kSplitTxKeep = 0xFFC0FFC0;
constexpr uint32_t kSplitTxSizes = 0x00140014;
constexpr uint32_t kSplitRxKeep = 0xFF80FF80;
constexpr uint32_t kSplitRxSizes = 0x00200020;
constexpr uint32_t kSplitCtrlExtBit = 0x20000000;
constexpr uint32_t kRegSplitControl = 0x5818;
constexpr uint32_t kSplitControlBit = 1;
constexpr uint32_t kAdvancedDescriptors = 1;
constexpr uint32_t kSplitQueueStride = 8;
constexpr uint32_t kTraceSplit = 0x18;

uint32_t _KorTremixGqnFields(KorAdapter* adapter, uint32_t offset, uint32_t bits) {
    const uint32_t value = _KorTremixReadOr(adapter, offset, 0);
    const uint32_t mask = (1u << bits) - 1;
    return ((value & mask) + ((value >> 16) & mask)) * kKb;
}

struct GqnRegions {
    uint32_t receive, transmit, third;  // bytes
};

GqnRegions _KorTremixGqnRegions(KorAdapter* adapter) {
    return {_KorTremixGqnFields(adapter, KOR_TREMIX_REG_RX_PACKET_BUFFER_SIZE, kRxFieldBits),
            _KorTremixGqnFields(adapter, KOR_TREMIX_REG_TX_PACKET_BUFFER_SIZE, kTxFieldBits),
            _KorTremixGqnFields(adapter, KOR_TREMIX_REG_THIRD_PACKET_BUFFER_SIZE, kThirdFieldBits)};
}

// The window's command word (region and line offset) of a word, or false when the word lies
// at or beyond the buffer's end (nothing is then touched but the size registers).
bool _KorTremixGqnLine(KorAdapter* adapter, uint32_t word, uint32_t* command) {
    const GqnRegions r = _KorTremixGqnRegions(adapter);
    const uint64_t byte = 4ull * word;
    if (byte >= (uint64_t)r.receive + r.transmit + r.third) {
        return false;
    }
    const uint32_t at = (uint32_t)byte;
    if (at < r.receive) {
        *command = (at & kLineMask) & kLineField;
    } else if (at < r.receive + r.transmit) {
        *command = KOR_TREMIX_PACKET_BUFFER_TRANSMIT | (((at - r.receive) & kLineMask) & kLineField);
    } else {
        // The third region's offset goes in as it is: the window takes the line it falls in.
        *command = kThirdRegionBit | ((at - r.receive - r.transmit) & kLineField);
    }
    return true;
}

uint32_t _KorTremixGqnData(uint32_t word) { return KOR_TREMIX_REG_PACKET_BUFFER_DATA + 4 * (word % kWordsPerLine); }

}  // namespace

uint32_t _KorTremixGqnGetFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t /*unused*/) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (!KorIsAdapterHandleValid(handle) || adapter == nullptr) {
        return 0;
    }
    const GqnRegions r = _KorTremixGqnRegions(adapter);
    return r.receive + r.transmit + r.third;
}

KOR_STATUS _KorTremixGqnGetFifoRegion(KOR_ADAPTER_HANDLE handle, uint32_t region, uint32_t* start, uint32_t* end) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (!KorIsAdapterHandleValid(handle) || adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (start == nullptr || end == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const GqnRegions r = _KorTremixGqnRegions(adapter);
    const uint32_t bounds[] = {0, r.receive, r.receive + r.transmit, r.receive + r.transmit + r.third};
    const uint32_t first = region < 3 ? region : 3;  // a region beyond the third: empty, at the end
    *start = bounds[first] / 4;
    *end = bounds[first < 3 ? first + 1 : 3] / 4;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGqnReadFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t* value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    uint32_t command = 0;
    if (!KorIsAdapterHandleValid(handle) || adapter == nullptr || value == nullptr ||
        !_KorTremixGqnLine(adapter, word, &command)) {
        return KOR_TREMIX_FIFO_INDEX_REFUSED;
    }
    _KorTremixWrite(adapter, KOR_TREMIX_REG_PACKET_BUFFER_COMMAND, command | KOR_TREMIX_PACKET_BUFFER_READ);
    return KorReadMacRegister32(handle, _KorTremixGqnData(word), value);
}

KOR_STATUS _KorTremixGqnWriteFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    uint32_t command = 0;
    if (!KorIsAdapterHandleValid(handle) || adapter == nullptr || !_KorTremixGqnLine(adapter, word, &command)) {
        return KOR_TREMIX_FIFO_INDEX_REFUSED;
    }
    _KorTremixWrite(adapter, KOR_TREMIX_REG_PACKET_BUFFER_COMMAND, command | KOR_TREMIX_PACKET_BUFFER_READ);
    _KorTremixWrite(adapter, _KorTremixGqnData(word), value);
    return _KorTremixWrite(adapter, KOR_TREMIX_REG_PACKET_BUFFER_COMMAND, command | KOR_TREMIX_PACKET_BUFFER_WRITE);
}

KOR_STATUS _KorTremixGqnSetupMultiQueueFifo(KOR_ADAPTER_HANDLE handle, bool on, uint32_t* queues) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (!KorIsAdapterHandleValid(handle) || adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (queues == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *queues = kSplitQueues;
    if (!on || adapter->MacType != KOR_MAC_TYPE_GEMLO_GQN) {
        (void)KorFreeReceiveResources(handle);
        (void)KorSetCurrentTxQueue(handle, 0);
        (void)KorSetCurrentRxQueue(handle, 0);
        return KOR_SUCCESS;
    }
    const uint32_t tx = _KorTremixReadOr(adapter, KOR_TREMIX_REG_TX_PACKET_BUFFER_SIZE, 0);
    KorDebugPrint(kTraceSplit, "Setting TX FIFO size to 2 buffers of 20K\n");
    _KorTremixWrite(adapter, KOR_TREMIX_REG_TX_PACKET_BUFFER_SIZE, (tx & kSplitTxKeep) | kSplitTxSizes);
    const uint32_t rx = _KorTremixReadOr(adapter, KOR_TREMIX_REG_RX_PACKET_BUFFER_SIZE, 0);
    KorDebugPrint(kTraceSplit, "Setting RX FIFO size to 2 buffers of 32K\n");
    _KorTremixWrite(adapter, KOR_TREMIX_REG_RX_PACKET_BUFFER_SIZE, (rx & kSplitRxKeep) | kSplitRxSizes);
    _KorTremixWrite(adapter, GEMLO_CTRL_EXT, _KorTremixReadOr(adapter, GEMLO_CTRL_EXT, 0) | kSplitCtrlExtBit);
    _KorTremixWrite(adapter, kRegSplitControl, _KorTremixReadOr(adapter, kRegSplitControl, 0) | kSplitControlBit);
    (void)KorSetTxDescriptorType(handle, kAdvancedDescriptors);
    (void)KorSetRxDescriptorType(handle, kAdvancedDescriptors);
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < *queues; ++i) {
        (void)KorSetCurrentTxQueue(handle, kSplitQueueStride * i);
        status = KorSetCurrentRxQueue(handle, kSplitQueueStride * i);
    }
    return status;
}

void _KorTremixInstallGqnPacketBufferOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    if (adapter == nullptr || adapter->MacType != KOR_MAC_TYPE_GEMLO_GQN) {
        return;
    }
    ops.GetFifoSize = _KorTremixGqnGetFifoSize;
    ops.ReadFifo32 = _KorTremixGqnReadFifo32;
    ops.WriteFifo32 = _KorTremixGqnWriteFifo32;
    ops.SetupMultiQueueFifo = _KorTremixGqnSetupMultiQueueFifo;
}
