// Aggregators on the 100-gigabit scheduler tree against the simulated firmware: the test
// VSI moved below an aggregator's node and back when it is removed, with no node left
// behind; refused moves leaving both trees as they were; limits, weights and priorities of
// VSI, aggregator and queue nodes reaching the firmware and their records; one profile use
// per node however often a limit is put back; and the replay of the port's, the classes'
// and the aggregators' settings after a reset.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_txrx.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_sched_agg.h"
#include "shared/vexa_sched_bw.h"
#include "shared/vexa_sched_rl.h"
#include "test_vexa_sched_fixture.h"

namespace {

using namespace vexatest;
namespace sim = hostsim::vexa;

// Aggregator id shared by the tests. It must not be 0, the default aggregator's id, which
// vexa_cfg_aggregator refuses. It must also differ from 9, which the refusal cases use as an
// unknown id; kAgg + 1 serves as another unknown id further down.
constexpr uint32_t kAgg = 7;
// With the root at layer 0, the class node is at 1, the entry point's node at 2 and an aggregator
// at 3. A VSI node at 5 therefore needs one node of layer 4 between it and its aggregator, and the
// node counts in the tests depend on that. The queues' leaves are at layer 8.
constexpr uint8_t kAggLayer = 3;
constexpr uint8_t kVsiLayer = 5;

// Compares the driver's scheduler tree, reached through pi, with the simulated firmware's tree,
// reached through Tree(). The TEID is the key that joins a node of one to its counterpart in the
// other. Only the hardware struct and the VSI handle are kept as members; nodes are looked up when
// needed, because moves, stops and resets replace them.
class VexaSchedAggregators : public VexaSchedPort {
protected:
    void SetUp() override {
        // The base class has to run first, since the context read below comes from it.
        VexaSchedPort::SetUp();
        hw = &context->Hw;
        vsi = context->VsiHandle;
        // The tests dereference VsiNode() without checking it, so a VSI without a node in class 0
        // has to end the test here.
        ASSERT_NE(VsiNode(), nullptr);
    }
    // Writes one entry of the simulated function's fault table. The tests that use it put the
    // value back to 0 straight after the call under test, so that later commands, the teardown's
    // included, run without the fault.
    void SetKnob(const std::string& knob, int64_t value) {
        Fn().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    // The element is kept in the firmware's little-endian layout, so the TEID is converted before
    // it is used as a key for Tree().find.
    static uint32_t Teid(const vexa_sched_node* n) { return vexa_le32(n->elem + VEXA_SCHED_ELEM_TEID); }
    // Searches class 0 afresh on each call. Don't hold the result across a stop or a reset, which
    // take the VSI's node away.
    vexa_sched_node* VsiNode() { return vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, 0), vsi); }
    // The firmware's copy of a driver node. The function returns a value, so it can't use ASSERT;
    // a missing node is recorded as a failure and an empty static node is returned, which lets the
    // caller's expression finish without a null dereference.
    const sim::SchedNode& Fw(const vexa_sched_node* n) {
        const sim::SchedNode* f = Tree().find(Teid(n));
        EXPECT_NE(f, nullptr);
        static const sim::SchedNode none;
        return f != nullptr ? *f : none;
    }
    // The firmware's ancestor of a node at a layer.
    uint32_t FwAncestor(const vexa_sched_node* n, uint8_t layer) {
        // Climbs by the firmware's own parent TEIDs rather than the driver's pointers, so the
        // answer shows what the firmware did even if the driver's tree says otherwise. It returns
        // 0 when the chain ends early, and the node itself if that is already at the layer or
        // above it.
        const sim::SchedNode* f = Tree().find(Teid(n));
        while (f != nullptr && f->layer > layer) {
            f = Tree().find(f->parent);
        }
        return f != nullptr ? f->teid : 0;
    }
    // Reads a little-endian 16-bit field of the element: bytes 0x09 0x00 at offset 6 give 9. The
    // tests read the CIR profile at 4 and its weight at 6, the EIR profile at 8 and its weight at
    // 10, and the shared profile at 12.
    static uint16_t Word(const sim::SchedNode& f, size_t at) { return (uint16_t)(f.data[at] | f.data[at + 1] << 8); }
    // The bandwidth of the profile the firmware node names for a kind (0: none of the
    // software's profiles).
    uint32_t ProfileBw(const vexa_sched_node* n, uint8_t kind) {
        // Offset of the profile id for the kind; anything other than CIR and EIR is taken as
        // shared.
        const size_t at = kind == VEXA_RL_CIR ? 4 : kind == VEXA_RL_EIR ? 8 : 12;
        // Profiles are searched by layer, type and id. The type counts from 0 where the kind
        // counts from 1, so CIR is searched as type 0 and EIR as type 1, the same numbers that the
        // tests pass when they call this search directly.
        const vexa_rl_profile* p = vexa_sched_find_profile(hw, n->layer, (uint8_t)(kind - 1), Word(Fw(n), at));
        return p != nullptr ? p->bw : 0;
    }
    // Every node of the software tree is the firmware's, under the same parent.
    void ExpectTreesAgree() {
        // Walks the driver's tree with an explicit stack. A failed ASSERT leaves only this
        // function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        size_t nodes = 0;
        std::vector<const vexa_sched_node*> todo{pi->sched->root};
        while (!todo.empty()) {
            const vexa_sched_node* n = todo.back();
            todo.pop_back();
            ++nodes;
            const sim::SchedNode* f = Tree().find(Teid(n));
            ASSERT_NE(f, nullptr) << "teid " << Teid(n);
            // The root has no parent in the driver, and the firmware must show that as parent TEID
            // 0.
            EXPECT_EQ(f->parent, n->parent != nullptr ? Teid(n->parent) : 0u) << "teid " << Teid(n);
            EXPECT_EQ(f->children.size(), n->num_children) << "teid " << Teid(n);
            for (uint16_t i = 0; i < n->num_children; ++i) {
                todo.push_back(n->children[i]);
            }
        }
        // The walk only reaches nodes the driver knows. Comparing the totals also catches a node
        // left behind in the firmware alone.
        EXPECT_EQ(nodes, Tree().count());
    }
    void MakeAggregatorWithVsi() {
        // The aggregator has to come first, since a move to an unknown id is refused. The bitmap
        // 0x01 stands for class 0 in both calls; a move to a class in which the aggregator has no
        // node is refused too.
        ASSERT_EQ(vexa_cfg_aggregator(pi, kAgg, 0, 0x01), VEXA_SUCCESS);
        ASSERT_EQ(vexa_move_vsi_to_aggregator(pi, kAgg, vsi, 0x01), VEXA_SUCCESS);
    }

    vexa_hw* hw = nullptr;
    uint16_t vsi = 0;
};

// Follows the node count through the whole cycle as well as the parents. With N nodes at the
// start, configuring gives N + 1, moving gives N again, and removing the aggregator also ends at
// N.
TEST_F(VexaSchedAggregators, TheVsiMovesBelowTheAggregatorAndBackWhenItIsRemoved) {
    const size_t nodes = Tree().count();
    ASSERT_EQ(vexa_cfg_aggregator(pi, kAgg, 0, 0x01), VEXA_SUCCESS);
    const vexa_sched_node* agg = vexa_sched_agg_node(pi, 0, kAgg);
    ASSERT_NE(agg, nullptr);
    EXPECT_EQ(agg->layer, kAggLayer);
    EXPECT_EQ(Fw(agg).layer, kAggLayer);
    EXPECT_EQ(Tree().count(), nodes + 1) << "below the entry point's node, which had room";
    // Configuring an aggregator only makes its node; the VSI stays where it was until the explicit
    // move.
    EXPECT_FALSE(vexa_sched_is_under(VsiNode(), agg));

    ASSERT_EQ(vexa_move_vsi_to_aggregator(pi, kAgg, vsi, 0x01), VEXA_SUCCESS);
    EXPECT_TRUE(vexa_sched_is_under(VsiNode(), agg));
    // The check before this one reads the driver's pointers, this one the firmware's parents, so a
    // move made on one side only fails.
    EXPECT_EQ(FwAncestor(VsiNode(), kAggLayer), Teid(agg)) << "the firmware moved it";
    ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
    // A new parent below the aggregator; the two nodes of the branch the VSI left went.
    EXPECT_EQ(Tree().count(), nodes);
    vexa_sched_agg_info* record = vexa_find_aggregator(hw, kAgg);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->tc_bitmap, 0x01u);
    // The queues' leaves came along.
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        // Looked up by the TEID stored with the queue, so this also proves that the move kept the
        // leaves' TEIDs valid.
        const vexa_sched_node* leaf = vexa_sched_lookup_teid(pi->sched->root, _KorVexaTxQueue(context, q)->QueueTeid);
        ASSERT_NE(leaf, nullptr) << "queue " << q;
        EXPECT_TRUE(vexa_sched_is_under(leaf, agg));
    }

    // Taken as a number before the removal, because the node behind agg is gone afterwards.
    const uint32_t aggTeid = Teid(agg);
    ASSERT_EQ(vexa_rm_aggregator(pi, kAgg), VEXA_SUCCESS);
    EXPECT_EQ(vexa_find_aggregator(hw, kAgg), nullptr);
    EXPECT_EQ(Tree().find(aggTeid), nullptr);
    EXPECT_EQ(vexa_sched_node_agg_id(VsiNode()), VEXA_DFLT_AGG_ID);
    EXPECT_EQ(VsiNode()->layer, kVsiLayer);
    ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
    // The VSI needs nodes at layers 3 and 4 above it again, which make up for the aggregator's
    // node and the parent below it.
    EXPECT_EQ(Tree().count(), nodes);
    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(Tree().count(), 2u) << "root and class node";
}

// Stopping the adapter and removing the aggregator are independent. The stop drops the VSI's
// membership and its branch but keeps the aggregator's record and node, which go only with
// vexa_rm_aggregator.
TEST_F(VexaSchedAggregators, TheStopTakesTheVsiOutAndTheAggregatorsNodeStaysUntilItIsRemoved) {
    ASSERT_NO_FATAL_FAILURE(MakeAggregatorWithVsi());
    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    vexa_sched_agg_info* record = vexa_find_aggregator(hw, kAgg);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(vexa_list_is_empty(&record->agg_vsi_list)) << "the VSI's node is gone";
    const vexa_sched_node* agg = vexa_sched_agg_node(pi, 0, kAgg);
    ASSERT_NE(agg, nullptr);
    EXPECT_EQ(agg->num_children, 0u);
    EXPECT_EQ(Tree().count(), 4u) << "root, class, entry-point node and the aggregator's";
    ASSERT_EQ(vexa_rm_aggregator(pi, kAgg), VEXA_SUCCESS);
    // The entry point's node goes along with the aggregator's, its last child, so four nodes
    // become two.
    EXPECT_EQ(Tree().count(), 2u);
    ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
}

// Covers two sorts of refusal: bad arguments, and a move the firmware rejects after the driver has
// already made a new parent for it and must undo that.
TEST_F(VexaSchedAggregators, RefusedRequestsLeaveBothTreesAsTheyWere) {
    ASSERT_EQ(vexa_cfg_aggregator(pi, kAgg, 0, 0x01), VEXA_SUCCESS);
    // Taken after the aggregator was made, so that its own node is part of the state that must not
    // change.
    const size_t nodes = Tree().count();
    const uint32_t parent = Teid(VsiNode()->parent);
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; kAgg is a
        // compile-time constant and needs no capture.
        int (*call)(vexa_port_info*, uint16_t);
        int status;
    };
    const Case cases[] = {
        {"an unknown aggregator", [](vexa_port_info* p, uint16_t v) { return vexa_move_vsi_to_aggregator(p, 9, v, 1); },
         VEXA_ERR_PARAM},
        {"an invalid VSI handle",
         [](vexa_port_info* p, uint16_t) { return vexa_move_vsi_to_aggregator(p, kAgg, VEXA_MAX_VSI, 1); },
         VEXA_ERR_PARAM},
        {"a class the aggregator has no node in",
         [](vexa_port_info* p, uint16_t v) { return vexa_move_vsi_to_aggregator(p, kAgg, v, 0x02); }, VEXA_ERR_PARAM},
        {"the default aggregator's id", [](vexa_port_info* p, uint16_t) { return vexa_cfg_aggregator(p, 0, 0, 1); },
         VEXA_ERR_PARAM},
        {"removing an unknown aggregator", [](vexa_port_info* p, uint16_t) { return vexa_rm_aggregator(p, 9); },
         VEXA_ERR_DOES_NOT_EXIST},
        {"a limit of a class without the aggregator",
         [](vexa_port_info* p, uint16_t) { return vexa_cfg_aggregator_limit(p, kAgg, 1, VEXA_RL_CIR, 9000); },
         VEXA_ERR_PARAM},
        {"a limit selector that names nothing",
         [](vexa_port_info* p, uint16_t) { return vexa_set_node_limit_by_id(p, 9, 2, 0, VEXA_RL_CIR, 9000); },
         VEXA_ERR_PARAM},
    };
    // State is compared after each case, so a failure names the call that caused it.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(pi, vsi), c.status) << c.what;
        EXPECT_EQ(Tree().count(), nodes) << c.what;
        EXPECT_EQ(Teid(VsiNode()->parent), parent) << c.what;
    }
    // The firmware refusing the move: the parent made for it goes again.
    SetKnob("fw_fail_opcode", VEXA_AQC_MOVE_SCHED_ELEMS);
    // Only the move opcode fails, so the commands that add the new parent still succeed and there
    // is something to roll back.
    EXPECT_EQ(vexa_move_vsi_to_aggregator(pi, kAgg, vsi, 0x01), VEXA_ERR_CFG);
    SetKnob("fw_fail_opcode", 0);
    EXPECT_EQ(Tree().count(), nodes);
    EXPECT_EQ(Teid(VsiNode()->parent), parent);
    // The driver's parent was checked just before; this is the firmware's view of the same link.
    EXPECT_EQ(Fw(VsiNode()).parent, parent);
    EXPECT_TRUE(vexa_list_is_empty(&vexa_find_aggregator(hw, kAgg)->agg_vsi_list)) << "no membership";
    ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
}

// Each setting gets a different number, so a value written to the wrong field or node can't pass
// for the right one.
TEST_F(VexaSchedAggregators, LimitsWeightsAndPrioritiesReachTheFirmwareAndAreRecorded) {
    ASSERT_NO_FATAL_FAILURE(MakeAggregatorWithVsi());
    const vexa_sched_node* agg = vexa_sched_agg_node(pi, 0, kAgg);
    ASSERT_EQ(vexa_cfg_aggregator_limit(pi, kAgg, 0, VEXA_RL_CIR, 20000), VEXA_SUCCESS);
    ASSERT_EQ(vexa_cfg_vsi_limit(pi, vsi, 0, VEXA_RL_EIR, 30000), VEXA_SUCCESS);
    // Weights are indexed by class and the bitmap picks the entries to use, so with 0x01 only
    // weights[0] counts.
    uint16_t weights[VEXA_MAX_TRAFFIC_CLASS] = {9};
    ASSERT_EQ(vexa_set_vsi_weights(pi, vsi, 0x01, VEXA_RL_CIR, weights), VEXA_SUCCESS);
    weights[0] = 11;
    ASSERT_EQ(vexa_set_aggregator_weights(pi, kAgg, 0x01, VEXA_RL_EIR, weights), VEXA_SUCCESS);
    const uint8_t prio = 5;
    ASSERT_EQ(vexa_set_vsi_priorities_in_aggregator(pi, kAgg, 1, &vsi, &prio, 0), VEXA_SUCCESS);

    EXPECT_EQ(ProfileBw(agg, VEXA_RL_CIR), 20000u);
    EXPECT_EQ(ProfileBw(VsiNode(), VEXA_RL_EIR), 30000u);
    EXPECT_EQ(Word(Fw(VsiNode()), 6), 9u) << "CIR weight";
    EXPECT_EQ(Word(Fw(agg), 10), 11u) << "EIR weight";
    // The priority sits in bits 1 to 3 of byte 2. Priority 5 is stored as 0x0A there, and shifting
    // right by one and masking with 7 gives 5 back.
    EXPECT_EQ((Fw(VsiNode()).data[2] >> 1) & 7, prio);
    const vexa_vsi_ctx* ctx = vexa_vsi_ctx_of_handle(hw, vsi);
    ASSERT_NE(ctx, nullptr);
    // The kinds are bits that add up over separate calls: the priority, the EIR limit and the CIR
    // weight were each set on the VSI by its own call. The aggregator's settings go to the
    // aggregator's record instead.
    EXPECT_EQ(ctx->sched_bw[0].kinds, VEXA_BW_PRIO | VEXA_BW_EIR | VEXA_BW_CIR_WT);
    EXPECT_EQ(ctx->sched_bw[0].eir_bw, 30000u);
    const vexa_sched_agg_info* record = vexa_find_aggregator(hw, kAgg);
    EXPECT_EQ(record->bw[0].kinds, VEXA_BW_CIR | VEXA_BW_EIR_WT);
    EXPECT_EQ(record->bw[0].cir_bw, 20000u);
    // The default takes the kind out of the record and the profile off the node.
    ASSERT_EQ(vexa_cfg_vsi_limit(pi, vsi, 0, VEXA_RL_EIR, VEXA_RL_DEFAULT_BW), VEXA_SUCCESS);
    EXPECT_EQ(ctx->sched_bw[0].kinds & VEXA_BW_EIR, 0u);
    // Profile id 0 in the EIR field is what a node without a limit of its own carries.
    EXPECT_EQ(Word(Fw(VsiNode()), 8), 0u);

    // Queue priorities: every TEID must be a leaf, or nothing is written.
    const uint32_t leaf0 = _KorVexaTxQueue(context, 0)->QueueTeid;
    const uint32_t leaf1 = _KorVexaTxQueue(context, 1)->QueueTeid;
    // The valid leaf comes first on purpose. If entries were written as they were checked, leaf0
    // would already have priority 3 when the VSI's TEID is refused; its priority of 0 shows that
    // the whole list is checked beforehand.
    const uint32_t mixed[] = {leaf0, Teid(VsiNode())};
    const uint8_t prios[] = {3, 3};
    EXPECT_EQ(vexa_set_queue_priorities(pi, 2, mixed, prios), VEXA_ERR_PARAM);
    EXPECT_EQ((Tree().find(leaf0)->data[2] >> 1) & 7, 0);
    const uint32_t leaves[] = {leaf0, leaf1};
    const uint8_t two[] = {3, 6};
    ASSERT_EQ(vexa_set_queue_priorities(pi, 2, leaves, two), VEXA_SUCCESS);
    EXPECT_EQ((Tree().find(leaf0)->data[2] >> 1) & 7, 3);
    EXPECT_EQ((Tree().find(leaf1)->data[2] >> 1) & 7, 6);
    // The limit of a node named by its TEID, and of a TEID's parent.
    ASSERT_EQ(vexa_set_node_limit_by_id(pi, leaf0, VEXA_SCHED_ID_TEID_PARENT, 0, VEXA_RL_CIR, 7000), VEXA_SUCCESS);
    // The selector makes the limit land one level above the TEID that was passed, so the parent is
    // read here and not the leaf.
    EXPECT_EQ(ProfileBw(vexa_sched_lookup_teid(pi->sched->root, leaf0)->parent, VEXA_RL_CIR), 7000u);
}

// One call sets three limits on a node, in the order CIR, EIR, shared, and each must end up in its
// own profile field.
TEST_F(VexaSchedAggregators, SharedLimitsOfAVsiAndAnAggregatorGoOnTheirNodes) {
    ASSERT_NO_FATAL_FAILURE(MakeAggregatorWithVsi());
    ASSERT_EQ(vexa_set_vsi_shared_limits(pi, vsi, 10000, 20000, 30000), VEXA_SUCCESS);
    ASSERT_EQ(vexa_set_aggregator_shared_limits(pi, kAgg, 40000, 50000, 60000), VEXA_SUCCESS);
    const vexa_sched_node* agg = vexa_sched_agg_node(pi, 0, kAgg);
    const uint32_t vsiBw[] = {ProfileBw(VsiNode(), VEXA_RL_CIR), ProfileBw(VsiNode(), VEXA_RL_EIR),
                              ProfileBw(VsiNode(), VEXA_RL_SHARED)};
    const uint32_t aggBw[] = {ProfileBw(agg, VEXA_RL_CIR), ProfileBw(agg, VEXA_RL_EIR), ProfileBw(agg, VEXA_RL_SHARED)};
    EXPECT_EQ(std::vector<uint32_t>(vsiBw, vsiBw + 3), (std::vector<uint32_t>{10000, 20000, 30000}));
    EXPECT_EQ(std::vector<uint32_t>(aggBw, aggBw + 3), (std::vector<uint32_t>{40000, 50000, 60000}));
    EXPECT_EQ(vexa_find_aggregator(hw, kAgg)->bw[0].kinds, VEXA_BW_CIR | VEXA_BW_EIR | VEXA_BW_SHARED);
    // Back to no shared limit: no profile on the node.
    ASSERT_EQ(vexa_set_vsi_shared_limits(pi, vsi, VEXA_RL_DEFAULT_BW, VEXA_RL_DEFAULT_BW, VEXA_RL_DEFAULT_BW),
              VEXA_SUCCESS);
    // An absent shared limit has its own marker, unlike CIR and EIR, where the id 0 stands for the
    // default.
    EXPECT_EQ(Word(Fw(VsiNode()), 12), VEXA_RL_NO_PROFILE);
    // Nothing else was set on this VSI, so its record must be empty and not just lack these three
    // kinds.
    EXPECT_EQ(vexa_vsi_ctx_of_handle(hw, vsi)->sched_bw[0].kinds, 0u);
}

// The shared placement of one class of an aggregator, and the reset of a VSI's aggregator
// limits: every limit of the aggregator's node back to its default, in the firmware and in the
// aggregator's record.
TEST_F(VexaSchedAggregators, AVsisAggregatorLimitsGoBackToTheirDefaults) {
    EXPECT_EQ(vexa_reset_vsi_agg_limits(pi, VEXA_MAX_VSI), VEXA_ERR_PARAM);
    ASSERT_NO_FATAL_FAILURE(MakeAggregatorWithVsi());
    EXPECT_EQ(vexa_set_aggregator_tc_shared_limits(pi, kAgg, 1, 1000, 2000, 3000), VEXA_ERR_PARAM) << "no node";
    EXPECT_EQ(vexa_set_aggregator_tc_shared_limits(pi, kAgg + 1, 0, 1000, 2000, 3000), VEXA_ERR_PARAM);
    ASSERT_EQ(vexa_set_aggregator_tc_shared_limits(pi, kAgg, 0, 40000, 50000, 60000), VEXA_SUCCESS);
    const vexa_sched_node* agg = vexa_sched_agg_node(pi, 0, kAgg);
    EXPECT_EQ(ProfileBw(agg, VEXA_RL_SHARED), 60000u);
    // A limit on the VSI's own node, as a control: the reset must touch the aggregator's node
    // only.
    ASSERT_EQ(vexa_cfg_vsi_limit(pi, vsi, 0, VEXA_RL_CIR, 9000), VEXA_SUCCESS);
    // Counts the aggregator's three profiles and the VSI's one among the others, so the reset has
    // to lower it by exactly three.
    const size_t profiles = Tree().profiles().size();

    ASSERT_EQ(vexa_reset_vsi_agg_limits(pi, vsi), VEXA_SUCCESS);
    EXPECT_EQ(Word(Fw(agg), 4), 0u) << "CIR profile 0";
    EXPECT_EQ(Word(Fw(agg), 8), 0u) << "EIR profile 0";
    EXPECT_EQ(Word(Fw(agg), 12), VEXA_RL_NO_PROFILE);
    EXPECT_EQ(vexa_find_aggregator(hw, kAgg)->bw[0].kinds, 0u);
    EXPECT_EQ(Tree().profiles().size(), profiles - 3) << "the aggregator's profiles are forgotten";
    EXPECT_EQ(ProfileBw(VsiNode(), VEXA_RL_CIR), 9000u) << "the VSI's own node keeps its limit";
}

// A queue priority set by TEID is recorded with the queue and comes back on its new leaf.
TEST_F(VexaSchedAggregators, AQueuePriorityComesBackWithTheQueue) {
    const uint32_t leaf = _KorVexaTxQueue(context, 1)->QueueTeid;
    const uint8_t prio = 4;
    ASSERT_EQ(vexa_set_queue_priorities(pi, 1, &leaf, &prio), VEXA_SUCCESS);
    // Entry of class 0, queue 1, the queue whose leaf was named by TEID above. The record belongs
    // to the queue and not to the leaf, so it outlives the leaf.
    const vexa_lan_q_entry* entry = vexa_get_lan_q_entry(hw, vsi, 0, 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bw.kinds, VEXA_BW_PRIO);
    EXPECT_EQ(entry->bw.priority, prio);
    ASSERT_EQ(_KorVexaSetupTransmitStructuresPerQueue(handle, 1), KOR_SUCCESS);
    const uint32_t again = _KorVexaTxQueue(context, 1)->QueueTeid;
    // Without a new TEID the next check could be reading the old leaf, which had the priority all
    // along.
    ASSERT_NE(again, leaf);
    EXPECT_EQ((Tree().find(again)->data[2] >> 1) & 7, prio);
}

// Guards the use count of a profile. If every repeat added a use, three calls would give 3, the
// default would leave 2, and the firmware would never be told to forget the profile.
TEST_F(VexaSchedAggregators, ALimitPutBackOnItsNodeIsStillOneUseOfItsProfile) {
    const uint32_t leaf = _KorVexaTxQueue(context, 0)->QueueTeid;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(vexa_cfg_queue_limit(pi, vsi, 0, 0, VEXA_RL_CIR, 6000), VEXA_SUCCESS);
    }
    const uint16_t id = Word(*Tree().find(leaf), 4);
    // Layer 8 and type 0 are the queue leaf's layer and CIR.
    const vexa_rl_profile* p = vexa_sched_find_profile(hw, 8, 0, id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ref_cnt, 1u);
    ASSERT_EQ(vexa_cfg_queue_limit(pi, vsi, 0, 0, VEXA_RL_CIR, VEXA_RL_DEFAULT_BW), VEXA_SUCCESS);
    EXPECT_EQ(Tree().profiles().count(id), 0u) << "the firmware forgets it with its only user gone";
}

// Calls the replay while both trees are still intact. It must recognise what is already there,
// restoring the bitmaps without adding nodes, profiles or profile uses.
TEST_F(VexaSchedAggregators, AReplayPutsTheVsiBackIntoItsAggregatorWithoutMakingAnything) {
    ASSERT_NO_FATAL_FAILURE(MakeAggregatorWithVsi());
    ASSERT_EQ(vexa_cfg_vsi_limit(pi, vsi, 0, VEXA_RL_EIR, 30000), VEXA_SUCCESS);
    const size_t nodes = Tree().count();
    const size_t profiles = Tree().profiles().size();
    // Clears the record of what is set up but keeps the aggregator and its VSI entry, which the
    // replay works from.
    vexa_replay_clear_agg_bitmaps(hw);
    vexa_sched_agg_info* record = vexa_find_aggregator(hw, kAgg);
    EXPECT_EQ(record->tc_bitmap, 0u);
    ASSERT_EQ(vexa_replay_vsi_aggregator(pi, vsi), VEXA_SUCCESS);
    EXPECT_EQ(record->tc_bitmap, 0x01u);
    // Must hold before the cast below: the next pointer of an empty list is no entry. The cast
    // also relies on the list node being the first member of vexa_agg_vsi_entry.
    ASSERT_FALSE(vexa_list_is_empty(&record->agg_vsi_list));
    EXPECT_EQ(reinterpret_cast<vexa_agg_vsi_entry*>(record->agg_vsi_list.next)->tc_bitmap, 0x01u);
    EXPECT_EQ(Tree().count(), nodes) << "the aggregator's node is taken again, not made twice";
    EXPECT_EQ(Tree().profiles().size(), profiles);
    EXPECT_TRUE(vexa_sched_is_under(VsiNode(), vexa_sched_agg_node(pi, 0, kAgg)));
    EXPECT_EQ(ProfileBw(VsiNode(), VEXA_RL_EIR), 30000u);
    const vexa_rl_profile* p = vexa_sched_find_profile(hw, kVsiLayer, 1, Word(Fw(VsiNode()), 8));
    ASSERT_NE(p, nullptr);
    // The replay applies the EIR limit to a node that already has it, which must not count as a
    // second use.
    EXPECT_EQ(p->ref_cnt, 1u);
}

// Sets limits and weights at port, class and aggregator level, then resets. The nodes are new
// afterwards, so the values can only have come from the driver's records.
TEST_F(VexaSchedAggregators, AResetBringsBackThePortClassAndAggregatorSettings) {
    ASSERT_EQ(vexa_cfg_port_limit(pi, VEXA_RL_CIR, 90000000), VEXA_SUCCESS);
    ASSERT_EQ(vexa_cfg_tc_limit(pi, 0, VEXA_RL_EIR, 40000000), VEXA_SUCCESS);
    ASSERT_EQ(vexa_set_tc_weight(pi, 0, VEXA_RL_CIR, 7), VEXA_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(MakeAggregatorWithVsi());
    ASSERT_EQ(vexa_cfg_aggregator_limit(pi, kAgg, 0, VEXA_RL_CIR, 20000), VEXA_SUCCESS);
    // Kept as a number, because the node doesn't survive the reset.
    const uint32_t oldAgg = Teid(vexa_sched_agg_node(pi, 0, kAgg));

    // Level 7: a PF reset; the firmware starts again from its default tree.
    ASSERT_EQ(KorResetAdapterEx(handle, 7), KOR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
    EXPECT_EQ(ProfileBw(pi->sched->root, VEXA_RL_CIR), 90000000u);
    const vexa_sched_node* tc = vexa_sched_tc_root(pi, 0);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(ProfileBw(tc, VEXA_RL_EIR), 40000000u);
    EXPECT_EQ(Word(Fw(tc), 6), 7u) << "CIR weight";
    const vexa_sched_node* agg = vexa_sched_agg_node(pi, 0, kAgg);
    ASSERT_NE(agg, nullptr);
    EXPECT_NE(Teid(agg), oldAgg) << "made again";
    EXPECT_EQ(Fw(agg).layer, kAggLayer);
    EXPECT_EQ(ProfileBw(agg, VEXA_RL_CIR), 20000u);
    // The VSI the restart made is in the default aggregator, not below the one made first.
    ASSERT_NE(VsiNode(), nullptr);
    EXPECT_EQ(vexa_sched_node_agg_id(VsiNode()), VEXA_DFLT_AGG_ID);
    // It can go in again and out with the aggregator.
    ASSERT_EQ(vexa_move_vsi_to_aggregator(pi, kAgg, vsi, 0x01), VEXA_SUCCESS);
    ASSERT_EQ(vexa_rm_aggregator(pi, kAgg), VEXA_SUCCESS);
    // After the removal neither tree may keep a trace of the aggregator that was remade, which
    // shows that a replayed node can be used and taken away like one configured directly.
    ASSERT_NO_FATAL_FAILURE(ExpectTreesAgree());
}

}  // namespace
