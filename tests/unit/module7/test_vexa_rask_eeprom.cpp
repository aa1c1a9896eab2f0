// The Rask PHY's EEPROM behind its I2C/MDIO bridge on a simulated host, through the adapter's
// PHY EEPROM slots: detection and size, byte reads and writes on both sides of address bit
// 16, the whole-EEPROM read (which the PHY NVM backup uses), the range checks, and a bridge
// whose status cannot be read, which is a failure rather than a completed operation.
#include <gtest/gtest.h>

#include <vector>

#include "kor_ops_logic.h"
#include "kor_phy_nvm_type.h"
#include "kor_rask_eeprom.h"
#include "model/function.h"
#include "model/vexa/vexa_external_phy.h"
#include "test_vexa_bringup_fixture.h"

namespace {

namespace sim = hostsim::vexa;

uint32_t g_lastPercent = 0;
void Progress(uint8_t percent) { g_lastPercent = percent; }

class VexaRaskEeprom : public vexatest::VexaHost {
protected:
    void Open() {
        StartHost({vexatest::VexaFunction(0xA0, 0, 0x1592, {{"netlist_phy_part", sim::kPartRask}})});
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(0xA0, 0), nullptr, &handle, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    void SetFault(const char* knob, int64_t value) {
        hostsim::PciLocation location;
        location.bus = 0xA0;
        host().function(location)->update([&](hostsim::FunctionDescription& d) {
            if (value == 0)
                d.faults.erase(knob);
            else
                d.faults[knob] = value;
        });
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(VexaRaskEeprom, IsThePhyNvmAndItsBytesAreReadAndWrittenOnBothSidesOfBit16) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(KorGetPhyNvmType(handle), 1u) << "a PHY EEPROM";
    uint32_t size = 0;
    ASSERT_EQ(KorGetPhyEepromSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, sim::kRaskEepromSize);

    const uint32_t addresses[] = {0, 0xFFFF, 0x10000, 0x1ABCD, 0x1FFFF};
    for (uint32_t address : addresses) {
        SCOPED_TRACE(address);
        uint8_t value = 0;
        ASSERT_EQ(KorReadPhyEeprom8(handle, address, &value), KOR_SUCCESS);
        EXPECT_EQ(value, sim::raskEepromFactoryByte(address));
        const uint8_t written = (uint8_t)(~value);
        ASSERT_EQ(KorWritePhyEeprom8(handle, address, written), KOR_SUCCESS);
        ASSERT_EQ(KorReadPhyEeprom8(handle, address, &value), KOR_SUCCESS);
        EXPECT_EQ(value, written);
    }
    // The neighbour across bit 16 kept its byte.
    uint8_t value = 0;
    ASSERT_EQ(KorReadPhyEeprom8(handle, 0xABCD, &value), KOR_SUCCESS);
    EXPECT_EQ(value, sim::raskEepromFactoryByte(0xABCD));
    EXPECT_EQ(_KorRaskReadPhyEeprom8(handle, 0x20000, &value), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorRaskWritePhyEeprom8(handle, 0x20000, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorGetAdapterFromHandle(handle)->PhyFlashInfo.OwnershipHeld, 0) << "each byte gave the EEPROM back";
}

TEST_F(VexaRaskEeprom, WholeEepromReadGivesEveryByteOnce) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<uint8_t> buffer(sim::kRaskEepromSize + 16, 0xEE);
    EXPECT_EQ(KorReadPhyEepromImage(handle, buffer.data(), sim::kRaskEepromSize - 1, nullptr), KOR_INVALID_PARAMETER)
        << "a buffer smaller than the EEPROM";
    g_lastPercent = 0;
    // A larger buffer: the EEPROM is read once, the bytes past it are left alone.
    ASSERT_EQ(KorReadPhyEepromImage(handle, buffer.data(), (uint32_t)buffer.size(), Progress), KOR_SUCCESS);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < sim::kRaskEepromSize; ++i)
        wrong += buffer[i] != sim::raskEepromFactoryByte(i);
    EXPECT_EQ(wrong, 0u);
    for (uint32_t i = sim::kRaskEepromSize; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xEE);
    EXPECT_GT(g_lastPercent, 95u);
    EXPECT_EQ(_KorGetAdapterFromHandle(handle)->PhyFlashInfo.OwnershipHeld, 0);
}

TEST_F(VexaRaskEeprom, BridgeStatusThatCannotBeReadIsAFailure) {
    ASSERT_NO_FATAL_FAILURE(Open());
    uint8_t value = 0;
    ASSERT_EQ(_KorRaskWaitForEepromOperationCompletion(handle, &value), KOR_SUCCESS);
    // Every MDIO read fails: no status was seen, and the wait must not report completion.
    SetFault("fw_fail_opcode", 0x06E4);
    EXPECT_NE(_KorRaskWaitForEepromOperationCompletion(handle, &value), KOR_SUCCESS);
    EXPECT_NE(_KorRaskReadPhyEepromByte(handle, 5, &value), KOR_SUCCESS);
    SetFault("fw_fail_opcode", 0);
    ASSERT_EQ(_KorRaskReadPhyEepromByte(handle, 5, &value), KOR_SUCCESS);
    EXPECT_EQ(value, sim::raskEepromFactoryByte(5));
}

}  // namespace
