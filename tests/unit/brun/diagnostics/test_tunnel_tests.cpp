// The engine's NVGRE and VXLAN tests over the loopback wire with the packet builder's frames.
// The wire plays a tunnel-aware adapter: once the family's tunnel filter is set (and, for VXLAN,
// its UDP port), tunnelled frames wait on receive queue 1 and plain ones on queue 0; its
// transmitter fills in the inner IPv4 and L4 checksums when the offload mode asks, and its
// receiver flags a bad inner L4 checksum (0x20) and a bad inner IPv4 header checksum (0x40, with
// 0x20: nothing behind a bad header is trusted).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brun_packet_builder.h"
#include "diagnostics_fixture.h"
#include "offload_wire_checks.h"

namespace {

using diagnostics_test::DiagnosticsHost;
using loopback_family::Frame;
using offload_wire::Be16;
using offload_wire::Crc32c;
using offload_wire::OnesComplement;
using offload_wire::PutBe16;

constexpr uint16_t kVxlanPort = 1023;
constexpr uint32_t kRxL4Error = 0x20;
constexpr uint32_t kRxIpv4Error = 0x40;

// Where the IPv4 header behind an Ethernet header (tagged or not) at `l2` starts; 0 if none.
size_t Ipv4Behind(const std::vector<uint8_t>& f, size_t l2) {
    size_t type = l2 + 12;
    if (f.size() >= type + 2 && Be16(f, type) == 0x8100) {
        type += 4;
    }
    return f.size() >= type + 22 && Be16(f, type) == 0x0800 ? type + 2 : 0;
}

// The frame's tunnel: 0 plain, 1 NVGRE, 2 VXLAN; with the inner IPv4 header's offset.
struct Tunnel {
    int kind = 0;
    size_t innerIp = 0;
};

Tunnel TunnelOf(const std::vector<uint8_t>& f, bool vxlanPortSet) {
    Tunnel t;
    const size_t ip = Ipv4Behind(f, 0);
    if (ip == 0) {
        return t;
    }
    const size_t l4 = ip + (size_t)(f[ip] & 0x0F) * 4;
    if (f[ip + 9] == 47 && l4 + 8 <= f.size()) {
        t.kind = 1;
        t.innerIp = Ipv4Behind(f, l4 + 8);
    } else if (f[ip + 9] == 17 && l4 + 16 <= f.size() && vxlanPortSet && Be16(f, l4 + 2) == kVxlanPort) {
        t.kind = 2;
        t.innerIp = Ipv4Behind(f, l4 + 16);
    }
    return t;
}

// The inner L4 checksum as the frame holds it should be (TCP and UDP with the pseudo header,
// SCTP's CRC-32C), written when `fill`, checked otherwise; true when it checks.
bool InnerL4(std::vector<uint8_t>& f, size_t ip, bool fill) {
    const size_t l4 = ip + (size_t)(f[ip] & 0x0F) * 4;
    const size_t end = std::min(f.size(), ip + Be16(f, ip + 2));
    const uint8_t protocol = f[ip + 9];
    if (protocol == 132) {
        if (l4 + 12 > end) {
            return false;
        }
        std::vector<uint8_t> copy(f.begin() + (long)l4, f.begin() + (long)end);
        memset(copy.data() + 8, 0, 4);
        const uint32_t crc = Crc32c(copy.data(), copy.size());
        uint8_t bytes[4] = {(uint8_t)crc, (uint8_t)(crc >> 8), (uint8_t)(crc >> 16), (uint8_t)(crc >> 24)};
        if (fill) {
            memcpy(f.data() + l4 + 8, bytes, 4);
        }
        return memcmp(f.data() + l4 + 8, bytes, 4) == 0;
    }
    const size_t field = protocol == 6 ? 16 : protocol == 17 ? 6 : 0;
    if (field == 0 || l4 + field + 2 > end) {
        return false;
    }
    uint32_t pseudo = 0;
    for (size_t i = 0; i < 8; i += 2) {
        pseudo += (uint32_t)Be16(f, ip + 12 + i);
    }
    pseudo += protocol + (uint32_t)(end - l4);
    if (fill) {
        PutBe16(f, l4 + field, 0);
        PutBe16(f, l4 + field, OnesComplement(f.data() + l4, end - l4, pseudo));
    }
    return Be16(f, l4 + field) != 0 && OnesComplement(f.data() + l4, end - l4, pseudo) == 0;
}

bool InnerIpv4(std::vector<uint8_t>& f, size_t ip, bool fill) {
    const size_t length = (size_t)(f[ip] & 0x0F) * 4;
    if (fill) {
        PutBe16(f, ip + 10, 0);
        PutBe16(f, ip + 10, OnesComplement(f.data() + ip, length, 0));
    }
    return OnesComplement(f.data() + ip, length, 0) == 0;
}

class TunnelWire : public DiagnosticsHost {
protected:
    void SetUp() override {
        DiagnosticsHost::SetUp();
        previousSteps_ = BrunSetPacketSteps(&BRUN_BUILDER_PACKET_STEPS);
        current_ = this;
        device_.steer = [](KOR_ADAPTER_HANDLE, uint32_t, Frame& frame) { return frame.queue; };
        node_->PreferredLoopbackMode = 1;  // MAC loopback: the wire hands every frame back
        KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
        adapter->OffloadCapabilities = 0xFFFFFFFF;
        KOR_ADAPTER_OPERATIONS& o = adapter->Operations;
        o.SetOffloadMode = [](KOR_ADAPTER_HANDLE, uint32_t, uint32_t) { return KOR_SUCCESS; };
        o.GetReceiveQueueCount = [](KOR_ADAPTER_HANDLE) { return 2u; };
        o.AddUdpTunnel = [](KOR_ADAPTER_HANDLE, uint16_t port, uint32_t, uint32_t* index) {
            current_->tunnels_++;
            *index = port;
            return current_->tunnelAnswer_;
        };
        o.DelUdpTunnel = [](KOR_ADAPTER_HANDLE, uint32_t) {
            current_->tunnels_--;
            return KOR_SUCCESS;
        };
        o.SetVxlanUdpPort = [](KOR_ADAPTER_HANDLE, uint16_t port) {
            current_->vxlanPortSet_ = port == kVxlanPort;
            return KOR_SUCCESS;
        };
        BRUN_DIAGNOSTIC_FUNCTIONS& slots = node_->Diagnostics;
        slots.BrunFuncConfigureTunnelFilters =
            reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(+[](BRUN_ADAPTER_NODE*, uint32_t enable, void*) {
                current_->filterSet_ = enable != 0 && current_->filterWorks_;
                return KOR_SUCCESS;
            });
        slots.BrunFuncConfigureTunnelFiltersEx =
            reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(+[](BRUN_ADAPTER_NODE*, uint32_t, void*) {
                current_->filterExCalls_++;
                return KOR_SUCCESS;
            });
        device_.onWire = [this](KOR_ADAPTER_HANDLE h, Frame& frame) { Adapter(h, frame); };
        p_.PacketSize = 300;
        p_.PacketFormat = 0xFF060001;
        p_.ConfirmEveryTransmit = true;
        p_.AcceptBroadcastPackets = true;
        p_.PacketVerifyPercentage = 100;
        // The builder takes the UDP ports from the record: the VXLAN frames go to the port the
        // tests give the adapter.
        p_.DestinationPort = kVxlanPort;
    }
    void TearDown() override {
        BrunSetPacketSteps(previousSteps_);
        current_ = nullptr;
        DiagnosticsHost::TearDown();
    }

    void Adapter(KOR_ADAPTER_HANDLE h, Frame& frame) {
        const Tunnel t = TunnelOf(frame.bytes, vxlanPortSet_);
        if (t.kind != 0 && t.innerIp != 0) {
            if (filterSet_) {
                frame.queue = 1;
            }
            const bool fill = KorGetOffloadMode(h) != 0 && transmitterFills_;
            // A bad inner IPv4 header leaves nothing behind it to trust: the L4 error with it.
            const bool ipv4 = InnerIpv4(frame.bytes, t.innerIp, fill);
            const bool l4 = InnerL4(frame.bytes, t.innerIp, fill);
            if (receiverChecks_) {
                frame.status |= (ipv4 ? 0 : kRxIpv4Error | kRxL4Error) | (l4 ? 0 : kRxL4Error);
            }
        }
        sent_.push_back(t.kind);
    }

    static inline TunnelWire* current_ = nullptr;
    const BRUN_PACKET_STEPS* previousSteps_ = nullptr;
    BRUN_TXRX_PARAMETERS p_ = {};
    volatile uint32_t stop_ = 0;
    bool filterWorks_ = true;
    bool filterSet_ = false;
    bool vxlanPortSet_ = false;
    bool transmitterFills_ = true;
    bool receiverChecks_ = true;
    KOR_STATUS tunnelAnswer_ = KOR_SUCCESS;
    int tunnels_ = 0;
    uint32_t filterExCalls_ = 0;
    std::vector<int> sent_;  // the tunnel kind of each frame sent
};

TEST_F(TunnelWire, FilteringSteersTunnelledFramesToQueueOneInTheOrderOfTheRule) {
    struct Case {
        const char* name;
        KOR_STATUS (*test)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, volatile uint32_t*);
        int kind;
    };
    const Case cases[] = {{"NVGRE", _BrunGenericTestNvgreFiltering, 1}, {"VXLAN", _BrunGenericTestVxlanFiltering, 2}};
    for (const Case& c : cases) {
        sent_.clear();
        EXPECT_EQ(c.test(node_, &p_, nullptr, &stop_), KOR_SUCCESS) << c.name;
        ASSERT_EQ(sent_.size(), 500u) << c.name;
        // The first frame is tunnelled; after the n-th success a tunnel variant when n is a
        // multiple of 7, 5 or 3, else the plain frame.
        for (size_t n = 0; n < sent_.size(); ++n) {
            const bool tunnelled = n == 0 || n % 7 == 0 || n % 5 == 0 || n % 3 == 0;
            ASSERT_EQ(sent_[n], tunnelled ? c.kind : 0) << c.name << " frame " << n + 1;
        }
        EXPECT_TRUE(device_.queues[0].empty() && device_.queues[1].empty())
            << c.name << ": every frame was taken from its queue";
        EXPECT_EQ(tunnels_, 0) << c.name << ": the VXLAN tunnel is removed again";
    }
    EXPECT_EQ(filterExCalls_, 2u);
}

TEST_F(TunnelWire, FilteringFailsWhenTunnelledFramesStayOnTheDefaultQueue) {
    filterWorks_ = false;
    EXPECT_EQ(_BrunGenericTestNvgreFiltering(node_, &p_, nullptr, &stop_), BRUN_STATUS_PACKET_NOT_RECEIVED);
    EXPECT_EQ(sent_.size(), 1u) << "the first tunnelled frame is looked for on queue 1, found on queue 0";
    EXPECT_TRUE(device_.queues[0].empty()) << "the frame on the default queue was taken";
    // A VXLAN port the adapter cannot take is a configuration failure; Not Implemented is not.
    filterWorks_ = true;
    tunnelAnswer_ = KOR_INVALID_ADAPTER_HANDLE;
    EXPECT_EQ(_BrunGenericTestVxlanFiltering(node_, &p_, nullptr, &stop_), BRUN_STATUS_HW_CONFIGURATION_FAILURE);
    tunnelAnswer_ = KOR_NOT_IMPLEMENTED;
    tunnels_ = 0;
    EXPECT_EQ(_BrunGenericTestVxlanFiltering(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    node_->Diagnostics.BrunFuncConfigureTunnelFilters = nullptr;
    EXPECT_EQ(_BrunGenericTestNvgreFiltering(node_, &p_, nullptr, &stop_), KOR_NOT_IMPLEMENTED);
}

TEST_F(TunnelWire, OffloadTestsNeedTheReceiverToFlagMissingChecksumsAndTheTransmitterToFillThem) {
    struct Case {
        const char* name;
        bool fills, checks;
        KOR_STATUS expected;
        size_t framesSent;
    };
    const Case cases[] = {
        {"a tunnel-aware adapter", true, true, KOR_SUCCESS, 200},
        {"a receiver that checks nothing fails the first frame of the receive pass", true, false,
         BRUN_STATUS_PACKET_FAILED_VALIDATION, 1},
        {"a transmitter that fills nothing fails the first frame of the transmit pass", false, true,
         BRUN_STATUS_PACKET_FAILED_VALIDATION, 101},
    };
    for (auto* test : {_BrunGenericTestNvgreOffload, _BrunGenericTestVxlanOffload}) {
        for (const Case& c : cases) {
            transmitterFills_ = c.fills;
            receiverChecks_ = c.checks;
            sent_.clear();
            EXPECT_EQ(test(node_, &p_, nullptr, &stop_), c.expected) << c.name;
            EXPECT_EQ(sent_.size(), c.framesSent) << c.name;
            EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u) << c.name;
            device_.queues.clear();
        }
    }
}

}  // namespace
