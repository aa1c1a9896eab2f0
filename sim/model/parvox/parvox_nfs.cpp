// The simulated 10-gigabit receive side's NFS packet type (parvox_nfs.h).
#include "model/parvox/parvox_nfs.h"

namespace hostsim::parvox {

namespace {

// Classifies a received frame by walking its headers from the front: Ethernet type, at most one
// VLAN tag, IPv4, UDP or TCP, then the first eight bytes of the RPC message. Each layer's length
// gives the next one's offset, and a frame that doesn't fit the pattern ends the walk with false.
constexpr size_t kEtherTypeAt = 12;
constexpr uint16_t kVlanEtherType = 0x8100;
constexpr uint16_t kIpv4EtherType = 0x0800;
constexpr uint8_t kTcp = 6;
constexpr uint8_t kUdp = 17;
constexpr size_t kUdpHeaderBytes = 8;
constexpr size_t kRecordMarkBytes = 4;
constexpr uint16_t kNfsPort = 2049;
constexpr uint32_t kRpcCall = 0;
constexpr uint32_t kRpcReply = 1;
constexpr size_t kRpcTypeAt = 4;  // after the transaction id

uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

}  // namespace

bool isNfsFrame(const uint8_t* data, size_t length) {
    size_t at = kEtherTypeAt;
    if (length < at + 2) {
        return false;
    }
    if (be16(data + at) == kVlanEtherType) {
        at += 4;
    }
    // A tag has moved `at` from 12 to 16, so the length is tested again; a second tag fails the
    // IPv4 comparison.
    if (length < at + 2 + 20 || be16(data + at) != kIpv4EtherType) {
        return false;
    }
    const uint8_t* ip = data + at + 2;
    const size_t ipBytes = (size_t)(ip[0] & 0x0F) * 4;
    const uint8_t protocol = ip[9];
    if ((ip[0] >> 4) != 4 || ipBytes < 20 || (protocol != kUdp && protocol != kTcp)) {
        return false;
    }
    const size_t l4 = at + 2 + ipBytes;
    if (length < l4 + kUdpHeaderBytes) {
        return false;
    }
    // Untagged UDP with a 20-byte IP header puts the RPC message at 14 + 20 + 8 = 42, so 50 bytes
    // are needed.
    const size_t l4Bytes = protocol == kUdp ? kUdpHeaderBytes : (size_t)(data[l4 + 12] >> 4) * 4 + kRecordMarkBytes;
    const size_t rpc = l4 + l4Bytes;
    if (length < rpc + kRpcTypeAt + 4) {
        return false;
    }
    const uint16_t source = be16(data + l4);
    const uint16_t destination = be16(data + l4 + 2);
    const uint32_t type = be32(data + rpc + kRpcTypeAt);
    return (destination == kNfsPort && type == kRpcCall) || (source == kNfsPort && type == kRpcReply);
}

}  // namespace hostsim::parvox
