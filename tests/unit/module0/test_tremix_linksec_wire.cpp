// The engine's MAC-security test on the gigabit adapters: the table installs it on every MAC
// type; where the MAC has the LinkSec engine and capability (gqn, the gqhb2 hub LAN) the module
// programs the caller's keys and marks each frame, the simulated MAC tags and encrypts it on the
// wire and the loopback side checks and decrypts it, so the test passes, and fails when the
// keys do not match, the transmit side ignores its key or the wire corrupts frames. A frame
// taken off the wire by a peer without LinkSec carries the security tag and not the plain text,
// and the sender's key gives the plain text back. Where the MAC has no LinkSec the entry point
// refuses the test and the slot itself fails validation, never success.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_linksec.h"
#include "test_tremix_diag_node_fixture.h"
#include "wire/macsec_frame.h"
#include "wire/wire_port.h"

namespace {

using namespace tremixtest;

constexpr BRUN_TEST_ID kMacSecTest = 27;
constexpr uint32_t kMacSecFrames = 100;
constexpr uint32_t kModeLinkSec = 0x4000;
constexpr uint32_t kConfirmTries = 500;

typedef KOR_STATUS (*MacSecSlot)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, volatile uint32_t*);

using Key = std::array<uint8_t, 16>;
Key MakeKey(uint8_t seed) {
    Key k{};
    for (size_t i = 0; i < k.size(); ++i) {
        k[i] = (uint8_t)(seed * 29 + 11 * i + 1);
    }
    return k;
}

struct Generation {
    const char* name;
    uint16_t deviceId;
};

// The generations whose MAC has the LinkSec engine and capability in the model.
const Generation kLinkSecGenerations[] = {{"gqn", 0x10C9}, {"gqhb2lan", 0x1502}};

std::string NameOf(const ::testing::TestParamInfo<Generation>& info) { return info.param.name; }

class TremixLinkSecWire : public TremixDiagNode {
protected:
    void SetKeys(const Key& transmit, const Key& receive) {
        ASSERT_EQ(KorSetLinkSecKeys(node_->AdapterHandle, transmit.data(), receive.data()), KOR_SUCCESS);
    }
    // The slot itself, as the table installed it.
    KOR_STATUS RunSlot() {
        const auto slot = node_->Diagnostics.BrunFuncTestMacSecOffload;
        if (slot == nullptr) {
            return KOR_NOT_IMPLEMENTED;
        }
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketSize = 256;
        p.ConfirmEveryTransmit = 1;
        p.AcceptBroadcastPackets = 1;
        p.PacketFormat = 0xFF060001;
        volatile uint32_t stop = 0;
        return reinterpret_cast<MacSecSlot>(slot)(node_, &p, nullptr, &stop);
    }
};

class TremixLinkSecGenerations : public TremixLinkSecWire, public ::testing::WithParamInterface<Generation> {};

TEST_P(TremixLinkSecGenerations, PassesInLoopbackWithTheKeysAndFailsUnderEachFault) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, GetParam().deviceId)}));
    SetFault("partner_absent", 1);  // only the loopback brings frames back
    ASSERT_NE(node_->Diagnostics.BrunFuncTestMacSecOffload, nullptr);
    // No key is built in: the set-up is refused and the frames come back unprocessed.
    EXPECT_EQ(Run(kMacSecTest), BRUN_STATUS_PACKET_FAILED_VALIDATION);

    const Key key = MakeKey(3);
    ASSERT_NO_FATAL_FAILURE(SetKeys(key, key));
    const uint64_t before = node_->TestStatistics.PacketsSent;
    const uint32_t modeFound = KorGetOffloadMode(node_->AdapterHandle);
    EXPECT_EQ(modeFound & kModeLinkSec, 0u);
    EXPECT_EQ(Run(kMacSecTest), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsSent - before, kMacSecFrames) << "every frame";
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), modeFound) << "the mode it found is put back";

    const struct {
        const char* what;
        uint8_t receiveSeed;
        const char* knob;
        int64_t value;
    } cases[] = {
        {"the receive side holds another key", 4, nullptr, 0},
        {"the transmit side ignores its key", 3, "linksec_key_ignored", 1},
        {"the wire corrupts frames", 3, "wire.corrupt_every", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(SetKeys(key, MakeKey(c.receiveSeed)));
        if (c.knob != nullptr) {
            SetFault(c.knob, c.value);
        }
        EXPECT_EQ(Run(kMacSecTest), BRUN_STATUS_PACKET_FAILED_VALIDATION);
        if (c.knob != nullptr) {
            SetFault(c.knob, 0);
        }
    }
    // Sound again once the faults are gone.
    ASSERT_NO_FATAL_FAILURE(SetKeys(key, key));
    EXPECT_EQ(Run(kMacSecTest), KOR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(LinkSec, TremixLinkSecGenerations, ::testing::ValuesIn(kLinkSecGenerations), NameOf);

// Generations without LinkSec: gqz (hub MAC type 51, no engine), gqhs (57: the set-up reaches
// the engine, but the MAC has no LinkSec capability and its bring-up installs no LinkSec
// configuration), gqai (67) and gqb (11).
const Generation kWithoutLinkSec[] = {{"gqz", 0x10BD}, {"gqhs", 0x15B7}, {"gqai", 0x1521}, {"gqb", 0x1076}};

class TremixNoLinkSec : public TremixLinkSecWire, public ::testing::WithParamInterface<Generation> {};

TEST_P(TremixNoLinkSec, TheEntryPointRefusesTheTestAndTheSlotFailsValidation) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, GetParam().deviceId)}));
    SetFault("partner_absent", 1);
    ASSERT_NE(node_->Diagnostics.BrunFuncTestMacSecOffload, nullptr) << "the table installs it on every MAC type";
    uint32_t present = 0;
    EXPECT_FALSE(KorIsOffloadSupported(node_->AdapterHandle, kModeLinkSec, &present));
    const Key key = MakeKey(5);
    ASSERT_NO_FATAL_FAILURE(SetKeys(key, key));
    EXPECT_EQ(Run(kMacSecTest), BRUN_STATUS_TEST_NOT_SUPPORTED);
    EXPECT_EQ(RunSlot(), BRUN_STATUS_PACKET_FAILED_VALIDATION) << "unprotected frames are never a pass";
}

INSTANTIATE_TEST_SUITE_P(NoLinkSec, TremixNoLinkSec, ::testing::ValuesIn(kWithoutLinkSec), NameOf);

// Two adapters of one generation joined by a cable: the first protects, the second has LinkSec
// off and takes the frames as the wire carries them.
class TremixLinkSecCapture : public TremixTraffic, public ::testing::WithParamInterface<Generation> {};

TEST_P(TremixLinkSecCapture, AFrameOnTheWireCarriesTheTagAndNotThePlainText) {
    const uint16_t device = GetParam().deviceId;
    KOR_ADAPTER_HANDLE a = nullptr;
    KOR_ADAPTER_HANDLE b = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({device, device}, &a));
    ASSERT_EQ(Open(kTrafficFlags, &b, Location(kBus + 1)), KOR_SUCCESS);
    hostsim::wire::connectPorts(host(), *hostsim::PciLocation::parse("0000:18:00.0"),
                                *hostsim::PciLocation::parse("0000:19:00.0"), 3);
    for (KOR_ADAPTER_HANDLE h : {a, b}) {
        ASSERT_EQ(KorSetTxDescriptorType(h, 1), KOR_SUCCESS);
        ASSERT_EQ(KorSetRxDescriptorType(h, 1), KOR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(LinkForTraffic(h, KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF));
    }
    const Key key = MakeKey(7);
    ASSERT_EQ(KorSetLinkSecKeys(a, key.data(), key.data()), KOR_SUCCESS);
    ASSERT_EQ(KorSetOffloadMode(a, kModeLinkSec), KOR_SUCCESS);
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(a, mac), KOR_SUCCESS);

    std::vector<uint8_t> plain(180);
    memset(plain.data(), 0xFF, 6);
    memcpy(plain.data() + 6, mac, 6);
    plain[12] = 0x88;
    plain[13] = 0xB5;
    for (size_t i = 14; i < plain.size(); ++i) {
        plain[i] = (uint8_t)(i * 5 + 1);
    }
    hostsim::wire::AesKey wireKey{};
    memcpy(wireKey.data(), key.data(), key.size());
    for (uint32_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(a, 0, plain.data(), (uint32_t)plain.size(), kConfirmTries, nullptr),
                  KOR_SUCCESS);
        Received r = Receive(b);
        ASSERT_EQ(r.status, KOR_SUCCESS);
        hostsim::wire::MacSecTag tag;
        ASSERT_TRUE(hostsim::wire::findMacSecTag(r.bytes, &tag)) << "the security tag after the addresses";
        EXPECT_TRUE(tag.encrypted());
        EXPECT_EQ(tag.association(), 0) << "the default record's association";
        EXPECT_EQ(tag.packetNumber, n) << "the packet number counts from 1";
        EXPECT_EQ(tag.sci, hostsim::wire::macSecSci(mac, 1)) << "the sender's address and port 1";
        ASSERT_EQ(r.bytes.size(), plain.size() + hostsim::wire::kMacSecTagBytes + hostsim::wire::kMacSecIcvBytes);
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 12, r.bytes.begin())) << "the addresses stay";
        EXPECT_EQ(std::search(r.bytes.begin(), r.bytes.end(), plain.begin() + 14, plain.begin() + 30), r.bytes.end())
            << "no run of the payload is on the wire in the clear";
        std::vector<uint8_t> opened = r.bytes;
        ASSERT_TRUE(hostsim::wire::checkMacSec(opened, wireKey)) << "the sender's key checks the ICV";
        EXPECT_EQ(opened, plain);
    }
}

INSTANTIATE_TEST_SUITE_P(LinkSec, TremixLinkSecCapture, ::testing::ValuesIn(kLinkSecGenerations), NameOf);

}  // namespace
