// Which operation slots an opened 100-gigabit adapter ends with, per init-flag combination:
// the always-filled set, the admin/control-queue set (any of flags 31..28), the AltRAM size
// (any flag) and the register slots (through the BAR, or through the base driver when 0x2000
// forces it), on a host in base-driver mode.
#include <gtest/gtest.h>

#include "kor_basedriver_flash.h"
#include "kor_ops_logic.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

class VexaSlotSets : public VexaHost {};

TEST_F(VexaSlotSets, InitFlagsChooseTheInstalledSets) {
    struct Case {
        uint32_t flags;
        uint32_t initFlags;  // the adapter's flags after the bring-up widened them
        KOR_STATUS status;
        bool adminQueue;
        bool altRam;
        bool baseDriverRegisters;
    };
    // In base-driver mode only the CSR mailbox carries admin commands: a combination that keeps
    // NVM access on the normal admin queue (0x10000000) cannot bring the shared code up there.
    const Case cases[] = {
        {0x00000000, 0x00000000, KOR_SUCCESS, false, false, false},
        {kUpdateFlags, kUpdateFlags, KOR_SUCCESS, true, true, false},
        {kUpdateFlagsForced, kUpdateFlagsForced, KOR_SUCCESS, true, true, true},
        {0x40000000, 0x60000000, KOR_SUCCESS, true, true, false},
        {0x20000000, 0x60000000, KOR_SUCCESS, true, true, false},
        {0x60002000, 0x60002000, KOR_SUCCESS, true, true, true},
        {0x10000000, 0x10000000, KOR_ADAPTER_INITIALIZATION_FAILED, true, true, false},
        {0x50000000, 0x70000000, KOR_ADAPTER_INITIALIZATION_FAILED, true, true, false},
    };
    StartHost({VexaFunction(0xAE, 0, 0x1592), VexaFunction(0xAF, 0, 0x12D3)});
    for (uint8_t bus : {0xAE, 0xAF}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "bus " << std::hex << (int)bus << " flags " << c.flags);
            KOR_ADAPTER_HANDLE handle = nullptr;
            const KOR_STATUS status = KorInitializeAdapter(Location(bus, 0), nullptr, &handle, c.flags);
            ASSERT_EQ(status, c.status) << std::hex << status;
            if (status != KOR_SUCCESS) {
                EXPECT_EQ(handle, nullptr);
                EXPECT_EQ(OutstandingAllocations(), allocations_) << "a failed bring-up keeps nothing";
                continue;
            }
            const KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
            const KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
            EXPECT_EQ(adapter->InitFlags, c.initFlags);
            EXPECT_EQ(adapter->OffloadCapabilities, 0x0BF33FFFu);

            // Always there, whatever the flags.
            EXPECT_NE(ops.ReleaseAdapter, nullptr);
            EXPECT_NE(ops.StartAdapter, nullptr);
            EXPECT_NE(ops.ResetAdapterEx, nullptr);
            EXPECT_NE(ops.GetModuleId, nullptr);
            EXPECT_NE(ops.GetFirmwareStatus, nullptr);
            EXPECT_NE(ops.GetFirmwareRecoveryMode, nullptr);
            EXPECT_NE(ops.GetFlashAccessMode, nullptr);
            EXPECT_NE(ops.ReadPhyRegister16, nullptr);
            EXPECT_NE(ops.ReadI2CByte, nullptr);
            EXPECT_NE(ops.GetLinkSettings, nullptr);
            EXPECT_NE(ops.InitOffloadCapabilities, nullptr);
            EXPECT_NE(ops.GetTopologyHandle, nullptr);
            EXPECT_NE(ops.AcquirePhyInterface, nullptr);
            EXPECT_NE(ops.ReleasePhyInterface, nullptr);
            EXPECT_NE(ops.IsPhyIdNvmSupported, nullptr);
            EXPECT_EQ(ops.GetPortIndex != nullptr, (c.initFlags & 0x20000000) != 0);
            EXPECT_EQ(KorGetModuleId(handle), KOR_VEXA_MODULE_ID);

            // The admin and control queues with the NVM configuration records.
            EXPECT_EQ(ops.InitializeAdminQ != nullptr, c.adminQueue);
            EXPECT_EQ(ops.SendAdminQCommand != nullptr, c.adminQueue);
            EXPECT_EQ(ops.InitializeControlQ != nullptr, c.adminQueue);
            EXPECT_EQ(ops.CheckFwApiSupport != nullptr, c.adminQueue);
            EXPECT_EQ(ops.ReadNvmImmediateFields != nullptr, c.adminQueue);
            EXPECT_EQ(ops.WriteNvmFeatureConfig != nullptr, c.adminQueue);

            EXPECT_EQ(ops.GetAltRamSize != nullptr, c.altRam);
            uint32_t altRamSize = 0;
            EXPECT_EQ(KorGetAltRamSize(handle, &altRamSize), c.altRam ? KOR_SUCCESS : 0xC86A0003);
            EXPECT_EQ(altRamSize, c.altRam ? 2048u : 0u);

            // Transmit/receive needs bit 31, which none of these carries.
            EXPECT_EQ(ops.GetMediaType, nullptr);
            EXPECT_EQ(ops.GetInterfaceType, nullptr);

            EXPECT_EQ(ops.ReadMacRegister32 == &_KorBaseDriverReadRegister32, c.baseDriverRegisters);
            EXPECT_EQ(ops.ReadMacRegister32 == &_KorVexaReadMacRegister32, !c.baseDriverRegisters);
            EXPECT_EQ(_KorVexaGetContext(handle)->RegistersThroughBaseDriver, c.baseDriverRegisters ? 1 : 0);
            uint32_t pf = 0xFFFFFFFF;
            EXPECT_EQ(KorReadMacRegister32(handle, 0x9E880, &pf), KOR_SUCCESS) << "both register paths read";
            EXPECT_EQ(pf & 7u, 0u);

            ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
            EXPECT_EQ(OutstandingAllocations(), allocations_);
        }
    }
}

}  // namespace
