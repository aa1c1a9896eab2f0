// Firmware state and flash of Tqk and Vqh: the recovery-mode decode, the NVM state read at
// bring-up, the PCIe serial number, the flash modules, flash ownership and the flash size
// found by probing reads.
#include <gtest/gtest.h>

#include "kor_pci.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

// Adds nothing to the shared host fixture. Each test starts its own simulated functions and opens
// them itself. A fault passed to ParvoxFunction is already in force during bring-up, while one set
// later through SetFault touches only the calls after it, so moving a fault from one place to the
// other changes what a test proves.
class ParvoxFirmware : public ParvoxHost {};

// One adapter serves the whole table: the fault is changed under an open handle, so each decode
// has to read the current state and not one remembered from bring-up. The row 0x20 shows that a
// nonzero raw value can still decode to mode 0.
TEST_F(ParvoxFirmware, RecoveryModeDecode) {
    const struct {
        int64_t knob;
        uint32_t mode;
    } cases[] = {{0, 0}, {0x0B, 1}, {0x30, 1}, {0x0C, 2}, {0x31, 2}, {0x33, 4}, {5, 5}, {6, 6}, {0x20, 0}};
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kVqh)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle), KOR_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        SetFault("fw_recovery", c.knob);
        // 0xFF is no expected mode, so a call that succeeds without writing its output fails the
        // comparison.
        uint32_t mode = 0xFF;
        ASSERT_EQ(_KorTqkGetFirmwareRecoveryMode(handle, &mode), KOR_SUCCESS);
        EXPECT_EQ(mode, c.mode);
        // Mode 5 is nonzero yet does not count as recovery; modes 1, 2, 4 and 6 do. A plain test
        // for nonzero would break the row {5, 5}.
        EXPECT_EQ(_KorTqkIsInRecoveryMode(handle), c.mode != 0 && c.mode != 5);
    }
    EXPECT_EQ(_KorTqkGetFirmwareRecoveryMode(handle, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(ParvoxFirmware, NvmStateReadAtBringUp) {
    for (uint16_t id : {kTqk, kVqh}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(id)}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        // The expected values are worked out from the live status register, so the test checks how
        // bring-up split the fields and not one fixed register value.
        const uint32_t status = DeviceRegister(0xB6100);
        const KOR_PARVOX_NVM_STATE& nvm = Context(handle)->Nvm;
        EXPECT_EQ(nvm.NvmPresent, status & 1);
        // Bits 5-7 are a power of two in KB: a field of 6 gives 1024 << 6 = 0x10000, the size
        // pinned on the next line.
        EXPECT_EQ(nvm.ShadowRamSize, 1024u << ((status >> 5) & 7));
        EXPECT_EQ(nvm.ShadowRamSize, 0x10000u) << "the simulated shadow RAM is 64 KB";
        // The bank field is two bits wide on Vqh and one bit on Tqk. With bits 9:8 equal to 2, Vqh
        // yields bank 2 and Tqk bank 0, so one mask cannot serve both.
        EXPECT_EQ(nvm.ValidBank, id == kVqh ? (status >> 8) & 3 : (status >> 8) & 1);
        EXPECT_EQ(nvm.BlankFlash, 0);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        // The handle has just been released by hand, so it must leave the fixture's list of open
        // handles before the next function is started.
        open_.clear();
        Finish();
    }
}

TEST_F(ParvoxFirmware, SerialNumberFromItsCapabilityAt0x148) {
    // Tqk keeps the serial-number capability at 0x148; a part that keeps it elsewhere (the
    // Tqe at 0x140) has none where the Tqk reading looks.
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, 0x41), ParvoxFunction(kTqe, 0x42)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle, Location(0x41)), KOR_SUCCESS);
    uint32_t low = 0;
    uint32_t high = 0;
    // The index counts dwords: 0x148 / 4 = 82 is the capability header, so 83 (0x14C) holds the
    // low half of the serial number and 84 (0x150) the high half.
    ASSERT_EQ(_KorReadPciConfigDwordChecked(Location(0x41), 83, &low), KOR_SUCCESS);
    ASSERT_EQ(_KorReadPciConfigDwordChecked(Location(0x41), 84, &high), KOR_SUCCESS);
    uint64_t serial = 0;
    ASSERT_EQ(_KorTqkReadSerialNumber(handle, &serial), KOR_SUCCESS);
    EXPECT_EQ(serial, ((uint64_t)high << 32) | low);
    EXPECT_NE(serial, 0u);
    EXPECT_EQ(_KorTqkReadSerialNumber(handle, nullptr), KOR_INVALID_PARAMETER);
    KOR_ADAPTER_HANDLE tqe = nullptr;
    ASSERT_EQ(Open(0, &tqe, Location(0x42)), KOR_SUCCESS);
    EXPECT_EQ(_KorTqkReadSerialNumber(tqe, &serial), KOR_PCI_CAPABILITY_NOT_FOUND);
}

TEST_F(ParvoxFirmware, FlashModulesByGeneration) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, 0x41), ParvoxFunction(kVqh, 0x42)}));
    KOR_ADAPTER_HANDLE tqk = nullptr;
    KOR_ADAPTER_HANDLE vqh = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &tqk, Location(0x41)), KOR_SUCCESS);
    ASSERT_EQ(Open(kNvmFlags, &vqh, Location(0x42)), KOR_SUCCESS);
    // The ids 0xFF07, 0xFF0D and 0xFF0E repeat 7, 13 and 14 in their low byte and are accepted on
    // Vqh only. Module 0 is supported but unsigned, and module 1 is supported by neither.
    const struct {
        KOR_FLASH_MODULE_ID module;
        bool tqk;
        bool vqh;
        bool isSigned;
    } cases[] = {{0, true, true, false},      {7, true, true, true},       {13, true, true, true},
                 {14, true, true, true},      {0xFF07, false, true, true}, {0xFF0D, false, true, true},
                 {0xFF0E, false, true, true}, {1, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        EXPECT_EQ(_KorTqkIsFlashModuleSupported(tqk, c.module), c.tqk);
        EXPECT_EQ(_KorTqkIsFlashModuleSupported(vqh, c.module), c.vqh);
        // Signing is asked of the Vqh handle alone; the table says nothing about the answer on
        // Tqk.
        EXPECT_EQ(_KorTqkIsFlashModuleSigned(vqh, c.module), c.isSigned);
    }
}

TEST_F(ParvoxFirmware, FlashOwnershipNestsAndIsSkippedOnABlankFlash) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, 0x41), ParvoxFunction(kTqk, 0x42, 0, {{"blank_flash", 1}})}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle, Location(0x41)), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkAcquireFlashOwnership(handle, 1), KOR_SUCCESS);
    EXPECT_EQ(Context(handle)->NvmHeld, 1);
    EXPECT_EQ(_KorTqkAcquireFlashOwnership(handle, 0), KOR_SUCCESS) << "already held: nothing is asked";
    // Ownership is a flag and not a count: after two successful acquires this single release
    // already clears NvmHeld. An inner acquire and release pair would therefore end the outer hold
    // too.
    ASSERT_EQ(_KorTqkReleaseFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(Context(handle)->NvmHeld, 0);
    EXPECT_EQ(_KorTqkReleaseFlashOwnership(handle), KOR_SUCCESS) << "not held: nothing to give back";
    EXPECT_EQ(Context(handle)->ToolsAciRefCount, 0);

    KOR_ADAPTER_HANDLE blank = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &blank, Location(0x42)), KOR_SUCCESS);
    EXPECT_EQ(_KorTqkGetFlashAccessMode(blank), KOR_PARVOX_FLASH_MODE_BLANK);
    // Success here means that the caller may go on, not that anything is held, so callers need no
    // separate path for a blank flash.
    EXPECT_EQ(_KorTqkAcquireFlashOwnership(blank, 1), KOR_SUCCESS);
    EXPECT_EQ(Context(blank)->NvmHeld, 0) << "a blank flash needs no ownership";
    EXPECT_EQ(_KorParvoxAcquireToolsAci(blank), KOR_SUCCESS);
    EXPECT_EQ(Context(blank)->ToolsAciRefCount, 0) << "nor the tools mailbox";
}

// The denial is in force from the start, yet the open succeeds: bring-up does not depend on being
// granted the NVM. The refused acquire must also undo its own mailbox hold, or the count would
// stay above 0.
TEST_F(ParvoxFirmware, DeniedNvmResourceIsABusyResource) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, 0x41, 0, {{"nvm_denied", 1}})}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    EXPECT_EQ(_KorTqkAcquireFlashOwnership(handle, 1), KOR_RESOURCE_BUSY);
    EXPECT_EQ(Context(handle)->NvmHeld, 0);
    EXPECT_EQ(Context(handle)->ToolsAciRefCount, 0);
}

// The knob is in MiB and the result in bytes: 8 << 20 = 0x800000. The size is checked twice, from
// a direct probe and from the value stored at bring-up.
TEST_F(ParvoxFirmware, FlashSizeByProbingReads) {
    const struct {
        int64_t mib;
        uint32_t size;
    } cases[] = {{8, 0x800000}, {16, 0x1000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mib);
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, 0x41, 0, {{"flash_mib", c.mib}})}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        uint32_t size = 0;
        ASSERT_EQ(_KorTqkDiscoverFlashSize(Adapter(handle), &size), KOR_SUCCESS);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(Adapter(handle)->FlashInfo.PartSize, c.size) << "the set-up at bring-up found the same";
        EXPECT_EQ(Adapter(handle)->FlashInfo.FlashId, 0xFAFA);
        EXPECT_EQ(Context(handle)->NvmHeld, 0) << "the probe gives its ownership back";
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

TEST_F(ParvoxFirmware, AProbeWhoseReadsAllFailFails) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    // No read is granted: every probe fails, which tells no size.
    SetFault("nvm_denied", 1);
    // The nonzero start value shows that a failed probe clears the output, so a caller cannot
    // mistake an old number for a size.
    uint32_t size = 0x1234;
    EXPECT_NE(_KorTqkDiscoverFlashSize(Adapter(handle), &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0u);
}

TEST_F(ParvoxFirmware, AlternateRamWordsAndTheirFailures) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    // 2047 is the last valid index, so together with the refusals at 2048 this pins both sides of
    // the limit.
    ASSERT_EQ(KorWriteAltRam32(handle, 2047, 0xCAFE1234), KOR_SUCCESS);
    uint32_t value = 0;
    ASSERT_EQ(KorReadAltRam32(handle, 2047, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xCAFE1234u);
    // Beyond the 2048 dwords nothing is read or written, and the caller is told.
    value = 0x55;
    EXPECT_EQ(KorReadAltRam32(handle, 2048, &value), KOR_INVALID_PARAMETER);
    EXPECT_EQ(value, 0x55u);
    EXPECT_EQ(KorWriteAltRam32(handle, 2048, 1), KOR_INVALID_PARAMETER);
    // A command that fails is a failure, not a zero.
    SetFault("tools_disabled", 1);
    // Index 0 is in range, so the error comes from the failing command and not from the range
    // check.
    EXPECT_EQ(KorReadAltRam32(handle, 0, &value), KOR_ALTRAM_READ_FAILED);
    EXPECT_EQ(KorWriteAltRam32(handle, 0, 1), KOR_ALTRAM_WRITE_FAILED);
}

TEST_F(ParvoxFirmware, SidebandRegistersOfTqk) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(KorReadSbQrhbRegister(handle, 0x12345678, 16, &value), KOR_INVALID_PARAMETER) << "destination 0-15";
    ASSERT_EQ(KorWriteSbQrhbRegister(handle, 0x00020010, 3, 0xA5A5), KOR_SUCCESS);
    ASSERT_EQ(KorReadSbQrhbRegister(handle, 0x00020010, 3, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xA5A5u);
    SetFault("tools_disabled", 1);
    // The same address and destination were read successfully just before, so only the disabled
    // tools interface can account for the failure.
    EXPECT_EQ(KorReadSbQrhbRegister(handle, 0x00020010, 3, &value), KOR_QRHB_ACCESS_FAILED);
}

// Both functions are the same device under the tool driver; only KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE
// differs, so differing answers come from the command interface.
TEST_F(ParvoxFirmware, EventsAndOverheatingNeedTheNormalCommandInterface) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, 0x41), ParvoxFunction(kTqk, 0x42)}, true));
    KOR_ADAPTER_HANDLE tools = nullptr;
    KOR_ADAPTER_HANDLE normal = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &tools, Location(0x41)), KOR_SUCCESS);
    ASSERT_EQ(Open(kNvmFlags | KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE, &normal, Location(0x42)), KOR_SUCCESS);
    ASSERT_EQ(Context(normal)->Hw.aci.use_tools, 0);
    uint8_t desc[32] = {};
    // The descriptor size is checked before the interface: 16 bytes is an invalid parameter even
    // on a handle that would refuse events anyway.
    EXPECT_EQ(KorReceiveAdminQEvent(tools, desc, 16, nullptr, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReceiveAdminQEvent(tools, desc, 32, nullptr, nullptr), KOR_FEATURE_NOT_ENABLED)
        << "no firmware events through the tools mailbox";
    // An empty queue has its own status, distinct from the refusal above, so a polling caller can
    // tell nothing yet from never.
    EXPECT_EQ(KorReceiveAdminQEvent(normal, desc, 32, nullptr, nullptr), KOR_NO_RECEIVE_PENDING);
    // Starts as true so that the later check for false passes only if the call wrote its result;
    // the corrupted flag below does the same.
    bool hot = true;
    EXPECT_EQ(KorCheckOverheating(tools, &hot), KOR_FEATURE_NOT_SUPPORTED_IN_MODE);
    ASSERT_EQ(KorCheckOverheating(normal, &hot), KOR_SUCCESS);
    EXPECT_FALSE(hot) << "no over-temperature event";
    bool corrupted = true;
    ASSERT_EQ(KorGetFirmwareStatus(normal, &corrupted), KOR_SUCCESS);
    EXPECT_FALSE(corrupted) << "bit 15: the firmware is valid";
}

}  // namespace
