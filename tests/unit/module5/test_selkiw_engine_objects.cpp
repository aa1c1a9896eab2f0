// The simulated engine's queue pairs, steering tags and tables, driven by the WQEs the driver's
// builders post on the fake function: a QP created from its host context read from host
// memory, modified, flushed, uploaded and destroyed; STags allocated, registered, shared,
// queried and freed (with the refusals an engine makes); the ARP, APBVT, QHASH, local
// MAC/IP and push-page tables kept; and everything gone again at the end.
#include <gtest/gtest.h>

#include <map>

#include "model/selk/selk_pe_objects.h"
#include "shared/pe/selkiw_qp.h"
#include "shared/pe/selkiw_stag.h"
#include "test_selkiw_fixture.h"

namespace selktest {
namespace {

using hostsim::selk::PeObjects;

// Feeds WQEs built by the driver straight into a PeObjects instance and records what it answers. A
// builder call with its post flag set rings the fake doorbell, which runs the engine callback
// synchronously, so the answer is in results and values by the time the call returns. The driver's
// status therefore only says that the command was posted; LastOk() tells whether the engine
// accepted it. Host memory is a small map from made-up physical addresses to arrays of the
// fixture, reached through the two callbacks given to PeObjects. The tests end by checking that no
// object is left, or that a refused one was never kept.
class PeEngineObjects : public PeFixture {
protected:
    void SetUp() override {
        PeFixture::SetUp();
        // Host memory of this test: the QP's context and an upload buffer, by address.
        memory[kCtxPa] = ctxWords.data();
        memory[kUploadPa] = uploadWords.data();
        // The opcode is in bits 37:32 of word 3. An opcode that PeObjects does not handle is
        // recorded as a refusal without being executed. One result and one value are pushed per
        // WQE, so the two vectors stay in step.
        engine = [this](uint32_t, const PeWqe& w) {
            const uint8_t opcode = (uint8_t)((w[3] >> 32) & 0x3F);
            uint32_t value = 0;
            results.push_back(PeObjects::handles(opcode) && objects.execute(opcode, w, &value));
            values.push_back(value);
        };
        // The engine callback does not see the CQP's own creation, because MakeCqp publishes the
        // ring to the fake doorbell only after that.
        ASSERT_NO_FATAL_FAILURE(MakeCqp(64));
        // The tests start from this QP record. Its addresses and sizes reach the engine only
        // through the host context, so a test that changes them must call setctx again before the
        // next command.
        qp.dev = &dev;
        qp.qp_uk.qp_id = 7;
        qp.hw_host_ctx_pa = kCtxPa;
        qp.sq_pa = 0xABC000;
        qp.hw_sq_size = 3;
    }
    // The engine's answer to the last command posted.
    bool LastOk() const { return !results.empty() && results.back(); }
    // Zero stands both for no command yet and for a command that returned nothing, so check
    // LastOk() before relying on it.
    uint32_t LastValue() const { return values.empty() ? 0 : values.back(); }

    static constexpr uint64_t kCtxPa = 0x100000;
    static constexpr uint64_t kUploadPa = 0x200000;
    std::array<uint64_t, SELKIW_QP_CTX_WORDS> ctxWords = {};
    std::array<uint64_t, SELKIW_QP_CTX_WORDS> uploadWords = {};
    std::map<uint64_t, uint64_t*> memory;
    // Reads host memory for the engine. Only the exact start address of a block is found, not an
    // address inside it, and the length limit keeps the copy within the arrays. False tells the
    // engine that the memory cannot be read.
    PeObjects objects{[this](uint64_t a, uint64_t* w, size_t n) {
                          const auto it = memory.find(a);
                          if (it == memory.end() || n > SELKIW_QP_CTX_WORDS) {
                              return false;
                          }
                          std::copy(it->second, it->second + n, w);
                          return true;
                      },
                      [this](uint64_t a, const uint64_t* w, size_t n) {
                          // The write side keeps the same two limits; the context upload arrives
                          // here.
                          const auto it = memory.find(a);
                          if (it == memory.end() || n > SELKIW_QP_CTX_WORDS) {
                              return false;
                          }
                          std::copy(w, w + n, it->second);
                          return true;
                      }};
    std::vector<bool> results;
    std::vector<uint32_t> values;
    selkiw_sc_qp qp = {};
};

TEST_F(PeEngineObjects, QpLifeFromItsHostContext) {
    selkiw_qp_host_ctx_info info = {};
    // Writes the record's fields into ctxWords, which the engine reads at kCtxPa. It must come
    // before the create, or the engine would take a context without the SQ address.
    ASSERT_EQ(selkiw_sc_qp_setctx(&qp, ctxWords.data(), &info), SELKIW_SUCCESS);
    // The first field is the state the QP starts in, checked below as 2.
    const selkiw_create_qp_info create = {2, 0, 0, 0, 0, 0};
    ASSERT_EQ(selkiw_sc_qp_create(&qp, &create, 0, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    ASSERT_EQ(objects.qps().count(7), 1u);
    EXPECT_EQ(objects.qps().at(7).context[1], 0xABC000u) << "the SQ address read from the host context";
    EXPECT_EQ(objects.qps().at(7).state, 2u);
    // The driver posts the same create again without complaint; it is the engine that finds id 7
    // taken.
    ASSERT_EQ(selkiw_sc_qp_create(&qp, &create, 0, true), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk()) << "a QP id in use";

    // A modify takes the context anew.
    qp.sq_pa = 0xDEF000;
    // Changing the record alone does nothing for the engine: the new SQ address has to be in host
    // memory before the modify makes it read the context again.
    ASSERT_EQ(selkiw_sc_qp_setctx(&qp, ctxWords.data(), &info), SELKIW_SUCCESS);
    selkiw_modify_qp_info modify = {};
    modify.state_code = 3;
    ASSERT_EQ(selkiw_sc_qp_modify(&qp, &modify, 0, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    EXPECT_EQ(objects.qps().at(7).context[1], 0xDEF000u);
    EXPECT_EQ(objects.qps().at(7).state, 3u);

    selkiw_qp_flush_info flush = {};
    flush.flush_sq = 1;
    ASSERT_EQ(selkiw_sc_qp_flush_wqes(&qp, &flush, 0, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    // flush_sq is still set from the first call, so this asks for both queues although only the RQ
    // is left to flush. That still takes a WQE, the second of the two counted below.
    flush.flush_rq = 1;
    ASSERT_EQ(selkiw_sc_qp_flush_wqes(&qp, &flush, 0, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    // A call that posts nothing leaves LastOk() at the previous answer, so the number of results
    // is what shows that no WQE went out.
    const size_t posted = results.size();
    ASSERT_EQ(selkiw_sc_qp_flush_wqes(&qp, &flush, 0, true), SELKIW_SUCCESS);
    EXPECT_EQ(results.size(), posted) << "nothing left to flush: no WQE";
    EXPECT_EQ(objects.counts().flushes, 2u);
    EXPECT_TRUE(objects.qps().at(7).sqFlushed && objects.qps().at(7).rqFlushed);

    // The buffer address comes first and the QP id, 7, fourth. The engine writes its copy through
    // the second memory callback.
    const selkiw_upload_context_info upload = {kUploadPa, 0, 0, 7, 0};
    ASSERT_EQ(selkiw_sc_qp_upload_context(&dev, &upload, 0, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    // The arrays match because the last modify read the current ctxWords and nothing has changed
    // them since.
    EXPECT_EQ(uploadWords, ctxWords) << "the context as the engine holds it";

    ASSERT_EQ(selkiw_sc_suspend_qp(&cqp, &qp, 0), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    ASSERT_EQ(selkiw_sc_suspend_qp(&cqp, &qp, 0), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk()) << "suspended already";
    // The resume is accepted because the refused second suspend left the QP suspended.
    ASSERT_EQ(selkiw_sc_resume_qp(&cqp, &qp, 0), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());

    ASSERT_EQ(selkiw_sc_qp_destroy(&qp, 0, false, false, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    ASSERT_EQ(selkiw_sc_qp_destroy(&qp, 0, false, false, true), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk()) << "no such QP";
    EXPECT_EQ(objects.counts().objects(), 0u);
}

TEST_F(PeEngineObjects, AQpWhoseContextIsNotHostMemoryIsRefused) {
    // No block is mapped at this address, so the read callback returns false. The driver cannot
    // know that and still reports success for the post.
    qp.hw_host_ctx_pa = 0x300000;
    const selkiw_create_qp_info create = {};
    ASSERT_EQ(selkiw_sc_qp_create(&qp, &create, 0, true), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk());
    EXPECT_EQ(objects.counts().qps, 0u);
}

TEST_F(PeEngineObjects, StagsRegisteredSharedQueriedAndFreed) {
    selkiw_allocate_stag_info alloc = {};
    alloc.total_len = 0x1000;
    alloc.stag_idx = 0x20;
    alloc.pd_id = 3;
    ASSERT_EQ(selkiw_sc_alloc_stag(&dev, &alloc, 0, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    selkiw_reg_ns_stag_info reg = {};
    // The registration names the index and protection domain of the STag just allocated. An
    // allocated STag can be registered once, so the repeat below is refused.
    reg.reg_addr_pa = 0x7000;
    reg.total_len = 0x1000;
    reg.stag_idx = 0x20;
    reg.stag_key = 0x5A;
    reg.pd_id = 3;
    ASSERT_EQ(selkiw_sc_mr_reg_non_shared(&dev, &reg, 0, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    ASSERT_EQ(selkiw_sc_mr_reg_non_shared(&dev, &reg, 0, true), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk()) << "registered already";
    EXPECT_EQ(objects.stags().at(0x20).address, 0x7000u);

    // The third field is the new index, 0x21, the fourth its parent, 0x20, and the sixth the
    // protection domain, 3.
    const selkiw_register_shared_stag shared = {0, 1, 0x21, 0x20, 0, 3, 0x11};
    ASSERT_EQ(selkiw_sc_mr_reg_shared(&dev, &shared, 0, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    // Index 0x30 was never registered, so there is nothing to share.
    const selkiw_register_shared_stag orphan = {0, 1, 0x22, 0x30, 0, 3, 0x11};
    ASSERT_EQ(selkiw_sc_mr_reg_shared(&dev, &orphan, 0, true), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk()) << "no parent";

    ASSERT_EQ(selkiw_sc_query_stag(&dev, 0, 0x20, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    // Index 0x20 and key 0x5A give 0x2000 | 0x5A = 0x205A.
    EXPECT_EQ(LastValue(), 0x205Au) << "index << 8 | key";

    ASSERT_EQ(selkiw_sc_mw_alloc(&dev, 0, 0x40, 3, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    EXPECT_EQ(objects.counts().windows, 1u);
    // STag 0x20 and its shared child 0x21 count; the refused orphan does not.
    EXPECT_EQ(objects.counts().registrations, 2u);

    const selkiw_dealloc_stag_info parentFirst = {0x20, 3, 0};
    ASSERT_EQ(selkiw_sc_dealloc_stag(&dev, &parentFirst, 0, true), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk()) << "still shared";
    const selkiw_dealloc_stag_info wrongPd = {0x21, 4, 0};
    ASSERT_EQ(selkiw_sc_dealloc_stag(&dev, &wrongPd, 0, true), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk()) << "another protection domain";
    // The order matters: the child 0x21 has to go before its parent 0x20, which was refused above
    // while still shared. The window 0x40 depends on neither.
    for (uint32_t index : {0x21u, 0x20u, 0x40u}) {
        const selkiw_dealloc_stag_info d = {index, 3, 0};
        ASSERT_EQ(selkiw_sc_dealloc_stag(&dev, &d, 0, true), SELKIW_SUCCESS);
        EXPECT_TRUE(LastOk()) << index;
    }
    EXPECT_EQ(objects.counts().objects(), 0u);
}

TEST_F(PeEngineObjects, TablesKeptAndEmptiedAgain) {
    selkiw_add_arp_cache_entry_info arp = {{2, 0, 0, 0, 0, 9}, 0xC0A80009, 12, 1};
    ASSERT_EQ(selkiw_sc_add_arp_cache_entry(&cqp, &arp, 0, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    // The first byte of the MAC is the most significant, so 2, 0, 0, 0, 0, 9 becomes
    // 0x020000000009.
    EXPECT_EQ(objects.arp().at(12).mac, 0x020000000009u);
    EXPECT_TRUE(objects.arp().at(12).permanent);
    ASSERT_EQ(selkiw_sc_query_arp_cache_entry(&cqp, 0, 12, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    // The query hands back the IP address of the entry, not its MAC.
    EXPECT_EQ(LastValue(), 0xC0A80009u);

    // The second field says what to do with the port: 1 adds it, 0 removes it.
    const selkiw_apbvt_info port = {4791, 1};
    ASSERT_EQ(selkiw_sc_manage_apbvt_entry(&cqp, &port, 0, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    ASSERT_EQ(selkiw_sc_manage_apbvt_entry(&cqp, &port, 0, true), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk()) << "a port added twice";

    selkiw_local_mac_ipaddr_entry_info local = {{2, 1, 2, 3, 4, 5}, 0};
    ASSERT_EQ(selkiw_sc_add_local_mac_ipaddr_entry(&cqp, &local, 0, true), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk()) << "an entry not allocated";
    ASSERT_EQ(selkiw_sc_alloc_local_mac_ipaddr_entry(&cqp, 0, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    // The engine picks the index and returns it as the command's value. It has to be copied into
    // the entry before the add, which is accepted only for an allocated index.
    local.entry_idx = (uint8_t)LastValue();
    ASSERT_EQ(selkiw_sc_add_local_mac_ipaddr_entry(&cqp, &local, 0, true), SELKIW_SUCCESS);
    ASSERT_TRUE(LastOk());
    EXPECT_EQ(objects.localMacs().at(local.entry_idx), 0x020102030405u);

    selkiw_qhash_table_info q = {};
    q.manage = 1;
    q.ipv4 = 1;
    q.qp_num = 7;
    q.dest_addr[0] = 0x0A000001;
    q.dest_port = 4791;
    ASSERT_EQ(selkiw_sc_manage_qhash_table_entry(&cqp, &q, 0, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    const selkiw_manage_push_page_info push = {3, 0x10, 0};
    ASSERT_EQ(selkiw_sc_manage_push_page(&cqp, &push, 0, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    // One ARP entry, one port, one local MAC, one hash entry and one push page make five. The
    // refused commands added nothing.
    const hostsim::selk::PeObjectCounts full = objects.counts();
    EXPECT_EQ(full.arpEntries + full.apbvtPorts + full.localMacs + full.qhashEntries + full.pushPages, 5u);

    ASSERT_EQ(selkiw_sc_del_arp_cache_entry(&cqp, 0, 12, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    ASSERT_EQ(selkiw_sc_del_arp_cache_entry(&cqp, 0, 12, true), SELKIW_SUCCESS);
    EXPECT_FALSE(LastOk()) << "no such entry";
    const selkiw_apbvt_info remove = {4791, 0};
    ASSERT_EQ(selkiw_sc_manage_apbvt_entry(&cqp, &remove, 0, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    ASSERT_EQ(selkiw_sc_del_local_mac_ipaddr_entry(&cqp, 0, local.entry_idx, 0, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    // The same key fields are sent again with manage at 0, which turns the add into a removal.
    q.manage = 0;
    ASSERT_EQ(selkiw_sc_manage_qhash_table_entry(&cqp, &q, 0, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    // The last field set to 1 releases the page that the earlier command, with 0 there, took.
    const selkiw_manage_push_page_info release = {3, 0, 1};
    ASSERT_EQ(selkiw_sc_manage_push_page(&cqp, &release, 0, true), SELKIW_SUCCESS);
    EXPECT_TRUE(LastOk());
    EXPECT_EQ(objects.counts().objects(), 0u);
}

}  // namespace
}  // namespace selktest
