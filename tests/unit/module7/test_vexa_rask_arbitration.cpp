// The Rask PHY's EEPROM arbitration against a fake mailbox whose firmware holds the PHY's
// MDIO registers: the tool holds the PHY interface (the firmware's link management off) from
// the prepare to the release, across the PHY register accesses in between, and gives it back
// once; a prepare whose N-th register write fails leaves the PHY as it found it (arbitration
// value and reset control) and holds neither the PHY interface nor the NVM.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "kor_ops_logic.h"
#include "private/vexa_i_internal.h"
#include "private/vexa_i_phy.h"
#include "private/vexa_i_rask_phy.h"
#include "shared/vexa_controlq.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_shared_fixture.h"

namespace {

constexpr uint16_t kMdioRead = 0x06E4;
constexpr uint16_t kMdioWrite = 0x06E5;
constexpr uint16_t kArbitration = (uint16_t)KOR_VEXA_RASK_REG_EEPROM_ARBITRATION;
constexpr uint16_t kReset = (uint16_t)KOR_VEXA_RASK_REG_RESET;
constexpr uint16_t kArbitrationAtStart = 0x0A50;

// What the slots saw: the PHY interface (acquire, release) and the firmware's NVM.
int g_phyAcquires = 0;
int g_phyReleases = 0;
int g_nvmAcquires = 0;
int g_nvmReleases = 0;
KOR_STATUS PhyAcquire(KOR_ADAPTER_HANDLE) {
    ++g_phyAcquires;
    return KOR_SUCCESS;
}
KOR_STATUS PhyRelease(KOR_ADAPTER_HANDLE) {
    ++g_phyReleases;
    return KOR_SUCCESS;
}
KOR_STATUS NvmAcquire(KOR_ADAPTER_HANDLE, uint32_t) {
    ++g_nvmAcquires;
    return KOR_SUCCESS;
}
KOR_STATUS NvmRelease(KOR_ADAPTER_HANDLE) {
    ++g_nvmReleases;
    return KOR_SUCCESS;
}

class VexaRaskArbitration : public vexatest::VexaSharedTest {
protected:
    void SetUp() override {
        VexaSharedTest::SetUp();
        context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_VEXA_ADAPTER_INTERFACE)));
        ASSERT_NE(context, nullptr);
        memset(context, 0, sizeof(*context));
        context->Hw = hw;
        adapter->ModuleContext = context;
        adapter->MacType = 0x70002;
        adapter->ExternalPhyNodePartNumber = 0x31;
        adapter->Operations.AcquirePhyInterface = PhyAcquire;
        adapter->Operations.ReleasePhyInterface = PhyRelease;
        adapter->Operations.AcquireFlashOwnership = NvmAcquire;
        adapter->Operations.ReleaseFlashOwnership = NvmRelease;
        g_phyAcquires = g_phyReleases = g_nvmAcquires = g_nvmReleases = 0;
        phy[kArbitration] = kArbitrationAtStart;
        device.firmware = [this](vexa_aq_desc& d, std::vector<uint8_t>&) {
            if (d.opcode != kMdioRead && d.opcode != kMdioWrite) {
                return;
            }
            const uint16_t reg = vexa_desc_get16(&d, 0x18);
            if (d.opcode == kMdioWrite && ++writes == failWrite) {
                d.retval = 5;
                d.flags |= 0x0004;
                return;
            }
            if (d.opcode == kMdioWrite) {
                phy[reg] = vexa_desc_get16(&d, 0x1A);
            } else {
                vexa_desc_put16(&d, 0x1A, phy[reg]);
            }
        };
    }
    void TearDown() override {
        _KorVexaFreeContextBuffers(context);
        adapter->ModuleContext = nullptr;
        KOR_FREE(context);
        VexaSharedTest::TearDown();
    }

    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    std::map<uint16_t, uint16_t> phy;  // the PHY's registers of MDIO device 31
    int writes = 0;
    int failWrite = 0;  // the N-th register write from the start fails; 0: none
};

TEST_F(VexaRaskArbitration, PhyInterfaceIsHeldFromPrepareToReleaseAndGivenBackOnce) {
    ASSERT_EQ(_KorVexaRaskPrepareEepromAccess(adapter), KOR_SUCCESS);
    EXPECT_EQ(phy[kArbitration], kArbitrationAtStart | 1);
    EXPECT_EQ(phy[kReset], 0x2000);
    EXPECT_EQ(g_phyAcquires, 1);
    EXPECT_EQ(g_phyReleases, 0) << "the prepare's register accesses must not give the interface back";
    EXPECT_EQ(adapter->PhyInterfaceOwned, 1);
    EXPECT_EQ(g_nvmAcquires, 1);
    EXPECT_EQ(g_nvmReleases, 0);

    // The tool works on the PHY meanwhile: the interface stays with it.
    uint16_t value = 0;
    ASSERT_EQ(_KorVexaReadPhyRegister16Ex(adapter, KOR_VEXA_RASK_MDIO_DEVICE, kArbitration, &value), KOR_SUCCESS);
    EXPECT_EQ(value, kArbitrationAtStart | 1);
    EXPECT_EQ(g_phyAcquires, 1);
    EXPECT_EQ(g_phyReleases, 0);

    ASSERT_EQ(_KorVexaRaskReleaseEepromAccess(adapter), KOR_SUCCESS);
    EXPECT_EQ(phy[kArbitration], kArbitrationAtStart);
    EXPECT_EQ(phy[kReset], 0);
    EXPECT_EQ(g_phyReleases, 1);
    EXPECT_EQ(adapter->PhyInterfaceOwned, 0) << "the access layer knows the interface was given back";
    EXPECT_EQ(g_nvmReleases, 1);

    // Afterwards a register access takes the interface for itself and gives it back.
    ASSERT_EQ(_KorVexaReadPhyRegister16Ex(adapter, KOR_VEXA_RASK_MDIO_DEVICE, kArbitration, &value), KOR_SUCCESS);
    EXPECT_EQ(g_phyAcquires, 2);
    EXPECT_EQ(g_phyReleases, 2);
    EXPECT_EQ(adapter->PhyInterfaceOwned, 0);
}

TEST_F(VexaRaskArbitration, PrepareWhoseRegisterWriteFailsLeavesThePhyAsItWas) {
    // The prepare writes the arbitration value with the tool's bit, then 0x3000 and 0x2000
    // to the reset control.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        phy = {{kArbitration, kArbitrationAtStart}, {kReset, 0}};
        writes = 0;
        failWrite = failing;
        g_phyAcquires = g_phyReleases = g_nvmAcquires = g_nvmReleases = 0;
        EXPECT_EQ(_KorVexaRaskPrepareEepromAccess(adapter), KOR_AQ_COMMAND_FAILED);
        EXPECT_EQ(adapter->RaskEepromAccessPrepared, 0);
        EXPECT_EQ(phy[kArbitration], kArbitrationAtStart) << "the firmware has the PHY's EEPROM again";
        EXPECT_EQ(phy[kReset], 0) << "the PHY is not left in reset";
        EXPECT_EQ(adapter->PhyInterfaceOwned, 0);
        EXPECT_EQ(g_phyReleases, g_phyAcquires) << "the PHY interface is given back";
        EXPECT_EQ(g_nvmReleases, g_nvmAcquires) << "the NVM is given back";
        EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0);
    }
    // A release after such a failure has nothing to give back; a new prepare works.
    failWrite = 0;
    EXPECT_EQ(_KorVexaRaskReleaseEepromAccess(adapter), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaRaskPrepareEepromAccess(adapter), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaRaskReleaseEepromAccess(adapter), KOR_SUCCESS);
    EXPECT_EQ(phy[kArbitration], kArbitrationAtStart);
}

}  // namespace
