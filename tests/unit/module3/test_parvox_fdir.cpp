// The flow director's table set-up, masks and commands on a simulated tqb function, whose
// table keeps the filters the commands add and answers the queries.
#include <arpa/inet.h>

#include <cstring>

#include "shared/parvox_fdir.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

// Checks the flow director calls by what they leave behind: an add must leave its filter, hash and
// ports in the registers, and a refused call must write nothing. The fixture starts the function
// and sets up perfect-filter mode before each test, and Flow builds the input and mask pair that
// the perfect-filter adds share. Register reads show the last command, the simulated table's count
// shows whether a filter was stored or removed, and write counts, zeroed just before the call
// under test, show which commands were sent.
constexpr uint32_t kFieldMask = 0xEE70;
constexpr uint32_t kFreeCount = 0xEE38;  // the simulated table answers its filter count here
constexpr uint32_t kCmdDrop = 1u << 9;
constexpr uint32_t kCmdTunnel = 1u << 23;

class ParvoxFdir : public ParvoxTest {
protected:
    void SetUp() override {
        ParvoxTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(parvox_init_fdir_perfect_tqb(&hw, 3, false), PARVOX_SUCCESS);
    }
    // A TCP flow 10.0.0.1:1000 -> 10.0.0.2:2000 and a mask comparing addresses and ports.
    static void Flow(parvox_fdir_filter_input* input, parvox_fdir_filter_input* mask, uint8_t flowType) {
        // Whatever is not set below stays zero, and in the mask that includes the flow type, VLAN
        // id and pool.
        memset(input, 0, sizeof(*input));
        memset(mask, 0, sizeof(*mask));
        input->flow_type = flowType;
        input->src_ip[0] = htonl(0x0A000001);
        input->dst_ip[0] = htonl(0x0A000002);
        input->src_port = htons(1000);
        input->dst_port = htons(2000);
        // All ones read the same in either byte order, so the masks need no htonl or htons.
        mask->src_ip[0] = mask->dst_ip[0] = 0xFFFFFFFF;
        mask->src_port = mask->dst_port = 0xFFFF;
    }
    // Counts since the last ResetCounts, so a test has to call that right before the step it
    // measures.
    uint64_t CommandWrites() { return counts().writesOf[PARVOX_FDIRCMD]; }
};

TEST_F(ParvoxFdir, APerfectFilterIsAddedWithItsCommandWordQueriedAndErasedOnce) {
    parvox_fdir_filter_input input;
    parvox_fdir_filter_input mask;
    Flow(&input, &mask, PARVOX_FDIR_FLOW_TCP);
    ASSERT_EQ(parvox_fdir_add_perfect_filter_tqb(&hw, &input, &mask, 5, 9, false), PARVOX_SUCCESS);
    // One word holds the whole command: status in bits 1:0, flow type in 7:5, drop in 9, queue in
    // 22:16 and tunnel in 23. Queue 9 alone is 0x90000.
    const uint32_t command = Reg(PARVOX_FDIRCMD);
    EXPECT_EQ(command & 0x3u, 0u) << "the command completed";
    EXPECT_EQ(command >> 16 & 0x7F, 9u);
    EXPECT_EQ(command >> 5 & 0x7, PARVOX_FDIR_FLOW_TCP);
    EXPECT_EQ(command & (kCmdDrop | kCmdTunnel), 0u);
    // The filter's id, 5, is the high half. The low half is the bucket hash, taken from input
    // after the add has run.
    EXPECT_EQ(Reg(PARVOX_FDIRHASH), 5u << 16 | input.bkt_hash);
    // Source port low, destination port high: 0x07D003E8, swapped back from the network order Flow
    // stores.
    EXPECT_EQ(Reg(PARVOX_FDIRPORT), 1000u | 2000u << 16) << "ports in host order";
    EXPECT_EQ(Reg(kFreeCount), 1u);
    // Erasing asks first; a filter that is gone gets no remove command.
    ASSERT_EQ(parvox_fdir_erase_perfect_filter_tqb(&hw, &input, 5), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(kFreeCount), 0u);
    ResetCounts();
    ASSERT_EQ(parvox_fdir_erase_perfect_filter_tqb(&hw, &input, 5), PARVOX_SUCCESS);
    EXPECT_EQ(CommandWrites(), 1u) << "the query alone";
}

TEST_F(ParvoxFdir, TheDropQueueAndTunnelledFlowsSetTheirCommandBits) {
    struct Case {
        uint8_t flowType, queue;
        uint32_t bits;
    };
    // Queue 127 brings the drop bit and 0x10 in the flow type the tunnel bit, independently of
    // each other; the last case has both.
    for (const Case c : {Case{PARVOX_FDIR_FLOW_UDP, 127, kCmdDrop}, Case{PARVOX_FDIR_FLOW_TCP | 0x10, 9, kCmdTunnel},
                         Case{PARVOX_FDIR_FLOW_UDP | 0x10, 127, kCmdDrop | kCmdTunnel}}) {
        parvox_fdir_filter_input input;
        parvox_fdir_filter_input mask;
        Flow(&input, &mask, c.flowType);
        ASSERT_EQ(parvox_fdir_add_perfect_filter_tqb(&hw, &input, &mask, 1, c.queue, false), PARVOX_SUCCESS);
        EXPECT_EQ(Reg(PARVOX_FDIRCMD) & (kCmdDrop | kCmdTunnel), c.bits) << (int)c.flowType << " " << (int)c.queue;
    }
}

TEST_F(ParvoxFdir, MasksTheHardwareCannotExpressAreRefusedBeforeAnyMaskIsWritten) {
    struct Case {
        const char* name;
        uint16_t vlan;  // host order
        uint8_t pool, flowType;
        uint16_t portMask;
        int status;
        // A set bit means the field is ignored. By the rows below, bit 0 is the VLAN id, bit 1 the
        // priority, bit 2 the pool and bit 3 layer 4, while bits 4 and 5 stay set. The whole tag
        // with layer 4 is 0x3F less bits 0, 1 and 3, or 0x34.
        uint32_t fieldMask;
    };
    const Case cases[] = {
        {"VLAN id only", 0x0FFF, 0, 7, 0xFFFF, PARVOX_SUCCESS, 0x36},
        {"bit 12 ignored", 0x1FFF, 0, 7, 0xFFFF, PARVOX_SUCCESS, 0x36},
        {"whole tag", 0xEFFF, 0, 7, 0xFFFF, PARVOX_SUCCESS, 0x34},
        {"priority only", 0xE000, 0, 7, 0xFFFF, PARVOX_SUCCESS, 0x35},
        {"no tag, pool compared", 0, 0x7F, 7, 0xFFFF, PARVOX_SUCCESS, 0x33},
        {"no layer 4", 0, 0, 4, 0, PARVOX_SUCCESS, 0x3F},
        {"part of the id", 0x00FF, 0, 7, 0xFFFF, PARVOX_ERR_CONFIG, 0},
        {"part of the pool", 0, 0x3F, 7, 0xFFFF, PARVOX_ERR_CONFIG, 0},
        {"half a flow type", 0, 0, 5, 0xFFFF, PARVOX_ERR_CONFIG, 0},
        {"ports without a layer 4", 0, 0, 4, 0xFFFF, PARVOX_ERR_CONFIG, 0},
    };
    for (const Case& c : cases) {
        parvox_fdir_filter_input mask = {};
        mask.vlan_id = htons(c.vlan);
        mask.vm_pool = c.pool;
        mask.flow_type = c.flowType;
        mask.src_port = mask.dst_port = c.portMask;
        // No accepted row expects 0, so a value left by the row before cannot pass. Writing it
        // ahead of ResetCounts keeps it out of the count.
        SetReg(kFieldMask, 0);
        ResetCounts();
        EXPECT_EQ(parvox_fdir_set_input_mask_tqb(&hw, &mask, false), c.status) << c.name;
        if (c.status == PARVOX_SUCCESS) {
            EXPECT_EQ(Reg(kFieldMask), c.fieldMask) << c.name;
        } else {
            EXPECT_EQ(counts().writes, 0u) << c.name;
        }
    }
}

TEST_F(ParvoxFdir, SignatureFiltersTakeTheLayer4FlowTypesOnly) {
    for (uint8_t type : {1, 2, 3, 5, 6, 7}) {
        for (uint8_t tunnel : {0, 0x10}) {
            ResetCounts();
            // The flow type starts at bit 8 of the hash input: type 5 tunnelled is 0x15 << 8, or
            // 0x1500. The outcome is judged by the register writes.
            parvox_fdir_add_signature_filter_tqb(&hw, (uint32_t)(type | tunnel) << 8, 0x12345678, 4);
            ASSERT_EQ(CommandWrites(), 1u) << (int)type;
            EXPECT_EQ((Reg(PARVOX_FDIRCMD) & kCmdTunnel) != 0, tunnel != 0) << (int)type;
        }
    }
    ResetCounts();
    parvox_fdir_add_signature_filter_tqb(&hw, 4u << 8, 0x12345678, 4);
    EXPECT_EQ(counts().writes, 0u) << "IPv6 without a layer-4 kind is refused";
}

TEST_F(ParvoxFdir, ACommandThatNeverCompletesStopsTheReinitialisationAndKeepsTheTable) {
    parvox_fdir_filter_input input;
    parvox_fdir_filter_input mask;
    Flow(&input, &mask, PARVOX_FDIR_FLOW_TCP);
    ASSERT_EQ(parvox_fdir_add_perfect_filter_tqb(&hw, &input, &mask, 5, 9, false), PARVOX_SUCCESS);
    SetKnob("fdir_command_stuck", 1);
    // A flow other than the stored one, so a count of 1 further down also shows that this add
    // stored nothing.
    Flow(&input, &mask, PARVOX_FDIR_FLOW_UDP);
    EXPECT_EQ(parvox_fdir_add_perfect_filter_tqb(&hw, &input, &mask, 6, 9, false), PARVOX_ERR_FDIR_CMD_INCOMPLETE);
    // The pending command has to finish before the table may be cleared, so the call ends here
    // with the same error.
    EXPECT_EQ(parvox_reinit_fdir_tables_tqb(&hw), PARVOX_ERR_FDIR_CMD_INCOMPLETE);
    EXPECT_EQ(Reg(kFreeCount), 1u) << "the table was left as it was";
    SetKnob("fdir_command_stuck", 0);
    // Completion is read from the low two bits of this register, so they are zeroed by hand before
    // the retry.
    SetReg(PARVOX_FDIRCMD, 0);
    EXPECT_EQ(parvox_reinit_fdir_tables_tqb(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(kFreeCount), 0u) << "the clear-table bit emptied it";
}

}  // namespace
}  // namespace parvoxtest
