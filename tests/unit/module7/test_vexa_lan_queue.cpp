// LAN queues of the 100-gigabit shared code against the simulated firmware: every context
// field packed at its widest value comes out whole where the device reads it, the add and
// disable commands refuse malformed buffers before sending, and the firmware's queue count
// follows what was added and taken away.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "shared/vexa_lan_queue.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;
namespace sim = hostsim::vexa;

uint64_t Widest(uint16_t width) { return width >= 64 ? ~0ull : (1ull << width) - 1; }

void Store(void* record, const vexa_ctx_field& f, uint64_t value) {
    uint8_t* p = static_cast<uint8_t*>(record) + f.offset;
    for (uint16_t i = 0; i < f.size_bytes; ++i) {
        p[i] = (uint8_t)(value >> (8 * i));
    }
}

size_t Rows(const vexa_ctx_field* table) {
    size_t n = 0;
    while (table[n].width != 0) {
        ++n;
    }
    return n;
}

TEST(VexaQueueContext, ReceiveFieldsAtTheirWidestComeOutWholeAndAlone) {
    const size_t rows = Rows(vexa_rlan_ctx_info);
    ASSERT_EQ(rows, sim::kRxContextFields);
    for (size_t row = 0; row <= rows; ++row) {
        SCOPED_TRACE(testing::Message() << (row == rows ? "every field" : "field ") << row);
        vexa_rlan_ctx ctx = {};
        for (size_t i = 0; i < rows; ++i) {
            if (row == rows || i == row) {
                Store(&ctx, vexa_rlan_ctx_info[i], Widest(vexa_rlan_ctx_info[i].width));
            }
        }
        uint8_t packed[VEXA_RXQ_CTX_SIZE];
        memset(packed, 0, sizeof(packed));
        ASSERT_EQ(vexa_pack_context(nullptr, &ctx, packed, sizeof(packed), vexa_rlan_ctx_info), VEXA_SUCCESS);
        const auto seen = sim::unpackContext(packed, sizeof(packed), sim::kRxContextLayout);
        for (size_t i = 0; i < rows; ++i) {
            const uint64_t expected = (row == rows || i == row) ? Widest(vexa_rlan_ctx_info[i].width) : 0;
            EXPECT_EQ(seen[i], expected) << "device field " << i;
        }
        vexa_rlan_ctx back = {};
        ASSERT_EQ(vexa_unpack_context(packed, sizeof(packed), &back, vexa_rlan_ctx_info), VEXA_SUCCESS);
        EXPECT_EQ(memcmp(&back, &ctx, sizeof(ctx)), 0);
    }
}

TEST(VexaQueueContext, FieldsSpanningMoreBytesThanTheirSourceKeepTheirUpperBits) {
    // Completion-queue row 8: one source byte, eight bits from bit 161 (two packed bytes).
    uint8_t source[96] = {};
    source[22] = 0xFF;
    uint8_t packed[88] = {};
    ASSERT_EQ(vexa_pack_context(nullptr, source, packed, sizeof(packed), vexa_cmplq_ctx_info), VEXA_ERR_INVAL_SIZE)
        << "row 9's 64-byte source ends the packing";
    EXPECT_EQ(sim::contextBits(packed, sizeof(packed), {161, 8}), 0xFFu);
    // A field that would reach past the packed buffer is refused, not written past its end.
    const vexa_ctx_field beyond[] = {{0, 2, 16, 8}, {0, 0, 0, 0}};
    uint8_t small[2] = {};
    uint16_t value = 0xFFFF;
    EXPECT_EQ(vexa_pack_context(nullptr, &value, small, sizeof(small), beyond), VEXA_ERR_INVAL_SIZE);
    EXPECT_EQ(small[0], 0);
}

class VexaLanQueueHost : public VexaHost {
protected:
    void SetUp() override {
        VexaHost::SetUp();
        // Room for every queue of the tests under one queue-group node.
        ASSERT_NO_FATAL_FAILURE(StartHost({VexaFunction(0xAF, 0, 0x1592, {{"sched_max_children", 64}})}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
        hw = &_KorVexaGetContext(handle)->Hw;
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    sim::LanQueues& Queues() {
        return dynamic_cast<sim::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model())
            .firmware()
            .lanQueues();
    }
    // The firmware's queue-group node at the end of its default branch, and the node above it.
    uint32_t QueueGroup(int up = 0) {
        const sim::Scheduler& tree =
            dynamic_cast<sim::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model())
                .firmware()
                .scheduler();
        const sim::SchedNode* n = tree.find(tree.rootTeid());
        while (n != nullptr && n->layer + 2u < tree.layers()) {
            n = tree.find(n->children.front());
        }
        for (; n != nullptr && up > 0; --up) {
            n = tree.find(n->parent);
        }
        return n != nullptr ? n->teid : 0;
    }
    // One group of one queue under `parent`.
    static std::vector<uint8_t> AddBuffer(uint32_t parent, uint16_t id, const vexa_tlan_ctx& ctx) {
        std::vector<uint8_t> b(vexa_txq_group_size(1), 0);
        vexa_put_le32(&b[0], parent);
        b[4] = 1;
        vexa_put_le16(&b[VEXA_TXQ_GROUP_HEADER + VEXA_TXQ_ENTRY_ID], id);
        EXPECT_EQ(vexa_pack_context(nullptr, &ctx, &b[VEXA_TXQ_GROUP_HEADER + VEXA_TXQ_ENTRY_CTX], VEXA_TXQ_CTX_SIZE,
                                    vexa_tlan_ctx_info),
                  VEXA_SUCCESS);
        return b;
    }
    int Add(std::vector<uint8_t>& b) { return vexa_aq_add_lan_txq(hw, 1, b.data(), (uint16_t)b.size()); }
    int Disable(uint32_t parent, uint16_t id) {
        std::vector<uint8_t> b(vexa_dis_txq_group_size(1), 0);
        vexa_put_le32(&b[0], parent);
        b[4] = 1;
        vexa_put_le16(&b[6], id);
        return vexa_aq_dis_lan_txq(hw, 1, b.data(), (uint16_t)b.size(), VEXA_DIS_TXQ_RESET_NONE, 0);
    }

    KOR_ADAPTER_HANDLE handle = nullptr;
    vexa_hw* hw = nullptr;
};

TEST_F(VexaLanQueueHost, TransmitContextFieldsReachTheFirmwareWhole) {
    const size_t rows = Rows(vexa_tlan_ctx_info);
    ASSERT_EQ(rows, sim::kTxContextFields + 1);  // the last row is never packed
    // Queue 100 carries every field at its widest value; queue i carries field i alone.
    for (size_t row = 0; row <= sim::kTxContextFields; ++row) {
        SCOPED_TRACE(testing::Message() << "queue for field " << row);
        vexa_tlan_ctx ctx = {};
        for (size_t i = 0; i < sim::kTxContextFields; ++i) {
            if (row == sim::kTxContextFields || i == row) {
                Store(&ctx, vexa_tlan_ctx_info[i], Widest(vexa_tlan_ctx_info[i].width));
            }
        }
        const uint16_t id = row == sim::kTxContextFields ? 100 : (uint16_t)row;
        std::vector<uint8_t> b = AddBuffer(QueueGroup(), id, ctx);
        ASSERT_EQ(Add(b), VEXA_SUCCESS);
        const sim::TxQueue* q = Queues().find(id);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(vexa_le32(&b[VEXA_TXQ_GROUP_HEADER + VEXA_TXQ_ENTRY_TEID]), q->teid);
        for (size_t i = 0; i < sim::kTxContextFields; ++i) {
            const uint64_t expected =
                (row == sim::kTxContextFields || i == row) ? Widest(vexa_tlan_ctx_info[i].width) : 0;
            EXPECT_EQ(q->context[i], expected) << "device field " << i;
        }
    }
    EXPECT_EQ(Queues().count(), sim::kTxContextFields + 1);
}

TEST_F(VexaLanQueueHost, AddAndDisableKeepTheFirmwareCount) {
    const size_t before = Queues().count();
    vexa_tlan_ctx ctx = {};
    ctx.qlen = 128;
    const uint32_t parent = QueueGroup();
    std::vector<uint8_t> b = AddBuffer(parent, 3, ctx);
    ASSERT_EQ(Add(b), VEXA_SUCCESS);
    EXPECT_EQ(Queues().count(), before + 1);
    // The same queue again: the firmware says it is there already.
    std::vector<uint8_t> again = AddBuffer(parent, 3, ctx);
    EXPECT_EQ(Add(again), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(hw->adminq.last_fw_status, VEXA_AQ_RC_EEXIST);
    EXPECT_EQ(Queues().count(), before + 1);
    // Under another parent the queue is not found; under its own it goes.
    EXPECT_EQ(Disable(QueueGroup(1), 3), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(Queues().count(), before + 1);
    EXPECT_EQ(Disable(parent, 3), VEXA_SUCCESS);
    EXPECT_EQ(Queues().count(), before);
    EXPECT_EQ(Disable(parent, 3), VEXA_ERR_AQ_ERROR);
    // A parent that is no queue-group node, or that the firmware does not know, takes none.
    struct Refusal {
        uint32_t parent;
        uint32_t code;
    };
    for (const Refusal& r : {Refusal{QueueGroup(1), 14}, Refusal{0x7FFFFFFF, 2}}) {
        std::vector<uint8_t> elsewhere = AddBuffer(r.parent, 4, ctx);
        EXPECT_EQ(Add(elsewhere), VEXA_ERR_AQ_ERROR);
        EXPECT_EQ(hw->adminq.last_fw_status, r.code);
        EXPECT_EQ(Queues().find(4), nullptr);
    }
}

TEST_F(VexaLanQueueHost, MalformedBuffersAreRefusedBeforeAnythingIsSent) {
    vexa_tlan_ctx ctx = {};
    std::vector<uint8_t> b = AddBuffer(QueueGroup(), 9, ctx);
    struct Case {
        uint8_t groups;
        uint16_t size;
    };
    const Case cases[] = {
        {1, (uint16_t)(b.size() - 1)}, {1, (uint16_t)(b.size() + 1)}, {2, (uint16_t)b.size()},
        {128, (uint16_t)b.size()},     {0, (uint16_t)b.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "groups " << (int)c.groups << " size " << c.size);
        std::vector<uint8_t> copy = b;
        copy.resize(c.size + 8u);
        EXPECT_EQ(vexa_aq_add_lan_txq(hw, c.groups, copy.data(), c.size), VEXA_ERR_PARAM);
        EXPECT_EQ(Queues().find(9), nullptr);
    }
    EXPECT_EQ(vexa_aq_add_lan_txq(hw, 1, nullptr, 56), VEXA_ERR_PARAM);
    // Disable: one group's size exactly (6 + 2n, padded when n is even), and a buffer or a reset.
    std::vector<uint8_t> d(8, 0);
    d[4] = 1;
    EXPECT_EQ(vexa_aq_dis_lan_txq(hw, 1, d.data(), 7, VEXA_DIS_TXQ_RESET_NONE, 0), VEXA_ERR_PARAM);
    d[4] = 2;
    EXPECT_EQ(vexa_aq_dis_lan_txq(hw, 1, d.data(), 10, VEXA_DIS_TXQ_RESET_NONE, 0), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_dis_lan_txq(hw, 1, nullptr, 0, VEXA_DIS_TXQ_RESET_NONE, 0), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_dis_lan_txq(hw, 0, nullptr, 0, VEXA_DIS_TXQ_RESET_VM, 3), VEXA_SUCCESS);
}

}  // namespace
