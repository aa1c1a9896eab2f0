// Data-centre bridging of the 100-gigabit shared code: the DCB configuration built into an
// LLDP MIB and parsed back, MIBs from the device with lengths that do not hold, the CEE
// answer, and the LLDP agent and DCB settings of a simulated adapter's firmware.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "shared/vexa_dcb.h"
#include "shared/vexa_lldp.h"
#include "shared/vexa_osdep.h"
#include "test_vexa_switch_fixture.h"

namespace {

using namespace vexatest;

// A configuration with every field of the IEEE TLVs set apart from its neighbours.
vexa_dcbx_cfg SampleConfig(uint32_t apps = 3) {
    // The two ETS tables differ so that a mix-up of the configured and the recommended set shows.
    // Each bandwidth table adds up to 100, and PFC mask 0x28 stands for priorities 3 and 5.
    vexa_dcbx_cfg c = {};
    c.etscfg = {1, 0, 4, {0, 1, 2, 3, 3, 2, 1, 0}, {10, 20, 30, 40, 0, 0, 0, 0}, {2, 2, 0, 2, 0, 0, 0, 0}};
    c.etsrec = {0, 0, 0, {3, 3, 2, 2, 1, 1, 0, 0}, {25, 25, 25, 25, 0, 0, 0, 0}, {2, 2, 2, 2, 0, 0, 0, 0}};
    c.pfc = {1, 1, 8, 0x28};
    c.numapps = apps;
    for (uint32_t i = 0; i < apps; ++i) {
        // The three fields step at different rates, so swapped or shifted entries are noticed:
        // entry 5 is protocol 0x890B, priority 5, selector 2.
        c.app[i] = {(uint16_t)(0x8906 + i), (uint8_t)(i & 7), (uint8_t)(1 + i % 4)};
    }
    return c;
}

// A MIB as the firmware hands it: an Ethernet header, then the TLVs.
std::vector<uint8_t> WithHeader(const std::vector<uint8_t>& tlvs) {
    // The header bytes stay zero. Parsing such a MIB succeeds, so the parser depends on the
    // header's length and not on its contents.
    std::vector<uint8_t> mib(VEXA_LLDP_ETH_HEADER, 0);
    mib.insert(mib.end(), tlvs.begin(), tlvs.end());
    return mib;
}

// The buffer starts at the largest size and is cut to the length the builder reports, so that
// size() and comparisons of whole vectors cover exactly the built bytes. The check is an EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> Build(const vexa_dcbx_cfg& c, uint8_t variant) {
    std::vector<uint8_t> b(VEXA_LLDPDU_MAX);
    uint16_t length = 0;
    EXPECT_EQ(vexa_build_lldp_mib(&c, variant, b.data(), (uint32_t)b.size(), &length), VEXA_SUCCESS);
    b.resize(length);
    return b;
}

// The length is the one in the TLV header: it leaves out the two header bytes but counts the four
// of OUI and subtype. A length of 25 therefore means 21 bytes at data.
struct Tlv {
    uint16_t length;
    uint32_t oui;
    uint8_t subtype;
    const uint8_t* data;
};
// The organisational TLVs of a built MIB, in order; they point into the MIB, which must outlive
// them.
std::vector<Tlv> Tlvs(const std::vector<uint8_t>& m) {
    std::vector<Tlv> out;
    // Six bytes are the header, the OUI and the subtype, the least that can be read as one entry;
    // a shorter tail ends the walk.
    for (size_t at = 0; at + 6 <= m.size();) {
        // The first 16 bits hold a 7-bit type and a 9-bit length. The bytes 0xFE 0x19 are type 127
        // with length 25, and the next TLV starts 27 bytes further on.
        const uint16_t length = (uint16_t)((m[at] << 8 | m[at + 1]) & 0x1FF);
        EXPECT_EQ(m[at] >> 1, 127);
        out.push_back({length, (uint32_t)(m[at + 2] << 16 | m[at + 3] << 8 | m[at + 4]), m[at + 5], &m[at + 6]});
        at += 2 + length;
    }
    return out;
}

// Only the three tables are compared. The willing flag and the maximum classes are left to the
// callers, which check them for the configured set.
void ExpectSameEts(const vexa_dcb_ets& a, const vexa_dcb_ets& b) {
    EXPECT_EQ(0, memcmp(a.prio_table, b.prio_table, 8));
    EXPECT_EQ(0, memcmp(a.tcbw_table, b.tcbw_table, 8));
    EXPECT_EQ(0, memcmp(a.tsa_table, b.tsa_table, 8));
}

TEST(VexaDcbMib, BuiltMibParsesBackIntoTheSameConfiguration) {
    const vexa_dcbx_cfg c = SampleConfig();
    // The builder writes bare TLVs while the parser expects the frame header in front, so the
    // header has to be added between the two.
    const std::vector<uint8_t> mib = WithHeader(Build(c, 0));
    // A zeroed target means that the non-zero values checked below can only have come out of the
    // MIB.
    vexa_dcbx_cfg back = {};
    ASSERT_EQ(vexa_parse_lldp_mib(mib.data(), (uint32_t)mib.size(), &back), VEXA_SUCCESS);
    EXPECT_EQ(back.etscfg.willing, 1);
    EXPECT_EQ(back.etscfg.maxtcs, 4);
    ExpectSameEts(back.etscfg, c.etscfg);
    ExpectSameEts(back.etsrec, c.etsrec);
    EXPECT_EQ(back.pfc.willing, 1);
    EXPECT_EQ(back.pfc.mbc, 1);
    EXPECT_EQ(back.pfc.pfccap, 8);
    EXPECT_EQ(back.pfc.pfcena, 0x28);
    ASSERT_EQ(back.numapps, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.app[i].prot_id, c.app[i].prot_id);
        EXPECT_EQ(back.app[i].priority, c.app[i].priority);
        EXPECT_EQ(back.app[i].selector, c.app[i].selector);
    }
}

TEST(VexaDcbMib, TlvsOfEachVariantAndOfPrivateMode) {
    vexa_dcbx_cfg c = SampleConfig();
    c.pfc_ena_var1 = 0x01;
    c.pfc_ena_var2 = 0x02;
    // The lengths follow from the contents. An ETS TLV has 4 bytes of OUI and subtype, 1 of flags,
    // 4 of priorities and two tables of 8, which makes 25. PFC is 4 + 2, and three applications
    // are 4 + 1 + 3 * 3 = 14. Variants 1 and 2 leave out the recommended ETS and add 0x80 or 0x90
    // to the subtypes 9, 11 and 12.
    struct Case {
        uint8_t variant;
        bool privateMode;
        std::vector<uint16_t> lengths;
        uint32_t oui;
        std::vector<uint8_t> subtypes;
    } cases[] = {
        {0, false, {25, 25, 6, 14}, 0x0080C2, {9, 10, 11, 12}},
        {1, false, {25, 6, 14}, 0xFFFFFF, {0x89, 0x8B, 0x8C}},
        {2, false, {25, 6, 14}, 0xFFFFFF, {0x99, 0x9B, 0x9C}},
        {0, true, {148, 132, 25, 6}, 0xFFFFFF, {0x41, 0x42, 0x43, 0x44}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << (int)k.variant << " private " << k.privateMode);
        c.private_mode = k.privateMode ? 1 : 0;
        const std::vector<uint8_t> m = Build(c, k.variant);
        const std::vector<Tlv> t = Tlvs(m);
        ASSERT_EQ(t.size(), k.lengths.size());
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t[i].length, k.lengths[i]);
            EXPECT_EQ(t[i].subtype, k.subtypes[i]);
            EXPECT_EQ(t[i].oui, i == 1 && k.variant == 0 && !k.privateMode ? 0x0080C2u : k.oui);
        }
        // The contents of the private TLVs are laid out differently and have a test of their own.
        if (k.privateMode) {
            continue;
        }
        // PFC is found from the end, because the recommended ETS of variant 0 shifts its index: it
        // is 2 of 4 there and 1 of 3 in the other variants.
        const uint8_t* pfc = t[t.size() - 2].data;
        // Willing, MBC and a capability of 8 classes together give 0xC8.
        EXPECT_EQ(pfc[0], 0x80 | 0x40 | 8);
        // The variant's own mask is added to the common one: 0x28 becomes 0x29 for variant 1 and
        // 0x2A for variant 2.
        EXPECT_EQ(pfc[1], 0x28 | (k.variant == 1 ? 0x01 : k.variant == 2 ? 0x02 : 0)) << "PFC enable";
        // Variant 2 sends the recommended tables in its single ETS TLV, but the flags byte still
        // comes from the configured set: etsrec has willing 0 and no maximum classes, and the byte
        // must nevertheless be 0x84.
        const vexa_dcb_ets& from = k.variant == 2 ? c.etsrec : c.etscfg;
        EXPECT_EQ(t[0].data[0], 0x80 | 4) << "willing and maximum classes";
        // Two priorities share a byte, the lower-numbered one in the high nibble: classes 0 and 1
        // give 0x01, and the recommended 3 and 3 give 0x33.
        EXPECT_EQ(t[0].data[1], (from.prio_table[0] << 4) | from.prio_table[1]);
        EXPECT_EQ(0, memcmp(t[0].data + 5, from.tcbw_table, 8));
        EXPECT_EQ(0, memcmp(t[0].data + 13, from.tsa_table, 8));
    }
}

TEST(VexaDcbMib, PrivateModeCarriesTheTableTwiceAndTheClassesAndPfc) {
    vexa_dcbx_cfg c = SampleConfig();
    c.private_mode = 1;
    for (uint32_t i = 0; i < VEXA_DCB_PRIVATE_TABLE; ++i) {
        // Over the 64 bytes compared, the values run from 1 to 190 without repeating, so a copy
        // that is shifted by even one byte fails.
        c.private_table[i] = (uint8_t)(i * 3 + 1);
    }
    const std::vector<uint8_t> mib = Build(c, 0);  // the TLVs point into it
    const std::vector<Tlv> t = Tlvs(mib);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(0, memcmp(t[0].data, c.private_table, 64));
    // The second copy starts at 80, after 64 bytes of table and 16 more. With its own 64 bytes the
    // data is 144 long, and with OUI and subtype it is the 148 expected of this TLV.
    EXPECT_EQ(0, memcmp(t[0].data + 80, c.private_table, 64));
    EXPECT_EQ(t[0].data[64], 0);
    // The private form of this byte is the class count alone, without the willing bit 0x80 that
    // the standard TLV adds.
    EXPECT_EQ(t[2].data[0], 4);
    EXPECT_EQ(0, memcmp(t[2].data + 5, c.etscfg.tcbw_table, 8));
    EXPECT_EQ(0, memcmp(t[2].data + 13, c.etscfg.tsa_table, 8));
    // Here too the byte is the bare capability, without the willing and MBC bits, although both
    // are set in the sample.
    EXPECT_EQ(t[3].data[0], 8);
    EXPECT_EQ(t[3].data[1], 0x28);
}

TEST(VexaDcbMib, ApplicationTlvFollowsTheAppCount) {
    const struct {
        uint32_t apps;
        size_t tlvs;
        // An application TLV is 4 + 1 + 3 * n bytes long: 8 for one entry and 197 for 64. Without
        // entries the TLV is left out altogether, which leaves three TLVs.
        uint16_t appLength;
    } cases[] = {{0, 3, 0}, {1, 4, 8}, {64, 4, 197}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.apps);
        const std::vector<uint8_t> mib = Build(SampleConfig(k.apps), 0);  // the TLVs point into it
        const std::vector<Tlv> t = Tlvs(mib);
        ASSERT_EQ(t.size(), k.tlvs);
        if (k.appLength != 0) {
            EXPECT_EQ(t.back().subtype, 12);
            EXPECT_EQ(t.back().length, k.appLength);
        }
    }
    // Forty bytes hold the first ETS TLV of 27 but not the second, which would end at 54, so the
    // builder runs out of room partway through and must report it.
    std::vector<uint8_t> tooShort(40);
    uint16_t length = 0;
    const vexa_dcbx_cfg c = SampleConfig();
    EXPECT_EQ(vexa_build_lldp_mib(&c, 0, tooShort.data(), 40, &length), VEXA_ERR_BUF_TOO_SHORT);
}

// The delta falsifies only the length in the header; the bytes that follow stay as given. With 21
// data bytes and a delta of 40 the header claims 65 bytes where 25 are present.
std::vector<uint8_t> OrgTlv(uint32_t oui, uint8_t subtype, const std::vector<uint8_t>& data, int lengthDelta = 0) {
    const uint16_t length = (uint16_t)(4 + data.size() + lengthDelta);
    // The ninth bit of the length shares the first byte with the type, so lengths above 255 turn
    // 0xFE into 0xFF.
    std::vector<uint8_t> t = {(uint8_t)(127 << 1 | length >> 8),
                              (uint8_t)length,
                              (uint8_t)(oui >> 16),
                              (uint8_t)(oui >> 8),
                              (uint8_t)oui,
                              subtype};
    t.insert(t.end(), data.begin(), data.end());
    return t;
}

// A CEE TLV: the 12-byte control part and the feature sub-TLVs given.
std::vector<uint8_t> CeeTlv(const std::vector<std::vector<uint8_t>>& features) {
    std::vector<uint8_t> data(12, 0);
    for (const auto& f : features) {
        data.insert(data.end(), f.begin(), f.end());
    }
    return OrgTlv(0x001B21, 2, data);
}
std::vector<uint8_t> CeeFeature(uint8_t type, uint8_t flags, const std::vector<uint8_t>& data) {
    // The sub-TLV's length leaves out its own two header bytes and counts the four fixed ones
    // after them: two bytes of PFC data give 6. The flags are the third of those four, and 0x40
    // there reads back as willing.
    const uint16_t length = (uint16_t)(4 + data.size());
    std::vector<uint8_t> f = {(uint8_t)(type << 1 | length >> 8), (uint8_t)length, 0, 0, flags, 0};
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

TEST(VexaDcbMib, CeeFeaturesParseIntoTheConfiguration) {
    // Four bytes of priority groups, eight of bandwidth and the class count. The groups are read
    // high nibble first, so 0x01 0x23 0xF0 puts priorities 0 to 4 in groups 0, 1, 2, 3 and 15.
    std::vector<uint8_t> pg = {0x01, 0x23, 0xF0, 0x00, 50, 50, 0, 0, 0, 0, 0, 0, 3};
    std::vector<uint8_t> app;
    for (uint8_t i = 0; i < 66; ++i) {  // 396 bytes of entries: only 64 are taken
        // An entry is a big-endian protocol, a byte with the selector in its low two bits, two
        // bytes left at zero here, and a bit map of priorities. 0x10 has bit 4 set and means
        // priority 4; entry 1 has an empty map to reach the case without a priority.
        const uint8_t entry[6] = {0x89, i, (uint8_t)(i & 3), 0, 0, (uint8_t)(i == 1 ? 0 : 0x10)};
        app.insert(app.end(), entry, entry + 6);
    }
    // The finished TLV has a length of 445, that is 4 + 12 + 19 + 8 + 402, so this MIB also
    // exercises the ninth length bit in both the outer TLV and the application feature.
    const std::vector<uint8_t> mib =
        WithHeader(CeeTlv({CeeFeature(2, 0x40, pg), CeeFeature(3, 0x40, {0x05, 0x08}), CeeFeature(4, 0, app)}));
    vexa_dcbx_cfg c = {};
    ASSERT_EQ(vexa_parse_lldp_mib(mib.data(), (uint32_t)mib.size(), &c), VEXA_SUCCESS);
    EXPECT_EQ(c.etscfg.willing, 1);
    EXPECT_EQ(c.etscfg.maxtcs, 3);
    const uint8_t prio[8] = {0, 1, 2, 3, 15, 0, 0, 0};
    EXPECT_EQ(0, memcmp(c.etscfg.prio_table, prio, 8));
    // The algorithm table is indexed by priority here: priority 4 is the one in group 15 and is
    // therefore strict.
    EXPECT_EQ(c.etscfg.tsa_table[4], VEXA_TSA_STRICT) << "group 15";
    EXPECT_EQ(c.etscfg.tsa_table[3], VEXA_TSA_ETS);
    EXPECT_EQ(c.etscfg.tcbw_table[0], 50);
    EXPECT_EQ(c.pfc.willing, 1);
    EXPECT_EQ(c.pfc.pfcena, 0x05);
    EXPECT_EQ(c.pfc.pfccap, 0x08);
    // The 66 entries sent exceed the 64 that are kept; the surplus is dropped without failing the
    // parse.
    ASSERT_EQ(c.numapps, 64u);
    EXPECT_EQ(c.app[0].selector, 1) << "selector 0 is an ethertype";
    EXPECT_EQ(c.app[1].selector, 2);
    EXPECT_EQ(c.app[2].selector, 2);
    EXPECT_EQ(c.app[3].selector, 3);
    EXPECT_EQ(c.app[2].prot_id, 0x8902);
    EXPECT_EQ(c.app[0].priority, 4) << "the lowest bit of byte 5";
    EXPECT_EQ(c.app[1].priority, 8) << "no bit set";

    const std::vector<uint8_t> small = WithHeader(CeeTlv({CeeFeature(4, 0, {0x89, 0x06, 0, 0, 0})}));
    // Starting from three applications shows that a feature without a complete entry still resets
    // the count, rather than leaving old entries in force.
    vexa_dcbx_cfg s = SampleConfig();
    ASSERT_EQ(vexa_parse_lldp_mib(small.data(), (uint32_t)small.size(), &s), VEXA_SUCCESS);
    EXPECT_EQ(s.numapps, 0u) << "five bytes hold no entry";
}

// MIBs whose lengths do not hold: each is refused whole or skipped, never read past.
TEST(VexaDcbMib, LengthsFromTheDeviceAreCheckedBeforeUse) {
    // An ETS TLV needs exactly 21 data bytes, so the row with 20 is the closest one that has to be
    // skipped.
    const std::vector<uint8_t> ets(21, 0x11);
    // Two outcomes are kept apart. A TLV that runs past the MIB is an error, because the next one
    // cannot be located. One that fits but is too short for its contents is skipped, and the parse
    // succeeds. In the first row the end TLV must stop the walk before the 0xFE 0x19 behind it,
    // whose 25 bytes are missing.
    struct Case {
        const char* what;
        std::vector<uint8_t> tlvs;
        int status;
        bool changed;
    } cases[] = {
        {"end TLV first", {0x00, 0x00, 0xFE, 0x19}, VEXA_SUCCESS, false},
        {"TLV runs past the MIB", OrgTlv(0x0080C2, 9, ets, 40), VEXA_ERR_INVAL_SIZE, false},
        {"ETS TLV too short for its tables", OrgTlv(0x0080C2, 9, std::vector<uint8_t>(20, 0x11)), VEXA_SUCCESS, false},
        {"organisational TLV without its subtype", {0xFE, 0x02, 0x00, 0x80}, VEXA_SUCCESS, false},
        {"PFC TLV of one byte", OrgTlv(0x0080C2, 11, {0xFF}), VEXA_SUCCESS, false},
        {"CEE sub-TLV past its TLV",
         OrgTlv(0x001B21, 2,
                [] {
                    std::vector<uint8_t> d(12, 0);
                    const std::vector<uint8_t> f = CeeFeature(3, 0x40, {0x05, 0x08});
                    d.insert(d.end(), f.begin(), f.end());
                    // The feature begins at index 12, after the control part, so index 13 is the
                    // low byte of its length. It held 6, which is all that follows.
                    d[13] = 0x40;  // the sub-TLV claims 64 bytes
                    return d;
                }()),
         VEXA_SUCCESS, false},
        {"well-formed ETS", OrgTlv(0x0080C2, 9, ets), VEXA_SUCCESS, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<uint8_t> mib = WithHeader(k.tlvs);
        // Parsing over a filled configuration makes a stray write visible. The well-formed row
        // does change it, which proves that the comparison can detect a change.
        vexa_dcbx_cfg c = SampleConfig();
        const vexa_dcbx_cfg before = c;
        EXPECT_EQ(vexa_parse_lldp_mib(mib.data(), (uint32_t)mib.size(), &c), k.status);
        EXPECT_EQ(memcmp(&c, &before, sizeof(c)) != 0, k.changed);
    }
    // A buffer without room for the Ethernet header.
    vexa_dcbx_cfg c = {};
    const uint8_t shortMib[8] = {};
    EXPECT_EQ(vexa_parse_lldp_mib(shortMib, sizeof(shortMib), &c), VEXA_ERR_INVAL_SIZE);
}

TEST(VexaDcbMib, CeeAnswerBecomesTheLocalConfiguration) {
    vexa_dcb_port port = {};
    port.remote.numapps = 2;
    // The first entry has an iSCSI port number but not the TCP selector, so it must be passed over
    // and the second one, 860, taken.
    port.remote.app[0] = {3260, 1, 1};
    port.remote.app[1] = {860, 1, VEXA_APP_SEL_TCP};
    uint8_t a[32] = {};
    a[0] = 4;
    // The answer packs priorities low nibble first, the reverse of the CEE TLV: 0x10 is class 0
    // for priority 0 and class 1 for priority 1.
    a[1] = 0x10;  // priority 0 class 0, priority 1 class 1
    a[2] = 0x2F;  // priority 2 strict (group 15), priority 3 class 2
    a[5] = 60;
    a[6] = 40;
    a[13] = 0x08;
    // The application priorities are 3-bit fields in one word: FCoE from bit 0, iSCSI from bit 3
    // and FIP from bit 8. The word is 0x062B and yields 3, 5 and 6.
    vexa_put_le16(a + 14, (uint16_t)(3 | 5 << 3 | 6 << 8));
    // Three status groups of three bits, from bits 8, 11 and 16. The value 3 leaves the group's
    // bit 2 clear, so each of the three applications gets an entry.
    vexa_put_le32(a + 16, 0x3u << 8 | 0x3u << 11 | 0x3u << 16);
    vexa_apply_cee_answer(&port, a);
    const vexa_dcbx_cfg& c = port.local;
    EXPECT_EQ(c.dcbx_mode, VEXA_DCBX_MODE_CEE);
    EXPECT_EQ(c.etscfg.maxtcs, 4);
    // With four classes the last one is 3, and that is where priority 2, in group 15, ends up. Its
    // algorithm is still strict.
    const uint8_t prio[8] = {0, 1, 3, 2, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(c.etscfg.prio_table, prio, 8)) << "group 15 goes to the last class";
    EXPECT_EQ(c.etscfg.tsa_table[2], VEXA_TSA_STRICT);
    EXPECT_EQ(c.etscfg.tsa_table[0], VEXA_TSA_ETS);
    EXPECT_EQ(c.etscfg.tcbw_table[1], 40);
    EXPECT_EQ(c.pfc.pfccap, 8);
    EXPECT_EQ(c.pfc.pfcena, 0x08);
    ASSERT_EQ(c.numapps, 3u);
    EXPECT_EQ(c.app[0].prot_id, VEXA_APP_PROT_FCOE);
    EXPECT_EQ(c.app[0].priority, 3);
    EXPECT_EQ(c.app[1].prot_id, 860) << "the remote's iSCSI entry";
    EXPECT_EQ(c.app[1].priority, 5);
    EXPECT_EQ(c.app[2].prot_id, VEXA_APP_PROT_FIP);
    EXPECT_EQ(c.app[2].priority, 6);

    // A feature whose bit 2 is set is off; without maximum classes a strict priority stays in 0.
    memset(a, 0, sizeof(a));
    // Priority 0 is in group 15 while the class count is 0, so there is no last class to move it
    // to.
    a[1] = 0x0F;
    vexa_put_le32(a + 16, 0x7u << 8);
    vexa_apply_cee_answer(&port, a);
    // The port still held three entries from the first answer, so the count has to start again
    // with each answer.
    EXPECT_EQ(port.local.numapps, 0u);
    EXPECT_EQ(port.local.etscfg.prio_table[0], 0);
}

// ---- The simulated adapter's firmware ----------------------------------------------------------

class VexaDcbHost : public VexaSwitchHost {
protected:
    void SetUp() override {
        // The base class sets up hw, which the port below points at, so it has to run first.
        ASSERT_NO_FATAL_FAILURE(VexaSwitchHost::SetUp());
        port.hw = hw;
        port.pi = hw->port_info;
    }
    // Gives direct access to the simulated firmware's DCB state, so a test can compare what the
    // device holds with what the shared code reports. The cast is to a reference and throws if the
    // function's model is of another kind.
    hostsim::vexa::DcbAgent& Agent() {
        auto& model =
            dynamic_cast<hostsim::vexa::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model());
        return model.firmware().dcbAgent();
    }
    vexa_dcb_port port = {};
};

TEST_F(VexaDcbHost, ProgrammedConfigurationReadsBackFromTheFirmware) {
    ASSERT_EQ(hw->dev_caps.common_cap.dcb, 1);
    port.local = SampleConfig();
    ASSERT_EQ(vexa_program_dcb_mib(&port), VEXA_SUCCESS);
    // The agent stores bare TLVs, so its MIB equals the builder's output without a frame header.
    EXPECT_EQ(Agent().localMib(), Build(SampleConfig(), 0));
    EXPECT_EQ(Agent().localMibType(), VEXA_MIB_TYPE_LOCAL);

    // A second port that knows nothing but hw: what its local configuration holds after the start
    // was read from the firmware and not left over from port.
    vexa_dcb_port fresh = {};
    fresh.hw = hw;
    ASSERT_EQ(vexa_dcb_start(&fresh, true), VEXA_SUCCESS) << "no partner MIB is no error";
    EXPECT_EQ(fresh.local.dcbx_mode, VEXA_DCBX_MODE_IEEE) << "the firmware has no CEE answer";
    ExpectSameEts(fresh.local.etscfg, port.local.etscfg);
    ExpectSameEts(fresh.local.etsrec, port.local.etsrec);
    EXPECT_EQ(fresh.local.pfc.pfcena, 0x28);
    EXPECT_EQ(fresh.local.numapps, 3u);
    EXPECT_EQ(fresh.remote.numapps, 0u);
    EXPECT_EQ(fresh.dcb_status, 0) << "status 0 and MIB change events on";
    EXPECT_TRUE(Agent().mibEvents());

    // A partner's MIB arrives in the remote configuration.
    vexa_dcbx_cfg partner = SampleConfig(1);
    // A mask other than the local 0x28 shows that the remote configuration was filled from the
    // partner's MIB and not from the local one.
    partner.pfc.pfcena = 0x81;
    Agent().setRemoteMib(Build(partner, 0));
    ASSERT_EQ(vexa_read_dcb_mibs(&fresh, VEXA_DCBX_MODE_IEEE), VEXA_SUCCESS);
    EXPECT_EQ(fresh.remote.pfc.pfcena, 0x81);
    EXPECT_EQ(fresh.remote.numapps, 1u);
}

TEST_F(VexaDcbHost, DifferentPfcVariantsSetTwoMibsTheSecondLast) {
    port.local = SampleConfig();
    // Two different masks make the shared code send a MIB for each variant. The agent keeps the
    // last one it received, so variant 2 is what remains.
    port.local.pfc_ena_var1 = 0x01;
    port.local.pfc_ena_var2 = 0x02;
    // With the application mode set, the MIB is stored under the LOCAL_APP type, where the test
    // above, which leaves it at 0, gets LOCAL.
    port.local.app_mode = 1;
    ASSERT_EQ(vexa_program_dcb_mib(&port), VEXA_SUCCESS);
    EXPECT_EQ(Agent().localMib(), Build(port.local, 2));
    EXPECT_EQ(Agent().localMibType(), VEXA_MIB_TYPE_LOCAL_APP);
}

TEST_F(VexaDcbHost, CeeModeReadsTheFirmwaresCeeAnswer) {
    // The mode has to be set before the read, because the firmware's mode decides whether the
    // configuration comes from the CEE answer or from the MIBs.
    ASSERT_EQ(vexa_aq_set_dcb_mode(hw, VEXA_DCBX_MODE_CEE), VEXA_SUCCESS);
    std::array<uint8_t, 32> answer = {};
    answer[0] = 8;
    answer[1] = 0x21;
    answer[13] = 0x40;
    Agent().setCeeAnswer(answer);
    ASSERT_EQ(vexa_read_dcb_config(&port), VEXA_SUCCESS);
    EXPECT_EQ(port.local.dcbx_mode, VEXA_DCBX_MODE_CEE);
    EXPECT_EQ(port.local.etscfg.prio_table[0], 1);
    EXPECT_EQ(port.local.etscfg.prio_table[1], 2);
    EXPECT_EQ(port.local.pfc.pfcena, 0x40);
    // In CEE mode the answer becomes the local configuration, and the firmware's local MIB goes to
    // the desired one.
    EXPECT_EQ(port.desired.etscfg.tcbw_table[0], 100) << "the firmware's power-on local MIB";
    EXPECT_EQ(port.desired.etscfg.maxtcs, 0);
}

TEST_F(VexaDcbHost, DcbxStatusDecidesWhetherStartUpReads) {
    // The expected dcb_status contains the register's low three bits: 0xF9 gives 1. The two rows
    // that stop before reading have 0x08 set as well, so 0x7 gives 0x0F and 0x4 gives 0x0C.
    const struct {
        uint32_t reg;
        int status;
        uint8_t dcbStatus;
        bool read;
    } cases[] = {
        {0x7, VEXA_ERR_NOT_READY, 0x0F, false},
        {0x4, VEXA_SUCCESS, 0x0C, false},
        {0xF9, VEXA_SUCCESS, 0x01, true},  // only bits 2:0 are the status
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reg);
        vexa_wr32(hw, VEXA_REG_DCBX_STATUS, k.reg);
        vexa_dcb_port p = {};
        p.hw = hw;
        EXPECT_EQ(vexa_dcb_start(&p, false), k.status);
        EXPECT_EQ(p.dcb_status, k.dcbStatus);
        // The port starts zeroed and the firmware's power-on MIB gives class 0 the full 100, so
        // this value tells whether a read took place.
        EXPECT_EQ(p.local.etscfg.tcbw_table[0] == 100, k.read);
    }
    // Clearing the cached capability makes both calls refuse. It is restored before the event
    // calls below, which have to succeed.
    hw->dev_caps.common_cap.dcb = 0;
    EXPECT_EQ(vexa_dcb_start(&port, false), VEXA_ERR_NOT_SUPPORTED);
    EXPECT_EQ(vexa_lldp_mib_events(&port, true), VEXA_ERR_NOT_SUPPORTED);
    hw->dev_caps.common_cap.dcb = 1;
    // The loop left 0xF9 in the register; it is cleared so that the event calls start from status
    // 0.
    vexa_wr32(hw, VEXA_REG_DCBX_STATUS, 0);
    ASSERT_EQ(vexa_lldp_mib_events(&port, true), VEXA_SUCCESS);
    EXPECT_TRUE(Agent().mibEvents());
    EXPECT_EQ(port.dcb_status & VEXA_DCB_STATUS_NO_MIB_EVENTS, 0);
    ASSERT_EQ(vexa_lldp_mib_events(&port, false), VEXA_SUCCESS);
    EXPECT_FALSE(Agent().mibEvents());
    EXPECT_EQ(port.dcb_status & VEXA_DCB_STATUS_NO_MIB_EVENTS, VEXA_DCB_STATUS_NO_MIB_EVENTS);
}

TEST_F(VexaDcbHost, AgentStopsAndStartsAgain) {
    uint8_t mib[VEXA_LLDPDU_MAX];
    uint16_t local = 0, remote = 0;
    ASSERT_EQ(vexa_aq_stop_lldp(hw, true, true), VEXA_SUCCESS);
    EXPECT_FALSE(Agent().running());
    EXPECT_TRUE(Agent().persistent());
    // A stopped agent answers with an error of its own, so the failure is a refused command whose
    // firmware code can be read from the queue.
    EXPECT_EQ(vexa_aq_read_lldp_mib(hw, VEXA_MIB_TYPE_LOCAL, 0, mib, sizeof(mib), &local, &remote), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(hw->adminq.last_fw_status, 1u);
    ASSERT_EQ(vexa_aq_start_lldp(hw, false), VEXA_SUCCESS);
    EXPECT_TRUE(Agent().running());
    EXPECT_FALSE(Agent().persistent());
    ASSERT_EQ(vexa_aq_read_lldp_mib(hw, VEXA_MIB_TYPE_LOCAL, 0, mib, sizeof(mib), &local, &remote), VEXA_SUCCESS);
    // The read returns the Ethernet header as well, which the agent's stored MIB does not contain.
    EXPECT_EQ(local, VEXA_LLDP_ETH_HEADER + Agent().localMib().size());
    EXPECT_EQ(remote, 0);
    // Bytes 12 and 13 of the frame are the ethertype, 0x88CC for LLDP.
    EXPECT_EQ(mib[12], 0x88);
    EXPECT_EQ(mib[13], 0xCC);
    // A null buffer with a length is refused as a bad parameter, unlike the firmware refusal
    // above.
    EXPECT_EQ(vexa_aq_read_lldp_mib(hw, VEXA_MIB_TYPE_LOCAL, 0, nullptr, 10, &local, &remote), VEXA_ERR_PARAM);

    bool running = true;
    ASSERT_EQ(vexa_aq_dcbx_agent(hw, false, &running), VEXA_SUCCESS);
    EXPECT_FALSE(running);
    EXPECT_FALSE(Agent().dcbxRunning());
    ASSERT_EQ(vexa_aq_dcbx_agent(hw, true, &running), VEXA_SUCCESS);
    EXPECT_TRUE(running);
}

TEST_F(VexaDcbHost, DcbModeBitmapAndParameters) {
    uint8_t mode = 0;
    ASSERT_EQ(vexa_aq_query_dcb_mode(hw, &mode), VEXA_SUCCESS);
    EXPECT_EQ(mode, VEXA_DCBX_MODE_IEEE);
    EXPECT_EQ(vexa_aq_set_dcb_mode(hw, VEXA_DCBX_MODE_CEE), VEXA_SUCCESS);
    // The two refusals differ: mode 0 is reported as not supported and 3 as a bad parameter.
    // Neither changes the CEE mode set just before, which the checks below confirm.
    EXPECT_EQ(vexa_aq_set_dcb_mode(hw, 0), VEXA_ERR_NOT_SUPPORTED) << "the firmware keeps its mode";
    EXPECT_EQ(vexa_aq_set_dcb_mode(hw, 3), VEXA_ERR_PARAM);
    EXPECT_EQ(Agent().dcbMode(), VEXA_DCBX_MODE_CEE);
    ASSERT_EQ(vexa_aq_query_dcb_mode(hw, &mode), VEXA_SUCCESS);
    EXPECT_EQ(mode, VEXA_DCBX_MODE_CEE);

    uint8_t bitmap = 0;
    // With the flag false the 0x0F is not applied, and the call returns the bitmap in force.
    ASSERT_EQ(vexa_aq_set_tc_bitmap(hw, 0x0F, false, &bitmap), VEXA_SUCCESS);
    EXPECT_EQ(bitmap, 0x01) << "a query leaves the bitmap";
    ASSERT_EQ(vexa_aq_set_tc_bitmap(hw, 0x0F, true, &bitmap), VEXA_SUCCESS);
    EXPECT_EQ(bitmap, 0x0F);
    ASSERT_EQ(vexa_aq_set_dcb_params(hw, true), VEXA_SUCCESS);
    EXPECT_TRUE(Agent().dcbEnabled());
    ASSERT_EQ(vexa_aq_set_dcb_params(hw, false), VEXA_SUCCESS);
    EXPECT_FALSE(Agent().dcbEnabled());
}

TEST_F(VexaDcbHost, TlvsAddedReplacedAndDeleted) {
    // Kept for comparison, because a delete and a refused add must both lead back to exactly these
    // bytes.
    const std::vector<uint8_t> start = Agent().localMib();
    // After a zero byte comes one entry of three bytes. The first has the priority in its top
    // three bits and the selector in its low three: 0x61 is priority 3 with selector 1, for
    // protocol 0x8906.
    std::vector<uint8_t> app = OrgTlv(0x0080C2, 12, {0, 0x61, 0x89, 0x06});
    uint16_t length = 0;
    ASSERT_EQ(vexa_aq_lldp_tlv_add_delete(hw, 0, true, app.data(), (uint16_t)app.size(), (uint16_t)app.size(), &length),
              VEXA_SUCCESS)
        << "firmware code " << hw->adminq.last_fw_status;
    EXPECT_EQ(length, start.size() + app.size());
    // A replacement is sent as the old TLV followed directly by the new one, here 10 and 13 bytes.
    // The call needs both lengths to find where the second begins.
    std::vector<uint8_t> both = app;
    const std::vector<uint8_t> replacement = OrgTlv(0x0080C2, 12, {0, 0x41, 0x89, 0x14, 0x83, 0x0C, 0xBC});
    both.insert(both.end(), replacement.begin(), replacement.end());
    ASSERT_EQ(vexa_aq_replace_lldp_tlv(hw, 0, both.data(), (uint16_t)both.size(), (uint16_t)app.size(),
                                       (uint16_t)replacement.size(), (uint16_t)both.size(), &length),
              VEXA_SUCCESS);
    EXPECT_EQ(length, start.size() + replacement.size());
    vexa_dcbx_cfg c = {};
    ASSERT_EQ(vexa_read_dcb_mib(hw, VEXA_MIB_TYPE_LOCAL, 0, &c), VEXA_SUCCESS);
    ASSERT_EQ(c.numapps, 2u);
    // The second entry, 0x83 0x0C 0xBC, is priority 4, selector 3 and protocol 0x0CBC, which is
    // 3260.
    EXPECT_EQ(c.app[1].prot_id, 3260);
    EXPECT_EQ(c.app[1].priority, 4);
    // The delete sends the original TLV although its replacement is now in the MIB, and it still
    // succeeds: the stored TLV need not match it byte for byte.
    ASSERT_EQ(
        vexa_aq_lldp_tlv_add_delete(hw, 0, false, app.data(), (uint16_t)app.size(), (uint16_t)app.size(), &length),
        VEXA_SUCCESS);
    EXPECT_EQ(Agent().localMib(), start);
    EXPECT_EQ(
        vexa_aq_lldp_tlv_add_delete(hw, 0, false, app.data(), (uint16_t)app.size(), (uint16_t)app.size(), &length),
        VEXA_ERR_AQ_ERROR)
        << "nothing left to delete";
    EXPECT_EQ(hw->adminq.last_fw_status, VEXA_AQ_RC_ENOENT);
    // A zero TLV length, here and for the new TLV in the replacement below, is refused as a bad
    // parameter and not as a failed command.
    EXPECT_EQ(vexa_aq_lldp_tlv_add_delete(hw, 0, true, app.data(), (uint16_t)app.size(), 0, &length), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_replace_lldp_tlv(hw, 0, both.data(), (uint16_t)both.size(), 1, 0, 1, &length), VEXA_ERR_PARAM);
    // A TLV whose header claims more than was sent is refused and the MIB kept.
    std::vector<uint8_t> bad = OrgTlv(0x0080C2, 12, {0, 0x61, 0x89, 0x06}, 20);
    EXPECT_EQ(vexa_aq_lldp_tlv_add_delete(hw, 0, true, bad.data(), (uint16_t)bad.size(), (uint16_t)bad.size(), &length),
              VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(Agent().localMib(), start);
}

TEST_F(VexaDcbHost, MibChangeEventsUpdateTheirConfiguration) {
    port.local = SampleConfig();
    port.local.dcbx_mode = VEXA_DCBX_MODE_IEEE;
    std::vector<uint8_t> mib = WithHeader(Build(SampleConfig(2), 0));
    vexa_cq_event event = {};
    // The event only borrows the buffer, so mib, and later cee, must stay alive until the event
    // has been handled.
    event.msg_buf = mib.data();
    event.msg_len = (uint16_t)mib.size();
    // Byte 16 of the descriptor tells what the message is. With 0x81 it is a partner's MIB and
    // goes to the remote configuration; the values set further down select other paths.
    vexa_desc_put8(&event.desc, 16, 0x81);
    ASSERT_EQ(vexa_dcb_mib_change_event(&port, &event), VEXA_SUCCESS);
    EXPECT_EQ(port.remote.numapps, 2u);
    EXPECT_EQ(port.remote.dcbx_mode, VEXA_DCBX_MODE_IEEE);

    uint8_t cee[32] = {};
    cee[0] = 2;
    event.msg_buf = cee;
    event.msg_len = sizeof(cee);
    // With 0x40 the buffer holds a 32-byte CEE answer in place of a MIB.
    vexa_desc_put8(&event.desc, 16, 0x40);
    ASSERT_EQ(vexa_dcb_mib_change_event(&port, &event), VEXA_SUCCESS);
    // The old local configuration has to be copied before the answer overwrites it; the three
    // applications and the IEEE mode seen here are those of the sample.
    EXPECT_EQ(port.desired.numapps, 3u) << "the local configuration kept as the desired one";
    EXPECT_EQ(port.desired.dcbx_mode, VEXA_DCBX_MODE_IEEE);
    EXPECT_EQ(port.local.dcbx_mode, VEXA_DCBX_MODE_CEE);
    EXPECT_EQ(port.local.etscfg.maxtcs, 2);

    event.msg_len = 31;  // short of a CEE answer
    // A message one byte short must be refused before anything is written, so the whole structure
    // is compared with this copy.
    const vexa_dcbx_cfg before = port.local;
    EXPECT_EQ(vexa_dcb_mib_change_event(&port, &event), VEXA_ERR_INVAL_SIZE);
    EXPECT_EQ(0, memcmp(&before, &port.local, sizeof(before)));
    // Type 0xC0 is accepted and ignored: the length is still 31, yet the call succeeds and the
    // local configuration stays as it was.
    vexa_desc_put8(&event.desc, 16, 0xC0);
    EXPECT_EQ(vexa_dcb_mib_change_event(&port, &event), VEXA_SUCCESS);
    EXPECT_EQ(0, memcmp(&before, &port.local, sizeof(before)));
}

}  // namespace
