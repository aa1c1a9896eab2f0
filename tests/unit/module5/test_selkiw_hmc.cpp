// The protocol engine's host memory cache on the fake function: the FPM query and commit
// buffers (and answers from the device that cannot be used), the sizing of the object counts
// on a fixture query buffer, segment and page descriptors and their programming, and the
// page-buffer-list pool's chunk layout and allocator.
#include <gtest/gtest.h>

#include <vector>

#include "test_selkiw_fixture.h"

namespace selktest {
namespace {

// Checks how the driver sizes, lays out and backs the engine's host memory, against a fake engine
// that answers through the same DMA buffers. PeHmc installs an engine callback that fills the
// query buffer from a QueryFixture, assigns bases on a commit and keeps the SD update WQEs. Tests
// either run the whole sizing path (query, parse, size, commit, read back) or use Layout to set up
// a table by hand and then Create and Delete ranges in it. The object array is shared by the
// driver, the callback and the checks. The number of live DMA blocks, compared before and after,
// shows whether pages were given back.
constexpr uint32_t kTypes = SELKIW_HMC_OBJ_TYPES;

// A query answer: first SD index, SD count, per type the maximum and log2 of the size.
struct QueryFixture {
    uint32_t firstSd = 0;
    uint32_t maxSds = 64;
    // Type 5 has 0 here because the query carries no word for it.
    uint32_t maxCnt[kTypes] = {256, 1024, 64, 1024, 16, 0, 1024, 1024, 256, 8192, 1024, 64, 16, 16, 0x100000};
    // An object's size is 1 << shift, so 9 means 512 bytes. The shifts of types 8, 10 and 14 do
    // not set a size: the first two are not sent, and type 14 comes out as 8 bytes whatever is
    // sent.
    uint32_t shift[kTypes] = {9, 6, 4, 3, 4, 0, 2, 3, 12, 0, 12, 4, 4, 4, 12};
    uint32_t div8 = 4, div10 = 16, hte = 3, type11 = 2, misc = 0x5A;

    std::array<uint64_t, 16> Words() const {
        std::array<uint64_t, 16> w = {};
        w[0] = firstSd | (uint64_t)maxSds << 32;
        for (uint32_t t = 0; t < kTypes; ++t) {
            // Word 0 is taken by the SD range, so types 0 to 4 move up one, to words 1 to 5. Type
            // 5 has no word, which lets types 6 to 14 sit at their own number.
            if (t != 5) {
                // Words 8 and 10 carry the divisors in bits 63:32 instead of a size.
                w[t < 5 ? t + 1 : t] = maxCnt[t] | (t == 8 || t == 10 ? 0 : (uint64_t)shift[t] << 32);
            }
        }
        w[8] |= (uint64_t)div8 << 32;
        w[10] |= (uint64_t)div10 << 32;
        // Three fields share the last word. With the defaults it is 0x5A | 3 << 16 | 2 << 32 =
        // 0x20003005A, and misc must stay below 0x10000 or it would run into the multiplier.
        w[15] = misc | (uint64_t)hte << 16 | (uint64_t)type11 << 32;
        return w;
    }
};

class PeHmc : public PeFixture {
protected:
    void SetUp() override {
        PeFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeCqp(4));
        // Both buffers hold 16 words of 8 bytes, 128 bytes each.
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &queryBuf, 128, 4), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &commitBuf, 128, 4), SELKIW_SUCCESS);
        dev.fpm_query_buf = queryBuf.va;
        dev.fpm_query_buf_pa = queryBuf.pa;
        dev.fpm_commit_buf = commitBuf.va;
        dev.fpm_commit_buf_pa = commitBuf.pa;
        hmc = std::make_unique<selkiw_hmc_info>();
        *hmc = {};
        hmc->signature = SELKIW_TAG_HMC;
        // The driver fills this array of the fixture, so tests can read and change bases, counts
        // and sizes directly.
        hmc->hmc_obj = objects;
        dev.hmc_info = hmc.get();
        // The stand-in engine answers the query, commits (bases in type order, each on 4 KB)
        // and records the SD updates.
        engine = [this](uint32_t, const PeWqe& w) {
            const uint8_t opcode = (uint8_t)((w[3] >> 32) & 0x3F);
            // The fake's DMA addresses can be used as pointers, so word 4 leads straight to the
            // buffer. In an SD update word 4 holds a descriptor instead; that branch must not
            // follow the pointer.
            uint64_t* buffer = reinterpret_cast<uint64_t*>((uintptr_t)w[4]);
            if (opcode == SELKIW_OP_QUERY_FPM) {
                const auto words = query.Words();
                std::copy(words.begin(), words.end(), buffer);
            } else if (opcode == SELKIW_OP_COMMIT_FPM) {
                // The counts are copied before the loop below overwrites the same buffer with the
                // answer.
                committed.assign(buffer, buffer + 16);
                uint64_t base = 0;
                for (uint32_t t = 0; t < kTypes; ++t) {
                    // The base goes into the upper half in units of 512 bytes and the count stays
                    // in the lower half. With 128 objects of 512 bytes, type 0 ends at 65536, so
                    // type 1 gets 65536 / 512 = 128.
                    buffer[t] = (base / 512) << 32 | (uint32_t)buffer[t];
                    base += ((uint32_t)buffer[t] * objects[t].size + 4095) / 4096 * 4096;
                }
            } else if (opcode == SELKIW_OP_UPDATE_PE_SDS) {
                updates.push_back(w);
            }
        };
    }
    void TearDown() override {
        // hmc is still null if SetUp stopped early. The SD table is not a DMA block known to
        // FreeQueues, so it is released here, while hw can still be used.
        if (hmc && hmc->sd_table.addr.va != nullptr) {
            selkiw_free_virt_mem(&hw, &hmc->sd_table.addr);
        }
        selkiw_free_dma_mem(&hw, &queryBuf);
        selkiw_free_dma_mem(&hw, &commitBuf);
        PeFixture::TearDown();
    }

    // An SD table of `sdCount` SDs and one object type laid out at `base`.
    void Layout(uint32_t sdCount, uint32_t type, uint64_t base, uint32_t count, uint64_t size) {
        hmc->sd_table.sd_cnt = sdCount;
        // The table has one entry more than the SD count, as in the driver's own sizing.
        ASSERT_EQ(selkiw_allocate_virt_mem(&hw, &hmc->sd_table.addr, (sdCount + 1) * SELKIW_SD_ENTRY_BYTES),
                  SELKIW_SUCCESS);
        hmc->sd_table.sd_entry = static_cast<selkiw_hmc_sd_entry*>(hmc->sd_table.addr.va);
        objects[type].base = base;
        objects[type].cnt = count;
        objects[type].max_cnt = count;
        objects[type].size = size;
    }
    // Backs objects start to start + count - 1 with 4 KB pages, acting as the PF. Layout, or the
    // driver's sizing, must have set the type's base, size and count first.
    selkiw_status Create(uint32_t type, uint32_t start, uint32_t count) {
        selkiw_hmc_create_obj_info info = {};
        info.hmc_info = hmc.get();
        info.rsrc_type = type;
        info.start_idx = start;
        info.count = count;
        info.entry_type = SELKIW_SD_TYPE_PAGED;
        info.is_pf = true;
        return selkiw_sc_create_hmc_obj(&dev, &info);
    }
    selkiw_status Delete(uint32_t type, uint32_t start, uint32_t count) {
        selkiw_hmc_del_obj_info info = {};
        info.hmc_info = hmc.get();
        info.rsrc_type = type;
        info.start_idx = start;
        info.count = count;
        info.is_pf = true;
        return selkiw_sc_del_hmc_obj(&dev, &info);
    }
    // Scans the whole table instead of trusting use_cnt, so an entry left valid by mistake is
    // found.
    size_t ValidSds() const {
        size_t n = 0;
        for (uint32_t i = 0; i < hmc->sd_table.sd_cnt; ++i) {
            n += hmc->sd_table.sd_entry[i].valid ? 1 : 0;
        }
        return n;
    }

    // The callback reads this when the query command arrives, so a test has to change it before
    // calling the driver.
    QueryFixture query;
    std::vector<uint64_t> committed;
    std::vector<PeWqe> updates;
    selkiw_dma_mem queryBuf = {}, commitBuf = {};
    std::unique_ptr<selkiw_hmc_info> hmc;
    selkiw_hmc_obj_info objects[kTypes] = {};
};

TEST_F(PeHmc, QueryBufferFieldsAndFixedSizes) {
    query.firstSd = 3;
    query.maxSds = 40;
    query.shift[3] = 12;
    ASSERT_EQ(selkiw_sc_init_iw_hmc(&dev, 0), SELKIW_SUCCESS);
    EXPECT_EQ(hmc->first_sd_index, 3);
    // The count includes the SDs before the first one: 3 + 40 = 43.
    EXPECT_EQ(hmc->sd_table.sd_cnt, 43u);
    EXPECT_EQ(dev.hmc_fpm_misc.max_sds, 40u);
    EXPECT_EQ(dev.hmc_fpm_misc.type8_divisor, 4u);
    EXPECT_EQ(dev.hmc_fpm_misc.type10_divisor, 16u);
    EXPECT_EQ(dev.hmc_fpm_misc.hte_mult, 3u);
    EXPECT_EQ(dev.hmc_fpm_misc.type11_mult, 2u);
    EXPECT_EQ(dev.hmc_fpm_misc.misc_word15_lo, 0x5Au);
    // Type 3 is 4096 because of the shift of 12 set above. Types 5, 8, 10 and 14 have sizes the
    // query does not decide, and type 5 has a maximum of 1.
    const uint64_t sizes[kTypes] = {512, 64, 16, 4096, 16, 8192, 4, 8, 4, 1, 4, 16, 16, 16, 8};
    for (uint32_t t = 0; t < kTypes; ++t) {
        EXPECT_EQ(objects[t].size, sizes[t]) << "type " << t;
        EXPECT_EQ(objects[t].max_cnt, t == 5 ? 1u : query.maxCnt[t]) << "type " << t;
    }
    EXPECT_EQ(hmc->signature, SELKIW_TAG_HMC);
    EXPECT_EQ(hmc->hmc_fn_id, 0);
    // The query went out on the registers: word 2 the function, word 4 the buffer.
    EXPECT_EQ(Wqe(0)[2], 0u);
    EXPECT_EQ(Wqe(0)[4], queryBuf.pa);
    EXPECT_EQ((Wqe(0)[3] >> 32) & 0x3F, SELKIW_OP_QUERY_FPM);
}

TEST_F(PeHmc, FunctionIdsOutsideTheDeviceAreRefused) {
    // Ids 47 and 5 are refused as numbers. Id 46 passes that check and fails later, with a bad
    // pointer, as no such function is set up.
    const std::pair<uint8_t, selkiw_status> cases[] = {
        {47, SELKIW_ERR_INVALID_HMC_FN_ID}, {5, SELKIW_ERR_INVALID_HMC_FN_ID}, {46, SELKIW_ERR_BAD_PTR}};
    for (const auto& [fn, status] : cases) {
        EXPECT_EQ(selkiw_sc_init_iw_hmc(&dev, fn), status) << (int)fn;
        EXPECT_EQ(selkiw_sc_configure_iw_fpm(&dev, fn), status) << (int)fn;
    }
    EXPECT_EQ(cqp.sq_ring.head, 0u) << "no command was sent";
}

// Answers of the device that the sizing cannot use are refused before anything is stored.
TEST_F(PeHmc, UnusableQueryAnswersAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(QueryFixture&);
    } cases[] = {
        {"type 8 divisor 0", [](QueryFixture& q) { q.div8 = 0; }},
        {"type 10 divisor 0", [](QueryFixture& q) { q.div10 = 0; }},
        {"more SDs than the work list", [](QueryFixture& q) { q.maxSds = SELKIW_HMC_SD_INDEXES + 1; }},
        {"an object larger than a segment", [](QueryFixture& q) { q.shift[7] = SELKIW_FPM_MAX_SIZE_SHIFT + 1; }},
    };
    for (const Case& c : cases) {
        QueryFixture q;
        c.spoil(q);
        const auto words = q.Words();
        // Fresh zeroed records for each case, so a value stored before the refusal would show up
        // as non-zero.
        selkiw_hmc_info info = {};
        selkiw_hmc_obj_info obj[kTypes] = {};
        info.hmc_obj = obj;
        selkiw_hmc_fpm_misc misc = {};
        EXPECT_EQ(selkiw_sc_parse_fpm_query_buf(words.data(), &info, &misc), SELKIW_ERR_INVALID_SIZE) << c.what;
        EXPECT_EQ(info.sd_table.sd_cnt, 0u) << c.what;
        EXPECT_EQ(obj[0].max_cnt, 0u) << c.what;
    }
    // The same bad divisor, now arriving through the query command: the sizing has to pass the
    // error on and stop before it allocates the SD table.
    query.div8 = 0;
    hmc->hmc_obj = objects;
    EXPECT_EQ(selkiw_config_fpm_values(&dev, 128), SELKIW_ERR_INVALID_SIZE);
    EXPECT_EQ(hmc->sd_table.addr.va, nullptr);
}

TEST_F(PeHmc, CommitBufferReadBack) {
    selkiw_hmc_obj_info obj[kTypes] = {};
    for (uint32_t t = 0; t < kTypes; ++t) {
        obj[t].max_cnt = 100;
        // A count of 7 marks entries that the parser left alone.
        obj[t].cnt = 7;
    }
    uint64_t words[16] = {};
    // The upper half is the base in units of 512 bytes, so 3 gives 1536; the lower half is the new
    // count, 50. A lower half of zero keeps the old count.
    words[0] = 3ull << 32 | 50;
    words[4] = 0x10ull << 32;  // a base, the count kept
    ASSERT_EQ(selkiw_sc_parse_fpm_commit_buf(words, obj), SELKIW_SUCCESS);
    EXPECT_EQ(obj[0].base, 3u * 512);
    EXPECT_EQ(obj[0].cnt, 50u);
    EXPECT_EQ(obj[4].base, 0x10u * 512);
    EXPECT_EQ(obj[4].cnt, 7u);
    words[9] = 101;  // above the type's maximum
    EXPECT_EQ(selkiw_sc_parse_fpm_commit_buf(words, obj), SELKIW_ERR_INVALID_HMC_OBJ_COUNT);
    EXPECT_EQ(obj[9].cnt, 7u) << "nothing stored";
}

TEST_F(PeHmc, SizingOnTheFixtureBuffer) {
    struct Case {
        uint32_t requested;
        uint32_t maxSds;
        uint32_t counts[kTypes];
    } cases[] = {
        // n = 128: type 1 = 2n, type 3 = 128 x 3, type 8 = 256 / 4, type 10 = 4096 / 16, type 11 = 2 x 1.
        {128, 64, {128, 256, 0, 384, 16, 1, 512, 256, 64, 4096, 256, 2, 0, 0, 0x80000}},
        // n = 5: the hash table rounds 5 up to 8.
        {5, 64, {5, 10, 0, 24, 16, 1, 512, 10, 2, 160, 10, 2, 0, 0, 0x80000}},
        {1, 64, {1, 2, 0, 3, 16, 1, 512, 2, 0, 32, 2, 2, 0, 0, 0x80000}},
        // A request above type 0's maximum is capped; type 1 is capped by its own maximum.
        {100000, 64, {256, 512, 0, 768, 16, 1, 512, 512, 128, 8192, 512, 2, 0, 0, 0x80000}},
        // 12 SDs: one round gives up 128,000 PBLEs (type 6 cannot give 1,280).
        {128, 12, {128, 256, 0, 384, 16, 1, 512, 256, 64, 4096, 256, 2, 0, 0, 0x80000 - 128000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("requested " + std::to_string(c.requested) + " max SDs " + std::to_string(c.maxSds));
        // The table from the previous case must be freed before the record is cleared, because the
        // clearing loses the only pointer to it.
        if (hmc->sd_table.addr.va != nullptr) {
            selkiw_free_virt_mem(&hw, &hmc->sd_table.addr);
        }
        *hmc = {};
        // Clearing the record also dropped the pointer to the object array.
        hmc->hmc_obj = objects;
        query.maxSds = c.maxSds;
        committed.clear();
        ASSERT_EQ(selkiw_config_fpm_values(&dev, c.requested), SELKIW_SUCCESS);
        uint64_t bytes = 0;
        for (uint32_t t = 0; t < kTypes; ++t) {
            EXPECT_EQ(objects[t].cnt, c.counts[t]) << "type " << t;
            bytes += (uint64_t)objects[t].cnt * objects[t].size;
        }
        ASSERT_EQ(committed.size(), 16u);
        for (uint32_t t = 0; t < kTypes; ++t) {
            // Type 5 has a count of 1 in the objects, yet its commit word stays 0.
            EXPECT_EQ(committed[t], t == 5 ? 0u : c.counts[t]) << "commit word " << t;
        }
        // For the first case the objects take 4,297,248 bytes. Shifted right by 21 that is 2 whole
        // segments of 2 MB, and one more covers the rest: 3 SDs, with a table of 4 entries.
        EXPECT_EQ(hmc->sd_table.sd_cnt, (bytes >> 21) + 1);
        EXPECT_EQ(hmc->sd_table.addr.size, (hmc->sd_table.sd_cnt + 1) * 64);
        // For 5 objects of type 0, 2560 bytes are rounded up to 4096; for 128 they take 65536,
        // which is already a multiple of a page.
        EXPECT_EQ(objects[1].base, ((uint64_t)c.counts[0] * 512 + 4095) / 4096 * 4096) << "the engine's base";
        EXPECT_EQ(dev.hmc_fpm_misc.signature, SELKIW_TAG_HMC);
    }
}

TEST_F(PeHmc, SizingEndsWhenNothingMoreCanBeGivenUp) {
    query.maxSds = 5;
    EXPECT_EQ(selkiw_config_fpm_values(&dev, 128), SELKIW_ERR_INVALID_SIZE);
    EXPECT_TRUE(committed.empty()) << "nothing was committed";
    EXPECT_EQ(hmc->sd_table.addr.va, nullptr);
}

// A PBLE is 8 bytes, so a 4 KB chunk holds 512 and a 256-byte chunk 32. In the second case the
// base lies 0x800 bytes into a page, so 256 PBLEs are skipped to reach the next boundary. That
// leaves 1023 whole pages: 511 become 4 KB chunks and the other 512 are cut into 512 x 16 = 8192
// small ones.
TEST_F(PeHmc, PbleChunkLayout) {
    struct Case {
        uint32_t count;
        uint64_t base;
        selkiw_status status;
        uint32_t first4k, max4k, first256, max256;
    } cases[] = {
        {0x80000, 0, SELKIW_SUCCESS, 0, 512, 512 * 512, 8192},
        {0x80000, 0x10800, SELKIW_SUCCESS, 256, 511, 256 + 511 * 512, 8192},
        {2048, 0, SELKIW_SUCCESS, 0, 2, 1024, 32},
        {1000, 0, SELKIW_ERR_INVALID_SIZE, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        objects[SELKIW_HMC_TYPE_PBLE].cnt = c.count;
        objects[SELKIW_HMC_TYPE_PBLE].base = c.base;
        selkiw_pble_rsrc pool = {};
        dev.pble_rsrc = &pool;
        ASSERT_EQ(selkiw_sc_pf_hmc_init_pble(&dev), c.status);
        if (c.status != SELKIW_SUCCESS) {
            // A refused layout leaves the pool without its tag.
            EXPECT_EQ(pool.signature, 0u);
            continue;
        }
        const selkiw_pble_chunk_type& k4 = pool.type[SELKIW_PBLE_CHUNK_4K];
        const selkiw_pble_chunk_type& k256 = pool.type[SELKIW_PBLE_CHUNK_256];
        EXPECT_EQ(k4.first_fpm_idx, c.first4k);
        EXPECT_EQ(k4.max_chunk_cnt, c.max4k);
        EXPECT_EQ(k4.chunk_size, 512u);
        EXPECT_EQ(k256.first_fpm_idx, c.first256);
        EXPECT_EQ(k256.max_chunk_cnt, c.max256);
        EXPECT_EQ(k256.chunk_size, 32u);
        EXPECT_EQ(k4.last_added_chunk, SELKIW_PBLE_NONE);
        EXPECT_EQ(k256.last_added_chunk, SELKIW_PBLE_NONE);
    }
    // The pools were locals of the loop, so the device must not keep a pointer to the last one.
    dev.pble_rsrc = nullptr;
}

// The PBLE range backed on demand: the PBLE SDs are added and programmed without pages, the
// first 4 KB chunk gets its page (and its PD invalidate), the allocator takes the lowest free
// chunk, and the index operations stop at the chunk count.
TEST_F(PeHmc, PbleChunksAreBackedOnDemand) {
    ASSERT_NO_FATAL_FAILURE(Layout(4, SELKIW_HMC_TYPE_PBLE, 0x1000, 0x80000, 8));
    // Counted after Layout and before the first Create; the test must come back to this number at
    // the end.
    const size_t blocks = device.dma.size();
    ASSERT_EQ(Create(SELKIW_HMC_TYPE_PBLE, 0, 0x80000), SELKIW_SUCCESS);
    EXPECT_EQ(ValidSds(), 3u) << "0x1000 + 4 MB ends in SD 2";
    ASSERT_EQ(updates.size(), 1u);
    // The low four bits of word 3 count the entries put in the separate SD buffer. Up to three
    // entries fit in the WQE itself, in the word pairs 0/1, 4/5 and 6/7, so here it is 0.
    EXPECT_EQ(updates[0][3] & 0xF, 0u) << "three entries fit the WQE";
    EXPECT_EQ(updates[0][0], 0x80008000u);
    // The descriptor is the address of the PD page with flag bits in its low part, which is free
    // because the page is aligned. Bit 0 marks the entry valid.
    EXPECT_EQ(updates[0][1], hmc->sd_table.sd_entry[0].u.pd.pd_page.pa | 0x801);
    EXPECT_EQ(updates[0][4], 0x80008001ull | 1ull << 63);
    EXPECT_EQ(updates[0][6], 0x80008002ull | 1ull << 63);
    EXPECT_EQ(hmc->sd_table.sd_entry[0].u.pd.pd_use_cnt, 0u) << "type 14 gets no pages at creation";

    // The pool does not own its chunk arrays; the caller sizes them. The base is page-aligned, so
    // half of the 1024 pages give 512 large chunks and the rest 8192 small ones.
    std::vector<selkiw_pble_chunk> k4(512), k256(8192);
    selkiw_pble_rsrc pool = {};
    pool.type[SELKIW_PBLE_CHUNK_4K].chunks = k4.data();
    pool.type[SELKIW_PBLE_CHUNK_256].chunks = k256.data();
    dev.pble_rsrc = &pool;
    ASSERT_EQ(selkiw_sc_pf_hmc_init_pble(&dev), SELKIW_SUCCESS);
    const size_t invalidates = device.WritesTo(SELKIW_REG_PD_INVALIDATE_PF);
    uint32_t index = 99;
    ASSERT_EQ(selkiw_sc_pf_hmc_alloc_pble(&dev, SELKIW_PBLE_CHUNK_4K, &index), SELKIW_SUCCESS);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(device.WritesTo(SELKIW_REG_PD_INVALIDATE_PF), invalidates + 1);
    // The range starts at 0x1000, one page into SD 0, so chunk 0 is backed by PD 1 and not PD 0.
    EXPECT_EQ(device.regs[SELKIW_REG_PD_INVALIDATE_PF], 1u << 16 | 0 | 0x8000) << "PD 1 of SD 0, the PF bit";
    const selkiw_hmc_pd_entry& pd = hmc->sd_table.sd_entry[0].u.pd.pd_entry[1];
    EXPECT_TRUE(pd.valid);
    uint64_t va = 0;
    ASSERT_EQ(selkiw_sc_pf_hmc_pble_get_va(&dev, SELKIW_PBLE_CHUNK_4K, 0, &va), SELKIW_SUCCESS);
    EXPECT_EQ(va, (uint64_t)(uintptr_t)pd.bp.va);
    // Slot 1 of the PD page, the one the engine reads, must hold the same page address with the
    // valid bit set.
    EXPECT_EQ(static_cast<uint64_t*>(hmc->sd_table.sd_entry[0].u.pd.pd_page.va)[1], pd.bp.pa | 1);
    uint32_t fpm = 99;
    ASSERT_EQ(selkiw_sc_pf_hmc_pble_get_first_fpm_idx(&dev, SELKIW_PBLE_CHUNK_4K, 0, &fpm), SELKIW_SUCCESS);
    // FPM indexes count from the start of the PBLE range, so chunk 0 gives 0 although the range
    // itself starts at 0x1000.
    EXPECT_EQ(fpm, 0u);
    ASSERT_EQ(selkiw_sc_pf_hmc_alloc_pble(&dev, SELKIW_PBLE_CHUNK_4K, &index), SELKIW_SUCCESS);
    EXPECT_EQ(index, 1u);
    // Chunk 1 is still in use, so an allocator that only went forward would give 2 next; the
    // expected answer is 0.
    ASSERT_EQ(selkiw_sc_pfvf_hmc_free_pble(&dev, SELKIW_PBLE_CHUNK_4K, 0), SELKIW_SUCCESS);
    ASSERT_EQ(selkiw_sc_pf_hmc_alloc_pble(&dev, SELKIW_PBLE_CHUNK_4K, &index), SELKIW_SUCCESS);
    EXPECT_EQ(index, 0u) << "the lowest free chunk";
    // There are 512 large chunks, so 512 is the first index past the end.
    EXPECT_EQ(selkiw_sc_pf_hmc_pble_get_va(&dev, SELKIW_PBLE_CHUNK_4K, 512, &va), SELKIW_ERR_INVALID_PBLE_INDEX);
    EXPECT_EQ(selkiw_sc_pf_hmc_pble_get_first_fpm_idx(&dev, SELKIW_PBLE_CHUNK_4K, 512, &fpm),
              SELKIW_ERR_INVALID_PBLE_INDEX);
    EXPECT_EQ(selkiw_sc_pfvf_hmc_free_pble(&dev, SELKIW_PBLE_CHUNK_4K, 512), SELKIW_ERR_INVALID_PBLE_INDEX);

    // Deleting the range takes every page and SD back.
    ASSERT_EQ(Delete(SELKIW_HMC_TYPE_PBLE, 0, 0x80000), SELKIW_SUCCESS);
    EXPECT_EQ(ValidSds(), 0u);
    EXPECT_EQ(hmc->sd_table.use_cnt, 0u);
    ASSERT_EQ(selkiw_sc_pf_hmc_del_pble_objects(&dev, 0), SELKIW_SUCCESS);
    // The pool and its arrays are locals, so the device has to let go of them before the test
    // returns.
    dev.pble_rsrc = nullptr;
    EXPECT_EQ(device.dma.size(), blocks) << "only the queues and the FPM buffers are left";
}

TEST_F(PeHmc, SegmentBoundariesAndSharedPages) {
    // 512 objects of 4 KB end exactly at 2 MB: one SD; 513 need two.
    ASSERT_NO_FATAL_FAILURE(Layout(4, 0, 0, 513, 4096));
    const size_t before = device.dma.size();
    ASSERT_EQ(Create(0, 0, 512), SELKIW_SUCCESS);
    EXPECT_EQ(ValidSds(), 1u);
    // One SD covers 2 MB / 4 KB = 512 pages, each holding one object here.
    EXPECT_EQ(hmc->sd_table.sd_entry[0].u.pd.pd_use_cnt, 512u);
    ASSERT_EQ(Create(0, 512, 1), SELKIW_SUCCESS);
    EXPECT_EQ(ValidSds(), 2u);
    // The same range again: no new page, every reference count 2; one delete keeps the pages.
    const size_t blocks = device.dma.size();
    ASSERT_EQ(Create(0, 0, 512), SELKIW_SUCCESS);
    EXPECT_EQ(device.dma.size(), blocks);
    EXPECT_EQ(hmc->sd_table.sd_entry[0].u.pd.pd_entry[17].ref_cnt, 2u);
    ASSERT_EQ(Delete(0, 0, 512), SELKIW_SUCCESS);
    EXPECT_EQ(device.dma.size(), blocks);
    EXPECT_EQ(ValidSds(), 2u);
    // This takes the second reference from objects 0 to 511 and the only one from object 512, so
    // both SDs become free.
    ASSERT_EQ(Delete(0, 0, 513), SELKIW_SUCCESS);
    EXPECT_EQ(ValidSds(), 0u);
    EXPECT_EQ(device.dma.size(), before);
    // Ranges beyond the type's count or the SD table.
    EXPECT_EQ(Create(0, 513, 1), SELKIW_ERR_INVALID_HMC_OBJ_INDEX);
    // The start index 500 is valid, but 500 + 14 = 514 goes past the 513 objects, which is
    // reported as a bad count and not a bad index.
    EXPECT_EQ(Create(0, 500, 14), SELKIW_ERR_INVALID_HMC_OBJ_COUNT);
    // A base of 7 x 2 MB puts the first object in SD 7, beyond the table of 4.
    objects[0].base = 7ull << 21;
    EXPECT_EQ(Create(0, 0, 1), SELKIW_ERR_INVALID_SD_INDEX);
}

TEST_F(PeHmc, TwelveSegmentsTakeTwoUpdates) {
    // 0x40000 PBLEs of 8 bytes fill exactly 2 MB, so the range covers twelve whole SDs.
    ASSERT_NO_FATAL_FAILURE(Layout(12, SELKIW_HMC_TYPE_PBLE, 0, 12 * 0x40000, 8));
    ASSERT_EQ(Create(SELKIW_HMC_TYPE_PBLE, 0, 12 * 0x40000), SELKIW_SUCCESS);
    // One update carries at most 3 entries in the WQE and 8 in the SD buffer. Twelve SDs therefore
    // go out as 11 and 1.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0][3] & 0xF, 8u) << "eleven entries: eight in the SD buffer";
    // The low six bits of word 2 are masked off because the function number shares the word with
    // the buffer address.
    EXPECT_EQ(updates[0][2] & ~0x3Full, cqp.sdbuf.pa);
    const uint64_t* extra = static_cast<const uint64_t*>(cqp.sdbuf.va);
    EXPECT_EQ(extra[0], 0x80008003u);
    // Entries in the buffer take two words each and start with SD 3, so word 14 opens the eighth,
    // SD 10.
    EXPECT_EQ(extra[14], 0x8000800Au);
    EXPECT_EQ(updates[1][3] & 0xF, 0u);
    EXPECT_EQ(updates[1][0], 0x8000800Bu);
    EXPECT_EQ(updates[1][2], 0u) << "one entry: word 2 is the function alone";
    ASSERT_EQ(Delete(SELKIW_HMC_TYPE_PBLE, 0, 12 * 0x40000), SELKIW_SUCCESS);
    // Clearing twelve SDs is split the same way, adding two more updates.
    ASSERT_EQ(updates.size(), 4u);
    EXPECT_EQ(updates[2][1], 0x800u) << "a clear carries no address and no valid bit";
}

// A page that cannot be had part way through a range leaves nothing of the range behind.
TEST_F(PeHmc, AFailedPageTakesTheRangeBack) {
    ASSERT_NO_FATAL_FAILURE(Layout(4, 0, 0x1FF000, 4, 4096));  // pages 511 of SD 0 and 0-2 of SD 1
    const size_t blocks = device.dma.size();
    // The range needs six DMA blocks: a PD page for each of two SDs and four backing pages. Each
    // pass makes a different one of them fail, so the clean-up is tested from every point of the
    // build.
    for (uint64_t failAt = 1; failAt <= 6; ++failAt) {
        SCOPED_TRACE(failAt);
        // The counter restarts so that failAt counts from this Create, not from the start of the
        // test.
        device.dmaAllocations = 0;
        device.failDmaAt = failAt;
        EXPECT_NE(Create(0, 0, 4), SELKIW_SUCCESS);
        device.failDmaAt = 0;
        EXPECT_EQ(device.dma.size(), blocks);
        EXPECT_EQ(ValidSds(), 0u);
        EXPECT_EQ(hmc->sd_table.use_cnt, 0u);
    }
    // The same range can still be created after six failed attempts, so the clean-ups left nothing
    // that blocks it.
    ASSERT_EQ(Create(0, 0, 4), SELKIW_SUCCESS);
    EXPECT_EQ(device.dma.size(), blocks + 6) << "two PD pages and four backing pages";
    ASSERT_EQ(Delete(0, 0, 4), SELKIW_SUCCESS);
    EXPECT_EQ(device.dma.size(), blocks);
}

// Works without the fixture, on a fake of its own, so that the list of register writes holds just
// the two invalidates.
TEST(SelkiwPdInvalidate, PfAndVfRegisters) {
    FakeDevice fake;
    g_device = &fake;
    KOR_DEVICE_LOCATION location = {};
    KorAdapter* adapter = nullptr;
    ASSERT_EQ(_KorAllocateAdapter(location, &adapter), KOR_SUCCESS);
    adapter->Operations.ReadMacRegister32 = FakeRead;
    adapter->Operations.WriteMacRegister32 = FakeWrite;
    selk_hw hw = {};
    hw.adapter = adapter;
    // Page index 3 * 512 + 7 is PD 7 of SD 3, written as 7 << 16 | 3. Bit 0x8000 is added for the
    // PF only, and the VF call goes to a different register.
    selkiw_invalidate_pd(&hw, 0, 3 * 512 + 7, true);
    selkiw_invalidate_pd(&hw, 20, 3 * 512 + 7, false);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0xC0300, 7u << 16 | 3 | 0x8000},
                                                                 {0xC8310, 7u << 16 | 3}};
    // Comparing the whole list also checks the order and that nothing else was written.
    EXPECT_EQ(fake.writes, expected);
    _KorFreeAdapter(adapter);
    // The fake is a local, so the global pointer to it must not outlive the test.
    g_device = nullptr;
}

}  // namespace
}  // namespace selktest
