// The bring-up with the OS layer in tool-driver mode: the tools queue is not in the mailbox
// registers for a revision-0 function, so the admin commands run over the DMA rings that the
// simulated adapter serves in the driver's DMA memory. Recovery mode on PF 0 refuses a
// transmit/receive bring-up there as well.
#include <gtest/gtest.h>

#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "model/vexa/vexa_firmware.h"
#include "test_vexa_bringup_fixture.h"
#include "private/vexa_i_nvm.h"

namespace {

using namespace vexatest;

// A virtual-time host with the tool kernel driver connected and the OS layer in tool-driver mode.
class VexaToolDriverBringUp : public VexaHost {};

TEST_F(VexaToolDriverBringUp, UpdateFlagsOpenOverTheAdminRings) {
    StartToolDriverHost({RingFunction(0xAE, 0), RingFunction(0xAF, 1)});
    ASSERT_FALSE(KorIsDriverlessMode());
    for (uint8_t function : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "PF " << (int)function);
        const KOR_DEVICE_LOCATION location = Location(function == 0 ? 0xAE : 0xAF, function);
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(KorInitializeAdapter(location, nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
        KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
        ASSERT_NE(context, nullptr);
        const vexa_hw& hw = context->Hw;
        EXPECT_EQ(context->AdminQReady, 1);
        EXPECT_EQ(hw.tools_aq_nvm, 1);
        EXPECT_EQ(hw.tools_q_in_csr, 0) << "the rings, not the mailbox";
        EXPECT_EQ(hw.pf_id, function);
        EXPECT_EQ(hw.fw_build, hostsim::vexa::kFwBuild);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(hw.fw_version[i], hostsim::vexa::kFwVersion[i]) << i;
            EXPECT_EQ(hw.api_version[i], hostsim::vexa::kApiVersion[i]) << i;
        }
        EXPECT_EQ(hw.func_caps.common_cap.num_rxq, 64u);
        EXPECT_EQ(hw.func_caps.common_cap.rxq_first_id, 64u * function);
        EXPECT_EQ(context->ToolsQRefCount, 0);

        // The bring-up gave its reference back: the last release took the tools rings down.
        // A new use programs the send ring at this module's DMA address and enables it.
        auto reg = [&](uint32_t offset) {
            uint32_t value = 0;
            EXPECT_EQ(KorReadMacRegister32(handle, offset, &value), KOR_SUCCESS);
            return value;
        };
        EXPECT_EQ(reg(0x80240) & 0x80000000u, 0u);
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle), KOR_SUCCESS);
        EXPECT_EQ(context->ToolsQRefCount, 1);
        EXPECT_NE(reg(0x80240) & 0x80000000u, 0u);
        EXPECT_NE(((uint64_t)reg(0x80140) << 32) | reg(0x80040), 0u);
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle), KOR_SUCCESS) << "a live ring of this module";
        EXPECT_EQ(context->ToolsQRefCount, 2);
        EXPECT_EQ(_KorVexaReleaseToolsAq(handle), KOR_SUCCESS);
        EXPECT_NE(reg(0x80240) & 0x80000000u, 0u) << "still held once";
        EXPECT_EQ(_KorVexaReleaseToolsAq(handle), KOR_SUCCESS);
        EXPECT_EQ(context->ToolsQRefCount, 0);
        EXPECT_EQ(reg(0x80240), 0u);
        uint8_t desc[32] = {};
        desc[2] = 0x01;  // get version
        ASSERT_EQ(KorSendAdminQCommand(handle, desc, sizeof(desc), nullptr, 0, 0), KOR_SUCCESS);
        EXPECT_EQ(desc[2], 0x01);
        EXPECT_EQ(desc[6] | (desc[7] << 8), 0) << "the firmware's return code";

        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(OutstandingAllocations(), allocations_) << "rings and buffers given back";
    }
}

// Recovery mode per PF in tool-driver mode: PF 0 opens without the transmit/receive flag and
// is refused with it; another PF is refused either way.
TEST_F(VexaToolDriverBringUp, RecoveryModeStatusesPerPf) {
    struct Case {
        uint8_t bus;
        uint8_t function;
        uint32_t flags;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {0xAD, 0, kUpdateFlags, KOR_SUCCESS},
        {0xAD, 0, kUpdateFlags | 0x80000000u, 0xC86A2059},
        {0xAE, 1, kUpdateFlags, 0xC86A205D},
        {0xAE, 1, kUpdateFlags | 0x80000000u, 0xC86A205D},
    };
    StartToolDriverHost({RingFunction(0xAD, 0, {{"fw_recovery", 1}}), RingFunction(0xAE, 1, {{"fw_recovery", 1}})});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "PF " << (int)c.function << " flags " << std::hex << c.flags);
        KOR_ADAPTER_HANDLE handle = nullptr;
        const KOR_STATUS status = KorInitializeAdapter(Location(c.bus, c.function), nullptr, &handle, c.flags);
        EXPECT_EQ(status, c.expected) << std::hex << status;
        if (status == KOR_SUCCESS) {
            EXPECT_EQ(_KorVexaGetContext(handle)->Hw.recovery_mode, 1);
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        } else {
            EXPECT_EQ(handle, nullptr);
        }
        EXPECT_EQ(OutstandingAllocations(), allocations_);
    }
}

// The flash reads an opened adapter gets: with the flash window mapped and the tool driver
// connected, the window itself; without the window, or without the driver, the firmware's.
TEST_F(VexaToolDriverBringUp, FlashReadsFollowTheWindowAndTheDriver) {
    StartToolDriverHost({RingFunction(0xAE, 0)});
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Location(0xAE, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    uint8_t* const mapped = adapter->FlashInfo.MappedAddress;
    uint8_t window = 0;

    adapter->FlashInfo.MappedAddress = nullptr;
    _KorVexaInstallNvmOperations(adapter, adapter->InitFlags);
    EXPECT_EQ(ops.ReadFlash8, _KorVexaReadFlash8);
    EXPECT_EQ(ops.ReadFlash32, _KorVexaReadFlash32);

    adapter->FlashInfo.MappedAddress = &window;
    _KorVexaInstallNvmOperations(adapter, adapter->InitFlags);
    EXPECT_EQ(ops.ReadFlash8, KorMemReadFlash8);
    EXPECT_EQ(ops.ReadFlash16, KorMemReadFlash16);
    EXPECT_EQ(ops.ReadFlash32, KorMemReadFlash32);

    const uint64_t driver = _KorOsSpecGetZtDriverHandle();
    _KorOsSpecSetZtDriverHandle(0);
    _KorVexaInstallNvmOperations(adapter, adapter->InitFlags);
    _KorOsSpecSetZtDriverHandle(driver);
    EXPECT_EQ(ops.ReadFlash8, _KorVexaReadFlash8);
    EXPECT_EQ(ops.ReadFlash16, _KorVexaReadFlash16);

    adapter->FlashInfo.MappedAddress = mapped;
    _KorVexaInstallNvmOperations(adapter, adapter->InitFlags);
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

}  // namespace
