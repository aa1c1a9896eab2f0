// The gigabit family's SCTP CRC judge and mailbox echo (tremix_diag_offload_hooks.h).
#include "tremix_diag_offload_hooks.h"

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "shared/gemlo_mbx.h"
#include "tremix_i.h"

namespace {

// The SCTP judge is installed above this MAC type.
constexpr KOR_MAC_TYPE kLastMacWithoutSctp = 65;
// The mailbox echo uses mailbox 0 (virtual function 0), one word.
constexpr uint16_t kMailboxId = 0;
constexpr uint16_t kMailboxWords = 16;

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunTremixHookSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

uint32_t _BigEndian32(const uint8_t* at) {
    return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}

KOR_STATUS _Failed(const char* message) {
    KorDebugPrint(BRUN_DEBUG_ERROR, "%s", message);
    return BRUN_STATUS_PACKET_FAILED_VALIDATION;
}

}  // namespace

KOR_STATUS _BrunTremixCheckSctpCrc(BRUN_ADAPTER_NODE* node, uint32_t packetType, uint32_t statusWord, uint32_t expected,
                                   const uint8_t* frame, uint32_t length, uint8_t pass) {
    if (node == nullptr || KorGetMacType(node->AdapterHandle) <= kLastMacWithoutSctp) {
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if ((packetType & BRUN_TREMIX_PACKET_TYPE_SCTP) == 0) {
        return _Failed("SCTP packet is not recognized.\n");
    }
    const bool error = (statusWord & BRUN_TREMIX_STATUS_L4_ERROR) != 0;
    if (KorGetOffloadMode(node->AdapterHandle) == BRUN_TREMIX_SCTP_TX_CRC_MODE) {
        if (frame == nullptr || length < BRUN_TREMIX_SCTP_CHECKSUM_OFFSET + 4) {
            return _Failed("SCTP CRC offload failed.\n");
        }
        const uint32_t found = _BigEndian32(frame + BRUN_TREMIX_SCTP_CHECKSUM_OFFSET);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nPacketChecksum in Rx'd buffer = %08X\n", found);
        if (!error && found == expected) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "SCTP Tx CRC offload passed.\n");
            return KOR_SUCCESS;
        }
        KorDebugPrint(BRUN_DEBUG_ERROR, "SCTP CRC offload failed.\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Checksum = %08X.  Expected checksum = %08X.\n", found, expected);
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if ((statusWord & BRUN_TREMIX_STATUS_L4_CHECKED) == 0) {
        return _Failed("TestPass 0: SCTP Rx Checksum wasn't enabled.\n");
    }
    if (pass == 1) {
        if (error) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "TestPass1: SCTP CRC error bit set passed.\n");
            return KOR_SUCCESS;
        }
        return _Failed("TestPass1: SCTP CRC error bit set failed.\n");
    }
    if (!error) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "TestPass 0: SCTP CRC error bit not set passed.\n");
        return KOR_SUCCESS;
    }
    return _Failed("TestPass 0: SCTP CRC error bit not set failed.\n");
}

KOR_STATUS _BrunTremixTestIovMailbox(BRUN_ADAPTER_NODE* node, BRUN_ADAPTER_NODE*, volatile uint32_t*, uint8_t) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = node != nullptr ? _KorTremixGetContext(node->AdapterHandle) : nullptr;
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\n_BrunTremixTestIovMailbox Testing VF Mailbox\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " Sending message 0xDEADBEEF from PF to VF0\n");
    uint32_t message[kMailboxWords] = {BRUN_TREMIX_MAILBOX_WORD};  // one word, the rest 0
    (void)gemlo_write_mbx(&context->Hw, message, 1, kMailboxId);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " Receiving message on VF\n");
    uint32_t received = 0;
    (void)gemlo_read_mbx(&context->Hw, &received, 1, kMailboxId);
    if (received == BRUN_TREMIX_MAILBOX_WORD) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " Mail sent successfully\n");
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, " Message was not correct. Received nothing or 0x%08x instead of 0xDEADBEEF\n",
                  received);
    return BRUN_STATUS_PACKET_NOT_RECEIVED;
}

void _BrunTremixInstallOffloadHooks(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    if (KorGetMacType(node->AdapterHandle) > kLastMacWithoutSctp) {
        slots.BrunFuncSetupSctpCrcOffload = _BrunTremixHookSlot(_BrunTremixCheckSctpCrc);
    }
    slots.BrunFuncTestIovMailbox = _BrunTremixHookSlot(_BrunTremixTestIovMailbox);
}
