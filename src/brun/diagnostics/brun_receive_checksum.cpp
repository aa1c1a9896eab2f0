// The receive side of a family's receive checksum slot, for adapters whose receive write-back
// carries its status in the second 64-bit word: bits 0-1 mark a received packet, bits 22-24
// are the checksum errors the adapter found.
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t kWaitForPacketMs = 200;
constexpr uint64_t kStatusReceived = 0x3;
constexpr uint64_t kStatusChecksumErrors = 0x7ull << 22;
constexpr uint32_t kWriteBackBytes = 32;  // a long write-back; the short one fills the first 16
constexpr uint32_t kStatusWordAt = 8;

}  // namespace

KOR_STATUS _BrunReceiveAndJudgeChecksum(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters,
                                        uint8_t* buffer, uint8_t* good) {
    if (node == nullptr || parameters == nullptr || buffer == nullptr || good == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const uint32_t queue = KorGetCurrentRxQueue(h);
    if (_BrunPollForReceiveResources(node, queue, kWaitForPacketMs) == 0) {
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    uint32_t size = BRUN_PACKET_BUFFER_SIZE;
    uint32_t information = 0;
    uint8_t writeBack[kWriteBackBytes] = {};
    const KOR_STATUS status = KorReceiveDataAndDescriptorOnQueue(h, queue, buffer, &size, &information, writeBack);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (!_BrunCheckPacketAddresses(node, buffer, parameters, queue)) {
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    uint64_t word = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        word |= (uint64_t)writeBack[kStatusWordAt + i] << (8 * i);
    }
    if ((word & kStatusReceived) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "IPv4 checksum test failed to set IPCS in RX descriptor.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    *good = (word & kStatusChecksumErrors) == 0 ? 1 : 0;
    return KOR_SUCCESS;
}
