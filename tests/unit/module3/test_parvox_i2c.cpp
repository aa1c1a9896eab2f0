// The bit-banged I2C bus on simulated functions: byte reads and writes of the module EEPROM
// and the thermal sensor, retries, the bus clear, a held clock, and the combined transfers.
#include "shared/parvox_api.h"
#include "shared/parvox_i2c.h"
#include "shared/parvox_mac.h"
#include "shared/parvox_registers.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

class ParvoxI2c : public ParvoxTest {
protected:
    void StartWith(uint16_t device, uint32_t macType, const nlohmann::json& faults = nlohmann::json::object()) {
        FunctionSpec spec;
        spec.deviceId = device;
        spec.macType = macType;
        spec.extra = {{"faults", faults}};
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        hw.phy.phy_sync_mask = PARVOX_SWFW_PHY0;
    }
};

// The module's identification byte on both register maps: the oldest without output
// enables, a later one with them.
TEST_F(ParvoxI2c, ModuleBytesOnBothMapKinds) {
    struct Case {
        uint16_t device;
        uint32_t macType;
    };
    const Case cases[] = {{0x10FB, 2}, {0x15AB, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macType);
        ASSERT_NO_FATAL_FAILURE(StartWith(c.device, c.macType, {{"module", 2}}));
        uint8_t id = 0;
        ASSERT_EQ(parvox_read_i2c_eeprom(&hw, 0, &id), PARVOX_SUCCESS);
        EXPECT_EQ(id, 0x03) << "SFP identifier";
        uint8_t compliance = 0;
        ASSERT_EQ(parvox_read_i2c_byte(&hw, 3, 0xA0, &compliance), PARVOX_SUCCESS);
        EXPECT_NE(compliance & 0x10, 0) << "10GBASE-SR";
        EXPECT_EQ(Reg(0x10160) & 0x1F, 0u) << "the PHY's SW/FW bit is given back";
        if (c.macType == 2) {
            EXPECT_EQ(counts().writesOf[0x28] > 0, true);
            uint32_t writes = 0;
            for (const auto& [offset, n] : counts().writesOf) {
                writes += offset == 0x15F5C ? (uint32_t)n : 0;
            }
            EXPECT_EQ(writes, 0u);
        }
        Stop();
    }
}

// Rate select: the module's diagnostic bytes 110 and 118 are written and read back.
TEST_F(ParvoxI2c, ByteWriteAndSoftRateSelect) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2, {{"module", 8}}));
    parvox_set_rate_select_speed(&hw, 0x80);  // the slot is empty on the generic tables
    hw.mac.ops.set_rate_select_speed = nullptr;
    uint8_t before = 0;
    ASSERT_EQ(parvox_read_i2c_byte(&hw, 110, 0xA2, &before), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_write_i2c_byte(&hw, 110, 0xA2, (uint8_t)(before | 0x08)), PARVOX_SUCCESS);
    uint8_t after = 0;
    ASSERT_EQ(parvox_read_i2c_byte(&hw, 110, 0xA2, &after), PARVOX_SUCCESS);
    EXPECT_EQ(after, (uint8_t)(before | 0x08));
}

TEST_F(ParvoxI2c, ThermalSensorsOfTheTqbBoard) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2));
    ASSERT_EQ(parvox_init_thermal_sensor_thresh_generic(&hw), PARVOX_SUCCESS);
    EXPECT_NE(hw.mac.thermal_sensors[0].location, 0);
    EXPECT_NE(hw.mac.thermal_sensors[0].threshold, 0);
    EXPECT_LE(hw.mac.thermal_sensors[0].threshold_less_margin, hw.mac.thermal_sensors[0].threshold);
    ASSERT_EQ(parvox_get_thermal_sensor_data_generic(&hw), PARVOX_SUCCESS);
    EXPECT_NE(hw.mac.thermal_sensors[0].temp, 0);
    // Configuration bits 3-5 set: not this board's block, and no I2C access.
    const uint16_t pointer = EepromWord(0x26);
    SetEepromWord(pointer, (uint16_t)(EepromWord(pointer) | 0x8));
    ResetCounts();
    EXPECT_EQ(parvox_get_thermal_sensor_data_generic(&hw), PARVOX_NOT_IMPLEMENTED);
    EXPECT_EQ(counts().writesOf[0x28], 0u);
}

// A device that never acknowledges: every attempt ends with a bus clear; 11 attempts on the
// older types, 4 from type 6 on.
TEST_F(ParvoxI2c, NoAcknowledgeRetriesThenFails) {
    struct Case {
        uint16_t device;
        uint32_t macType;
        uint32_t attempts;
    };
    const Case cases[] = {{0x10FB, 2, 11}, {0x15AB, 7, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macType);
        ASSERT_NO_FATAL_FAILURE(StartWith(c.device, c.macType, {{"module", 2}, {"i2c_no_ack", 100}}));
        const uint64_t before = NowUs();
        const uint64_t virtualBefore = VirtualUs();
        uint8_t byte = 0;
        EXPECT_EQ(parvox_read_i2c_byte(&hw, 0, 0xA0, &byte), PARVOX_ERR_I2C);
        const uint64_t elapsed = NowUs() - before;
        EXPECT_GE(elapsed, c.attempts * 100000u) << "100 ms after each failed locked attempt";
        EXPECT_LT(VirtualUs() - virtualBefore, (c.attempts + 1) * 100000u) << "no pause after a further attempt";
        EXPECT_EQ(Reg(0x10160) & 0x1F, 0u);
        Stop();
    }
    // A probe of an empty cage on a later type still tries 11 times.
    ASSERT_NO_FATAL_FAILURE(StartWith(0x15AB, 7, {{"module", 1}}));
    hw.phy.sfp_type = PARVOX_SFP_TYPE_NOT_PRESENT;
    const uint64_t before = NowUs();
    uint8_t byte = 0;
    EXPECT_EQ(parvox_read_i2c_byte(&hw, 0, 0xA0, &byte), PARVOX_ERR_I2C);
    EXPECT_GE(NowUs() - before, 11u * 100000u);
}

// A short stretch is waited out; a clock held for good ends the transfer with -18.
TEST_F(ParvoxI2c, HeldClockEndsTheTransfer) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x15AB, 7, {{"module", 2}, {"i2c_clock_held", 20}}));
    uint8_t byte = 0;
    EXPECT_EQ(parvox_read_i2c_byte_unlocked(&hw, 0, 0xA0, &byte), PARVOX_SUCCESS);
    EXPECT_EQ(byte, 0x03);
    SetKnob("i2c_clock_held", 100000);
    EXPECT_EQ(parvox_read_i2c_byte_unlocked(&hw, 0, 0xA0, &byte), PARVOX_ERR_I2C);
}

// Combined transfers: the register's high byte carries bit 0 set for a read and clear for a
// write, and a checksum follows.
TEST_F(ParvoxI2c, CombinedTransfersReachNoRetimerHere) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x15AB, 7, {{"module", 1}}));
    uint16_t value = 0;
    const uint64_t virtualBefore = VirtualUs();
    EXPECT_EQ(parvox_read_i2c_combined_generic_int(&hw, 0xBE, 0x1234, &value, true), PARVOX_ERR_I2C);
    EXPECT_EQ(parvox_write_i2c_combined_generic_int(&hw, 0xBE, 0x1234, 1, false), PARVOX_ERR_I2C);
    EXPECT_LT(VirtualUs() - virtualBefore, 400000u)
        << "combined retries do not pause 100 ms (six attempts would take 600)";
    EXPECT_EQ(Reg(0x15F78) & 0x1F, 0u);
}

}  // namespace
}  // namespace parvoxtest
