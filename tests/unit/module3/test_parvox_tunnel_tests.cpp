// The engine's NVGRE and VXLAN tests on the 10-gigabit table: the MAC makes and checks the
// checksums of a tunnelled frame's inner frame, so the offload tests pass over a clean model
// and fail when the transmitter disregards the tunnel command (transmit pass) or the receiver
// checks the outer headers only (receive pass).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brun_diagnostics.h"
#include "debug_log_capture.h"
#include "model/parvox/parvox_tunnels.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

constexpr BRUN_TEST_ID kNvgreOffload = 58;
constexpr BRUN_TEST_ID kVxlanOffload = 60;
constexpr uint32_t kVxlanPortRegister = 0x507C;

struct TunnelOffloadCase {
    const char* name;
    uint16_t deviceId;
    BRUN_TEST_ID test;
    const char* knob;  // "": a clean model
    KOR_STATUS expected;
    const char* line;  // what the failure logs ("" on success)
};
void PrintTo(const TunnelOffloadCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kTxFailed = "Tx offload failed - checksum corruption detected.";
constexpr const char* kRxFailed = "Rx offload failed - no checksum corruption detected.";
constexpr uint16_t kTqfA = 0x15C2;  // its tunnel command is another bit

const TunnelOffloadCase kTunnelOffloadCases[] = {
    {"NvgreTqe", kTqe, kNvgreOffload, "", KOR_SUCCESS, ""},
    {"VxlanTqe", kTqe, kVxlanOffload, "", KOR_SUCCESS, ""},
    {"NvgreTqfA", kTqfA, kNvgreOffload, "", KOR_SUCCESS, ""},
    {"VxlanTqfA", kTqfA, kVxlanOffload, "", KOR_SUCCESS, ""},
    {"NvgreTunnelCommandIgnored", kTqe, kNvgreOffload, "tunnel_tx_offload_ignored",
     BRUN_STATUS_PACKET_FAILED_VALIDATION, kTxFailed},
    {"VxlanTunnelCommandIgnoredTqfA", kTqfA, kVxlanOffload, "tunnel_tx_offload_ignored",
     BRUN_STATUS_PACKET_FAILED_VALIDATION, kTxFailed},
    {"NvgreInnerUnchecked", kTqe, kNvgreOffload, "tunnel_rx_unchecked", BRUN_STATUS_PACKET_FAILED_VALIDATION,
     kRxFailed},
    {"VxlanInnerUnchecked", kTqe, kVxlanOffload, "tunnel_rx_unchecked", BRUN_STATUS_PACKET_FAILED_VALIDATION,
     kRxFailed},
};

class ParvoxTunnelOffloadTest : public ParvoxOffloadTests, public ::testing::WithParamInterface<TunnelOffloadCase> {};

TEST_P(ParvoxTunnelOffloadTest, InnerChecksumsAreMadeAndCheckedByTheMac) {
    const TunnelOffloadCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(c.deviceId, *c.knob != 0 ? nlohmann::json{{c.knob, 1}} : nlohmann::json::object()));
    lumora_test::DebugLogCapture capture;
    volatile uint32_t stop = 0;
    const KOR_STATUS status = c.test == kNvgreOffload ? BrunTestNvgreOffload(node_, nullptr, &stop)
                                                      : BrunTestVxlanOffload(node_, nullptr, &stop);
    const std::string log = capture.Text();
    EXPECT_EQ(status, c.expected) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    if (*c.line != 0) {
        EXPECT_NE(log.find(c.line), std::string::npos);
    } else {
        EXPECT_EQ(log.find("offload failed"), std::string::npos);
    }
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
    if (c.test == kVxlanOffload) {
        EXPECT_EQ(DeviceRegister(kVxlanPortRegister, LocationText(kBus, 0)), 1023u) << "the tests' VXLAN port";
    }
    Close();
}

INSTANTIATE_TEST_SUITE_P(Cases, ParvoxTunnelOffloadTest, ::testing::ValuesIn(kTunnelOffloadCases),
                         [](const ::testing::TestParamInfo<TunnelOffloadCase>& info) {
                             return std::string(info.param.name);
                         });

// The tunnel tests are Tqe's and later's: the earlier generations answer Not Implemented.
TEST_F(ParvoxOffloadTests, TunnelTestsBeforeTqeAreNotImplemented) {
    for (const uint16_t device : {kTqb, (uint16_t)0x1528}) {
        SCOPED_TRACE(device);
        ASSERT_NO_FATAL_FAILURE(Open(device));
        volatile uint32_t stop = 0;
        EXPECT_EQ(BrunTestNvgreOffload(node_, nullptr, &stop), KOR_NOT_IMPLEMENTED);
        EXPECT_EQ(BrunTestVxlanOffload(node_, nullptr, &stop), KOR_NOT_IMPLEMENTED);
        Close();
    }
}

// The tunnel filtering tests send every frame at the plain frame's length, so the tunnelled
// ones are cut short behind their tunnel header, their outer IP length longer than the frame:
// the cloud filters steer them by the tunnel and the inner headers that came. Through the
// entry points (the engine's own parameters: random sizes, NVGRE frames that announce no key)
// both tests pass from Tqe on, fail when the flow director passes over its filters, and are
// not installed before Tqe.
TEST_F(ParvoxOffloadTests, TunnelFilteringSteersCutFramesAndRunsThroughItsEntryPoints) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqe));
    for (const uint32_t size : {74u, 100u, 1514u}) {
        SCOPED_TRACE(size);
        volatile uint32_t stop = 0;
        p_.PacketSize = size;
        EXPECT_EQ(_BrunGenericTestVxlanFiltering(node_, &p_, nullptr, &stop), KOR_SUCCESS) << "VXLAN";
        EXPECT_EQ(_BrunGenericTestNvgreFiltering(node_, &p_, nullptr, &stop), KOR_SUCCESS) << "NVGRE";
    }
    Close();
    struct Run {
        const char* name;
        uint16_t deviceId;
        const char* knob;
        KOR_STATUS expected;
    };
    const Run runs[] = {
        {"Tqe", kTqe, "", KOR_SUCCESS},
        {"Vqh", kVqh, "", KOR_SUCCESS},
        {"TqeFlowDirectorIgnored", kTqe, "fdir_ignored", BRUN_STATUS_PACKET_NOT_RECEIVED},
        {"tqb", kTqb, "", KOR_NOT_IMPLEMENTED},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(Open(r.deviceId, *r.knob != 0 ? nlohmann::json{{r.knob, 1}} : nlohmann::json::object()));
        volatile uint32_t stop = 0;
        EXPECT_EQ(BrunTestNvgreFiltering(node_, nullptr, &stop), r.expected) << "NVGRE";
        EXPECT_EQ(BrunTestVxlanFiltering(node_, nullptr, &stop), r.expected) << "VXLAN";
        Close();
    }
}

// An NVGRE frame (GRE flags `greFlags`) or a VXLAN one (outer UDP to `port`) around a 60-byte
// inner frame, `cut` bytes shorter than whole.
std::vector<uint8_t> Tunnelled(bool vxlan, uint16_t greFlags, uint16_t port, size_t cut = 0) {
    const size_t tunnel = vxlan ? 16 : 8 + ((greFlags & 0x8000) != 0 ? 4 : 0);
    std::vector<uint8_t> f(14 + 20 + tunnel + 60, 0);
    f[12] = 0x08;
    f[14] = 0x45;
    f[14 + 9] = vxlan ? 17 : 47;
    f[14 + 2] = (uint8_t)((f.size() - 14) >> 8);
    f[14 + 3] = (uint8_t)(f.size() - 14);
    uint8_t* t = f.data() + 34;
    if (vxlan) {
        t[2] = (uint8_t)(port >> 8);
        t[3] = (uint8_t)port;
        t[8] = 0x08;
        t[12] = 0x12;  // the identity's first byte
    } else {
        t[0] = (uint8_t)(greFlags >> 8);
        t[1] = (uint8_t)greFlags;
        t[2] = 0x65;
        t[3] = 0x58;
        t[tunnel - 4] = 0x12;
    }
    f.resize(f.size() - cut);
    return f;
}

// The tunnels the receive side and the transmit side know: NVGRE by its protocol (the engine's
// frames announce no key, the key word is there all the same) and VXLAN by the port of 0x507C.
TEST(ParvoxTunnelFrames, RecognisedByProtocolAndPort) {
    struct Row {
        const char* what;
        std::vector<uint8_t> frame;
        uint16_t vxlanPort;
        bool present;
        uint32_t type;
        size_t idOffset;
        size_t inner;
    };
    const Row rows[] = {
        {"NVGRE with its key announced", Tunnelled(false, 0x2000, 0), 0, true, hostsim::parvox::kTunnelNvgre, 38, 42},
        {"NVGRE without the key bit", Tunnelled(false, 0, 0), 0, true, hostsim::parvox::kTunnelNvgre, 38, 42},
        {"NVGRE with a checksum word first", Tunnelled(false, 0xA000, 0), 0, true, hostsim::parvox::kTunnelNvgre, 42,
         46},
        {"VXLAN to the port", Tunnelled(true, 0, 1023), 1023, true, hostsim::parvox::kTunnelVxlan, 46, 50},
        {"VXLAN to another port", Tunnelled(true, 0, 1024), 1023, false, 0, 0, 0},
        {"no VXLAN port set", Tunnelled(true, 0, 0), 0, false, 0, 0, 0},
        {"key word cut short", Tunnelled(false, 0, 0, 62), 0, false, 0, 0, 0},
        {"cut behind the tunnel header", Tunnelled(true, 0, 1023, 60), 1023, true, hostsim::parvox::kTunnelVxlan, 46,
         50},
    };
    for (const Row& r : rows) {
        const hostsim::parvox::TunnelFrame t = hostsim::parvox::tunnelFrameOf(r.frame.data(), r.frame.size(), r.vxlanPort);
        EXPECT_EQ(t.present, r.present) << r.what;
        if (t.present && r.present) {
            EXPECT_EQ(t.type, r.type) << r.what;
            EXPECT_EQ(t.idOffset, r.idOffset) << r.what;
            EXPECT_EQ(r.frame[t.idOffset], 0x12) << r.what;
            EXPECT_EQ(t.inner, r.inner) << r.what;
        }
    }
}

}  // namespace
}  // namespace parvoxitest
