// The gqm class's thermal sensors on the simulated gqai: sensor 0 from the MAC's registers,
// the NVM's thermal block (the factory one and variations of it) programming the limits of
// the sensors on the I2C bus and naming the ones read, and the types, ports and block kinds
// that are not handled.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "test_gemlo_fixture.h"

namespace {

struct I2cAccess {
    uint8_t reg;
    bool write;
    uint8_t value;
    bool operator==(const I2cAccess&) const = default;
};
std::vector<I2cAccess> gI2c;

int32_t RecordRead(gemlo_hw*, uint8_t offset, uint8_t address, uint8_t* data) {
    EXPECT_EQ(address, 0xF8);
    gI2c.push_back({offset, false, 0});
    *data = (uint8_t)(0x40 + offset);
    return GEMLO_STATUS_SUCCESS;
}
int32_t RecordWrite(gemlo_hw*, uint8_t offset, uint8_t address, uint8_t data) {
    EXPECT_EQ(address, 0xF8);
    gI2c.push_back({offset, true, data});
    return GEMLO_STATUS_SUCCESS;
}

class GemloGqmThermalTest : public gemlotest::GemloTest {
protected:
    void StartGqai() {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        hw.phy.ops.read_i2c_byte = RecordRead;
        hw.phy.ops.write_i2c_byte = RecordWrite;
        gI2c.clear();
    }
};

TEST_F(GemloGqmThermalTest, FactoryBlockProgramsTwoSensorsAndReadsTheFirst) {
    ASSERT_NO_FATAL_FAILURE(StartGqai());
    ASSERT_EQ(gemlo_init_thermal_sensor_thresh(&hw), GEMLO_STATUS_SUCCESS);
    // Sensor 0 from the MAC (caution 96, maximum 110); the block: delta 5, limits 90 and 80.
    EXPECT_EQ(hw.mac.thermal[0].location, 1);
    EXPECT_EQ(hw.mac.thermal[0].caution_thresh, 96);
    EXPECT_EQ(hw.mac.thermal[0].max_op_thresh, 110);
    EXPECT_EQ(hw.mac.thermal[1].location, 1);
    EXPECT_EQ(hw.mac.thermal[1].caution_thresh, 90);
    EXPECT_EQ(hw.mac.thermal[1].max_op_thresh, 85);
    EXPECT_EQ(hw.mac.thermal[2].location, 2);
    EXPECT_EQ(hw.mac.thermal[2].caution_thresh, 80);
    EXPECT_EQ(hw.mac.thermal[2].max_op_thresh, 75);
    EXPECT_EQ(gI2c, (std::vector<I2cAccess>{{0x20, true, 90}, {0x19, true, 80}}));

    gI2c.clear();
    ASSERT_EQ(gemlo_get_thermal_sensor_data(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.thermal[0].temp, 48);
    // A count of 2 reads sensor 1 only (the loop stops below the count).
    EXPECT_EQ(gI2c, (std::vector<I2cAccess>{{0x00, false, 0}}));
    EXPECT_EQ(hw.mac.thermal[1].temp, 0x40);
}

TEST_F(GemloGqmThermalTest, CountOfSevenWalksSevenWordsButKeepsTwoSensors) {
    ASSERT_NO_FATAL_FAILURE(StartGqai());
    const uint16_t pointer = EepromWord(0x3E);
    SetEepromWord(pointer, (uint16_t)(5u << 6 | 7u));
    for (uint32_t i = 3; i <= 7; i++) {
        SetEepromWord(pointer + i, (uint16_t)(3u << 10 | 2u << 8 | (60 + i)));
    }
    ASSERT_EQ(gemlo_init_thermal_sensor_thresh(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gI2c.size(), 7u);
    EXPECT_EQ(gI2c.back(), (I2cAccess{0x1A, true, 67}));
    EXPECT_EQ(hw.mac.thermal[2].caution_thresh, 80) << "sensors past 2 are not kept";
    gI2c.clear();
    ASSERT_EQ(gemlo_get_thermal_sensor_data(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gI2c, (std::vector<I2cAccess>{{0x00, false, 0}, {0x01, false, 0}}));
}

TEST_F(GemloGqmThermalTest, UnhandledCasesAnswerNotImplementedOrOnlySensorZero) {
    struct Row {
        const char* name;
        uint16_t port;
        gemlo_mac_type type;
        int32_t config;  // -1 the factory block; -2 no block (pointer 0xFFFF)
        int32_t status;
    };
    const Row rows[] = {
        {"second port", 1, GEMLO_MAC_GQAI, -1, GEMLO_STATUS_NOT_IMPLEMENTED},
        {"gqs", 0, GEMLO_MAC_GQS, -1, GEMLO_STATUS_NOT_IMPLEMENTED},
        {"another sensor kind", 0, GEMLO_MAC_GQAI, 0x0008 | 2, GEMLO_STATUS_NOT_IMPLEMENTED},
        {"no block", 0, GEMLO_MAC_GQAI, -2, GEMLO_STATUS_SUCCESS},
        {"no sensors", 0, GEMLO_MAC_GQAI, 0x0000, GEMLO_STATUS_SUCCESS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(StartGqai());
        hw.bus.func = r.port;
        hw.mac.type = r.type;
        if (r.config == -2) {
            SetEepromWord(0x3E, 0xFFFF);
        } else if (r.config >= 0) {
            SetEepromWord(EepromWord(0x3E), (uint16_t)r.config);
        }
        EXPECT_EQ(gemlo_init_thermal_sensor_thresh(&hw), r.status);
        EXPECT_EQ(gemlo_get_thermal_sensor_data(&hw), r.status);
        EXPECT_TRUE(gI2c.empty());
        if (r.status == GEMLO_STATUS_SUCCESS) {
            EXPECT_EQ(hw.mac.thermal[0].temp, 48);
            EXPECT_EQ(hw.mac.thermal[1].location, 0);
        }
        Stop();
    }
}

}  // namespace
