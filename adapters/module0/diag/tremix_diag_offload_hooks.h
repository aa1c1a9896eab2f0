// The gigabit family's offload and mailbox hooks of the diagnostic table: the judge of one
// received SCTP frame of the engine's SCTP CRC offload tests (slot 15, MAC types above 65) and
// the mailbox echo from the physical function to virtual function 0 (slot 14, every adapter:
// where the shared code has no mailbox the echo gets nothing back and fails).
#pragma once

#include <cstdint>

#include "brun.h"

// The engine's SCTP frame: IPv4 after 14 bytes of Ethernet, the SCTP checksum at byte 42.
constexpr uint32_t BRUN_TREMIX_SCTP_CHECKSUM_OFFSET = 42;
// The descriptor words handed to the judge: the packet-type word's SCTP bit, the status word's
// L4-checksum-calculated and L4-error bits.
constexpr uint32_t BRUN_TREMIX_PACKET_TYPE_SCTP = 0x400;
constexpr uint32_t BRUN_TREMIX_STATUS_L4_CHECKED = 0x20;
constexpr uint32_t BRUN_TREMIX_STATUS_L4_ERROR = 0x20000000;
// The offload mode of the transmit CRC insertion pass.
constexpr uint32_t BRUN_TREMIX_SCTP_TX_CRC_MODE = 0x200000;
// The word the mailbox echo sends.
constexpr uint32_t BRUN_TREMIX_MAILBOX_WORD = 0xDEADBEEF;

// 0 when the frame passes pass `pass` of the SCTP CRC tests, else 0x486B701A. `frame` holds
// `length` bytes (a frame too short to hold the checksum fails the transmit pass).
KOR_STATUS _BrunTremixCheckSctpCrc(BRUN_ADAPTER_NODE* node, uint32_t packetType, uint32_t statusWord, uint32_t expected,
                                   const uint8_t* frame, uint32_t length, uint8_t pass);
// Writes one word to mailbox 0 and reads it back: 0, or 0xC86B7014 when another word (or
// none) comes back.
// The engine's mailbox slot type (BRUN_IOV_MAILBOX_SLOT): only the physical function's node is used.
KOR_STATUS _BrunTremixTestIovMailbox(BRUN_ADAPTER_NODE* node, BRUN_ADAPTER_NODE* function, volatile uint32_t* stop,
                                     uint8_t enable);
// Installs the hooks the adapter's generation has.
void _BrunTremixInstallOffloadHooks(BRUN_ADAPTER_NODE* node);
