// Rate limits on the 100-gigabit scheduler tree against the simulated firmware: the burst
// values, the profile a bandwidth is encoded into, profiles shared by the nodes of one layer
// and forgotten by the firmware when the last one lets go, refused bandwidths leaving the
// node as it was, a queue's limit as the firmware answers for its leaf and coming back with the
// queue, and the frames of a limited queue leaving at the profile's rate.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/virtual_clock.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_txrx.h"
#include "shared/vexa_sched_rl.h"
#include "test_vexa_sched_fixture.h"

namespace {

using namespace vexatest;
namespace sim = hostsim::vexa;

TEST(VexaRateLimit, BurstSizesRoundToTheirUnits) {
    struct Case {
        uint32_t bytes;
        int value;
    };
    const Case cases[] = {
        {63, VEXA_ERR_PARAM},
        {2096129, VEXA_ERR_PARAM},
        {64, 1},
        {95, 1},
        {96, 2},
        {15360, 240},
        {131040, 128 | 0x800},
        {131071, 128 | 0x800},
        {2096128, 2047 | 0x800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vexa_rl_burst_value(c.bytes), c.value) << c.bytes << " bytes";
    }
}

class VexaSchedLimits : public VexaSchedPort {
protected:
    void SetUp() override {
        VexaSchedPort::SetUp();
        ASSERT_GE(context->TxQueueCount, 2u);
    }
    // The firmware's CIR profile id of queue q's leaf.
    uint16_t LeafCir(uint32_t q) {
        const sim::SchedNode* leaf = Tree().find(_KorVexaTxQueue(context, q)->QueueTeid);
        EXPECT_NE(leaf, nullptr);
        return leaf != nullptr ? (uint16_t)(leaf->data[4] | leaf->data[5] << 8) : 0xFFFF;
    }
    int Limit(uint32_t q, uint32_t kbps) {
        return vexa_cfg_queue_limit(pi, context->VsiHandle, 0, (uint16_t)q, VEXA_RL_CIR, kbps);
    }
    // The bandwidth of the CIR profile on queue q's leaf, as the firmware answers for the leaf
    // (0x0404) and for the profile it holds; 0 without one.
    uint32_t FirmwareCirKbps(uint32_t q) {
        uint8_t elem[VEXA_SCHED_ELEM_SIZE] = {};
        EXPECT_EQ(vexa_query_sched_elem(&context->Hw, _KorVexaTxQueue(context, q)->QueueTeid, elem), VEXA_SUCCESS);
        const uint16_t id = vexa_le16(elem + VEXA_SCHED_ELEM_CIR_ID);
        if (id == 0 || Tree().profiles().count(id) == 0) {
            return 0;
        }
        const auto& bytes = Tree().profiles().at(id).bytes;
        const uint64_t step = context->Hw.sched_clock_freq / (32ull << (bytes[10] | bytes[11] << 8));
        return (uint32_t)((bytes[6] | bytes[7] << 8) * step * 8 / 1000);
    }
};

// The limit stands in the firmware's element of the leaf (0x0404) with a profile of its
// bandwidth; the default takes it away again.
TEST_F(VexaSchedLimits, TheFirmwareAnswersTheQueuesLimit) {
    ASSERT_EQ(Limit(1, 250000), VEXA_SUCCESS);
    EXPECT_NEAR(FirmwareCirKbps(1), 250000, 2500);
    EXPECT_EQ(FirmwareCirKbps(0), 0u);
    ASSERT_EQ(Limit(1, VEXA_RL_DEFAULT_BW), VEXA_SUCCESS);
    EXPECT_EQ(FirmwareCirKbps(1), 0u);
}

// Frames on a queue with a CIR limit leave at the profile's rate once the burst is spent, and
// the descriptors of the frames held back are not done; without the limit (or with the model's
// limits ignored) they all leave at once.
class VexaSchedShaping : public VexaSchedLimits {
protected:
    static constexpr uint32_t kFrames = 40;
    static constexpr uint32_t kFrameBytes = 1000;  // and the FCS on the wire
    // Sends the frames on queue 0 and receives them in order, waiting on the virtual clock;
    // the milliseconds from the first transmit to the last frame received.
    double SendAndTime() {
        std::vector<uint8_t> frame(kFrameBytes, 0x5A);
        memset(frame.data(), 0xFF, 6);
        const uint64_t start = KorGetTimeStamp();
        for (uint32_t i = 0; i < kFrames; ++i) {
            frame[20] = (uint8_t)i;
            EXPECT_EQ(KorTransmitDataOnQueue(handle, 0, frame.data(), kFrameBytes, nullptr), KOR_SUCCESS) << i;
        }
        uint64_t last = start;
        uint32_t received = 0;
        for (uint32_t waits = 0; received < kFrames && waits < 100000;) {
            std::vector<uint8_t> bytes(2048);
            uint32_t length = (uint32_t)bytes.size();
            uint32_t status = 0;
            if (KorReceiveDataOnQueue(handle, 0, bytes.data(), &length, &status) == KOR_SUCCESS) {
                EXPECT_EQ(bytes[20], (uint8_t)received) << "in order";
                ++received;
                last = KorGetTimeStamp();
            } else {
                KorDelayMicroseconds(50);
                ++waits;
            }
        }
        EXPECT_EQ(received, kFrames);
        return (double)(last - start) / (double)KorGetTimeStampsPerMillisecond();
    }
};

TEST_F(VexaSchedShaping, ALimitedQueueSendsAtItsProfilesRate) {
    ASSERT_EQ(SetMacLoopback(handle, true), 1u);
    // Held, the clock moves only by the waits: the time the host takes to run the calls (long in
    // the sanitizer build) stays out of the figures.
    hostsim::VirtualClock(dir()).hold(true);
    EXPECT_LT(SendAndTime(), 1.0) << "no limit: every frame at once";
    const uint32_t kbps = 8000;  // 1,000,000 bytes a second
    ASSERT_EQ(Limit(0, kbps), VEXA_SUCCESS);
    // The first frames spend the burst (15,360 bytes) at once; the last leaves when the rate
    // has carried the others beyond it.
    const double bytes = (double)(kFrames - 1) * (kFrameBytes + 4) - VEXA_RL_DFLT_BURST;
    const double expected = bytes / (kbps * 1000.0 / 8) * 1000;
    EXPECT_NEAR(SendAndTime(), expected, expected * 0.02);

    // Held back, a frame's descriptor is not done and the ring's head stays before it.
    std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    for (uint32_t i = 0; i < 30; ++i) {
        ASSERT_EQ(KorTransmitDataOnQueue(handle, 0, frame.data(), kFrameBytes, nullptr), KOR_SUCCESS);
    }
    const KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, 0);
    const uint32_t last = (q->NextToUse + q->DescriptorCount - 1) % q->DescriptorCount;
    EXPECT_NE(q->Ring[last * KOR_VEXA_DESCRIPTOR_UNIT + 8] & 0xF, 0xF);
    KorDelayMicroseconds(40000);
    EXPECT_EQ(q->Ring[last * KOR_VEXA_DESCRIPTOR_UNIT + 8] & 0xF, 0xF) << "sent once the limit let it go";
    for (uint32_t i = 0; i < 30; ++i) {
        std::vector<uint8_t> bytesIn(2048);
        uint32_t length = (uint32_t)bytesIn.size();
        ASSERT_EQ(KorReceiveDataOnQueue(handle, 0, bytesIn.data(), &length, nullptr), KOR_SUCCESS) << i;
    }

    Fn().update([](hostsim::FunctionDescription& d) { d.faults["sched_limits_ignored"] = 1; });
    EXPECT_LT(SendAndTime(), 1.0) << "the model ignoring the limits";
}

TEST_F(VexaSchedLimits, AProfileEncodesItsBandwidthOnTheSchedulerClock) {
    const uint64_t clock = context->Hw.sched_clock_freq;
    ASSERT_NE(clock, 0u);
    for (uint32_t kbps : {500u, 12345u, 1000000u, 25000000u, 100000000u}) {
        SCOPED_TRACE(testing::Message() << kbps << " kbps");
        ASSERT_EQ(Limit(0, kbps), VEXA_SUCCESS);
        const uint16_t id = LeafCir(0);
        ASSERT_NE(id, 0u);
        ASSERT_EQ(Tree().profiles().count(id), 1u);
        const auto& bytes = Tree().profiles().at(id).bytes;
        EXPECT_EQ(bytes[0], 9u) << "leaf layer 8, sent as 9";
        EXPECT_EQ(bytes[1], 0u) << "CIR";
        EXPECT_EQ(bytes[4] | bytes[5] << 8, 240) << "the default burst";
        // The rate the device makes of it: multiplier steps of clock / (32 << encode).
        const uint64_t multiplier = bytes[6] | bytes[7] << 8;
        const uint64_t encode = bytes[10] | bytes[11] << 8;
        ASSERT_LT(encode, 59u);
        const double made = (double)multiplier * (double)(clock / (32ull << encode));
        const double asked = kbps * 1000.0 / 8;
        EXPECT_NEAR(made / asked, 1.0, 0.01);
        // The wake-up interval in scheduler clocks per byte.
        const uint16_t wake = (uint16_t)(bytes[8] | bytes[9] << 8);
        const uint64_t whole = clock / (uint64_t)asked;
        EXPECT_EQ(whole <= 63 ? (uint64_t)(wake >> 9) : (uint64_t)(wake & 0x7FFF), whole);
    }
    // Each new bandwidth gave the previous profile back: one is left.
    EXPECT_EQ(Tree().profiles().size(), 1u);
}

TEST_F(VexaSchedLimits, NodesOfALayerShareAProfileAndTheLastToLetGoRemovesIt) {
    ASSERT_EQ(Limit(0, 5000), VEXA_SUCCESS);
    ASSERT_EQ(Limit(1, 5000), VEXA_SUCCESS);
    const uint16_t id = LeafCir(0);
    EXPECT_EQ(LeafCir(1), id);
    EXPECT_EQ(Tree().profiles().size(), 1u);
    const vexa_rl_profile* p = vexa_sched_find_profile(&context->Hw, 8, 0, id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ref_cnt, 2u);
    ASSERT_EQ(Limit(0, VEXA_RL_DEFAULT_BW), VEXA_SUCCESS);
    EXPECT_EQ(LeafCir(0), 0u);
    EXPECT_EQ(Tree().profiles().count(id), 1u) << "queue 1 still uses it";
    ASSERT_EQ(Limit(1, VEXA_RL_DEFAULT_BW), VEXA_SUCCESS);
    EXPECT_EQ(Tree().profiles().count(id), 0u);
    EXPECT_EQ(vexa_sched_find_profile(&context->Hw, 8, 0, id), nullptr);
}

TEST_F(VexaSchedLimits, RefusedBandwidthsLeaveTheNodeAsItWas) {
    ASSERT_EQ(Limit(0, 7000), VEXA_SUCCESS);
    const uint16_t id = LeafCir(0);
    for (uint32_t kbps : {499u, 100000001u}) {
        EXPECT_EQ(Limit(0, kbps), VEXA_ERR_PARAM) << kbps;
        EXPECT_EQ(LeafCir(0), id);
        EXPECT_EQ(Tree().profiles().size(), 1u);
    }
    // A queue handle beyond the VSI's entries, and a class without a node.
    EXPECT_EQ(vexa_cfg_queue_limit(pi, context->VsiHandle, 0, (uint16_t)context->TxQueueCount, VEXA_RL_CIR, 7000),
              VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_cfg_tc_limit(pi, 3, VEXA_RL_CIR, 7000), VEXA_ERR_PARAM);
    // The firmware refusing the element write: the profile made for it goes again.
    host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->update([](hostsim::FunctionDescription& d) {
        d.faults["fw_fail_opcode"] = VEXA_AQC_CFG_SCHED_ELEMS;
    });
    EXPECT_EQ(Limit(1, 9000), VEXA_ERR_CFG);
    EXPECT_EQ(Tree().profiles().size(), 1u);
}

TEST_F(VexaSchedLimits, AQueueSetUpAgainGetsTheLimitItHad) {
    ASSERT_EQ(Limit(0, 8000), VEXA_SUCCESS);
    const uint32_t before = _KorVexaTxQueue(context, 0)->QueueTeid;
    ASSERT_EQ(_KorVexaSetupTransmitStructuresPerQueue(handle, 0), KOR_SUCCESS);
    const uint32_t after = _KorVexaTxQueue(context, 0)->QueueTeid;
    EXPECT_NE(after, before) << "a new leaf";
    EXPECT_EQ(Tree().find(before), nullptr);
    const uint16_t id = LeafCir(0);
    ASSERT_EQ(Tree().profiles().count(id), 1u);
    const vexa_rl_profile* p = vexa_sched_find_profile(&context->Hw, 8, 0, id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->bw, 8000u);
}

TEST_F(VexaSchedLimits, TrafficClassAndPortLimitsSitOnTheirNodes) {
    ASSERT_EQ(vexa_cfg_tc_limit(pi, 0, VEXA_RL_EIR, 40000000), VEXA_SUCCESS);
    ASSERT_EQ(vexa_cfg_port_limit(pi, VEXA_RL_CIR, 90000000), VEXA_SUCCESS);
    const sim::SchedNode* tc = Tree().find(vexa_le32(vexa_sched_tc_root(pi, 0)->elem + VEXA_SCHED_ELEM_TEID));
    const sim::SchedNode* root = Tree().find(Tree().rootTeid());
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->data[2], 0x10) << "class 0 set by the traffic-class configuration";
    const uint16_t eir = (uint16_t)(tc->data[8] | tc->data[9] << 8);
    const uint16_t cir = (uint16_t)(root->data[4] | root->data[5] << 8);
    ASSERT_EQ(Tree().profiles().count(eir), 1u);
    ASSERT_EQ(Tree().profiles().count(cir), 1u);
    EXPECT_EQ(Tree().profiles().at(eir).bytes[0], 2u) << "layer 1";
    EXPECT_EQ(Tree().profiles().at(eir).bytes[1], 1u) << "EIR";
    EXPECT_EQ(Tree().profiles().at(cir).bytes[0], 1u) << "layer 0";
    // The release gives every profile back.
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    handle = nullptr;
    EXPECT_TRUE(Tree().profiles().empty());
}

}  // namespace
