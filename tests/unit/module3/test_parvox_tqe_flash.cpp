// The flash of Tqe through the host interface, against the simulated firmware and its flash:
// chunked reads and writes, the sector erase, the apply command proven by the restart
// counter, the firmware version, recovery and access mode.
#include <gtest/gtest.h>

#include <vector>

#include "model/parvox/parvox_model.h"
#include "model/parvox/parvox_tqe_nvm.h"
#include "private/parvox_i_flash_setup.h"
#include "private/parvox_i_tqe.h"
#include "shared/parvox_api.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;
using hostsim::parvox::kTqeFlashBytes;

// Flash ownership is the generation's own operation: the test stands for it and counts it.
uint32_t g_acquired = 0;
KOR_STATUS FakeAcquire(KOR_ADAPTER_HANDLE, uint32_t) {
    g_acquired++;
    return KOR_SUCCESS;
}
KOR_STATUS FakeRelease(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }
// The shadow-RAM words through the shared code's read (the EEPROM word slots of these
// generations are another part of the module).
KOR_STATUS SharedCodeRead(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t* value) {
    return parvox_read_eeprom(&_KorParvoxGetContext(handle)->Hw, (uint16_t)word, value) == 0 ? KOR_SUCCESS
                                                                                             : KOR_EEPROM_READ_FAILED;
}

class ParvoxTqeFlash : public ParvoxHost {
protected:
    void SetUp() override {
        ParvoxHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        KOR_ADAPTER_OPERATIONS& ops = Adapter(handle_)->Operations;
        ops.AcquireFlashOwnership = FakeAcquire;
        ops.ReleaseFlashOwnership = FakeRelease;
        g_acquired = 0;
        ASSERT_EQ(_KorTqeIdentifyFlash(handle_), KOR_SUCCESS);
        // What the bring-up's size probe finds for the whole flash.
        Adapter(handle_)->FlashInfo.WindowSize = Adapter(handle_)->FlashInfo.PartSize;
    }
    hostsim::parvox::ParvoxModel& Model() { return static_cast<hostsim::parvox::ParvoxModel&>(Function().model()); }
    uint32_t Seen(uint8_t command) { return Model().hostInterface()->commandsSeen(command); }
    std::vector<uint8_t> Flash(uint32_t offset, uint32_t length) {
        std::vector<uint8_t> bytes(length);
        EXPECT_TRUE(Model().firmwareFlash()->read(offset, bytes.data(), length));
        return bytes;
    }
    void SetFlash(uint32_t offset, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(Model().firmwareFlash()->replace(offset, bytes.data(), (uint32_t)bytes.size()));
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(ParvoxTqeFlash, ReadsGoInChunksAndRefuseBadRanges) {
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, kTqeFlashBytes);
    EXPECT_EQ(Adapter(handle_)->FlashInfo.PartSize, kTqeFlashBytes) << "the size the firmware reports";
    EXPECT_EQ(Adapter(handle_)->FlashInfo.PartApplied, 1u);
    std::vector<uint8_t> bytes(3000);
    ASSERT_EQ(_KorParvoxHostIfReadFlashData(handle_, 0x90000, 3000, bytes.data(), nullptr, 100), KOR_SUCCESS);
    EXPECT_EQ(bytes, Flash(0x90000, 3000));
    EXPECT_EQ(Seen(0x30), 3u) << "1024 + 1024 + 952 bytes";
    EXPECT_EQ(g_acquired, 3u) << "ownership per command";
    uint32_t dword = 0;
    ASSERT_EQ(KorReadFlash32(handle_, 0x90001, &dword), KOR_SUCCESS) << "any offset for 4 bytes";
    const std::vector<uint8_t> at = Flash(0x90001, 4);
    EXPECT_EQ(dword, at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24);
    EXPECT_EQ(_KorParvoxHostIfReadFlashData(handle_, 0, 6, bytes.data(), nullptr, 100), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorParvoxHostIfReadFlashData(handle_, kTqeFlashBytes - 4, 8, bytes.data(), nullptr, 100),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorParvoxHostIfReadFlashData(handle_, 0, 4, bytes.data(), nullptr, 0), KOR_INVALID_PARAMETER);
    // The whole-flash read tells a short buffer the size it needs.
    uint32_t length = 16;
    EXPECT_EQ(KorReadFlashImage(handle_, bytes.data(), &length), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, kTqeFlashBytes);
    SetFault("hi_status", 2);
    EXPECT_EQ(_KorParvoxHostIfReadFlashData(handle_, 0, 4, bytes.data(), nullptr, 100), KOR_FLASH_READ_FAILED);
}

TEST_F(ParvoxTqeFlash, RegionWritesEraseThenProgramBySectors) {
    std::vector<uint8_t> data(5000);
    for (uint32_t i = 0; i < data.size(); i++) {
        data[i] = (uint8_t)(i * 13 + 1);
    }
    const uint32_t at = 0x1F0000 + 0x100;
    SetFlash(0x1F0000, std::vector<uint8_t>(0x3000, 0x00));  // programmed: a write without erase shows
    ASSERT_EQ(KorWriteFlashRegion(handle_, data.data(), (uint32_t)data.size(), at, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Flash(at, (uint32_t)data.size()), data);
    EXPECT_EQ(Flash(0x1F0000, 0x100), std::vector<uint8_t>(0x100, 0xFF)) << "the region's sectors erased whole";
    EXPECT_EQ(Seen(0x35), 2u);
    EXPECT_EQ(Seen(0x32), 5u);
    // Exactly 12 KB: three one-sector commands (three at once only while they end before the end).
    ASSERT_EQ(KorEraseFlashRegion(handle_, 0x1E0000, 0x3000), KOR_SUCCESS);
    EXPECT_EQ(Seen(0x35), 5u);
    ASSERT_EQ(KorEraseFlashRegion(handle_, 0x1D0000, 0x4000), KOR_SUCCESS);
    EXPECT_EQ(Seen(0x35), 7u) << "16 KB: three, then one";
    EXPECT_EQ(KorEraseFlashRegion(handle_, kTqeFlashBytes - 0x1000, 0x2000), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorWriteFlashRegion(handle_, data.data(), (uint32_t)data.size(), kTqeFlashBytes - 8, nullptr),
              KOR_FLASH_IMAGE_BAD);
}

TEST_F(ParvoxTqeFlash, ApplyOfTheFirmwareIsProvenByItsRestartCounter) {
    // The running EMP image copied to the free area authenticates (same ids, same revision).
    const uint32_t slot = hostsim::parvox::kTqeModuleUnits * 0x1000u;
    std::vector<uint8_t> image = Flash(0x90000, slot);
    image[100] ^= 0x5A;  // a changed body
    SetFlash(0xD0000, image);
    ASSERT_EQ(_KorParvoxHostIfFlashModuleUpdate(handle_, 21), KOR_SUCCESS);
    EXPECT_EQ(Flash(0x90000, slot), image);
    EXPECT_EQ(DeviceRegister(0x15F40), 1u);
    // A firmware that does not come back: no counter movement is no success.
    SetFault("fw_counter_stuck", 1);
    EXPECT_EQ(_KorParvoxHostIfFlashModuleUpdate(handle_, 21), KOR_FIRMWARE_NOT_ACTIVATED);
    SetFault("fw_counter_stuck", 0);
    // Refused authentication: nothing is activated.
    const uint32_t restarts = Seen(0x38);
    SetFault("apply_fail", 1);
    EXPECT_EQ(_KorParvoxHostIfFlashModuleUpdate(handle_, 21), KOR_MODULE_AUTHENTICATION_FAILED);
    EXPECT_EQ(Seen(0x38), restarts);
    SetFault("apply_fail", 0);
    // The firmware's own checks: a lower security revision or another device's module.
    std::vector<uint8_t> older = image;
    older[hostsim::parvox::kTqeHeaderSrev] = 0;
    SetFlash(0xD0000, older);
    EXPECT_EQ(_KorParvoxHostIfFlashModuleUpdate(handle_, 21), KOR_MODULE_AUTHENTICATION_FAILED);
    std::vector<uint8_t> foreign = image;
    foreign[hostsim::parvox::kTqeHeaderDeviceId] ^= 1;
    SetFlash(0xD0000, foreign);
    EXPECT_EQ(_KorParvoxHostIfFlashModuleUpdate(handle_, 21), KOR_MODULE_AUTHENTICATION_FAILED);
    // Modules other than the EMP image need no restart.
    SetFlash(0xD0000, Flash(0x50000, slot));
    ASSERT_EQ(_KorParvoxHostIfFlashModuleUpdate(handle_, 9), KOR_SUCCESS);
    EXPECT_EQ(Seen(0x38), restarts);
    EXPECT_EQ(_KorParvoxHostIfModuleCode(0), 0xFF);
    EXPECT_EQ(_KorParvoxHostIfModuleCode(7), 0xFE);
    EXPECT_EQ(_KorParvoxHostIfModuleCode(30), 0);
    EXPECT_EQ(_KorParvoxHostIfGetUpdateBehaviour(handle_), 1);
}

TEST_F(ParvoxTqeFlash, ModuleReadsStayInsideTheModule) {
    Adapter(handle_)->Operations.ReadEeprom16 = SharedCodeRead;
    const uint32_t slot = hostsim::parvox::kTqeModuleUnits * 0x1000u;
    // Whole dwords through the read command, the odd tail byte by byte.
    std::vector<uint8_t> bytes(7);
    ASSERT_EQ(KorReadFlashModule(handle_, 21, 0x10, bytes.data(), 7), KOR_SUCCESS);
    EXPECT_EQ(bytes, Flash(0x90010, 7));
    // Past the module's end: shortened, the rest left 0xFF.
    std::vector<uint8_t> tail(16, 0);
    ASSERT_EQ(KorReadFlashModule(handle_, 21, slot - 8, tail.data(), 16), KOR_SUCCESS);
    std::vector<uint8_t> expected = Flash(0x90000 + slot - 8, 8);
    expected.resize(16, 0xFF);
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(KorReadFlashModule(handle_, 21, slot, tail.data(), 4), KOR_INVALID_PARAMETER);
    // A reply longer than its header's length byte can say (the high bits ride in the status
    // byte) comes back whole.
    std::vector<uint8_t> long_(0x5F0, 0);
    ASSERT_EQ(KorReadFlashModule(handle_, 21, 0x20, long_.data(), (uint32_t)long_.size()), KOR_SUCCESS);
    EXPECT_EQ(long_, Flash(0x90020, (uint32_t)long_.size()));
    EXPECT_EQ(_KorTqeReadFlashModule(handle_, 22, 0, tail.data(), 4), KOR_INVALID_PARAMETER) << "not a Tqe module";
}

TEST_F(ParvoxTqeFlash, FirmwareVersionRecoveryAndAccessMode) {
    // The version word of the EMP image, behind its shadow-RAM pointer.
    char text[KOR_TQE_VERSION_TEXT] = {};
    Adapter(handle_)->Operations.ReadEeprom16 = SharedCodeRead;
    ASSERT_EQ(KorGetFirmwareVersion(handle_, text), KOR_SUCCESS);
    EXPECT_STREQ(text, "REV:1.5");
    Model().eeprom().setWord(0x3A, 0x8000 | 0x200);  // 2 MiB: the flash's end
    EXPECT_EQ(KorGetFirmwareVersion(handle_, text), KOR_FLASH_IMAGE_BAD);
    EXPECT_STREQ(text, "Error: Firmware pointer exceeds flash size");
    uint32_t mode = 9;
    ASSERT_EQ(KorGetFirmwareRecoveryMode(handle_, &mode), KOR_SUCCESS);
    EXPECT_EQ(mode, 0u);
    SetDeviceRegister(KOR_TQE_REG_FIRMWARE_STATE, 0x20);
    ASSERT_EQ(KorGetFirmwareRecoveryMode(handle_, &mode), KOR_SUCCESS);
    EXPECT_EQ(mode, KOR_TQE_RECOVERY_NVM);

    // Secure mode: the firmware alone reaches the flash; debug mode opens the direct modes.
    EXPECT_EQ(KorGetFlashAccessMode(handle_), KOR_TQE_FLASH_MODE_HOST_INTERFACE);
    SetFault("debug_mode", 1);
    EXPECT_EQ(KorGetFlashAccessMode(handle_), KOR_TQE_FLASH_MODE_SPI) << "the firmware status is good";
    SetFault("debug_mode", 0);
    SetFault("eeprom_absent", 1);
    EXPECT_EQ(KorGetFlashAccessMode(handle_), KOR_TQE_FLASH_MODE_NONE);
    EXPECT_EQ(KorGetFirmwareVersion(handle_, text), KOR_FLASH_DOES_NOT_EXIST);
    EXPECT_STREQ(text, "Flash not present");
}

// The first size query sets the flash up: the part and size the firmware reports, asked once
// per adapter; an adapter brought up without flash operations has no flash.
TEST_F(ParvoxTqeFlash, TheFirstSizeQuerySetsTheFlashUpThroughTheFirmware) {
    KorAdapter* adapter = Adapter(handle_);
    adapter->FlashInfo.WindowSize = 0;
    adapter->FlashInfo.PartSize = 0;
    adapter->FlashInfo.PartApplied = 0;
    const uint32_t asked = Seen(0x37);
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, kTqeFlashBytes);
    EXPECT_EQ(adapter->FlashInfo.PartApplied, 1u);
    EXPECT_EQ(adapter->FlashInfo.MappedAddress, nullptr) << "the firmware path keeps no window";
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(Seen(0x37), asked + 1) << "set up once";

    adapter->InitFlags &= ~KOR_INIT_FLAG_FLASH;
    EXPECT_EQ(_KorParvoxInitializeFlash(handle_), KOR_FLASH_DOES_NOT_EXIST);
    EXPECT_EQ(adapter->FlashInfo.FlashId, 0xFFFF);
    EXPECT_EQ(adapter->FlashInfo.WindowSize, 0u);
    EXPECT_EQ(_KorParvoxInitializeFlash(nullptr), KOR_INVALID_PARAMETER);
}

TEST(ParvoxFlashLayout, SizeCodeAndTheReservedTop) {
    const struct {
        uint32_t layout;
        uint32_t size;
    } cases[] = {
        {7u << 6 | 0x4, 0x800000},                    // largest code, whole flash
        {7u << 6, 0x800000 - 0x40000},                // without bit 2 the top 256 KB are not the device's
        {5u << 6 | 0x4, 0x200000},     {2u << 6, 0},  // a code below the reserve leaves nothing
        {0xFFFFFE3Bu | 0x4, 0x10000},                 // only bits 8:6 and 2 count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_KorParvoxFlashLayoutSize(c.layout), c.size) << std::hex << c.layout;
    }
}

}  // namespace
