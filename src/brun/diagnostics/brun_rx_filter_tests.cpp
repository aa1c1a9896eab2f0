// The receive-address filter test that families install in their TestRxFilters slot: a
// unicast and then a multicast pass, each putting six addresses into the receive-address
// entries, sending to those six and to a seventh the filter does not hold (which must be
// dropped), then taking the seventh again under promiscuous mode; exactly seven frames must
// have arrived.
#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr KOR_STATUS kNoNodeStatus = 1;
constexpr uint32_t kTxBufferBytes = 1008;
constexpr uint32_t kFilteredAddresses = 6;
constexpr uint32_t kAddressesSent = kFilteredAddresses + 1;  // the last is not in the filter
constexpr uint32_t kTypedPacketType = 1;
constexpr uint32_t kTypedPacketPattern = 1;
constexpr uint32_t kConfirmWaitMs = 500;
constexpr uint32_t kSettleMs = 500;
constexpr uint32_t kMostCollected = 70;
// The transmit flag word of a plain frame.
constexpr uint32_t kTransmitFlags = 1;

struct BRUN_RX_FILTER_PASS {
    const char* Line;
    uint8_t FirstByte;         // 0 unicast, 1 multicast
    uint32_t PromiscuousMode;  // the mode that takes the seventh address
};

const BRUN_RX_FILTER_PASS kRxFilterPasses[] = {
    {"_BrunGenericTestRxFilters: Starting Unicast RX Filter Test\n", 0, 1},
    {"_BrunGenericTestRxFilters: Starting Multicast RX Filter Test\n", 1, 2},
};

void _BrunFilterAddress(const BRUN_ADAPTER_NODE* node, const BRUN_RX_FILTER_PASS& pass, uint32_t index,
                        uint8_t* address) {
    for (uint32_t i = 0; i < 6; ++i) {
        address[i] = node->MacAddress[i];
    }
    address[0] = pass.FirstByte;
    address[5] = (uint8_t)index;
}

// Received frames counted against the seven expected, then drained.
KOR_STATUS _BrunCountFilteredFrames(KOR_ADAPTER_HANDLE handle, uint8_t* rx) {
    uint32_t count = 0;
    KOR_STATUS status = KorGetReceiveResourceCount(handle, &count);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "KorGetReceiveResourceCount: Unable to receive Count: %s",
                      KorGetStatusCodeText(status));
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunGenericTestRxFilters: Debug: Sent %d packets received %d packets\n",
                  kAddressesSent, count);
    KOR_STATUS result = KOR_SUCCESS;
    if (count == kAddressesSent) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunGenericTestRxFilters: All expected packets received\n");
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunGenericTestRxFilters: All expected dropped packets dropped.\n");
    } else if (count < kAddressesSent) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "_BrunGenericTestRxFilters: Error: Sent %d packets but only received %d packets\n",
                      kAddressesSent, count);
        result = BRUN_STATUS_PACKET_NOT_RECEIVED;
    } else {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "_BrunGenericTestRxFilters: Error: Received unexpected packets. Negative test failure\n");
        result = BRUN_STATUS_UNEXPECTED_PACKET;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunGenericTestRxFilters: Getting packets from Rx\n");
    const uint32_t collect = count < kMostCollected ? count : kMostCollected;
    if (count > kMostCollected) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunGenericTestRxFilters: Received %u packets, only %u collected\n", count,
                      collect);
    }
    for (uint32_t i = 0; i < collect; ++i) {
        uint32_t size = BRUN_PACKET_BUFFER_SIZE;
        uint32_t receiveStatus = 0;
        status = KorReceiveData(handle, rx, &size, &receiveStatus);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "KorReceiveData: Unable to receive packets: %s",
                          KorGetStatusCodeText(status));
            return BRUN_STATUS_PACKET_NOT_RECEIVED;
        }
    }
    return result;
}

KOR_STATUS _BrunRunRxFilterPass(BRUN_ADAPTER_NODE* node, const BRUN_RX_FILTER_PASS& pass, uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", pass.Line);
    uint8_t address[6];
    for (uint32_t i = 0; i < kFilteredAddresses; ++i) {
        _BrunFilterAddress(node, pass, i, address);
        const KOR_STATUS status = KorSetMacAddress(handle, i, address);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "KorSetMacAddress: Unable to set MAC - %s\n", KorGetStatusCodeText(status));
            return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
        }
    }
    KOR_STATUS status = KorSetTransmitUnit(handle, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "KorSetTransmitUnit: Unable to set Tx - %s\n", KorGetStatusCodeText(status));
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    status = KorSetReceiveUnit(handle, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "KorSetReceiveUnit: Unable to set Rx - %s\n", KorGetStatusCodeText(status));
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    status = KorSetPromiscuousMode(handle, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "KorSetPromiscuousMode: Unable to set Mode %d - %s\n", 0,
                      KorGetStatusCodeText(status));
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    uint32_t length = 0;
    for (uint32_t i = 0; i < kAddressesSent; ++i) {
        _BrunFilterAddress(node, pass, i, address);
        length =
            _BrunBuildTypedPacket(node, address, kTypedPacketType, kTypedPacketPattern, kTxBufferBytes, nullptr, 0, tx);
        uint32_t flags = kTransmitFlags;
        status = length == 0 ? BRUN_STATUS_TRANSMIT_FAILURE
                             : KorTransmitDataAndConfirm(handle, tx, length, kConfirmWaitMs, &flags);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRxFilters: Unable to transmit packets - %s\n",
                          KorGetStatusCodeText(status));
            return BRUN_STATUS_TRANSMIT_FAILURE;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS,
                      "_BrunGenericTestRxFilters: Sent packet %d to %02x-%02x-%02x-%02x-%02x-%02x\n", i, address[0],
                      address[1], address[2], address[3], address[4], address[5]);
    }
    KorDelayMilliseconds(1);
    KorDebugPrint(BRUN_DEBUG_PROGRESS,
                  "_BrunGenericTestRxFilters: Checking that Promiscuous mode enabled receives all packets\n");
    status = KorSetPromiscuousMode(handle, pass.PromiscuousMode);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "KorSetPromiscuousMode: Unable to set mode %d - %s\n", pass.PromiscuousMode,
                      KorGetStatusCodeText(status));
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    uint32_t flags = kTransmitFlags;
    status = KorTransmitData(handle, tx, length, &flags);  // the seventh frame, still in the buffer
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitData: Unable to Send TxPacket - %s\n",
                      KorGetStatusCodeText(status));
        return BRUN_STATUS_TRANSMIT_FAILURE;
    }
    KorDelayMilliseconds(kSettleMs);
    return _BrunCountFilteredFrames(handle, rx);
}

}  // namespace

KOR_STATUS _BrunGenericTestRxFilters(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRxFilters: Error: Improper Adapter Node\n");
        return kNoNodeStatus;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS status = KorResetAdapter(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRxFilters: Error: KorResetAdapter failed with status %s\n",
                      KorGetStatusCodeText(status));
        return kNoNodeStatus;
    }
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(kTxBufferBytes));
    if (tx == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRxFilters: Error: No memory for TxPacket.\n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (rx == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRxFilters: Error: No memory for RxPacket.\n");
        KOR_FREE(tx);
        return KOR_NOT_ENOUGH_SPACE;
    }
    if ((status = KorSetTxDescriptorType(handle, 0)) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "_BrunGenericTestRxFilters: Error: KorSetTxDescriptorType failed with status %s\n",
                      KorGetStatusCodeText(status));
        status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    } else if ((status = KorSetRxDescriptorType(handle, 0)) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "_BrunGenericTestRxFilters: Error: KorSetRxDescriptorType failed with status %s\n",
                      KorGetStatusCodeText(status));
        status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    } else {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunGenericTestRxFilters: Starting RX Filter Test\n");
        // The reset leaves the rings down: start the adapter so that the frames have somewhere
        // to land (it is stopped again at the end).
        (void)KorStartAdapter(handle);
        status = _BrunSetPreferredLoopbackMode(node, nullptr);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "_BrunGenericTestRxFilters: Error: _BrunSetPreferredLoopbackMode returned status 0x%08X\n",
                          status);
        } else {
            node->TestState = BRUN_STATE_LINK_TEST;
            if (!BrunWaitForValidLink(node, stop, 0)) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRxFilters: Error, no link!\n");
                status = BRUN_STATUS_LINK_TEST_FAILED;
            } else {
                node->TestState = BRUN_STATE_BLAST;
                (void)KorReadAdapterMacAddress(handle, node->MacAddress);
                for (const BRUN_RX_FILTER_PASS& pass : kRxFilterPasses) {
                    status = _BrunRunRxFilterPass(node, pass, tx, rx);
                    if (status != KOR_SUCCESS) {
                        break;
                    }
                }
            }
        }
    }
    KOR_FREE(tx);
    KOR_FREE(rx);
    (void)KorStopAdapter(handle);
    node->TestState = BRUN_STATE_IDLE;
    return status;
}
