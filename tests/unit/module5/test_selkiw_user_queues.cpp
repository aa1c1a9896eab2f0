// The protocol engine's user-level queues over the fake function: WQE sizes, the ring
// discipline of a QP's send queue (slot 0 kept, padding NOPs before a WQE that would cross a
// 128-byte line, the valid bit of the next slot, a full ring), the work requests against golden
// words, when the doorbell is rung, receive WQEs, and the decoding of data completions (a
// context that is no QP of the device, flushed work reported one WQE at a time).
#include <gtest/gtest.h>

#include <vector>

#include "shared/pe/selkiw_user_queues.h"
#include "test_selkiw_fixture.h"

namespace selktest {
namespace {

// Bit 63 of the fourth 64-bit word, the place of the valid bit in send WQEs, receive WQEs and
// completion entries alike. The golden words use it set, which is right for a ring's first pass;
// on the second pass a posted entry carries 0 there.
constexpr uint64_t kValid = 1ull << 63;
// The register's offset. MakeQp adds it to the window's address to form the doorbell pointer, and
// the tests use the same offset to look the write up in the fake.
constexpr uint32_t kRegQpDoorbell = SELKIW_REG_QP_DOORBELL.pf;

// The expected sizes follow from the WQE's layout: the first 32 bytes hold one fragment or 16
// inline bytes beside the header word, and a further 32 bytes hold two fragments or 32 inline
// bytes. So 3 fragments take 64 bytes and 4 take 96, while 48 inline bytes (16 + 32) still fit 64
// and 49 need 96.
TEST(SelkiwUserQueueSizes, FragmentsInlineLengthsAndShifts) {
    struct Case {
        // The three size functions share this signature, so one table can drive them.
        selkiw_status (*fn)(uint32_t, uint32_t*);
        uint32_t in;
        selkiw_status status;
        uint32_t size;
    };
    // The rows sit on both sides of the size steps up to the first refused value.
    // selkiw_qp_wqe_size differs from the fragment function at 4: it gives 128 where the other
    // gives 96, because a queue's WQE size is a power of two times 32 bytes.
    const Case cases[] = {
        {selkiw_fragcnt_to_wqesize, 0, 0, 32},
        {selkiw_fragcnt_to_wqesize, 1, 0, 32},
        {selkiw_fragcnt_to_wqesize, 2, 0, 64},
        {selkiw_fragcnt_to_wqesize, 3, 0, 64},
        {selkiw_fragcnt_to_wqesize, 4, 0, 96},
        {selkiw_fragcnt_to_wqesize, 5, 0, 96},
        {selkiw_fragcnt_to_wqesize, 6, 0, 128},
        {selkiw_fragcnt_to_wqesize, 7, 0, 128},
        {selkiw_fragcnt_to_wqesize, 8, -21, 0},
        {selkiw_inline_data_size_to_wqesize, 0, 0, 32},
        {selkiw_inline_data_size_to_wqesize, 16, 0, 32},
        {selkiw_inline_data_size_to_wqesize, 17, 0, 64},
        {selkiw_inline_data_size_to_wqesize, 48, 0, 64},
        {selkiw_inline_data_size_to_wqesize, 49, 0, 96},
        {selkiw_inline_data_size_to_wqesize, 80, 0, 96},
        {selkiw_inline_data_size_to_wqesize, 81, 0, 128},
        {selkiw_inline_data_size_to_wqesize, 112, 0, 128},
        {selkiw_inline_data_size_to_wqesize, 113, -26, 0},
        {selkiw_qp_wqe_size, 0, 0, 32},
        {selkiw_qp_wqe_size, 1, 0, 32},
        {selkiw_qp_wqe_size, 2, 0, 64},
        {selkiw_qp_wqe_size, 3, 0, 64},
        {selkiw_qp_wqe_size, 4, 0, 128},
        {selkiw_qp_wqe_size, 7, 0, 128},
        {selkiw_qp_wqe_size, 8, -21, 0},
    };
    for (const Case& c : cases) {
        uint32_t size = 0;
        EXPECT_EQ(c.fn(c.in, &size), c.status) << c.in;
        // The size column counts for accepted inputs; in the refused rows it is a filler that is
        // not compared.
        if (c.status == 0) {
            EXPECT_EQ(size, c.size) << c.in;
        }
    }
    // The shift is the queue's WQE size as a power of two over 32 bytes: a limit of 4 gives shift
    // 2, and 32 << 2 is the 128 bytes that selkiw_qp_wqe_size reports for 4. The two arrays are
    // read in parallel, so an added limit needs its shift at the same place.
    const uint32_t limits[] = {0, 1, 2, 3, 4, 7};
    const uint8_t shifts[] = {0, 0, 1, 1, 2, 2};
    for (size_t i = 0; i < std::size(limits); ++i) {
        EXPECT_EQ(selkiw_get_wqe_shift(limits[i]), shifts[i]) << limits[i];
    }
}

// A QP's user-level queues on fake DMA blocks, with a register base so that its doorbell
// reaches the fake's registers.
class PeUserQueues : public PeFixture {
protected:
    // The register base is set after the base fixture's set-up, so nothing done to hw there can
    // replace it. The doorbell pointers handed to the queue set-ups lie in this same window at
    // their registers' offsets.
    void SetUp() override {
        PeFixture::SetUp();
        hw.reg_base = regWindow;
    }
    // A test that makes no completion queue leaves those records zeroed, so a null address means
    // there is nothing to give back. The blocks go back before the base fixture is torn down,
    // since freeing them needs hw.
    void TearDown() override {
        for (selkiw_dma_mem* m : {&sqMem, &rqMem, &shadowMem, &cqMem, &cqShadowMem}) {
            if (m->va != nullptr) {
                selkiw_free_dma_mem(&hw, m);
            }
        }
        PeFixture::TearDown();
    }
    // Returns the status of the init call, so that a test can check refusals too. The sizes are in
    // WQEs and the limits in fragments per WQE. Blocks are allocated only while no send queue
    // block is held: a second call with other sizes needs the old blocks freed first, or it would
    // run on memory of the old size.
    selkiw_status MakeQp(uint32_t sqSize, uint8_t sqLimit, uint32_t rqSize = 4, uint8_t rqLimit = 2) {
        // The send queue is counted in 32-byte slots: 8 WQEs with a limit of 4 give 8 << 2 = 32
        // slots, or 1024 bytes. The floor of 4 slots keeps a block behind the undersized requests
        // that the init is expected to refuse.
        const uint32_t sqBytes = std::max<uint32_t>(sqSize << selkiw_get_wqe_shift(sqLimit), 4) * 32;
        // The receive queue is counted in whole WQEs: 16 of them with a limit of 4 need 16 * (32
        // << 2) = 2048 bytes.
        const uint32_t rqBytes = std::max<uint32_t>(rqSize, 4) * (32u << selkiw_get_wqe_shift(rqLimit));
        if (sqMem.va == nullptr) {
            EXPECT_EQ(selkiw_allocate_dma_mem(&hw, &sqMem, sqBytes, 128), SELKIW_SUCCESS);
            EXPECT_EQ(selkiw_allocate_dma_mem(&hw, &rqMem, rqBytes, 128), SELKIW_SUCCESS);
            EXPECT_EQ(selkiw_allocate_dma_mem(&hw, &shadowMem, 64, 128), SELKIW_SUCCESS);
        }
        // Send ids are kept per 32-byte slot, under the slot where the WQE starts, and receive ids
        // per WQE. Both arrays are sized before their data pointers go into the init record,
        // because assign may move the storage.
        sqTrack.assign(sqBytes / 32, 0);
        rqIds.assign(std::max<uint32_t>(rqSize, 4), 0);
        selkiw_qp_uk_init_info info = {};
        info.sq = static_cast<uint64_t*>(sqMem.va);
        info.rq = static_cast<uint64_t*>(rqMem.va);
        info.wqe_alloc_reg = regWindow + kRegQpDoorbell;
        info.shadow_area = static_cast<uint64_t*>(shadowMem.va);
        info.sq_wrtrk_array = sqTrack.data();
        info.rq_wrid_array = rqIds.data();
        // This number comes back later as the value written to the doorbell register and as the QP
        // id in a decoded completion.
        info.qp_id = 9;
        info.sq_size = sqSize;
        info.rq_size = rqSize;
        info.max_sq_frag_cnt = sqLimit;
        info.max_rq_frag_cnt = rqLimit;
        qp.hw = &hw;
        return selkiw_qp_uk_init(&qp, &info);
    }
    // The assertions here end only this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. An entry takes 32 bytes, so the default of 8 entries needs 256.
    void MakeCq(uint32_t entries = 8) {
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &cqMem, entries * 32, 128), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &cqShadowMem, 64, 128), SELKIW_SUCCESS);
        cq.dev = &dev;
        selkiw_cq_uk_init_info info = {};
        info.cq_db = regWindow + SELKIW_REG_CQ_DOORBELL.pf;
        info.cq_base = static_cast<uint64_t*>(cqMem.va);
        info.shadow_area = static_cast<uint64_t*>(cqShadowMem.va);
        info.cq_size = entries;
        info.cq_id = 5;
        ASSERT_EQ(selkiw_cq_uk_init(&cq, &info), SELKIW_SUCCESS);
        // Polling checks a completion's context against the QPs of this device record. With qp as
        // the head of the list, an entry that carries its address is accepted and one that carries
        // 0x1000 is refused.
        dev.signature = SELKIW_TAG_DEVICE;
        dev.hw = &hw;
        dev.qp_list = &qp;
    }
    // Four 64-bit words make one 32-byte slot, and four slots one 128-byte line: Slot(4) is the
    // start of the second line.
    uint64_t* Slot(uint32_t slot) { return static_cast<uint64_t*>(sqMem.va) + 4 * slot; }
    // Counts in whole WQEs and takes the stride from the initialised QP: with rq_wqe_size 1 it is
    // 4 << 1 = 8 words, or 64 bytes. It is meaningful only after MakeQp has succeeded.
    uint64_t* Rq(uint32_t index) { return static_cast<uint64_t*>(rqMem.va) + index * (4u << qp.rq_wqe_size); }
    uint64_t* Cqe(uint32_t index) { return static_cast<uint64_t*>(cqMem.va) + 4 * index; }
    size_t Doorbells() const { return device.WritesTo(kRegQpDoorbell); }

    // A send of `n` fragments, the 32-bit value 0xFEED.
    selkiw_status Send(uint32_t n, uint64_t wrId = 0x77, bool signaled = true) {
        // Uses the first `n` entries of the fixed fragment list. The request is built but not
        // posted (the last argument of selkiw_send is false), so the doorbell count stays as it
        // was and the ring can be inspected on its own.
        selkiw_post_sq_info info = {};
        info.wr_id = wrId;
        info.op_type = SELKIW_UK_OP_SEND;
        info.signaled = signaled ? 1 : 0;
        info.op.send.sg_list = frags;
        info.op.send.num_sges = (uint8_t)n;
        return selkiw_send(&qp, &info, 0xFEED, false);
    }

    // The register window the doorbells lie in (4 MB, as the module maps it): only its addresses
    // are used, the fake takes the offsets.
    std::vector<uint8_t> window = std::vector<uint8_t>(4u << 20);
    // Declared after the window because members are initialised in the order of their declaration;
    // placed before it, data() would be called on a vector that does not exist yet.
    uint8_t* regWindow = window.data();
    selkiw_qp_uk qp = {};
    selkiw_sc_cq cq = {};
    selkiw_dma_mem sqMem = {}, rqMem = {}, shadowMem = {}, cqMem = {}, cqShadowMem = {};
    std::vector<uint64_t> sqTrack, rqIds;
    // No two fragments share an address, a length or a third value, so a fragment written to the
    // wrong place shows up in the golden words. Seven is the largest count the size functions
    // accept.
    const selkiw_sge frags[7] = {{0x1000, 0x10, 0x101}, {0x2000, 0x20, 0x202}, {0x3000, 0x30, 0x303},
                                 {0x4000, 0x40, 0x404}, {0x5000, 0x50, 0x505}, {0x6000, 0x60, 0x606},
                                 {0x7000, 0x70, 0x707}};
};

TEST_F(PeUserQueues, InitSizesAndTheFirstSlot) {
    struct Case {
        uint32_t sq;
        uint8_t limit;
        selkiw_status status;
        uint32_t slots;
    };
    // The slot count is the queue size shifted by the WQE shift. A limit of 4 turns 2048 into 8192
    // slots, which is accepted, and 4096 into 16384, which is refused, while 4096 with a limit of
    // 1 stays at 4096. Sizes 3 and 2 are refused where 4 is taken, and 8 fragments are over the
    // limit of 7.
    const Case cases[] = {
        {8, 4, 0, 32},  {4096, 4, -16, 0}, {4096, 1, 0, 4096}, {2048, 4, 0, 8192},
        {3, 1, -16, 0}, {2, 1, -16, 0},    {8, 8, -21, 0},     {4, 0, 0, 4},
    };
    for (const Case& c : cases) {
        // Clearing the record keeps values of the previous row from passing as results of this
        // one.
        qp = {};
        EXPECT_EQ(MakeQp(c.sq, c.limit), c.status) << c.sq << "/" << (int)c.limit;
        if (c.status == SELKIW_SUCCESS) {
            EXPECT_EQ(qp.sq_ring.size, c.slots);
            EXPECT_EQ(qp.sq_ring.head, 1u) << "slot 0 stays for the connection WQEs";
            EXPECT_EQ(qp.initial_ring.head, 1u);
            // The first pass writes valid bits of 1, which a freshly zeroed ring does not hold, so
            // unwritten slots read as not posted.
            EXPECT_EQ(qp.swqe_polarity, 1);
            EXPECT_EQ(qp.signature, SELKIW_TAG_QP);
        }
        // MakeQp allocates only when the send queue's address is null, so this loop relies on the
        // free resetting it; the next row then gets blocks of its own size.
        selkiw_free_dma_mem(&hw, &sqMem);
        selkiw_free_dma_mem(&hw, &rqMem);
        selkiw_free_dma_mem(&hw, &shadowMem);
    }
    qp = {};
    ASSERT_EQ(MakeQp(8, 1, 16, 4), SELKIW_SUCCESS);
    // This field is a shift and not a byte count: 32 << 2 gives the 128 bytes that a limit of 4
    // fragments needs.
    EXPECT_EQ(qp.rq_wqe_size, 2);
    EXPECT_EQ(qp.rq_wqe_size_multiplier, 16);
    EXPECT_EQ(qp.rq_ring.size, 16u);
}

TEST_F(PeUserQueues, ThreeFragmentSendGoldenWords) {
    ASSERT_EQ(MakeQp(8, 4), SELKIW_SUCCESS);
    ASSERT_EQ(Send(3, 0xABCDEF), SELKIW_SUCCESS);
    const uint64_t* w = Slot(1);
    EXPECT_EQ(w[0], 0x1000u);
    EXPECT_EQ(w[1], 0x10u | 0x101ull << 32);
    EXPECT_EQ(w[2], 0u);
    // The header word from the low end: the 32-bit value of the send, the opcode from bit 32, the
    // number of fragments beyond the first from bit 38 (3 - 1 = 2), the signaled flag in bit 62
    // and the valid bit.
    EXPECT_EQ(w[3], 0xFEEDull | 3ull << 32 | 2ull << 38 | 1ull << 62 | kValid);
    EXPECT_EQ(w[4], 0x2000u) << "fragment 1 at byte 32";
    EXPECT_EQ(w[5], 0x20u | 0x202ull << 32);
    EXPECT_EQ(w[6], 0x3000u) << "fragment 2 at byte 48";
    EXPECT_EQ(w[7], 0x30u | 0x303ull << 32);
    EXPECT_EQ(sqTrack[1], 0xABCDEFu);
    EXPECT_EQ(qp.sq_ring.head, 3u) << "a 64-byte WQE takes two slots";
    // Marking the following slot keeps whatever it held from an earlier pass from being taken for
    // a posted WQE.
    EXPECT_EQ(Slot(3)[3] >> 63, 0u) << "the next slot is marked not posted";
    EXPECT_EQ(Doorbells(), 0u) << "not posted";
}

TEST_F(PeUserQueues, AWqeCrossingALineIsPrecededByPaddingNops) {
    ASSERT_EQ(MakeQp(8, 4), SELKIW_SUCCESS);
    ASSERT_EQ(Send(1), SELKIW_SUCCESS);  // slot 1
    ASSERT_EQ(Send(1), SELKIW_SUCCESS);  // slot 2
    ASSERT_EQ(qp.sq_ring.head, 3u);
    // Two fragments need 64 bytes, or two slots. From slot 3 they would run over the end of the
    // first line at slot 4, so a NOP fills slot 3, the WQE takes slots 4 and 5, and the head ends
    // at 6.
    ASSERT_EQ(Send(2, 0x55), SELKIW_SUCCESS);
    EXPECT_EQ((Slot(3)[3] >> 32) & 0x3F, SELKIW_UK_OP_NOP) << "the last slot of the line is padding";
    // The padding carries the pass's valid bit like any posted WQE, since the engine has to step
    // over it to reach the WQE behind it.
    EXPECT_EQ(Slot(3)[3] >> 63, 1u);
    EXPECT_EQ(Slot(3)[0] | Slot(3)[1] | Slot(3)[2], 0u);
    EXPECT_EQ(Slot(4)[0], 0x1000u) << "the WQE starts the next line";
    EXPECT_EQ(sqTrack[4], 0x55u);
    EXPECT_EQ(qp.sq_ring.head, 6u);
}

TEST_F(PeUserQueues, RefusedRequestsLeaveTheQueueUntouched) {
    ASSERT_EQ(MakeQp(8, 2), SELKIW_SUCCESS);
    // The two lengths add up to 0x7FC00001, one byte over the limit, while each alone is below it:
    // the check has to be on the sum.
    selkiw_sge big[2] = {{0, 0x40000000, 1}, {0, 0x3FC00001, 1}};
    struct Case {
        const char* what;
        uint8_t frags;
        const selkiw_sge* list;
        uint32_t remStag;
        selkiw_status status;
    };
    const Case cases[] = {
        {"zero remote STag", 1, frags, 0, SELKIW_ERR_INVALID_REMOTE_STAG},
        {"more fragments than the limit", 3, frags, 7, SELKIW_ERR_INVALID_FRAG_COUNT},
        {"longer than 0x7FC00000 in all", 2, big, 7, SELKIW_ERR_INVALID_FRAG_LEN},
    };
    for (const Case& c : cases) {
        selkiw_post_sq_info info = {};
        info.op.rdma_write = {c.list, c.frags, 0x9000, c.remStag};
        // These calls ask for posting, so the zero doorbell count after the loop shows that a
        // refusal returns before the doorbell as well as before the ring is touched.
        EXPECT_EQ(selkiw_rdma_write(&qp, &info, true), c.status) << c.what;
        EXPECT_EQ(qp.sq_ring.head, 1u) << c.what;
        EXPECT_EQ(Slot(1)[3], 0u) << c.what;
    }
    EXPECT_EQ(Doorbells(), 0u);
    // 113 inline bytes are refused before a WQE is taken; 112 take a 128-byte WQE.
    uint8_t data[113];
    // The values run from 1 to 113, so no data byte is zero and data cannot be confused with
    // cleared WQE space.
    for (size_t i = 0; i < sizeof(data); ++i) {
        data[i] = (uint8_t)(i + 1);
    }
    selkiw_post_sq_info info = {};
    info.op_type = SELKIW_UK_OP_SEND;
    info.op.inline_op = {data, 113, 0, 0};
    EXPECT_EQ(selkiw_inline_send(&qp, &info, 0, false), SELKIW_ERR_INVALID_INLINE_DATA_SIZE);
    EXPECT_EQ(qp.sq_ring.head, 1u);
    info.op.inline_op.len = 112;
    ASSERT_EQ(selkiw_inline_send(&qp, &info, 0x42, false), SELKIW_SUCCESS);
    // The ring has 8 << 1 = 16 slots. A 128-byte WQE fills a whole line, so from head 1 the slots
    // 1 to 3 are padded and the WQE takes 4 to 7. The QP's limit of 2 fragments does not bound the
    // inline length.
    EXPECT_EQ(qp.sq_ring.head, 8u) << "padding to slot 4, then four slots";
    const uint64_t* w = Slot(4);
    uint64_t expect0 = 0, expect4 = 0;
    memcpy(&expect0, data, 8);
    memcpy(&expect4, data + 16, 8);
    EXPECT_EQ(w[0], expect0);
    EXPECT_EQ(w[4], expect4) << "bytes 16 on at byte 32";
    // The mask keeps bits 0 to 39 and 48 to 55: the 32-bit value, the opcode and the inline
    // length. The flags above them are left out, and bit 57, which marks inline data, is checked
    // separately below.
    EXPECT_EQ(w[3] & 0x00FF00FFFFFFFFFFull, 0x42ull | 3ull << 32 | 112ull << 48);
    EXPECT_NE(w[3] & 1ull << 57, 0u);
}

TEST_F(PeUserQueues, AFullSendQueueRefusesBeforeWriting) {
    ASSERT_EQ(MakeQp(4, 1), SELKIW_SUCCESS);  // 4 slots: three usable from slot 1
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Send(1, i), SELKIW_SUCCESS) << i;
    }
    EXPECT_EQ(qp.sq_ring.head, 0u);
    // Read after the three sends, because a send may also mark the slot behind its own WQE, and
    // here that slot is slot 0.
    const uint64_t before = Slot(0)[3];
    EXPECT_EQ(Send(1, 99), SELKIW_ERR_SQ_FULL);
    EXPECT_EQ(Slot(0)[3], before);
    EXPECT_EQ(qp.swqe_polarity, 1) << "a refused take leaves the pass";
    qp.sq_ring.tail = 2;  // two slots completed
    ASSERT_EQ(Send(1, 100), SELKIW_SUCCESS);
    EXPECT_EQ(qp.swqe_polarity, 0) << "slot 0 begins the second pass";
    // On the second pass the polarity is 0, so a clear valid bit now means posted.
    EXPECT_EQ(Slot(0)[3] >> 63, 0u);
    EXPECT_EQ(sqTrack[0], 100u);
}

TEST_F(PeUserQueues, DoorbellOnlyForAnEnginePositionThatNeedsIt) {
    ASSERT_EQ(MakeQp(8, 0), SELKIW_SUCCESS);
    struct Case {
        uint32_t initial;
        uint32_t head;
        uint32_t position;
        bool rings;
    };
    std::vector<Case> cases;
    for (uint32_t p = 0; p < 8; ++p) {
        // The doorbell is due when the engine's position lies in the range from the old head up
        // to, but not including, the new one. For 2 to 5 that is 2, 3 and 4; for 6 to 1, which
        // wraps in the 8-slot ring, it is 6, 7 and 0. When both heads are 5, position 5 alone
        // stays silent.
        cases.push_back({2, 5, p, p >= 2 && p < 5});
        cases.push_back({5, 5, p, p != 5});
        cases.push_back({6, 1, p, p >= 6 || p < 1});
    }
    for (const Case& c : cases) {
        // The heads and the engine's position are set directly, without sends, so a combination
        // does not depend on the one before it.
        qp.initial_ring.head = c.initial;
        qp.sq_ring.head = c.head;
        // Unless the upper bits are masked off, position 2 would read as 0xC002 and fall outside
        // every range.
        static_cast<uint64_t*>(shadowMem.va)[0] = c.position | 0xC000ull;  // bits above 13 not the position
        const size_t before = Doorbells();
        ASSERT_EQ(selkiw_qp_post_wr(&qp), SELKIW_SUCCESS);
        EXPECT_EQ(Doorbells() - before, c.rings ? 1u : 0u)
            << "initial " << c.initial << " head " << c.head << " engine " << c.position;
        // Posting moves the starting point up to the head, rung or not, so that the next post
        // covers just the WQEs written after this one.
        EXPECT_EQ(qp.initial_ring.head, c.head);
    }
    EXPECT_EQ(device.regs[kRegQpDoorbell], 9u) << "the QP id";
}

TEST_F(PeUserQueues, ReceiveWqeGoldenWordsAndItsPasses) {
    ASSERT_EQ(MakeQp(4, 0, 4, 2), SELKIW_SUCCESS);
    // Two fragments are the limit of this queue, so the WQE is 64 bytes: the first fragment and
    // the header in the first 32, the second fragment at word 4.
    selkiw_post_rq_info info = {0x31, frags, 2};
    ASSERT_EQ(selkiw_post_receive(&qp, &info), SELKIW_SUCCESS);
    const uint64_t* w = Rq(0);
    EXPECT_EQ(w[0], 0x1000u);
    EXPECT_EQ(w[1], 0x10u | 0x101ull << 32);
    EXPECT_EQ(w[2], 0u);
    EXPECT_EQ(w[3], 1ull << 38 | kValid) << "valid bit 1 in the first pass";
    EXPECT_EQ(w[4], 0x2000u);
    EXPECT_EQ(rqIds[0], 0x31u);
    info.num_sges = 3;
    // The refused request must not use up an entry: the two posts that follow succeed and fill the
    // ring to three of its four entries.
    EXPECT_EQ(selkiw_post_receive(&qp, &info), SELKIW_ERR_INVALID_FRAG_COUNT);
    info.num_sges = 1;
    ASSERT_EQ(selkiw_post_receive(&qp, &info), SELKIW_SUCCESS);
    ASSERT_EQ(selkiw_post_receive(&qp, &info), SELKIW_SUCCESS);
    EXPECT_EQ(selkiw_post_receive(&qp, &info), SELKIW_ERR_SQ_FULL) << "one entry stays free";
    // Entries 0 to 2 count as completed now. The next two posts land in entry 3, still in the
    // first pass, and in entry 0, where the second pass begins.
    qp.rq_ring.tail = 3;
    ASSERT_EQ(selkiw_post_receive(&qp, &info), SELKIW_SUCCESS);
    EXPECT_EQ(Rq(3)[3] >> 63, 1u);
    ASSERT_EQ(selkiw_post_receive(&qp, &info), SELKIW_SUCCESS);
    EXPECT_EQ(Rq(0)[3] >> 63, 0u) << "the second pass takes the other bit";
}

TEST_F(PeUserQueues, CompletionsDecodedAgainstTheDevicesQps) {
    ASSERT_EQ(MakeQp(8, 4, 4, 4), SELKIW_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(MakeCq());
    ASSERT_EQ(Send(3, 0x501), SELKIW_SUCCESS);  // slots 1-2
    // The id is planted by hand in place of posting three receives; the completion below names
    // this entry.
    rqIds[2] = 0x602;
    // A completion identifies its QP by the address of the QP record, which polling returns as the
    // handle.
    const uint64_t self = (uint64_t)(uintptr_t)&qp;
    // A receive of RQ slot 2 (WQE index 8 of 128-byte WQEs), with immediate data.
    Cqe(0)[0] = 0x1234 | 0xABull << 32;
    Cqe(0)[1] = self;
    Cqe(0)[2] = 0xCAFE | 9ull << 32;
    // The index counts 32-byte units: 8 * 32 = 256 bytes, which is entry 2 of 128-byte WQEs. Bit
    // 53 announces immediate data, and bit 62 is clear because this is a receive.
    Cqe(0)[3] = 8ull << 32 | 1ull << 53 | kValid;
    // The send at slot 1.
    Cqe(1)[0] = 0x90;
    Cqe(1)[1] = self;
    // Bit 62 marks a completion of the send queue, and the index 1 is the slot where the WQE
    // starts, under which its id was stored.
    Cqe(1)[3] = 1ull << 32 | (uint64_t)SELKIW_UK_OP_SEND << 56 | 1ull << 62 | kValid;
    // A context that is no QP of the device, and one flagged as a shared receive queue.
    Cqe(2)[1] = 0x1000;
    Cqe(2)[3] = kValid;
    Cqe(3)[1] = self;
    // The context is a good one here; bit 52 alone gets the entry refused.
    Cqe(3)[3] = 1ull << 52 | kValid;

    selkiw_cq_poll_info info = {};
    ASSERT_EQ(selkiw_cq_poll_completion(&cq, &info, true), SELKIW_SUCCESS);
    EXPECT_EQ(info.op_type, SELKIW_UK_OP_RECEIVE);
    EXPECT_EQ(info.wr_id, 0x602u);
    EXPECT_EQ(info.bytes_xfered, 0x1234u);
    EXPECT_EQ(info.value_8, 0xABu);
    EXPECT_EQ(info.qp_id, 9u);
    EXPECT_EQ(info.imm_valid, 1);
    EXPECT_EQ(info.imm_data, 0xCAFEu);
    EXPECT_EQ(info.qp_handle, &qp);
    // The tail moves to one past the completed entry, 2 + 1.
    EXPECT_EQ(qp.rq_ring.tail, 3u);
    ASSERT_EQ(selkiw_cq_poll_completion(&cq, &info, true), SELKIW_SUCCESS);
    EXPECT_EQ(info.op_type, SELKIW_UK_OP_SEND);
    EXPECT_EQ(info.wr_id, 0x501u);
    EXPECT_EQ(info.comp_status, SELKIW_COMPL_STATUS_SUCCESS);
    EXPECT_EQ(qp.sq_ring.tail, 3u) << "past the 64-byte WQE";
    EXPECT_EQ(selkiw_cq_poll_completion(&cq, &info, true), SELKIW_ERR_INVALID_CQE_CONTEXT);
    EXPECT_EQ(selkiw_cq_poll_completion(&cq, &info, true), SELKIW_ERR_INVALID_CQE_CONTEXT);
    EXPECT_EQ(cq.cq_ring.head, 4u) << "entries with a bad context are consumed";
    EXPECT_EQ(static_cast<uint64_t*>(cqShadowMem.va)[0], 4u) << "the head written back";
    EXPECT_EQ(selkiw_cq_poll_completion(&cq, &info, true), SELKIW_ERR_QUEUE_EMPTY);
}

TEST_F(PeUserQueues, FlushedSendsReportedOneAtATime) {
    ASSERT_EQ(MakeQp(8, 4), SELKIW_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(MakeCq());
    ASSERT_EQ(Send(1, 0xA1), SELKIW_SUCCESS);  // slot 1
    ASSERT_EQ(Send(1, 0xA2), SELKIW_SUCCESS);  // slot 2
    ASSERT_EQ(Send(2, 0xA3), SELKIW_SUCCESS);  // padding at 3, slots 4-5
    Cqe(0)[1] = (uint64_t)(uintptr_t)&qp;
    // One entry stands for the whole flushed send queue: bit 62 for the send side, bit 55 for an
    // error, and two error numbers in the low 16-bit fields.
    Cqe(0)[3] = 1ull << 62 | 1ull << 55 | 0x0002ull << 16 | 0x0007 | kValid;
    std::vector<uint64_t> ids;
    for (int i = 0; i < 3; ++i) {
        // A new record for each poll keeps the id of the previous one from passing for an answer.
        selkiw_cq_poll_info info = {};
        ASSERT_EQ(selkiw_cq_poll_completion(&cq, &info, true), SELKIW_SUCCESS) << i;
        EXPECT_EQ(info.comp_status, SELKIW_COMPL_STATUS_ERROR);
        EXPECT_EQ(info.major_set, 1);
        EXPECT_EQ(info.minor_set, 1);
        ids.push_back(info.wr_id);
    }
    EXPECT_EQ(ids, (std::vector<uint64_t>{0xA1, 0xA2, 0xA3})) << "the padding NOP is skipped";
    EXPECT_EQ(cq.cq_ring.head, 1u) << "the entry is consumed with the last flushed WQE";
    // Three polls have walked the tail over the padding as well, to slot 6 where the head stands.
    EXPECT_EQ(qp.sq_ring.tail, qp.sq_ring.head);
}

TEST_F(PeUserQueues, ArmingAndCleaning) {
    ASSERT_EQ(MakeQp(8, 0), SELKIW_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(MakeCq());
    uint64_t* shadow = static_cast<uint64_t*>(cqShadowMem.va);
    struct Case {
        uint64_t old;
        uint32_t type;
        uint64_t now;
    };
    // Arming keeps the low 14 bits, sets bit 15, sets bit 14 for type 0 and clears it for type 1,
    // and adds one to the two-bit sequence at bit 16. In the second row bit 40 is dropped; in the
    // third an old bit 14 goes and sequence 2 becomes 3.
    const Case cases[] = {
        {0x3FFF, 0, 0x3FFF | 1 << 14 | 1 << 15 | 1 << 16},
        {0x3ull << 16 | 1ull << 40 | 0x12, 1, 0x12 | 1 << 15},  // sequence 3 wraps to 0
        {1ull << 14 | 2ull << 16, 1, 1 << 15 | 3ull << 16},
    };
    for (const Case& c : cases) {
        shadow[4] = c.old;
        ASSERT_EQ(selkiw_cq_request_notification(&cq, c.type), SELKIW_SUCCESS);
        EXPECT_EQ(shadow[4], c.now) << std::hex << c.old;
    }
    EXPECT_EQ(device.WritesTo(SELKIW_REG_CQ_DOORBELL.pf), std::size(cases));
    EXPECT_EQ(device.regs[SELKIW_REG_CQ_DOORBELL.pf], 5u);
    // A zeroed record was never initialised and is refused before its null pointers are used.
    selkiw_sc_cq untagged = {};
    EXPECT_EQ(selkiw_cq_request_notification(&untagged, 0), SELKIW_ERR_BAD_PTR);

    // Cleaning compares the context word by value, so a number that belongs to no QP serves here.
    // Entries 0 and 2 match and are cleared, entry 1 has another context and stays, and entry 3,
    // which is not valid, ends the scan.
    const uint64_t ctx = 0x777000;
    for (uint32_t i = 0; i < 3; ++i) {
        Cqe(i)[1] = i == 1 ? 0x888000 : ctx;
        Cqe(i)[3] = kValid;
    }
    Cqe(4)[1] = ctx;  // behind an entry that is not valid: left
    ASSERT_EQ(selkiw_clean_cq(reinterpret_cast<void*>(ctx), &cq), SELKIW_SUCCESS);
    EXPECT_EQ(Cqe(0)[1], 0u);
    EXPECT_EQ(Cqe(1)[1], 0x888000u);
    EXPECT_EQ(Cqe(2)[1], 0u);
    EXPECT_EQ(Cqe(4)[1], ctx);
    ASSERT_EQ(selkiw_cq_post_entries(&cq, 3), SELKIW_SUCCESS);
    EXPECT_EQ(cq.cq_ring.tail, 3u);
}

}  // namespace
}  // namespace selktest
