// PHY abilities, configuration, link information and the decoding built on them, on a
// scripted firmware.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/parvox_aci_phy.h"
#include "test_parvox_aci_firmware.h"

namespace parvoxtest {
namespace {

using AciPhy = ParvoxAciTest;

// Scripts the firmware's answers to the PHY ability, link information and configuration commands
// and checks what the shared code decodes, stores in hw and sends. PhyCaps and LinkInfo build
// handlers that fill a reply buffer byte by byte; a test installs them in fw.handlers under the
// opcode, makes the call and reads the sent command back from fw.log. PHY types are bit masks over
// a low and a high 64-bit word, written here with Bit. Since hw keeps its state within a test, the
// order of the steps in a test matters.
constexpr uint64_t Bit(uint32_t n) { return 1ull << n; }

// The abilities the scripted PHY reports, by report mode.
struct Abilities {
    uint64_t low = 0;
    uint64_t high = 0;
    uint8_t caps = 0;
    // With 0 the identification takes the report without media (mode 0) instead of the media
    // report (mode 2); IdentifyPhyAndModule covers both.
    uint8_t compliance = 1;
    uint8_t moduleType1 = 0;
    uint32_t phyId = 0;
};

// Builds a handler that chooses its answer by the report mode in the command. The map is captured
// by value, so the handler does not depend on the argument's lifetime. A mode missing from the map
// gets default Abilities: no PHY types, but compliance 1.
AciFirmware::Handler PhyCaps(std::map<uint8_t, Abilities> byMode) {
    return [byMode](AciCommand& c) {
        // Bit 0 of this parameter is a separate flag, set by the call's bool argument, and is
        // masked off: 7 is looked up as mode 6.
        const uint8_t mode = (uint8_t)(parvox_desc_get16(&c.sent, 18) & 0xFE);
        auto it = byMode.find(mode);
        const Abilities a = it != byMode.end() ? it->second : Abilities{};
        c.data.assign(560, 0);
        // Each 64-bit mask goes out as two 32-bit words with the lower half first, so bit 33 would
        // be bit 1 of the second word.
        Put32(c.data, 0, (uint32_t)a.low);
        Put32(c.data, 4, (uint32_t)(a.low >> 32));
        Put32(c.data, 8, (uint32_t)a.high);
        Put32(c.data, 12, (uint32_t)(a.high >> 32));
        c.data[16] = a.caps;
        Put32(c.data, 22, a.phyId);
        Put16(c.data, 26, 0x0A0B);
        c.data[35] = a.compliance;
        c.data[38] = a.moduleType1;
        // Read back as eee_entry_delay in AbilitiesQueryModesAndWhatIsKept, which pins the offset
        // of that field.
        Put16(c.data, 42, 0x1234);
    };
}

// A link information answer.
AciFirmware::Handler LinkInfo(uint8_t linkInfo, uint8_t anInfo, uint16_t speedCode, uint8_t extInfo = 0,
                              uint64_t low = 0) {
    // The arguments are copied into the handler, so it can answer any number of queries after
    // LinkInfo has returned. In linkInfo bit 0x01 is link up and bit 0x40 is media present, so
    // 0x41 is both and 0x40 is a module without link.
    return [=](AciCommand& c) {
        c.data.assign(56, 0);
        c.data[2] = linkInfo;
        c.data[3] = anInfo;
        c.data[4] = extInfo;
        Put16(c.data, 6, 9728);
        // The low three bits are the FEC part and the rest the pacing: 0x2B & 7 is 3 and 0x2B >> 3
        // is 5.
        c.data[8] = 0x2B;  // FEC 3, pacing 5
        Put16(c.data, 10, speedCode);
        Put32(c.data, 16, (uint32_t)low);
        Put32(c.data, 20, (uint32_t)(low >> 32));
    };
}

TEST_F(AciPhy, SpeedGroupsBothWays) {
    uint64_t low = 0;
    uint64_t high = 0;
    // One speed expands to its whole group of PHY types: 0x7C is bits 2 to 6 of the low word,
    // joined by bit 58 of the high word.
    parvox_phy_types_of_speeds(0x0020, &low, &high);
    EXPECT_EQ(low, 0x7Cu);
    EXPECT_EQ(high, Bit(58));
    struct Case {
        uint64_t low;
        uint64_t high;
        uint32_t speeds;
    };
    // Speeds of several types are combined: bit 7 gives 0x0400 and bit 10 gives 0x0800, together
    // 0x0C00. Types without a speed in the table add nothing, as the last case shows.
    const Case cases[] = {{Bit(12), 0, 0x0080},          {Bit(2) | Bit(0), 0, 0x0028}, {0, Bit(1), 0x0002},
                          {Bit(7) | Bit(10), 0, 0x0C00}, {Bit(19), Bit(61), 0x4080},   {Bit(30), Bit(3), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(parvox_speeds_of_phy_types(c.low, c.high), c.speeds) << std::hex << c.low << " " << c.high;
    }
    // A code is matched as a whole and not as a mask: 3 is 1 and 2 together, yet it gives 0 and
    // not 0x0A. The unassigned code 64 gives 0 too.
    const std::pair<uint16_t, uint32_t> codes[] = {{1, 0x2},   {2, 0x8},      {4, 0x20}, {8, 0x400}, {16, 0x800},
                                                   {32, 0x80}, {128, 0x4000}, {64, 0},   {3, 0}};
    for (const auto& [code, speed] : codes) {
        EXPECT_EQ(parvox_link_speed_of_code(code), speed) << code;
    }
}

TEST_F(AciPhy, AbilitiesQueryModesAndWhatIsKept) {
    fw.handlers[0x0600] = PhyCaps({{2, {Bit(12), Bit(1), 0, 1, 0x10, 0}}, {6, {Bit(3), 0, 0, 1, 0x20, 0}}});
    parvox_aci_get_phy_caps_data caps = {};
    // These modes must be turned down before anything is sent; the empty log after the loop and
    // the null buffer check proves it.
    for (uint8_t refused : {1, 0x10, 0x20, 0x80, 3}) {
        EXPECT_EQ(parvox_aci_get_phy_caps(&hw, false, refused, &caps), PARVOX_ERR_PARAM) << (int)refused;
    }
    EXPECT_EQ(parvox_aci_get_phy_caps(&hw, false, 2, nullptr), PARVOX_ERR_PARAM);
    EXPECT_TRUE(fw.log.empty());

    ASSERT_EQ(parvox_aci_get_phy_caps(&hw, true, 6, &caps), PARVOX_SUCCESS);  // an odd mode is still sent
    // Mode 6 with the flag bit from the true argument makes 7.
    EXPECT_EQ(parvox_desc_get16(&fw.log.back().sent, 18), 7);
    EXPECT_EQ(hw.aci_link.media_phy_type_low, 0u);  // kept only for the media report
    ASSERT_EQ(parvox_aci_get_phy_caps(&hw, false, 2, &caps), PARVOX_SUCCESS);
    EXPECT_EQ(hw.aci_link.media_phy_type_low, Bit(12));
    EXPECT_EQ(hw.aci_link.media_phy_type_high, Bit(1));
    EXPECT_EQ(hw.aci_link.media_module_type[1], 0x10);
    // EXPECT_EQ takes its arguments by reference, and a reference cannot be bound to a packed
    // field.
    const uint16_t delay = caps.eee_entry_delay;  // a packed field: copied first
    EXPECT_EQ(delay, 0x1234);
    EXPECT_EQ(fw.log.back().sent.datalen, 560);
}

TEST_F(AciPhy, SetConfigurationSizeAndInvalidBit) {
    for (uint8_t eee : {0, 1}) {
        SCOPED_TRACE((int)eee);
        // The firmware's EEE capability decides the length of the buffer: 26 bytes with it, 24
        // without.
        hw.func_caps.common_cap.eee_support = eee;
        parvox_aci_set_phy_cfg_data cfg = {};
        cfg.caps = 0x1D;
        cfg.eee_entry_delay = 0x5678;
        ASSERT_EQ(parvox_aci_set_phy_cfg(&hw, &cfg), PARVOX_SUCCESS);
        const AciCommand& sent = fw.log.back();
        EXPECT_EQ(sent.sent.datalen, eee ? 26 : 24);
        // 0x1D without 0x10 is 0x0D. The same cleaned value must end up in curr_user_phy_cfg, so
        // the record matches what was sent.
        EXPECT_EQ(sent.window[16], 0x0D);  // bit 0x10 cleared
        EXPECT_NE(sent.sent.flags & PARVOX_ACI_FLAG_RD, 0);
        EXPECT_EQ(hw.aci_link.curr_user_phy_cfg.caps, 0x0D);
    }
    // For the special device the call succeeds without sending. The log is emptied first because
    // the loop above has filled it, and a null configuration is still refused.
    hw.mac.special_device = 1;
    fw.log.clear();
    parvox_aci_set_phy_cfg_data cfg = {};
    EXPECT_EQ(parvox_aci_set_phy_cfg(&hw, &cfg), PARVOX_SUCCESS);
    EXPECT_TRUE(fw.log.empty());
    EXPECT_EQ(parvox_aci_set_phy_cfg(&hw, nullptr), PARVOX_ERR_PARAM);
}

TEST_F(AciPhy, LinkInformationDecoding) {
    struct Case {
        uint8_t anInfo;
        uint32_t mode;
    };
    // Bits 0x20 and 0x40 are the transmit and receive pause results, and both together mean full.
    // 0x61 shows that bit 0x01 has no influence on the mode.
    const Case cases[] = {{0x00, PARVOX_FC_NONE},
                          {0x20, PARVOX_FC_TX_PAUSE},
                          {0x40, PARVOX_FC_RX_PAUSE},
                          {0x60, PARVOX_FC_FULL},
                          {0x61, PARVOX_FC_FULL}};
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.anInfo);
        fw.handlers[0x0607] = LinkInfo(0x41, c.anInfo, 32, 0, Bit(12));
        parvox_link_status link = {};
        // Set again on each pass, so the false expected below can only come from this query.
        hw.aci_link.get_link_info = true;
        ASSERT_EQ(parvox_aci_get_link_info(&hw, true, &link), PARVOX_SUCCESS);
        EXPECT_EQ(hw.fc.current_mode, c.mode);
        EXPECT_EQ(link.link_info, 0x41);
        EXPECT_EQ(link.link_speed, 32);
        EXPECT_EQ(link.max_frame_size, 9728);
        EXPECT_EQ(link.fec_info, 3);
        EXPECT_EQ(link.pacing, 5);
        EXPECT_EQ(link.phy_type_low, Bit(12));
        EXPECT_EQ(link.lse_ena, 1);
        EXPECT_FALSE(hw.aci_link.get_link_info);
        // The true second argument appears as 0x03 in byte 18; the overtemperature check sends
        // 0x00 there.
        EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 18), 0x03);
    }
    // A failed query leaves the record as it was.
    const parvox_link_status before = hw.aci_link.link_info;
    fw.handlers[0x0607] = [](AciCommand& c) { c.reply.retval = 5; };
    EXPECT_EQ(parvox_aci_get_link_info(&hw, false, nullptr), PARVOX_ERR_ACI_ERROR);
    // The whole record is compared, so a single field changed by the failed query would show.
    EXPECT_EQ(memcmp(&before, &hw.aci_link.link_info, sizeof(before)), 0);

    // The special device reports a fixed 1000BASE-T link without asking.
    fw.log.clear();
    hw.mac.special_device = 1;
    ASSERT_EQ(parvox_aci_get_link_info(&hw, false, nullptr), PARVOX_SUCCESS);
    EXPECT_EQ(hw.aci_link.link_info.phy_type_low, Bit(2));
    EXPECT_EQ(hw.aci_link.link_info.an_info, 0x80);
    EXPECT_TRUE(fw.log.empty());
}

// Media type from the link's PHY type (reduced to one bit when media is there without link).
TEST_F(AciPhy, MediaDecoding) {
    struct Case {
        const char* name;
        uint8_t linkInfo;
        uint64_t linkLow;
        uint64_t mediaLow;
        uint64_t mediaHigh;
        // Matters only for the 1G SGMII type: with bit 0x02 it is direct attach, with 0x10 it
        // stays unknown.
        uint8_t moduleType1;
        bool mediaNode;
        uint32_t media;
    };
    // With link up (0x41) the type comes from the link answer, where two bits are ambiguous and
    // give unknown. With media but no link (0x40) the media report is used and reduced to one bit
    // first: Bit(3) | Bit(14) keeps 14, which is fiber as in the SR case.
    const Case cases[] = {
        {"10GBASE-T link", 0x41, Bit(12), 0, 0, 0, false, PARVOX_MEDIA_COPPER},
        {"SR link", 0x41, Bit(14), 0, 0, 0, false, PARVOX_MEDIA_FIBER},
        {"KR link", 0x41, Bit(16), 0, 0, 0, false, PARVOX_MEDIA_BACKPLANE},
        {"direct attach", 0x41, Bit(13), 0, 0, 0, false, PARVOX_MEDIA_DA},
        {"1G SGMII with a DA module", 0x41, Bit(6), 0, 0, 2, false, PARVOX_MEDIA_DA},
        {"1G SGMII without", 0x41, Bit(6), 0, 0, 0x10, false, PARVOX_MEDIA_UNKNOWN},
        {"two bits", 0x41, Bit(12) | Bit(14), 0, 0, 0, false, PARVOX_MEDIA_UNKNOWN},
        {"C2C with the media node", 0x41, Bit(29), 0, 0, 0, true, PARVOX_MEDIA_BACKPLANE},
        {"C2C without", 0x41, Bit(29), 0, 0, 0, false, PARVOX_MEDIA_AUI},
        {"media, no link: highest low bit", 0x40, 0, Bit(3) | Bit(14), 0, 0, false, PARVOX_MEDIA_FIBER},
        {"media, no link: high bit 1 only", 0x40, 0, Bit(12), Bit(1), 0, false, PARVOX_MEDIA_COPPER},
        {"no media, no link", 0x00, 0, Bit(12), 0, 0, false, PARVOX_MEDIA_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw.handlers[0x0607] = LinkInfo(c.linkInfo, 0, 0, 0, c.linkLow);
        Abilities media{c.mediaLow, c.mediaHigh, 0, 1, c.moduleType1, 0};
        fw.handlers[0x0600] = PhyCaps({{2, media}});
        const bool node = c.mediaNode;
        // The node query is answered by its return value alone: 0 means the node is there, 2 that
        // it is not. That turns the same C2C type from backplane into AUI.
        fw.handlers[0x06E0] = [node](AciCommand& cmd) {
            EXPECT_EQ(cmd.sent.params[2], 0x26);
            cmd.reply.retval = node ? 0 : 2;
        };
        EXPECT_EQ(parvox_get_media_type_Tqk(&hw), c.media);
        EXPECT_EQ(hw.phy.media_type, c.media);
    }
    fw.handlers[0x0607] = [](AciCommand& c) { c.reply.retval = 5; };
    // A marker that makes a store on the failing path visible.
    hw.phy.media_type = 77;
    EXPECT_EQ(parvox_get_media_type_Tqk(&hw), PARVOX_MEDIA_UNKNOWN);
    EXPECT_EQ(hw.phy.media_type, 77u);  // not stored when the link could not be read
}

TEST_F(AciPhy, IdentifyPhyAndModule) {
    // Without compliance enforcement the abilities without media decide.
    fw.handlers[0x0600] = PhyCaps({{2, {Bit(12), 0, 0, 0, 0, 1}}, {0, {Bit(2) | Bit(10), 0, 0, 0, 0, 0x12345678}}});
    ASSERT_EQ(parvox_identify_phy_Tqk(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.phy.type, PARVOX_PHY_FW);
    // 0x0820 is 0x0020 from bit 2 and 0x0800 from bit 10 of the mode 0 report. Had the media
    // report been used, bit 12 would have given 0x0080.
    EXPECT_EQ(hw.phy.speeds_supported, 0x0820u);
    EXPECT_EQ(hw.phy.autoneg_advertised, 0x0820u);
    EXPECT_EQ(hw.phy.id, 0x12345678u);
    // This speed is not among those the next report supports (0x0080), so its survival shows that
    // a nonzero choice is neither replaced nor trimmed.
    hw.phy.autoneg_advertised = 0x20;
    fw.handlers[0x0600] = PhyCaps({{2, {Bit(12), 0, 0, 1, 0, 1}}});
    ASSERT_EQ(parvox_identify_phy_Tqk(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.phy.speeds_supported, 0x0080u);
    EXPECT_EQ(hw.phy.autoneg_advertised, 0x20u);  // kept when set

    struct Module {
        uint8_t linkInfo;
        uint8_t type1;
        int status;
        uint32_t sfp;
    };
    // A module with no known type bit is a success with type 0xFFFF. Without media the status is
    // -20 and the type 0xFFFE, even though the type byte there says 0x01.
    const Module modules[] = {{0x40, 0x01, 0, 0},  {0x40, 0x10, 0, 1},      {0x40, 0x40, 0, 2},
                              {0x40, 0x80, 0, 15}, {0x40, 0x00, 0, 0xFFFF}, {0x00, 0x01, -20, 0xFFFE}};
    for (const Module& m : modules) {
        SCOPED_TRACE((int)m.type1);
        // Reset on each pass, so a type left by the previous module cannot satisfy the check.
        hw.phy.sfp_type = PARVOX_SFP_TYPE_UNKNOWN;
        fw.handlers[0x0607] = LinkInfo(m.linkInfo, 0, 0);
        fw.handlers[0x0600] = PhyCaps({{2, {0, 0, 0, 1, m.type1, 0}}});
        EXPECT_EQ(parvox_identify_module_Tqk(&hw), m.status);
        EXPECT_EQ(hw.phy.sfp_type, m.sfp);
    }
}

TEST_F(AciPhy, CheckLinkWaitsOnTheVirtualClock) {
    hw.mac.max_link_up_time = 90;
    int answers = 0;
    // The first three answers are link down and the fourth is link up, so the call waits three
    // times, 100 ms each on the virtual clock. The counter is captured by reference and must
    // outlive the handler.
    fw.handlers[0x0607] = [&answers](AciCommand& c) { LinkInfo(++answers >= 4 ? 0x01 : 0x00, 0, 32)(c); };
    uint32_t speed = 0;
    bool up = false;
    const uint64_t start = VirtualUs();
    ASSERT_EQ(parvox_check_link_Tqk(&hw, &speed, &up, true), PARVOX_SUCCESS);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, PARVOX_LINK_SPEED_10GB_FULL);
    EXPECT_EQ((VirtualUs() - start) / 100000, 3u);

    // A link that stays down uses up the wait and still returns success. The speed must be 0
    // although the answer carries speed code 32.
    fw.handlers[0x0607] = LinkInfo(0x00, 0, 32);
    ASSERT_EQ(parvox_check_link_Tqk(&hw, &speed, &up, true), PARVOX_SUCCESS);
    EXPECT_FALSE(up);
    EXPECT_EQ(speed, 0u);
    ASSERT_EQ(parvox_check_link_Tqk(&hw, &speed, &up, false), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_check_link_Tqk(&hw, nullptr, &up, false), PARVOX_ERR_PARAM);
}

// Configuration changes: sent only when they change the active caps, with the update bits.
TEST_F(AciPhy, ConfigurationChanges) {
    // Mode 4 is the active configuration with caps 0x03, mode 2 the media report with caps 0x01.
    // The answers stay the same whatever is sent, so each case starts from the same active caps.
    fw.handlers[0x0600] = PhyCaps({{4, {Bit(12) | Bit(2), 0, 0x03, 1, 0, 0}}, {2, {Bit(12) | Bit(2), 0, 0x01, 1}}});
    struct Case {
        const char* name;
        int (*run)(parvox_hw*);
        bool sends;
        uint8_t caps;
    };
    const Case cases[] = {
        {"power on: already on", [](parvox_hw* h) { return parvox_set_phy_power_Tqk(h, true); }, false, 0},
        {"power off", [](parvox_hw* h) { return parvox_set_phy_power_Tqk(h, false); }, true, 0x2F},
        {"fc full: as active",
         [](parvox_hw* h) {
             // Full means both pause bits, 0x03, which the active caps already have, so nothing is
             // sent.
             h->fc.requested_mode = PARVOX_FC_FULL;
             return parvox_setup_fc_Tqk(h);
         },
         false, 0},
        {"fc rx pause",
         [](parvox_hw* h) {
             // Only pause bit 0x02 remains of 0x03. That is a change, so it is sent with 0x20
             // added: 0x22.
             h->fc.requested_mode = PARVOX_FC_RX_PAUSE;
             return parvox_setup_fc_Tqk(h);
         },
         true, 0x22},
        {"fc default from media",
         [](parvox_hw* h) {
             // This mode takes the pause bits from the media report: 0x01, sent as 0x21.
             h->fc.requested_mode = 4;
             return parvox_setup_fc_Tqk(h);
         },
         true, 0x21},
        {"eee on",
         [](parvox_hw* h) {
             // The speeds end up in eee_cap of the stored configuration, which is read after the
             // loop. A sending case placed after this one would overwrite it.
             h->phy.eee_speeds_advertised = 0x0C80;
             return parvox_setup_eee_Tqk(h, true);
         },
         true, 0x2B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw.log.clear();
        ASSERT_EQ(c.run(&hw), PARVOX_SUCCESS);
        // Ability queries are logged too, so a configuration counts as sent only if opcode 0x0601
        // is the last command.
        const bool sent = !fw.log.empty() && fw.log.back().sent.opcode == 0x0601;
        EXPECT_EQ(sent, c.sends);
        if (sent) {
            EXPECT_EQ(fw.log.back().window[16], c.caps);
        }
    }
    const uint16_t eee = hw.aci_link.curr_user_phy_cfg.eee_cap;  // a packed field: copied first
    EXPECT_EQ(eee, 0x1804);                                      // 10, 5 and 2.5 Gb/s
}

TEST_F(AciPhy, OvertemperatureAndSmallCommands) {
    // The last argument sets bit 0x01 of the extended information, which alone turns the result
    // into the overtemperature error; the link is up in both answers.
    fw.handlers[0x0607] = LinkInfo(0x01, 0, 32, 0x01);
    EXPECT_EQ(parvox_check_overtemp_Tqk(&hw), PARVOX_ERR_OVERTEMP);
    EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 18), 0x00);
    fw.handlers[0x0607] = LinkInfo(0x01, 0, 32, 0x00);
    EXPECT_EQ(parvox_check_overtemp_Tqk(&hw), PARVOX_SUCCESS);

    // The function number must appear in byte 16 of the reset command.
    hw.bus.func = 1;
    EXPECT_EQ(parvox_reset_phy_Tqk(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(fw.log.back().sent.opcode, 0x0622);
    EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 16), 1);
    EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 19), 0x22);

    fw.handlers[0x0623] = [](AciCommand& c) { parvox_desc_set8(&c.reply, 19, 0x10); };
    // Both outputs start as the opposite of what is expected, so each must really be written.
    bool a = true;
    bool b = false;
    ASSERT_EQ(parvox_aci_get_phy_interface_status(&hw, &a, &b), PARVOX_SUCCESS);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(parvox_aci_get_phy_interface_status(&hw, nullptr, &b), PARVOX_ERR_PARAM);
}

}  // namespace
}  // namespace parvoxtest
