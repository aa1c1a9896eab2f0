// The 10-gigabit family's filter and feature tests on the simulated adapters: each passes over
// a MAC that does the feature and fails under the knob that breaks it.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "diag/parvox_diag_filter_tests.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

struct FilterCase {
    const char* name;
    uint16_t deviceId;
};

std::string CaseName(const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; }

// The engine's VLAN test: every enabled VLAN id's frame comes back with the tag the MAC
// inserted stripped and reported, and no frame of a disabled id gets through the filter table.
class ParvoxVlanTest : public ParvoxOffloadTests, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ParvoxVlanTest, TaggedFramesPassTheFilterTableAndBrokenFilteringOrStrippingFails) {
    struct Knob {
        const char* name;
        KOR_STATUS expected;
    };
    for (const Knob& k : {Knob{"", KOR_SUCCESS}, Knob{"vlan_filter_ignored", BRUN_STATUS_PACKET_FAILED_VALIDATION},
                          Knob{"vlan_strip_ignored", BRUN_STATUS_VLAN_VALIDATION_FAILED}}) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(
            Open(GetParam().deviceId, *k.name != 0 ? nlohmann::json{{k.name, 1}} : nlohmann::json::object()));
        EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestVlan), k.expected);
        // Filtering is off again: the table lets nothing of its own through.
        EXPECT_EQ(DeviceRegister(0x5088, LocationText(kBus, 0)) & 0x40000000, 0u);
        Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxVlanTest,
                         ::testing::Values(FilterCase{"tqa", kTqa}, FilterCase{"tqb", kTqb}, FilterCase{"Tqe", kTqe}),
                         CaseName);


// FCoE frames sent without their FC CRC: the MAC makes it (slot 74, back on queue 0), and the
// engine's FCoE test also finds each exchange on the queue the redirection table gives it.
class ParvoxFcoeTests : public ParvoxOffloadTests, public ::testing::WithParamInterface<FilterCase> {};

constexpr uint32_t kFcoeOffload = 0x800000;

TEST_P(ParvoxFcoeTests, TheMacMakesTheFcCrcAndRedirectsEachExchangeAndBrokenFcoeFails) {
    struct Knob {
        const char* name;
        KOR_STATUS crcTest;
        KOR_STATUS engineTest;
    };
    for (const Knob& k : {Knob{"", KOR_SUCCESS, KOR_SUCCESS},
                          Knob{"fcoe_crc_ignored", BRUN_STATUS_PACKET_FAILED_VALIDATION,
                               BRUN_STATUS_PACKET_FAILED_VALIDATION},
                          Knob{"fcoe_redirection_ignored", KOR_SUCCESS, BRUN_STATUS_PACKET_NOT_RECEIVED}}) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(
            Open(GetParam().deviceId, *k.name != 0 ? nlohmann::json{{k.name, 1}} : nlohmann::json::object()));
        p_.EnableOffloads = kFcoeOffload;
        p_.PacketSize = 200;
        EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestFcoeTxCrcOffload), k.crcTest);
        EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
        volatile uint32_t stop = 0;
        EXPECT_EQ(BrunTestFcoeTxRxFeatures(node_, nullptr, &stop), k.engineTest);
        Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxFcoeTests,
                         ::testing::Values(FilterCase{"tqb", kTqb}, FilterCase{"Tqd", 0x1528},
                                           FilterCase{"Tqe", kTqe}),
                         CaseName);

// tqa has no FCoE offload: neither test is offered.
TEST_F(ParvoxOffloadTests, TqaHasNoFcoeTests) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqa));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestFcoeTxCrcOffload, nullptr);
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestFcoeTxRxFeatures, nullptr);
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestFcoeTxRxFeatures(node_, nullptr, &stop), BRUN_STATUS_TEST_NOT_SUPPORTED);
}

// The NFS packet-type test: the write-back marks every NFS reply and no plain frame; a receive
// side that reports no packet type fails it at the first reply. tqa, tqb and Tqd only.
TEST_F(ParvoxOffloadTests, NfsRepliesAreMarkedAndPlainFramesAreNot) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqb));
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestNfsFilter), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x5008, LocationText(kBus, 0)) & 0x300, 0x200u);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(kTqb, {{"nfs_type_unreported", 1}}));
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestNfsFilter), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    Close();
    for (uint16_t deviceId : {kTqa, (uint16_t)0x1528, kTqe}) {
        ASSERT_NO_FATAL_FAILURE(Open(deviceId));
        EXPECT_EQ(node_->Diagnostics.BrunFuncTestNfsFilter != nullptr, deviceId != kTqe) << deviceId;
        Close();
    }
}

// The engine's receive-address filter test (slot 72, every generation): the six unicast and then
// the six multicast addresses it puts into the receive-address entries come in, a seventh that
// no entry holds stays out until the promiscuous mode of the pass takes it. A MAC that takes
// every destination lets the seventh in early and fails the negative check.
class ParvoxRxFilterTest : public ParvoxOffloadTests, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ParvoxRxFilterTest, EntriesTakeTheirAddressesAndNothingElseUntilPromiscuous) {
    struct Knob {
        const char* name;
        KOR_STATUS expected;
    };
    for (const Knob& k : {Knob{"", KOR_SUCCESS}, Knob{"rx_address_filter_ignored", BRUN_STATUS_UNEXPECTED_PACKET}}) {
        SCOPED_TRACE(*k.name != 0 ? k.name : "filtering MAC");
        ASSERT_NO_FATAL_FAILURE(
            Open(GetParam().deviceId, *k.name != 0 ? nlohmann::json{{k.name, 1}} : nlohmann::json::object()));
        volatile uint32_t stop = 0;
        EXPECT_EQ(BrunTestPreconfiguredRxFilters(node_, &stop), k.expected);
        Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxRxFilterTest,
                         ::testing::Values(FilterCase{"tqa", kTqa}, FilterCase{"tqb", kTqb}, FilterCase{"Tqd", 0x1528},
                                           FilterCase{"Tqe", kTqe}),
                         CaseName);

// The tunnel filter of slot 106 (Tqe on) under the engine's tunnel filtering tests: tunnelled
// frames of every inner flow go to receive queue 1 and plain ones stay on queue 0; a flow
// director that passes over its filters leaves the tunnelled frames on queue 0. Before Tqe the
// slot is empty and the tests answer Not Implemented.
TEST_F(ParvoxOffloadTests, TheTunnelFilterSendsTunnelledFramesToQueueOne) {
    // The GRE header of NVGRE carries a key (the tenant id): its key-present flag.
    constexpr uint16_t kNvgreKeyPresent = 0x2000;
    struct Run {
        const char* name;
        uint16_t deviceId;
        const char* knob;
        KOR_STATUS expected;
    };
    const Run runs[] = {
        {"Tqe", kTqe, "", KOR_SUCCESS},
        {"TqeFlowDirectorIgnored", kTqe, "fdir_ignored", BRUN_STATUS_PACKET_NOT_RECEIVED},
        {"Tqd", 0x1528, "", KOR_NOT_IMPLEMENTED},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(Open(r.deviceId, *r.knob != 0 ? nlohmann::json{{r.knob, 1}} : nlohmann::json::object()));
        EXPECT_EQ(node_->Diagnostics.BrunFuncConfigureTunnelFilters != nullptr, r.deviceId == kTqe);
        volatile uint32_t stop = 0;
        p_.PacketFormat = kIpv4Frames;
        p_.NvgreHeaderWord = kNvgreKeyPresent;
        EXPECT_EQ(_BrunGenericTestVxlanFiltering(node_, &p_, nullptr, &stop), r.expected) << "VXLAN";
        EXPECT_EQ(_BrunGenericTestNvgreFiltering(node_, &p_, nullptr, &stop), r.expected) << "NVGRE";
        Close();
    }
}

// DMA coalescing (Tqe on): the paced transmit goes through with coalescing on, which stays on
// afterwards; a coalescing DMA that never wakes fails it.
TEST_F(ParvoxOffloadTests, TheDmaCoalescingTestSendsWithCoalescingOnAndFailsWhenItStalls) {
    for (bool stuck : {false, true}) {
        SCOPED_TRACE(stuck);
        ASSERT_NO_FATAL_FAILURE(Open(kTqe, stuck ? nlohmann::json{{"dmac_stuck", 1}} : nlohmann::json::object()));
        EXPECT_EQ(BrunTestDmac(node_), stuck ? BRUN_STATUS_DMAC_TEST_FAILED : KOR_SUCCESS);
        EXPECT_NE(DeviceRegister(0x2400, LocationText(kBus, 0)) & 0x80000000, 0u);
        Close();
    }
    ASSERT_NO_FATAL_FAILURE(Open(kTqb));
    EXPECT_EQ(BrunTestDmac(node_), KOR_NOT_IMPLEMENTED) << "no DMA coalescing before Tqe";
}

}  // namespace
}  // namespace parvoxitest
