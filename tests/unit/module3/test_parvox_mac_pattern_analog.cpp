// The 10-gigabit MAC pattern modes that set the serial receiver up through the analog
// registers: on a tqb board with its link at 10 Gb/s serial (SFI, or KR where mode 55 takes
// mode 57's path) each mode changes the bits of its analog registers and keeps the others.
#include <gtest/gtest.h>

#include <string>

#include "brun_diagnostics.h"
#include "brun_ieee_test_modes.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_tqb.h"
#include "test_parvox_diag_node_fixture.h"

KOR_STATUS KorParvoxRegisterMacTypeFacts();  // the family's MAC-type facts, as the start-up list registers them

namespace {

using namespace parvoxitest;

constexpr uint16_t kSerialBoard = 0x10FB;
constexpr uint32_t kSfi = 2u << PARVOX_AUTOC2_10G_SERIAL_PMA_SHIFT;
constexpr uint32_t kKr = 0;
constexpr uint32_t kMacDebug = 0x42F0;

// The analog registers the modes change (block, register).
struct Analog {
    uint32_t block, reg;
};
constexpr Analog kAnalog[] = {{3, 0}, {1, 3}, {2, 0x13}, {1, 0x1E}};

class ParvoxMacPatternAnalog : public ParvoxDiagNode {
protected:
    void BeforeList() override { ASSERT_EQ(KorParvoxRegisterMacTypeFacts(), KOR_SUCCESS); }
    void TearDown() override {
        ParvoxDiagNode::TearDown();
        _KorRegisterMacTypeFacts(KOR_PARVOX_MODULE_ID, nullptr, 0);
    }
};

TEST_F(ParvoxMacPatternAnalog, EachModeChangesItsAnalogBits) {
    const struct {
        uint32_t mode;
        uint32_t serial;  // AUTOC2's serial interface
        uint8_t before[4];
        uint8_t after[4];
        bool macDebug;  // 0x42F0 bit 19 set
    } cases[] = {
        {56, kSfi, {0x41, 0xFF, 0x8B, 0x1C}, {0x61, 0x81, 0x8B, 0x1C}, false},
        {57, kSfi, {0x41, 0xFF, 0x8B, 0x1C}, {0x61, 0x88, 0x8B, 0x1C}, false},
        {55, kKr, {0x41, 0xFF, 0x8B, 0x1C}, {0x61, 0x88, 0x8B, 0x1C}, false},
        {59, kSfi, {0x61, 0xFF, 0x8B, 0x3C}, {0x41, 0xFF, 0xDB, 0x0C}, false},
        {60, kSfi, {0x61, 0xFF, 0x8B, 0x3C}, {0x41, 0xFF, 0x9B, 0x0C}, false},
        {62, kSfi, {0x61, 0xFF, 0x8B, 0x1C}, {0x41, 0xFF, 0x83, 0x2C}, true},
    };
    ASSERT_NO_FATAL_FAILURE(BringNode(kSerialBoard, nlohmann::json::object()));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ASSERT_EQ(KorWriteMacRegister32(h, PARVOX_AUTOC, PARVOX_LMS_10G_SERIAL << PARVOX_AUTOC_LMS_SHIFT), KOR_SUCCESS);
        ASSERT_EQ(KorWriteMacRegister32(h, PARVOX_AUTOC2, c.serial), KOR_SUCCESS);
        ASSERT_EQ(KorWriteMacRegister32(h, kMacDebug, 0), KOR_SUCCESS);
        for (uint32_t i = 0; i < 4; i++) {
            ASSERT_EQ(KorWriteAnalogRegister8(h, kAnalog[i].block, kAnalog[i].reg, c.before[i]), KOR_SUCCESS);
        }
        IEEE_TEST_RECORD record = {};
        ASSERT_EQ(IeeeSetupTest(node_, c.mode, &record), KOR_SUCCESS);
        for (uint32_t i = 0; i < 4; i++) {
            uint8_t value = 0;
            ASSERT_EQ(KorReadAnalogRegister8(h, kAnalog[i].block, kAnalog[i].reg, &value), KOR_SUCCESS);
            EXPECT_EQ(value, c.after[i]) << "analog " << kAnalog[i].block << "." << kAnalog[i].reg;
        }
        uint32_t debug = 0;
        ASSERT_EQ(KorReadMacRegister32(h, kMacDebug, &debug), KOR_SUCCESS);
        EXPECT_EQ((debug & 0x80000) != 0, c.macDebug);
        EXPECT_EQ(IeeeStopTest(node_), KOR_SUCCESS);
    }
}

}  // namespace
