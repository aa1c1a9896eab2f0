// The engine's VMDq, DCE arbiter and congestion-notification (BCN) tests over the loopback
// wire with receive queues. The wire plays the adapter's steering: a frame goes to the pool
// whose receive address it carries, to the queue of its VLAN priority's traffic class, or to
// the queue of the armed ethertype filter, and the transmitter inserts the congestion tag.
// Each test passes over the clean wire and fails when the steering or the tag is broken.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "brun_packet_builder.h"
#include "diagnostics_fixture.h"

namespace pool_class_bcn_test {

using diagnostics_test::DiagnosticsHost;
using loopback_family::Frame;

constexpr KOR_STATUS kFailedValidation = 0x486B701A;
constexpr KOR_STATUS kHwConfiguration = 0xC86B7024;
constexpr KOR_STATUS kNotImplemented = 0xC86A0003;
constexpr uint16_t kBcnEtherType = 0x8886;

uint16_t Be16(const std::vector<uint8_t>& f, size_t at) {
    return f.size() < at + 2 ? 0 : (uint16_t)(f[at] << 8 | f[at + 1]);
}

class SteeringWire : public DiagnosticsHost {
protected:
    void SetUp() override {
        DiagnosticsHost::SetUp();
        current_ = this;
        KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
        adapter->OffloadCapabilities = 0xFFFFFFFF;
        KOR_ADAPTER_OPERATIONS& o = adapter->Operations;
        o.SetOffloadMode = [](KOR_ADAPTER_HANDLE, uint32_t, uint32_t) { return KOR_SUCCESS; };
        o.GetVirtualDeviceCount = [](KOR_ADAPTER_HANDLE) { return current_->pools_; };
        o.GetQueueConfiguration = [](KOR_ADAPTER_HANDLE, uint32_t* numbering, uint32_t* perPool, uint8_t* strided) {
            *numbering = current_->numbering_;
            *perPool = current_->perPool_;
            *strided = current_->strided_;
            return KOR_SUCCESS;
        };
        o.SetReceiveAddress = [](KOR_ADAPTER_HANDLE, const uint8_t* address, uint32_t entry) {
            current_->addresses_[entry].assign(address, address + 6);
            return KOR_SUCCESS;
        };
        o.ConfigureReceiveQueueMode = [](KOR_ADAPTER_HANDLE, uint8_t mode) {
            current_->queueModes_.push_back(mode);
            return KOR_SUCCESS;
        };
        o.SetCurrentTxQueue = [](KOR_ADAPTER_HANDLE, uint32_t q) {
            current_->txQueue_ = q;
            return KOR_SUCCESS;
        };
        o.GetCurrentTxQueue = [](KOR_ADAPTER_HANDLE) { return current_->txQueue_; };
        o.SetCurrentRxQueue = [](KOR_ADAPTER_HANDLE, uint32_t q) {
            current_->rxQueue_ = q;
            return KOR_SUCCESS;
        };
        o.GetCurrentRxQueue = [](KOR_ADAPTER_HANDLE) { return current_->rxQueue_; };
        o.GetTransmitQueueCount = [](KOR_ADAPTER_HANDLE) { return current_->txQueues_; };
        o.GetReceiveQueueCount = [](KOR_ADAPTER_HANDLE) { return current_->rxQueues_; };
        o.FreeReceiveResources = [](KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; };
        o.SetupMultiQueueFifo = [](KOR_ADAPTER_HANDLE, bool enable, uint32_t* classes) {
            current_->fifoCalls_.push_back(enable);
            if (enable) {
                *classes = current_->classes_;
            }
            return KOR_SUCCESS;
        };
        o.SetupBcnFilter = [](KOR_ADAPTER_HANDLE, uint8_t queue, uint8_t filter, uint16_t type, uint8_t enable) {
            current_->filterCalls_++;
            if (enable != 0) {
                current_->filters_[filter] = {queue, type};
            } else {
                current_->filters_.erase(filter);
            }
            return KOR_SUCCESS;
        };
        node_->Diagnostics.BrunFuncSetupVmdqForTest =
            reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericSetupVmdqForTest);
        device_.steer = [this](KOR_ADAPTER_HANDLE, uint32_t txQueue, Frame& frame) { return Steer(txQueue, frame); };
        node_->PreferredLoopbackMode = 1;
        p_.PacketSize = 256;
        p_.PacketVerifyPercentage = 100;
        p_.ConfirmEveryTransmit = true;
    }
    void TearDown() override {
        current_ = nullptr;
        DiagnosticsHost::TearDown();
    }

    // The adapter's receive side: the pool of the destination address, else the traffic class
    // of the VLAN priority, else the armed congestion filter; queue 0 for anything else. The
    // transmit side inserts the congestion tag first when it is on.
    uint32_t Steer(uint32_t txQueue, Frame& frame) {
        std::vector<uint8_t>& f = frame.bytes;
        txQueues_seen_[txQueue]++;
        if (bcnTag_) {
            const uint8_t tag[4] = {0x88, 0x86, 0x00, (uint8_t) ~(uint8_t)(bcnTagQueue_ >= 0 ? bcnTagQueue_ : txQueue)};
            if (bcnOverwrite_) {
                memcpy(f.data() + 16, tag, 4);
            } else {
                f.insert(f.begin() + 16, tag, tag + 4);
            }
        }
        for (const auto& [entry, address] : addresses_) {
            if (std::equal(address.begin(), address.end(), f.begin()) && entry != brokenPool_) {
                return strided_ ? entry * perPool_ : entry;
            }
        }
        if (classes_ != 0 && Be16(f, 12) == 0x8100 && Be16(f, 16) != kBcnEtherType) {
            const uint32_t priority = f[14] >> 5;
            priorities_[priority]++;
            return ignorePriority_ ? 0 : priority * classes_;
        }
        const uint16_t type = Be16(f, 12) == 0x8100 ? Be16(f, 16) : Be16(f, 12);
        for (const auto& [filter, armed] : filters_) {
            if (armed.second == type) {
                frame.status |= (uint32_t)(filter + filterShift_) << 20;
                return bcnToQueue0_ ? 0 : armed.first;
            }
        }
        return 0;
    }

    static inline SteeringWire* current_ = nullptr;
    BRUN_TXRX_PARAMETERS p_ = {};
    volatile uint32_t stop_ = 0;
    uint32_t pools_ = 4, numbering_ = 4, perPool_ = 1;
    uint8_t strided_ = 0;
    uint32_t brokenPool_ = 0xFFFF;  // this pool's address is not steered
    std::map<uint32_t, std::vector<uint8_t>> addresses_;
    std::vector<uint8_t> queueModes_;
    uint32_t txQueue_ = 0, rxQueue_ = 0, txQueues_ = 2, rxQueues_ = 4;
    uint32_t classes_ = 0;
    bool ignorePriority_ = false;
    std::vector<bool> fifoCalls_;
    std::map<uint32_t, uint32_t> priorities_;
    std::map<uint32_t, uint32_t> txQueues_seen_;
    bool bcnTag_ = false, bcnOverwrite_ = false;
    int32_t bcnTagQueue_ = -1;  // the queue the tag names, when not the sending one
    std::map<uint8_t, std::pair<uint8_t, uint16_t>> filters_;
    uint32_t filterCalls_ = 0, filterShift_ = 0;
    bool bcnToQueue0_ = false;
};

// ---- VMDq --------------------------------------------------------------------------------------

TEST_F(SteeringWire, VmdqSendsEachPoolItsFramesAndFindsThemOnThePoolsQueue) {
    EXPECT_EQ(_BrunGenericTestVmdq(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 256u);
    // Pools 1-3 got derived addresses (the third byte plus the pool); pool 0 is the adapter's.
    ASSERT_EQ(addresses_.size(), 3u);
    for (uint32_t pool = 1; pool < 4; pool++) {
        std::vector<uint8_t> expected(loopback_family::kMac, loopback_family::kMac + 6);
        expected[2] = (uint8_t)(expected[2] + pool);
        EXPECT_EQ(addresses_[pool], expected) << pool;
    }
    for (uint32_t q = 0; q < 4; q++) {
        EXPECT_TRUE(device_.queues[q].empty()) << q;
    }
    // Set up, then undone again, and no worker records left behind.
    EXPECT_EQ(queueModes_, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(node_->WorkerContexts, nullptr);
}

// Pools whose queues are their number times the queues per pool: each pool's frames are
// accepted on its own first queue.
TEST_F(SteeringWire, VmdqWithStridedPoolQueuesExpectsEachPoolOnItsFirstQueue) {
    perPool_ = 2;
    strided_ = 1;
    rxQueues_ = 8;
    EXPECT_EQ(_BrunGenericTestVmdq(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 256u);
}

TEST_F(SteeringWire, VmdqFailsWhenAPoolsFramesLandOnAnotherQueue) {
    brokenPool_ = 2;
    EXPECT_EQ(_BrunGenericTestVmdq(node_, &p_, nullptr, &stop_), kFailedValidation);
    EXPECT_EQ(device_.framesSent, 3u);  // the first frame for pool 2 ends the run
    EXPECT_EQ(queueModes_.back(), 0u);
    EXPECT_EQ(node_->WorkerContexts, nullptr);
}

TEST_F(SteeringWire, VmdqRefusesPoolCountsItWouldDivideByOrCannotAddress) {
    struct Case {
        uint32_t pools, numbering, perPool;
    };
    for (const Case c : {Case{0, 4, 1}, Case{4, 0, 1}, Case{4, 4, 0}, Case{256, 4, 1}}) {
        pools_ = c.pools;
        numbering_ = c.numbering;
        perPool_ = c.perPool;
        device_.framesSent = 0;
        const KOR_STATUS status = _BrunGenericTestVmdq(node_, &p_, nullptr, &stop_);
        EXPECT_NE(status, KOR_SUCCESS) << c.pools << " " << c.numbering << " " << c.perPool;
        EXPECT_EQ(device_.framesSent, 0u) << c.pools;
    }
}

TEST_F(SteeringWire, VmdqWithoutASetUpSlotIsNotImplemented) {
    node_->Diagnostics.BrunFuncSetupVmdqForTest = nullptr;
    EXPECT_EQ(_BrunGenericTestVmdq(node_, &p_, nullptr, &stop_), kNotImplemented);
    EXPECT_EQ(device_.framesSent, 0u);
}

// ---- DCE arbiters -------------------------------------------------------------------------------

TEST_F(SteeringWire, DceSendsEveryPriorityOverTheTransmitQueuesToItsClassQueue) {
    classes_ = 4;
    rxQueues_ = 16;
    txQueues_ = 4;
    BrunSetPacketSteps(&BRUN_BUILDER_PACKET_STEPS);
    EXPECT_EQ(_BrunGenericTestDceArbiters(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    BrunSetPacketSteps(&loopback_family::kPacketSteps);
    EXPECT_EQ(device_.framesSent, 2000u);
    EXPECT_EQ(priorities_, (std::map<uint32_t, uint32_t>{{0, 500}, {1, 500}, {2, 500}, {3, 500}}));
    EXPECT_EQ(txQueues_seen_.size(), 4u);  // the transmit queues rotate
    EXPECT_EQ(fifoCalls_, (std::vector<bool>{true, false}));
}

// The DCE frames go out confirmed even when the caller's record does not ask for it, and
// each as a whole frame on a transmitter that ends frames at bit 0 of the options word.
TEST_F(SteeringWire, DceSendsEveryFrameConfirmedAndWhole) {
    classes_ = 4;
    rxQueues_ = 16;
    txQueues_ = 4;
    device_.endOfFrameByOptions = true;
    p_.ConfirmEveryTransmit = false;
    BrunSetPacketSteps(&BRUN_BUILDER_PACKET_STEPS);
    EXPECT_EQ(_BrunGenericTestDceArbiters(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    BrunSetPacketSteps(&loopback_family::kPacketSteps);
    EXPECT_EQ(device_.framesSent, 2000u);
    EXPECT_EQ(device_.confirmedSends, 2000u);
    EXPECT_FALSE(p_.ConfirmEveryTransmit) << "the caller's setting is given back";
}

TEST_F(SteeringWire, DceFailsWhenTheAdapterIgnoresThePriority) {
    classes_ = 4;
    rxQueues_ = 16;
    ignorePriority_ = true;
    BrunSetPacketSteps(&BRUN_BUILDER_PACKET_STEPS);
    EXPECT_EQ(_BrunGenericTestDceArbiters(node_, &p_, nullptr, &stop_), kFailedValidation);
    BrunSetPacketSteps(&loopback_family::kPacketSteps);
    EXPECT_EQ(device_.framesSent, 2u);  // class 0 passes on queue 0, class 1 does not arrive
    EXPECT_EQ(fifoCalls_.back(), false);
}

TEST_F(SteeringWire, DceClassCountsWithoutFramesToSendOrBeyondThePriorities) {
    // No class would test nothing and pass: refused like too many.
    classes_ = 0;
    EXPECT_EQ(_BrunGenericTestDceArbiters(node_, &p_, nullptr, &stop_), kHwConfiguration);
    EXPECT_EQ(device_.framesSent, 0u);
    classes_ = 9;
    EXPECT_EQ(_BrunGenericTestDceArbiters(node_, &p_, nullptr, &stop_), kHwConfiguration);
    EXPECT_EQ(device_.framesSent, 0u);
    EXPECT_EQ(fifoCalls_.back(), false);
}

// ---- BCN transmit tag --------------------------------------------------------------------------

TEST_F(SteeringWire, BcnTxFindsTheTagOfEachTransmitQueue) {
    bcnTag_ = true;
    EXPECT_EQ(_BrunGenericTestBcnTx(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 20u);
    EXPECT_EQ(txQueues_seen_, (std::map<uint32_t, uint32_t>{{0, 10}, {1, 10}}));
    EXPECT_EQ(txQueue_, 0u);
    txQueues_ = 1;
    txQueues_seen_.clear();
    EXPECT_EQ(_BrunGenericTestBcnTx(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(txQueues_seen_, (std::map<uint32_t, uint32_t>{{0, 10}}));
}

// Unconfirmed frames on a transmitter that ends a frame only at bit 0 of the options word:
// every frame still leaves whole, and none waits for a confirmation the record asked for.
TEST_F(SteeringWire, BcnTxSendsWholeFramesUnconfirmed) {
    bcnTag_ = true;
    device_.endOfFrameByOptions = true;
    EXPECT_EQ(_BrunGenericTestBcnTx(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 20u);
    EXPECT_TRUE(device_.openFrame.empty());
    EXPECT_EQ(device_.confirmedSends, 0u);
    EXPECT_TRUE(p_.ConfirmEveryTransmit) << "the caller's setting is given back";
}

TEST_F(SteeringWire, BcnTxFailsOnAMissingWrongOrOverwritingTag) {
    struct Case {
        const char* name;
        bool tag, overwrite;
        int32_t tagQueue;
        uint32_t sent;
    };
    const Case cases[] = {
        {"no tag", false, false, -1, 1},
        {"tag names queue 0 always", true, false, 0, 11},
        {"tag written over the frame", true, true, -1, 1},
    };
    for (const Case& c : cases) {
        bcnTag_ = c.tag;
        bcnOverwrite_ = c.overwrite;
        bcnTagQueue_ = c.tagQueue;
        device_.framesSent = 0;
        for (auto& [q, frames] : device_.queues) {
            frames.clear();
        }
        EXPECT_EQ(_BrunGenericTestBcnTx(node_, &p_, nullptr, &stop_), kFailedValidation) << c.name;
        EXPECT_EQ(device_.framesSent, c.sent) << c.name;
    }
}

TEST_F(SteeringWire, BcnTxEndsWhenTheTestLinkCannotBeSetUp) {
    bcnTag_ = true;
    node_->PreferredLoopbackMode = 0;  // no loopback to set up and no link settings given
    EXPECT_EQ(_BrunGenericTestBcnTx(node_, &p_, nullptr, &stop_), kNotImplemented);
    EXPECT_EQ(device_.framesSent, 0u);
}

// ---- BCN receive filter ------------------------------------------------------------------------

TEST_F(SteeringWire, BcnRxSteersTheFrameToEachQueueThroughTheGivenFilter) {
    EXPECT_EQ(_BrunGenericTestBcnRx(node_, &p_, 3, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 4u);
    EXPECT_TRUE(filters_.empty());  // the last queue's filter is cleared again
    EXPECT_EQ(filterCalls_, 5u);    // armed for each of the four queues, cleared once
    EXPECT_EQ(rxQueue_, 0u);
}

TEST_F(SteeringWire, BcnRxFailsOnTheWrongQueueOrFilter) {
    bcnToQueue0_ = true;
    EXPECT_EQ(_BrunGenericTestBcnRx(node_, &p_, 3, &stop_), kFailedValidation);
    EXPECT_EQ(device_.framesSent, 2u);  // queue 0 passes, queue 1 finds nothing
    EXPECT_TRUE(filters_.empty());
    bcnToQueue0_ = false;
    filterShift_ = 1;
    device_.framesSent = 0;
    device_.queues.clear();
    EXPECT_EQ(_BrunGenericTestBcnRx(node_, &p_, 3, &stop_), kFailedValidation);
    EXPECT_EQ(device_.framesSent, 1u);
}

TEST_F(SteeringWire, BcnRxWithoutLinkOrQueues) {
    rxQueues_ = 0;
    EXPECT_EQ(_BrunGenericTestBcnRx(node_, &p_, 3, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 0u);
    device_.linkUp = false;
    device_.loopbackMode = 0;
    rxQueues_ = 4;
    EXPECT_EQ(_BrunGenericTestBcnRx(node_, &p_, 3, &stop_), BRUN_STATUS_ADAPTER_HAS_NO_LINK);
    EXPECT_EQ(device_.framesSent, 0u);
}

}  // namespace pool_class_bcn_test
