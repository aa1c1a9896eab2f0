// Port, MDIO, sideband, LLDP and PHY helper commands of the shared code: the request fields
// the firmware receives and how its answers are checked and parsed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/vexa_controlq.h"
#include "shared/vexa_lan_queue.h"
#include "shared/vexa_lldp.h"
#include "shared/vexa_mdio.h"
#include "shared/vexa_port.h"
#include "shared/vexa_sideband.h"
#include "test_vexa_shared_fixture.h"

using vexatest::VexaSharedTest;

namespace {
// The reference points into the recorded list, so the list must not be empty, and a test that
// still needs an earlier descriptor after sending more commands takes a copy instead.
const vexa_aq_desc& Last(const vexatest::FakeDevice& device) { return device.commands.back(); }
}  // namespace

// The fake firmware acts as a small register store, so the value read back is the one that
// travelled in the write descriptor. The write uses one address form and the read the other, and
// both must reach the same register.
TEST_F(VexaSharedTest, MdioWriteThenReadCarriesAddressFormAndValue) {
    std::map<uint32_t, uint16_t> phy;
    device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>&) {
        // Masking byte 0x16 with 0x1F drops the address-form bits, so both forms give the same
        // key. PHY address 31 and register 0xF404 become 0x1FF404.
        const uint32_t key = (uint32_t)(vexa_desc_get8(&d, 0x16) & 0x1F) << 16 | vexa_desc_get16(&d, 0x18);
        if (d.opcode == VEXA_AQC_WRITE_MDIO)
            phy[key] = vexa_desc_get16(&d, 0x1A);
        if (d.opcode == VEXA_AQC_READ_MDIO)
            vexa_desc_put16(&d, 0x1A, phy[key]);
    };
    // The low six bytes go out lowest first, giving 1 to 6 at 0x10 to 0x15. If all eight bytes
    // were copied, 0xBB would land on byte 0x16, where the PHY address belongs.
    const uint64_t topo = 0xAABB060504030201ull;  // only the low 48 bits travel
    ASSERT_EQ(vexa_aq_write_mdio(&hw, topo, 31, true, 0xF404, 0xBEEF), VEXA_SUCCESS);
    const vexa_aq_desc& w = Last(device);
    EXPECT_EQ(w.opcode, VEXA_AQC_WRITE_MDIO);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(vexa_desc_get8(&w, 0x10 + i), i + 1) << i;
    // The form flag shares the byte with the five-bit PHY address: true adds 0x40, giving 0x5F,
    // and false adds 0x20, giving 0x3F.
    EXPECT_EQ(vexa_desc_get8(&w, 0x16), 31 | 0x40);
    EXPECT_EQ(vexa_desc_get16(&w, 0x1A), 0xBEEF);

    uint16_t value = 0;
    ASSERT_EQ(vexa_aq_read_mdio(&hw, topo, 31, false, 0xF404, &value), VEXA_SUCCESS);
    EXPECT_EQ(vexa_desc_get8(&Last(device), 0x16), 31 | 0x20);  // clause-22 form
    EXPECT_EQ(value, 0xBEEF);

    // Refusals send nothing.
    const size_t sent = device.commands.size();
    // Address 32 does not fit in five bits. Its value, 0x20, is the very bit that marks the
    // clause-22 form, so it has to be refused rather than merged into the byte.
    EXPECT_EQ(vexa_aq_read_mdio(&hw, topo, 32, false, 0, &value), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_write_mdio(&hw, topo, 32, false, 0, 0), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_read_mdio(&hw, topo, 1, false, 0, nullptr), VEXA_ERR_PARAM);
    EXPECT_EQ(device.commands.size(), sent);

    // A failed read leaves the caller's value alone.
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) {
        // The answer carries both an error status and a value. Finding 0x1234 in the caller's
        // variable would mean the value was copied before the status was checked.
        d.retval = 5;
        vexa_desc_put16(&d, 0x1A, 0x1234);
    };
    value = 7;
    EXPECT_EQ(vexa_aq_read_mdio(&hw, topo, 1, false, 0, &value), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(value, 7);
}

// Port options: answer parsing, index checks and the entry masks.
TEST_F(VexaSharedTest, PortOptionsAreParsedAndChecked) {
    // In the active and pending bytes, bit 7 says the index is valid and the low four bits hold
    // the index. 0x83 is a valid index 3, which is out of range for a count of 3, while 0x0F has
    // bit 7 clear and passes with any count.
    struct Case {
        const char* name;
        uint8_t count, active, pending;
        int expected;
    } cases[] = {
        {"active and pending inside", 3, 0x81, 0x82, VEXA_SUCCESS},
        {"indexes not valid are not checked", 2, 0x0F, 0x0E, VEXA_SUCCESS},
        {"active index equal to the count", 3, 0x83, 0x00, VEXA_ERR_OUT_OF_RANGE},
        {"pending index past the count", 1, 0x80, 0x85, VEXA_ERR_OUT_OF_RANGE},
        {"count field's high bits ignored", 0xF2, 0x81, 0, VEXA_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.commands.clear();
        // The lambda captures the current case by reference, so it is installed again on each
        // pass.
        device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>& data) {
            // Every byte of the 15 entries gets a high nibble of 0xF and a low nibble taken from
            // its offset. That makes a masked byte easy to tell from an untouched one: byte 8
            // starts as 0xF8 and must come back as 8, while byte 10 must stay 0xFA.
            for (size_t i = 0; i < 15 * 8; ++i)
                data[i] = (uint8_t)(0xF0 | (i & 0x0F));
            vexa_desc_put8(&d, 0x12, c.count);
            vexa_desc_put8(&d, 0x14, c.active);
            vexa_desc_put8(&d, 0x15, c.pending);
        };
        std::vector<uint8_t> options(16 * 8, 0);
        // The count works in both directions. On entry it is the room in the caller's array, and
        // 16 entries of 8 bytes give the data length of 128; on return it holds the number of
        // options the firmware reported.
        uint8_t count = 16;
        // 0xEE cannot result from masking with 0x0F, so a value left unwritten would show up in
        // the checks below.
        uint8_t active = 0xEE, pending = 0xEE;
        bool activeValid = false, pendingValid = false;
        EXPECT_EQ(vexa_aq_get_port_options(&hw, options.data(), &count, 5, true, &active, &activeValid, &pending,
                                           &pendingValid),
                  c.expected);
        // The command has gone out even in the cases that end in an error, because the range check
        // works on the firmware's answer.
        ASSERT_EQ(device.commands.size(), 1u);
        const vexa_aq_desc& d = Last(device);
        EXPECT_EQ(d.opcode, VEXA_AQC_GET_PORT_OPTIONS);
        EXPECT_EQ(vexa_desc_get8(&d, 0x10), 5);
        EXPECT_EQ(vexa_desc_get8(&d, 0x11), 1);
        EXPECT_EQ(d.datalen, 16 * 8);
        // Only the low four bits count: 0xF2 is reported as 2, and the active index 1 of that case
        // is checked against 2, not 242.
        EXPECT_EQ(count, c.count & 0x0F);
        // The indexes are written out even when they fail the check.
        EXPECT_EQ(active, c.active & 0x0F);
        EXPECT_EQ(activeValid, (c.active & 0x80) != 0);
        EXPECT_EQ(pending, c.pending & 0x0F);
        EXPECT_EQ(pendingValid, (c.pending & 0x80) != 0);
        if (c.expected == VEXA_SUCCESS) {
            // Only entries below the reported count are looked at. In each of them the first two
            // bytes lose their high nibble and the third keeps it.
            for (uint8_t i = 0; i < count; ++i) {
                EXPECT_EQ(options[i * 8], (i * 8) & 0x0F) << "PMDs of entry " << (int)i;
                EXPECT_EQ(options[i * 8 + 1], (i * 8 + 1) & 0x0F) << "lane speed of entry " << (int)i;
                EXPECT_EQ(options[i * 8 + 2], 0xF0 | ((i * 8 + 2) & 0x0F)) << "other bytes untouched";
            }
        }
    }
}

TEST_F(VexaSharedTest, PortOptionArgumentsAreCheckedBeforeSending) {
    std::vector<uint8_t> options(15 * 8);
    // Room for 14 entries is refused before sending, although the buffer behind it really holds
    // 15.
    uint8_t count = 14;
    EXPECT_EQ(vexa_aq_get_port_options(&hw, options.data(), &count, 0, true, nullptr, nullptr, nullptr, nullptr),
              VEXA_ERR_PARAM);
    // With the count raised to the 15 entries the buffer holds, the fifth argument is now false.
    // When true it travels as 1 in byte 0x11.
    count = 15;
    EXPECT_EQ(vexa_aq_get_port_options(&hw, options.data(), &count, 0, false, nullptr, nullptr, nullptr, nullptr),
              VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_get_port_options(&hw, nullptr, &count, 0, true, nullptr, nullptr, nullptr, nullptr),
              VEXA_ERR_PARAM);
    // Option 15 is refused and option 14 is accepted further down, so 14 is the highest number
    // that can be set.
    EXPECT_EQ(vexa_aq_set_port_option(&hw, 0, true, 15), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_set_port_option(&hw, 0, false, 1), VEXA_ERR_PARAM);
    EXPECT_TRUE(device.commands.empty());

    ASSERT_EQ(vexa_aq_set_port_option(&hw, 3, true, 14), VEXA_SUCCESS);
    const vexa_aq_desc& d = Last(device);
    EXPECT_EQ(d.opcode, VEXA_AQC_SET_PORT_OPTION);
    EXPECT_EQ(vexa_desc_get8(&d, 0x10), 3);
    EXPECT_EQ(vexa_desc_get8(&d, 0x11), 1);
    EXPECT_EQ(vexa_desc_get8(&d, 0x12), 14);
}

TEST_F(VexaSharedTest, PortParametersOnPlainAndQrkmDevices) {
    vexa_port_info pi = {};
    pi.hw = &hw;
    pi.lport = 6;
    pi.lport_prefix = 0x30;
    // The fake firmware writes 0x5A into byte 20 on both kinds of device, so the test can tell
    // whether the answer is used or ignored. The recorded descriptor still shows the request as
    // sent, which is why byte 20 reads 0 in the plain case.
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) { vexa_desc_put8(&d, 20, 0x5A); };

    uint16_t value = 0x11;
    ASSERT_EQ(vexa_aq_set_port_params(&pi, 0x123, true, false, true, &value), VEXA_SUCCESS);
    const vexa_aq_desc plain = Last(device);
    EXPECT_EQ(plain.opcode, VEXA_AQC_SET_PORT_PARAMS);
    EXPECT_EQ(vexa_desc_get16(&plain, 16), VEXA_PORT_PARAM_SAVE_BAD_PAC | VEXA_PORT_PARAM_DOUBLE_VLAN);
    EXPECT_EQ(vexa_desc_get16(&plain, 18), 0x123);
    EXPECT_EQ(vexa_desc_get16(&plain, 20), 0);  // the value travels only on QRKM devices
    // The port prefix 0x30 goes out with bit 2 added, giving 0x34.
    EXPECT_EQ(vexa_desc_get8(&plain, 22), 0x34);
    // On a plain device the caller's value is neither sent nor replaced by the 0x5A in the answer.
    EXPECT_EQ(value, 0x11);

    hw.qrkm_mode = 1;
    ASSERT_EQ(vexa_aq_set_port_params(&pi, 0, false, true, false, &value), VEXA_SUCCESS);
    EXPECT_EQ(vexa_desc_get16(&Last(device), 16), VEXA_PORT_PARAM_PAD_SHORT_PAC);
    // The word combines a flag in bit 15, the logical port in the high byte and the value in the
    // low byte: port 6 and value 0x11 give 0x8611.
    EXPECT_EQ(vexa_desc_get16(&Last(device), 20), 0x8000 | 6 << 8 | 0x11);
    EXPECT_EQ(value, 0x5A);  // the answer comes back

    const size_t sent = device.commands.size();
    // The value has only the low byte of that word, so 256 would spill into the port number and is
    // refused.
    value = 256;
    EXPECT_EQ(vexa_aq_set_port_params(&pi, 0, false, false, false, &value), VEXA_ERR_PARAM);
    // The value is back in range, so the refusal that follows comes from the mode bits alone.
    value = 1;
    pi.mode_byte = 0x08;  // bits 4:3 = 01
    EXPECT_EQ(vexa_aq_set_port_params(&pi, 0, false, false, false, &value), VEXA_ERR_PARAM);
    EXPECT_EQ(device.commands.size(), sent);
    pi.mode_byte = 0x08;  // the mode bits are refused without a value as well
    EXPECT_EQ(vexa_aq_set_port_params(&pi, 0, false, false, false, nullptr), VEXA_ERR_PARAM);
    EXPECT_EQ(device.commands.size(), sent);
    pi.mode_byte = 0x18;  // bits 4:3 = 11 is allowed
    EXPECT_EQ(vexa_aq_set_port_params(&pi, 0, false, false, false, &value), VEXA_SUCCESS);
    EXPECT_EQ(vexa_aq_set_port_params(&pi, 0, false, false, false, nullptr), VEXA_SUCCESS);
    EXPECT_EQ(vexa_desc_get16(&Last(device), 20), 0);  // no value, nothing in bytes 20-21
}

TEST_F(VexaSharedTest, RssLookupTableSizesAndEncoding) {
    // The table word packs three things: the type in bits 0-1, a size code from bit 2 (512 adds 4,
    // 2048 adds 8, 64 and 128 add nothing) and the global id from bit 4. A global table of 512
    // entries with id 3 is 2 + 4 + 0x30 = 0x36. Type 3 fails with the size error and type 4 with
    // the parameter error, so the two are turned down by different checks.
    struct Case {
        uint8_t type;
        uint16_t size;
        uint8_t globalId;
        int expected;
        uint16_t tableWord;  // descriptor bytes 18-19 when sent
    } cases[] = {
        {VEXA_RSS_LUT_VSI, 64, 0, VEXA_SUCCESS, 0x0000},
        {VEXA_RSS_LUT_VSI, 128, 0, VEXA_ERR_INVAL_SIZE, 0},
        {VEXA_RSS_LUT_PF, 128, 0, VEXA_SUCCESS, 0x0001},
        {VEXA_RSS_LUT_PF, 512, 0, VEXA_SUCCESS, 0x0005},
        {VEXA_RSS_LUT_PF, 2048, 7, VEXA_SUCCESS, 0x0009},  // the global id is only for global tables
        {VEXA_RSS_LUT_PF, 64, 0, VEXA_ERR_INVAL_SIZE, 0},
        {VEXA_RSS_LUT_GLOBAL, 512, 3, VEXA_SUCCESS, 0x0036},
        {VEXA_RSS_LUT_GLOBAL, 2048, 0, VEXA_ERR_INVAL_SIZE, 0},
        {3, 128, 0, VEXA_ERR_INVAL_SIZE, 0},
        {4, 128, 0, VEXA_ERR_PARAM, 0},
    };
    // The table is as long as the largest size in the cases, so shorter requests also prove that
    // no more than the requested bytes travel.
    std::vector<uint8_t> lut(2048, 0x5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << (int)c.type << " size " << c.size);
        device.commands.clear();
        // The fields are given by position: VSI, table type, global id, table pointer and size.
        vexa_rss_lut_request request = {42, c.type, c.globalId, lut.data(), c.size};
        EXPECT_EQ(vexa_aq_rss_lut(&hw, &request, true), c.expected);
        if (c.expected != VEXA_SUCCESS) {
            EXPECT_TRUE(device.commands.empty());
            continue;
        }
        ASSERT_EQ(device.commands.size(), 1u);
        const vexa_aq_desc& d = Last(device);
        EXPECT_EQ(d.opcode, VEXA_AQC_SET_RSS_LUT);
        // Bit 15 accompanies the VSI number, so VSI 42 travels as 0x802A.
        EXPECT_EQ(vexa_desc_get16(&d, 16), 0x8000 | 42);
        EXPECT_EQ(vexa_desc_get16(&d, 18), c.tableWord);
        EXPECT_EQ(d.datalen, c.size);
        EXPECT_EQ(d.flags & VEXA_AQ_FLAG_RD, VEXA_AQ_FLAG_RD);
        EXPECT_EQ(device.buffers.back(), std::vector<uint8_t>(c.size, 0x5));
    }
    vexa_rss_lut_request noTable = {1, VEXA_RSS_LUT_VSI, 0, nullptr, 64};
    EXPECT_EQ(vexa_aq_rss_lut(&hw, &noTable, false), VEXA_ERR_PARAM);
    // VEXA_MAX_VSI itself is already out of range. Type, size and table are all acceptable here,
    // which leaves the VSI number as the reason for the refusal.
    vexa_rss_lut_request badVsi = {VEXA_MAX_VSI, VEXA_RSS_LUT_VSI, 0, lut.data(), 64};
    EXPECT_EQ(vexa_aq_rss_lut(&hw, &badVsi, false), VEXA_ERR_PARAM);
}

TEST_F(VexaSharedTest, RssKeyGetReturnsTheFirmwareKey) {
    // Key bytes count up from 1, so a shifted, shortened or zero-filled copy would fail at a known
    // index.
    device.firmware = [](vexa_aq_desc&, std::vector<uint8_t>& data) {
        for (uint32_t i = 0; i < VEXA_RSS_KEY_SIZE; ++i)
            data[i] = (uint8_t)(i + 1);
    };
    uint8_t key[VEXA_RSS_KEY_SIZE] = {};
    ASSERT_EQ(vexa_aq_rss_key(&hw, 0x2FF, key, false), VEXA_SUCCESS);
    const vexa_aq_desc& d = Last(device);
    EXPECT_EQ(d.opcode, VEXA_AQC_GET_RSS_KEY);
    // The flag is set when the buffer carries data to the firmware, as in the lookup table test.
    // Here the firmware fills the buffer, so the flag stays clear although the data length is
    // still given.
    EXPECT_EQ(d.flags & VEXA_AQ_FLAG_RD, 0);
    EXPECT_EQ(vexa_desc_get16(&d, 16), 0x8000 | 0x2FF);
    EXPECT_EQ(d.datalen, VEXA_RSS_KEY_SIZE);
    for (uint32_t i = 0; i < VEXA_RSS_KEY_SIZE; ++i)
        EXPECT_EQ(key[i], i + 1) << i;
    EXPECT_EQ(vexa_aq_rss_key(&hw, 1, nullptr, true), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_rss_key(&hw, VEXA_MAX_VSI, key, true), VEXA_ERR_PARAM);
    // The count is still 1, so neither refused call reached the firmware.
    EXPECT_EQ(device.commands.size(), 1u);
}

// Queue groups: 4-byte parent id, queue count, reserved byte, 16-bit queue ids, padded.
TEST_F(VexaSharedTest, TransmitQueueDisableChecksGroupSizes) {
    // A group takes 6 bytes plus 2 for each queue, rounded up to a multiple of 4. One queue gives
    // 8 and two give 10, padded to 12; a count of 9 would need 24, so it fails against an 8-byte
    // buffer.
    struct Case {
        const char* name;
        std::vector<uint8_t> groups;  // empty = no buffer
        uint8_t numGroups;
        uint8_t reset;
        int expected;
    } cases[] = {
        {"one queue", {1, 0, 0, 0, 1, 0, 0x22, 0x01}, 1, VEXA_DIS_TXQ_RESET_NONE, VEXA_SUCCESS},
        {"two queues pad to 12", {1, 0, 0, 0, 2, 0, 3, 0, 4, 0, 0, 0}, 1, VEXA_DIS_TXQ_RESET_NONE, VEXA_SUCCESS},
        {"two queues unpadded", {1, 0, 0, 0, 2, 0, 3, 0, 4, 0}, 1, VEXA_DIS_TXQ_RESET_NONE, VEXA_ERR_PARAM},
        // The size follows the first group's queue count alone, whatever the group count says.
        {"two groups sized by a first of one", {1, 0, 0, 0, 1, 0, 7, 0}, 2, VEXA_DIS_TXQ_RESET_NONE, VEXA_SUCCESS},
        {"two groups sized by a first of two",
         {1, 0, 0, 0, 2, 0, 3, 0, 4, 0, 0, 0},
         2,
         VEXA_DIS_TXQ_RESET_NONE,
         VEXA_SUCCESS},
        {"size covering a second group",
         {1, 0, 0, 0, 1, 0, 7, 0, 2, 0, 0, 0, 1, 0, 8, 0},
         2,
         VEXA_DIS_TXQ_RESET_NONE,
         VEXA_ERR_PARAM},
        // A buffer with no group counted does not match what it holds.
        {"no group counted", {1, 0, 0, 0, 1, 0, 7, 0}, 0, VEXA_DIS_TXQ_RESET_NONE, VEXA_ERR_PARAM},
        {"no queue count in the buffer", {1, 0, 0, 0}, 1, VEXA_DIS_TXQ_RESET_NONE, VEXA_ERR_PARAM},
        {"count larger than the buffer", {1, 0, 0, 0, 9, 0, 7, 0}, 1, VEXA_DIS_TXQ_RESET_NONE, VEXA_ERR_PARAM},
        {"neither buffer nor reset", {}, 0, VEXA_DIS_TXQ_RESET_NONE, VEXA_ERR_PARAM},
        {"VM reset without buffer", {}, 0, VEXA_DIS_TXQ_RESET_VM, VEXA_SUCCESS},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.commands.clear();
        // An empty vector may still return a non-null data pointer, so the case without a buffer
        // passes null explicitly.
        uint8_t* buffer = c.groups.empty() ? nullptr : c.groups.data();
        // The last argument, 0x7AB, is wider than the ten bits that travel. A VM reset sends 0x3AB
        // of it, and without a reset it is left out altogether.
        EXPECT_EQ(vexa_aq_dis_lan_txq(&hw, c.numGroups, buffer, (uint16_t)c.groups.size(), c.reset, 0x7AB), c.expected);
        if (c.expected != VEXA_SUCCESS) {
            EXPECT_TRUE(device.commands.empty());
            continue;
        }
        ASSERT_EQ(device.commands.size(), 1u);
        const vexa_aq_desc& d = Last(device);
        EXPECT_EQ(d.opcode, VEXA_AQC_DIS_TXQS);
        EXPECT_EQ(vexa_desc_get8(&d, 17), c.numGroups);
        if (c.reset == VEXA_DIS_TXQ_RESET_VM) {
            // Bit 3 is set with and without a reset; the VM reset adds 1 to it, making 9.
            EXPECT_EQ(vexa_desc_get8(&d, 16), 9);
            EXPECT_EQ(vexa_desc_get16(&d, 18), 0x1400 | 0x3AB);
            // With no queue groups to send, the descriptor must not announce a buffer, so both
            // buffer flags stay clear.
            EXPECT_EQ(d.flags & (VEXA_AQ_FLAG_RD | VEXA_AQ_FLAG_BUF), 0);
        } else {
            EXPECT_EQ(vexa_desc_get8(&d, 16), 0x08);
            EXPECT_EQ(vexa_desc_get16(&d, 18), 0x1400);
            EXPECT_EQ(d.flags & VEXA_AQ_FLAG_RD, VEXA_AQ_FLAG_RD);
            EXPECT_EQ(device.buffers.back(), c.groups);
        }
    }
    // A firmware refusal reaches the caller as a general error, and the firmware's own code, 9
    // here, is kept in the admin queue state.
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) { d.retval = 9; };
    uint8_t group[8] = {1, 0, 0, 0, 1, 0, 0x22, 0x01};
    EXPECT_EQ(vexa_aq_dis_lan_txq(&hw, 1, group, sizeof(group), VEXA_DIS_TXQ_RESET_NONE, 0), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(hw.adminq.last_fw_status, 9u);
}

TEST_F(VexaSharedTest, SidebandMessageLayout) {
    // Every byte of the address and data is different, so a swapped or misplaced byte shows up.
    // The low 16 address bits come first as DE C0, then the upper 32 bits as 44 33 22 11 and the
    // data as D4 C3 B2 A1, each with its lowest byte first.
    vexa_sbq_request write = {0x2D, 1, 0xC0DE, 0x11223344, 0xA1B2C3D4};
    uint8_t msg[16];
    ASSERT_EQ(vexa_sbq_build_msg(&write, msg), 16);
    const uint8_t expectedWrite[16] = {0x2D, 0,    1,    0x40, 0x0F, 0,    0xDE, 0xC0,
                                       0x44, 0x33, 0x22, 0x11, 0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(0, memcmp(msg, expectedWrite, 16));
    vexa_sbq_request read = {0x2D, 0, 0xC0DE, 0x11223344, 0xA1B2C3D4};
    // A read leaves out the four data bytes and is 12 bytes long. The buffer is reused, so its
    // last four bytes still hold the data of the write and are not compared.
    ASSERT_EQ(vexa_sbq_build_msg(&read, msg), 12);
    EXPECT_EQ(0, memcmp(msg, expectedWrite, 2));
    EXPECT_EQ(msg[2], 0);
    // Byte 2 differs between a write and a read; the remaining header and address bytes must match
    // the write's.
    EXPECT_EQ(0, memcmp(msg + 3, expectedWrite + 3, 9));
}

// Sideband access goes to a control-queue ring, never through the CSR mailbox: with no ring
// up it fails without a command reaching the firmware, on either queue.
TEST_F(VexaSharedTest, SidebandAccessNeedsARunningQueue) {
    // The data field starts with a known value, so the check after the loop shows that failed
    // reads do not write into the request.
    vexa_sbq_request read = {2, 0, 0x10, 0, 0x1234};
    for (uint32_t macType : {VEXA_MAC_2, VEXA_MAC_4}) {
        hw.mac_type = macType;
        EXPECT_EQ(vexa_sbq_access_reg_locked(&hw, &read, VEXA_AQ_FLAG_SI), VEXA_ERR_AQ_EMPTY);
        EXPECT_EQ(vexa_sbq_access_reg(&hw, &read, VEXA_AQ_FLAG_SI, false), VEXA_ERR_AQ_EMPTY);
    }
    EXPECT_EQ(read.data, 0x1234u);
    EXPECT_TRUE(device.commands.empty());
    // A null request gives the parameter error even though no ring is up, so the argument is
    // checked before the queue.
    EXPECT_EQ(vexa_sbq_access_reg(&hw, nullptr, 0, true), VEXA_ERR_PARAM);
}

TEST_F(VexaSharedTest, DriverVersionStringEndsAtZeroOrNonAscii) {
    // The first text is built with an explicit length of 7, because a plain literal would stop at
    // its embedded zero and never put "def" into the field. The non-ASCII case keeps a "z" behind
    // the 0xC3 byte to show that nothing after the stop is sent.
    struct Case {
        const char* name;
        std::string text;  // copied into the 32-byte field, at most 32 bytes
        size_t sentLength;
    } cases[] = {
        {"zero ends it", std::string("abc\0def", 7), 3},
        {"non-ASCII ends it", "ab\xC3z", 2},
        {"full field has no terminator", "0123456789abcdef0123456789abcdef", 32},
        {"one character", "x", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.commands.clear();
        // The string field starts zeroed, and that is what ends the text "x". The 32-character
        // case overwrites every one of those zeros, so the length has to be limited by the field
        // size.
        vexa_driver_ver version = {1, 2, 3, 4, {}};
        memcpy(version.driver_string, c.text.data(), c.text.size());
        ASSERT_EQ(vexa_aq_set_driver_version(&hw, &version), VEXA_SUCCESS);
        ASSERT_EQ(device.commands.size(), 1u);
        const vexa_aq_desc& d = Last(device);
        EXPECT_EQ(d.opcode, VEXA_AQC_DRIVER_VERSION);
        // The four version numbers occupy one byte each in order, so 1, 2, 3, 4 read as 0x04030201
        // when taken as one 32-bit word.
        EXPECT_EQ(vexa_desc_get32(&d, 16), 0x04030201u);
        EXPECT_EQ(d.datalen, c.sentLength);
        EXPECT_EQ(d.flags & VEXA_AQ_FLAG_RD, VEXA_AQ_FLAG_RD);
        EXPECT_EQ(std::string(device.buffers.back().begin(), device.buffers.back().end()),
                  c.text.substr(0, c.sentLength));
    }
    // The string always travels as the buffer: an empty one is an empty buffer, which is
    // refused before anything reaches the firmware.
    device.commands.clear();
    vexa_driver_ver empty = {1, 2, 3, 4, {}};
    EXPECT_EQ(vexa_aq_set_driver_version(&hw, &empty), VEXA_ERR_PARAM);
    EXPECT_TRUE(device.commands.empty());
    EXPECT_EQ(vexa_aq_set_driver_version(&hw, nullptr), VEXA_ERR_PARAM);
}

TEST_F(VexaSharedTest, ErrorCodeResponseGivesTwoWords) {
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) {
        // The request byte is checked before the loop below overwrites the same descriptor bytes
        // with the answer.
        EXPECT_EQ(vexa_desc_get8(&d, 0x10), 3);
        for (uint32_t i = 0; i < 16; ++i)
            vexa_desc_put8(&d, 0x10 + i, (uint8_t)(0x10 + i));
    };
    uint64_t first = 0, second = 0;
    ASSERT_EQ(vexa_aq_get_mgblty_error_code_resp(&hw, 3, &first, &second), VEXA_SUCCESS);
    EXPECT_EQ(Last(device).opcode, VEXA_AQC_MGBLTY_ERROR_CODE);
    // Each answer byte holds its own offset, so the two words show both the split at 0x18 and the
    // byte order, lowest byte first.
    EXPECT_EQ(first, 0x1716151413121110ull);
    EXPECT_EQ(second, 0x1F1E1D1C1B1A1918ull);
    // Both output pointers are required, and the count below confirms that a missing one is
    // noticed before sending.
    EXPECT_EQ(vexa_aq_get_mgblty_error_code_resp(&hw, 3, &first, nullptr), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_get_mgblty_error_code_resp(&hw, 3, nullptr, &second), VEXA_ERR_PARAM);
    EXPECT_EQ(device.commands.size(), 1u);
}

TEST_F(VexaSharedTest, PhyHelperCommands) {
    // 0x0682: a 16-byte buffer out and back, the first dword of the answer returned.
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>& data) {
        // The same lambda stays installed for the later commands of this test, so the opcode check
        // limits this answer to the one it belongs to.
        if (d.opcode == VEXA_AQC_SEND_0682)
            vexa_put_le32(&data[0], 0xCAFEF00D);
    };
    uint32_t out = 0;
    ASSERT_EQ(vexa_aq_send_0682(&hw, 0x1234, 0x50, 0x1A, &out), VEXA_SUCCESS);
    const vexa_aq_desc d682 = Last(device);
    EXPECT_EQ(vexa_desc_get16(&d682, 18), 0x1129);
    EXPECT_EQ(d682.flags & 0x3400, 0x3400);
    EXPECT_EQ(d682.datalen, 16);
    // The first value is stored low byte first, and the next two share one byte: 0x50 | 0x1A is
    // 0x5A, where adding them would give 0x6A. The recorded buffer is the request as sent, so the
    // 0xCAFEF00D of the answer does not appear in it.
    const std::vector<uint8_t> expected682 = {0x34, 0x12, 0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(device.buffers.back(), expected682);
    EXPECT_EQ(out, 0xCAFEF00Du);

    // PHY debug: the switch-mode byte.
    for (uint8_t switchMode : {0, 1}) {
        hw.switch_mode = switchMode;
        ASSERT_EQ(vexa_aq_set_phy_debug(&hw, 0x10, 0xBB, 0xCC), VEXA_SUCCESS);
        // From byte 16 on, the descriptor holds 0x10, the switch mode, 0xCC and 0xBB. The switch
        // mode comes from the hardware state and not from an argument.
        EXPECT_EQ(vexa_desc_get32(&Last(device), 16), 0xBBCC0010u | (uint32_t)switchMode << 8);
    }
    hw.switch_mode = 0;

    ASSERT_EQ(vexa_aq_send_02a4(&hw), VEXA_SUCCESS);
    EXPECT_EQ(Last(device).opcode, VEXA_AQC_SEND_02A4);

    // 0x0110 goes out only while the admin send ring is enabled.
    const size_t sent = device.commands.size();
    // With the ring not set up the call still reports success, so only the command count tells a
    // skipped command from a sent one.
    EXPECT_EQ(vexa_aq_send_0110(&hw), VEXA_SUCCESS);
    EXPECT_EQ(device.commands.size(), sent);
    // The queue fields and the register have to agree: the register that reg_len names holds the
    // enable bit together with length 16, the same number as send_entry_count.
    hw.adminq.sq.reg_len = 0x80200;
    hw.adminq.sq.len_mask = VEXA_CQ_LEN_MASK;
    hw.adminq.sq.enable_bit = VEXA_CQ_ENABLE;
    hw.adminq.send_entry_count = 16;
    device.regs[0x80200] = VEXA_CQ_ENABLE | 16;
    ASSERT_EQ(vexa_aq_send_0110(&hw), VEXA_SUCCESS);
    ASSERT_EQ(device.commands.size(), sent + 1);
    EXPECT_EQ(Last(device).opcode, VEXA_AQC_SEND_0110);
    EXPECT_EQ(vexa_desc_get8(&Last(device), 16), 2);
}

TEST_F(VexaSharedTest, LldpCommands) {
    uint8_t mib[5] = {9, 8, 7, 6, 5};
    ASSERT_EQ(vexa_aq_set_lldp_mib(&hw, 0x02, mib, sizeof(mib), nullptr), VEXA_SUCCESS);
    const vexa_aq_desc mibDesc = Last(device);
    EXPECT_EQ(mibDesc.opcode, VEXA_AQC_SET_LLDP_MIB);
    EXPECT_EQ(mibDesc.flags & VEXA_AQ_FLAG_RD, VEXA_AQ_FLAG_RD);
    EXPECT_EQ(mibDesc.datalen, 5);
    EXPECT_EQ(vexa_desc_get8(&mibDesc, 0x10), 0x02);
    // The length travels twice, as the buffer length of the descriptor and as a parameter at 0x12,
    // and both must be 5.
    EXPECT_EQ(vexa_desc_get16(&mibDesc, 0x12), 5);
    EXPECT_EQ(device.buffers.back(), std::vector<uint8_t>(mib, mib + 5));
    // An empty MIB and a missing buffer are both refused before sending, whereas the null last
    // argument was accepted in the call above.
    EXPECT_EQ(vexa_aq_set_lldp_mib(&hw, 0, mib, 0, nullptr), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_set_lldp_mib(&hw, 0, nullptr, 5, nullptr), VEXA_ERR_PARAM);
    EXPECT_EQ(device.commands.size(), 1u);

    for (bool flag : {false, true}) {
        ASSERT_EQ(vexa_aq_lldp_cmd_0a0a(&hw, 0xABCD, flag), VEXA_SUCCESS);
        EXPECT_EQ(vexa_desc_get8(&Last(device), 0x10), flag ? 0 : 1);  // sent inverted
        EXPECT_EQ(vexa_desc_get16(&Last(device), 0x12), 0xABCD);
    }
    ASSERT_EQ(vexa_aq_lldp_cmd_0a0b(&hw), VEXA_SUCCESS);
    EXPECT_EQ(Last(device).opcode, VEXA_AQC_LLDP_CMD_0A0B);
}

TEST_F(VexaSharedTest, BoardTopologyMode) {
    // Only MAC type 2 with device id 0x1592 asks the firmware. Another MAC type is an error, and
    // another device of type 2 gets mode 0 without a query. In the answer, handle 2 means mode 0
    // and handle 3 means mode 1; the part number must be 0x31, so 0x30 fails even with a valid
    // handle.
    struct Case {
        const char* name;
        uint32_t macType;
        uint16_t deviceId;
        uint8_t part;
        uint16_t handle;
        int expected;
        uint8_t mode;
        bool queried;
    } cases[] = {
        {"not MAC type 2", VEXA_MAC_3, 0x1592, 0x31, 2, VEXA_ERR_DEVICE_NOT_SUPPORTED, 0xEE, false},
        {"other MAC type 2 device", VEXA_MAC_2, 0x1591, 0x31, 2, VEXA_SUCCESS, 0, false},
        {"handle 2", VEXA_MAC_2, 0x1592, 0x31, 2, VEXA_SUCCESS, 0, true},
        {"handle 3", VEXA_MAC_2, 0x1592, 0x31, 3, VEXA_SUCCESS, 1, true},
        {"other handle", VEXA_MAC_2, 0x1592, 0x31, 4, VEXA_ERR_OUT_OF_RANGE, 0xEE, true},
        {"other part", VEXA_MAC_2, 0x1592, 0x30, 2, VEXA_ERR_DOES_NOT_EXIST, 0xEE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.commands.clear();
        hw.mac_type = c.macType;
        hw.device_id = c.deviceId;
        device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>&) {
            vexa_desc_put16(&d, 20, c.handle);
            vexa_desc_put8(&d, 22, c.part);
        };
        // A mode still at 0xEE after the call shows that the error paths leave the caller's
        // variable untouched.
        uint8_t mode = 0xEE;
        EXPECT_EQ(vexa_get_board_topo_mode(&hw, &mode), c.expected);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(vexa_has_board_topo_mode(&hw), c.expected == VEXA_SUCCESS);
        // Only whether commands were sent is checked, not how many, since the yes/no helper just
        // called may send a query of its own.
        ASSERT_EQ(device.commands.empty(), !c.queried);
        if (c.queried) {
            EXPECT_EQ(Last(device).opcode, 0x06E0);
            EXPECT_EQ(vexa_desc_get8(&Last(device), 18), 0x20);
            EXPECT_EQ(vexa_desc_get8(&Last(device), 19), 0);
        }
    }
}
