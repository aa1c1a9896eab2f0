// The package file as the shared code reads it without the firmware: the structure check, the
// enumeration of sections and entries with their bounds, and the build buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/vexa/vexa_ddp_package.h"
#include "shared/vexa_ddp.h"
#include "shared/vexa_ddp_tables.h"
#include "shared/vexa_osdep.h"

namespace vexa_ddp_format_test {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    ASSERT_LE(at + 2, b.size());
    vexa_put_le16(&b[at], v);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    ASSERT_LE(at + 4, b.size());
    vexa_put_le32(&b[at], v);
}

// The package the simulated adapter takes, unsigned and without a topology segment: one
// vexa segment at the offset the header's table names.
std::vector<uint8_t> SimplePackage() {
    hostsim::vexa::DdpPackageOptions o;
    o.sign = false;
    o.txTopology = false;
    return hostsim::vexa::buildDdpPackage(o);
}
uint32_t SegmentAt(const std::vector<uint8_t>& p) { return vexa_le32(&p[8]); }
// Buffer `i` of the vexa segment (one device entry, no NVM entries).
size_t BufferAt(const std::vector<uint8_t>& p, uint32_t i) { return SegmentAt(p) + 44 + 4 + 8 + 4 + 4 + 4096 * i; }

struct VerifyCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    int expected;
};

TEST(VexaDdpFormat, StructureCheckRefusesEveryBrokenHeader) {
    const VerifyCase cases[] = {
        {"sound", [](std::vector<uint8_t>&) {}, VEXA_SUCCESS},
        {"11 bytes", [](std::vector<uint8_t>& p) { p.resize(11); }, VEXA_ERR_INVAL_SIZE},
        {"format 1.0.0.1", [](std::vector<uint8_t>& p) { p[3] = 1; }, VEXA_ERR_INVAL_SIZE},
        {"format 2.0.0.0", [](std::vector<uint8_t>& p) { p[0] = 2; }, VEXA_ERR_INVAL_SIZE},
        {"no segments", [](std::vector<uint8_t>& p) { Put32(p, 4, 0); }, VEXA_ERR_INVAL_SIZE},
        {"segment table past the end", [](std::vector<uint8_t>& p) { Put32(p, 4, 0x40000000); }, VEXA_ERR_INVAL_SIZE},
        {"segment header past the end", [](std::vector<uint8_t>& p) { Put32(p, 8, (uint32_t)p.size() - 43); },
         VEXA_ERR_INVAL_SIZE},
        {"segment size past the end", [](std::vector<uint8_t>& p) { Put32(p, SegmentAt(p) + 8, (uint32_t)p.size()); },
         VEXA_ERR_INVAL_SIZE},
        {"segment size wrapping 32 bits", [](std::vector<uint8_t>& p) { Put32(p, SegmentAt(p) + 8, 0xFFFFFFF0u); },
         VEXA_ERR_INVAL_SIZE},
        {"truncated by one byte", [](std::vector<uint8_t>& p) { p.pop_back(); }, VEXA_ERR_INVAL_SIZE},
    };
    for (const VerifyCase& c : cases) {
        std::vector<uint8_t> p = SimplePackage();
        c.change(p);
        EXPECT_EQ(vexa_verify_pkg(p.data(), (uint32_t)p.size()), c.expected) << c.name;
    }
}

TEST(VexaDdpFormat, BufferTableMustFitItsSegment) {
    std::vector<uint8_t> p = SimplePackage();
    const uint8_t* seg = p.data() + SegmentAt(p);
    ASSERT_NE(vexa_get_seg_buf_table(seg), nullptr);
    // A buffer count past the segment, and a device table count past it.
    Put32(p, SegmentAt(p) + 60, 4);
    EXPECT_EQ(vexa_get_seg_buf_table(seg), nullptr);
    p = SimplePackage();
    Put32(p, SegmentAt(p) + 44, 0x10000000);
    EXPECT_EQ(vexa_get_seg_buf_table(p.data() + SegmentAt(p)), nullptr);
}

TEST(VexaDdpFormat, AnUnusableSectionEndsTheSearchForItsType) {
    std::vector<uint8_t> p = SimplePackage();
    const uint8_t* seg = p.data() + SegmentAt(p);
    vexa_pkg_iter it;
    ASSERT_NE(vexa_pkg_iter_find_section(seg, &it, hostsim::vexa::kDdpSectionBoostTcam), nullptr);
    // The boost TCAM is section 3 of buffer 0: at offset 11 it is not used, nor is any later one.
    Put16(p, BufferAt(p, 0) + 4 + 8 * 3 + 4, 11);
    EXPECT_EQ(vexa_pkg_iter_find_section(seg, &it, hostsim::vexa::kDdpSectionBoostTcam), nullptr);
    EXPECT_EQ(vexa_pkg_iter_find_section(nullptr, &it, hostsim::vexa::kDdpSectionBoostTcam), nullptr);
    // At offset 4095 with size 1 a section is used.
    Put16(p, BufferAt(p, 0) + 4 + 8 * 3 + 4, 4095);
    Put16(p, BufferAt(p, 0) + 4 + 8 * 3 + 6, 1);
    EXPECT_EQ(vexa_pkg_iter_find_section(seg, &it, hostsim::vexa::kDdpSectionBoostTcam), &p[BufferAt(p, 0) + 4095]);
}

TEST(VexaDdpFormat, HandlersStopAtTheirBoundsAndInsideTheSection) {
    std::vector<uint8_t> section(4 + 88 * 50, 0);
    Put16(section, 0, 50);
    uint32_t at = 99;
    EXPECT_NE(vexa_boost_entry_at(VEXA_SECT_BOOST_TCAM, section.data(), (uint32_t)section.size(), 46, &at), nullptr);
    EXPECT_EQ(vexa_boost_entry_at(VEXA_SECT_BOOST_TCAM, section.data(), (uint32_t)section.size(), 47, &at), nullptr);
    // A count the section's size cannot hold: entries stop at the section's end.
    EXPECT_EQ(vexa_boost_entry_at(VEXA_SECT_BOOST_TCAM, section.data(), 4 + 88 * 2, 2, &at), nullptr);
    std::vector<uint8_t> labels(2 + 66 * 70, 0);
    Put16(labels, 0, 70);
    EXPECT_NE(vexa_label_entry_at(0x80000010u, labels.data(), (uint32_t)labels.size(), 61, &at), nullptr);
    EXPECT_EQ(vexa_label_entry_at(0x80000010u, labels.data(), (uint32_t)labels.size(), 62, &at), nullptr);
    std::vector<uint8_t> vectors(4 + 192 * 3, 0);
    Put16(vectors, 0, 3);
    Put16(vectors, 2, 40);
    EXPECT_NE(vexa_fv_entry_at(VEXA_SECT_SW_FV, vectors.data(), (uint32_t)vectors.size(), 2, &at), nullptr);
    EXPECT_EQ(at, 42u);
    EXPECT_EQ(vexa_fv_entry_at(VEXA_SECT_SW_FV, vectors.data(), (uint32_t)vectors.size(), 3, &at), nullptr);
    EXPECT_EQ(vexa_fv_entry_at(VEXA_SECT_BOOST_TCAM, vectors.data(), (uint32_t)vectors.size(), 0, &at), nullptr);
}

TEST(VexaDdpFormat, LabelsAreFoundByTheirWholeName) {
    const std::vector<uint8_t> p = SimplePackage();
    const uint8_t* seg = p.data() + SegmentAt(p);
    uint16_t value = 0;
    EXPECT_EQ(vexa_find_label_by_name(seg, "TNL_GENEVE_PF0", VEXA_SECT_LABEL_TUNNEL, &value), VEXA_SUCCESS);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(vexa_find_label_by_name(seg, "TNL_GENEVE_PF", VEXA_SECT_LABEL_TUNNEL, &value), VEXA_ERR_CFG);
    EXPECT_EQ(vexa_find_label_by_name(seg, "TNL_GENEVE_PF0", 0x80000040u, &value), VEXA_ERR_CFG);
    EXPECT_EQ(vexa_find_label_by_name(nullptr, "TNL_GENEVE_PF0", VEXA_SECT_LABEL_TUNNEL, &value), VEXA_ERR_PARAM);
}

TEST(VexaDdpFormat, BuildBuffersReserveBeforeTheyAppend) {
    vexa_hw hw = {};
    vexa_pkg_buf* bld = vexa_pkg_buf_new(&hw);
    ASSERT_NE(bld, nullptr);
    EXPECT_EQ(vexa_pkg_buf_space_left(bld), 4092);
    EXPECT_EQ(vexa_pkg_buf_append_section(bld, 5, 4), nullptr);  // nothing reserved
    EXPECT_EQ(vexa_pkg_buf_reserve(bld, 511), VEXA_SUCCESS);
    EXPECT_EQ(vexa_pkg_buf_reserve(bld, 1), VEXA_ERR_CFG);  // 512 in all
    EXPECT_EQ(vexa_pkg_buf_unreserve(bld, 509), VEXA_SUCCESS);
    uint8_t* first = vexa_pkg_buf_append_section(bld, 5, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first - bld->buf, 4 + 8 * 2);
    uint8_t* second = vexa_pkg_buf_append_section(bld, 6, 8);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second - bld->buf, 4 + 8 * 2 + 4);                 // started 4-aligned
    EXPECT_EQ(vexa_pkg_buf_append_section(bld, 7, 1), nullptr);  // beyond the reserved entries
    EXPECT_EQ(vexa_pkg_buf_reserve(bld, 1), VEXA_ERR_CFG);       // sections were added
    EXPECT_EQ(vexa_pkg_buf_count_sections(bld), 2);
    EXPECT_EQ(vexa_pkg_buf_append_section(nullptr, 7, 1), nullptr);
    vexa_pkg_buf_release(&hw, bld);
    uint8_t* data = nullptr;
    EXPECT_EQ(vexa_pkg_buf_new_single(&hw, 5, 4085, &data), nullptr);  // does not fit
    bld = vexa_pkg_buf_new_single(&hw, 5, 4084, &data);
    ASSERT_NE(bld, nullptr);
    EXPECT_EQ(vexa_pkg_buf_space_left(bld), 0);
    vexa_pkg_buf_release(&hw, bld);
}

// The tables of a package whose translation sections overrun the table: the copy stops at the
// table's end, and a group of 0 leaves a packet type in none.
TEST(VexaDdpFormat, TablesFillUpToTheirSizeFromTheLoadedSegment) {
    vexa_hw hw = {};
    std::vector<uint8_t> p = SimplePackage();
    // Translation 1 of the hash block claims 2000 entries in a section of 1028 bytes.
    Put16(p, BufferAt(p, 1) + vexa_le16(&p[BufferAt(p, 1) + 8]), 2000);
    vexa_ddp_state* st = vexa_ddp_state_of(&hw);
    ASSERT_NE(st, nullptr);
    st->seg = p.data() + SegmentAt(p);
    vexa_fill_hw_tables(&hw);
    ASSERT_NE(st->tables, nullptr);
    const vexa_blk_tables& hash = st->tables->blk[VEXA_BLK_RSS];
    EXPECT_EQ(hash.xlt1[hostsim::vexa::kPtypeIpv4Udp], 1);
    EXPECT_EQ(hash.ptypes[hostsim::vexa::kPtypeIpv4Udp].ptg, 1);
    EXPECT_TRUE(hash.ptgs[1].in_use);
    EXPECT_EQ(st->tables->blk[1].xlt1[hostsim::vexa::kPtypeIpv4Udp], 0);  // block 1 has no sections
    st->seg = nullptr;
    vexa_ddp_teardown(&hw);
    EXPECT_EQ(hw.ddp, nullptr);
}

// Damaged copies of a sound package (bytes of its headers and section tables changed): what
// the enumeration hands out always lies inside the file, and filling the tables from a damaged
// segment stays inside it (the sanitizer build checks every read).
TEST(VexaDdpFormat, DamagedPackagesNeverLeadOutsideTheFile) {
    const std::vector<uint8_t> sound = SimplePackage();
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // The bytes the reader trusts most: header, segment header and tables, section tables.
    std::vector<size_t> places;
    for (size_t i = 0; i < 8 + 4 + 64; ++i) {
        places.push_back(i < 12 ? i : SegmentAt(sound) + i - 12);
    }
    for (uint32_t b = 0; b < 3; ++b) {
        for (size_t i = 0; i < 4 + 8 * 5; ++i) {
            places.push_back(BufferAt(sound, b) + i);
        }
    }
    for (uint32_t round = 0; round < 400; ++round) {
        std::vector<uint8_t> p = sound;
        for (uint32_t k = 0; k < 1 + round % 4; ++k) {
            p[places[next() % places.size()]] = (uint8_t)next();
        }
        if (vexa_verify_pkg(p.data(), (uint32_t)p.size()) != VEXA_SUCCESS) {
            continue;
        }
        vexa_hw hw = {};
        const uint8_t* seg = vexa_find_pkg_segment(&hw, VEXA_SEG_VEXA, p.data());
        if (seg == nullptr) {
            continue;
        }
        vexa_pkg_iter it;
        uint32_t index = 0;
        for (const uint8_t* e = vexa_pkg_iter_entries(seg, &it, VEXA_SECT_BOOST_TCAM, &index, vexa_boost_entry_at);
             e != nullptr; e = vexa_pkg_iter_entries(nullptr, &it, VEXA_SECT_BOOST_TCAM, &index, vexa_boost_entry_at)) {
            ASSERT_GE(e, p.data()) << round;
            ASSERT_LE(e + VEXA_BOOST_ENTRY_SIZE, p.data() + p.size()) << round;
        }
        vexa_ddp_state* st = vexa_ddp_state_of(&hw);
        ASSERT_NE(st, nullptr);
        st->seg = seg;
        vexa_fill_hw_tables(&hw);
        vexa_scan_pkg_tunnels(&hw, seg);
        for (const vexa_tunnel_entry& t : st->tables->tunnels) {
            if (t.boost_entry != nullptr) {
                ASSERT_LE(t.boost_entry + VEXA_BOOST_ENTRY_SIZE, p.data() + p.size()) << round;
            }
        }
        st->seg = nullptr;
        vexa_ddp_teardown(&hw);
    }
}

// A package of one vexa segment whose buffers each hold one section of 20 switch field
// vectors (profiles 20b .. 20b + 19), all words empty but those `words` names.
std::vector<uint8_t> SwitchVectorPackage(uint32_t buffers,
                                         const std::map<uint32_t, std::pair<uint8_t, uint16_t>>& words) {
    std::vector<uint8_t> p(12 + 44 + 12, 0);
    p[0] = 1;
    Put32(p, 4, 1);
    Put32(p, 8, 12);
    Put32(p, 12, VEXA_SEG_VEXA);
    Put32(p, 12 + 44 + 8, buffers);
    for (uint32_t b = 0; b < buffers; ++b) {
        std::vector<uint8_t> buf(4096, 0);
        const uint16_t size = 4 + 20 * 192;
        Put16(buf, 0, 1);
        Put16(buf, 2, 12 + size);
        Put32(buf, 4, VEXA_SECT_SW_FV);
        Put16(buf, 8, 12);
        Put16(buf, 10, size);
        Put16(buf, 12, 20);
        Put16(buf, 14, (uint16_t)(20 * b));
        for (uint32_t i = 0; i < 20; ++i) {
            for (uint32_t w = 0; w < 48; ++w) {
                const size_t at = 16 + 192 * i + 4 * w;
                auto named = words.find(20 * b + i);
                const bool used = named != words.end() && w == 3;
                buf[at] = used ? named->second.first : 0xFF;
                Put16(buf, at + 1, used ? named->second.second : 0x1FF);
            }
        }
        p.insert(p.end(), buf.begin(), buf.end());
    }
    Put32(p, 12 + 8, (uint32_t)p.size() - 12);
    return p;
}

TEST(VexaDdpFormat, SwitchProfilesAreClassedByNumberAndByTheirWords) {
    const std::vector<uint8_t> p = SwitchVectorPackage(
        4, {{5, {0x34, 12}}, {6, {0x40, 0}}, {7, {1, 0}}, {9, {0x34, 14}}, {43, {0x40, 0}}, {60, {0x34, 12}}});
    ASSERT_EQ(vexa_verify_pkg(p.data(), (uint32_t)p.size()), VEXA_SUCCESS);
    vexa_hw hw = {};
    vexa_ddp_state* st = vexa_ddp_state_of(&hw);
    ASSERT_NE(st, nullptr);
    auto profilesOf = [&](uint32_t mask) {
        uint32_t bitmap[VEXA_SW_PROF_BITMAP_WORDS];
        vexa_classify_sw_profiles(&hw, mask, bitmap);
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < 256; ++i) {
            if ((bitmap[i / 32] >> (i % 32) & 1) != 0) {
                ids.push_back(i);
            }
        }
        return ids;
    };
    EXPECT_TRUE(profilesOf(0x1F).empty());  // no segment loaded
    st->seg = p.data() + 12;
    EXPECT_EQ(profilesOf(VEXA_SW_PROF_CLASS_UDP_TUNNEL), (std::vector<uint32_t>{5}));
    EXPECT_EQ(profilesOf(VEXA_SW_PROF_CLASS_GRE), (std::vector<uint32_t>{6}));
    EXPECT_EQ(profilesOf(VEXA_SW_PROF_CLASS_PLAIN), (std::vector<uint32_t>{7, 9}));
    EXPECT_EQ(profilesOf(VEXA_SW_PROF_CLASS_GTPU_NO_PAY), (std::vector<uint32_t>{41, 42, 44, 45}));
    std::vector<uint32_t> tunnel = {43};
    for (uint32_t i = 46; i <= 70; ++i) {
        tunnel.push_back(i);
    }
    EXPECT_EQ(profilesOf(VEXA_SW_PROF_CLASS_GTPU), tunnel);  // 60's VLAN word does not count
    st->seg = nullptr;
    vexa_ddp_teardown(&hw);
}

}  // namespace vexa_ddp_format_test
