// The ETS shares of a DCB configuration in the 100-gigabit scheduler tree: the local MIB the
// shared code programs makes the simulated firmware give each class it uses a class node
// weighted by its share; the port's ETS answer brings those nodes, with their weights, into
// the software tree, and a new configuration's shares replace the old ones.
#include <gtest/gtest.h>

#include "shared/vexa_dcb.h"
#include "shared/vexa_sched.h"
#include "test_vexa_sched_fixture.h"

namespace {

using namespace vexatest;

vexa_dcbx_cfg EtsConfig(uint8_t classes, const uint8_t* shares) {
    vexa_dcbx_cfg cfg = {};
    cfg.etscfg.maxtcs = 8;
    for (uint8_t prio = 0; prio < VEXA_DCB_MAX_TCS; ++prio) {
        cfg.etscfg.prio_table[prio] = (uint8_t)(prio % classes);
        cfg.etscfg.tcbw_table[prio] = prio < classes ? shares[prio] : 0;
        cfg.etscfg.tsa_table[prio] = 2;
    }
    cfg.etsrec = cfg.etscfg;
    return cfg;
}

class VexaSchedDcbEts : public VexaSchedPort {
protected:
    // The CIR weight of class tc's node in the software tree and in the firmware's.
    void ExpectShare(uint8_t tc, uint16_t share) {
        SCOPED_TRACE(testing::Message() << "class " << (int)tc);
        const vexa_sched_node* node = vexa_sched_tc_root(pi, tc);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(vexa_le16(node->elem + VEXA_SCHED_ELEM_CIR_WEIGHT), share);
        EXPECT_EQ(vexa_le16(node->elem + VEXA_SCHED_ELEM_EIR_WEIGHT), share);
        const hostsim::vexa::SchedNode* f = Tree().find(vexa_le32(node->elem + VEXA_SCHED_ELEM_TEID));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->data[6] | f->data[7] << 8, share);
    }
    int Program(const vexa_dcbx_cfg& cfg) {
        vexa_dcb_port port = {};
        port.hw = &context->Hw;
        port.pi = pi;
        port.local = cfg;
        int status = vexa_program_dcb_mib(&port);
        uint8_t ets[VEXA_PORT_ETS_SIZE] = {};
        return status == VEXA_SUCCESS ? vexa_refresh_port_ets(pi, ets, sizeof(ets)) : status;
    }
};

TEST_F(VexaSchedDcbEts, EachClassOfTheConfigurationGetsANodeWeightedByItsShare) {
    EXPECT_EQ(vexa_sched_tc_root(pi, 1), nullptr) << "one class before";
    const uint8_t four[] = {10, 20, 30, 40};
    ASSERT_EQ(Program(EtsConfig(4, four)), VEXA_SUCCESS);
    for (uint8_t tc = 0; tc < 4; ++tc) {
        ASSERT_NO_FATAL_FAILURE(ExpectShare(tc, four[tc]));
    }
    EXPECT_EQ(vexa_sched_tc_root(pi, 4), nullptr);
    // New shares on the same classes.
    const uint8_t other[] = {70, 10, 10, 10};
    ASSERT_EQ(Program(EtsConfig(4, other)), VEXA_SUCCESS);
    for (uint8_t tc = 0; tc < 4; ++tc) {
        ASSERT_NO_FATAL_FAILURE(ExpectShare(tc, other[tc]));
    }
    // A class with no share still gets a weight the scheduler can use.
    const uint8_t zero[] = {100, 0};
    ASSERT_EQ(Program(EtsConfig(2, zero)), VEXA_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(ExpectShare(0, 100));
    ASSERT_NO_FATAL_FAILURE(ExpectShare(1, 1));
}

}  // namespace
