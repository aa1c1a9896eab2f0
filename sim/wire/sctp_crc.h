// The SCTP CRC-32C a MAC inserts or checks for its host: where a frame's SCTP packet is (after
// an optional 802.1Q tag, an IPv4 or IPv6 header whose protocol is SCTP), its CRC computed
// with the CRC field counted as zero, and the field as the wire carries it (the CRC's low byte
// first).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim::wire {

constexpr uint8_t kProtocolSctp = 132;
constexpr size_t kSctpCrcAt = 8;  // the CRC field within the SCTP common header

// The CRC-32C (Castagnoli polynomial, reflected) of `length` bytes.
uint32_t crc32c(const uint8_t* data, size_t length);

// Where the frame's SCTP packet starts and how long it is up to the frame's end; false when
// the frame holds none.
bool sctpSpan(const uint8_t* frame, size_t frameLength, size_t* at, size_t* length);

// The CRC of the SCTP packet at `sctp`, its CRC field counted as zero (0 when too short).
uint32_t sctpCrc(const uint8_t* sctp, size_t length);
// The CRC field as the packet carries it, and the field written.
uint32_t storedSctpCrc(const uint8_t* field);
void putSctpCrc(uint8_t* field, uint32_t crc);

}  // namespace hostsim::wire
