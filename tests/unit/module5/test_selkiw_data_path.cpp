// The protocol engine's data path on the default host's 40-gigabit function: with the control
// plane up, two endpoints (a protection domain, a CQ and a QP each, their ports naming each
// other) are made through the CQP; work posted on one QP's send queue is executed by the
// simulated engine at the doorbell, its bytes land in the other endpoint's registered memory and
// the completions come back on both CQs. Memory of another protection domain, a send without a
// posted receive and the model's corrupting and dropping knobs are seen as such.
#include <gtest/gtest.h>

#include <vector>

#include "model/selk/selk_model.h"
#include "shared/pe/selkiw_qp.h"
#include "shared/pe/selkiw_stag.h"
#include "shared/pe/selkiw_user_queues.h"
#include "test_selk_i_fixture.h"
#include "test_selkiw_control_plane.h"
#include "test_selk_pe_host.h"

namespace selktest {
namespace {

// The send and the receive ring get kRingBytes each, so 4096 bytes over 32 entries leave 128 bytes
// an entry.
constexpr uint32_t kQueueEntries = 32;
constexpr uint32_t kRingBytes = 4096;
constexpr uint32_t kCqEntries = 32;
constexpr uint32_t kRegion = 1024;

// Has to stay in place while it is up: the QP's context holds the address of `qp.qp_uk`, and the
// QP record is given pointers into the two id vectors, which must not be resized either.
struct Endpoint {
    uint32_t id = 0;
    uint16_t localPort = 0, remotePort = 0;
    selkiw_sc_pd pd = {};
    selkiw_sc_cq cq = {};
    selkiw_sc_qp qp = {};
    selkiw_dma_mem cqes = {}, cqShadow = {}, qpShadow = {}, ctx = {}, sq = {}, rq = {};
    // 128 ids for the send queue and 32 for the receive queue, which is one per 32 bytes of the
    // send ring and one per 128 bytes of the receive ring.
    std::vector<uint64_t> sqIds = std::vector<uint64_t>(kQueueEntries * 4),
                          rqIds = std::vector<uint64_t>(kQueueEntries);
    bool cqUp = false, qpUp = false;
};

struct Region {
    selkiw_dma_mem mem = {};
    uint32_t index = 0;
    // The index sits above an 8-bit key, which is zero for these regions: index 1 gives 0x100.
    uint32_t Stag() const { return index << 8; }
};

// Gives each test a running control plane and two endpoints it can bring up. Objects are made and
// destroyed by CQP commands, each followed by a Wait for its completion, while data goes through
// the QPs' own queues and is seen with Poll. TearDown undoes whatever the test made and then
// checks that the engine holds no objects and that no DMA block is left over.
class SelkiwDataPath : public SelkHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        hw.adapter = handle;
        hw.reg_base = reinterpret_cast<uint8_t*>(_KorGetAdapterFromHandle(handle)->RegisterBase);
        ASSERT_NE(hw.reg_base, nullptr);
        plane.hw = &hw;
        // Counted before the control plane comes up, so that the comparison in TearDown covers the
        // plane's own blocks too.
        dmaBefore = DmaBlocks();
        ASSERT_EQ(plane.Up(), SELKIW_SUCCESS);
        dev = plane.dev;
    }
    void TearDown() override {
        // Regions and endpoints go first because destroying them takes CQP commands, which need
        // the plane still up. The counts are compared only after the plane is down.
        for (Region* r : regions) {
            FreeRegion(r);
        }
        for (Endpoint* e : {&a, &b}) {
            Down(e);
        }
        EXPECT_EQ(plane.Down(), SELKIW_SUCCESS);
        EXPECT_EQ(Engine().counts().objects(), 0u);
        EXPECT_EQ(DmaBlocks(), dmaBefore);
        SelkHost::TearDown();
    }
    hostsim::selk::ProtocolEngine& Engine() { return DefaultPeEngine(host()); }
    static size_t DmaBlocks() { return ToolDriverDmaBlocks(); }

    // The memory is cleared because tests rely on it: the RDMA write test takes a zero next to the
    // written range as proof that nothing was placed there.
    selkiw_status Dma(selkiw_dma_mem* m, uint32_t size) {
        const selkiw_status status = selkiw_allocate_dma_mem(&hw, m, size, 128);
        if (status == SELKIW_SUCCESS) {
            selkiw_clear(&hw, m->va, size);
        }
        return status;
    }
    // Takes the completion of the CQP command just given, matched by opcode; its details are not
    // wanted, hence the null. Usable only once `dev` is set from the plane.
    selkiw_status Wait(uint8_t opcode) { return selkiw_sc_poll_for_cqp_op_done(dev->cqp, opcode, nullptr); }

    // A PD, a CQ and a QP as an endpoint's bring-up makes them.
    void Up(Endpoint* e, uint32_t id, uint16_t pd, uint16_t localPort, uint16_t remotePort) {
        e->id = id;
        // An ASSERT below leaves this method at the first failure, and callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
        ASSERT_EQ(selkiw_sc_pd_init(dev, &e->pd, pd), SELKIW_SUCCESS);
        ASSERT_EQ(Dma(&e->cqes, kCqEntries * 32), SELKIW_SUCCESS);
        ASSERT_EQ(Dma(&e->cqShadow, 64), SELKIW_SUCCESS);
        selkiw_cq_init_info cq = {};
        cq.dev = dev;
        cq.cq_pa = e->cqes.pa;
        cq.shadow_area_pa = e->cqShadow.pa;
        cq.pbl_chunk_size = 1;
        cq.cq_uk_init_info = {
            nullptr, static_cast<uint64_t*>(e->cqes.va), static_cast<uint64_t*>(e->cqShadow.va), kCqEntries, id, 0};
        ASSERT_EQ(selkiw_sc_cq_init(&e->cq, &cq), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_sc_cq_create(&e->cq, 0, 1, true), SELKIW_SUCCESS);
        ASSERT_EQ(Wait(SELKIW_OP_CQ_CREATE), SELKIW_SUCCESS);
        // Set only when the completion is in, so that after an early exit Down gives no destroy
        // command for a CQ that was never made. `qpUp` works the same way.
        e->cqUp = true;

        for (selkiw_dma_mem* m : {&e->qpShadow, &e->ctx, &e->sq, &e->rq}) {
            ASSERT_EQ(Dma(m, m == &e->qpShadow ? 64 : m == &e->ctx ? SELKIW_QP_CTX_BYTES : kRingBytes), SELKIW_SUCCESS);
        }
        selkiw_qp_init_info qp = {};
        // The rings' virtual addresses go in here and their bus addresses below. `id` numbers the
        // QP just as it numbered the CQ.
        qp.qp_uk_init_info = {static_cast<uint64_t*>(e->sq.va),
                              static_cast<uint64_t*>(e->rq.va),
                              nullptr,
                              static_cast<uint64_t*>(e->qpShadow.va),
                              e->sqIds.data(),
                              e->rqIds.data(),
                              nullptr,
                              nullptr,
                              id,
                              kQueueEntries,
                              kQueueEntries,
                              4,
                              4};
        qp.pd = &e->pd;
        qp.sq_pa = e->sq.pa;
        qp.rq_pa = e->rq.pa;
        qp.hw_host_ctx_pa = e->ctx.pa;
        qp.shadow_area_pa = e->qpShadow.pa;
        ASSERT_EQ(selkiw_sc_qp_init(&e->qp, &qp), SELKIW_SUCCESS);
        selkiw_conn_ctx_info conn = {};
        // The two endpoints must mirror each other: ports 10 and 20 on one side go with 20 and 10
        // on the other. With 1234 for all four, both sides match too.
        conn.c_val_d = localPort;
        conn.c_val_e = remotePort;
        selkiw_rdma_ctx_info rdma = {};
        // The same number the PD was made with. The engine holds it against an STag's domain, so a
        // QP in domain 0 cannot write to a region in domain 7.
        rdma.r_val_c = pd;
        selkiw_qp_host_ctx_info ctx = {};
        // This address is what a completion's `qp_handle` is expected to name.
        ctx.ctx_word21 = (uint64_t)(uintptr_t)&e->qp.qp_uk;
        ctx.conn = &conn;
        ctx.rdma = &rdma;
        // Both halves carry the number of the endpoint's one CQ, where send and receive
        // completions alike are polled.
        ctx.ctx_val17_lo = id;
        ctx.ctx_val17_hi = id;
        ctx.conn_valid = 1;
        ctx.rdma_valid = 1;
        // The context is filled in before the create command, because the QP record passes on only
        // its bus address.
        ASSERT_EQ(selkiw_sc_qp_setctx(&e->qp, e->ctx.va, &ctx), SELKIW_SUCCESS);
        selkiw_create_qp_info create = {};
        create.flag47 = 1;
        ASSERT_EQ(selkiw_sc_qp_create(&e->qp, &create, 0, true), SELKIW_SUCCESS);
        ASSERT_EQ(Wait(SELKIW_OP_QP_CREATE), SELKIW_SUCCESS);
        e->qpUp = true;
    }
    // Copes with an endpoint that came up partly or not at all: the flags decide which destroy
    // commands are given. The QP goes before the CQ that takes its completions, and the memory
    // goes last, when neither uses it any more.
    void Down(Endpoint* e) {
        if (e->qpUp) {
            EXPECT_EQ(selkiw_sc_qp_destroy(&e->qp, 0, false, false, true), SELKIW_SUCCESS);
            EXPECT_EQ(Wait(SELKIW_OP_QP_DESTROY), SELKIW_SUCCESS);
            e->qpUp = false;
        }
        selkiw_qp_detach(&e->qp);
        if (e->cqUp) {
            EXPECT_EQ(selkiw_sc_cq_destroy(&e->cq, 0, true), SELKIW_SUCCESS);
            EXPECT_EQ(Wait(SELKIW_OP_CQ_DESTROY), SELKIW_SUCCESS);
            e->cqUp = false;
        }
        selkiw_cq_detach(&e->cq);
        for (selkiw_dma_mem* m : {&e->cqes, &e->cqShadow, &e->qpShadow, &e->ctx, &e->sq, &e->rq}) {
            // A null address marks a buffer that Up never reached.
            if (m->va != nullptr) {
                selkiw_free_dma_mem(&hw, m);
            }
        }
    }
    // A region of `kRegion` bytes under STag index `index` in protection domain `pd`.
    Region* Register(uint32_t index, uint16_t pd) {
        Region* r = new Region;
        // Listed before anything can fail, so TearDown always finds it. The checks here are
        // EXPECTs because gtest's ASSERT macros cannot be used in a method that returns a value.
        regions.push_back(r);
        r->index = index;
        EXPECT_EQ(Dma(&r->mem, kRegion), SELKIW_SUCCESS);
        selkiw_allocate_stag_info alloc = {};
        alloc.total_len = kRegion;
        alloc.stag_idx = index;
        alloc.pd_id = pd;
        alloc.flag53 = 1;
        alloc.flag61 = 1;
        EXPECT_EQ(selkiw_sc_alloc_stag(dev, &alloc, 0, true), SELKIW_SUCCESS);
        EXPECT_EQ(Wait(SELKIW_OP_ALLOC_STAG), SELKIW_SUCCESS);
        // The allocation above only reserved the STag; this second command ties it to memory, with
        // the same length, index and domain.
        selkiw_reg_ns_stag_info reg = {};
        reg.reg_addr_pa = r->mem.pa;
        reg.total_len = kRegion;
        reg.stag_idx = index;
        reg.pd_id = pd;
        reg.flag61 = 1;
        EXPECT_EQ(selkiw_sc_mr_reg_non_shared(dev, &reg, 0, true), SELKIW_SUCCESS);
        EXPECT_EQ(Wait(SELKIW_OP_MR_REG_NS), SELKIW_SUCCESS);
        return r;
    }
    // The domain is looked up in the engine's own STag table, so the STag must still be there. The
    // region is deleted, but its pointer stays in `regions` and must not be used again.
    void FreeRegion(Region* r) {
        selkiw_dealloc_stag_info info = {r->index, (uint16_t)Engine().objects().stags().at(r->index).pdId, 0};
        EXPECT_EQ(selkiw_sc_dealloc_stag(dev, &info, 0, true), SELKIW_SUCCESS);
        EXPECT_EQ(Wait(SELKIW_OP_DEALLOC_STAG), SELKIW_SUCCESS);
        selkiw_free_dma_mem(&hw, &r->mem);
        delete r;
    }
    // Each byte is 7 more than the one before, modulo 256: seed 0x5A gives 0x5A, 0x61, 0x68.
    // Different seeds give regions that differ in every byte.
    void Fill(Region* r, uint8_t seed) {
        std::vector<uint8_t> bytes(kRegion);
        for (uint32_t i = 0; i < kRegion; ++i) {
            bytes[i] = (uint8_t)(seed + i * 7);
        }
        KorUtoKMemcpy(r->mem.va, bytes.data(), kRegion);
    }
    // Returns a copy, so a result kept from before an operation can be compared with the memory
    // after it.
    std::vector<uint8_t> Read(Region* r) {
        std::vector<uint8_t> bytes(kRegion);
        KorKtoUMemcpy(bytes.data(), r->mem.va, kRegion);
        return bytes;
    }
    // Offers the whole region as a single fragment; `wrId` comes back in the completion.
    selkiw_status PostReceive(Endpoint* e, Region* r, uint64_t wrId) {
        const selkiw_sge sge = {0, kRegion, r->Stag()};
        const selkiw_post_rq_info info = {wrId, &sge, 1};
        return e->qp.qp_uk.ops.post_receive(&e->qp.qp_uk, &info);
    }
    // Signaled, so that a send that succeeds also leaves a completion on the sender's CQ. The
    // engine has already run the send when this returns, which lets tests poll at once.
    selkiw_status PostSend(Endpoint* e, Region* r, uint64_t wrId) {
        const selkiw_sge sge = {0, kRegion, r->Stag()};
        selkiw_post_sq_info info = {};
        info.wr_id = wrId;
        info.op_type = SELKIW_UK_OP_SEND;
        info.signaled = 1;
        info.op.send = {&sge, 1, 0, 0};
        return e->qp.qp_uk.ops.send(&e->qp.qp_uk, &info, 0, true);
    }
    // Does not wait: an empty CQ gives SELKIW_ERR_QUEUE_EMPTY. A failed operation still polls as
    // SELKIW_SUCCESS, with the error in `comp_status`, so both have to be checked.
    selkiw_status Poll(Endpoint* e, selkiw_cq_poll_info* info) {
        return e->cq.uk_ops.iw_cq_poll_completion(&e->cq, info, true);
    }

    KOR_ADAPTER_HANDLE handle = nullptr;
    selk_hw hw = {};
    ControlPlane plane;
    selkiw_sc_dev* dev = nullptr;
    size_t dmaBefore = 0;
    Endpoint a, b;
    // Owned here through raw pointers; FreeRegion deletes them in TearDown.
    std::vector<Region*> regions;
};

TEST_F(SelkiwDataPath, SendsLandByteForByteInThePeersReceives) {
    ASSERT_NO_FATAL_FAILURE(Up(&a, 1, 0, 1234, 1234));
    ASSERT_NO_FATAL_FAILURE(Up(&b, 2, 0, 1234, 1234));
    constexpr int kMessages = 5;
    std::vector<Region*> out, in;
    for (int i = 0; i < kMessages; ++i) {
        // Indexes 1 to 5 are sources and 6 to 10 targets. A sixth message would need index 6
        // twice, so raising kMessages means moving the second range.
        out.push_back(Register(1 + i, 0));
        in.push_back(Register(6 + i, 0));
        // Seeds 0x11 to 0x55, one per message, so that data landing in the wrong receive would
        // show.
        Fill(out.back(), (uint8_t)(0x11 * (i + 1)));
    }
    // All receives are posted before the first send, since a send that finds none completes with
    // an error.
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(PostReceive(&b, in[i], 0x200 + i), SELKIW_SUCCESS);
    }
    selkiw_cq_poll_info info = {};
    EXPECT_EQ(Poll(&b, &info), SELKIW_ERR_QUEUE_EMPTY) << "nothing has arrived yet";
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(PostSend(&a, out[i], 0x100 + i), SELKIW_SUCCESS);
    }
    // All 5 * 1024 = 5120 bytes are in place before either CQ is polled for them.
    EXPECT_EQ(Engine().dataCounts().bytesPlaced, (uint64_t)kMessages * kRegion);
    // Completions are expected in posting order on both sides, the i-th send pairing with the i-th
    // receive.
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(Poll(&a, &info), SELKIW_SUCCESS) << i;
        EXPECT_EQ(info.op_type, SELKIW_UK_OP_SEND);
        EXPECT_EQ(info.wr_id, 0x100u + i);
        EXPECT_EQ(info.comp_status, SELKIW_COMPL_STATUS_SUCCESS);
        EXPECT_EQ(info.qp_handle, &a.qp.qp_uk);
        ASSERT_EQ(Poll(&b, &info), SELKIW_SUCCESS) << i;
        EXPECT_EQ(info.op_type, SELKIW_UK_OP_RECEIVE);
        EXPECT_EQ(info.wr_id, 0x200u + i);
        EXPECT_EQ(info.bytes_xfered, kRegion);
        EXPECT_EQ(info.qp_id, 2u);
        EXPECT_EQ(Read(in[i]), Read(out[i])) << "message " << i;
    }
    EXPECT_EQ(Poll(&a, &info), SELKIW_ERR_QUEUE_EMPTY);
    EXPECT_EQ(a.qp.qp_uk.sq_ring.tail, a.qp.qp_uk.sq_ring.head) << "every send completed";
    EXPECT_EQ(b.qp.qp_uk.rq_ring.tail, b.qp.qp_uk.rq_ring.head) << "every receive consumed";
}

TEST_F(SelkiwDataPath, RdmaWriteAndReadMoveThePeersMemory) {
    ASSERT_NO_FATAL_FAILURE(Up(&a, 1, 0, 10, 20));
    ASSERT_NO_FATAL_FAILURE(Up(&b, 2, 0, 20, 10));
    Region* local = Register(1, 0);
    Region* remote = Register(2, 0);
    Region* back = Register(3, 0);
    Fill(local, 0x5A);
    // Source bytes 0x100 to 0x2FF go to remote bytes 0x40 to 0x23F, so 0x3F and 0x240 are the
    // nearest bytes that must stay zero.
    const selkiw_sge sge = {0x100, 0x200, local->Stag()};
    selkiw_post_sq_info info = {};
    info.wr_id = 0x71;
    info.signaled = 1;
    info.op.rdma_write = {&sge, 1, 0x40, remote->Stag()};
    ASSERT_EQ(a.qp.qp_uk.ops.rdma_write(&a.qp.qp_uk, &info, true), SELKIW_SUCCESS);
    selkiw_cq_poll_info done = {};
    ASSERT_EQ(Poll(&a, &done), SELKIW_SUCCESS);
    EXPECT_EQ(done.wr_id, 0x71u);
    EXPECT_EQ(done.comp_status, SELKIW_COMPL_STATUS_SUCCESS);
    const std::vector<uint8_t> src = Read(local), dst = Read(remote);
    EXPECT_TRUE(std::equal(src.begin() + 0x100, src.begin() + 0x300, dst.begin() + 0x40));
    EXPECT_EQ(dst[0x3F], 0) << "nothing before the remote address";
    EXPECT_EQ(dst[0x240], 0) << "nothing after the length";
    EXPECT_EQ(Poll(&b, &done), SELKIW_ERR_QUEUE_EMPTY) << "a write completes on the writer only";

    // Reads back the range just written, to offset 0 of a third region, which must then match the
    // source from 0x100 on.
    const selkiw_sge into = {0, 0x200, back->Stag()};
    info = {};
    info.wr_id = 0x72;
    info.signaled = 1;
    info.op.rdma_read = {&into, 1, 0x40, remote->Stag()};
    ASSERT_EQ(a.qp.qp_uk.ops.rdma_read(&a.qp.qp_uk, &info, false, true), SELKIW_SUCCESS);
    ASSERT_EQ(Poll(&a, &done), SELKIW_SUCCESS);
    EXPECT_EQ(done.wr_id, 0x72u);
    const std::vector<uint8_t> read = Read(back);
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 0x200, src.begin() + 0x100));

    // Beyond the region, or under another protection domain's STag: an error completion.
    Region* foreign = Register(4, 7);
    struct Case {
        const char* what;
        uint64_t remoteAddress;
        uint32_t remoteStag;
    };
    // The first case starts at 0x300 and runs 0x200 bytes to 0x500, past the region's 0x400. In
    // the last, 0x3000 stands for index 0x30, while this test registers only 1 to 4.
    const Case cases[] = {{"past the region's end", kRegion - 0x100, remote->Stag()},
                          {"another domain's memory", 0, foreign->Stag()},
                          {"an STag never registered", 0, 0x3000}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> before = Read(foreign);
        // Clearing `info` leaves the write unsignaled, yet a completion is expected: errors are
        // reported regardless. The QP also goes on working after an error, as the next case uses
        // it again.
        info = {};
        info.wr_id = 0x73;
        info.op.rdma_write = {&sge, 1, c.remoteAddress, c.remoteStag};
        ASSERT_EQ(a.qp.qp_uk.ops.rdma_write(&a.qp.qp_uk, &info, true), SELKIW_SUCCESS) << c.what;
        ASSERT_EQ(Poll(&a, &done), SELKIW_SUCCESS) << c.what;
        EXPECT_EQ(done.comp_status, SELKIW_COMPL_STATUS_ERROR) << c.what;
        EXPECT_EQ(done.wr_id, 0x73u) << c.what;
        EXPECT_EQ(Read(foreign), before) << c.what;
    }
}

TEST_F(SelkiwDataPath, FastRegisterThenSendIntoIt) {
    ASSERT_NO_FATAL_FAILURE(Up(&a, 1, 0, 1234, 1234));
    ASSERT_NO_FATAL_FAILURE(Up(&b, 2, 0, 1234, 1234));
    Region* out = Register(1, 0);
    Fill(out, 0x33);
    // An STag allocated without memory, registered through B's send queue.
    selkiw_dma_mem target = {};
    // Not made by Register, so TearDown does not know of it; the test releases both the STag and
    // this memory itself at its end.
    ASSERT_EQ(Dma(&target, kRegion), SELKIW_SUCCESS);
    selkiw_allocate_stag_info alloc = {};
    alloc.total_len = kRegion;
    alloc.stag_idx = 9;
    alloc.flag61 = 1;
    ASSERT_EQ(selkiw_sc_alloc_stag(dev, &alloc, 0, true), SELKIW_SUCCESS);
    ASSERT_EQ(Wait(SELKIW_OP_ALLOC_STAG), SELKIW_SUCCESS);
    selkiw_fast_reg_stag_info reg = {};
    reg.wr_id = 0x99;
    reg.reg_addr_pa = target.pa;
    reg.total_len = kRegion;
    reg.stag_idx = 9;
    reg.stag_key = 0x5C;
    reg.flag62 = 1;  // signaled
    // Posted on B's send queue and not through the CQP, so the completion is polled from B's CQ
    // instead of being taken with Wait.
    ASSERT_EQ(selkiw_sc_mr_fast_register(&b.qp, &reg, true), SELKIW_SUCCESS);
    selkiw_cq_poll_info done = {};
    ASSERT_EQ(Poll(&b, &done), SELKIW_SUCCESS);
    EXPECT_EQ(done.wr_id, 0x99u);
    EXPECT_EQ(done.op_type, SELKIW_UK_OP_FAST_REGISTER);
    EXPECT_EQ(done.comp_status, SELKIW_COMPL_STATUS_SUCCESS);
    EXPECT_TRUE(Engine().objects().stags().at(9).registered);

    // The key given at registration is part of the STag: index 9 and key 0x5C make 0x95C.
    const selkiw_sge sge = {0, kRegion, 9u << 8 | 0x5C};
    const selkiw_post_rq_info recv = {0x44, &sge, 1};
    ASSERT_EQ(b.qp.qp_uk.ops.post_receive(&b.qp.qp_uk, &recv), SELKIW_SUCCESS);
    ASSERT_EQ(PostSend(&a, out, 0x45), SELKIW_SUCCESS);
    ASSERT_EQ(Poll(&b, &done), SELKIW_SUCCESS);
    EXPECT_EQ(done.wr_id, 0x44u);
    std::vector<uint8_t> got(kRegion);
    KorKtoUMemcpy(got.data(), target.va, kRegion);
    EXPECT_EQ(got, Read(out));
    selkiw_dealloc_stag_info free = {9, 0, 0};
    ASSERT_EQ(selkiw_sc_dealloc_stag(dev, &free, 0, true), SELKIW_SUCCESS);
    ASSERT_EQ(Wait(SELKIW_OP_DEALLOC_STAG), SELKIW_SUCCESS);
    selkiw_free_dma_mem(&hw, &target);
}

// What a send comes to without a receive, and under the knobs that corrupt the data placed
// or drop a completion.
TEST_F(SelkiwDataPath, MissingReceiveCorruptedDataAndALostCompletionShow) {
    ASSERT_NO_FATAL_FAILURE(Up(&a, 1, 0, 1234, 1234));
    ASSERT_NO_FATAL_FAILURE(Up(&b, 2, 0, 1234, 1234));
    Region* out = Register(1, 0);
    Region* in = Register(2, 0);
    Fill(out, 0x10);
    selkiw_cq_poll_info done = {};
    // No receive is posted on B yet, so only the sender hears of this message.
    ASSERT_EQ(PostSend(&a, out, 1), SELKIW_SUCCESS);
    ASSERT_EQ(Poll(&a, &done), SELKIW_SUCCESS);
    EXPECT_EQ(done.comp_status, SELKIW_COMPL_STATUS_ERROR) << "no receive posted";
    EXPECT_EQ(Poll(&b, &done), SELKIW_ERR_QUEUE_EMPTY);

    SetFault("pe_data_corrupt", 1);
    ASSERT_EQ(PostReceive(&b, in, 2), SELKIW_SUCCESS);
    ASSERT_EQ(PostSend(&a, out, 3), SELKIW_SUCCESS);
    ASSERT_EQ(Poll(&b, &done), SELKIW_SUCCESS);
    // The corruption is not reported in the status; only comparing the bytes reveals it.
    EXPECT_EQ(done.comp_status, SELKIW_COMPL_STATUS_SUCCESS);
    EXPECT_NE(Read(in), Read(out)) << "the knob corrupted the placed bytes";
    // Takes the completion of send 3 off A's CQ, so that the last poll below finds send 5.
    ASSERT_EQ(Poll(&a, &done), SELKIW_SUCCESS);

    // The corrupting knob is not reset, yet the next message must arrive intact: its value of 1 is
    // used up by one message.
    SetFault("pe_cqe_drop", 1);
    ASSERT_EQ(PostReceive(&b, in, 4), SELKIW_SUCCESS);
    ASSERT_EQ(PostSend(&a, out, 5), SELKIW_SUCCESS);
    EXPECT_EQ(Poll(&b, &done), SELKIW_ERR_QUEUE_EMPTY) << "the receive's completion was dropped";
    EXPECT_EQ(Read(in), Read(out)) << "the data itself arrived";
    // Only one completion is lost, the receiver's, so the sender still sees its send complete.
    ASSERT_EQ(Poll(&a, &done), SELKIW_SUCCESS);
    EXPECT_EQ(done.wr_id, 5u);
}

}  // namespace
}  // namespace selktest
