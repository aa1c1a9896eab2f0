// Steering tags and the engine's tables over the fake function: each command's words against
// golden values, the index checks made before a WQE is taken, and the remote-access bit.
#include <gtest/gtest.h>

#include "shared/pe/selkiw_stag.h"
#include "test_selkiw_fixture.h"

namespace selktest {
namespace {

class PeStag : public PeFixture {
protected:
    void SetUp() override {
        PeFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeCqp(8));
        hmc.hmc_obj = objects;
        objects[SELKIW_HMC_TYPE_PBLE].cnt = 0x100;
        dev.hmc_info = &hmc;
        dev.tx_handle = 0x3A5;
    }
    // Runs a builder; on success the words it wrote, the valid bit set aside.
    selkiw_status Build(const std::function<selkiw_status()>& build, PeWqe* words) {
        const uint32_t index = cqp.sq_ring.head;
        const selkiw_status status = build();
        if (status == SELKIW_SUCCESS) {
            memcpy(words->data(), Wqe(index), sizeof(*words));
            EXPECT_EQ((*words)[3] >> 63, cqp.polarity & 1u);
            (*words)[3] &= ~(1ull << 63);
        } else {
            EXPECT_EQ(cqp.sq_ring.head, index) << "no WQE taken when refused";
        }
        cqp.sq_ring.tail = cqp.sq_ring.head;
        return status;
    }
    selkiw_hmc_info hmc = {};
    selkiw_hmc_obj_info objects[SELKIW_HMC_OBJ_TYPES] = {};
};

constexpr uint8_t kMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

TEST_F(PeStag, CommandWords) {
    const selkiw_allocate_stag_info alloc = {
        0x3FFFFFFFFFFFull | 1ull << 50, 2, 0xABCDEF, 3, 0x7FFF, 0x1F, 1, 1, 0x7F, 1};
    selkiw_reg_ns_stag_info regNs = {};
    regNs.reg_addr_pa = 0x40000;
    regNs.va = 0x7000123;
    regNs.first_page_addr = 0x8000;
    regNs.total_len = 0x2000;
    regNs.addr_type = 1;
    regNs.stag_idx = 0x10;
    regNs.access_bits = 0x04;
    regNs.pd_id = 5;
    regNs.stag_key = 0x9C;
    regNs.hmc_fn_value = 0xC1;
    selkiw_reg_ns_stag_info regPble = regNs;
    regPble.addr_type = 0;
    regPble.pbl_chunk_size = 1;
    regPble.first_pble_idx = 0xFF;
    regPble.access_bits = 0x13;
    const selkiw_register_shared_stag shared = {0x7000123, 0, 0x11, 0x10, 0x08, 5, 0x3D};
    const selkiw_dealloc_stag_info dealloc = {0x10, 5, 1};
    const selkiw_manage_push_page_info push = {4095, 0x1234, 1};
    selkiw_add_arp_cache_entry_info arp = {};
    memcpy(arp.mac, kMac, 6);
    arp.value = 0xC0A80001;
    arp.arp_index = 4095;
    arp.permanent = 7;
    const selkiw_apbvt_info apbvt = {0x1F90, 1};
    selkiw_local_mac_ipaddr_entry_info local = {};
    memcpy(local.mac, kMac, 6);
    local.entry_idx = 0x3F;
    const selkiw_manage_vf_pble_info vf = {0xFFF, 0x1FF, 0x3FF, 1, 0x123457};
    selkiw_qhash_table_info q4 = {};
    q4.entry_type = 2;
    q4.manage = 1;
    q4.tag_valid = 1;
    q4.ipv4 = 1;
    memcpy(q4.mac, kMac, 6);
    q4.tag_id = 0xABC;
    q4.qp_num = 0x3FFFF;
    q4.dest_addr[0] = 0x0A000001;
    q4.src_addr[0] = 0x0A000002;
    q4.dest_port = 0x1F90;
    q4.src_port = 0x4000;
    selkiw_qhash_table_info q6 = q4;
    q6.manage = 0;
    q6.ipv4 = 0;
    q6.tag_valid = 0;
    const uint32_t d6[4] = {0x20010DB8, 1, 2, 3};
    memcpy(q6.dest_addr, d6, sizeof(d6));

    const struct {
        const char* name;
        std::function<selkiw_status()> build;
        PeWqe words;
    } cases[] = {
        {"alloc stag",
         [&] { return selkiw_sc_alloc_stag(&dev, &alloc, 0, false); },
         {0, 0x7FFF3FFFFFFFFFFFull, 0xABCDEF00, 0x303F680900000000ull, 0, 0x3F, 0, 0}},
        {"reg ns",
         [&] { return selkiw_sc_mr_reg_non_shared(&dev, &regNs, 0, false); },
         {0x8000, 0x0005000000002000ull, 0x109C, 0x0824080A00000000ull, 0x40000, 0xC1, 0, 0}},
        {"reg ns, pble mode",
         [&] { return selkiw_sc_mr_reg_non_shared(&dev, &regPble, 0, false); },
         {0x7000123, 0x0005000000002000ull, 0x109C, 0x0013180A00000000ull, 0, 0xC1, 0xFF, 0}},
        {"reg shared",
         [&] { return selkiw_sc_mr_reg_shared(&dev, &shared, 0, false); },
         {0x123, 0x0005000000000000ull, 0x000000100000113Dull, 0x0028080C00000000ull, 0, 0, 0, 0}},
        {"dealloc",
         [&] { return selkiw_sc_dealloc_stag(&dev, &dealloc, 0, false); },
         {0, 0x0005000000000000ull, 0x1000, 0x0000080D00000000ull, 0, 0, 0, 0}},
        {"query",
         [&] { return selkiw_sc_query_stag(&dev, 0, 0x10, false); },
         {0, 0, 0x1000, 0x0000000B00000000ull, 0, 0, 0, 0}},
        {"mw alloc",
         [&] { return selkiw_sc_mw_alloc(&dev, 0, 0x10, 5, false); },
         {0, 0x0005000000000000ull, 0x1000, 0x0000000900000000ull, 0, 0, 0, 0}},
        {"push page",
         [&] { return selkiw_sc_manage_push_page(&cqp, &push, 0, false); },
         {0, 0, 0x1234, 0x40000011000003FFull, 0, 0, 0, 0}},
        {"arp add",
         [&] { return selkiw_sc_add_arp_cache_entry(&cqp, &arp, 0, false); },
         {0, 0xC0A80001, 0x021122334455ull, 0x00000C0F00000FFFull, 0, 0, 0, 0}},
        {"arp del",
         [&] { return selkiw_sc_del_arp_cache_entry(&cqp, 0, 4095, false); },
         {0, 0, 0, 0x0000000F00000FFFull, 0, 0, 0, 0}},
        {"arp query",
         [&] { return selkiw_sc_query_arp_cache_entry(&cqp, 0, 7, false); },
         {0, 0, 0, 0x0000100F00000007ull, 0, 0, 0, 0}},
        {"apbvt",
         [&] { return selkiw_sc_manage_apbvt_entry(&cqp, &apbvt, 0, false); },
         {0, 0, 0x1F90, 0x4000002300000000ull, 0, 0, 0, 0}},
        {"alloc local mac",
         [&] { return selkiw_sc_alloc_local_mac_ipaddr_entry(&cqp, 0, false); },
         {0, 0, 0, 0x0000001400000000ull, 0, 0, 0, 0}},
        {"add local mac",
         [&] { return selkiw_sc_add_local_mac_ipaddr_entry(&cqp, &local, 0, false); },
         {0, 0, 0, 0x0000000E0000003Full, 0x021122334455ull, 0, 0, 0}},
        {"del local mac",
         [&] { return selkiw_sc_del_local_mac_ipaddr_entry(&cqp, 0, 0x3F, 1, false); },
         {0, 0, 0, 0x6000000E0000003Full, 0, 0, 0, 0}},
        {"del local mac, reference kept",
         [&] { return selkiw_sc_del_local_mac_ipaddr_entry(&cqp, 0, 2, 0, false); },
         {0, 0, 0, 0x4000000E00000002ull, 0, 0, 0, 0}},
        {"nop", [&] { return selkiw_sc_cqp_nop(&cqp, 0, false); }, {0, 0, 0, 0x0000002400000000ull, 0, 0, 0, 0}},
        {"vf pble bp",
         [&] { return selkiw_sc_manage_vf_pble_bp(&cqp, &vf, 0, false); },
         {0, 0, 0x00000FFF01FF03FFull, 0x4000001000000000ull, 0x123450, 0, 0, 0}},
        {"qhash ipv4, source side",
         [&] { return selkiw_sc_manage_qhash_table_entry(&cqp, &q4, 0, false); },
         {0x021122334455ull, 0x0003FFFF40001F90ull, 0x00000ABC000003A5ull, 0x5800042500000000ull, 0x0A000002, 0,
          0x0A000001, 0}},
        {"qhash ipv6, manage 0",
         [&] { return selkiw_sc_manage_qhash_table_entry(&cqp, &q6, 0, false); },
         {0x021122334455ull, 0x0003FFFF00001F90ull, 0x3A5, 0x4000002500000000ull, 0, 0, 0x0000000200000003ull,
          0x20010DB800000001ull}},
    };
    for (const auto& c : cases) {
        PeWqe w = {};
        ASSERT_EQ(Build(c.build, &w), SELKIW_SUCCESS) << c.name;
        EXPECT_EQ(w, c.words) << c.name;
    }
}

TEST_F(PeStag, IndexesCheckedBeforeAWqeIsTaken) {
    selkiw_add_arp_cache_entry_info arp = {};
    arp.arp_index = 4096;
    selkiw_manage_push_page_info push = {4096, 0, 0};
    selkiw_reg_ns_stag_info pble = {};
    pble.pbl_chunk_size = 1;
    pble.first_pble_idx = 0x100;  // the device has 0x100 PBLEs
    selkiw_reg_ns_stag_info pbleLast = pble;
    pbleLast.first_pble_idx = 0xFF;
    const struct {
        const char* name;
        std::function<selkiw_status()> build;
        selkiw_status status;
    } cases[] = {
        {"arp add 4096", [&] { return selkiw_sc_add_arp_cache_entry(&cqp, &arp, 0, false); },
         SELKIW_ERR_INVALID_ARP_INDEX},
        {"arp del 4096", [&] { return selkiw_sc_del_arp_cache_entry(&cqp, 0, 4096, false); },
         SELKIW_ERR_INVALID_ARP_INDEX},
        {"arp query 4096", [&] { return selkiw_sc_query_arp_cache_entry(&cqp, 0, 4096, false); },
         SELKIW_ERR_INVALID_ARP_INDEX},
        {"arp query 4095", [&] { return selkiw_sc_query_arp_cache_entry(&cqp, 0, 4095, false); }, SELKIW_SUCCESS},
        {"push page 4096", [&] { return selkiw_sc_manage_push_page(&cqp, &push, 0, false); },
         SELKIW_ERR_INVALID_PUSH_PAGE_INDEX},
        {"pble index at the count", [&] { return selkiw_sc_mr_reg_non_shared(&dev, &pble, 0, false); },
         SELKIW_ERR_INVALID_PBLE_INDEX},
        {"last pble index", [&] { return selkiw_sc_mr_reg_non_shared(&dev, &pbleLast, 0, false); }, SELKIW_SUCCESS},
    };
    for (const auto& c : cases) {
        PeWqe w = {};
        EXPECT_EQ(Build(c.build, &w), c.status) << c.name;
    }
}

TEST_F(PeStag, RemoteAccessBitFollowsAccessBits2And3) {
    const struct {
        uint8_t access;
        bool remote;
    } cases[] = {{0x04, true}, {0x08, true}, {0x0C, true}, {0x13, false}, {0x00, false}};
    for (const auto& c : cases) {
        selkiw_reg_ns_stag_info ns = {};
        ns.access_bits = c.access;
        selkiw_register_shared_stag shared = {};
        shared.access_bits = c.access;
        PeWqe w = {};
        ASSERT_EQ(Build([&] { return selkiw_sc_mr_reg_non_shared(&dev, &ns, 0, false); }, &w), SELKIW_SUCCESS);
        EXPECT_EQ((w[3] >> 53) & 1, c.remote ? 1u : 0u) << "reg ns " << (int)c.access;
        EXPECT_EQ((w[3] >> 48) & 0x1F, c.access & 0x1Fu);
        ASSERT_EQ(Build([&] { return selkiw_sc_mr_reg_shared(&dev, &shared, 0, false); }, &w), SELKIW_SUCCESS);
        EXPECT_EQ((w[3] >> 53) & 1, c.remote ? 1u : 0u) << "reg shared " << (int)c.access;
    }
}

TEST_F(PeStag, DispatcherRunsTheQueuedCommand) {
    selkiw_cqp_request r = {};
    r.cmd = 22;  // add_arp_cache_entry
    r.u.add_arp.cqp = &cqp;
    memcpy(r.u.add_arp.info.mac, kMac, 6);
    r.u.add_arp.info.arp_index = 9;
    r.post_sq = true;
    const uint32_t index = cqp.sq_ring.head;
    ASSERT_EQ(selkiw_process_cqp_cmd(&dev, &r), SELKIW_SUCCESS);
    EXPECT_EQ(Wqe(index)[2], 0x021122334455ull);
    EXPECT_EQ(Wqe(index)[3] & 0xFFFFFFFFFFFFull, 0x040F00000009ull);
    EXPECT_EQ(g_peTail, index + 1) << "posted";
    selkiw_cqp_request bad = {};
    bad.cmd = 4;  // del_arp_cache_entry, an index out of range
    bad.u.table_entry.cqp = &cqp;
    bad.u.table_entry.index = 5000;
    EXPECT_EQ(selkiw_process_cqp_cmd(&dev, &bad), SELKIW_ERR_INVALID_ARP_INDEX);
}

}  // namespace
}  // namespace selktest
