// The simulated 10-gigabit MAC's TCP segmentation: a large TCP frame sent with the
// segmentation offload comes back over the MAC loopback as segments that each carry the
// frame's headers with their own lengths, identification, sequence number, flags and
// checksums, and the engine's segmentation test (slot 49) depends on it.
#include <gtest/gtest.h>

#include <vector>

#include "diag/parvox_diag_segmentation.h"
#include "private/parvox_i_offloads.h"
#include "test_parvox_loopback_fixture.h"

namespace parvoxitest {
namespace {

constexpr uint32_t kL2 = 14;
constexpr uint32_t kL3 = 20;
constexpr uint32_t kL4 = 20;
constexpr uint32_t kHeaders = kL2 + kL3 + kL4;
constexpr uint16_t kIpId = 0x1234;
constexpr uint32_t kSequence = 0x10000000;
constexpr uint8_t kFinPsh = 0x19;  // FIN, PSH and ACK

uint16_t Be16(const std::vector<uint8_t>& f, size_t at) { return (uint16_t)(f[at] << 8 | f[at + 1]); }
uint32_t Be32(const std::vector<uint8_t>& f, size_t at) { return (uint32_t)Be16(f, at) << 16 | Be16(f, at + 2); }
void PutBe16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    f[at] = (uint8_t)(v >> 8);
    f[at + 1] = (uint8_t)v;
}

// The ones'-complement sum of 16-bit words (folded), from `sum`.
uint32_t Fold(const uint8_t* p, size_t n, uint32_t sum) {
    for (size_t i = 0; i + 1 < n; i += 2) {
        sum += (uint32_t)(p[i] << 8 | p[i + 1]);
    }
    if ((n & 1) != 0) {
        sum += (uint32_t)p[n - 1] << 8;
    }
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum;
}

// True when the IPv4 header and TCP checksums of the frame verify.
bool ChecksumsGood(const std::vector<uint8_t>& f) {
    if (Fold(f.data() + kL2, kL3, 0) != 0xFFFF) {
        return false;
    }
    const size_t tcpLength = Be16(f, kL2 + 2) - kL3;
    const uint32_t pseudo = Fold(f.data() + kL2 + 12, 8, 6 + (uint32_t)tcpLength);
    return Fold(f.data() + kL2 + kL3, tcpLength, pseudo) == 0xFFFF;
}

// An IPv4 TCP frame to the node's own address with `payload` bytes of a counting pattern.
std::vector<uint8_t> TcpFrame(const uint8_t* mac, uint32_t payload) {
    std::vector<uint8_t> f(kHeaders + payload, 0);
    std::copy(mac, mac + 6, f.begin());
    std::copy(mac, mac + 6, f.begin() + 6);
    PutBe16(f, 12, 0x0800);
    f[kL2] = 0x45;
    PutBe16(f, kL2 + 2, kL3 + kL4 + payload);
    PutBe16(f, kL2 + 4, kIpId);
    f[kL2 + 8] = 64;
    f[kL2 + 9] = 6;
    for (int i = 0; i < 4; ++i) {
        f[kL2 + 12 + i] = (uint8_t)(10 + i);
        f[kL2 + 16 + i] = (uint8_t)(20 + i);
    }
    const size_t tcp = kL2 + kL3;
    PutBe16(f, tcp, 1021);
    PutBe16(f, tcp + 2, 1022);
    PutBe16(f, tcp + 4, kSequence >> 16);
    PutBe16(f, tcp + 6, kSequence & 0xFFFF);
    f[tcp + 12] = 0x50;
    f[tcp + 13] = kFinPsh;
    PutBe16(f, tcp + 14, 0xFFFF);
    for (uint32_t i = 0; i < payload; ++i) {
        f[kHeaders + i] = (uint8_t)(i * 7 + 3);
    }
    return f;
}

class ParvoxSegments : public ParvoxLoopback, public ::testing::WithParamInterface<Generation> {
protected:
    // Sends the frame with the segmentation offload under a context of segment size `mss` and
    // gives back what came back over the MAC loopback.
    std::vector<std::vector<uint8_t>> SendSegmented(const std::vector<uint8_t>& frame, uint32_t mss) {
        const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
        p_.ConfirmEveryTransmit = 1;
        p_.AcceptBroadcastPackets = 1;
        volatile uint32_t stop = 0;
        (void)KorSetTxDescriptorType(h, 1);
        (void)KorSetRxDescriptorType(h, 1);
        (void)_BrunStartAdapterForTest(node_, &p_, nullptr, 1);  // as the engine's offload tests start it
        _BrunOffloadTestLinkSteps(node_, &p_, nullptr, &stop);
        EXPECT_EQ(KorSetOffloadMode(h, KOR_PARVOX_OFFLOAD_SEGMENTATION), KOR_SUCCESS);
        KOR_PARVOX_PACKET_CONTEXT c = {};
        c.Flags = 0x13;
        c.MacHeaderLength = kL2;
        c.IpHeaderLength = kL3;
        c.IpVersion = 1;
        c.L4HeaderLength = kL4;
        c.L4Type = 1;
        c.SegmentSize = mss;
        c.PayloadLength = (uint16_t)(frame.size() - kHeaders);
        EXPECT_EQ(KorUpdatePacketContextInfo(h, &c), KOR_SUCCESS);
        std::vector<uint8_t> tx = frame;
        const uint32_t confirm = 1;
        EXPECT_EQ(_BrunSendOnePacket(node_, &p_, KorGetCurrentTxQueue(h), tx.data(), (uint32_t)tx.size(), &confirm),
                  KOR_SUCCESS);
        std::vector<std::vector<uint8_t>> got;
        for (;;) {
            std::vector<uint8_t> rx(BRUN_PACKET_BUFFER_SIZE);
            uint32_t length = (uint32_t)rx.size();
            uint32_t status = 0;
            if (_BrunPollForAndReceivePacket(node_, &p_, KorGetCurrentRxQueue(h), rx.data(), &length, nullptr,
                                             &status) != KOR_SUCCESS) {
                break;
            }
            rx.resize(length);
            got.push_back(rx);
        }
        return got;
    }
    BRUN_TXRX_PARAMETERS p_ = {};
};

TEST_P(ParvoxSegments, ALargeFrameComesBackAsSegmentsWithTheirOwnHeaders) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    constexpr uint32_t kMss = 500;
    constexpr uint32_t kPayload = 1234;  // two whole segments and a short last one
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(node_->AdapterHandle, mac), KOR_SUCCESS);
    const std::vector<uint8_t> frame = TcpFrame(mac, kPayload);
    const std::vector<std::vector<uint8_t>> segments = SendSegmented(frame, kMss);
    ASSERT_EQ(segments.size(), 3u);
    uint32_t offset = 0;
    for (size_t n = 0; n < segments.size(); ++n) {
        const std::vector<uint8_t>& s = segments[n];
        const uint32_t chunk = std::min(kMss, kPayload - offset);
        ASSERT_GE(s.size(), kHeaders + chunk) << n;
        EXPECT_EQ(Be16(s, kL2 + 2), kL3 + kL4 + chunk) << n;
        EXPECT_EQ(Be16(s, kL2 + 4), kIpId + n) << n;
        EXPECT_EQ(Be32(s, kL2 + kL3 + 4), kSequence + offset) << n;
        EXPECT_EQ(s[kL2 + kL3 + 13], n + 1 == segments.size() ? kFinPsh : 0x10) << "FIN and PSH on the last only";
        EXPECT_TRUE(std::equal(s.begin() + kHeaders, s.begin() + kHeaders + chunk, frame.begin() + kHeaders + offset))
            << n;
        EXPECT_TRUE(ChecksumsGood(s)) << n;
        offset += chunk;
    }
    // Under the knob the MAC sends the frame whole, as the host wrote it.
    SetFault("tx_segmentation_ignored", 1);
    const std::vector<std::vector<uint8_t>> whole = SendSegmented(frame, kMss);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].size(), frame.size());
}

TEST_P(ParvoxSegments, EngineSegmentationTestIsInstalledAndFailsWhenTheFramesGoWhole) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    typedef KOR_STATUS (*PreconfiguredTest)(BRUN_ADAPTER_NODE*, uint32_t, volatile uint32_t*);
    const auto slot = reinterpret_cast<PreconfiguredTest>(node_->Diagnostics.BrunFuncPreconfiguredExtendedLoopbackTest);
    ASSERT_NE(slot, nullptr);
    // Its passing run sends 50,000 frames (about ten seconds here): only the failing run is
    // part of the suite.
    SetFault("tx_segmentation_ignored", 1);
    volatile uint32_t stop = 0;
    EXPECT_NE(slot(node_, 0, &stop), KOR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxSegments,
                         ::testing::Values(kGenerations[0], kGenerations[1], kGenerations[7]),
                         [](const ::testing::TestParamInfo<Generation>& info) { return info.param.name; });

}  // namespace
}  // namespace parvoxitest
