// Receive-side scaling of the simulated gigabit MAC: the Toeplitz hash of a received frame's
// IPv4 addresses (and TCP ports) under the key the host wrote, the RSS type the descriptor
// reports and the queue the redirection table picks for the hash's low seven bits. The
// `bad_rss_hash` knob flips the hash's low bit, so that the descriptor's hash and the queue
// it picked are wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace hostsim::vosk {

// RSS types of the advanced receive descriptor (dword 0 bits 3..0).
constexpr uint32_t kRssTypeNone = 0;
constexpr uint32_t kRssTypeTcpIpv4 = 1;
constexpr uint32_t kRssTypeIpv4 = 2;

struct RssResult {
    uint32_t hash = 0;
    uint32_t type = kRssTypeNone;  // kRssTypeNone: not hashed, queue 0
    uint32_t queue = 0;
};

// The hash, type and queue of a frame's `length` data bytes, the registers read through `reg`.
RssResult rssOf(const std::function<uint32_t(uint32_t)>& reg, const uint8_t* data, size_t length, bool badHash);

}  // namespace hostsim::vosk
