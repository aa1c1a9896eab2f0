// The 100-gigabit receive checksum check (vexa_diag_receive_checks.h): the packet the engine
// sent is taken back with its receive write-back, judged by the engine's receive checksum
// routine.
#include "vexa_diag_receive_checks.h"

#include "kor_debug.h"
#include "kor_os.h"

namespace {

constexpr KOR_STATUS kInvalidArgument = 1;

}  // namespace

KOR_STATUS _BrunVexaReceiveAndCheckIpv4Checksum(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                volatile uint32_t* stop, uint8_t* good) {
    (void)stop;
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Invalid adapter node.\n");
        return kInvalidArgument;
    }
    // The record is read by the address check, so a null one is refused with the output.
    if (parameters == nullptr || good == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Null pointer as parameter.\n");
        return kInvalidArgument;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (buffer == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Cannot allocate memory for Rx buffer \n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    const KOR_STATUS status = _BrunReceiveAndJudgeChecksum(node, parameters, buffer, good);
    KOR_FREE(buffer);
    return status;
}

void _BrunVexaInstallReceiveChecks(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncReceiveAndCheckChecksum =
        reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaReceiveAndCheckIpv4Checksum);
    slots.BrunFuncTestRxChecksumOffload = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestRxChecksumOffload);
}
