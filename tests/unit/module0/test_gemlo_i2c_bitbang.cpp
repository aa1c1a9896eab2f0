// The gqm class's bit-banged I2C bus on the simulated gqai: byte reads and writes of the
// thermal sensor at 0xF8 under the bus's SW/FW resource, a missing device, a slave that holds
// the clock low, reads that fail and are retried after a bus clear, and firmware holding the
// bus.
#include <gtest/gtest.h>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_i2c_bitbang.h"
#include "test_gemlo_fixture.h"

namespace {

constexpr uint8_t kI2cSensor = 0xF8;
constexpr uint8_t kI2cAbsent = 0xA0;  // nothing answers there
constexpr uint8_t kI2cSensorCelsius = 0x2D;

class GemloI2cBitBangTest : public gemlotest::GemloTest {
protected:
    void StartGqai(nlohmann::json faults = nlohmann::json::object()) {
        gemlotest::FunctionSpec spec;
        spec.faults = faults;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
    bool BusResourceFree() { return (Reg(GEMLO_SW_FW_SYNC) & GEMLO_SWFW_PHY0_SM) == 0; }
};

TEST_F(GemloI2cBitBangTest, PhyInitialiserInstallsTheBitBangedByteAccessForEveryMedia) {
    ASSERT_NO_FATAL_FAILURE(StartGqai());
    for (uint32_t media : {GEMLO_MEDIA_COPPER, GEMLO_MEDIA_SERDES}) {
        SCOPED_TRACE(media);
        hw.phy.ops.read_i2c_byte = nullptr;
        hw.phy.ops.write_i2c_byte = nullptr;
        hw.phy.media_type = media;
        (void)gemlo_init_phy_params_gqm(&hw);
        EXPECT_EQ(hw.phy.ops.read_i2c_byte, gemlo_read_i2c_byte_generic);
        EXPECT_EQ(hw.phy.ops.write_i2c_byte, gemlo_write_i2c_byte_generic);
    }
}

TEST_F(GemloI2cBitBangTest, ReadsAndWritesTheSensorAndReleasesTheBus) {
    ASSERT_NO_FATAL_FAILURE(StartGqai());
    uint8_t value = 0;
    ASSERT_EQ(gemlo_read_i2c_byte_generic(&hw, 0x00, kI2cSensor, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(value, kI2cSensorCelsius);
    EXPECT_TRUE(BusResourceFree());

    // Bit patterns with both levels in every position, written then read back.
    for (uint8_t pattern : {0xA5, 0x5A, 0xFF, 0x01}) {
        SCOPED_TRACE(static_cast<int>(pattern));
        ASSERT_EQ(gemlo_write_i2c_byte_generic(&hw, 0x20, kI2cSensor, pattern), GEMLO_STATUS_SUCCESS);
        EXPECT_TRUE(BusResourceFree());
        ASSERT_EQ(gemlo_read_i2c_byte_generic(&hw, 0x20, kI2cSensor, &value), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(value, pattern);
    }
    // The other register is untouched by those writes.
    ASSERT_EQ(gemlo_read_i2c_byte_generic(&hw, 0x00, kI2cSensor, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(value, kI2cSensorCelsius);
}

// Bytes ending in a 0 bit would read as acknowledged if the master kept driving the data
// line after the byte: the missing device shows that the line is released for the acknowledge.
TEST_F(GemloI2cBitBangTest, MissingDeviceFailsReadAfterNineAttemptsAndWriteAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartGqai());
    uint8_t value = 0x77;
    uint64_t start = NowUs();
    uint64_t virtualStart = VirtualUs();
    EXPECT_EQ(gemlo_read_i2c_byte_generic(&hw, 0x00, kI2cAbsent, &value), GEMLO_STATUS_I2C_ERROR);
    const uint64_t readUs = NowUs() - start;
    EXPECT_GE(readUs, 9u * 100000u) << "nine attempts, 100 ms apart";
    EXPECT_LT(VirtualUs() - virtualStart, 10u * 100000u);
    EXPECT_TRUE(BusResourceFree());

    start = NowUs();
    virtualStart = VirtualUs();
    EXPECT_EQ(gemlo_write_i2c_byte_generic(&hw, 0x20, kI2cAbsent, 0x10), GEMLO_STATUS_I2C_ERROR);
    EXPECT_LT(VirtualUs() - virtualStart, 100000u) << "a write is not retried";
    EXPECT_TRUE(BusResourceFree());

    // The bus still works after the clears.
    ASSERT_EQ(gemlo_read_i2c_byte_generic(&hw, 0x00, kI2cSensor, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(value, kI2cSensorCelsius);
}

TEST_F(GemloI2cBitBangTest, ClockStretchWithinThePollsPassesBeyondThemFails) {
    struct Row {
        int64_t stretch;
        int32_t expected;
    };
    for (const Row& r : {Row{3, GEMLO_STATUS_SUCCESS}, Row{9, GEMLO_STATUS_SUCCESS}, Row{10, GEMLO_STATUS_I2C_ERROR},
                         Row{1000000, GEMLO_STATUS_I2C_ERROR}}) {
        SCOPED_TRACE(r.stretch);
        ASSERT_NO_FATAL_FAILURE(StartGqai({{"i2c_clock_stretch", r.stretch}}));
        EXPECT_EQ(gemlo_write_i2c_byte_generic(&hw, 0x20, kI2cSensor, 0x3C), r.expected);
        if (r.expected == GEMLO_STATUS_SUCCESS) {
            uint8_t value = 0;
            EXPECT_EQ(gemlo_read_i2c_byte_generic(&hw, 0x20, kI2cSensor, &value), GEMLO_STATUS_SUCCESS);
            EXPECT_EQ(value, 0x3C);
        }
        EXPECT_TRUE(BusResourceFree());
        Stop();
    }
}

TEST_F(GemloI2cBitBangTest, ReadFailingTwiceSucceedsOnTheThirdAttempt) {
    ASSERT_NO_FATAL_FAILURE(StartGqai());
    // For the first 150 ms the slave seems to hold the clock: attempts one and two fail.
    const uint64_t start = NowUs();
    const uint64_t virtualStart = VirtualUs();
    uint64_t clocksHeld = 0;
    hooks().read = [&](uint32_t offset, uint32_t* value) {
        if (offset != GEMLO_I2CPARAMS || NowUs() - start >= 150000) {
            return false;
        }
        *value = Reg(offset) & ~GEMLO_I2CPARAMS_CLK_IN;
        clocksHeld++;
        return true;
    };
    uint8_t value = 0;
    EXPECT_EQ(gemlo_read_i2c_byte_generic(&hw, 0x00, kI2cSensor, &value), GEMLO_STATUS_SUCCESS);
    hooks().read = nullptr;
    EXPECT_EQ(value, kI2cSensorCelsius);
    EXPECT_GE(NowUs() - start, 200000u);
    EXPECT_LT(VirtualUs() - virtualStart, 300000u);
    EXPECT_GT(clocksHeld, 0u);
    // Three takes and three releases of the bus.
    EXPECT_TRUE(BusResourceFree());
}

TEST_F(GemloI2cBitBangTest, FirmwareHoldingTheBusGivesSyncBusyWithoutTouchingIt) {
    ASSERT_NO_FATAL_FAILURE(StartGqai({{"fw_sync_mask", GEMLO_SWFW_PHY0_SM}}));
    uint8_t value = 0x77;
    EXPECT_EQ(gemlo_read_i2c_byte_generic(&hw, 0x00, kI2cSensor, &value), GEMLO_STATUS_I2C_SYNC_BUSY);
    EXPECT_EQ(value, 0x77);
    EXPECT_EQ(gemlo_write_i2c_byte_generic(&hw, 0x20, kI2cSensor, 1), GEMLO_STATUS_I2C_SYNC_BUSY);
    EXPECT_EQ(counts().writesOf[GEMLO_I2CPARAMS], 0u);
    EXPECT_EQ(counts().readsOf[GEMLO_I2CPARAMS], 0u);
}

// The thermal sensors' set-up and read over the real bus: the factory block's limits land in
// the sensor's registers and its temperature comes back.
TEST_F(GemloI2cBitBangTest, ThermalSensorsAreProgrammedAndReadOverTheBus) {
    ASSERT_NO_FATAL_FAILURE(StartGqai());
    hw.phy.ops.read_i2c_byte = gemlo_read_i2c_byte_generic;
    hw.phy.ops.write_i2c_byte = gemlo_write_i2c_byte_generic;
    ASSERT_EQ(gemlo_init_thermal_sensor_thresh(&hw), GEMLO_STATUS_SUCCESS);
    uint8_t value = 0;
    ASSERT_EQ(gemlo_read_i2c_byte_generic(&hw, 0x20, kI2cSensor, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(value, 90);
    ASSERT_EQ(gemlo_read_i2c_byte_generic(&hw, 0x19, kI2cSensor, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(value, 80);
    ASSERT_EQ(gemlo_get_thermal_sensor_data(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.thermal[1].temp, kI2cSensorCelsius);
}

TEST_F(GemloI2cBitBangTest, BitBangEnableSetsTheInterfaceAndTheMode) {
    ASSERT_NO_FATAL_FAILURE(StartGqai());
    SetReg(GEMLO_CTRL_EXT, Reg(GEMLO_CTRL_EXT) & ~GEMLO_CTRL_EXT_I2C_ENABLE);
    gemlo_set_i2c_bb(&hw);
    EXPECT_NE(Reg(GEMLO_CTRL_EXT) & GEMLO_CTRL_EXT_I2C_ENABLE, 0u);
    const uint32_t mode = GEMLO_I2CPARAMS_BB_EN | GEMLO_I2CPARAMS_DATA_OE_N | GEMLO_I2CPARAMS_CLK_OE_N;
    EXPECT_EQ(Reg(GEMLO_I2CPARAMS) & mode, mode);
}

}  // namespace
