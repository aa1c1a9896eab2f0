// The 10-gigabit family's offload checks: the receive-checksum check, the SCTP CRC judge, and
// the engine's checksum and SCTP CRC tests installed where the adapter does those offloads.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 12: receives the next frame addressed to this node on the current receive queue and
// reads its legacy write-back: 0x486B701A when the adapter did not check the IP checksum, else
// 0 with *good 1 for a good checksum and 0 for a bad one; 0xC86B7014 when no frame came.
KOR_STATUS _BrunParvoxReceiveAndCheckIpv4Checksum(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                  volatile uint32_t* unused, uint8_t* good);
// Slot 15 (BRUN_SCTP_CRC_CHECK): judges one received SCTP frame by the receive status word the
// engine read with it (the low half of descriptorLow): 0 or 0x486B701A.
KOR_STATUS _BrunParvoxCheckSctpCrcOffload(BRUN_ADAPTER_NODE* node, uint64_t descriptorLow, uint64_t descriptorHigh,
                                          uint32_t expectedCrc, const uint8_t* packet, uint32_t pass);
// Slot 14: the word 0xDEADBEEF written to virtual function 0's mailbox must read back from it:
// 0, or 0xC86B7014.
// The engine's mailbox slot type (BRUN_IOV_MAILBOX_SLOT): only the physical function's node is used.
KOR_STATUS _BrunParvoxTestIovMailbox(BRUN_ADAPTER_NODE* node, BRUN_ADAPTER_NODE* function, volatile uint32_t* stop,
                                     uint8_t enable);
// Installs the slots above (the mailbox test where the physical function has mailboxes) and the engine's checksum tests (every generation) and SCTP CRC
// tests (tqb and later).
void _BrunParvoxInstallOffloadTests(BRUN_ADAPTER_NODE* node);
