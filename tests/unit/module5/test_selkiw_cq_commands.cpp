// Ordinary CQs' CQ_MODIFY over the fake function: what the call does not change repeats the
// record's size, CEQ, mapping and bit 46; what it changes is written and kept; a CEQ id out of
// range is refused before a WQE is taken.
#include <gtest/gtest.h>

#include "shared/pe/selkiw_user_queues.h"
#include "test_selkiw_fixture.h"

namespace selktest {
namespace {

// Runs one CQ record through CQ_MODIFY and reads back the WQE that each call leaves in the CQP's
// ring. SetUp makes the CQP first, then the CQ, with distinct values in its fields so that a
// swapped or dropped one shows. The addresses 0xC0000 and 0x5D000 are made up and serve only for
// comparison; the record itself works on the ring and shadow memory allocated here.
class PeCqCommands : public PeFixture {
protected:
    void SetUp() override {
        PeFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeCqp(8));
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &ring, 8 * 32, 128), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &cqShadow, 64, 128), SELKIW_SUCCESS);
        selkiw_cq_init_info info = {};
        info.dev = &dev;
        info.cq_pa = 0xC0000;
        info.shadow_area_pa = 0x5D000;
        info.ceq_id = 5;
        info.ceq_id_valid = 1;
        info.hdr_bit48 = 1;
        info.aux_value = 0x3C;
        info.cq_uk_init_info = {
            nullptr, static_cast<uint64_t*>(ring.va), static_cast<uint64_t*>(cqShadow.va), 8, 0x1FFFF, 0};
        ASSERT_EQ(selkiw_sc_cq_init(&cq, &info), SELKIW_SUCCESS);
        // Set on the record after init, so that the first case can show the bit repeated and the
        // second show it cleared.
        cq.hdr_bit46 = 1;
    }
    void TearDown() override {
        // The record is detached while its ring and shadow memory still exist.
        selkiw_cq_detach(&cq);
        selkiw_free_dma_mem(&hw, &ring);
        selkiw_free_dma_mem(&hw, &cqShadow);
        PeFixture::TearDown();
    }
    selkiw_sc_cq cq = {};
    selkiw_dma_mem ring = {}, cqShadow = {};
};

TEST_F(PeCqCommands, ModifyRepeatsWhatItDoesNotChange) {
    struct Case {
        const char* what;
        selkiw_modify_cq_info info;
        // Checked twice: as the WQE's first word and as the record's own size after the call.
        uint64_t size;
        uint64_t header;  // without the valid bit
    };
    // For the first case the whole header comes to 0x000340040501FFFF: 0x1FFFF at the bottom, CEQ
    // 5 from bit 24, 4 from bit 32, then bits 46, 48 and 49.
    const uint64_t common = 0x1FFFF | 0x04ull << 32 | 1ull << 48;
    // The order matters, since all cases modify the same record: the third passes zero for size
    // and CEQ and must get the second's 64 and 9.
    const Case cases[] = {
        {"nothing changed",
         {0xC0000, 0, nullptr, 0, 0, 0x155, 0, 0, 0, 0, 0, 0, 0, 0},
         8,
         common | 5ull << 24 | 1ull << 46 | 1ull << 49},
        {"resized, another CEQ, bit 46 cleared",
         {0xD0000, 0, nullptr, 9, 64, 0x3FFFF, 0, 2, 0, 1, 1, 1, 0, 1},
         64,
         common | 9ull << 24 | 1ull << 43 | 1ull << 49},
        {"the record's new values repeated",
         {0xD0000, 0, nullptr, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
         64,
         common | 9ull << 24 | 1ull << 49},
    };
    for (const Case& c : cases) {
        // Read before the call, which moves the head on; the same index finds both the WQE and its
        // scratch value.
        const uint32_t index = cqp.sq_ring.head;
        ASSERT_EQ(selkiw_sc_cq_modify(&cq, &c.info, 0x99, false), SELKIW_SUCCESS) << c.what;
        const uint64_t* w = Wqe(index);
        EXPECT_EQ(w[0], c.size) << c.what;
        EXPECT_EQ(w[1], (uint64_t)(uintptr_t)&cq >> 1) << c.what;
        EXPECT_EQ(w[2], c.info.ctx_threshold & 0x3FFFFu) << c.what;
        EXPECT_EQ(w[4], c.info.cq_pa) << c.what << ": not virtually mapped";
        EXPECT_EQ(w[5], 0x5D000u) << c.what;
        EXPECT_EQ(w[6], 0u) << c.what;
        EXPECT_EQ(w[7], 0x3Cu) << c.what;
        EXPECT_EQ(w[3] & ~(1ull << 63), c.header) << c.what;
        EXPECT_EQ(cq.cq_size, c.size) << c.what;
        EXPECT_EQ(scratch[index], 0x99u);
    }
    selkiw_modify_cq_info bad = {};
    bad.ceq_check = 1;
    // 257 is refused here and 256 accepted below, which pins the limit from both sides.
    bad.new_ceq_id = 257;
    const uint32_t head = cqp.sq_ring.head;
    EXPECT_EQ(selkiw_sc_cq_modify(&cq, &bad, 0, false), SELKIW_ERR_INVALID_CEQ_ID);
    EXPECT_EQ(cqp.sq_ring.head, head) << "no WQE taken";
    bad.new_ceq_id = 256;
    EXPECT_EQ(selkiw_sc_cq_modify(&cq, &bad, 0, false), SELKIW_SUCCESS) << "256 is a CEQ id";
}

}  // namespace
}  // namespace selktest
