// PHY register access: MDIC on the simulated PHY (identifier, address detection, retries,
// time-outs, field bounds), what each paged scheme puts on an MDIO bus of the test's own (and
// what it puts back when an access fails), I2CCMD and SFP module bytes.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

using gemlotest::FunctionSpec;
using gemlotest::MdioTransaction;

class GemloPhyTest : public gemlotest::GemloTest {
protected:
    // Routes the operation table through the MDIC functions, for code under test that reaches the
    // PHY by way of hw.phy.ops instead of calling an access function directly.
    void UseMdic() {
        hw.phy.ops.read_reg = gemlo_read_phy_reg_mdic;
        hw.phy.ops.write_reg = gemlo_write_phy_reg_mdic;
    }
};

TEST_F(GemloPhyTest, IdentifierAndAddressOfTheSimulatedPhy) {
    ASSERT_NO_FATAL_FAILURE(Start());
    UseMdic();
    // Starts from a wrong address, so the 1 expected below can only come from the detection
    // itself.
    hw.phy.addr = 5;
    ASSERT_EQ(gemlo_detect_phy_address(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.phy.addr, 1u);
    // The identifier spans two 16-bit registers. Its upper half, 0x0154, is what the retry test
    // below reads from register 2.
    EXPECT_EQ(hw.phy.id, 0x015403A0u);
    EXPECT_EQ(gemlo_phy_type_for_id(hw.phy.id), GEMLO_PHY_HUB_D);
    // The identifier table's neighbours.
    EXPECT_EQ(gemlo_phy_type_for_id(0x01410CC0), GEMLO_PHY_M88);
    // 0x01410CC0 and 0x01410CD0 give the same type while 0x01410CE0 gives none, so the lookup must
    // not ignore the low byte as a whole.
    EXPECT_EQ(gemlo_phy_type_for_id(0x01410CD0), GEMLO_PHY_M88);
    EXPECT_EQ(gemlo_phy_type_for_id(0x01410CE0), GEMLO_PHY_UNKNOWN);
    EXPECT_EQ(gemlo_phy_type_for_id(0x67C9DC00), GEMLO_PHY_YQG);
    // Without an operation to read with, nothing is read.
    gemlo_hw bare = {};
    // Success with an identifier of zero is the contract here, so a caller can't tell from the
    // status alone that an identifier was read.
    EXPECT_EQ(gemlo_get_phy_id(&bare), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(bare.phy.id, 0u);
}

TEST_F(GemloPhyTest, NoPhyAnswers) {
    ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"phy_absent", 1}}}));
    UseMdic();
    const uint64_t before = NowUs();
    const int32_t status = gemlo_detect_phy_address(&hw);
    EXPECT_TRUE(status == GEMLO_STATUS_NO_PHY) << status;
    // The bound is 8 x 10 x 1000 = 80,000 microseconds. A detection that gave up after its first
    // unanswered read would return too early and fail here.
    EXPECT_GE(NowUs() - before, 8u * 10u * 1000u);
}

TEST_F(GemloPhyTest, MdicAttemptsRetriesAndTimeouts) {
    struct Case {
        const char* knob;
        // How many accesses the fault spoils. With count 2 and two retries, attempts one and two
        // fail and the third succeeds. With count 3 the same two retries are used up and the error
        // is returned.
        int64_t count;
        int32_t retries;
        int32_t status;
        // Attempts are the first try plus the retries really used, so a read that succeeds at once
        // stays at 1 whatever the retry setting.
        uint64_t attempts;
    };
    const Case cases[] = {
        {"mdic_error", 0, 0, GEMLO_STATUS_SUCCESS, 1},   {"mdic_error", 1, 0, GEMLO_STATUS_PHY_ERROR, 1},
        {"mdic_error", 2, 2, GEMLO_STATUS_SUCCESS, 3},   {"mdic_error", 3, 2, GEMLO_STATUS_PHY_ERROR, 3},
        {"mdio_stuck", 1, 0, GEMLO_STATUS_PHY_ERROR, 1}, {"mdio_stuck", 1, 1, GEMLO_STATUS_SUCCESS, 2},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh start, paired with the Stop at the end of the loop, so neither a
        // leftover fault count nor earlier register writes leak into the next case.
        ASSERT_NO_FATAL_FAILURE(Start({.faults = {{c.knob, c.count}}}));
        hw.phy.addr = 1;
        hw.phy.mdic_retries = c.retries;
        uint16_t value = 0;
        const uint64_t before = NowUs();
        EXPECT_EQ(gemlo_read_phy_reg_mdic(&hw, 2, &value), c.status) << c.knob << " " << c.count;
        // One attempt writes the MDIC register once to issue its command, which makes the write
        // counter a count of attempts.
        EXPECT_EQ(counts().writesOf[GEMLO_MDIC], c.attempts) << c.knob << " " << c.count;
        if (c.status == GEMLO_STATUS_SUCCESS) {
            EXPECT_EQ(value, 0x0154);
        }
        if (std::string(c.knob) == "mdio_stuck" && c.count > 0) {
            // A stuck access has to be polled for at least 1920 x 50 = 96,000 microseconds. This
            // also holds for the case whose retry then succeeds, because the first attempt must
            // time out before the second begins.
            EXPECT_GE(NowUs() - before, 1920u * 50u);
        }
        Stop();
    }
}

TEST_F(GemloPhyTest, RegisterAndAddressNeverSpillIntoTheNeighbouringField) {
    ASSERT_NO_FATAL_FAILURE(Start());
    uint16_t value = 0;
    hw.phy.addr = 1;
    // Register numbers on MDIO have five bits, so 31 is the highest. Unchecked, 32 would carry
    // into the bit next to the field, and 0x41 would do the same while its low bits look like
    // register 1.
    EXPECT_EQ(gemlo_read_phy_reg_mdic(&hw, 32, &value), GEMLO_STATUS_PARAM_ERROR);
    EXPECT_EQ(gemlo_write_phy_reg_mdic(&hw, 0x41, 0x1234), GEMLO_STATUS_PARAM_ERROR);
    hw.phy.addr = 32;
    EXPECT_EQ(gemlo_read_phy_reg_mdic(&hw, 2, &value), GEMLO_STATUS_PARAM_ERROR);
    // The three refusals must come before the command is issued, as a bad command already written
    // to MDIC could reach another PHY or register.
    EXPECT_EQ(counts().writesOf[GEMLO_MDIC], 0u);
    hw.phy.addr = 1;
    EXPECT_EQ(gemlo_read_phy_reg_mdic(&hw, 31, &value), GEMLO_STATUS_SUCCESS);  // the last register is fine
}

// One scheme's access and what the bus should carry.
struct SchemeCase {
    const char* name;
    uint32_t type;  // PHY type of the record
    // Exactly one of read and write is set in each case. The loop calls read when it is not null
    // and write otherwise.
    int32_t (*read)(gemlo_hw*, uint32_t, uint16_t*);
    int32_t (*write)(gemlo_hw*, uint32_t, uint16_t);
    uint32_t offset;
    // Numbers of the bus transactions that fail, counted from 1. For example {2} lets the page
    // select through and fails the data access after it.
    std::vector<uint32_t> failAt;
    int32_t status;
    // Expected transactions in order, each as PHY address, register, direction and data. Reads are
    // listed with data 0.
    std::vector<MdioTransaction> wire;
};

// Short names for the direction field, to keep the wire tables readable.
constexpr bool R = false;
constexpr bool W = true;

TEST_F(GemloPhyTest, PagedSchemesOnTheWire) {
    const uint16_t kValue = 0x0ABC;
    // Offsets pack page and register, mostly as page << 5 | register. (768u << 5) | 20 selects
    // page 768, written to register 31 as 0x6000, and then register 20. The yqsg form splits at
    // bit 16 instead, so 0x00030004 is page 3, register 4. In the wake-up cases register 17 is
    // read and written back with 0x0004 set, page 0x6400 takes the address in register 17 and the
    // data in register 18, and the value first read is put back last.
    const std::vector<SchemeCase> cases = {
        {"yqp low", 4, gemlo_yqp_read_phy_reg, nullptr, 5, {}, 0, {{1, 5, R, 0}}},
        {"yqp paged", 4, gemlo_yqp_read_phy_reg, nullptr, 0x15, {}, 0, {{1, 31, W, 0x15}, {1, 21, R, 0}}},
        {"yqp paged write",
         4,
         nullptr,
         gemlo_yqp_write_phy_reg,
         0x0A15,
         {},
         0,
         {{1, 31, W, 0x0A15}, {1, 21, W, kValue}}},
        {"yqb reg 25 page 0", 8, nullptr, gemlo_write_phy_reg_yqb, 25, {}, 0, {{1, 31, W, 0}, {1, 25, W, kValue}}},
        {"yqb page 2", 8, gemlo_read_phy_reg_yqb, nullptr, (2 << 5) | 20, {}, 0, {{2, 22, W, 2}, {2, 20, R, 0}}},
        {"yqb page 768",
         8,
         gemlo_read_phy_reg_yqb,
         nullptr,
         (768u << 5) | 20,
         {},
         0,
         {{1, 31, W, 0x6000}, {1, 20, R, 0}}},
        {"yqb2 page 768",
         8,
         gemlo_read_phy_reg_yqb2,
         nullptr,
         (768u << 5) | 20,
         {},
         0,
         {{1, 22, W, 768}, {1, 20, R, 0}}},
        {"yqb wake-up",
         8,
         gemlo_read_phy_reg_yqb,
         nullptr,
         (800u << 5) | 5,
         {},
         0,
         {{1, 31, W, 0x6020},
          {1, 17, R, 0},
          {1, 17, W, 0x0004},
          {1, 31, W, 0x6400},
          {1, 17, W, 5},
          {1, 18, R, 0},
          {1, 31, W, 0x6020},
          {1, 17, W, 0}}},
        {"yqh page 768 reads page 0",
         9,
         gemlo_yqh_read_phy_reg,
         nullptr,
         (768u << 5) | 20,
         {},
         0,
         {{1, 31, W, 0}, {1, 20, R, 0}}},
        {"yqh debug page (type 9 ports)",
         9,
         gemlo_yqh_read_phy_reg,
         nullptr,
         (5 << 5) | 3,
         {},
         0,
         {{2, 29, W, 0x23}, {2, 30, R, 0}}},
        {"yqh debug page", 10, gemlo_yqh_read_phy_reg, nullptr, (5 << 5) | 3, {}, 0, {{2, 16, W, 0x23}, {2, 17, R, 0}}},
        {"yqh page 0 low", 10, gemlo_yqh_read_phy_reg, nullptr, 4, {}, 0, {{2, 4, R, 0}}},
        {"yqsg", 10, gemlo_read_phy_reg_yqsg, nullptr, 0x00030004, {}, 0, {{1, 22, W, 3}, {1, 4, R, 0}}},
        {"yqg extended",
         16,
         gemlo_read_phy_reg_yqg,
         nullptr,
         0x00070010,
         {},
         0,
         {{1, 13, W, 7}, {1, 14, W, 0x10}, {1, 13, W, 0x4007}, {1, 14, R, 0}, {1, 13, W, 0}}},
        {"yqg plain", 16, nullptr, gemlo_write_phy_reg_yqg, 9, {}, 0, {{1, 9, W, kValue}}},
        {"m88 masks the page bits", 2, gemlo_read_phy_reg_m88, nullptr, 0x25, {}, 0, {{1, 5, R, 0}}},
        // A failed access does not leave its page selected.
        {"yqp failed read",
         4,
         gemlo_yqp_read_phy_reg,
         nullptr,
         0x15,
         {2},
         GEMLO_STATUS_PHY_ERROR,
         {{1, 31, W, 0x15}, {1, 21, R, 0}, {1, 31, W, 0}}},
        {"yqb failed read",
         8,
         gemlo_read_phy_reg_yqb,
         nullptr,
         (2 << 5) | 20,
         {2},
         GEMLO_STATUS_PHY_ERROR,
         {{2, 22, W, 2}, {2, 20, R, 0}, {2, 22, W, 0}}},
        {"yqb failed page select",
         8,
         gemlo_read_phy_reg_yqb,
         nullptr,
         (2 << 5) | 20,
         {1},
         GEMLO_STATUS_PHY_ERROR,
         {{2, 22, W, 2}}},
        {"yqsg failed read",
         10,
         gemlo_read_phy_reg_yqsg,
         nullptr,
         0x00030004,
         {2},
         GEMLO_STATUS_PHY_ERROR,
         {{1, 22, W, 3}, {1, 4, R, 0}, {1, 22, W, 0}}},
        {"yqh failed read",
         10,
         gemlo_yqh_read_phy_reg,
         nullptr,
         (768u << 5) | 20,
         {2},
         GEMLO_STATUS_PHY_ERROR,
         {{1, 31, W, 0}, {1, 20, R, 0}, {1, 31, W, 0}}},
        // A failed wake-up data access still closes the page with the saved port control.
        {"yqb wake-up failed data",
         8,
         gemlo_read_phy_reg_yqb,
         nullptr,
         (800u << 5) | 5,
         {6},
         GEMLO_STATUS_PHY_ERROR,
         {{1, 31, W, 0x6020},
          {1, 17, R, 0},
          {1, 17, W, 0x0004},
          {1, 31, W, 0x6400},
          {1, 17, W, 5},
          {1, 18, R, 0},
          {1, 31, W, 0x6020},
          {1, 17, W, 0}}},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const SchemeCase& c : cases) {
        // Clears the log and the failure list together, so transaction numbers count from 1 again
        // for each case.
        bus() = {};
        bus().enabled = true;
        bus().failAt = c.failAt;
        hw.phy.addr = 1;
        hw.phy.type = c.type;
        // With retries left, a failed transaction could be tried again, which would add entries to
        // the log and hide the error status the failure cases expect.
        hw.phy.mdic_retries = 0;
        UseMdic();
        uint16_t value = 0;
        const int32_t status = c.read != nullptr ? c.read(&hw, c.offset, &value) : c.write(&hw, c.offset, kValue);
        EXPECT_EQ(status, c.status) << c.name;
        // Comparing the whole log also catches extra transactions and a wrong order, which a check
        // of the returned value would miss.
        EXPECT_EQ(bus().log, c.wire) << c.name;
    }
}

TEST_F(GemloPhyTest, I2cCommandsAndSfpBytes) {
    ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"sfp_module", 1}}}));
    // For both addresses the write is refused before I2CCMD is touched, while the read still
    // issues its command.
    for (uint32_t address : {0u, 8u}) {
        hw.phy.addr = address;
        ResetCounts();
        EXPECT_EQ(gemlo_write_phy_reg_i2c(&hw, 1, 0x1234), GEMLO_STATUS_CONFIG_ERROR) << address;
        EXPECT_EQ(counts().writesOf[GEMLO_I2CCMD], 0u);
        uint16_t value = 0;
        (void)gemlo_read_phy_reg_i2c(&hw, 1, &value);  // the read does not check
        EXPECT_EQ(counts().writesOf[GEMLO_I2CCMD], 1u);
    }
    ResetCounts();
    uint8_t byte = 0;
    // 0x200 is the first offset past the end, since 0x1FF is accepted below. Both refusals must
    // happen without a single register access.
    EXPECT_EQ(gemlo_read_sfp_data_byte(&hw, 0x200, &byte), GEMLO_STATUS_PHY_ERROR);
    EXPECT_EQ(gemlo_write_sfp_data_byte(&hw, 0x200, 1), GEMLO_STATUS_PHY_ERROR);
    EXPECT_EQ(counts().calls(), 0u);
    for (uint16_t offset : {0, 0x60, 0x1FF}) {
        ASSERT_EQ(gemlo_read_sfp_data_byte(&hw, offset, &byte), GEMLO_STATUS_SUCCESS) << offset;
        EXPECT_EQ(byte, model().sfpByte(offset)) << offset;
    }
    // Selects the register whose written values are kept in the log, so the entries below are
    // I2CCMD commands only.
    counts().logged = GEMLO_I2CCMD;
    ASSERT_EQ(gemlo_write_sfp_data_byte(&hw, 0x1FF, 0x5C), GEMLO_STATUS_SUCCESS);
    // A one-byte write takes two commands, a read and then a write, so leaving out the first would
    // change the count as well as the order.
    ASSERT_EQ(counts().log.size(), 2u);
    EXPECT_NE(counts().log[0] & GEMLO_I2CCMD_OPCODE_READ, 0u);  // the read half first
    // The offset sits from bit 16 up and the byte in the low eight bits, giving 0x01FF005C. The
    // mask leaves out bits 8 to 15, so their content is not judged.
    EXPECT_EQ(counts().log[1] & (GEMLO_I2CCMD_OPCODE_READ | 0x01FF00FF), (0x1FFu << 16) | 0x5C);
    ASSERT_EQ(gemlo_read_sfp_data_byte(&hw, 0x1FF, &byte), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(byte, 0x5C);
}

TEST_F(GemloPhyTest, MultiPortPhyWindows) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The mPHY: busy throughout ends the transaction before it touches the data register.
    bool busy = true;
    uint32_t control = GEMLO_MPHY_DIS_ACCESS;
    uint32_t data = 0;
    // The hooks answer for the two mPHY registers from local variables and return true. Other
    // offsets return false and are left to the usual handling.
    hooks().read = [&](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_MPHY_ADDR_CTRL) {
            *value = control | (busy ? GEMLO_MPHY_BUSY : 0);
            return true;
        }
        if (offset == GEMLO_MPHY_DATA) {
            *value = data;
            return true;
        }
        return false;
    };
    hooks().write = [&](uint32_t offset, uint32_t value) {
        if (offset == GEMLO_MPHY_ADDR_CTRL) {
            control = value;
            return true;
        }
        if (offset == GEMLO_MPHY_DATA) {
            data = value;
            return true;
        }
        return false;
    };
    uint32_t value = 0;
    EXPECT_EQ(gemlo_read_phy_reg_mphy(&hw, 0x1234, &value), GEMLO_STATUS_PHY_ERROR);
    EXPECT_EQ(counts().readsOf[GEMLO_MPHY_DATA], 0u);
    busy = false;
    data = 0xCAFEF00D;
    counts().logged = GEMLO_MPHY_ADDR_CTRL;
    ASSERT_EQ(gemlo_read_phy_reg_mphy(&hw, 0x1234, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(value, 0xCAFEF00Du);
    // One read makes three control writes: access opened, address set, and the earlier control
    // value put back.
    ASSERT_EQ(counts().log.size(), 3u);
    EXPECT_EQ(counts().log[0], GEMLO_MPHY_DIS_ACCESS | GEMLO_MPHY_EN_ACCESS);  // access opened here
    EXPECT_EQ(counts().log[1] & (GEMLO_MPHY_ADDRESS_MASK | GEMLO_MPHY_ADDRESS_FNC_OVERRIDE), 0x1234u);
    EXPECT_EQ(counts().log[2], GEMLO_MPHY_DIS_ACCESS);
    // Emptied so that index 1 is again the address write, this time of the write call, whose last
    // argument asks for the override bit.
    counts().log.clear();
    ASSERT_EQ(gemlo_write_phy_reg_mphy(&hw, 0x0042, 7, true), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(data, 7u);
    EXPECT_NE(counts().log[1] & GEMLO_MPHY_ADDRESS_FNC_OVERRIDE, 0u);

    // The MAC-PHY interface window: with no acquire operation nothing is touched.
    uint16_t word = 0;
    hw.phy.ops.acquire = nullptr;
    ResetCounts();
    // Success doesn't mean that word was filled, since no register was accessed.
    EXPECT_EQ(gemlo_ostl_read_reg(&hw, 3, &word), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(counts().calls(), 0u);
    // The lock-held form works without the acquire operation. Register 3 goes to the upper half
    // and 0x55 to the lower, giving 0x00030055.
    EXPECT_EQ(gemlo_ostl_write_reg_lock_held(&hw, 3, 0x55), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_OSTL_CTRL), 0x00030055u);
}

TEST_F(GemloPhyTest, ResetBlockAndRetrySwitch) {
    ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"phy_reset_blocked", 1}}}));
    EXPECT_EQ(gemlo_check_reset_block_generic(&hw), GEMLO_STATUS_BLK_PHY_RESET);
    SetKnob("phy_reset_blocked", 0);
    EXPECT_EQ(gemlo_check_reset_block_generic(&hw), GEMLO_STATUS_SUCCESS);
    hw.phy.mdic_retries = 3;
    int32_t saved = 0;
    // The old count is handed to the caller, who must keep it and pass it back. Here 3 is saved, 0
    // applies in between, and 3 returns.
    gemlo_disable_phy_retry_mechanism(&hw, &saved);
    EXPECT_EQ(saved, 3);
    EXPECT_EQ(hw.phy.mdic_retries, 0);
    gemlo_enable_phy_retry_mechanism(&hw, saved);
    EXPECT_EQ(hw.phy.mdic_retries, 3);
}

}  // namespace
