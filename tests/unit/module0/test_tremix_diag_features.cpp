// The gigabit family's feature tests on the simulated adapter: transmit checksum insertion
// passes on the model and fails when the model's insertion is broken; the model's
// receive-side scaling gives the published hash of the published tuple in the descriptor, and
// a broken hash shows; the features the family does not install answer Not Implemented.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brun_diagnostics.h"
#include "model/vosk/vosk_rss.h"
#include "wire/frame_hash.h"
#include "test_tremix_diag_node_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqaiDevice = 0x1521;  // MAC type 67: advanced descriptors, checksum context
constexpr uint32_t kRssOffload = 0x1000000;

class TremixFeatures : public TremixDiagNode {
protected:
    void OpenNode(uint16_t device = kGqaiDevice) { TremixDiagNode::StartNode({TremixFunction(kBus, device)}); }
};

// A feature the family installs, the frames it sends on a sound model, and the model's knob
// that breaks the feature, with the status the test must then give at its first frame.
struct FeatureCase {
    const char* name;
    BRUN_TEST_ID id;
    uint64_t framesWhenSound;
    const char* knob;
    KOR_STATUS broken;
};

const FeatureCase kFeatureCases[] = {
    {"TxChecksum", 20, 3 * 15000, "no_tx_checksum", BRUN_STATUS_PACKET_FAILED_VALIDATION},
    {"RxChecksum", 21, 2 * 15000, "no_rx_checksum", BRUN_STATUS_PACKET_FAILED_VALIDATION},
    {"Rss", 41, 128, "bad_rss_hash", BRUN_STATUS_PACKET_FAILED_VALIDATION},  // a frame a table entry
    {"WakeUp", 46, 3, "no_wake_up", BRUN_STATUS_WAKE_UP_NOT_DETECTED},
};

class TremixFeatureKnobs : public TremixFeatures, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(TremixFeatureKnobs, PassesOnTheModelAndFailsAtTheFirstFrameUnderItsKnob) {
    const FeatureCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenNode());
    SetFault("partner_absent", 1);  // only the loopback brings frames back
    EXPECT_EQ(Run(c.id), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsSent, c.framesWhenSound) << "every frame of every pass";
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u) << "the offload mode is put back";

    SetFault(c.knob, 1);
    const uint64_t before = node_->TestStatistics.PacketsSent;
    EXPECT_EQ(Run(c.id), c.broken);
    EXPECT_EQ(node_->TestStatistics.PacketsSent - before, 1u) << "the first frame shows the fault";
}

INSTANTIATE_TEST_SUITE_P(Gqai, TremixFeatureKnobs, ::testing::ValuesIn(kFeatureCases),
                         [](const ::testing::TestParamInfo<FeatureCase>& info) { return info.param.name; });

TEST_F(TremixFeatures, FeaturesTheFamilyDoesNotInstallAreNotImplemented) {
    ASSERT_NO_FATAL_FAILURE(OpenNode());
    for (BRUN_TEST_ID id : {23, 33, 40, 55, 57, 58, 59, 60}) {
        EXPECT_EQ(Run(id), KOR_NOT_IMPLEMENTED) << "test id " << id;
    }
}

// The TCP over IPv4 frame of the published tuple: 66.9.149.187 port 2749 to 161.142.100.80
// port 1766, whose Toeplitz hash under the published key is 0x19D908AF.
std::vector<uint8_t> PublishedTupleFrame(const uint8_t* destination) {
    std::vector<uint8_t> f(14 + 20 + 20 + 16, 0);
    memcpy(f.data(), destination, 6);
    f[6] = 0x02;
    f[12] = 0x08;
    uint8_t* ip = f.data() + 14;
    ip[0] = 0x45;
    ip[3] = 20 + 20 + 16;
    ip[8] = 64;
    ip[9] = 6;
    const uint8_t addresses[8] = {66, 9, 149, 187, 161, 142, 100, 80};
    memcpy(ip + 12, addresses, sizeof(addresses));
    uint8_t* tcp = ip + 20;
    tcp[0] = 2749 >> 8;
    tcp[1] = 2749 & 0xFF;
    tcp[2] = 1766 >> 8;
    tcp[3] = 1766 & 0xFF;
    tcp[12] = 5 << 4;
    return f;
}

constexpr uint32_t kPublishedHash = 0x19D908AF;

TEST(TremixRssHash, TheToeplitzHashOfThePublishedTuplesIsThePublishedHash) {
    const uint8_t key[40] = {0x6D, 0x5A, 0x56, 0xDA, 0x25, 0x5B, 0x0E, 0xC2, 0x41, 0x67, 0x25, 0x3D, 0x43, 0xA3,
                             0x8F, 0xB0, 0xD0, 0xCA, 0x2B, 0xCB, 0xAE, 0x7B, 0x30, 0xB4, 0x77, 0xCB, 0x2D, 0xA3,
                             0x80, 0x30, 0xF2, 0x0C, 0x6A, 0x42, 0xB7, 0x3B, 0xBE, 0xAC, 0x01, 0xFA};
    struct Case {
        std::vector<uint8_t> input;
        uint32_t hash;
    };
    const Case cases[] = {
        {{66, 9, 149, 187, 161, 142, 100, 80, 2749 >> 8, 2749 & 0xFF, 1766 >> 8, 1766 & 0xFF}, kPublishedHash},
        {{66, 9, 149, 187, 161, 142, 100, 80}, 0x323E8FC2},  // the addresses alone
        {{}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostsim::wire::toeplitzHash(key, sizeof(key), c.input.data(), c.input.size()), c.hash);
    }
}

TEST_F(TremixFeatures, TheModelHashesThePublishedTupleIntoTheDescriptor) {
    ASSERT_NO_FATAL_FAILURE(OpenNode());
    SetFault("partner_absent", 1);
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    ASSERT_EQ(KorSetOffloadMode(handle, kRssOffload), KOR_SUCCESS);
    // Every redirection entry to queue 0, the one queue whose receive ring the module sets up.
    for (uint32_t r = 0; r < 32; ++r) {
        SetReg(handle, 0x5C00 + 4 * r, 0);
    }
    KOR_LINK_SETTINGS settings = {};
    ASSERT_EQ(_BrunGetDefaultLinkSettings(node_, &settings), KOR_SUCCESS);
    ASSERT_EQ(_BrunSetPreferredLoopbackMode(node_, nullptr), KOR_SUCCESS);
    ASSERT_EQ(KorSetRxDescriptorType(handle, 1), KOR_SUCCESS);
    ASSERT_EQ(KorSetTransmitUnit(handle, 1), KOR_SUCCESS);
    ASSERT_EQ(KorSetReceiveUnit(handle, 1), KOR_SUCCESS);
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(handle, mac), KOR_SUCCESS);

    struct Case {
        bool broken;
        uint32_t hash;
    };
    for (const Case& c : {Case{false, kPublishedHash}, Case{true, kPublishedHash ^ 1u}}) {
        SetFault("bad_rss_hash", c.broken ? 1 : 0);
        std::vector<uint8_t> frame = PublishedTupleFrame(mac);
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), 500, nullptr),
                  KOR_SUCCESS);
        std::vector<uint8_t> buffer(4096);
        uint32_t size = (uint32_t)buffer.size();
        uint32_t descriptor[4] = {};
        uint32_t status = 0;
        KOR_STATUS received = KOR_RESOURCE_UNAVAILABLE;
        for (int tries = 0; tries < 100 && received != KOR_SUCCESS; ++tries) {
            KorDelayMilliseconds(1);
            size = (uint32_t)buffer.size();
            received = KorReceiveDataAndDescriptorOnQueue(handle, 0, buffer.data(), &size, &status, descriptor);
        }
        ASSERT_EQ(received, KOR_SUCCESS) << "broken " << c.broken;
        EXPECT_EQ(descriptor[1], c.hash) << "the descriptor carries the hash";
        EXPECT_EQ(descriptor[0] & 0xF, hostsim::vosk::kRssTypeTcpIpv4);
        EXPECT_EQ((status >> 23) & 0xF, hostsim::vosk::kRssTypeTcpIpv4) << "the receive status shows the type";
    }
}

}  // namespace
