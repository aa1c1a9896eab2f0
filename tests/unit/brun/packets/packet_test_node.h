// A node with a packet-header stack and nothing else, for the builder's tests (the builder
// reads only the node's MAC address, random table and stack).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "brun_packet_builder.h"
#include "kor_os.h"

namespace packet_test {

inline const uint8_t kOwnMac[6] = {0x02, 0x1E, 0x6C, 0x10, 0x20, 0x30};
inline const uint8_t kPeerMac[6] = {0x02, 0x1E, 0x6C, 0xA0, 0xB0, 0xC0};

struct TestNode {
    std::unique_ptr<BRUN_ADAPTER_NODE> node = std::make_unique<BRUN_ADAPTER_NODE>();
    TestNode() {
        memset(node.get(), 0, sizeof(BRUN_ADAPTER_NODE));
        memcpy(node->MacAddress, kOwnMac, 6);
        for (uint32_t i = 0; i < BRUN_RANDOM_TABLE_SIZE; i++) {
            node->RandomTable[i] = (uint8_t)(255 - i);
        }
        EXPECT_EQ(_BrunAllocatePacketHeaders(node.get()), 0u);
    }
    ~TestNode() { KOR_FREE(node->PacketHeaders); }
    BRUN_ADAPTER_NODE* get() { return node.get(); }
    BRUN_PACKET_HEADERS* stack() { return BrunGetPacketHeaders(node.get()); }
    BRUN_PACKET_HEADER* record(uint32_t i) { return &stack()->records[i]; }
};

// Parameters with header values that a dissector accepts (addresses, TTL, ports, VLAN 100).
inline BRUN_PACKET_PARAMETERS UsableParameters(uint32_t type, uint32_t size, uint32_t pattern = 0) {
    BRUN_PACKET_PARAMETERS p;
    memset(&p, 0, sizeof(p));
    BrunSetPacketFormat(&p, type, pattern);
    p.PacketSize = size;
    p.Ipv4SourceAddress = 0x0A000001;       // 10.0.0.1
    p.Ipv4DestinationAddress = 0x0A000002;  // 10.0.0.2
    p.Ipv4HeaderByte9 = 64;
    static const uint8_t v6s[16] = {0xFD, 0x00, 0, 0, 0, 0, 0, 1};
    static const uint8_t v6d[16] = {0xFD, 0x00, 0, 0, 0, 0, 0, 2};
    memcpy(p.Ipv6SourceAddress, v6s, 16);
    memcpy(p.Ipv6DestinationAddress, v6d, 16);
    p.Ipv6HeaderByte7 = 32;
    p.SnapDsap = 0xAA;
    p.SnapSsap = 0xAA;
    p.VlanTci = 100;
    p.SctpVerificationTag = 0x11223344;
    p.SourcePort = 40000;
    p.DestinationPort = 5001;
    p.TcpFlagsWord = 0x0018;  // PSH | ACK
    p.NvgreHeaderWord = 0x2000;
    return p;
}

inline std::vector<uint8_t> Frame() { return std::vector<uint8_t>(BRUN_MAX_FRAME + 64, 0xEE); }

}  // namespace packet_test
