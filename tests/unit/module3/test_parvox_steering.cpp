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
#include "private/parvox_i_steering.h"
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
    // Starts the adapter and switches the flow director on with the entries in `list_`:
    // perfect or signature filters, and the record's mode word.
    void ProgramFlowDirector(bool perfect, uint32_t modeWord = 0) {
        const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
        uint8_t* list = list_.data();
        request_.assign(KOR_POOL_SETUP_SIZE, 0);
        memcpy(request_.data(), &list, sizeof(list));
        request_[KOR_POOL_MODE_BYTE_AT] = perfect ? 1 : 0;
        BrunSet32(request_.data() + KOR_POOL_MODE_WORD_AT, modeWord);
        ASSERT_EQ(_BrunStartAdapterForTest(node_, &p_, nullptr, 1), KOR_SUCCESS);
        _BrunOffloadTestLinkSteps(node_, &p_, nullptr, nullptr);
        ASSERT_EQ(KorSetupPools(h, request_.data(), true), KOR_SUCCESS);
        ASSERT_EQ(KorSetOffloadMode(h, kFlowDirectorOffloads), KOR_SUCCESS);
    }
    // Sends `frame` on queue 0; the status of its arrival on `queue`.
    KOR_STATUS SendAndReceiveFrame(uint8_t* frame, uint32_t size, uint32_t queue) {
        (void)KorSetCurrentRxQueue(node_->AdapterHandle, queue);
        const uint32_t confirm = 1;
        const KOR_STATUS sent = _BrunSendOnePacket(node_, &p_, 0, frame, size, &confirm);
        if (sent != KOR_SUCCESS) {
            return sent;
        }
        uint32_t length = BRUN_PACKET_BUFFER_SIZE, status = 0;
        return _BrunPollForAndReceivePacket(node_, &p_, queue, rx_.data(), &length, nullptr, &status);
    }

    std::vector<uint8_t> list_, request_, rx_ = std::vector<uint8_t>(BRUN_PACKET_BUFFER_SIZE);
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

// ---- Flow director filters over IPv4 and IPv6: tqb and later --------------------------------

// The module's set-up programs a filter per entry, signature filters (the record's mode byte
// 0) or perfect filters; an entry of the IPv6 EtherType asks for an IPv6 flow. The MAC hashes
// each received frame, the whole of its IPv6 addresses included, and steers it to the queue of
// the filter it finds.
struct FdirCase {
    const char* name;
    uint16_t deviceId;
    bool perfect;
};
std::string FdirCaseName(const ::testing::TestParamInfo<FdirCase>& info) { return info.param.name; }

class ParvoxFdirFlows : public ParvoxSteering, public ::testing::WithParamInterface<FdirCase> {
protected:
    struct Flow {
        bool ipv6;
        uint32_t source[4], destination[4];  // an IPv4 address in the first word
        uint16_t sourcePort, destinationPort;
        bool udp;
        uint8_t queue;
    };
    static constexpr Flow kFlows[] = {
        {false, {0x0A000001}, {0x0A0000F0}, 1000, 2000, false, 3},
        {false, {0x0A000002}, {0x0A0000F1}, 1001, 2001, true, 8},
        {false, {0x0A000003}, {0x0A0000F2}, 1002, 2002, false, 13},
        {false, {0xC0A80101}, {0xC0A80202}, 5000, 80, true, 21},
        {true, {0xFD000000, 0, 0, 0x11}, {0xFD000000, 0, 0, 0xF0}, 1000, 2000, false, 5},
        {true, {0xFD000000, 0x1, 0x2, 0x12}, {0xFD000000, 0x3, 0x4, 0xF1}, 1001, 2001, true, 14},
        {true, {0x20010DB8, 0xAB, 0xCD, 0x1}, {0x20010DB8, 0xAB, 0xCD, 0x2}, 5000, 80, true, 30},
    };

    template <size_t N>
    void Install(const Flow (&flows)[N]) {
        const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
        // Every entry is programmed, and the perfect filters' field masks are the last entry's:
        // the flows fill the whole table, over and over.
        const size_t count = KorGetMaxFilterCount(h, KOR_POOL_KIND);
        list_.assign(count * KOR_POOL_SIZE, 0);
        for (size_t i = 0; i < count; ++i) {
            const Flow& f = flows[i % N];
            uint8_t* e = list_.data() + i * KOR_POOL_SIZE;
            for (uint32_t w = 0; w < KOR_POOL_ADDRESS_WORDS; ++w) {
                BrunSet32(e + KOR_POOL_SOURCE_AT + 4 * w, f.source[w]);
                BrunSet32(e + KOR_POOL_DESTINATION_AT + 4 * w, f.destination[w]);
            }
            BrunSet16(e + KOR_POOL_SOURCE_PORT_AT, f.sourcePort);
            BrunSet16(e + KOR_POOL_DESTINATION_PORT_AT, f.destinationPort);
            BrunSet16(e + KOR_POOL_ETHER_TYPE_AT, f.ipv6 ? KOR_POOL_ETHER_TYPE_IPV6 : 0x0800);
            e[KOR_POOL_L4_KIND_AT] = f.udp ? 1 : 0;
            e[KOR_POOL_QUEUE_AT] = f.queue;
            e[KOR_POOL_FLAG_AT] = 1;
        }
        ASSERT_NO_FATAL_FAILURE(ProgramFlowDirector(GetParam().perfect));
    }
    // A TCP or UDP frame of the flow over IPv4 or IPv6 to the node, sent on queue 0; the status
    // of its arrival on `queue`.
    KOR_STATUS SendAndReceive(const Flow& f, uint32_t queue) {
        uint8_t frame[128] = {};
        memcpy(frame, node_->MacAddress, 6);
        memcpy(frame + 6, node_->MacAddress, 6);
        uint8_t* ip = frame + 14;
        uint8_t* l4 = nullptr;
        if (f.ipv6) {
            BrunSetBe16(frame + 12, KOR_POOL_ETHER_TYPE_IPV6);
            ip[0] = 0x60;
            BrunSetBe16(ip + 4, sizeof(frame) - 14 - 40);
            ip[6] = f.udp ? 17 : 6;
            ip[7] = 64;
            for (uint32_t w = 0; w < 4; ++w) {
                BrunSetBe32(ip + 8 + 4 * w, f.source[w]);
                BrunSetBe32(ip + 24 + 4 * w, f.destination[w]);
            }
            l4 = ip + 40;
        } else {
            BrunSetBe16(frame + 12, 0x0800);
            ip[0] = 0x45;
            BrunSetBe16(ip + 2, sizeof(frame) - 14);
            ip[8] = 64;
            ip[9] = f.udp ? 17 : 6;
            BrunSetBe32(ip + 12, f.source[0]);
            BrunSetBe32(ip + 16, f.destination[0]);
            l4 = ip + 20;
        }
        BrunSetBe16(l4, f.sourcePort);
        BrunSetBe16(l4 + 2, f.destinationPort);
        if (!f.udp) {
            l4[12] = 0x50;  // the TCP header length
        }
        return SendAndReceiveFrame(frame, sizeof(frame), queue);
    }
};

TEST_P(ParvoxFdirFlows, EachFlowReachesItsFiltersQueueAndAnIgnoredTableLeavesItOnQueue0) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    ASSERT_NO_FATAL_FAILURE(Install(kFlows));
    for (const Flow& f : kFlows) {
        SCOPED_TRACE((int)f.queue);
        EXPECT_EQ(SendAndReceive(f, f.queue), KOR_SUCCESS);
    }
    // Frames no filter holds stay on queue 0: another port or the other L4 kind of an IPv4
    // flow; an IPv6 flow whose addresses differ only past their first word, or of the other L4
    // kind; an IPv6 frame carrying an IPv4 flow's addresses and ports.
    struct Stray {
        const char* what;
        Flow flow;
    };
    Stray strays[] = {{"IPv4 port", kFlows[0]},        {"IPv4 kind", kFlows[0]},
                      {"IPv6 source tail", kFlows[4]}, {"IPv6 destination tail", kFlows[5]},
                      {"IPv6 kind", kFlows[6]},        {"IPv4 flow as IPv6", kFlows[0]}};
    strays[0].flow.destinationPort = 2999;
    strays[1].flow.udp = true;
    strays[2].flow.source[3] ^= 0x100;
    strays[3].flow.destination[2] ^= 1;
    strays[4].flow.udp = false;
    strays[5].flow.ipv6 = true;
    for (const Stray& s : strays) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(SendAndReceive(s.flow, 0), KOR_SUCCESS);
    }
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId, {{"fdir_ignored", 1}}));
    ASSERT_NO_FATAL_FAILURE(Install(kFlows));
    for (const Flow& f : {kFlows[0], kFlows[4]}) {
        SCOPED_TRACE((int)f.queue);
        EXPECT_EQ(SendAndReceive(f, f.queue), BRUN_STATUS_PACKET_NOT_RECEIVED);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ParvoxFdirFlows,
                         ::testing::Values(FdirCase{"tqb_signature", 0x10FB, false},
                                           FdirCase{"Tqe_signature", 0x1563, false},
                                           FdirCase{"tqb_perfect", 0x10FB, true},
                                           FdirCase{"Vqh_perfect", 0x126F, true}),
                         FdirCaseName);

// Perfect filters whose source is given as zero leave the source out: the IPv6 mask register
// then passes over every source byte, so frames from any source reach the filter's queue,
// while the destination is still compared in full.
class ParvoxFdirPerfectMasks : public ParvoxFdirFlows {};

TEST_P(ParvoxFdirPerfectMasks, AnIpv6FilterWithoutASourceTakesFramesFromAnySource) {
    static constexpr Flow kAnySource[] = {
        {true, {}, {0xFD000000, 0x3, 0x4, 0xF1}, 1001, 2001, true, 13},
        {true, {}, {0x20010DB8, 0xAB, 0xCD, 0x2}, 5000, 80, false, 30},
    };
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    ASSERT_NO_FATAL_FAILURE(Install(kAnySource));
    for (Flow f : kAnySource) {
        SCOPED_TRACE((int)f.queue);
        f.source[0] = 0xFE800000;
        f.source[3] = 0x1234 + f.queue;
        EXPECT_EQ(SendAndReceive(f, f.queue), KOR_SUCCESS);
        f.destination[3] ^= 0x10;  // the destination still counts
        EXPECT_EQ(SendAndReceive(f, 0), KOR_SUCCESS);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ParvoxFdirPerfectMasks,
                         ::testing::Values(FdirCase{"tqb_perfect", 0x10FB, true},
                                           FdirCase{"Vqh_perfect", 0x126F, true}),
                         FdirCaseName);

// ---- Flow director cloud mode: Tqe and later -------------------------------------------------

// Perfect filters in cloud mode (the record's mode word): the module keys each filter on the
// tunnel type and tenant id, and the MAC steers VXLAN (to the port set for it) and NVGRE frames
// by their tunnel and inner flow, whatever their outer addresses.
class ParvoxFdirCloud : public ParvoxSteering, public ::testing::WithParamInterface<SteeringCase> {
protected:
    static constexpr uint16_t kVxlanPort = 4789;
    static constexpr uint16_t kNvgre = 1;  // the tunnel type of NVGRE (VXLAN: 0)
    struct Tenant {
        bool nvgre;
        uint32_t id;
        bool udp;  // the inner L4 kind
        uint8_t queue;
    };

    template <size_t N>
    void Install(const Tenant (&tenants)[N]) {
        const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
        const size_t count = KorGetMaxFilterCount(h, KOR_POOL_KIND);
        list_.assign(count * KOR_POOL_SIZE, 0);
        for (size_t i = 0; i < count; ++i) {
            const Tenant& t = tenants[i % N];
            uint8_t* e = list_.data() + i * KOR_POOL_SIZE;
            BrunSet16(e + KOR_POOL_ETHER_TYPE_AT, 0x0800);
            e[KOR_POOL_L4_KIND_AT] = t.udp ? 11 : 10;  // the tunnelled UDP and TCP codes
            e[KOR_POOL_QUEUE_AT] = t.queue;
            e[KOR_POOL_FLAG_AT] = 1;
            BrunSet16(e + KOR_PARVOX_FDIR_TUNNEL_TYPE_AT, t.nvgre ? kNvgre : 0);
            BrunSet32(e + KOR_PARVOX_FDIR_TENANT_AT, t.id);
        }
        ASSERT_NO_FATAL_FAILURE(ProgramFlowDirector(true, KOR_PARVOX_FDIR_CLOUD_MODE));
        ASSERT_EQ(KorSetVxlanUdpPort(h, kVxlanPort), KOR_SUCCESS);
    }
    // How a tenant's frame is sent: tunnelled as the tenant says, over VXLAN to another UDP
    // port, or not tunnelled at all (the inner frame alone).
    enum class Wrap { Tunnel, OtherPort, None };
    // The tenant's frame from outer source `outer`, sent on queue 0; the status of its arrival
    // on `queue`.
    KOR_STATUS SendAndReceive(const Tenant& t, uint32_t outer, uint32_t queue, Wrap wrap = Wrap::Tunnel) {
        uint8_t frame[160] = {};
        memcpy(frame, node_->MacAddress, 6);
        memcpy(frame + 6, node_->MacAddress, 6);
        size_t inner = 0;
        if (wrap != Wrap::None) {
            BrunSetBe16(frame + 12, 0x0800);
            uint8_t* ip = frame + 14;
            ip[0] = 0x45;
            BrunSetBe16(ip + 2, sizeof(frame) - 14);
            ip[8] = 64;
            ip[9] = t.nvgre ? 47 : 17;
            BrunSetBe32(ip + 12, outer);
            BrunSetBe32(ip + 16, 0x0A0000FE);
            uint8_t* l4 = ip + 20;
            if (t.nvgre) {
                BrunSetBe16(l4, 0x2000);      // a key follows
                BrunSetBe16(l4 + 2, 0x6558);  // Ethernet inside
                BrunSetBe32(l4 + 4, t.id << 8);
                inner = 14 + 20 + 8;
            } else {
                BrunSetBe16(l4, 50000);
                BrunSetBe16(l4 + 2, wrap == Wrap::OtherPort ? kVxlanPort + 1 : kVxlanPort);
                BrunSetBe16(l4 + 4, sizeof(frame) - 14 - 20);
                l4[8] = 0x08;  // the identity is valid
                BrunSetBe32(l4 + 12, t.id << 8);
                inner = 14 + 20 + 8 + 8;
            }
        }
        // The inner frame: to a tenant's station, IPv4 with the L4 kind.
        uint8_t* e = frame + inner;
        const uint8_t station[6] = {0x02, 0, 0, 0, 0, 0x42};
        memcpy(e, inner != 0 ? station : node_->MacAddress, 6);
        memcpy(e + 6, node_->MacAddress, 6);
        BrunSetBe16(e + 12, 0x0800);
        uint8_t* ip = e + 14;
        ip[0] = 0x45;
        BrunSetBe16(ip + 2, (uint16_t)(sizeof(frame) - inner - 14));
        ip[8] = 64;
        ip[9] = t.udp ? 17 : 6;
        BrunSetBe32(ip + 12, 0xAC100001);
        BrunSetBe32(ip + 16, 0xAC100002);
        BrunSetBe16(ip + 20, 1234);
        BrunSetBe16(ip + 22, 80);
        if (!t.udp) {
            ip[32] = 0x50;
        }
        return SendAndReceiveFrame(frame, sizeof(frame), queue);
    }
};

TEST_P(ParvoxFdirCloud, EachTenantsTunnelReachesItsQueueWhateverItsOuterAddresses) {
    static constexpr Tenant kVxlan[] = {{false, 5000, true, 6}, {false, 5001, false, 11}, {false, 0x123456, true, 20}};
    static constexpr Tenant kNvgreTenants[] = {{true, 5000, true, 9}, {true, 77, false, 25}};
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    ASSERT_NO_FATAL_FAILURE(Install(kVxlan));
    for (const Tenant& t : kVxlan) {
        SCOPED_TRACE((int)t.queue);
        EXPECT_EQ(SendAndReceive(t, 0x0A000001, t.queue), KOR_SUCCESS);
        EXPECT_EQ(SendAndReceive(t, 0xC0A80007, t.queue), KOR_SUCCESS);
        // Not tunnelled, or to a UDP port that is not the VXLAN port: no filter takes it.
        EXPECT_EQ(SendAndReceive(t, 0x0A000001, 0, Wrap::None), KOR_SUCCESS);
        EXPECT_EQ(SendAndReceive(t, 0x0A000001, 0, Wrap::OtherPort), KOR_SUCCESS);
    }
    // Another tenant, or the other inner L4 kind, stays on queue 0.
    EXPECT_EQ(SendAndReceive({false, 5002, true, 0}, 0x0A000001, 0), KOR_SUCCESS);
    EXPECT_EQ(SendAndReceive({false, 5000, false, 0}, 0x0A000001, 0), KOR_SUCCESS);
    Close();
    // A table of NVGRE tenants compares the tunnel type: the same tenant over VXLAN is not one.
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    ASSERT_NO_FATAL_FAILURE(Install(kNvgreTenants));
    for (const Tenant& t : kNvgreTenants) {
        SCOPED_TRACE((int)t.queue);
        EXPECT_EQ(SendAndReceive(t, 0x0A000001, t.queue), KOR_SUCCESS);
        Tenant overVxlan = t;
        overVxlan.nvgre = false;
        EXPECT_EQ(SendAndReceive(overVxlan, 0x0A000001, 0), KOR_SUCCESS);
    }
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId, {{"fdir_ignored", 1}}));
    ASSERT_NO_FATAL_FAILURE(Install(kVxlan));
    EXPECT_EQ(SendAndReceive(kVxlan[0], 0x0A000001, kVxlan[0].queue), BRUN_STATUS_PACKET_NOT_RECEIVED);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxFdirCloud,
                         ::testing::Values(SteeringCase{"Tqe", 0x1563}, SteeringCase{"Vqh", 0x126F}), CaseName);

}  // namespace
}  // namespace parvoxitest
