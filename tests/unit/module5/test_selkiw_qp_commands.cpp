// Queue pairs on the control side over the fake function: the 248-byte host context against
// golden words (with and without its connection and RDMA blocks, the words it does not own
// left as they were), the QP commands' words, what a flush flushes, the QP id range and the
// special send-queue WQEs of connection set-up.
#include <gtest/gtest.h>

#include <map>

#include "shared/pe/selkiw_qp.h"
#include "test_selkiw_fixture.h"

namespace selktest {
namespace {

constexpr uint64_t kUntouched = 0xEEEEEEEEEEEEEEEEull;

class PeQp : public PeFixture {
protected:
    void SetUp() override {
        PeFixture::SetUp();
        qp.dev = &dev;
        qp.qp_uk.qp_id = 0x12345;
        qp.qp_uk.rq_wqe_size = 2;
        qp.ctx_flag28 = 1;
        qp.ctx_flag30 = 1;
        qp.ctx_flag31 = 1;
        qp.hw_rq_size = 5;
        qp.hw_sq_size = 0xA;
        qp.sq_pa = 0x1111222233334000ull;
        qp.rq_pa = 0x5555666677778000ull;
        qp.ctx_value = 0xBEEF;
        qp.tx_handle = 0x2A5;
        qp.ctx_handle = 0xABC;
        qp.aux_buf_pa = 0x9000;
        qp.qp_type = 2;
        qp.hw_host_ctx_pa = 0xC0C0C000;
        qp.shadow_area_pa = 0x5AD000;
        qp.virtual_map = 1;
        hostCtx.fill(kUntouched);
        info.ctx_word21 = 0x2121212121212121ull;
        info.ctx_val17_lo = 0x1ABCD;
        info.ctx_val17_hi = 0x3FFFF;  // 17 bits kept
        info.ctx_val0 = 0x7FF;        // 10 bits kept
        info.ctx_flag47 = 1;
    }
    // The header and words of the WQE the last builder wrote, its valid bit set aside.
    PeWqe Last() {
        PeWqe w;
        memcpy(w.data(), Wqe(lastIndex), sizeof(w));
        EXPECT_EQ(w[3] >> 63, cqp.polarity & 1u) << "valid bit of the pass";
        w[3] &= ~(1ull << 63);
        return w;
    }

    selkiw_sc_qp qp = {};
    selkiw_qp_host_ctx_info info = {};
    std::array<uint64_t, SELKIW_QP_CTX_WORDS> hostCtx;
    uint32_t lastIndex = 0;
    // The host context holds `words` and nothing else has been written.
    void ExpectContext(const std::map<uint32_t, uint64_t>& words) const {
        for (uint32_t i = 0; i < SELKIW_QP_CTX_WORDS; ++i) {
            const auto it = words.find(i);
            EXPECT_EQ(hostCtx[i], it == words.end() ? kUntouched : it->second) << "word " << i;
        }
    }
    size_t Doorbells() const {
        size_t n = 0;
        for (const auto& wr : device.writes) {
            n += wr.first == SELKIW_REG_CQP_DOORBELL.pf ? 1 : 0;
        }
        return n;
    }
};

TEST_F(PeQp, HostContextAlwaysWrittenWordsAndNothingElse) {
    ASSERT_EQ(InitDevice(), SELKIW_SUCCESS);
    ASSERT_EQ(selkiw_sc_qp_setctx(&qp, hostCtx.data(), &info), SELKIW_SUCCESS);
    ExpectContext({{0, 0x83FFD0000200ull},
                   {1, qp.sq_pa},
                   {2, qp.rq_pa},
                   {3, 0xA500},
                   {7, 0},
                   {17, 0x1FFFF0001ABCDull},
                   {21, 0x2121212121212121ull},
                   {22, 0xABC02A5BEEFull}});
}

TEST_F(PeQp, HostContextWithConnectionAndRdmaBlocks) {
    ASSERT_EQ(InitDevice(), SELKIW_SUCCESS);
    selkiw_rdma_ctx_info rdma = {};
    rdma.r_val_a = 0x1FF;
    rdma.r_val_b = 0x101;
    rdma.r_val_c = 0x7FFF;
    rdma.r_val_d = 3;
    rdma.r_flag62 = 1;
    rdma.r_val_e = 0x7F;
    rdma.r_val_f = 2;
    rdma.r_flag20 = 1;
    rdma.r_flag29 = 1;
    rdma.r_val_g = 0xA5;
    selkiw_conn_ctx_info conn = {};
    conn.c_w0_flag3 = 1;
    conn.c_val_a = 3;
    conn.c_w0_flag16 = 1;
    conn.c_val_b = 0x12;
    conn.c_val_c = 0x7F;
    conn.c_w3_flag24 = 1;
    conn.c_val_d = 0x1234;
    conn.c_val_e = 0xFEDC;
    conn.c_val_f = 0xF0F0F0F0;
    conn.c_val_g = 0x0F0F0F0F;
    conn.c_val_h = 1;
    conn.c_val_i = 2;
    conn.c_val_j = 0x7FFF;  // 14 bits kept
    conn.c_val_k = 0xAAAA;
    conn.c_val_l = 0xFFF;
    conn.c_val_m = 0xFFFFF;
    conn.c_w7_flag20 = 1;
    conn.c_w7_flag28 = 1;
    conn.c_val_n = 0xF;
    conn.c_val_o = 0x9;
    conn.c_w7_flag22 = 1;
    for (int i = 0; i < 7; ++i) {
        conn.c_word[i] = 0x0900000000000000ull + i;
    }
    conn.c_val_p = 0xDEADBEEF;
    conn.c_val_q = 0x3F;
    conn.c_addr_b_hi = 0xB1;
    conn.c_addr_b_lo = 0xB2;
    conn.c_addr_a_hi = 0xA1;
    conn.c_addr_a_lo = 0xA2;
    info.rdma = &rdma;
    info.conn = &conn;
    info.rdma_valid = 1;
    info.conn_valid = 1;
    ASSERT_EQ(selkiw_sc_qp_setctx(&qp, hostCtx.data(), &info), SELKIW_SUCCESS);
    ExpectContext({{0, 0x400083FFD001320Bull},
                   {1, qp.sq_pa},
                   {2, qp.rq_pa},
                   {3, 0xFEDC1234017FA512ull},
                   {4, 0x100000002ull},
                   {5, 0xF0F0F0F00F0F0F0Full},
                   {6, 0x0FFFAAAA3FFF0000ull},
                   {7, 0x7FFF0F09105FFFFFull},
                   {9, 0x0900000000000000ull},
                   {10, 0x0900000000000001ull},
                   {11, 0x0900000000000002ull},
                   {12, 0x0900000000000003ull},
                   {13, 0x0900000000000004ull},
                   {14, 0x0900000000000005ull},
                   {15, 0x0900000000000006ull},
                   {16, 0x003F0000DEADBEEFull},
                   {17, 0x1FFFF0001ABCDull},
                   {18, 0x9000},
                   {19, 0xA5},
                   {20, 0x010103FE2012007Full},
                   {21, 0x2121212121212121ull},
                   {22, 0xABC02A5BEEFull},
                   {23, 0xA1000000A2ull},
                   {24, 0xB1000000B2ull}});
    info.rdma = nullptr;
    EXPECT_EQ(selkiw_sc_qp_setctx(&qp, hostCtx.data(), &info), SELKIW_ERR_BAD_PTR) << "a block said valid but absent";
}

TEST_F(PeQp, CommandWords) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(8));
    selkiw_create_qp_info create = {5, 1, 0, 1, 1, 1};
    selkiw_modify_qp_info modify = {};
    modify.mod_val32 = 0x7FFF;  // 14 bits kept
    modify.mod_val48 = 0xF;
    modify.state_code = 5;
    modify.state5_len = 0xFF;
    modify.len_adjust = 1;  // 0xFF + 2 in 8 bits
    modify.flag44 = modify.flag46 = modify.flag52 = modify.flag55 = modify.flag58 = 1;
    selkiw_upload_context_info upload = {0xB0F000, 1, 0, 0xFFFFFFFF, 0xA};
    struct Case {
        const char* name;
        std::function<selkiw_status()> build;
        PeWqe words;
    } cases[] = {
        {"create",
         [&] { return selkiw_sc_qp_create(&qp, &create, 1, false); },
         {0, 0, 0xC0C0C000, 0x5822A40000012345ull, 0, 0x5AD000, 0, 0}},
        {"modify",
         [&] { return selkiw_sc_qp_modify(&qp, &modify, 2, false); },
         {0, 0x000F3FFF00000001ull, 0xC0C0C000, 0x5492700100012345ull, 0, 0x5AD000, 0, 0}},
        {"destroy",
         [&] { return selkiw_sc_qp_destroy(&qp, 3, true, false, false); },
         {0, 0, 0xC0C0C000, 0x0082000200012345ull, 0, 0x5AD000, 0, 0}},
        {"destroy, second flag",
         [&] { return selkiw_sc_qp_destroy(&qp, 3, false, true, false); },
         {0, 0, 0xC0C0C000, 0x0042000200012345ull, 0, 0x5AD000, 0, 0}},
        {"upload",
         [&] { return selkiw_sc_qp_upload_context(&dev, &upload, 4, false); },
         {0, 0, 0xB0F000, 0x400A00130003FFFFull, 0, 0, 0, 0}},
        {"suspend", [&] { return selkiw_sc_suspend_qp(&cqp, &qp, 5); }, {0, 0, 0, 0x0000002900012345ull, 0, 0, 0, 0}},
        {"resume", [&] { return selkiw_sc_resume_qp(&cqp, &qp, 6); }, {0, 0, 0x2A5, 0x0000002A00012345ull, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        lastIndex = cqp.sq_ring.head;
        ASSERT_EQ(c.build(), SELKIW_SUCCESS) << c.name;
        EXPECT_EQ(Last(), c.words) << c.name;
        cqp.sq_ring.tail = cqp.sq_ring.head;  // as if completed
    }
    EXPECT_EQ(Doorbells(), 2u) << "suspend and resume are always posted";
}

TEST_F(PeQp, CreateTakesQpIdsFrom1To0x3FFFF) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(8));
    const selkiw_create_qp_info create = {};
    const struct {
        uint32_t id;
        selkiw_status status;
    } cases[] = {{0, SELKIW_ERR_INVALID_QP_ID},
                 {0x40000, SELKIW_ERR_INVALID_QP_ID},
                 {1, SELKIW_SUCCESS},
                 {0x3FFFF, SELKIW_SUCCESS}};
    for (const auto& c : cases) {
        qp.qp_uk.qp_id = c.id;
        const uint32_t head = cqp.sq_ring.head;
        EXPECT_EQ(selkiw_sc_qp_create(&qp, &create, 0, false), c.status) << c.id;
        EXPECT_EQ(cqp.sq_ring.head, head + (c.status == SELKIW_SUCCESS ? 1 : 0)) << "no WQE taken when refused";
        if (c.status == SELKIW_SUCCESS) {
            EXPECT_EQ(Wqe(head)[3] & 0xFFFFFFFFull, c.id);
        }
    }
}

TEST_F(PeQp, FlushTakesOnlyWhatIsNotFlushedYet) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(16));
    const struct {
        uint8_t sqFlushed, rqFlushed, flushSq, flushRq;
        bool posted;
        uint64_t bits;  // header bits 62:61
        uint8_t sqAfter, rqAfter;
    } cases[] = {
        {0, 0, 1, 1, true, 3, 1, 1}, {0, 0, 0, 1, true, 2, 0, 1},  {0, 0, 1, 0, true, 1, 1, 0},
        {1, 0, 1, 1, true, 2, 1, 1},  // the SQ flushed already: only bit 62
        {0, 1, 1, 1, true, 1, 1, 1}, {1, 1, 1, 1, false, 0, 1, 1}, {0, 0, 0, 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        qp.sq_flushed = c.sqFlushed;
        qp.rq_flushed = c.rqFlushed;
        selkiw_qp_flush_info f = {};
        f.flush_sq = c.flushSq;
        f.flush_rq = c.flushRq;
        const uint32_t head = cqp.sq_ring.head;
        ASSERT_EQ(selkiw_sc_qp_flush_wqes(&qp, &f, 0, false), SELKIW_SUCCESS);
        EXPECT_EQ(cqp.sq_ring.head != head, c.posted);
        if (c.posted) {
            EXPECT_EQ((Wqe(head)[3] >> 61) & 3, c.bits);
            EXPECT_EQ((Wqe(head)[3] >> 32) & 0x3F, SELKIW_OP_QP_FLUSH);
        }
        EXPECT_EQ(qp.sq_flushed, c.sqAfter);
        EXPECT_EQ(qp.rq_flushed, c.rqAfter);
        cqp.sq_ring.tail = cqp.sq_ring.head;
    }
}

TEST_F(PeQp, FlushCodesOnlyForTheQueuesFlushedNow) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(8));
    selkiw_qp_flush_info f = {0x1111, 0x2222, 0x33333333, 0x4444, 0x15, 1, 1, 1, 1};
    qp.sq_flushed = 1;  // only the RQ is flushed now: no SQ codes
    lastIndex = cqp.sq_ring.head;
    ASSERT_EQ(selkiw_sc_qp_flush_wqes(&qp, &f, 0, false), SELKIW_SUCCESS);
    const PeWqe expected = {0, 0x54444, 0x33333333, 0x5800002200012345ull, 0, 0, 0, 0};
    EXPECT_EQ(Last(), expected);
    cqp.sq_ring.tail = cqp.sq_ring.head;
    qp.sq_flushed = 0;
    qp.rq_flushed = 1;
    f.event_valid = 0;
    lastIndex = cqp.sq_ring.head;
    ASSERT_EQ(selkiw_sc_qp_flush_wqes(&qp, &f, 0, false), SELKIW_SUCCESS);
    const PeWqe sqOnly = {0, 0, 0x2222111100000000ull, 0x3000002200012345ull, 0, 0, 0, 0};
    EXPECT_EQ(Last(), sqOnly);
}

TEST_F(PeQp, SpecialSendQueueWqesAtWqeZero) {
    ASSERT_EQ(InitDevice(), SELKIW_SUCCESS);
    uint64_t sqRing[8];
    qp.qp_uk.sq_base = sqRing;
    const struct {
        const char* name;
        std::function<selkiw_status()> build;
        uint8_t polarity;
        std::array<uint64_t, 4> words;
    } cases[] = {
        {"lsmm",
         [&] { return selkiw_sc_send_lsmm(&qp, 0xAB000, 0x40, 0x1234AB); },
         1,
         {0xAB000, 0x1234AB00000040ull, 0, 0x8C00000300000000ull}},
        {"lsmm without stag",
         [&] { return selkiw_sc_send_lsmm_nostag(&qp, 0xAB000, 0x40); },
         0,
         {0xAB000, 0x40, 0, 0x0C00000300000000ull}},
        {"rtr with read",
         [&] { return selkiw_sc_send_rtr(&qp, true); },
         1,
         {0, 0xABCD00000000ull, 0, 0x8000000100001234ull}},
        {"rtr without read", [&] { return selkiw_sc_send_rtr(&qp, false); }, 1, {0, 0, 0, 0x8000000000000000ull}},
    };
    for (const auto& c : cases) {
        std::fill(std::begin(sqRing), std::end(sqRing), kUntouched);
        qp.qp_uk.swqe_polarity = c.polarity;
        ASSERT_EQ(c.build(), SELKIW_SUCCESS) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(sqRing[i], c.words[i]) << c.name << " word " << i;
            EXPECT_EQ(sqRing[4 + i], kUntouched) << c.name << ": WQE 1 untouched";
        }
    }
    EXPECT_EQ(Doorbells(), 0u) << "no doorbell";
}

TEST(SelkiwPd, InitWritesTagDeviceAndId) {
    selkiw_sc_dev dev = {};
    selkiw_sc_pd pd = {};
    ASSERT_EQ(selkiw_sc_pd_init(&dev, &pd, 0x77), SELKIW_SUCCESS);
    EXPECT_EQ(pd.signature, 0x1850445347ull);
    EXPECT_EQ(pd.dev, &dev);
    EXPECT_EQ(pd.pd_id, 0x77u);
}

}  // namespace
}  // namespace selktest
