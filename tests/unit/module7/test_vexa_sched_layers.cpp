// The 100-gigabit scheduler tree in the five layers of a package's Tx topology: the VSI node
// at layer 3 is the queue-group node itself, the transmit queue a leaf right below it, and the
// stop leaves the root and its class node.
#include <gtest/gtest.h>

#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_ddp_package.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_internal.h"
#include "private/vexa_i_txrx.h"
#include "shared/vexa_ddp.h"
#include "shared/vexa_sched.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;
namespace sim = hostsim::vexa;

class VexaSchedLayers : public VexaHost {
protected:
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    sim::Scheduler& Tree() {
        return dynamic_cast<sim::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model())
            .firmware()
            .scheduler();
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(VexaSchedLayers, WithFiveLayersTheVsiNodeIsTheParentOfItsQueues) {
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xAF, 0, 0x1592, {{"tx_topology_5_layers", 1}})}));
    ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    sim::DdpPackageOptions options;
    options.name = "Five layers";
    const std::vector<uint8_t> package = sim::buildDdpPackage(options);
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle), KOR_SUCCESS);
    EXPECT_EQ(vexa_change_tx_topo(&_KorVexaGetContext(handle)->Hw, package.data(), (uint32_t)package.size()),
              VEXA_SUCCESS);
    _KorVexaReleaseToolsAq(handle);
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    handle = nullptr;
    ASSERT_EQ(Tree().layers(), 5u);

    ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags | KOR_INIT_FLAG_TX_RX),
              KOR_SUCCESS);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    vexa_port_info* pi = context->Hw.port_info;
    ASSERT_NE(context->Hw.sched_res, nullptr);
    EXPECT_EQ(context->Hw.sched_res->num_layers, 5u);
    EXPECT_EQ(vexa_sched_vsi_layer(&context->Hw), 3u);
    EXPECT_EQ(vexa_sched_qgroup_layer(&context->Hw), 3u);
    const vexa_sched_node* vsi = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, 0), context->VsiHandle);
    ASSERT_NE(vsi, nullptr);
    EXPECT_EQ(vsi->layer, 3u);
    ASSERT_GE(context->TxQueueCount, 1u);
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        const uint32_t teid = _KorVexaTxQueue(context, q)->QueueTeid;
        const sim::SchedNode* leaf = Tree().find(teid);
        ASSERT_NE(leaf, nullptr) << "queue " << q;
        EXPECT_EQ(leaf->layer, 4u);
        EXPECT_EQ(leaf->parent, vexa_le32(vsi->elem + VEXA_SCHED_ELEM_TEID));
    }
    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(Tree().count(), 2u) << "the root and its class node";
}

}  // namespace
