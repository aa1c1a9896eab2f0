// The knobs that break the simulated gigabit MAC's offloads (function knobs, flags):
// `no_tx_checksum` leaves every checksum a transmit descriptor asks for as the host wrote it
// (the IPv4 header, TCP and UDP checksums are not inserted); `bad_rss_hash` flips the low bit
// of the receive-side-scaling hash (vosk_rss.h), in the descriptor and in the queue choice;
// `no_wake_up` keeps the wake-up filters (vosk_wake_up.h) from latching any cause;
// `no_rx_checksum` leaves every received frame's checksums unchecked (no IPCS, TCPCS or error
// bit in the descriptor, whatever RXCSUM asks).
#pragma once

namespace hostsim::vosk {

constexpr const char* kKnobNoTxChecksum = "no_tx_checksum";
constexpr const char* kKnobBadRssHash = "bad_rss_hash";
constexpr const char* kKnobNoWakeUp = "no_wake_up";
constexpr const char* kKnobNoRxChecksum = "no_rx_checksum";

}  // namespace hostsim::vosk
