// The engine's 5-tuple, flow-director and RSS tests on the simulated 10-gigabit adapters: the
// module programs the filters and the redirection table from what the engine installs, and the
// simulated MAC steers each received frame to the queue they name. Each test passes over the
// clean wire and fails under the knob that makes the MAC pass over what it checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_ops_logic.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

constexpr uint32_t kTupleOffloads = 0x4000000;
constexpr uint32_t kRssOffload = 0x1000000;
constexpr uint32_t kFlowDirectorOffloads = 0x2000000;

class ParvoxSteering : public ParvoxOffloadTests {
protected:
    // The test of `slot` with its offloads, on a clean adapter and on one with `knob` set.
    void CleanAndBroken(uint16_t deviceId, BRUN_DIAGNOSTIC_SLOT BRUN_DIAGNOSTIC_FUNCTIONS::*slot, uint32_t offloads,
                        const char* knob, KOR_STATUS broken) {
        ASSERT_NO_FATAL_FAILURE(Open(deviceId));
        p_.EnableOffloads = offloads;
        EXPECT_EQ(Run(node_->Diagnostics.*slot), KOR_SUCCESS);
        EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u) << "the test switches its offload off again";
        Close();
        ASSERT_NO_FATAL_FAILURE(Open(deviceId, {{knob, 1}}));
        p_.EnableOffloads = offloads;
        EXPECT_EQ(Run(node_->Diagnostics.*slot), broken) << knob;
    }
};

struct SteeringCase {
    const char* name;
    uint16_t deviceId;
};
std::string CaseName(const ::testing::TestParamInfo<SteeringCase>& info) { return info.param.name; }

// ---- 5-tuple filters: tqb and Tqd ------------------------------------------------------------

class ParvoxTupleFilters : public ParvoxSteering, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(ParvoxTupleFilters, EachFiltersFrameReachesItsQueueAndAnIgnoredTableFailsTheTest) {
    CleanAndBroken(GetParam().deviceId, &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestTupleOffload, kTupleOffloads,
                   "tuple_filter_ignored", BRUN_STATUS_PACKET_NOT_RECEIVED);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxTupleFilters,
                         ::testing::Values(SteeringCase{"tqb", 0x10FB}, SteeringCase{"Tqd", 0x1528}), CaseName);

// ---- Flow director: tqb and later ------------------------------------------------------------

class ParvoxFlowDirector : public ParvoxSteering, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(ParvoxFlowDirector, EachFiltersFrameReachesItsQueueAndAnIgnoredTableFailsTheTest) {
    CleanAndBroken(GetParam().deviceId, &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestFlowDirectorOffload,
                   kFlowDirectorOffloads, "fdir_ignored", BRUN_STATUS_PACKET_NOT_RECEIVED);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxFlowDirector,
                         ::testing::Values(SteeringCase{"tqb", 0x10FB}, SteeringCase{"Vqh", 0x126F}), CaseName);

// ---- RSS: tqb and later ----------------------------------------------------------------------

class ParvoxRss : public ParvoxSteering, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(ParvoxRss, ThePublishedVectorsLandOnTheirQueuesWithTheirHashAndAWrongHashFailsTheTest) {
    CleanAndBroken(GetParam().deviceId, &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestRssOffload, kRssOffload, "bad_rss_hash",
                   BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxRss,
                         ::testing::Values(SteeringCase{"tqb", 0x10FB}, SteeringCase{"Tqe", 0x1563}), CaseName);

// The table names the steering tests by generation: none on tqa, the 5-tuple test on tqb and
// Tqd only.
TEST_F(ParvoxSteering, TheTableInstallsTheTestsWhereItNamesThem) {
    struct Row {
        uint16_t deviceId;
        bool tuple, others;
    };
    for (const Row r : {Row{0x10C8, false, false}, Row{0x10FB, true, true}, Row{0x1528, true, true},
                        Row{0x1563, false, true}, Row{0x57B0, false, true}}) {
        ASSERT_NO_FATAL_FAILURE(Open(r.deviceId));
        const BRUN_DIAGNOSTIC_FUNCTIONS& s = node_->Diagnostics;
        EXPECT_EQ(s.BrunFuncSetupTupleFilter != nullptr, r.tuple) << std::hex << r.deviceId;
        EXPECT_EQ(s.BrunFuncTestTupleOffload != nullptr, r.tuple) << std::hex << r.deviceId;
        EXPECT_EQ(s.BrunFuncTestFlowDirectorOffload != nullptr, r.others) << std::hex << r.deviceId;
        EXPECT_EQ(s.BrunFuncTestRssOffload != nullptr, r.others) << std::hex << r.deviceId;
        Close();
    }
}

// ---- Flow director signature filters: tqb and later ------------------------------------------

// The module's signature set-up (the record's mode byte 0) programs a filter per entry; the
// MAC hashes each received IPv4 frame into bucket and signature and steers it to the queue of
// the filter it finds.
class ParvoxSignatureFilters : public ParvoxSteering, public ::testing::WithParamInterface<SteeringCase> {
protected:
    struct Flow {
        uint32_t source, destination;
        uint16_t sourcePort, destinationPort;
        bool udp;
        uint8_t queue;
    };
    static constexpr Flow kFlows[] = {{0x0A000001, 0x0A0000F0, 1000, 2000, false, 3},
                                      {0x0A000002, 0x0A0000F1, 1001, 2001, true, 8},
                                      {0x0A000003, 0x0A0000F2, 1002, 2002, false, 13},
                                      {0xC0A80101, 0xC0A80202, 5000, 80, true, 21}};

    void Install() {
        const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
        list_.assign((size_t)KorGetMaxFilterCount(h, KOR_POOL_KIND) * KOR_POOL_SIZE, 0);
        for (size_t i = 0; i < sizeof(kFlows) / sizeof(kFlows[0]); ++i) {
            uint8_t* e = list_.data() + i * KOR_POOL_SIZE;
            BrunSet32(e + KOR_POOL_SOURCE_AT, kFlows[i].source);
            BrunSet32(e + KOR_POOL_DESTINATION_AT, kFlows[i].destination);
            BrunSet16(e + KOR_POOL_SOURCE_PORT_AT, kFlows[i].sourcePort);
            BrunSet16(e + KOR_POOL_DESTINATION_PORT_AT, kFlows[i].destinationPort);
            e[KOR_POOL_L4_KIND_AT] = kFlows[i].udp ? 1 : 0;
            e[KOR_POOL_QUEUE_AT] = kFlows[i].queue;
            e[KOR_POOL_FLAG_AT] = 1;
        }
        uint8_t* list = list_.data();
        request_.assign(KOR_POOL_SETUP_SIZE, 0);
        memcpy(request_.data(), &list, sizeof(list));  // the mode byte stays 0: signature filters
        ASSERT_EQ(_BrunStartAdapterForTest(node_, &p_, nullptr, 1), KOR_SUCCESS);
        _BrunOffloadTestLinkSteps(node_, &p_, nullptr, nullptr);
        ASSERT_EQ(KorSetupPools(h, request_.data(), true), KOR_SUCCESS);
        ASSERT_EQ(KorSetOffloadMode(h, kFlowDirectorOffloads), KOR_SUCCESS);
    }
    // An IPv4 TCP or UDP frame of the flow to the node, sent on queue 0; the status of its
    // arrival on `queue`.
    KOR_STATUS SendAndReceive(const Flow& f, uint32_t queue) {
        const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
        uint8_t frame[128] = {};
        memcpy(frame, node_->MacAddress, 6);
        memcpy(frame + 6, node_->MacAddress, 6);
        BrunSetBe16(frame + 12, 0x0800);
        uint8_t* ip = frame + 14;
        ip[0] = 0x45;
        BrunSetBe16(ip + 2, sizeof(frame) - 14);
        ip[8] = 64;
        ip[9] = f.udp ? 17 : 6;
        BrunSetBe32(ip + 12, f.source);
        BrunSetBe32(ip + 16, f.destination);
        BrunSetBe16(ip + 20, f.sourcePort);
        BrunSetBe16(ip + 22, f.destinationPort);
        if (!f.udp) {
            ip[32] = 0x50;  // the TCP header length
        }
        (void)KorSetCurrentRxQueue(h, queue);
        const uint32_t confirm = 1;
        const KOR_STATUS sent = _BrunSendOnePacket(node_, &p_, 0, frame, sizeof(frame), &confirm);
        if (sent != KOR_SUCCESS) {
            return sent;
        }
        uint32_t length = BRUN_PACKET_BUFFER_SIZE, status = 0;
        return _BrunPollForAndReceivePacket(node_, &p_, queue, rx_.data(), &length, nullptr, &status);
    }

    std::vector<uint8_t> list_, request_, rx_ = std::vector<uint8_t>(BRUN_PACKET_BUFFER_SIZE);
};

TEST_P(ParvoxSignatureFilters, EachFlowReachesItsFiltersQueueAndAnIgnoredTableLeavesItOnQueue0) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    ASSERT_NO_FATAL_FAILURE(Install());
    for (const Flow& f : kFlows) {
        SCOPED_TRACE(f.queue);
        EXPECT_EQ(SendAndReceive(f, f.queue), KOR_SUCCESS);
    }
    // Another port, or the other L4 kind, hashes elsewhere or fails the flow type: no filter.
    Flow other = kFlows[0];
    other.destinationPort = 2999;
    EXPECT_EQ(SendAndReceive(other, 0), KOR_SUCCESS);
    other = kFlows[0];
    other.udp = true;
    EXPECT_EQ(SendAndReceive(other, 0), KOR_SUCCESS);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId, {{"fdir_ignored", 1}}));
    ASSERT_NO_FATAL_FAILURE(Install());
    EXPECT_EQ(SendAndReceive(kFlows[0], kFlows[0].queue), BRUN_STATUS_PACKET_NOT_RECEIVED);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxSignatureFilters,
                         ::testing::Values(SteeringCase{"tqb", 0x10FB}, SteeringCase{"Tqe", 0x1563}), CaseName);

}  // namespace
}  // namespace parvoxitest
