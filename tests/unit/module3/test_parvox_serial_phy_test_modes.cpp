// The compliance test modes of the 10-gigabit boards (MAC types 0x30005 and 0x30006) whose lanes
// are driven by an external serial PHY on the I2C bus: the PHY is found at either address, each
// mode leaves in its registers what the mode writes, a mode without a sequence writes nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "brun_diagnostics.h"
#include "brun_ieee_test_modes.h"
#include "brun_ieee_test_modes_sideband.h"
#include "kor_mac_type_facts.h"
#include "model/parvox/parvox_model.h"
#include "test_parvox_diag_node_fixture.h"

KOR_STATUS KorParvoxRegisterMacTypeFacts();  // the family's MAC-type facts, as the start-up list registers them

namespace {

using namespace parvoxitest;

class ParvoxSerialPhy : public ParvoxDiagNode {
protected:
    void BeforeList() override { ASSERT_EQ(KorParvoxRegisterMacTypeFacts(), KOR_SUCCESS); }
    void TearDown() override {
        ParvoxDiagNode::TearDown();
        _KorRegisterMacTypeFacts(KOR_PARVOX_MODULE_ID, nullptr, 0);
    }
    hostsim::parvox::SerialPhy& Phy() {
        auto* phy = dynamic_cast<hostsim::parvox::ParvoxModel&>(Function().model()).serialPhy();
        EXPECT_NE(phy, nullptr);
        return *phy;
    }
    std::map<uint16_t, uint16_t> Registers(std::initializer_list<uint16_t> regs) {
        std::map<uint16_t, uint16_t> values;
        for (uint16_t r : regs) {
            values[r] = Phy().value(r);
        }
        return values;
    }
};

// TQF_x boards: the SFP board with its retimer at 0xBE (the PHY at 0xB0) and another board
// with the PHY at 0xBE; a TQF_a board with the PHY at 0xB0.
struct Board {
    uint16_t device;
    int64_t placement;
    uint8_t address;
};
constexpr Board kBoards[] = {{0x15AC, 1, 0xB0}, {0x15AB, 2, 0xBE}, {0x15C2, 1, 0xB0}};

TEST_F(ParvoxSerialPhy, EachModeWritesItsSequenceToThePhyFound) {
    const std::initializer_list<uint16_t> regs = {0x12B4, 0x1298, 0x1892, 0x1896, 0x1898,
                                                  0x1899, 0x189A, 0x189B, 0x189C, 0x188E};
    using Values = std::map<uint16_t, uint16_t>;
    const Values none = {{0x12B4, 0}, {0x1298, 0}, {0x1892, 0}, {0x1896, 0}, {0x1898, 0},
                         {0x1899, 0}, {0x189A, 0}, {0x189B, 0}, {0x189C, 0}, {0x188E, 0}};
    Values prbs = none;
    prbs[0x12B4] = 0x0259;
    prbs[0x1298] = 0x0B04;
    prbs[0x1892] = 0x0022;
    prbs[0x188E] = 0x0019;
    Values words = prbs;
    words[0x1896] = 0x2002;
    words[0x1898] = 0xFF00;
    words[0x1899] = 0xFF00;
    words[0x189C] = 1;
    Values mode59 = prbs;
    mode59[0x1896] = 0x2041;
    Values mode62 = prbs;
    mode62[0x1896] = 0x2001;
    const struct {
        uint32_t mode;
        Values values;
    } cases[] = {{57, words}, {70, words}, {59, mode59}, {62, mode62}, {55, none}, {60, none}};
    for (const Board& board : kBoards) {
        SCOPED_TRACE(board.device);
        ASSERT_NO_FATAL_FAILURE(BringNode(board.device, {{"serial_phy", board.placement}}));
        uint8_t address = 0;
        ASSERT_EQ(_IeeeInPhiGetPhyAddress(node_, &address), KOR_SUCCESS);
        EXPECT_EQ(address, board.address);
        for (const auto& c : cases) {
            SCOPED_TRACE("mode " + std::to_string(c.mode));
            IEEE_TEST_RECORD record = {};
            EXPECT_EQ(IeeeSetupTest(node_, c.mode, &record), KOR_SUCCESS);
            EXPECT_EQ(record.PhyI2cAddress, board.address);
            EXPECT_EQ(Registers(regs), c.values);
            EXPECT_EQ(IeeeStopTest(node_), KOR_SUCCESS);
            EXPECT_EQ(Registers(regs), none) << "the stop reloads the PHY";
        }
        Drop();
    }
}

TEST_F(ParvoxSerialPhy, WithoutThePhyNoAddressIsFound) {
    ASSERT_NO_FATAL_FAILURE(BringNode(kBoards[0].device, nlohmann::json::object()));
    uint8_t address = 0x55;
    EXPECT_EQ(_IeeeInPhiGetPhyAddress(node_, &address), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(address, 0x55);
}

}  // namespace
