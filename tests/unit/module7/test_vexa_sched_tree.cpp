// The 100-gigabit transmit scheduler tree on the simulated firmware: the port's tree built
// from the firmware's topology with the default branch taken away, the test VSI's subtree
// and every transmit queue a leaf under a queue-group node of it, the stop leaving the tree
// as it was, a reset rebuilding the same tree, the port's ETS answer refreshing the class
// nodes, the queue-group nodes a large queue count needs, and every failure taking back what
// it made.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "kernel/tool_driver.h"
#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_txrx.h"
#include "shared/vexa_sched.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;
namespace sim = hostsim::vexa;

// With the transmit/receive flag set, the adapter comes out of initialization already started, so
// queues and the VSI's nodes exist when Open returns. Tests that want the bare tree stop the
// adapter first.
constexpr uint32_t kTrafficFlags = kUpdateFlags | KOR_INIT_FLAG_TX_RX;
// Layers count from 0 at the root, so the nine layers the bring-up test expects are 0 to 8, and
// one more layer lies between the VSI at 5 and the queue groups at 7.
constexpr uint8_t kVsiLayer = 5;
constexpr uint8_t kQueueGroupLayer = 7;
constexpr uint8_t kLeafLayer = 8;

// Holds one adapter on a simulated function and compares two views of its scheduler: the tree
// under pi->sched and the one inside the simulated firmware. A node is matched between them by its
// TEID, never by its position.
class VexaSchedTree : public VexaHost {
protected:
    static hostsim::kernel::ToolMemory& Dma() { return hostsim::kernel::ToolDriverInterface::shared()->memory(); }

    // The function's whole queue range (16 transmit queues), children per node as given.
    void Open(int64_t maxChildren = 0) {
        // A maxChildren of 0 leaves the knob out of the map, so the model keeps its own limit,
        // sim::kSchedMaxChildren.
        std::map<std::string, int64_t> faults{{"tx_sched_compat_absent", 1}};
        if (maxChildren != 0) {
            faults["sched_max_children"] = maxChildren;
        }
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xAF, 0, 0x1592, faults)}));
        // Taken after the host has started but before the adapter is initialized, so the
        // comparison in TearDown covers just what the adapter allocates.
        blocksBefore = Dma().blockCount();
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kTrafficFlags), KOR_SUCCESS);
        context = _KorVexaGetContext(handle);
        ASSERT_NE(context, nullptr);
        // Borrowed from the adapter's context, so neither context nor pi may be used once the
        // handle is released.
        pi = context->Hw.port_info;
        ASSERT_NE(pi, nullptr);
        ASSERT_NE(pi->sched, nullptr);
    }
    void TearDown() override {
        // The handle stays null if Open failed before initialization, and then there is nothing to
        // release or to compare.
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
            EXPECT_EQ(Dma().blockCount(), blocksBefore) << "every DMA block is given back";
        }
        VexaHost::TearDown();
    }
    hostsim::Function& Fn() { return *host().function(hostsim::PciLocation{0, 0xAF, 0, 0}); }
    sim::Firmware& Firmware() { return dynamic_cast<sim::VexaModel&>(Fn().model()).firmware(); }
    // Changes a fault on the live function, unlike the map given to Open, which is fixed before
    // initialization. Setting 0 is how the failure test switches a knob off again.
    void SetKnob(const std::string& knob, int64_t value) {
        Fn().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    // Counts n itself along with everything below it, so a root with a single childless class node
    // gives 2.
    static size_t Nodes(const vexa_sched_node* n) {
        size_t count = 1;
        for (uint16_t i = 0; i < n->num_children; ++i) {
            count += Nodes(n->children[i]);
        }
        return count;
    }
    static uint32_t Teid(const vexa_sched_node* n) { return vexa_le32(n->elem + VEXA_SCHED_ELEM_TEID); }
    // Every node of the software tree is the firmware's, under the same parent; the two trees
    // hold as many nodes.
    void ExpectTreesAgree() {
        ASSERT_NE(pi->sched->root, nullptr);
        // The walk below starts from the software tree, so it can't meet a node that only the
        // firmware holds outside that tree. Equal totals close that gap.
        EXPECT_EQ(Nodes(pi->sched->root), Firmware().scheduler().count());
        std::vector<const vexa_sched_node*> todo{pi->sched->root};
        while (!todo.empty()) {
            const vexa_sched_node* n = todo.back();
            todo.pop_back();
            const sim::SchedNode* f = Firmware().scheduler().find(Teid(n));
            // A fatal assertion leaves only this helper, which is why callers wrap it in
            // ASSERT_NO_FATAL_FAILURE. Without the wrapper they would go on with trees that don't
            // match.
            ASSERT_NE(f, nullptr) << "teid " << Teid(n);
            EXPECT_EQ(f->layer, n->layer);
            // The root has no parent in software, and the firmware is expected to report 0 for it.
            EXPECT_EQ(f->parent, n->parent != nullptr ? Teid(n->parent) : 0u);
            EXPECT_EQ(f->children.size(), n->num_children);
            for (uint16_t i = 0; i < n->num_children; ++i) {
                todo.push_back(n->children[i]);
            }
        }
    }
    // The tree a stopped adapter has: the root and its traffic-class node.
    void ExpectBareTree() {
        ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
        EXPECT_EQ(Firmware().scheduler().count(), 2u);
        ASSERT_EQ(pi->sched->root->num_children, 1u);
        EXPECT_EQ(pi->sched->root->children[0]->num_children, 0u);
        // Queues are kept apart from scheduler nodes in the firmware model, so a queue left behind
        // would not show in the node count above.
        EXPECT_EQ(Firmware().lanQueues().count(), 0u);
    }

    size_t blocksBefore = 0;
    KOR_ADAPTER_HANDLE handle = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    vexa_port_info* pi = nullptr;
};

TEST_F(VexaSchedTree, TheBringUpReadsTheLayersAndTakesTheDefaultBranchAway) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const vexa_sched_res* res = context->Hw.sched_res;
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->num_layers, 9u);
    EXPECT_EQ(res->sw_entry_layer, sim::kSchedEntryLayer);
    // The bound layer + 1 < num_layers stops at layer 7, because the leaf layer has a different
    // limit, checked after the loop.
    for (uint8_t layer = 0; layer + 1 < res->num_layers; ++layer) {
        EXPECT_EQ(res->max_children[layer], sim::kSchedMaxChildren) << "layer " << (int)layer;
    }
    EXPECT_EQ(res->max_children[kLeafLayer], 0u) << "a leaf has no children";
    EXPECT_NE(pi->port_flags & VEXA_PORT_FLAG_TC_LAYER, 0) << "the tree has a traffic-class layer";
    // The start has already hung the test VSI's nodes under the class node. Only after a stop can
    // the tree show that nothing of the firmware's default branch remains.
    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(ExpectBareTree());
    EXPECT_EQ(vexa_sched_tc_root(pi, 0), pi->sched->root->children[0]);
    EXPECT_EQ(vexa_sched_tc_root(pi, 1), nullptr);
}

TEST_F(VexaSchedTree, EachQueueIsALeafUnderAQueueGroupNodeOfTheTestVsiAndTheStopLeavesTheTreeAsItWas) {
    // With 4 children per node, the 16 queues fill exactly four queue-group nodes (16 / 4), which
    // the parent counts below depend on.
    ASSERT_NO_FATAL_FAILURE(Open(4));
    ASSERT_EQ(context->TxQueueCount, 16u);
    // The second round checks the tree built by the restart at the end of the first, so nodes or
    // queues surviving a stop would show up. The last restart leaves the adapter running for
    // TearDown to release.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "start " << round);
        ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
        std::set<uint32_t> parents;
        for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
            const KOR_VEXA_TX_QUEUE* tx = _KorVexaTxQueue(context, q);
            const sim::TxQueue* fq = Firmware().lanQueues().find((uint16_t)q);
            ASSERT_NE(fq, nullptr) << "queue " << q;
            // The TEID ties three records of one queue together: the driver's queue, the
            // firmware's queue and the leaf in the software tree.
            EXPECT_EQ(fq->teid, tx->QueueTeid);
            const vexa_sched_node* leaf = vexa_sched_lookup_teid(pi->sched->root, tx->QueueTeid);
            ASSERT_NE(leaf, nullptr) << "queue " << q;
            EXPECT_EQ(leaf->layer, kLeafLayer);
            ASSERT_NE(leaf->parent, nullptr);
            EXPECT_EQ(leaf->parent->layer, kQueueGroupLayer);
            EXPECT_EQ(Teid(leaf->parent), fq->parent);
            EXPECT_EQ(leaf->parent->vsi_handle, context->VsiHandle);
            const vexa_sched_node* vsi = leaf->parent;
            // Climbs from layer 7 through 6 to 5. The null test ends the climb if the chain
            // reaches the root without passing the VSI layer.
            while (vsi != nullptr && vsi->layer != kVsiLayer) {
                vsi = vsi->parent;
            }
            ASSERT_NE(vsi, nullptr);
            EXPECT_EQ(vsi->vsi_handle, context->VsiHandle);
            // Compares pointers, not just handles: the lookup by VSI handle must return the very
            // node the queue hangs under.
            EXPECT_EQ(vsi, vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, 0), context->VsiHandle));
            parents.insert(fq->parent);
        }
        EXPECT_EQ(parents.size(), 4u) << "16 queues over queue-group nodes of 4";
        for (uint32_t p : parents) {
            EXPECT_EQ(Firmware().scheduler().find(p)->children.size(), 4u);
        }
        ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(ExpectBareTree());
        ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    }
}

TEST_F(VexaSchedTree, AResetOfTheFunctionRebuildsTheSameTree) {
    ASSERT_NO_FATAL_FAILURE(Open(4));
    const size_t nodes = Firmware().scheduler().count();
    // Level 7: a PF reset, after which the firmware has its default tree again.
    ASSERT_EQ(KorResetAdapterEx(handle, 7), KOR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
    EXPECT_EQ(Firmware().scheduler().count(), nodes);
    EXPECT_EQ(Firmware().lanQueues().count(), context->TxQueueCount);
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        // The TEID is read from the queue after the reset, so the test doesn't require the
        // firmware to hand out the same numbers as before.
        const vexa_sched_node* leaf = vexa_sched_lookup_teid(pi->sched->root, _KorVexaTxQueue(context, q)->QueueTeid);
        ASSERT_NE(leaf, nullptr) << "queue " << q;
        EXPECT_EQ(leaf->layer, kLeafLayer);
    }
    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(ExpectBareTree());
}

TEST_F(VexaSchedTree, ThePortEtsAnswerBringsTheFirmwaresClassNodesIntoTheTree) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    // The firmware gets a second traffic-class node under the root.
    const uint32_t root = Teid(pi->sched->root);
    // An 8-byte group header, with the parent's TEID at 0 and the element count at 4, is followed
    // by one element at offset 8. The firmware writes the new node's TEID into that same element.
    uint8_t add[8 + VEXA_SCHED_ELEM_SIZE] = {};
    vexa_put_le32(add, root);
    vexa_put_le16(add + 4, 1);
    vexa_put_le32(add + 8 + VEXA_SCHED_ELEM_PARENT, root);
    add[8 + VEXA_SCHED_ELEM_TYPE] = VEXA_SCHED_TYPE_TC;
    uint16_t done = 0;
    // Sending the command directly goes past the software tree, so the firmware now has a class
    // node the driver doesn't know. The lookup of class 1 stays null until the ETS refresh.
    ASSERT_EQ(vexa_aq_sched_elems(&context->Hw, VEXA_AQC_ADD_SCHED_ELEMS, 1, add, sizeof(add), &done), VEXA_SUCCESS);
    ASSERT_EQ(done, 1u);
    const uint32_t second = vexa_le32(add + 8 + VEXA_SCHED_ELEM_TEID);
    EXPECT_EQ(vexa_sched_tc_root(pi, 1), nullptr);
    uint8_t ets[VEXA_PORT_ETS_SIZE] = {};
    ASSERT_EQ(vexa_refresh_port_ets(pi, ets, sizeof(ets)), VEXA_SUCCESS);
    const vexa_sched_node* tc1 = vexa_sched_tc_root(pi, 1);
    ASSERT_NE(tc1, nullptr);
    EXPECT_EQ(Teid(tc1), second);
    EXPECT_EQ(tc1->in_use, 1u);
    EXPECT_EQ(vexa_sched_tc_root(pi, 0), pi->sched->root->children[0]);
    ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
    // An answer naming a node that is not a child of the root changes no class.
    vexa_put_le32(ets + VEXA_PORT_ETS_TC_TEIDS + 4 * 2, Teid(pi->sched->root));
    EXPECT_EQ(vexa_update_port_tc_nodes(pi, ets), VEXA_ERR_CFG);
    EXPECT_EQ(vexa_sched_tc_root(pi, 2), nullptr);
    // A buffer one byte short of the full answer is refused as a bad parameter.
    EXPECT_EQ(vexa_aq_port_ets(pi, ets, VEXA_PORT_ETS_SIZE - 1), VEXA_ERR_PARAM);
}

TEST_F(VexaSchedTree, AVsiSubtreeForManyQueuesHasTheQueueGroupNodesTheyNeedAndGoesWhole) {
    ASSERT_NO_FATAL_FAILURE(Open());
    vexa_sched_node* vsi = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, 0), context->VsiHandle);
    ASSERT_NE(vsi, nullptr);
    // 300 queues in nodes of 8 children: 38 queue-group nodes, under ceil(38 / 8) = 5.
    uint16_t maxQueues[VEXA_MAX_TRAFFIC_CLASS] = {300};
    ASSERT_EQ(vexa_cfg_vsi_lan(pi, context->VsiHandle, 0x01, maxQueues), VEXA_SUCCESS);
    size_t perLayer[VEXA_SCHED_MAX_LAYERS] = {};
    // The sibling list runs through a whole layer of the port, so each node is tested for lying
    // under this VSI. The counts are totals and include the nodes the start had already made for
    // its 16 queues.
    for (const vexa_sched_node* n = pi->sched->sib_head[kQueueGroupLayer]; n != nullptr; n = n->sibling) {
        perLayer[kQueueGroupLayer] += vexa_sched_is_under(n, vsi) ? 1 : 0;
    }
    for (const vexa_sched_node* n = pi->sched->sib_head[kQueueGroupLayer - 1]; n != nullptr; n = n->sibling) {
        perLayer[kQueueGroupLayer - 1] += vexa_sched_is_under(n, vsi) ? 1 : 0;
    }
    EXPECT_EQ(perLayer[kQueueGroupLayer], 38u);
    EXPECT_EQ(perLayer[kQueueGroupLayer - 1], 5u);
    ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
    // While queue leaves hang below it the VSI stays whole.
    const size_t nodes = Firmware().scheduler().count();
    // The refusal has to come before anything is removed, hence the unchanged node count after it.
    // The stop further down succeeds because it takes the queues away as well.
    EXPECT_EQ(vexa_rm_vsi_lan_cfg(pi, context->VsiHandle), VEXA_ERR_IN_USE);
    EXPECT_EQ(Firmware().scheduler().count(), nodes);
    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(ExpectBareTree());
}

TEST_F(VexaSchedTree, AStartThatFailsTakesBackEveryNodeAndQueueItMade) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    struct Case {
        const char* knob;
        int64_t value;
    };
    // The cases fail at successively later points of a start, so each leaves a different amount of
    // work to take back.
    const Case cases[] = {
        {"fw_fail_opcode", VEXA_AQC_ADD_SCHED_ELEMS},  // no node made
        {"fw_fail_opcode", VEXA_AQC_GET_SCHED_ELEMS},  // made in firmware, not read back
        {"fw_fail_opcode", sim::kOpcodeAddTxQueues},   // the subtree made, no queue
        {"sched_max_children", 1},                     // the firmware refuses a full node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.knob << " " << c.value);
        SetKnob(c.knob, c.value);
        EXPECT_NE(KorStartAdapter(handle), KOR_SUCCESS);
        // Cleared before the checks, so that the fault can't disturb the good start that follows.
        SetKnob(c.knob, 0);
        ASSERT_NO_FATAL_FAILURE(ExpectBareTree());
        // A normal start after the failed one shows that nothing left over blocks it, and the stop
        // restores the bare tree the next case begins from.
        ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(Firmware().lanQueues().count(), context->TxQueueCount);
        ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    }
}

}  // namespace
