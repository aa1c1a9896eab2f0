// The engine's MAC-security test on the gigabit adapters: the table installs it on every MAC
// type; where the MAC has the LinkSec engine and capability (gqn, the gqhb2 hub LAN) the module
// programs the caller's keys and marks each frame, the simulated MAC tags and encrypts it on the
// wire and the loopback side checks and decrypts it, so the test passes, and fails when the
// keys do not match, the transmit side ignores its key or the wire corrupts frames. A frame
// taken off the wire by a peer without LinkSec carries the security tag and not the plain text,
// and the sender's key gives the plain text back; a receiver takes it only through the receive
// association the tag names. Where the MAC has no LinkSec the entry point
// refuses the test and the slot itself fails validation, never success.
#include <gtest/gtest.h>

#include <algorithm>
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
constexpr uint32_t kRegRctl = 0x100;
constexpr uint32_t kRctlStripCrc = 1u << 26;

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

// Two adapters of one generation joined by a cable: the first protects; the second takes the
// frames as the wire carries them while its LinkSec is off.
class TremixLinkSecCapture : public TremixTraffic, public ::testing::WithParamInterface<Generation> {
protected:
    void SetUp() override {
        TremixTraffic::SetUp();
        const uint16_t device = GetParam().deviceId;
        ASSERT_NO_FATAL_FAILURE(OpenTraffic({device, device}, &a_));
        ASSERT_EQ(Open(kTrafficFlags, &b_, Location(kBus + 1)), KOR_SUCCESS);
        hostsim::wire::connectPorts(host(), *hostsim::PciLocation::parse("0000:18:00.0"),
                                    *hostsim::PciLocation::parse("0000:19:00.0"), 3);
        for (KOR_ADAPTER_HANDLE h : {a_, b_}) {
            ASSERT_EQ(KorSetTxDescriptorType(h, 1), KOR_SUCCESS);
            ASSERT_EQ(KorSetRxDescriptorType(h, 1), KOR_SUCCESS);
            ASSERT_NO_FATAL_FAILURE(LinkForTraffic(h, KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF));
        }
        ASSERT_EQ(KorSetLinkSecKeys(a_, key_.data(), key_.data()), KOR_SUCCESS);
        ASSERT_EQ(KorSetOffloadMode(a_, kModeLinkSec), KOR_SUCCESS);
        ASSERT_EQ(KorReadAdapterMacAddress(a_, mac_), KOR_SUCCESS);
        plain_.assign(180, 0);
        memset(plain_.data(), 0xFF, 6);
        memcpy(plain_.data() + 6, mac_, 6);
        plain_[12] = 0x88;
        plain_[13] = 0xB5;
        for (size_t i = 14; i < plain_.size(); ++i) {
            plain_[i] = (uint8_t)(i * 5 + 1);
        }
    }
    void Send() {
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(a_, 0, plain_.data(), (uint32_t)plain_.size(), kConfirmTries,
                                                   nullptr),
                  KOR_SUCCESS);
    }
    KOR_ADAPTER_HANDLE a_ = nullptr;
    KOR_ADAPTER_HANDLE b_ = nullptr;
    const Key key_ = MakeKey(7);
    uint8_t mac_[6] = {};
    std::vector<uint8_t> plain_;
};

TEST_P(TremixLinkSecCapture, AFrameOnTheWireCarriesTheTagAndNotThePlainText) {
    hostsim::wire::AesKey wireKey{};
    memcpy(wireKey.data(), key_.data(), key_.size());
    for (uint32_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NO_FATAL_FAILURE(Send());
        Received r = Receive(b_);
        ASSERT_EQ(r.status, KOR_SUCCESS);
        hostsim::wire::MacSecTag tag;
        ASSERT_TRUE(hostsim::wire::findMacSecTag(r.bytes, &tag)) << "the security tag after the addresses";
        EXPECT_TRUE(tag.encrypted());
        EXPECT_EQ(tag.association(), 0) << "the default record's association";
        EXPECT_EQ(tag.packetNumber, n) << "the packet number counts from 1";
        EXPECT_EQ(tag.sci, hostsim::wire::macSecSci(mac_, 1)) << "the sender's address and port 1";
        ASSERT_EQ(r.bytes.size(), plain_.size() + hostsim::wire::kMacSecTagBytes + hostsim::wire::kMacSecIcvBytes);
        EXPECT_TRUE(std::equal(plain_.begin(), plain_.begin() + 12, r.bytes.begin())) << "the addresses stay";
        EXPECT_EQ(std::search(r.bytes.begin(), r.bytes.end(), plain_.begin() + 14, plain_.begin() + 30), r.bytes.end())
            << "no run of the payload is on the wire in the clear";
        std::vector<uint8_t> opened = r.bytes;
        ASSERT_TRUE(hostsim::wire::checkMacSec(opened, wireKey)) << "the sender's key checks the ICV";
        EXPECT_EQ(opened, plain_);
    }
}

// The receiver with the sender's key takes a frame only through a valid receive association
// that is the one the tag names; strict validation drops the others.
TEST_P(TremixLinkSecCapture, TheReceiverChecksThroughTheAssociationTheTagNames) {
    ASSERT_EQ(KorSetLinkSecKeys(b_, MakeKey(8).data(), key_.data()), KOR_SUCCESS);
    ASSERT_EQ(KorSetOffloadMode(b_, kModeLinkSec), KOR_SUCCESS);
    const uint32_t sa = Reg(b_, 0xB310);
    const struct {
        const char* what;
        uint32_t rxSa;
        uint32_t rxSaValid;
        bool delivered;
    } cases[] = {
        {"association 0, valid", sa, 1, true},
        {"another association number", (sa & ~3u) | 1, 1, false},
        {"no valid receive association", sa, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetReg(b_, 0xB310, c.rxSa);
        SetReg(b_, 0xB314, c.rxSaValid);
        ASSERT_NO_FATAL_FAILURE(Send());
        Received r = Receive(b_);
        if (!c.delivered) {
            EXPECT_EQ(r.status, KOR_RESOURCE_UNAVAILABLE);
            continue;
        }
        ASSERT_EQ(r.status, KOR_SUCCESS);
        // The frame as it was sent, and its FCS where the receive control keeps it (the hub
        // MACs' set-up turns the jumbo-frame workaround off, which leaves the CRC unstripped).
        const size_t fcs = (Reg(b_, kRegRctl) & kRctlStripCrc) != 0 ? 0 : 4;
        ASSERT_EQ(r.bytes.size(), plain_.size() + fcs);
        EXPECT_TRUE(std::equal(plain_.begin(), plain_.end(), r.bytes.begin()));
        EXPECT_EQ(r.word & 0xFF000, 0x1000u) << "checked and good";
    }
}

INSTANTIATE_TEST_SUITE_P(LinkSec, TremixLinkSecCapture, ::testing::ValuesIn(kLinkSecGenerations), NameOf);

}  // namespace
