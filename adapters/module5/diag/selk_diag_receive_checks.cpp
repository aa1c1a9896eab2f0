// The 40-gigabit per-packet receive checks: the packet the engine sent is taken back with the
// status word of its receive write-back (the second 64-bit word), whose bits 0-1 mark a
// received packet and whose bits 22-24 are the checksum errors the adapter found.
#include "selk_diag_receive_checks.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kWaitForPacketMs = 200;
constexpr uint64_t kStatusReceived = 0x3;
constexpr uint64_t kStatusChecksumErrors = 0x7ull << 22;
constexpr uint32_t kWriteBackBytes = 32;  // a long write-back; the short one fills the first 16
constexpr uint32_t kStatusWordAt = 8;

}  // namespace

KOR_STATUS _BrunSelkReceiveAndCheckChecksum(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                            volatile uint32_t* stop, uint8_t* good) {
    (void)stop;
    if (node == nullptr || parameters == nullptr || good == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const uint32_t queue = KorGetCurrentRxQueue(h);
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (buffer == nullptr || _BrunPollForReceiveResources(node, queue, kWaitForPacketMs) == 0) {
        KOR_FREE(buffer);
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    uint32_t size = BRUN_PACKET_BUFFER_SIZE;
    uint32_t information = 0;
    uint8_t writeBack[kWriteBackBytes] = {};
    KOR_STATUS status = KorReceiveDataAndDescriptorOnQueue(h, queue, buffer, &size, &information, writeBack);
    if (status == KOR_SUCCESS && !_BrunCheckPacketAddresses(node, buffer, parameters, queue)) {
        status = BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    if (status == KOR_SUCCESS) {
        uint64_t word = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            word |= (uint64_t)writeBack[kStatusWordAt + i] << (8 * i);
        }
        if ((word & kStatusReceived) == 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "IPv4 checksum test failed to set IPCS in RX descriptor.\n");
            status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
        } else {
            *good = (word & kStatusChecksumErrors) == 0 ? 1 : 0;
        }
    }
    KOR_FREE(buffer);
    return status;
}

void _BrunSelkInstallReceiveChecks(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncReceiveAndCheckChecksum = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkReceiveAndCheckChecksum);
}
