// Clock-unit, recovered-clock, alternate-structure, I2C, indexed-value, GPIO and health
// commands of the shared code, and the helpers beside them: what the firmware receives, what
// is refused before sending, and how answers are decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "shared/vexa_alternate.h"
#include "shared/vexa_cgu.h"
#include "shared/vexa_link_override.h"
#include "shared/vexa_nvm.h"
#include "test_vexa_shared_fixture.h"

using vexatest::VexaSharedTest;

namespace {

// Refusal means two things here: the call returns its error code, and the simulated firmware sees
// no command. The second half matters because a call that sent first and failed afterwards could
// return the same code.
TEST_F(VexaSharedTest, ArgumentChecksRefuseBeforeSending) {
    struct Case {
        const char* what;
        std::function<int(vexa_hw*)> call;
        int result;
    };
    // Sized for the longest length passed below, 17, so a missing length check would show up as a
    // failed expectation and not as an overrun of this buffer.
    uint8_t data[17] = {1, 2, 3, 4, 5};
    uint32_t value = 0;
    // An index past the range gives -13, while a bad length or a missing buffer gives -1. Keep the
    // two apart, since callers can tell them from each other.
    const Case cases[] = {
        {"I2C write of 5 bytes", [&](vexa_hw* hw) { return vexa_aq_write_i2c(hw, nullptr, 0xA0, 0, 5, data); }, -1},
        {"CGU read of 17 bytes", [&](vexa_hw* hw) { return vexa_aq_read_cgu_bytes(hw, 0, 17, data); }, -1},
        {"CGU read without buffer", [&](vexa_hw* hw) { return vexa_aq_read_cgu_bytes(hw, 0, 1, nullptr); }, -1},
        {"CGU write of 8 bytes", [&](vexa_hw* hw) { return vexa_aq_write_cgu_bytes(hw, 0, 8, data); }, -1},
        {"indexed value 16", [&](vexa_hw* hw) { return vexa_aq_set_indexed_value(hw, 16, 1); }, -13},
        {"indexed value get 16", [&](vexa_hw* hw) { return vexa_aq_get_indexed_value(hw, 16, &value); }, -13},
        {"alternate read without output",
         [&](vexa_hw* hw) { return vexa_aq_alternate_read(hw, 0, nullptr, 0, nullptr); }, -1},
        {"health codes without buffer",
         [&](vexa_hw* hw) { return vexa_aq_get_supported_health_codes(hw, nullptr, 16, nullptr); }, -1},
        {"health status of length 0", [&](vexa_hw* hw) { return vexa_aq_get_health_status(hw, data, 0, nullptr); }, -1},
        {"sensor without record", [&](vexa_hw* hw) { return vexa_aq_get_sensor_reading(hw, 0, 0, nullptr); }, -1},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that a command sent by one case cannot fail the next.
        device.commands.clear();
        EXPECT_EQ(c.call(&hw), c.result) << c.what;
        EXPECT_TRUE(device.commands.empty()) << c.what;
    }
    // An I2C write of no data is sent, with length 0.
    EXPECT_EQ(vexa_aq_write_i2c(&hw, nullptr, 0xA0, 0x12, 0x00, nullptr), 0);
    ASSERT_EQ(device.commands.size(), 1u);
    EXPECT_EQ(device.commands[0].opcode, VEXA_AQC_WRITE_I2C);
    // The length is compared in the low four bits of byte 24 alone; the upper four are not checked
    // here.
    EXPECT_EQ(vexa_desc_get8(&device.commands[0], 24) & 0xF, 0);
    EXPECT_EQ(vexa_desc_get16(&device.commands[0], 26), 0xA0);
    EXPECT_EQ(vexa_desc_get16(&device.commands[0], 22), 0x12);
}

// The answer joins high and low into one 64-bit number, extends the sign from bit 47 and divides
// by 1000, dropping the fraction toward zero. So 1999 gives 1, and 0xFFFF:0xFFFFFC18 is -1000 and
// gives -1.
TEST_F(VexaSharedTest, DpllPhaseOffsetIsA48BitSignedValueInThousandths) {
    struct Case {
        uint32_t high;  // bytes 20-23
        uint32_t low;   // bytes 24-27
        int64_t offset;
    };
    // The first and fourth rows are the ends of the range, -2^47 and 2^47 - 1. The last has bit 47
    // clear and stray bits above it, which stay in the value instead of being masked off.
    const Case cases[] = {
        {0x00008000, 0x00000000, -(1ll << 47) / 1000},
        {0x00000000, 1999, 1},
        {0x0000FFFF, 0xFFFFFC18, -1},  // -1000
        {0x00007FFF, 0xFFFFFFFF, ((1ll << 47) - 1) / 1000},
        {0x12340000, 5000, (int64_t)(0x1234000000000000ll + 5000) / 1000},  // bits 63:48 as they came
    };
    for (const Case& c : cases) {
        device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>&) {
            vexa_desc_put8(&d, 17, 3);
            vexa_desc_put16(&d, 18, 0x0102);
            vexa_desc_put32(&d, 20, c.high);
            vexa_desc_put32(&d, 24, c.low);
            vexa_desc_put8(&d, 28, 4);
        };
        vexa_cgu_dpll_status status = {};
        ASSERT_EQ(vexa_aq_get_cgu_dpll_status(&hw, 1, &status), 0);
        EXPECT_EQ(status.phase_offset, c.offset) << std::hex << c.high << ":" << c.low;
        EXPECT_EQ(status.ref_state, 3);
        EXPECT_EQ(status.dpll_state, 0x0102);
        EXPECT_EQ(status.mode, 4);
        // The simulated answer leaves byte 16 alone, so it still holds the DPLL number given in
        // the call.
        EXPECT_EQ(vexa_desc_get8(&device.commands.back(), 16), 1);
    }
}

TEST_F(VexaSharedTest, AnswersAreCopiedOnlyOnSuccess) {
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) {
        // Each value is derived from its own address, 4 giving 0x104 and 5 giving 0x105, so
        // swapped addresses or swapped outputs would be noticed.
        if (d.opcode == VEXA_AQC_ALTERNATE_READ) {
            vexa_desc_put32(&d, 20, vexa_desc_get32(&d, 16) + 0x100);
            vexa_desc_put32(&d, 28, vexa_desc_get32(&d, 24) + 0x100);
        }
        if (d.opcode == VEXA_AQC_GET_GPIO) {
            vexa_desc_put8(&d, 19, 7);
        }
        // Index 9 is in range and therefore reaches the firmware, which fails it. The caller's
        // 0xABCD must survive that.
        if (d.opcode == VEXA_AQC_INDEXED_VALUE && vexa_desc_get8(&d, 17) == 9) {
            d.retval = 5;
            d.flags |= VEXA_AQ_FLAG_ERR;
        }
    };
    uint32_t a = 0, b = 0;
    ASSERT_EQ(vexa_aq_alternate_read(&hw, 4, &a, 5, &b), 0);
    EXPECT_EQ(a, 0x104u);
    EXPECT_EQ(b, 0x105u);
    bool pin = false;
    ASSERT_EQ(vexa_aq_get_gpio(&hw, 0x33, 2, &pin), 0);
    EXPECT_TRUE(pin) << "any non-zero answer is 1";
    EXPECT_EQ(vexa_desc_get16(&device.commands.back(), 16), 0x33);
    uint32_t value = 0xABCD;
    EXPECT_NE(vexa_aq_get_indexed_value(&hw, 9, &value), 0);
    EXPECT_EQ(value, 0xABCDu);
    EXPECT_EQ(vexa_desc_get8(&device.commands.back(), 16), 1) << "get";

    // The CGU write carries its bytes from byte 19 on.
    const uint8_t bytes[3] = {0xA1, 0xA2, 0xA3};
    ASSERT_EQ(vexa_aq_write_cgu_bytes(&hw, 0x1234, 3, bytes), 0);
    const vexa_aq_desc& sent = device.commands.back();
    EXPECT_EQ(vexa_desc_get16(&sent, 16), 0x1234);
    EXPECT_EQ(vexa_desc_get8(&sent, 18), 3);
    EXPECT_EQ(vexa_desc_get8(&sent, 19), 0xA1);
    EXPECT_EQ(vexa_desc_get8(&sent, 21), 0xA3);
}

// Port 2 skips the TLV's two header words and two blocks of ten, so its block starts at TLV + 22,
// which is word 0x117 and holds 0x1014.
TEST_F(VexaSharedTest, LinkOverrideOfAPortReadsItsOwnTenWords) {
    // Shadow RAM: PFA at 0x100 holding one TLV 0x134 with 40 words (four ports of ten).
    std::vector<uint16_t> sr(0x8000, 0);
    sr[0x40] = 0x100;
    // Long enough for the TLV's two header words and its 40 data words.
    sr[0x100] = 44;  // PFA length
    sr[0x101] = VEXA_SR_LINK_DEFAULT_OVERRIDE_TLV;
    sr[0x102] = 40;
    const uint32_t tlv = 0x101;
    // Every data word holds a different value, so a result shows which word it was taken from.
    for (uint32_t w = 0; w < 40; ++w)
        sr[tlv + 2 + w] = (uint16_t)(0x1000 + w);
    std::vector<uint32_t> read;
    device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == 0x0701) {
            // The command carries a 24-bit byte offset, low 16 bits first, while sr is indexed by
            // word; hence the halving. Word 0x117 is asked for as byte 0x22E.
            const uint32_t offset = vexa_desc_get16(&d, 16) | (uint32_t)vexa_desc_get8(&d, 18) << 16;
            const uint16_t length = vexa_desc_get16(&d, 22);
            for (uint16_t i = 0; i < length / 2; ++i) {
                vexa_put_le16(&data[2 * i], sr[offset / 2 + i]);
                read.push_back(offset / 2 + i);
            }
        }
    };
    vexa_port_info pi = {};
    pi.hw = &hw;
    pi.lport = 2;
    hw.port_info = &pi;
    hw.flash.sr_words = 0x8000;
    vexa_link_default_override o = {};
    ASSERT_EQ(vexa_read_link_override(&o, &pi), 0);
    // Words TLV + 22 .. TLV + 31: options 0x1014, PHY config 0x1015, masks 0x1016.. / 0x101A..
    EXPECT_EQ(o.options, 0x1014 & 0x3F);
    // The high byte of 0x1014 is 0x10, which the mask 0xC3 reduces to 0.
    EXPECT_EQ(o.options2, (0x1014 >> 8) & 0xC3);
    EXPECT_EQ(o.phy_config, 0x15);
    // Four 16-bit words make each mask, the lowest-addressed word being the least significant.
    EXPECT_EQ(o.phy_type_low, 0x1019101810171016ull);
    EXPECT_EQ(o.phy_type_high, 0x101D101C101B101Aull);
    for (uint32_t w = tlv + 22; w <= tlv + 31; ++w) {
        EXPECT_NE(std::find(read.begin(), read.end(), w), read.end()) << std::hex << w;
    }
    // TLV + 32 is the first word of port 3, so reading even one word too many fails here.
    EXPECT_EQ(std::find(read.begin(), read.end(), tlv + 32), read.end());
}

// The step is taken modulo the counter's width: from 0xFFFFFFF0 to 0x10 is 0x20, and the total
// goes from 100 to 132. The call returns the register's reading, not the step.
TEST_F(VexaSharedTest, CountersAccumulateAcrossAWrap) {
    uint64_t previous = 0xFFFFFFF0, total = 100;
    device.regs[0x1000] = 0x10;
    EXPECT_EQ(vexa_accumulate_counter32(&hw, 0x1000, true, &previous, &total), 0x10u);
    EXPECT_EQ(total, 100u + 0x20);
    EXPECT_EQ(previous, 0x10u);
    // 40-bit counters: two registers, masked to 40 bits.
    device.regs[0x2000] = 0x00000005;
    device.regs[0x2004] = 0xFFFFFF00;  // only the low byte counts
    // The highest 40-bit value, so a reading of 5 is six steps on.
    previous = 0xFFFFFFFFFFull;
    total = 0;
    EXPECT_EQ(vexa_accumulate_counter40(&hw, 0x2000, true, &previous, &total), 0x0000000005ull);
    EXPECT_EQ(total, 6u);
    // Without accumulating only the previous value moves.
    device.regs[0x1000] = 0x50;
    EXPECT_EQ(vexa_accumulate_counter32(&hw, 0x1000, false, &previous, &total), 0x50u);
    EXPECT_EQ(total, 6u);
    EXPECT_EQ(previous, 0x50u);

    // The lowest set bit decides: bit 0 gives 1, bit 1 gives 2 and bit 2 gives 3. Thus 3 gives 1,
    // and 6 gives 2.
    const std::pair<uint32_t, uint32_t> modes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 3}, {6, 2}};
    for (const auto& [reg, code] : modes) {
        device.regs[0xB6134] = reg;
        EXPECT_EQ(vexa_get_fw_mode_code(&hw), code) << reg;
    }
}

TEST_F(VexaSharedTest, FirmwareApiTests) {
    struct Case {
        uint8_t major, minor, patch;
        bool override, at176;
    };
    // The rows sit on both sides of the two thresholds, 1.5.2 and 1.7.6. With 1.8.0 and 2.0.0 a
    // higher minor or major outranks a lower patch, which a field-by-field comparison would get
    // wrong.
    const Case cases[] = {{1, 5, 1, false, false}, {1, 5, 2, true, false}, {1, 7, 5, true, false},
                          {1, 7, 6, true, true},   {1, 8, 0, true, true},  {2, 0, 0, true, true}};
    for (const Case& c : cases) {
        hw.api_version[1] = c.major;
        hw.api_version[2] = c.minor;
        hw.api_version[3] = c.patch;
        EXPECT_EQ(vexa_fw_supports_link_override(&hw), c.override) << (int)c.major << (int)c.minor << (int)c.patch;
        EXPECT_EQ(vexa_fw_api_at_least_1_7_6(&hw), c.at176) << (int)c.major << (int)c.minor << (int)c.patch;
    }
    // Either bit 4 of byte 16 or bit 3 of byte 17 is enough. Bit 0 of byte 17 does not count, so
    // testing that byte for non-zero would be wrong.
    uint8_t caps[32] = {};
    EXPECT_FALSE(vexa_phy_caps_test_bits(caps));
    caps[16] = 0x10;
    EXPECT_TRUE(vexa_phy_caps_test_bits(caps));
    caps[16] = 0;
    caps[17] = 0x01;
    EXPECT_FALSE(vexa_phy_caps_test_bits(caps));
    caps[17] = 0x08;
    EXPECT_TRUE(vexa_phy_caps_test_bits(caps));
    EXPECT_STREQ(vexa_get_cgu_input_pin_name(9), "OCXO");
    // An index past the last name yields a printable text, not a null pointer.
    EXPECT_STREQ(vexa_get_cgu_input_pin_name(10), "invalid");
}

}  // namespace
