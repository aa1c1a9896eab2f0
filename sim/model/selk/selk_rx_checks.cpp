// The receive checks of the simulated 40-gigabit adapter (selk_rx_checks.h).
#include "model/selk/selk_rx_checks.h"

#include "model/function.h"

namespace hostsim::selk {

namespace {

constexpr size_t kEtherTypeAt = 12;
constexpr size_t kTagBytes = 4;
constexpr uint16_t kEtherTypeVlan = 0x8100;
constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr size_t kMinIpv4Header = 20;

uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

}  // namespace

uint64_t receiveChecksumErrors(Function& function, const uint8_t* data, size_t length) {
    if (function.fault("rx_checksum_blind") != 0 || length < kEtherTypeAt + 2) {
        return 0;
    }
    size_t at = kEtherTypeAt;
    if (be16(data + at) == kEtherTypeVlan && length >= at + kTagBytes + 2) {
        at += kTagBytes;
    }
    if (be16(data + at) != kEtherTypeIpv4) {
        return 0;
    }
    const size_t ip = at + 2;
    const size_t header = length > ip ? (size_t)(data[ip] & 0xF) * 4 : 0;
    if (header < kMinIpv4Header || ip + header > length) {
        return kRxIpHeaderError;  // a header that does not fit the frame cannot add up
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < header; i += 2) {
        sum += be16(data + ip + i);
    }
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum == 0xFFFF ? 0 : kRxIpHeaderError;
}

}  // namespace hostsim::selk
