// The RSS hash in the 100-gigabit receive write-back: a flow hash profile the shared code makes
// for IPv4/UDP and attaches to the test VSI makes the simulated adapter hash the frames that
// VSI receives by the profile's fields, so that frames differing only elsewhere hash alike and
// a change in a named field changes the hash; frames of a packet type the profile does not
// cover, or for a VSI without it, carry no hash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "model/vexa/vexa_ddp_firmware.h"
#include "model/vexa/vexa_ddp_package.h"
#include "model/vexa/vexa_rx_hash.h"
#include "shared/vexa_ddp.h"
#include "shared/vexa_ddp_tables.h"
#include "shared/vexa_ddp_vsig.h"
#include "shared/vexa_flow.h"
#include "test_vexa_switch_fixture.h"

namespace vexa_rx_hash_test {

using vexatest::VexaSwitchHost;

// A broadcast Ethernet / IPv4 / UDP frame; `change` edits it.
std::vector<uint8_t> UdpFrame(const std::function<void(std::vector<uint8_t>&)>& change = {}) {
    std::vector<uint8_t> f(14 + 20 + 8 + 40, 0x5A);
    const uint8_t head[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x1E, 0x6C, 0, 0, 2, 0x08, 0x00};
    memcpy(f.data(), head, sizeof(head));
    uint8_t* ip = &f[14];
    memset(ip, 0, 28);
    ip[0] = 0x45;
    ip[3] = 20 + 8 + 40;
    ip[8] = 64;
    ip[9] = 17;
    const uint8_t addresses[] = {10, 0, 0, 1, 10, 0, 0, 2};
    memcpy(ip + 12, addresses, sizeof(addresses));
    uint8_t* udp = &f[34];
    udp[0] = 0x04, udp[1] = 0x00, udp[2] = 0x12, udp[3] = 0xB5, udp[5] = 48;
    if (change) {
        change(f);
    }
    return f;
}

class VexaRxHash : public VexaSwitchHost {
protected:
    void SetUp() override {
        VexaSwitchHost::SetUp();
        const std::vector<uint8_t> p = hostsim::vexa::buildDdpPackage(hostsim::vexa::DdpPackageOptions{});
        ASSERT_EQ(KorWriteQrwPackage(handle, p.data(), (uint32_t)p.size()), KOR_SUCCESS);
        ASSERT_EQ(SetMacLoopback(handle, true), 1u);
    }
    // Sends the frame through the MAC loopback; the hash of its write-back.
    uint32_t HashOf(const std::vector<uint8_t>& frame) {
        std::vector<uint8_t> f = frame;
        EXPECT_EQ(KorTransmitDataOnQueue(handle, 0, f.data(), (uint32_t)f.size(), nullptr), KOR_SUCCESS);
        std::vector<uint8_t> got(KOR_VEXA_MAX_FRAME_SIZE);
        uint32_t length = (uint32_t)got.size();
        uint32_t status = 0;
        uint8_t descriptor[32] = {};  // the write-back as the device left it
        EXPECT_EQ(KorReceiveDataAndDescriptorOnQueue(handle, 0, got.data(), &length, &status, descriptor), KOR_SUCCESS);
        return vexa_le32(descriptor + 4);
    }
    hostsim::vexa::DdpEngine& Fw() {
        auto& model =
            dynamic_cast<hostsim::vexa::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model());
        return model.firmware().ddp();
    }
};

TEST_F(VexaRxHash, TheVsisProfileHashesTheFieldsItNamesIntoTheWriteBack) {
    const uint32_t before = HashOf(UdpFrame());
    EXPECT_EQ(before, 0u) << "no profile on the VSI yet";
    const vexa_hash_cfg cfg = {0, 1ull << 11 | 1ull << 12 | 1ull << 17 | 1ull << 18, 0, 0};
    uint64_t id = 0;
    ASSERT_EQ(vexa_add_flow_hw_prof(hw, &cfg, &id), VEXA_SUCCESS);
    ASSERT_EQ(vexa_add_prof_to_vsi(hw, VEXA_BLK_RSS, context->VsiNumber, id), VEXA_SUCCESS);

    const uint32_t base = HashOf(UdpFrame());
    ASSERT_NE(base, 0u);
    // The hash is the firmware's hash of the frame by the VSI's profile.
    const int profile = Fw().profileFor(VEXA_BLK_RSS, context->VsiNumber, hostsim::vexa::kPtypeIpv4Udp);
    ASSERT_GE(profile, 0);
    const std::vector<uint8_t> words = Fw().extraction(VEXA_BLK_RSS, (uint16_t)profile);
    EXPECT_EQ(base, hostsim::vexa::DdpEngine::flowHash(UdpFrame(), words.data(), VEXA_FLOW_HASH_WORDS));
    struct Change {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> edit;
        bool named;
    };
    const Change changes[] = {
        {"TTL", [](std::vector<uint8_t>& f) { f[14 + 8] = 9; }, false},
        {"source MAC", [](std::vector<uint8_t>& f) { f[11] = 7; }, false},
        {"payload", [](std::vector<uint8_t>& f) { f[60] = 0x11; }, false},
        {"source address", [](std::vector<uint8_t>& f) { f[14 + 15] = 3; }, true},
        {"destination address", [](std::vector<uint8_t>& f) { f[14 + 19] = 4; }, true},
        {"source port", [](std::vector<uint8_t>& f) { f[35] = 0x01; }, true},
        {"destination port", [](std::vector<uint8_t>& f) { f[37] = 0xB6; }, true},
    };
    for (const Change& c : changes) {
        EXPECT_EQ(HashOf(UdpFrame(c.edit)) != base, c.named) << c.name;
    }
    // A TCP frame is of a packet type the UDP profile does not cover.
    EXPECT_EQ(HashOf(UdpFrame([](std::vector<uint8_t>& f) { f[14 + 9] = 6; })), 0u);
    // Taken off the VSI, the profile hashes nothing more.
    ASSERT_EQ(vexa_remove_prof_from_vsi(hw, VEXA_BLK_RSS, context->VsiNumber, id), VEXA_SUCCESS);
    EXPECT_EQ(HashOf(UdpFrame()), 0u);
}

TEST(VexaRxPacketType, FramesAreTypedByTheirOuterHeaders) {
    namespace sim = hostsim::vexa;
    auto with = [](std::function<void(std::vector<uint8_t>&)> edit) { return sim::packetTypeOf(UdpFrame(edit)); };
    EXPECT_EQ(with({}), sim::kPtypeIpv4Udp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[14 + 9] = 6; }), sim::kPtypeIpv4Tcp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[14 + 9] = 132; }), sim::kPtypeIpv4Sctp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[14 + 9] = 1; }), sim::kPtypeIpv4Icmp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[14 + 6] = 0x20; }), sim::kPtypeIpv4Frag) << "more fragments";
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[12] = 0x08, f[13] = 0x06; }), sim::kPtypeArp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[12] = 0x88, f[13] = 0xB5; }), sim::kPtypeMacPay);
    // Behind a VLAN tag, and IPv6 by its next header.
    EXPECT_EQ(with([](std::vector<uint8_t>& f) {
                  const uint8_t tag[] = {0x81, 0x00, 0x00, 0x05};
                  f.insert(f.begin() + 12, tag, tag + 4);
              }),
              sim::kPtypeIpv4Udp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) {
                  f[12] = 0x86, f[13] = 0xDD;
                  f[14] = 0x60;
                  f[14 + 6] = 6;
              }),
              sim::kPtypeIpv6Tcp);
}

}  // namespace vexa_rx_hash_test
