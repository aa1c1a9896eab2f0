// The packet buffer of the gigabit MAC types 66 to 72 seen as 32-bit words.
#include "private/tremix_i_packet_buffer.h"

#include "kor_ops_logic.h"
#include "private/tremix_i_eeprom.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kLineBytes = 16;
constexpr uint32_t kLineMask = ~(kLineBytes - 1);
constexpr uint32_t kWordsPerLine = 4;

// MAC types 66 to 69: the size codes (the whole register) and the per-port receive sizes of the
// EEPROM, counted for the ports register 0x5B30 shows.
constexpr uint32_t kRxBytesByCode[] = {0x9000, 0x12000, 0x24000, 1024, 2048, 4096, 8192, 0x4000, 35840, 71680, 0x23000};
constexpr uint32_t kTxBytesByCode[] = {20480, 40960, 81920, 1024, 2048, 4096, 8192, 0x4000, 0x4C00, 0x9800, 0x13000};
constexpr uint32_t kRegPortSizes = 0x5B30;
constexpr uint32_t kSecondReceiveEnd = 0x9200;
constexpr struct {
    uint32_t bit;
    uint32_t word;
} kPortSizeWords[] = {{1u << 2, 0x13}, {1u << 8, 0x93}, {1u << 12, 0xD3}, {1u << 16, 0x113}};
constexpr uint32_t kPortSizeShift = 8;
constexpr uint32_t kPortSizeMask = 0xF;

// MAC types 70 to 72: the KB fields.
constexpr uint32_t kFieldMask = 0x3F;
constexpr uint32_t kRx0Shift = 0;
constexpr uint32_t kRx1Shift = 6;
constexpr uint32_t kTx2Shift = 24;
constexpr uint32_t kKb = 1024;
// The byte-address bits of a line in the command register (MAC types 70 to 72).
constexpr uint32_t kLineAddressMask = 0x3FFF0;
// The word-index bits a receive-region read of MAC types 70 to 72 takes.
constexpr uint32_t kLaterWordField = 0xFFFF;

uint32_t _KorTremixRegister(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    return _KorTremixReadOr(_KorGetAdapterFromHandle(handle), offset, 0);
}

bool _KorTremixIsServerClass(KOR_MAC_TYPE mac) { return mac >= 66 && mac <= 69; }

// The four regions of MAC types 70 to 72 in bytes: receive 0, receive 1, transmit, transmit 2.
struct Regions {
    uint32_t R0, R1, T, T2;
};
Regions _KorTremixRegions(KOR_ADAPTER_HANDLE handle) {
    const uint32_t rx = _KorTremixRegister(handle, KOR_TREMIX_REG_RX_PACKET_BUFFER_SIZE);
    const uint32_t tx = _KorTremixRegister(handle, KOR_TREMIX_REG_TX_PACKET_BUFFER_SIZE);
    Regions r = {};
    r.R0 = ((rx >> kRx0Shift) & kFieldMask) * kKb;
    r.R1 = ((rx >> kRx1Shift) & kFieldMask) * kKb;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        r.T += ((tx >> shift) & kFieldMask) * kKb;
    }
    r.T2 = ((tx >> kTx2Shift) & kFieldMask) * kKb;
    return r;
}

// MAC types 66 to 69: the receive and transmit sizes.
void _KorTremixServerSizes(KOR_ADAPTER_HANDLE handle, uint32_t* rx, uint32_t* tx) {
    *rx = _KorTremixRxBufferBytes(_KorTremixRegister(handle, KOR_TREMIX_REG_RX_PACKET_BUFFER_SIZE));
    *tx = _KorTremixTxBufferBytes(_KorTremixRegister(handle, KOR_TREMIX_REG_TX_PACKET_BUFFER_SIZE));
}

// MAC types 70 to 72: a byte address inside regions 0, 4, 1 or 3.
bool _KorTremixInLaterRegions(KOR_ADAPTER_HANDLE handle, uint32_t byte) {
    const Regions r = _KorTremixRegions(handle);
    return byte < r.R0 + r.R1 + r.T + r.T2;
}

uint32_t _KorTremixDataRegister(uint32_t word) {
    return KOR_TREMIX_REG_PACKET_BUFFER_DATA + 4 * (word % kWordsPerLine);
}

}  // namespace

uint32_t _KorTremixRxBufferBytes(uint32_t code) {
    return code < sizeof(kRxBytesByCode) / sizeof(kRxBytesByCode[0]) ? kRxBytesByCode[code] : 0;
}

uint32_t _KorTremixTxBufferBytes(uint32_t code) {
    return code < sizeof(kTxBytesByCode) / sizeof(kTxBytesByCode[0]) ? kTxBytesByCode[code] : 0;
}

uint32_t _KorTremixGetFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t /*unused*/) {
    if (!KorIsAdapterHandleValid(handle)) {
        return 0;
    }
    if (_KorTremixIsServerClass(KorGetMacType(handle))) {
        uint32_t rx = 0;
        uint32_t tx = 0;
        _KorTremixServerSizes(handle, &rx, &tx);
        return rx + tx;
    }
    const Regions r = _KorTremixRegions(handle);
    return r.R0 + r.R1 + r.T + r.T2;
}

KOR_STATUS _KorTremixGetFifoRegion(KOR_ADAPTER_HANDLE handle, uint32_t region, uint32_t* start, uint32_t* end) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (start == nullptr || end == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorTremixIsServerClass(KorGetMacType(handle))) {
        uint32_t rx = 0;
        uint32_t tx = 0;
        _KorTremixServerSizes(handle, &rx, &tx);
        if (region == KOR_TREMIX_FIFO_REGION_RECEIVE) {
            *start = 0;
            *end = rx / 4;
        } else if (region == KOR_TREMIX_FIFO_REGION_RECEIVE_2) {
            const uint32_t ports = _KorTremixRegister(handle, kRegPortSizes);
            uint32_t sum = 0;
            for (const auto& p : kPortSizeWords) {
                uint16_t word = 0;
                if ((ports & p.bit) != 0 && KorReadEeprom16(handle, p.word, &word) == KOR_SUCCESS) {
                    sum += _KorTremixRxBufferBytes((word >> kPortSizeShift) & kPortSizeMask);
                }
            }
            *start = sum / 4;
            *end = kSecondReceiveEnd;
        } else {
            *start = rx / 4;
            *end = rx / 4 + tx / 4;
        }
        return KOR_SUCCESS;
    }
    const Regions r = _KorTremixRegions(handle);
    const uint32_t bounds[] = {0, r.R0, r.R0 + r.R1, r.R0 + r.R1 + r.T, r.R0 + r.R1 + r.T + r.T2};
    uint32_t first = 4;  // any other region: empty, at the end
    switch (region) {
    case KOR_TREMIX_FIFO_REGION_RECEIVE: first = 0; break;
    case KOR_TREMIX_FIFO_REGION_RECEIVE_2: first = 1; break;
    case KOR_TREMIX_FIFO_REGION_TRANSMIT: first = 2; break;
    case KOR_TREMIX_FIFO_REGION_TRANSMIT_2: first = 3; break;
    default: break;
    }
    *start = bounds[first] / 4;
    *end = bounds[first < 4 ? first + 1 : 4] / 4;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixReadPacketBuffer32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t region, uint32_t* value) {
    if (!KorIsAdapterHandleValid(handle) || value == nullptr) {
        return KOR_TREMIX_FIFO_INDEX_REFUSED;
    }
    if (_KorTremixIsIn(KorGetMacType(handle), 70, 72)) {
        // MAC types 70 to 72: a word of the receive region, the region asked for not used.
        const uint32_t line = ((word & kLaterWordField) / kWordsPerLine) * kLineBytes;
        (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_PACKET_BUFFER_COMMAND, line | KOR_TREMIX_PACKET_BUFFER_READ);
        (void)KorReadMacRegister32(handle, _KorTremixDataRegister(word), value);
        return KOR_SUCCESS;
    }
    uint32_t rx = 0;
    uint32_t tx = 0;
    _KorTremixServerSizes(handle, &rx, &tx);
    const uint32_t byte = 4 * word;
    if (byte >= rx + tx) {
        return KOR_TREMIX_FIFO_INDEX_REFUSED;
    }
    const uint32_t port = _KorTremixGetPortNumber(handle);
    uint32_t address = byte & kLineMask;
    if (region == KOR_TREMIX_FIFO_REGION_RECEIVE) {
        address += rx * port;
    } else if (region != KOR_TREMIX_FIFO_REGION_RECEIVE_2) {
        address = (tx * port + ((byte - rx) & kLineMask)) | KOR_TREMIX_PACKET_BUFFER_TRANSMIT;
    }
    (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_PACKET_BUFFER_COMMAND, address | KOR_TREMIX_PACKET_BUFFER_READ);
    return KorReadMacRegister32(handle, _KorTremixDataRegister(word), value);
}

KOR_STATUS _KorTremixReadFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t* value) {
    if (!KorIsAdapterHandleValid(handle) || value == nullptr) {
        return KOR_TREMIX_FIFO_INDEX_REFUSED;
    }
    const uint32_t byte = 4 * word;
    if (_KorTremixIsServerClass(KorGetMacType(handle))) {
        uint32_t rx = 0;
        uint32_t tx = 0;
        _KorTremixServerSizes(handle, &rx, &tx);
        return _KorTremixReadPacketBuffer32(
            handle, word, byte >= rx ? KOR_TREMIX_FIFO_REGION_TRANSMIT : KOR_TREMIX_FIFO_REGION_RECEIVE, value);
    }
    if (!_KorTremixInLaterRegions(handle, byte)) {
        return KOR_TREMIX_FIFO_INDEX_REFUSED;
    }
    (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_PACKET_BUFFER_COMMAND,
                                (byte & kLineAddressMask) | KOR_TREMIX_PACKET_BUFFER_READ);
    return KorReadMacRegister32(handle, _KorTremixDataRegister(word), value);
}

KOR_STATUS _KorTremixWriteFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_TREMIX_FIFO_INDEX_REFUSED;
    }
    const uint32_t byte = 4 * word;
    uint32_t address = 0;
    if (_KorTremixIsServerClass(KorGetMacType(handle))) {
        uint32_t rx = 0;
        uint32_t tx = 0;
        _KorTremixServerSizes(handle, &rx, &tx);
        if (byte >= rx + tx) {
            return KOR_TREMIX_FIFO_INDEX_REFUSED;
        }
        KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
        const uint32_t function = context != nullptr ? context->Hw.bus.func : 0;
        address = byte < rx ? rx * function + (byte & kLineMask)
                            : (tx * function + ((byte - rx) & kLineMask)) | KOR_TREMIX_PACKET_BUFFER_TRANSMIT;
    } else {
        if (!_KorTremixInLaterRegions(handle, byte)) {
            return KOR_TREMIX_FIFO_INDEX_REFUSED;
        }
        address = byte & kLineAddressMask;
    }
    (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_PACKET_BUFFER_COMMAND, address | KOR_TREMIX_PACKET_BUFFER_READ);
    (void)KorWriteMacRegister32(handle, _KorTremixDataRegister(word), value);
    return KorWriteMacRegister32(handle, KOR_TREMIX_REG_PACKET_BUFFER_COMMAND,
                                 address | KOR_TREMIX_PACKET_BUFFER_WRITE);
}

void _KorTremixInstallPacketBufferOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    // The virtual function of gqai (68) does not reach the window.
    if (adapter == nullptr || !_KorTremixIsIn(adapter->MacType, 66, 72) || adapter->MacType == 68) {
        return;
    }
    ops.GetFifoSize = _KorTremixGetFifoSize;
    ops.ReadFifo32 = _KorTremixReadFifo32;
    ops.WriteFifo32 = _KorTremixWriteFifo32;
}
