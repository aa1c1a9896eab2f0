// The engine's 5-tuple filter and flow-director tests over the loopback wire with receive
// queues. The wire plays the adapter's filters: it reads the table the access layer keeps for
// the adapter and sends a frame whose addresses, ports and L4 kind match an entry to that
// entry's queue (or, for a 5-tuple entry under the mask value, to the queue map's entry of its
// kind); a frame that matches none goes to the queue map's entry of its kind (5-tuple) or to the
// record's flow queue (flow director). Each test passes over the clean wire and fails when the
// adapter's filters are broken.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "brun_packet_builder.h"
#include "diagnostics_fixture.h"

namespace filter_offload_test {

using diagnostics_test::DiagnosticsHost;
using loopback_family::Frame;

constexpr KOR_STATUS kNotImplemented = 0xC86A0003;
constexpr KOR_STATUS kNotReceived = 0xC86B7014;
constexpr KOR_STATUS kHwConfiguration = 0xC86B7024;
constexpr uint32_t kTupleOffloads = 0x4000000;
constexpr uint32_t kFlowDirectorOffloads = 0x2000000;

// What the adapter's filters see of a frame: IPv4 addresses, ports and the L4 kind.
struct Tuple {
    uint32_t source = 0, destination = 0;
    uint16_t sourcePort = 0, destinationPort = 0;
    int kind = -1;  // 0 TCP, 1 UDP, 2 SCTP; -1 not an IPv4 frame with one of them
};

Tuple Parse(const std::vector<uint8_t>& f) {
    Tuple t;
    if (f.size() < 34 || f[12] != 0x08 || f[13] != 0x00) {
        return t;
    }
    const size_t ip = 14;
    const size_t l4 = ip + (size_t)(f[ip] & 0xF) * 4;
    t.source = BrunGetBe32(&f[ip + 12]);
    t.destination = BrunGetBe32(&f[ip + 16]);
    if (f.size() < l4 + 4) {
        return t;
    }
    t.sourcePort = BrunGetBe16(&f[l4]);
    t.destinationPort = BrunGetBe16(&f[l4 + 2]);
    switch (f[ip + 9]) {
    case 6: t.kind = 0; break;
    case 17: t.kind = 1; break;
    case 132: t.kind = 2; break;
    default: break;
    }
    return t;
}

class FilterWire : public DiagnosticsHost {
protected:
    void SetUp() override {
        DiagnosticsHost::SetUp();
        current_ = this;
        KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
        adapter->OffloadCapabilities = 0xFFFFFFFF;
        KOR_ADAPTER_OPERATIONS& o = adapter->Operations;
        o.SetOffloadMode = [](KOR_ADAPTER_HANDLE, uint32_t, uint32_t) { return KOR_SUCCESS; };
        o.GetMaxFilterCount = [](KOR_ADAPTER_HANDLE, uint32_t kind) {
            return kind == 1 ? current_->tupleFilters_ : current_->poolFilters_;
        };
        o.SetCurrentTxQueue = [](KOR_ADAPTER_HANDLE, uint32_t) { return KOR_SUCCESS; };
        o.GetCurrentTxQueue = [](KOR_ADAPTER_HANDLE) { return 0u; };
        o.SetCurrentRxQueue = [](KOR_ADAPTER_HANDLE, uint32_t q) {
            current_->rxQueue_ = q;
            return KOR_SUCCESS;
        };
        o.GetCurrentRxQueue = [](KOR_ADAPTER_HANDLE) { return current_->rxQueue_; };
        o.GetReceiveQueueCount = [](KOR_ADAPTER_HANDLE) { return current_->rxQueues_; };
        o.AllocateReceiveResourcesPerQueue = [](KOR_ADAPTER_HANDLE, uint32_t q, uint32_t) {
            current_->enabled_.insert(q);
            return KOR_SUCCESS;
        };
        o.DisableReceiveQueue = [](KOR_ADAPTER_HANDLE, uint32_t q) {
            current_->enabled_.erase(q);
            return KOR_SUCCESS;
        };
        o.FreeReceiveResourcesPerQueue = [](KOR_ADAPTER_HANDLE, uint32_t q) {
            current_->freed_.push_back(q);
            return KOR_SUCCESS;
        };
        node_->Diagnostics.BrunFuncSetupTupleFilter = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(SetupTupleFilter);
        device_.steer = [this](KOR_ADAPTER_HANDLE h, uint32_t, Frame& frame) { return Steer(h, frame); };
        node_->PreferredLoopbackMode = 1;
        p_.PacketSize = 128;
        p_.PacketFormat = 0xFF370001;
    }
    void TearDown() override {
        current_ = nullptr;
        DiagnosticsHost::TearDown();
    }

    // The family's 5-tuple set-up: entry i with its own addresses and ports, L4 kind i mod 3 and
    // queue 3 - kind; entry 2 takes its queue from the map, which sends kind k to queue k + 1.
    static KOR_STATUS SetupTupleFilter(BRUN_ADAPTER_NODE* node, void* request) {
        uint8_t* r = static_cast<uint8_t*>(request);
        uint8_t* list = nullptr;
        memcpy(&list, r, sizeof(list));
        for (uint32_t i = 0; i < current_->tupleFilters_; ++i) {
            uint8_t* e = list + (size_t)i * KOR_FILTER_SIZE;
            BrunSet32(e + KOR_FILTER_SOURCE_AT, 0x0A000001 + i);
            BrunSet32(e + KOR_FILTER_DESTINATION_AT, 0x0A010001 + i);
            BrunSet16(e + KOR_FILTER_SOURCE_PORT_AT, (uint16_t)(40000 + i));
            BrunSet16(e + KOR_FILTER_DESTINATION_PORT_AT, (uint16_t)(50000 + i));
            e[KOR_FILTER_L4_KIND_AT] = (uint8_t)(i % 3);
            e[KOR_FILTER_QUEUE_AT] = (uint8_t)(3 - i % 3);
            e[KOR_FILTER_MASK_AT] = i == 2 ? KOR_FILTER_QUEUE_FROM_MAP : 0;
        }
        for (uint32_t k = 0; k < KOR_FILTER_L4_KINDS; ++k) {
            BrunSet32(r + KOR_FILTER_QUEUE_MAP_AT + 4 * k, k + 1);
        }
        current_->setupCalls_++;
        return current_->install_ ? KorSetupFilters(node->AdapterHandle, request, true) : current_->setupStatus_;
    }

    // The adapter's receive filters, as the access layer keeps its tables.
    uint32_t Steer(KOR_ADAPTER_HANDLE h, Frame& frame) {
        const Tuple t = Parse(frame.bytes);
        kinds_.insert(t.kind);
        KorAdapter* a = _KorGetAdapterFromHandle(h);
        if (t.kind < 0) {
            return 0;
        }
        if ((KorGetOffloadMode(h) & kTupleOffloads) != 0) {
            const uint8_t* list = static_cast<const uint8_t*>(a->FilterList);
            for (uint32_t i = 0; list != nullptr && i < tupleFilters_ && !ignoreFilters_; ++i) {
                const uint8_t* e = list + (size_t)i * KOR_FILTER_SIZE;
                if (BrunGet32(e + KOR_FILTER_SOURCE_AT) == t.source &&
                    BrunGet32(e + KOR_FILTER_DESTINATION_AT) == t.destination &&
                    BrunGet16(e + KOR_FILTER_SOURCE_PORT_AT) == t.sourcePort &&
                    BrunGet16(e + KOR_FILTER_DESTINATION_PORT_AT) == t.destinationPort &&
                    e[KOR_FILTER_L4_KIND_AT] == t.kind) {
                    matched_++;
                    if (e[KOR_FILTER_MASK_AT] != KOR_FILTER_QUEUE_FROM_MAP) {
                        return e[KOR_FILTER_QUEUE_AT];
                    }
                    break;
                }
            }
            return ignoreMap_ ? 0 : BrunGet32(a->FilterSetup + KOR_FILTER_QUEUE_MAP_AT + 4 * t.kind);
        }
        const uint8_t* list = static_cast<const uint8_t*>(a->PoolList);
        for (uint32_t i = 0; list != nullptr && i < poolFilters_ && !ignoreFilters_; ++i) {
            const uint8_t* e = list + (size_t)i * KOR_POOL_SIZE;
            if (BrunGet32(e + KOR_POOL_SOURCE_AT) == t.source &&
                BrunGet32(e + KOR_POOL_DESTINATION_AT) == t.destination &&
                BrunGet16(e + KOR_POOL_SOURCE_PORT_AT) == t.sourcePort &&
                BrunGet16(e + KOR_POOL_DESTINATION_PORT_AT) == t.destinationPort &&
                (e[KOR_POOL_L4_KIND_AT] & 3) == t.kind) {
                matched_++;
                return i == brokenPool_ ? 0 : e[KOR_POOL_QUEUE_AT];
            }
        }
        flowFrames_++;
        return BrunGet32(a->PoolSetup + KOR_POOL_FLOW_QUEUE_AT);
    }

    static inline FilterWire* current_ = nullptr;
    BRUN_TXRX_PARAMETERS p_ = {};
    volatile uint32_t stop_ = 0;
    uint32_t tupleFilters_ = 6, poolFilters_ = 6, rxQueues_ = 4, rxQueue_ = 0;
    bool install_ = true, ignoreFilters_ = false, ignoreMap_ = false;
    KOR_STATUS setupStatus_ = KOR_SUCCESS;
    uint32_t setupCalls_ = 0, matched_ = 0, flowFrames_ = 0, brokenPool_ = 0xFFFF;
    std::set<uint32_t> enabled_;
    std::vector<uint32_t> freed_;
    std::set<int> kinds_;
};

// ---- 5-tuple filters ------------------------------------------------------------------------

TEST_F(FilterWire, TupleFramesReachTheirFiltersQueuesAndTheFlowsTheMapsQueue) {
    p_.EnableOffloads = kTupleOffloads;
    EXPECT_EQ(_BrunGenericTestTupleOffload(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 2 * tupleFilters_);
    EXPECT_EQ(matched_, tupleFilters_);           // each filter frame matched its entry
    EXPECT_EQ(kinds_, (std::set<int>{0, 1, 2}));  // TCP, UDP and SCTP frames were built
    for (uint32_t q = 0; q < rxQueues_; q++) {
        EXPECT_TRUE(device_.queues[q].empty()) << q;  // every frame was taken where expected
    }
    // The offloads are switched off again and the last queue given back.
    EXPECT_EQ(p_.EnableOffloads, 0u);
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
    EXPECT_FALSE(freed_.empty());
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node_);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->Adapter.TupleFilter.Entries, nullptr);  // nothing points into freed memory
}

TEST_F(FilterWire, TupleTestFailsWhenTheAdaptersFiltersOrItsQueueMapAreBroken) {
    struct Case {
        const char* name;
        bool ignoreFilters, ignoreMap;
    };
    for (const Case c : {Case{"filters ignored", true, false}, Case{"map ignored", false, true}}) {
        ignoreFilters_ = c.ignoreFilters;
        ignoreMap_ = c.ignoreMap;
        p_.EnableOffloads = kTupleOffloads;
        EXPECT_EQ(_BrunGenericTestTupleOffload(node_, &p_, nullptr, &stop_), kNotReceived) << c.name;
        for (auto& [q, frames] : device_.queues) {
            frames.clear();
        }
    }
}

// A slot that fills the entries but does not install them leaves the adapter without filters.
TEST_F(FilterWire, TupleTestFailsWhenTheFamilyLeavesTheTableUninstalled) {
    install_ = false;
    p_.EnableOffloads = kTupleOffloads;
    EXPECT_EQ(_BrunGenericTestTupleOffload(node_, &p_, nullptr, &stop_), kNotReceived);
}

TEST_F(FilterWire, TupleTestRefusesWithoutSlotFiltersOrASuccessfulSetUp) {
    struct Case {
        const char* name;
        bool slot;
        uint32_t filters;
        KOR_STATUS setup, expected;
    };
    for (const Case c : {Case{"no slot", false, 6, KOR_SUCCESS, kNotImplemented},
                         Case{"no filters", true, 0, KOR_SUCCESS, kHwConfiguration},
                         Case{"set-up fails", true, 6, kHwConfiguration, kHwConfiguration}}) {
        node_->Diagnostics.BrunFuncSetupTupleFilter =
            c.slot ? reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(SetupTupleFilter) : nullptr;
        tupleFilters_ = c.filters;
        install_ = c.setup == KOR_SUCCESS;
        setupStatus_ = c.setup;
        device_.framesSent = 0;
        p_.EnableOffloads = kTupleOffloads;
        EXPECT_EQ(_BrunGenericTestTupleOffload(node_, &p_, nullptr, &stop_), c.expected) << c.name;
        EXPECT_EQ(device_.framesSent, 0u) << c.name;
        EXPECT_EQ(p_.EnableOffloads, 0u) << c.name;
    }
}

// ---- Flow director --------------------------------------------------------------------------

TEST_F(FilterWire, FlowDirectorFiltersAreTheEnginesOwnAndTheirFramesReachTheirQueues) {
    p_.EnableOffloads = kFlowDirectorOffloads;
    EXPECT_EQ(_BrunGenericTestFlowDirectorOffload(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    // First half: the filter frames; second half: filter and flow frames.
    EXPECT_EQ(device_.framesSent, poolFilters_ + 2 * poolFilters_);
    EXPECT_EQ(matched_, 2 * poolFilters_);
    EXPECT_EQ(flowFrames_, poolFilters_);
    const KorAdapter* a = _KorGetAdapterFromHandle(node_->AdapterHandle);
    const uint8_t* list = static_cast<const uint8_t*>(a->PoolList);
    ASSERT_NE(list, nullptr);
    for (uint32_t i = 0; i < poolFilters_; i++) {
        const uint8_t* e = list + (size_t)i * KOR_POOL_SIZE;
        EXPECT_EQ(BrunGet16(e + KOR_POOL_VLAN_AT), i + 1) << i;
        EXPECT_EQ(BrunGet32(e + KOR_POOL_SOURCE_AT), i + 1) << i;
        EXPECT_EQ(BrunGet16(e + KOR_POOL_SOURCE_PORT_AT), 257 + i) << i;
        EXPECT_EQ(BrunGet16(e + KOR_POOL_ETHER_TYPE_AT), 0x0800) << i;
        EXPECT_EQ(e[KOR_POOL_L4_KIND_AT], i & 1) << i;
        EXPECT_EQ(e[KOR_POOL_QUEUE_AT], (i + 1) % rxQueues_) << i;
    }
    EXPECT_EQ(a->PoolSetup[KOR_POOL_SECOND_HALF_AT], 1);
    for (uint32_t q = 0; q < rxQueues_; q++) {
        EXPECT_TRUE(device_.queues[q].empty()) << q;
    }
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
}

// A filter whose frames the adapter leaves on the default queue fails the run, even though the
// frame arrived there.
TEST_F(FilterWire, FlowDirectorFailsWhenAFiltersFramesLandOnTheDefaultQueue) {
    brokenPool_ = 1;
    p_.EnableOffloads = kFlowDirectorOffloads;
    EXPECT_EQ(_BrunGenericTestFlowDirectorOffload(node_, &p_, nullptr, &stop_), kNotReceived);
    EXPECT_EQ(device_.framesSent, 2u);       // the second filter's frame ends the run
    EXPECT_TRUE(device_.queues[0].empty());  // it was found there and taken
}

TEST_F(FilterWire, FlowDirectorWithoutFiltersIsRefused) {
    poolFilters_ = 0;
    p_.EnableOffloads = kFlowDirectorOffloads;
    EXPECT_EQ(_BrunGenericTestFlowDirectorOffload(node_, &p_, nullptr, &stop_), kHwConfiguration);
    EXPECT_EQ(device_.framesSent, 0u);
}

}  // namespace filter_offload_test
