// The engine's FCoE test over the loopback wire with receive queues. The wire plays the
// adapter: its transmitter inserts the FC CRC (CRC-32 of the frame from byte 32, least
// significant byte first, then the EOF trailer) and its redirector puts a frame on the queue
// of its exchange id: OX_ID, or RX_ID for a frame from the exchange's originator when the
// redirector steers by it. The test passes over the clean wire and fails when the CRC is not
// inserted or the redirector is off.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "brun_family_traits.h"
#include "brun_packet_builder.h"
#include "diagnostics_fixture.h"

namespace fcoe_test {

using diagnostics_test::DiagnosticsHost;
using loopback_family::Frame;

constexpr KOR_STATUS kNotReceived = 0xC86B7014;
constexpr KOR_STATUS kFailedValidation = 0x486B701A;

class FcoeWire : public DiagnosticsHost {
protected:
    void SetUp() override {
        DiagnosticsHost::SetUp();
        current_ = this;
        KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
        adapter->OffloadCapabilities = 0xFFFFFFFF;
        KOR_ADAPTER_OPERATIONS& o = adapter->Operations;
        o.SetOffloadMode = [](KOR_ADAPTER_HANDLE, uint32_t, uint32_t) { return KOR_SUCCESS; };
        o.SetCurrentTxQueue = [](KOR_ADAPTER_HANDLE, uint32_t) { return KOR_SUCCESS; };
        o.GetCurrentTxQueue = [](KOR_ADAPTER_HANDLE) { return 0u; };
        o.SetCurrentRxQueue = [](KOR_ADAPTER_HANDLE, uint32_t) { return KOR_SUCCESS; };
        o.GetReceiveQueueCount = [](KOR_ADAPTER_HANDLE) { return 8u; };
        o.FreeReceiveResourcesPerQueue = [](KOR_ADAPTER_HANDLE, uint32_t) { return KOR_SUCCESS; };
        o.DisableReceiveQueue = [](KOR_ADAPTER_HANDLE, uint32_t) { return KOR_SUCCESS; };
        o.EnableRxFcoeFiltering = [](KOR_ADAPTER_HANDLE, bool enable) {
            current_->filtering_.push_back(enable);
            return current_->filteringStatus_;
        };
        o.SetFcoeLegacyMode = [](KOR_ADAPTER_HANDLE, bool legacy) {
            current_->legacy_ = legacy;
            current_->modes_.push_back(legacy);
            return KOR_SUCCESS;
        };
        device_.onWire = [this](KOR_ADAPTER_HANDLE, Frame& frame) { InsertFcCrc(frame); };
        device_.steer = [this](KOR_ADAPTER_HANDLE h, uint32_t, Frame& frame) { return Redirect(h, frame); };
        node_->PreferredLoopbackMode = 1;
        // As the entry point fills the record: the frames are broadcast.
        p_.PacketSize = 160;
        p_.AcceptBroadcastPackets = 1;
        p_.EnableOffloads = 0x800000;
    }
    void TearDown() override {
        BrunRegisterFamilyDiagnosticTraits(KOR_TREMIX_MODULE_ID, nullptr);
        current_ = nullptr;
        DiagnosticsHost::TearDown();
    }

    static bool IsFcoe(const std::vector<uint8_t>& f) {
        return f.size() > 52 && BrunGetBe16(&f[12]) == 0x8100 && BrunGetBe16(&f[16]) == 0x8906;
    }
    void InsertFcCrc(Frame& frame) {
        std::vector<uint8_t>& f = frame.bytes;
        if (!IsFcoe(f) || noCrc_) {
            return;
        }
        const uint32_t crc = loopback_family::Crc32(f.data() + 32, (uint32_t)f.size() - 32);
        for (int i = 0; i < 4; i++) {
            f.push_back((uint8_t)(crc >> (8 * i)));
        }
        f.insert(f.end(), {0x42, 0, 0, 0});
        crcsInserted_++;
    }
    uint32_t Redirect(KOR_ADAPTER_HANDLE, Frame& frame) {
        const std::vector<uint8_t>& f = frame.bytes;
        if (!IsFcoe(f) || redirectorOff_) {
            return 0;
        }
        const bool fromResponder = (f[41] & 0x80) != 0;
        const bool byRxId = !fromResponder && (legacy_ || !defaultMode_);
        const uint16_t id = BrunGetBe16(&f[byRxId ? 50 : 48]);
        exchanges_[id & 7]++;
        return id & 7;
    }

    static inline FcoeWire* current_ = nullptr;
    BRUN_TXRX_PARAMETERS p_ = {};
    volatile uint32_t stop_ = 0;
    bool legacy_ = false, noCrc_ = false, redirectorOff_ = false;
    bool defaultMode_ = false;  // the redirector has a default mode (else it steers by RX_ID)
    // The family's word on the adapter's MAC type.
    void RegisterTraits(uint32_t traits) {
        type_ = {KorGetMacType(node_->AdapterHandle), traits};
        family_ = {0, &type_, 1};
        ASSERT_EQ(BrunRegisterFamilyDiagnosticTraits(KOR_TREMIX_MODULE_ID, &family_), KOR_SUCCESS);
    }
    BRUN_MAC_TYPE_DIAGNOSTIC_TRAITS type_ = {};
    BRUN_FAMILY_DIAGNOSTIC_TRAITS family_ = {};
    KOR_STATUS filteringStatus_ = KOR_SUCCESS;
    std::vector<bool> filtering_, modes_;
    uint32_t crcsInserted_ = 0;
    std::map<uint32_t, uint32_t> exchanges_;
};

// One pass on a type without a default mode: 1,000 frames from the responder by OX_ID, 1,000
// from the originator by RX_ID, seven exchanges on queues 0-6.
TEST_F(FcoeWire, EveryFrameComesBackWithItsFcCrcOnItsExchangesQueue) {
    EXPECT_EQ(_BrunGenericTestFcoeTxRxFeatures(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 2000u);
    EXPECT_EQ(crcsInserted_, 2000u);
    ASSERT_EQ(exchanges_.size(), 7u);
    for (const auto& [queue, frames] : exchanges_) {
        EXPECT_GE(frames, 284u) << queue;
    }
    EXPECT_TRUE(modes_.empty());  // no legacy-mode switching on this type
    EXPECT_EQ(filtering_, (std::vector<bool>{true, false}));
    for (uint32_t q = 0; q < 8; q++) {
        EXPECT_TRUE(device_.queues[q].empty()) << q;
    }
}

// A type with the legacy mode runs it, then the default one when the adapter allows it; a type
// with the default mode alone runs that.
TEST_F(FcoeWire, ALegacyModeTypeRunsLegacyThenDefaultWhenTheAdapterAllowsIt) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
    defaultMode_ = true;
    ASSERT_NO_FATAL_FAILURE(RegisterTraits(BRUN_MAC_TRAIT_FCOE_LEGACY_MODE));
    EXPECT_EQ(_BrunGenericTestFcoeTxRxFeatures(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(modes_, (std::vector<bool>{true}));
    EXPECT_EQ(device_.framesSent, 2000u);
    modes_.clear();
    device_.framesSent = 0;
    adapter->FcoeDefaultMode = 1;
    EXPECT_EQ(_BrunGenericTestFcoeTxRxFeatures(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(modes_, (std::vector<bool>{true, false}));
    EXPECT_EQ(device_.framesSent, 4000u);
    modes_.clear();
    device_.framesSent = 0;
    ASSERT_NO_FATAL_FAILURE(RegisterTraits(BRUN_MAC_TRAIT_FCOE_DEFAULT_MODE_ONLY));
    EXPECT_EQ(_BrunGenericTestFcoeTxRxFeatures(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_TRUE(modes_.empty());
    EXPECT_EQ(device_.framesSent, 2000u);
    // A redirector that steers by RX_ID fails a default-mode run.
    defaultMode_ = false;
    EXPECT_EQ(_BrunGenericTestFcoeTxRxFeatures(node_, &p_, nullptr, &stop_), kNotReceived);
}

TEST_F(FcoeWire, FailsWithoutTheInsertedCrcOrTheRedirectorAndOnAFilteringRefusal) {
    struct Case {
        const char* name;
        bool noCrc, redirectorOff;
        KOR_STATUS filtering, expected;
        uint32_t frames;
    };
    for (const Case c : {Case{"no CRC inserted", true, false, KOR_SUCCESS, kFailedValidation, 1},
                         Case{"redirector off", false, true, KOR_SUCCESS, kNotReceived, 2},
                         Case{"filtering refused", false, false, 0xC86A0003, 0xC86A0003, 0}}) {
        noCrc_ = c.noCrc;
        redirectorOff_ = c.redirectorOff;
        filteringStatus_ = c.filtering;
        device_.framesSent = 0;
        for (auto& [q, frames] : device_.queues) {
            frames.clear();
        }
        EXPECT_EQ(_BrunGenericTestFcoeTxRxFeatures(node_, &p_, nullptr, &stop_), c.expected) << c.name;
        // The first frame of exchange 0 arrives on queue 0 even with the redirector off.
        EXPECT_EQ(device_.framesSent, c.frames) << c.name;
    }
}

}  // namespace fcoe_test
