// The 40-gigabit per-packet receive checks: the packet the engine sent is taken back with the
// status word of its receive write-back, judged by the engine's receive checksum routine.
#include "selk_diag_receive_checks.h"

#include "kor_os.h"

KOR_STATUS _BrunSelkReceiveAndCheckChecksum(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                            volatile uint32_t* stop, uint8_t* good) {
    (void)stop;
    if (node == nullptr || parameters == nullptr || good == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (buffer == nullptr) {
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    const KOR_STATUS status = _BrunReceiveAndJudgeChecksum(node, parameters, buffer, good);
    KOR_FREE(buffer);
    return status;
}

void _BrunSelkInstallReceiveChecks(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncReceiveAndCheckChecksum = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkReceiveAndCheckChecksum);
}
