// The transmit scheduler of a device of several ports: a tree per enabled port (the management
// port too) read from the firmware's topology of that port; on a QRKM device three more
// traffic-class nodes under each root and the root children's CGD numbers, in the software
// tree and in the firmware, and the default scheduler register entries; a firmware that
// refuses the extra nodes leaves no port with a tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_internal.h"
#include "shared/vexa_replay.h"
#include "shared/vexa_sched.h"
#include "shared/vexa_switch_filters.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;
namespace sim = hostsim::vexa;

constexpr uint32_t kSchedRegDefaults[4] = {0x1F011F02, 0x0F010F02, 0x04280420, 0x04290421};
const std::vector<uint8_t> kPorts = {0, 1, 2, 3, 20};

class VexaSchedPorts : public VexaHost {
protected:
    void Open(uint16_t deviceId, const std::map<std::string, int64_t>& faults = {}) {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xB4, 0, deviceId, faults)}));
        // Switch-mode devices come up without the transmit/receive set-up, so the scheduler is
        // built here on the hardware record the bring-up made.
        ASSERT_EQ(KorInitializeAdapter(Location(0xB4, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
        hw = &_KorVexaGetContext(handle)->Hw;
        ASSERT_EQ(hw->sched_res, nullptr);
        ASSERT_EQ(hw->ena_lports, 0x10000Fu);
    }
    void TearDown() override {
        if (handle != nullptr) {
            vexa_sched_cleanup_all(hw);
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    hostsim::Function& Fn() { return *host().function(hostsim::PciLocation{0, 0xB4, 0, 0}); }
    sim::Scheduler& Tree() { return dynamic_cast<sim::VexaModel&>(Fn().model()).firmware().scheduler(); }
    uint32_t Register(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_TRUE(Fn().readRegister(offset, &value));
        return value;
    }
    static uint32_t Teid(const vexa_sched_node* node) { return vexa_le32(node->elem + VEXA_SCHED_ELEM_TEID); }

    KOR_ADAPTER_HANDLE handle = nullptr;
    vexa_hw* hw = nullptr;
};

TEST_F(VexaSchedPorts, AQrkmDeviceGivesEveryPortFourClassNodesWithTheirCgdNumbers) {
    ASSERT_NO_FATAL_FAILURE(Open(0x188F));
    ASSERT_EQ(vexa_sched_init_ports(hw), VEXA_SUCCESS);
    for (uint8_t port : kPorts) {
        SCOPED_TRACE(testing::Message() << "port " << (int)port);
        vexa_port_info* pi = &hw->port_info[port];
        ASSERT_NE(pi->sched, nullptr);
        ASSERT_NE(pi->sched->root, nullptr);
        EXPECT_EQ(Teid(pi->sched->root), Tree().rootTeid(port)) << "the tree of this port's topology";
        const vexa_sched_node* root = pi->sched->root;
        ASSERT_EQ(root->num_children, 4u);
        ASSERT_EQ(Tree().find(Teid(root))->children.size(), 4u);
        for (uint16_t i = 0; i < root->num_children; ++i) {
            const vexa_sched_node* child = root->children[i];
            EXPECT_EQ(child->tc_num, i);
            EXPECT_EQ(child->elem[VEXA_SCHED_ELEM_TYPE], VEXA_SCHED_TYPE_TC);
            EXPECT_EQ(child->cgd, i + 4 * port);
            ASSERT_NE(Tree().find(Teid(child)), nullptr);
            EXPECT_EQ(Tree().find(Teid(child))->cgd, i + 4 * port) << "the firmware holds the same number";
            EXPECT_EQ(vexa_sched_tc_root(pi, (uint8_t)i), child);
        }
    }
    for (uint8_t port = 0; port < VEXA_MAX_PORTS; ++port) {
        if (std::find(kPorts.begin(), kPorts.end(), port) == kPorts.end()) {
            EXPECT_EQ(hw->port_info[port].sched, nullptr) << "port " << (int)port << " is not enabled";
        }
    }
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(Register(0x458000 + 0x800 * k), kSchedRegDefaults[k]) << "entry " << k;
    }
}

// A root with more children than the four of the bring-up still gets a CGD number for each,
// in the firmware too.
TEST_F(VexaSchedPorts, EveryRootChildGetsItsCgdNumberHoweverManyThereAre) {
    ASSERT_NO_FATAL_FAILURE(Open(0x188F));
    ASSERT_EQ(vexa_sched_init_ports(hw), VEXA_SUCCESS);
    vexa_port_info* pi = &hw->port_info[1];
    ASSERT_EQ(vexa_sched_add_extra_nodes(pi), VEXA_SUCCESS);
    ASSERT_EQ(pi->sched->root->num_children, 7u);
    ASSERT_EQ(vexa_sched_assign_cgds(pi), VEXA_SUCCESS);
    for (uint16_t i = 0; i < pi->sched->root->num_children; ++i) {
        SCOPED_TRACE(i);
        const vexa_sched_node* child = pi->sched->root->children[i];
        EXPECT_EQ(child->cgd, i + 4u);
        EXPECT_EQ(Tree().find(Teid(child))->cgd, i + 4u);
    }
}

TEST_F(VexaSchedPorts, ASwitchDeviceOfAnotherKindGetsTheTreesAlone) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1896));
    ASSERT_EQ(vexa_sched_init_ports(hw), VEXA_SUCCESS);
    for (uint8_t port : kPorts) {
        SCOPED_TRACE(testing::Message() << "port " << (int)port);
        ASSERT_NE(hw->port_info[port].sched, nullptr);
        EXPECT_EQ(Teid(hw->port_info[port].sched->root), Tree().rootTeid(port));
        EXPECT_EQ(hw->port_info[port].sched->root->num_children, 1u);
        EXPECT_EQ(hw->port_info[port].sched->root->children[0]->cgd, 0u);
    }
    EXPECT_EQ(Register(0x458000), 0u);
}

TEST_F(VexaSchedPorts, ARootWithoutRoomForTheExtraNodesLeavesNoPortWithATree) {
    // Every layer takes three children: a root with its class node has room for two more.
    ASSERT_NO_FATAL_FAILURE(Open(0x188F, {{"sched_max_children", 3}}));
    EXPECT_EQ(vexa_sched_init_ports(hw), VEXA_ERR_CFG);
    for (uint8_t port = 0; port < VEXA_MAX_PORTS; ++port) {
        EXPECT_EQ(hw->port_info[port].sched, nullptr) << "port " << (int)port;
    }
    EXPECT_EQ(Tree().find(Tree().rootTeid(0))->children.size(), 1u) << "the refused add took nothing";
    EXPECT_EQ(Register(0x458000), 0u);
}

// The settings kept for each port's root and classes go back to the firmware port by port: a
// replay on a device of several ports reaches the trees of the ports after the first.
TEST_F(VexaSchedPorts, AReplayPutsEveryPortsLimitsBackOnItsOwnNodes) {
    ASSERT_NO_FATAL_FAILURE(Open(0x188F));
    ASSERT_EQ(vexa_sched_init_ports(hw), VEXA_SUCCESS);
    struct Kept {
        uint8_t port;
        int tc;  // -1: the port's root
        uint32_t kbps;
    };
    const Kept kept[] = {{2, 1, 50000}, {3, -1, 80000}, {20, 3, 20000}};
    for (const Kept& k : kept) {
        vexa_bw_info& bw = k.tc < 0 ? hw->port_info[k.port].root_bw : hw->port_info[k.port].tc_bw[k.tc];
        bw.kinds |= VEXA_BW_CIR;
        bw.cir_bw = k.kbps;
    }
    ASSERT_EQ(vexa_replay_port_config(hw, vexa_port0_switch_info(hw)), VEXA_SUCCESS);
    for (const Kept& k : kept) {
        SCOPED_TRACE(testing::Message() << "port " << (int)k.port << " class " << k.tc);
        vexa_port_info* pi = &hw->port_info[k.port];
        const vexa_sched_node* node = k.tc < 0 ? pi->sched->root : vexa_sched_tc_root(pi, (uint8_t)k.tc);
        ASSERT_NE(node, nullptr);
        const sim::SchedNode* fw = Tree().find(Teid(node));
        ASSERT_NE(fw, nullptr);
        const uint16_t profile = (uint16_t)(fw->data[sim::kSchedCirIdAt] | fw->data[sim::kSchedCirIdAt + 1] << 8);
        ASSERT_NE(profile, 0u) << "the node is limited again";
        ASSERT_EQ(Tree().profiles().count(profile), 1u);
        EXPECT_EQ(Tree().profiles().at(profile).layer, node->layer + 1);
    }
    // A class without a kept setting keeps the default profile.
    const vexa_sched_node* plain = vexa_sched_tc_root(&hw->port_info[1], 1);
    EXPECT_EQ(Tree().find(Teid(plain))->data[sim::kSchedCirIdAt], 0u);
}

}  // namespace
