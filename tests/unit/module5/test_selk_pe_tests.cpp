// The 40-gigabit protocol-engine tests of the diagnostic table on the default host's function:
// both pass on a clean model and leave no engine object and no DMA block; each fails with the
// tests' status under the knob that breaks what it checks (the engine disabled, a CQP command
// failing, the placed data corrupted, a completion lost), again leaving nothing behind; and
// the endpoints' own refusals.
#include <gtest/gtest.h>

#include "diag/selk_diag_pe_tests.h"
#include "shared/pe/selk_pe_bringup.h"
#include "shared/pe/selk_pe_endpoints.h"
#include "test_selk_traffic_fixture.h"

namespace selktest {
namespace {

using Slot = KOR_STATUS (*)(BRUN_ADAPTER_NODE*);

// Runs the two diagnostics through the node's function table, as a caller of the table would, and
// calls the endpoint functions directly for their refusals. SetUp starts the node and records the
// DMA blocks it holds; ExpectNothingLeft then requires no engine device, no engine object and that
// same block count. Knobs and armed command failures stay in the model until cleared, so each test
// resets them before its next run.
class SelkPeTests : public SelkTraffic {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartNode());
        dmaBefore = DmaBlocks();
    }
    // The table stores the slot under another function type, so it is cast back before the call;
    // Slot has to match the real signature of the function.
    KOR_STATUS Basic() { return reinterpret_cast<Slot>(node_->Diagnostics.BrunFuncPreconfiguredPeBasicTest)(node_); }
    KOR_STATUS Loopback() {
        return reinterpret_cast<Slot>(node_->Diagnostics.BrunFuncPreconfiguredIwarpLoopbackTest)(node_);
    }
    void ExpectNothingLeft(const std::string& when) {
        EXPECT_EQ(_KorSelkGetProtocolEngineDevice(node_->AdapterHandle), nullptr) << when;
        EXPECT_EQ(Model().protocolEngine().counts().objects(), 0u) << when;
        EXPECT_EQ(DmaBlocks(), dmaBefore) << when;
    }
    size_t dmaBefore = 0;
};

TEST_F(SelkPeTests, BothPassOnACleanModelAndLeaveNothing) {
    ASSERT_NE(node_->Diagnostics.BrunFuncPreconfiguredPeBasicTest, nullptr);
    EXPECT_EQ(Basic(), KOR_SUCCESS);
    ExpectNothingLeft("basic");
    const uint64_t wqes = Model().protocolEngine().counts().wqes;
    EXPECT_EQ(Loopback(), KOR_SUCCESS);
    ExpectNothingLeft("loopback");
    const hostsim::selk::PeDataCounts& data = Model().protocolEngine().dataCounts();
    // 5 payloads of 1024 bytes make 5120 bytes. Each payload completes twice, once for its send
    // and once for its receive, which gives the 10 below.
    EXPECT_EQ(data.bytesPlaced, 5u * 1024) << "five payloads moved";
    EXPECT_EQ(data.completions, 10u) << "five sends and five receives";
    EXPECT_EQ(data.errors, 0u);
    EXPECT_GT(Model().protocolEngine().counts().wqes, wqes);
}

TEST_F(SelkPeTests, EachFailsUnderTheKnobThatBreaksWhatItChecks) {
    struct Case {
        const char* knob;
        int64_t value;
        bool basic;
    };
    // The corrupted data and the lost completion are paired with the loopback only, the test that
    // moves payloads; the other two knobs are tried on both tests.
    const Case cases[] = {
        {"pe_disabled", 1, true},  {"pe_disabled", 1, false},     {"pe_cqp_fail", 1, true},
        {"pe_cqp_fail", 1, false}, {"pe_data_corrupt", 1, false}, {"pe_cqe_drop", 1, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.basic ? "basic" : "loopback") + " under " + c.knob;
        SetFault(c.knob, c.value);
        EXPECT_EQ(c.basic ? Basic() : Loopback(), BRUN_STATUS_KOR_INITIALIZE_FAILED) << what;
        // Cleared before the next row, so that each failure has one cause.
        SetFault(c.knob, 0);
        ExpectNothingLeft(what);
    }
    // A fault in the middle of the loopback (a later CQP command) is taken back as well.
    for (const int64_t skip : {12, 19, 30}) {
        // A clean bring-up takes eight commands, so these positions fall after it, among the
        // commands of the loopback's own objects.
        Model().protocolEngine().failWqeAt(skip);
        EXPECT_EQ(Loopback(), BRUN_STATUS_KOR_INITIALIZE_FAILED) << "WQE " << skip;
        Model().protocolEngine().failWqeAt(0);
        ExpectNothingLeft("the loopback failing at WQE " + std::to_string(skip));
    }
    // Shows that none of the failures above left state behind that would spoil a later run.
    EXPECT_EQ(Loopback(), KOR_SUCCESS) << "the model is clean again";
}

TEST_F(SelkPeTests, EndpointRefusalsSendNothing) {
    KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    ASSERT_EQ(_KorSelkInitializeProtocolEngine(handle, 0, 1), KOR_SUCCESS);
    // The bring-up has already sent commands, so the refusals are measured against this count and
    // not against zero.
    const uint64_t wqes = Model().protocolEngine().counts().wqes;
    uint8_t index = 64;
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    const uint32_t flagValue = 1;
    struct Case {
        const char* what;
        const uint8_t* mac;
        uint32_t flag;
        const void* a;
        uint32_t type;
    };
    // Type 1 adds and type 2 removes. The third row passes one of the two optional pointers with a
    // zero flag; the call below passes null for the second in every row.
    const Case cases[] = {
        {"index 64 to remove", nullptr, 0, nullptr, 2},
        {"an add without a MAC", nullptr, 1, nullptr, 1},
        {"an add with no flag and one argument", mac, 0, &flagValue, 1},
        {"an unknown type", mac, 1, nullptr, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_KorSelkManagePeIpTable(handle, c.mac, c.flag, c.a, nullptr, c.type, &index),
                  KOR_SELK_PE_BAD_ARGUMENT)
            << c.what;
    }
    EXPECT_EQ(Model().protocolEngine().counts().wqes, wqes) << "nothing was sent";

    // A steering tag of another protection domain is not posted.
    KOR_SELK_IWARP_RESOURCES res = {};
    KOR_SELK_IWARP_CONFIG config = {mac, 1, 0xC0A80101, 0xC0A80102, 5, 5, 1, 1, 1, nullptr, nullptr};
    ASSERT_EQ(_KorSelkInitializeIwarpResources(handle, &config, &res), KOR_SUCCESS);
    // The tag is registered in this second domain, not the endpoint's own, so tag and queue are
    // each valid and only their pairing is refused.
    selkiw_sc_pd other = {};
    ASSERT_EQ(_KorSelkCreateProtectionDomain(handle, 2, &other), KOR_SUCCESS);
    KOR_SELK_PE_STAG stag = {};
    ASSERT_EQ(_KorSelkRegisterPeSteeringTag(handle, &other, 3, 256, 0, &stag), KOR_SUCCESS);
    EXPECT_EQ(_KorSelkPostWorkRequestToIwarpSendQueue(&stag, &res, 1), KOR_SELK_PE_PD_MISMATCH);
    // The head already stands at 1 once the endpoint is set up, so 1 here means that the refused
    // post did not advance it.
    EXPECT_EQ(res.qp.qp_uk.sq_ring.head, 1u) << "nothing reached the queue";
    EXPECT_EQ(_KorSelkFreePeSteeringTag(handle, &stag), KOR_SUCCESS);
    EXPECT_EQ(stag.region, nullptr);
    ASSERT_EQ(_KorSelkFreeIwarpResources(handle, &res), KOR_SUCCESS);
    // The tag has been freed as well, yet the status names the queue: a missing queue is reported
    // ahead of any fault in the tag.
    EXPECT_EQ(_KorSelkPostWorkRequestToIwarpReceiveQueue(&stag, &res, 1), KOR_SELK_PE_NO_QUEUE)
        << "the endpoint's QP is gone";
    ASSERT_EQ(_KorSelkReleaseProtocolEngine(handle), KOR_SUCCESS);
    ExpectNothingLeft("after the endpoint");
}

TEST_F(SelkPeTests, ANodeWithoutAnAdapterIsRefused) {
    // Only the function table is copied, so the slots can be called while the adapter handle stays
    // null; the refusal therefore comes from the diagnostics themselves.
    BRUN_ADAPTER_NODE empty = {};
    empty.Diagnostics = node_->Diagnostics;
    EXPECT_EQ(reinterpret_cast<Slot>(empty.Diagnostics.BrunFuncPreconfiguredPeBasicTest)(&empty),
              KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(reinterpret_cast<Slot>(empty.Diagnostics.BrunFuncPreconfiguredIwarpLoopbackTest)(&empty),
              KOR_INVALID_ADAPTER_HANDLE);
}

}  // namespace
}  // namespace selktest
