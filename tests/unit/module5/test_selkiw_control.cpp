// The protocol engine's control queue pair, control completion queue and event queues on the
// fake function: WQE and host-context words against golden values, the ring and valid-bit
// rules, completion and event decoding (with the device's entries checked before use), the
// dispatcher, the device record and its statistics read from the registers.
#include <gtest/gtest.h>

#include "test_selkiw_fixture.h"

namespace selktest {
namespace {

using PeControl = PeFixture;

// The code is floor(log2(n)) - 2 + base. For 2048 with base 1 that is 11 - 2 + 1 = 10, and for 64
// with base 0 it is 6 - 2 = 4. The 7 and 12 rows pin the rounding down: 7 counts as 4 and gives 0,
// 12 counts as 8 and gives 2. The function itself refuses nothing, so a caller that needs a power
// of two has to check for it first.
TEST(SelkiwRingSizeCode, PowersOfTwoAndSmallRings) {
    struct Case {
        uint32_t n, base, code;
    } cases[] = {{4, 1, 1}, {8, 1, 2}, {16, 1, 3}, {2048, 1, 10}, {7, 0, 0}, {8, 0, 1}, {64, 0, 4}, {12, 1, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(selkiw_ring_size_code(c.n, c.base), c.code) << c.n << " base " << c.base;
    }
}

// The accepted rows use the base 1 size code, so 4 entries give 1 and 2048 give 10. The ring
// buffer is 64 bytes for every row, including the 2048 one, so this test relies on init storing
// the ring address without writing through it. An init that cleared the ring would run past the
// buffer.
TEST_F(PeControl, CqpSizesOutsidePowersOfTwoFrom4To2048AreRefused) {
    ASSERT_EQ(InitDevice(), SELKIW_SUCCESS);
    uint64_t scratchWords[4096] = {};
    std::vector<uint8_t> ring(64);
    struct Case {
        uint32_t size;
        selkiw_status status;
        uint32_t code;
    } cases[] = {{2, SELKIW_ERR_INVALID_SIZE, 0},    {3, SELKIW_ERR_INVALID_SIZE, 0}, {6, SELKIW_ERR_INVALID_SIZE, 0},
                 {4096, SELKIW_ERR_INVALID_SIZE, 0}, {4, SELKIW_SUCCESS, 1},          {2048, SELKIW_SUCCESS, 10}};
    for (const Case& c : cases) {
        // A zeroed record per row lets the checks below tell a refusal that stores nothing from
        // one that fails halfway: both the size code and the signature must still be 0.
        selkiw_sc_cqp record = {};
        selkiw_cqp_init_info info = {};
        info.dev = &dev;
        info.sq = ring.data();
        info.scratch_array = scratchWords;
        info.sq_size = c.size;
        EXPECT_EQ(selkiw_sc_cqp_init(&record, &info), c.status) << c.size;
        EXPECT_EQ(record.hw_sq_size, c.code) << c.size;
        EXPECT_EQ(record.signature, c.status == SELKIW_SUCCESS ? SELKIW_TAG_CQP : 0u) << "nothing stored when refused";
    }
}

// Every input has its own bit pattern, so a swapped field or a wrong shift shows up in the golden
// words. The create call also passes null for both error code outputs, which it has to accept.
TEST_F(PeControl, HostContextWordsAndRegisterOrder) {
    ASSERT_EQ(InitDevice(), SELKIW_SUCCESS);
    ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &sq, 8 * 64, 128), SELKIW_SUCCESS);
    ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &ctx, 64, 128), SELKIW_SUCCESS);
    scratch.assign(8, 0);
    selkiw_cqp_init_info info = {};
    info.host_ctx_pa = 0x123456789A00ull;
    info.sq_pa = 0xABCDEF000ull;
    info.dev = &dev;
    info.sq = sq.va;
    info.host_ctx = ctx.va;
    info.scratch_array = scratch.data();
    info.sq_size = 8;
    info.ctx_attr_a = 0xAB;
    info.ctx_attr_b = 5;
    info.ctx_attr_c = 0x2A;
    ASSERT_EQ(selkiw_sc_cqp_init(&cqp, &info), SELKIW_SUCCESS);
    // Set before the create, whose wait for the engine then ends with success. The time-out test
    // below leaves this register alone and gets SELKIW_ERR_TIMEOUT from the same call.
    device.regs[SELKIW_REG_CQP_STATUS.pf] = 1;
    ASSERT_EQ(selkiw_sc_cqp_create(&cqp, 1, nullptr, nullptr), SELKIW_SUCCESS);
    const uint64_t* w = static_cast<const uint64_t*>(ctx.va);
    EXPECT_EQ(w[0], 0xAB000202ull);  // size code 2 at 11:8, the flag at bit 1, attribute a at 31:24
    EXPECT_EQ(w[1], 0xABCDEF000ull);
    // Attribute c sits in the upper half and attribute b in the lower: 0x2A shifted left by 32,
    // plus 5.
    EXPECT_EQ(w[2], 0x2A00000005ull);
    // The context carries the address of the CQP record itself. Completions bring that value back,
    // and the CCQ decoder compares it with the record, as the bad-entry test shows.
    EXPECT_EQ(w[3], (uint64_t)(uintptr_t)&cqp);
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(w[i], 0u);
    }
    std::vector<std::pair<uint32_t, uint32_t>> ctxWrites;
    // Other registers are written during create as well, so the log is filtered down to the two
    // context address registers, and their relative order is kept.
    for (const auto& wr : device.writes) {
        if (wr.first == SELKIW_REG_CQP_CTX_HIGH.pf || wr.first == SELKIW_REG_CQP_CTX_LOW.pf) {
            ctxWrites.push_back(wr);
        }
    }
    // The context address 0x123456789A00 is split into 0x1234 and 0x56789A00. The comparison
    // covers order as well as values: the high half has to be written before the low half, and
    // each exactly once.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0x8200, 0x1234}, {0x8180, 0x56789A00}};
    EXPECT_EQ(ctxWrites, expected);
    // Create allocates the SD buffer and selects the polled SD update, because no CCQ exists at
    // this point that could report a completion.
    EXPECT_NE(cqp.sdbuf.va, nullptr);
    EXPECT_EQ(cqp.process_cqp_sds, &selkiw_update_pe_sds_polled);
}

// The status register stays unset here, so create polls until its count runs out: 100,001 waits of
// 10 us are just over 1000 ms. The error register is then split into two 16-bit halves, 0x1234 as
// the major and 0x5678 as the minor code.
TEST_F(PeControl, CreateTimeOutGivesTheEngineCodesAndFreesTheSdBuffer) {
    ASSERT_EQ(InitDevice(), SELKIW_SUCCESS);
    ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &sq, 4 * 64, 128), SELKIW_SUCCESS);
    ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &ctx, 64, 128), SELKIW_SUCCESS);
    scratch.assign(4, 0);
    selkiw_cqp_init_info info = {};
    info.dev = &dev;
    info.sq = sq.va;
    info.host_ctx = ctx.va;
    info.scratch_array = scratch.data();
    info.sq_size = 4;
    ASSERT_EQ(selkiw_sc_cqp_init(&cqp, &info), SELKIW_SUCCESS);
    device.regs[SELKIW_REG_CQP_ERROR_CODE.pf] = 0x12345678;
    // Counted after the queue and the context were allocated, so an equal count at the end means
    // that the block create took for itself was given back on the failure path.
    const size_t blocks = device.dma.size();
    uint16_t maj = 0, min = 0;
    EXPECT_EQ(selkiw_sc_cqp_create(&cqp, 0, &maj, &min), SELKIW_ERR_TIMEOUT);
    EXPECT_EQ(maj, 0x1234);
    EXPECT_EQ(min, 0x5678);
    EXPECT_EQ(device.dma.size(), blocks);
    EXPECT_GE(ElapsedMs(), 1000u) << "100,001 polls of 10 us";
}

// One slot stays empty so that a full ring differs from an empty one. With 4 entries, three WQEs
// bring head to 3 while tail is 0, and (3 + 1) mod 4 equals tail, which means full. Equal head and
// tail mean empty.
TEST_F(PeControl, ValidBitFollowsThePassAndAFullRingRefuses) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(4));
    ASSERT_NO_FATAL_FAILURE(MakeCcq());
    ASSERT_EQ(selkiw_sc_ccq_create(&ccq, 7, 1, false), SELKIW_SUCCESS);  // WQE 0, not posted
    EXPECT_EQ(Wqe(0)[3] >> 63, 1u) << "the first pass writes valid bit 1";
    ASSERT_NE(selkiw_sc_cqp_get_next_send_wqe(&cqp, 8), nullptr);
    ASSERT_NE(selkiw_sc_cqp_get_next_send_wqe(&cqp, 9), nullptr);
    EXPECT_TRUE(selkiw_cqp_ring_full(&cqp));
    EXPECT_EQ(selkiw_sc_cqp_get_next_send_wqe(&cqp, 10), nullptr) << "a ring of 4 holds 3";
    // A queue command that cannot get a WQE hands the full ring back as its own status, so the
    // caller can tell it from a bad argument and try again later.
    EXPECT_EQ(selkiw_sc_ccq_destroy(&ccq, 0, false), SELKIW_ERR_RING_FULL);
    // The engine consumed all three: one more WQE, then the ring wraps to slot 0.
    cqp.sq_ring.tail = 3;
    // Taking slot 3 moves head from 3 to 0, and the next WQE starts the second pass. Its valid bit
    // has to change, because slot 0 still holds the first pass's WQE with bit 1, and the bit is
    // what tells new from old.
    ASSERT_EQ(selkiw_sc_cqp_get_next_send_wqe(&cqp, 11), Wqe(3));
    selkiw_sc_ceq ceq = {};
    selkiw_ceq_init_info ci = {};
    ci.dev = &dev;
    ci.ceqe_pa = 0x5000;
    ci.elem_cnt = 1;
    ASSERT_EQ(selkiw_sc_ceq_init(&ceq, &ci), SELKIW_SUCCESS);
    ASSERT_EQ(selkiw_sc_ceq_create(&ceq, 12, false), SELKIW_SUCCESS);
    EXPECT_EQ(Wqe(0)[3] >> 63, 0u) << "after the wrap the valid bit is 0";
    // The scratch value is stored by slot, so 12 replaces the 7 left by the CCQ create. A scratch
    // value is therefore good only until its slot is used again.
    EXPECT_EQ(scratch[0], 12u);
}

// The CQ command words of the CCQ and the event-queue commands, as built.
TEST_F(PeControl, CommandWordsOfTheQueues) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(8));
    ASSERT_NO_FATAL_FAILURE(MakeCcq(4, true));
    // The fields are set on the record after init, so the command words are checked without
    // depending on how init fills them. 0x3FFFF sets all 18 low bits, which would expose a
    // narrower mask in word 2.
    ccq.ctx_threshold = 0x3FFFF;
    ccq.aux_value = 0x5C;
    ccq.aux_enable = 1;
    ccq.hdr_bit48 = 1;
    ccq.pbl_chunk_size = 1;
    ASSERT_EQ(selkiw_sc_ccq_create(&ccq, 0, 1, false), SELKIW_SUCCESS);
    const uint64_t* w = Wqe(0);
    EXPECT_EQ(w[0], 4u);
    // The record address is stored shifted right by one. Bit 0 of an aligned address is 0, so
    // nothing is lost, and a reader gets the pointer back by shifting left, as the CEQ test does
    // with its entries.
    EXPECT_EQ(w[1], (uint64_t)(uintptr_t)&ccq >> 1);
    EXPECT_EQ(w[2], 0x3FFFFu);
    EXPECT_EQ(w[4], cqes.pa);
    EXPECT_EQ(w[5], shadow.pa);
    EXPECT_EQ(w[6], 0u);
    EXPECT_EQ(w[7], 0x5Cu);
    // opcode 3, chunk size 1 at 45:44, bit 46, bit 48, aux 60, large 61, valid 63
    EXPECT_EQ(w[3], 0x3ull << 32 | 1ull << 44 | 1ull << 46 | 1ull << 48 | 1ull << 60 | 1ull << 61 | 1ull << 63);
    EXPECT_EQ(cqp.process_cqp_sds, &selkiw_update_pe_sds_ccq) << "SD updates are awaited on the CCQ once it exists";

    selkiw_sc_aeq aeq = {};
    selkiw_aeq_init_info ai = {};
    ai.dev = &dev;
    ai.aeqe_pa = 0x77000;
    ai.elem_cnt = 0x7FFFF;
    ASSERT_EQ(selkiw_sc_aeq_init(&aeq, &ai), SELKIW_SUCCESS);
    ASSERT_EQ(selkiw_sc_aeq_create(&aeq, 0, false), SELKIW_SUCCESS);
    // Word 2 is the entry count, word 3 holds opcode 0x19 with the valid bit, and word 4 is the
    // ring's physical address. The whole WQE is compared, so a stray bit in an unused word fails
    // too.
    const uint64_t expectedAeq[8] = {0, 0, 0x7FFFF, 0x19ull << 32 | 1ull << 63, 0x77000, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Wqe(1)[i], expectedAeq[i]) << "AEQ_CREATE word " << i;
    }
    selkiw_sc_ceq ceq = {};
    selkiw_ceq_init_info ci = {};
    ci.dev = &dev;
    ci.ceqe_pa = 0x99000;
    ci.elem_cnt = 0x1FFFF;
    ci.ceq_id = 255;
    ci.aux_enable = 1;
    ci.aux_value = 0x33;
    ASSERT_EQ(selkiw_sc_ceq_init(&ceq, &ci), SELKIW_SUCCESS);
    // Init enters the record in the device's table under its id, before any command is built. The
    // record must therefore stay alive as long as the device may look it up.
    EXPECT_EQ(dev.ceq[255], &ceq);
    ASSERT_EQ(selkiw_sc_ceq_destroy(&ceq, 0, false), SELKIW_SUCCESS);
    // The destroy command repeats the count, the id and the aux flag at bit 60, but leaves out the
    // ring address 0x99000 and the aux value 0x33: words 4 to 7 are 0. It is the third command on
    // this ring, hence slot 2, still with valid bit 1.
    const uint64_t expectedCeq[8] = {0, 0, 0x1FFFF, 255 | 0x18ull << 32 | 1ull << 60 | 1ull << 63, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Wqe(2)[i], expectedCeq[i]) << "CEQ_DESTROY word " << i;
    }
}

// The accepted maxima are the largest values of their widths: 17 bits for a CEQ (0x1FFFF), 19 for
// the AEQ (0x7FFFF) and 20 for the CCQ (0xFFFFF). The first value past the end is tried for each
// queue, as is 0. A count that slipped through would spill into neighbouring bits of the command.
TEST_F(PeControl, QueueLimitsAreCheckedBeforeAnyWqe) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(4));
    struct Case {
        const char* what;
        uint32_t count;
        uint32_t id;
        selkiw_status status;
    } ceqCases[] = {{"ceq count 0", 0, 0, SELKIW_ERR_INVALID_SIZE},
                    {"ceq count 0x20000", 0x20000, 0, SELKIW_ERR_INVALID_SIZE},
                    {"ceq id 256", 1, 256, SELKIW_ERR_INVALID_CEQ_ID},
                    {"ceq id 255", 1, 255, SELKIW_SUCCESS}};
    for (const Case& c : ceqCases) {
        selkiw_sc_ceq ceq = {};
        selkiw_ceq_init_info ci = {};
        ci.dev = &dev;
        ci.elem_cnt = c.count;
        ci.ceq_id = c.id;
        EXPECT_EQ(selkiw_sc_ceq_init(&ceq, &ci), c.status) << c.what;
    }
    const std::pair<uint32_t, selkiw_status> aeqCases[] = {
        {0, SELKIW_ERR_INVALID_SIZE}, {0x80000, SELKIW_ERR_INVALID_SIZE}, {0x7FFFF, SELKIW_SUCCESS}};
    for (const auto& [count, status] : aeqCases) {
        selkiw_sc_aeq aeq = {};
        selkiw_aeq_init_info ai = {};
        ai.dev = &dev;
        ai.elem_cnt = count;
        EXPECT_EQ(selkiw_sc_aeq_init(&aeq, &ai), status) << count;
    }
    const std::pair<uint32_t, selkiw_status> ccqCases[] = {
        {0, SELKIW_ERR_INVALID_SIZE}, {0x100000, SELKIW_ERR_INVALID_SIZE}, {0xFFFFF, SELKIW_SUCCESS}};
    for (const auto& [count, status] : ccqCases) {
        selkiw_sc_cq q = {};
        selkiw_ccq_init_info qi = {};
        qi.dev = &dev;
        qi.cq_size = count;
        EXPECT_EQ(selkiw_sc_ccq_init(&q, &qi), status) << count;
    }
    selkiw_sc_cq q = {};
    selkiw_ccq_init_info qi = {};
    qi.dev = &dev;
    qi.cq_size = 4;
    qi.ceq_id = 257;
    EXPECT_EQ(selkiw_sc_ccq_init(&q, &qi), SELKIW_ERR_INVALID_CEQ_ID);
    // The CCQ accepts one id more than a CEQ does: 256 passes here, while the CEQ cases above stop
    // at 255.
    qi.ceq_id = 256;
    EXPECT_EQ(selkiw_sc_ccq_init(&q, &qi), SELKIW_SUCCESS);
    qi.virtual_map = 1;  // no HMC yet: no PBLE index is in range
    EXPECT_EQ(selkiw_sc_ccq_init(&q, &qi), SELKIW_ERR_INVALID_PBLE_INDEX);
    // Head still at 0 shows that the checks run at init, ahead of the ring. A refused queue costs
    // no slot and leaves no half-built WQE behind.
    EXPECT_EQ(cqp.sq_ring.head, 0u) << "no WQE was taken";
    // The repost count goes to the return register as it is, so it is limited to 255; the refused
    // 256 must not reach the register.
    EXPECT_EQ(selkiw_sc_repost_aeq_entries(&dev, 256), SELKIW_ERR_INVALID_SIZE);
    EXPECT_EQ(selkiw_sc_repost_aeq_entries(&dev, 255), SELKIW_SUCCESS);
    EXPECT_EQ(device.regs[SELKIW_REG_AEQ_RETURN.pf], 255u);
}

// CCQ completions: what is decoded, and entries the engine got wrong, which are not consumed.
TEST_F(PeControl, CcqCompletionDecodeAndBadEntries) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(4));
    for (const bool large : {true, false}) {
        SCOPED_TRACE(large ? "64-byte entries" : "32-byte entries");
        // The second pass needs a ring with another stride, so the blocks of the first pass are
        // given back before MakeCcq makes new ones.
        if (cqes.va != nullptr) {
            selkiw_free_dma_mem(&hw, &cqes);
            selkiw_free_dma_mem(&hw, &shadow);
        }
        ASSERT_NO_FATAL_FAILURE(MakeCcq(4, large));
        // Head 3, tail 0 and size 4 mean three commands are outstanding. The completion names WQE
        // 2, not the one at the tail, so the opcode 0x16 and the scratch value can only come out
        // right if they are looked up by the index in the entry.
        cqp.sq_ring = {3, 0, 4};
        Wqe(2)[3] = 0x16ull << 32 | 1ull << 63;
        scratch[2] = 0xFEED;
        const uint64_t self = (uint64_t)(uintptr_t)&cqp;
        struct Case {
            const char* what;
            uint64_t context;
            uint64_t status;
            selkiw_status result;
        } bad[] = {
            {"not yet valid", self, CqeStatus(2, 0), SELKIW_ERR_QUEUE_EMPTY},
            {"no context", 0, CqeStatus(2, 1), SELKIW_ERR_BAD_PTR},
            {"another record", self + 64, CqeStatus(2, 1), SELKIW_ERR_BAD_PTR},
            {"index beyond the ring", self, CqeStatus(4, 1), SELKIW_ERR_BAD_PTR},
        };
        for (const Case& c : bad) {
            PutCqe(0, c.context, 0, c.status);
            selkiw_ccq_cqe_info info = {};
            EXPECT_EQ(selkiw_sc_ccq_get_cqe_info(&ccq, &info), c.result) << c.what;
            // A refused entry stays at the head, so the next row and the good entry after the loop
            // are all written to slot 0.
            EXPECT_EQ(ccq.cq_ring.head, 0u) << c.what << ": not consumed";
            EXPECT_EQ(cqp.sq_ring.tail, 0u) << c.what;
        }
        PutCqe(0, self, 0x1122334455ull, CqeStatus(2, 1, true, 0xABCD, 0x1234));
        selkiw_ccq_cqe_info info = {};
        ASSERT_EQ(selkiw_sc_ccq_get_cqe_info(&ccq, &info), SELKIW_SUCCESS);
        EXPECT_EQ(info.cqp, &cqp);
        EXPECT_EQ(info.scratch, 0xFEEDu);
        // The return value is the low 32 bits of the entry's second word, so 0x1122334455 is cut
        // to 0x22334455.
        EXPECT_EQ(info.op_ret_val, 0x22334455u);
        EXPECT_EQ(info.maj_err_code, 0xABCD);
        EXPECT_EQ(info.min_err_code, 0x1234);
        EXPECT_EQ(info.op_code, 0x16);
        EXPECT_TRUE(info.error);
        EXPECT_EQ(ccq.cq_ring.head, 1u);
        // The tail moves by one per completion and is not set to the reported index: it goes from
        // 0 to 1 although the entry named WQE 2.
        EXPECT_EQ(cqp.sq_ring.tail, 1u);
        EXPECT_EQ(*static_cast<uint64_t*>(shadow.va), 1u) << "the head is written back";
        // The next entry sits one stride on.
        PutCqe(1, self, 0, CqeStatus(2, 1, false, 0xABCD, 0));
        ASSERT_EQ(selkiw_sc_ccq_get_cqe_info(&ccq, &info), SELKIW_SUCCESS);
        EXPECT_FALSE(info.error);
        EXPECT_EQ(info.maj_err_code, 0) << "the major code counts only with the error bit";
    }
}

// The poll drains the CCQ one entry at a time until the wanted opcode turns up. The opcode is not
// in the entry but in the WQE the entry names, which is why the test fills in header words 0x19
// and 0x16 first.
TEST_F(PeControl, PollForAnOpcodeConsumesOthersAndReportsErrors) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(4));
    ASSERT_NO_FATAL_FAILURE(MakeCcq(4, true));
    const uint64_t self = (uint64_t)(uintptr_t)&cqp;
    cqp.sq_ring = {2, 0, 4};
    Wqe(0)[3] = 0x19ull << 32;
    Wqe(1)[3] = 0x16ull << 32;
    PutCqe(0, self, 0, CqeStatus(0, 1));
    PutCqe(1, self, 0, CqeStatus(1, 1));
    const uint64_t before = g_virtualNs;
    selkiw_ccq_cqe_info info = {};
    EXPECT_EQ(selkiw_sc_poll_for_cqp_op_done(&cqp, 0x16, &info), SELKIW_SUCCESS);
    EXPECT_EQ(info.op_code, 0x16);
    EXPECT_EQ(ccq.cq_ring.head, 2u) << "the other opcode's completion was consumed";
    EXPECT_LT(g_virtualNs - before, 10000u) << "no 10 us wait between the two";
    // This failed entry points at WQE 1, whose opcode is 0x16, while the caller waits for 0x03. An
    // error ends the wait whatever command it belongs to; otherwise the caller would sit out the
    // full time-out.
    PutCqe(2, self, 0, CqeStatus(1, 1, true, 1, 2));
    cqp.sq_ring.head = 3;
    EXPECT_EQ(selkiw_sc_poll_for_cqp_op_done(&cqp, 0x03, &info), SELKIW_ERR_CQP_COMPL_ERROR);
    EXPECT_TRUE(info.error);
    // The queue is empty by now, so the wait runs out. It also shows that a caller without
    // interest in the details may pass null for the info.
    EXPECT_EQ(selkiw_sc_poll_for_cqp_op_done(&cqp, 0x03, nullptr), SELKIW_ERR_TIMEOUT);
}

// The poll compares the tail register with the old tail it is given and succeeds once they differ.
// Register 1 against old tail 0 succeeds and brings the software tail to 1; against old tail 1 it
// runs through its 5 tries. The error bit wins even though tail value 2 shows progress.
TEST_F(PeControl, RegisterPollRules) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(4));
    const uint64_t readsBefore = g_peRegisterReads;
    EXPECT_EQ(selkiw_cqp_poll_registers(&cqp, 0, 0), SELKIW_ERR_TIMEOUT);
    EXPECT_EQ(g_peRegisterReads, readsBefore) << "count 0 reads no register";
    device.regs[SELKIW_REG_CQP_TAIL.pf] = 1;
    EXPECT_EQ(selkiw_cqp_poll_registers(&cqp, 0, 5), SELKIW_SUCCESS);
    EXPECT_EQ(cqp.sq_ring.tail, 1u);
    EXPECT_EQ(selkiw_cqp_poll_registers(&cqp, 1, 5), SELKIW_ERR_TIMEOUT);
    device.regs[SELKIW_REG_CQP_TAIL.pf] = SELKIW_CQP_TAIL_ERROR | 2;
    EXPECT_EQ(selkiw_cqp_poll_registers(&cqp, 1, 5), SELKIW_ERR_CQP_COMPL_ERROR);
    // A command that completes on the registers refuses to post after an engine error.
    cqp.sq_ring = {0, 0, 4};
    // The error bit is still set in the register from the step above. The refusal comes before the
    // doorbell, so the engine is not told about the command.
    EXPECT_EQ(selkiw_sc_static_hmc_pages_allocated(&cqp, 0, 0, true, true), SELKIW_ERR_CQP_COMPL_ERROR);
    EXPECT_EQ(device.WritesTo(SELKIW_REG_CQP_DOORBELL.pf), 0u);
}

// The direct call runs a request at once or fails, while the queueing call also accepts one that
// finds the ring full. Code 0 is counted although it is not supported, and code 31 is refused
// without touching the table.
TEST_F(PeControl, DispatcherCountsAndQueuesBehindAFullRing) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(4));
    selkiw_cqp_request r31 = {};
    r31.cmd = 31;
    EXPECT_EQ(selkiw_exec_cqp_cmd(&dev, &r31), SELKIW_ERR_NOT_SUPPORTED);
    selkiw_cqp_request r0 = {};
    EXPECT_EQ(selkiw_exec_cqp_cmd(&dev, &r0), SELKIW_ERR_NOT_SUPPORTED);
    EXPECT_EQ(dev.cqp_cmd_stats[0], 1u);
    uint64_t total = 0;
    for (uint64_t n : dev.cqp_cmd_stats) {
        total += n;
    }
    EXPECT_EQ(total, 1u) << "code 31 is not counted";
    // Three PM-function-table commands fill the ring (the stand-in engine does not run: no
    // doorbell moves the tail); the fourth and fifth wait in order.
    selkiw_cqp_request r[5] = {};
    for (int i = 0; i < 5; ++i) {
        r[i].cmd = 25;
        r[i].scratch = 100 + i;
        r[i].u.pm_func.cqp = &cqp;
        r[i].u.pm_func.vf_index = (uint8_t)i;
    }
    g_peSqSize = 0;  // the stand-in engine does not take them
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(selkiw_process_cqp_cmd(&dev, &r[i]), SELKIW_SUCCESS) << i;
    }
    // The backlog links the request records themselves, so a caller has to keep a request alive
    // after SELKIW_SUCCESS until it has been run. The count of 3 shows that waiting requests are
    // counted when they are executed, not when they are queued.
    EXPECT_EQ(dev.backlog_head, &r[3]);
    EXPECT_EQ(dev.backlog_tail, &r[4]);
    EXPECT_EQ(dev.cqp_cmd_stats[25], 3u);
    // With head at 3 and tail at 2 one slot is in use and two are free, just enough for both
    // waiting requests. They go to slots 3 and 0, so scratch values 103 and 104 there prove that
    // the order was kept across the wrap.
    cqp.sq_ring.tail = 2;  // the engine took two
    EXPECT_EQ(selkiw_process_cqp_backlog(&dev), SELKIW_SUCCESS);
    EXPECT_EQ(dev.backlog_head, nullptr);
    EXPECT_EQ(scratch[3], 103u);
    EXPECT_EQ(scratch[0], 104u);
    EXPECT_EQ(Wqe(3)[3] & 0xFF, 3u) << "VF index in header bits 7:0";
    // The ring is full again after the backlog ran, yet the status is the one for the VF index, so
    // the range is checked before a WQE is asked for.
    r[0].u.pm_func.vf_index = 127;
    EXPECT_EQ(selkiw_exec_cqp_cmd(&dev, &r[0]), SELKIW_ERR_INVALID_VF_ID);
}

// The enable field is bits 5:4 of the register. Values 1 and 2 pass, 0 and 3 are refused. Bits 7:6
// are set in every row by the 0xC0, so a check that forgot to mask the field would fail.
TEST_F(PeControl, DeviceInitChecksThePfDoorbell) {
    const std::pair<uint32_t, selkiw_status> cases[] = {{0u << 4, SELKIW_ERR_DOORBELL_DISABLED},
                                                        {1u << 4, SELKIW_SUCCESS},
                                                        {2u << 4, SELKIW_SUCCESS},
                                                        {3u << 4, SELKIW_ERR_DOORBELL_DISABLED}};
    // A made-up base address: the test uses it for address sums and compares the results, without
    // reading through it. The doorbell page is at base + 0x3F0000 for a PF and base + 0x10000 for
    // a VF.
    uint8_t* registers = reinterpret_cast<uint8_t*>((uintptr_t)0x40000000);
    regBase = registers;
    for (const auto& [field, status] : cases) {
        dev = {};
        device.regs[SELKIW_REG_PE_DOORBELL_CSR] = field | 0xC0;
        EXPECT_EQ(InitDevice(), status) << field;
        if (status == SELKIW_SUCCESS) {
            EXPECT_EQ(dev.db_addr, registers + 0x3F0000);
            EXPECT_EQ(dev.cqp_ops, &selkiw_cqp_ops_table);
            EXPECT_EQ(dev.hmc_ops, &selkiw_hmc_ops_table);
        }
    }
    dev = {};
    // With 0 in the field a PF would be refused, so success here means that the VF path skips the
    // check.
    device.regs[SELKIW_REG_PE_DOORBELL_CSR] = 0;
    const uint64_t readsBefore = g_peRegisterReads;
    EXPECT_EQ(InitDevice(false), SELKIW_SUCCESS) << "a VF does not read the doorbell register";
    EXPECT_EQ(g_peRegisterReads, readsBefore);
    EXPECT_EQ(dev.db_addr, registers + 0x10000);
    EXPECT_EQ(hw.reg_base, registers);
}

// The engine's statistics come from its registers (never a stub that reads 0), counted across
// a counter's restart.
TEST_F(PeControl, StatisticsReadTheEngineRegisters) {
    // For function 3 the 32-bit counter is at 0x10600 + 12 + 0x2800 = 0x12E0C and the 64-bit one
    // at 0x10200 + 24 + 0x600 = 0x10818, with its upper half 4 bytes further on.
    const uint8_t fn = 3;
    const uint32_t reg32 = 0x10600 + 4 * fn + 0x2800;  // counter 2
    const uint32_t reg64 = 0x10200 + 8 * fn + 0x600;   // counter 2
    // These values are in place before the device is initialised, so they become the starting
    // point. Readings count from there, and the 100 already in the register is not reported as
    // this device's.
    device.regs[reg32] = 100;
    device.regs[reg64] = 0xFFFFFFF0;
    device.regs[reg64 + 4] = 1;
    ASSERT_EQ(InitDevice(true, fn), SELKIW_SUCCESS);
    EXPECT_EQ(dev.hw_stats.reg32[2], reg32);
    EXPECT_EQ(dev.hw_stats.reg64[2], reg64);
    EXPECT_EQ(dev.hw_stats.reg64[15], 0u) << "entry 15 has no register";
    device.regs[reg32] = 150;
    device.regs[reg64] = 0x10;
    device.regs[reg64 + 4] = 2;
    uint32_t v32 = 0;
    uint64_t v64 = 0;
    dev.hw_stats.ops.read_32(&dev.hw_stats, 2, &v32);
    dev.hw_stats.ops.read_64(&dev.hw_stats, 2, &v64);
    EXPECT_EQ(v32, 50u);
    EXPECT_EQ(v64, 0x20u);    // 0x2_00000010 - 0x1_FFFFFFF0
    // 20 is below the last reading of 150, so the difference would be negative. The new reading is
    // added to the total instead: 50 + 20 = 70.
    device.regs[reg32] = 20;  // the counter restarted: only the new reading adds
    dev.hw_stats.ops.read_32(&dev.hw_stats, 2, &v32);
    EXPECT_EQ(v32, 70u);
    selkiw_stats_record record = {};
    // The registers have not moved since the last reads, so reading everything adds 0 and the
    // totals stay at 70 and 0x20. Reading twice must not count twice.
    dev.hw_stats.ops.read_all(&dev.hw_stats, &record);
    EXPECT_EQ(record.counter32[2], 70u);
    EXPECT_EQ(record.counter64[2], 0x20u);
}

// AEQ entries decoded by their source.
TEST_F(PeControl, AeqEntriesByTheirSource) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(4));
    uint64_t ring[2 * 8] = {};
    selkiw_sc_aeq aeq = {};
    selkiw_aeq_init_info ai = {};
    ai.dev = &dev;
    ai.aeqe_base = ring;
    ai.elem_cnt = 8;
    ASSERT_EQ(selkiw_sc_aeq_init(&aeq, &ai), SELKIW_SUCCESS);
    struct Case {
        uint32_t source;
        bool qp, cq, rdIn, rdOut, term;
        bool index;  // the WQE index is reported
        uint64_t context;
    } cases[] = {
        {0, false, false, false, false, false, false, 0},      {1, true, false, false, false, false, true, 0x1000},
        {5, true, false, true, false, false, true, 0x1000},    {9, true, false, false, true, false, false, 0x1000},
        {13, true, false, false, false, true, false, 0x1000},  {2, false, true, false, false, false, false, 0x2000},
        {14, false, true, false, false, false, false, 0x2000}, {12, false, false, false, false, false, false, 0},
    };
    uint32_t slot = 0;
    for (const Case& c : cases) {
        // Fields from the low end: the id from bit 0, the WQE index from 18, a flag at 33, the
        // event code from 34, the source from 50, the two states from 54 and 57, the flags from 61
        // and the valid bit at 63. The id 0x2ABCD needs 18 bits, so it would show a 16-bit mask.
        const uint64_t word1 = 0x2ABCDull | 0x1234ull << 18 | 1ull << 33 | 0xBEEFull << 34 | (uint64_t)c.source << 50 |
                               5ull << 54 | 9ull << 57 | 2ull << 61 | 1ull << 63;
        ring[2 * slot] = 0x1000;
        ring[2 * slot + 1] = word1;
        selkiw_aeqe_info info = {};
        // 77 is a marker to see who writes the index. CQ sources leave the caller's value alone,
        // sources 1 and 5 store the index from the entry, and the remaining ones store 0.
        info.wqe_idx = 77;
        ASSERT_EQ(selkiw_sc_get_next_aeqe(&aeq, &info), SELKIW_SUCCESS) << c.source;
        EXPECT_EQ(info.qp_cq_id, 0x2ABCDu) << c.source;
        EXPECT_EQ(info.ae_id, 0xBEEF) << c.source;
        EXPECT_EQ(info.ae_bit33, 1) << c.source;
        EXPECT_EQ(info.state_b, 5) << c.source;
        EXPECT_EQ(info.state_a, 9) << c.source;
        EXPECT_EQ(info.ae_flags, 2) << c.source;
        EXPECT_EQ(info.qp, c.qp) << c.source;
        EXPECT_EQ(info.cq, c.cq) << c.source;
        EXPECT_EQ(info.src_rd_in, c.rdIn) << c.source;
        EXPECT_EQ(info.src_rd_out, c.rdOut) << c.source;
        EXPECT_EQ(info.src_term, c.term) << c.source;
        EXPECT_EQ(info.compl_ctx, c.context) << c.source;
        EXPECT_EQ(info.wqe_idx, c.index ? 0x1234 : (c.cq ? 77 : 0)) << c.source;
        ++slot;
    }
    selkiw_aeqe_info info = {};
    // Slot 0 still holds its first-pass entry with valid bit 1. After the wrap the expected value
    // is 0, so the old entry reads as empty instead of being delivered again.
    EXPECT_EQ(selkiw_sc_get_next_aeqe(&aeq, &info), SELKIW_ERR_QUEUE_EMPTY) << "the ring wrapped: valid 0 expected";
    EXPECT_EQ(aeq.polarity, 0);
    ring[1] = 1ull << 50;  // valid bit 0 now counts
    EXPECT_EQ(selkiw_sc_get_next_aeqe(&aeq, &info), SELKIW_SUCCESS);
    EXPECT_TRUE(info.qp);
}

// A CEQ entry names a CQ: only the device's own is taken and acknowledged.
TEST_F(PeControl, CeqEntriesNameOnlyTheDevicesCqs) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(4));
    ASSERT_NO_FATAL_FAILURE(MakeCcq(4, true));
    ccq.cq_id = 0;
    uint64_t ring[2] = {};
    selkiw_sc_ceq ceq = {};
    selkiw_ceq_init_info ci = {};
    ci.dev = &dev;
    ci.ceqe_base = ring;
    ci.elem_cnt = 2;
    ASSERT_EQ(selkiw_sc_ceq_init(&ceq, &ci), SELKIW_SUCCESS);
    selkiw_sc_cq stranger = ccq;  // tagged like a CQ, but not one of the device's
    ring[0] = (uint64_t)(uintptr_t)&stranger >> 1 | 1ull << 63;
    EXPECT_EQ(selkiw_sc_process_ceq(&dev, &ceq), nullptr);
    EXPECT_EQ(ceq.ceq_ring.tail, 0u) << "not consumed";
    EXPECT_EQ(device.WritesTo(SELKIW_REG_CQ_REARM.pf), 0u);
    // The refused entry was left at the tail, so the good one replaces it in slot 0.
    ring[0] = (uint64_t)(uintptr_t)&ccq >> 1 | 1ull << 63;
    EXPECT_EQ(selkiw_sc_process_ceq(&dev, &ceq), &ccq);
    EXPECT_EQ(ceq.ceq_ring.tail, 1u);
    EXPECT_EQ(device.WritesTo(SELKIW_REG_CQ_REARM.pf), 1u);
    EXPECT_EQ(selkiw_sc_process_ceq(&dev, &ceq), nullptr) << "entry 1 not valid yet";
}

TEST_F(PeControl, CcqArmKeepsItsBitsAndCountsTheSequence) {
    ASSERT_NO_FATAL_FAILURE(MakeCqp(4));
    ASSERT_NO_FATAL_FAILURE(MakeCcq(4, true));
    // The arm word is the fifth 64-bit word of the shadow area, 32 bytes in; the first word is
    // where the CCQ head is written back.
    uint64_t* arm = static_cast<uint64_t*>(shadow.va) + 4;
    *arm = 0xFFFFFFFFFFFFBFFFull;  // bits 13:0 and 15 set, bit 14 clear, sequence 3, high bits set
    selkiw_sc_ccq_arm(&ccq);
    EXPECT_EQ(*arm, 0xFFFFull) << "sequence 3 + 1 wraps to 0, the high bits cleared";
    *arm = 0x8000 | 1ull << 16;
    selkiw_sc_ccq_arm(&ccq);
    // Sequence 1 becomes 2 and bit 14 is added, which gives 0x2C000. Bit 15 is carried over from
    // the old value. Every arm call rings the register once, also when the sequence wraps.
    EXPECT_EQ(*arm, 0x8000ull | 1ull << 14 | 2ull << 16);
    EXPECT_EQ(device.WritesTo(SELKIW_REG_CCQ_ARM.pf), 2u);
}

}  // namespace
}  // namespace selktest
