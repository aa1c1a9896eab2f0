// The compliance test modes of the 40-gigabit boards of MAC type 0x50003 whose lanes are
// driven by an external serial PHY on the bit-banged I2C bus: the PHY is found at either
// address (beside the EEPROM PHY of the board that carries one), a mode leaves its sequence in
// the PHY's registers and takes no on-chip pattern, and the stop reloads the PHY and gives it
// back to the firmware.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "brun_ieee_test_modes.h"
#include "brun_ieee_test_modes_sideband.h"
#include "model/selk/selk_model.h"
#include "test_selk_test_modes_fixture.h"

namespace {

using namespace selktest;

constexpr uint32_t kOnChipPatternControl = 0x4E50;

class SelkSerialPhy : public SelkTestModes {
protected:
    hostsim::SerialPhyRegisters& Phy(const char* location = "0000:5e:00.0") {
        hostsim::SerialPhyRegisters* phy = Model(location).phys().serialPhy();
        EXPECT_NE(phy, nullptr);
        return *phy;
    }
    std::map<uint16_t, uint16_t> Registers(const char* location) {
        std::map<uint16_t, uint16_t> values;
        for (uint16_t r : {0x12B4, 0x1298, 0x1892, 0x1896, 0x1898, 0x189C, 0x188E}) {
            values[r] = Phy(location).read(r);
        }
        return values;
    }
};

TEST_F(SelkSerialPhy, ModesRunOnThePhyFoundAndTheStopReloadsIt) {
    using Values = std::map<uint16_t, uint16_t>;
    const Values none = {{0x12B4, 0}, {0x1298, 0}, {0x1892, 0}, {0x1896, 0}, {0x1898, 0}, {0x189C, 0}, {0x188E, 0}};
    const Values head = {{0x12B4, 0x0259}, {0x1298, 0x0B04}, {0x1892, 0x0022}, {0x188E, 0x0019}};
    auto with = [&](Values extra) {
        Values v = none;
        for (const auto& [r, x] : head) {
            v[r] = x;
        }
        for (const auto& [r, x] : extra) {
            v[r] = x;
        }
        return v;
    };
    // Two boards, one a bus.
    const struct {
        uint16_t device;
        int64_t placement;
        uint8_t address;
        const char* location;
    } boards[] = {{0x37D0, 2, 0xBE, "0000:5e:00.0"}, {0x37D0, 1, 0xB0, "0000:5f:00.0"}};
    const struct {
        uint32_t mode;
        Values values;
    } modes[] = {
        {57, with({{0x1896, 0x2002}, {0x1898, 0xFF00}, {0x189C, 1}})}, {62, with({{0x1896, 0x2001}})}, {58, none}};
    std::vector<nlohmann::json> functions;
    for (uint8_t i = 0; i < 2; i++) {
        functions.push_back(
            SelkFunction((uint8_t)(kBus + i), 0, boards[i].device, {{"serial_phy", boards[i].placement}}));
        functions.back()["interface"] = "vmnic" + std::to_string(2 + i);
    }
    ASSERT_NO_FATAL_FAILURE(StartNodes(functions));
    for (uint32_t b = 0; b < 2; b++) {
        const auto& board = boards[b];
        SCOPED_TRACE(board.location);
        BRUN_ADAPTER_NODE* node = nodes_[b];
        uint8_t address = 0;
        ASSERT_EQ(_IeeeInPhiGetPhyAddress(node, &address), KOR_SUCCESS);
        EXPECT_EQ(address, board.address);
        for (const auto& m : modes) {
            SCOPED_TRACE("mode " + std::to_string(m.mode));
            const uint32_t reloads = Phy(board.location).reloads();
            IEEE_TEST_RECORD record = {};
            EXPECT_EQ(IeeeSetupTest(node, m.mode, &record), KOR_SUCCESS);
            EXPECT_EQ(record.PhyI2cAddress, board.address);
            EXPECT_EQ(Registers(board.location), m.values);
            uint32_t control = 0;
            ASSERT_EQ(KorReadSbQrhbRegister(node->AdapterHandle, kOnChipPatternControl, 0, &control), KOR_SUCCESS);
            EXPECT_EQ(control & 0x0100, 0u) << "no on-chip pattern runs";
            EXPECT_EQ(IeeeStopTest(node), KOR_SUCCESS);
            EXPECT_EQ(Registers(board.location), none) << "the stop reloads the PHY";
            EXPECT_EQ(Phy(board.location).reloads(), reloads + 1);
            EXPECT_TRUE(Model(board.location).phys().firmwareDrivesPhy()) << "the PHY is the firmware's again";
        }
    }
}

// The board whose EEPROM PHY is that part: the PHY found is its own, and the stop reloads it.
TEST_F(SelkSerialPhy, TheEepromPhyBoardsOwnPhyTakesTheModes) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x37D3));
    uint8_t address = 0;
    ASSERT_EQ(_IeeeInPhiGetPhyAddress(node_, &address), KOR_SUCCESS);
    EXPECT_EQ(address, 0xBE);
    const uint32_t reloads = Model().phys().eepromPhy()->reloads();
    IEEE_TEST_RECORD record = {};
    EXPECT_EQ(IeeeSetupTest(node_, 59, &record), KOR_SUCCESS);
    EXPECT_EQ(IeeeStopTest(node_), KOR_SUCCESS);
    EXPECT_EQ(Model().phys().eepromPhy()->reloads(), reloads + 1);
    EXPECT_TRUE(Model().phys().firmwareDrivesPhy());
}

// `hostsim show` reports the serial PHY with what a running mode wrote.
TEST_F(SelkSerialPhy, TheModelShowsTheRunningSequence) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x37D0, {{"serial_phy", 2}}));
    IEEE_TEST_RECORD record = {};
    ASSERT_EQ(IeeeSetupTest(node_, 59, &record), KOR_SUCCESS);
    const nlohmann::json shown = Model().phys().report()["serial_phy"];
    EXPECT_EQ(shown["address"], "0xBE");
    EXPECT_EQ(shown["registers"]["0x1896"], "0x2041");
    EXPECT_EQ(IeeeStopTest(node_), KOR_SUCCESS);
    EXPECT_TRUE(Model().phys().report()["serial_phy"]["registers"].empty());
}

}  // namespace
