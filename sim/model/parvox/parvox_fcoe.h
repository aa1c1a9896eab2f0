// FCoE in the simulated 10-gigabit MAC (tqb and later). A frame is FCoE when its EtherType,
// after one VLAN tag of the VLAN control's EtherType (0x5088 bits 15:0, 0x8100 while 0), is
// 0x8906; its FC header follows the 14-byte FCoE encapsulation header (the SOF last).
// - Transmit: a frame whose first data descriptor asks for its context (dword 3 bit 7) under a
//   context descriptor of the FCoE kind (dword 2 bit 15) leaves with its FC CRC made: the
//   CRC-32 of the FC header and everything after it, low byte first, then the end-of-frame
//   byte 0x42 and three reserved zero bytes (the model's trailer), before the Ethernet FCS.
// - Receive: with the FCoE control 0xED00 bit 0 and an enabled FCoE EtherType filter (0x5130:
//   bit 31 on, bit 27 FCoE, EtherType 0x8906 in bits 15:0) an FCoE frame goes to the queue of
//   the redirection table entry (0xED10 + 4 i, bits 6:0) its exchange id selects: i is the
//   OX_ID modulo the table's entries (8 up to Tqd, 64 from Tqe on), or the RX_ID for a frame
//   without the F_CTL exchange-context bit (bit 23) on tqb and under the legacy mode
//   (0xED00 bit 1).
// Knobs (flags): `fcoe_crc_ignored` the MAC sends FCoE frames as the host wrote them;
// `fcoe_redirection_ignored` the receive side passes over the FCoE filters.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/parvox/parvox_identity.h"

namespace hostsim::parvox {

constexpr uint32_t kTxCommandCheckContext = 1u << 7;  // data descriptor dword 3
constexpr uint32_t kTxContextFcoe = 1u << 15;         // context descriptor dword 2
constexpr const char* kKnobFcoeCrcIgnored = "fcoe_crc_ignored";
constexpr const char* kKnobFcoeRedirectionIgnored = "fcoe_redirection_ignored";

// Where the FC header of an FCoE frame starts (0: not an FCoE frame).
size_t fcHeaderAt(const uint8_t* data, size_t length, uint32_t vlanControl);

// Appends the FC CRC and the trailer to an FCoE frame (data bytes, no FCS).
void appendFcCrc(std::vector<uint8_t>& frame, uint32_t vlanControl);

// The receive queue the FCoE filters give a received frame; false when they take no part.
bool fcoeQueue(const uint8_t* data, size_t length, Generation generation,
               const std::function<uint32_t(uint32_t)>& reg, uint32_t* queue);

}  // namespace hostsim::parvox
