// The 40-gigabit recovery operations over the simulated adapter of the default host: what
// they read from the secure section through the family module is what the factory wrote there,
// and a recovery image built from another adapter's factory image takes this adapter's
// identity, its management MAC addresses where the adapter's manageability table reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "families/selk/vem_selk_recovery.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "modules/vem_dual_bank_nvm.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "model/function.h"
#include "model/selk/selk_firmware.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_model.h"
#include "recovery/vem_recovery.h"
#include "selk_i.h"
#include "test_selk_device_fixture.h"

namespace {

namespace sk = hostsim::selk;

class SelkRecoveryDevice : public selkdevice::SelkSimulatedDevice {};

TEST_F(SelkRecoveryDevice, TheSecureSectionGivesTheFactoryIdentity) {
    ASSERT_NO_FATAL_FAILURE(BringUp());
    EXPECT_EQ(_VemSelkValidateManufacturingData(device_, nullptr, nullptr, nullptr), 0u);
    ASSERT_EQ(_VemSelkReadETrackIdFromSecureArea(device_), 0u);
    EXPECT_EQ(device_->EepromModule.ETrackId, sk::kFactoryEtrack);
    ASSERT_EQ(_VemSelkReadPbaFromSecureArea(device_), 0u);
    EXPECT_STREQ(device_->Pba, sk::kFactoryPartNumber);
    VEM_FUNCTION* function = device_->CurrentFunction;
    memset(function->LanMac, 0, sizeof function->LanMac);
    ASSERT_EQ(_VemSelkReadMacAddressFromSecureArea(function), 0u);
    std::array<uint8_t, 6> mac{};
    ASSERT_TRUE(sk::parseMacAddress(Fn().description().macAddress, mac));
    EXPECT_EQ(memcmp(function->LanMac, mac.data(), 6), 0);
}

TEST_F(SelkRecoveryDevice, ARecoveryImageTakesTheAdaptersIdentity) {
    ASSERT_NO_FATAL_FAILURE(BringUp());
    // Another adapter's factory image: other MAC addresses, and no part number of its own.
    sk::FactorySpec spec;
    spec.mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x00};
    std::vector<uint8_t> bytes = sk::buildFactoryImage(spec);
    auto word = [&bytes](uint32_t w) { return (uint16_t)(bytes[2 * w] | bytes[2 * w + 1] << 8); };
    ASSERT_EQ(word(0x15), 0xFAFAu) << "the part number in the pointer form";
    const uint32_t block = word(0x16);
    for (uint32_t i = 1; i <= 5; ++i) {
        bytes[2 * (block + i)] = 'X';
        bytes[2 * (block + i) + 1] = 'X';
    }
    const std::string path = tmp_.write("other.bin", std::string(bytes.begin(), bytes.end()));
    snprintf(device_->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
    device_->KfoFunctions.VemFuncValidateManufacturingData = _VemSelkValidateManufacturingData;
    VemSelkInstallRecoveryRoutines();

    VEM_IMAGE_HANDLE image{};
    const VEM_STATUS status = _VemGenRecoveryCreateNvmImage(device_, nullptr, &image);
    EXPECT_EQ(status, 0u);
    ASSERT_NE(image.Payload, nullptr);
    std::string pba;
    for (uint32_t i = 1; i <= 5; ++i) {
        uint16_t w = 0;
        ASSERT_EQ(_VemGetImageValue16(&image, block + i, &w), 0u);
        pba += (char)(w >> 8);
        pba += (char)(w & 0xFF);
    }
    EXPECT_EQ(pba, sk::kFactoryPartNumber);

    // The PF MAC table of the image, where the rows name it: entry n holds this adapter's
    // entry n of the secure section.
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(_VemGetDeviceAdapterHandle(device_));
    VEM_NVM_LOCATION table = {};
    table.Type = VEM_LOCATION_POINTER2;
    table.Offset1 = 0x48;
    table.Offset2 = 0x18;
    table.Offset3 = 1;
    VEM_NVM_OFFSET at = {};
    ASSERT_EQ(_VemGetNvmLocationFromBuffer(&source, &image, &at, table), 0u);
    std::array<uint8_t, 6> mac{};
    ASSERT_TRUE(sk::parseMacAddress(Fn().description().macAddress, mac));
    for (uint32_t k = 0; k < 3; ++k) {
        uint16_t word = 0;
        ASSERT_EQ(_VemGetImageValue16(&image, at.Offset + k, &word), 0u);
        EXPECT_EQ(word, (uint16_t)(mac[2 * k] | mac[2 * k + 1] << 8)) << k;
    }
    // The subsystem ids: each record's pair of the sub-id area, the vendor id's in the first
    // PF's pair, the subsystem id's in every PF's.
    auto& model = dynamic_cast<sk::SelkModel&>(Fn().model());
    auto areaOf = [&](uint32_t pointerWord) {
        uint16_t pointer = 0;
        EXPECT_EQ(KorReadEeprom16(_VemGetDeviceAdapterHandle(device_), pointerWord, &pointer), 0u);
        uint32_t bytes = 0;
        EXPECT_TRUE(sk::pointerToBytes(pointer, &bytes));
        return bytes;
    };
    const uint32_t subIds = areaOf(sk::kWordSubIdArea);
    VEM_NVM_LOCATION pairs = {};
    pairs.Type = VEM_LOCATION_MODULE_M3;
    pairs.Offset1 = 7;
    struct Pairs {
        uint32_t offset2;
        uint32_t record;
        uint32_t pfs;
    };
    for (const Pairs& p : {Pairs{0x25, sk::kSubIdVendorRecord, 1}, Pairs{0x27, sk::kSubIdDeviceRecord, 16}}) {
        uint8_t expected[4] = {};
        ASSERT_TRUE(model.flash().read(subIds + 2 * (p.record + sk::kSubIdRecordValue), expected, 4));
        pairs.Offset2 = p.offset2;
        ASSERT_EQ(_VemGetNvmLocationFromBuffer(&source, &image, &at, pairs), 0u) << p.offset2;
        for (uint32_t k = 0; k < p.pfs; ++k) {
            for (uint32_t w = 0; w < 2; ++w) {
                uint16_t value = 0;
                ASSERT_EQ(_VemGetImageValue16(&image, at.Offset + 3 + 2 * k + w, &value), 0u);
                EXPECT_EQ(value, (uint16_t)(expected[2 * w] | expected[2 * w + 1] << 8)) << p.offset2 << " " << k;
            }
        }
    }
    uint8_t vendor[2] = {};
    ASSERT_TRUE(model.flash().read(subIds + 2 * (sk::kSubIdVendorRecord + sk::kSubIdRecordValue), vendor, 2));
    EXPECT_EQ((uint16_t)(vendor[0] | vendor[1] << 8), Fn().description().subsystemVendorId);
    // The management MAC addresses of the secure section, three words each, as the image's
    // manageability table holds them.
    const uint32_t secure = areaOf(sk::kWordSecureSection);
    std::vector<uint8_t> section(2 * (sk::kSecureMngMacs + 3 * sk::kSecureMngMacCount));
    ASSERT_TRUE(model.flash().read(secure, section.data(), (uint32_t)section.size()));
    table.Offset2 = 0x17;
    ASSERT_EQ(_VemGetNvmLocationFromBuffer(&source, &image, &at, table), 0u);
    for (uint32_t m = 0; m < sk::kSecureMngMacCount; ++m) {
        for (uint32_t k = 0; k < 3; ++k) {
            uint16_t w = 0;
            ASSERT_EQ(_VemGetImageValue16(&image, at.Offset + 3 * m + k, &w), 0u);
            const uint32_t from = 2 * (sk::kSecureMngMacs + 3 * m + k);
            EXPECT_EQ(w, (uint16_t)(section[from] | section[from + 1] << 8)) << m << " " << k;
        }
    }
    _VemReleaseImageHandle(&image);
}

TEST_F(SelkRecoveryDevice, TheRecoveryFirmwareGivesTheSecureSectionAndTheNvmIsDue) {
    ASSERT_NO_FATAL_FAILURE(BringUp(true));
    EXPECT_NE(device_->State & VEM_STATE_RECOVERY_MODE, 0u) << std::hex << device_->State;
    VEM_KFO_FUNCTIONS& table = device_->KfoFunctions;
    table.VemFuncReadETrackIdFromSecureArea = _VemSelkReadETrackIdFromSecureArea;
    table.VemFuncGetNvmVersion = _VemGenRecoveryGetNvmVersion;
    table.VemFuncValidateImageSignature = _VemGenRecoveryValidateImageSignature;
    const std::vector<uint8_t> bytes = sk::buildFactoryImage(sk::FactorySpec{});
    const std::string path = tmp_.write("new.bin", std::string(bytes.begin(), bytes.end()));
    snprintf(device_->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
    EXPECT_EQ(_VemGenRecoveryInventoryNvm(device_, nullptr), 0u);
    EXPECT_EQ(device_->EepromModule.ETrackId, sk::kFactoryEtrack);
    EXPECT_EQ(device_->NvmModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
    EXPECT_EQ(device_->NvmModule.ModuleState.Reason, VEM_RECOVERY_UPDATE_REASON);
    EXPECT_EQ(_VemSelkValidateManufacturingData(device_, nullptr, nullptr, nullptr), 0u);
    ASSERT_EQ(_VemSelkReadPbaFromSecureArea(device_), 0u);
    EXPECT_STREQ(device_->Pba, sk::kFactoryPartNumber);
}

TEST_F(SelkRecoveryDevice, TheRecoveryWriteBringsTheAdapterBackWithItsIdentity) {
    ASSERT_NO_FATAL_FAILURE(BringUp(true));
    VEM_KFO_FUNCTIONS& table = device_->KfoFunctions;
    table.VemFuncCreateNvmImage = _VemGenRecoveryCreateNvmImage;
    table.VemFuncValidateManufacturingData = _VemSelkValidateManufacturingData;
    table.VemFuncUpdateNvmImage = _VemSelkRecoveryNvmImage;
    VemSelkInstallRecoveryRoutines();
    // Another adapter's factory image, with a newer ETrack id.
    sk::FactorySpec spec;
    spec.mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x00};
    spec.etrack = 0x80000200;
    const std::vector<uint8_t> bytes = sk::buildFactoryImage(spec);
    const std::string path = tmp_.write("new.bin", std::string(bytes.begin(), bytes.end()));
    snprintf(device_->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
    VEM_IMAGE_HANDLE image{};
    ASSERT_EQ(_VemGetNvmImage(device_, &image), 0u);
    ASSERT_EQ(_VemUpdateNvmImage(device_, nullptr, image), 0u);
    VemFreeDevicesList(&devices_, true);
    VemFreeAdapterList();
    Fn().update([](hostsim::FunctionDescription& d) { d.faults["emp_image_damaged"] = 0; });
    Fn().model().powerCycle();
    ASSERT_NO_FATAL_FAILURE(BringUp());
    EXPECT_EQ(device_->State & VEM_STATE_RECOVERY_MODE, 0u) << std::hex << device_->State;
    uint32_t etrack = 0;
    ASSERT_EQ(KorReadETrackId(_VemGetDeviceAdapterHandle(device_), &etrack), 0u);
    EXPECT_EQ(etrack, 0x80000200u);
    uint8_t lan[6] = {};
    ASSERT_EQ(KorReadMacAddressFromEeprom(_VemGetDeviceAdapterHandle(device_), 0, lan), 0u);
    std::array<uint8_t, 6> mac{};
    ASSERT_TRUE(sk::parseMacAddress(Fn().description().macAddress, mac));
    EXPECT_EQ(memcmp(lan, mac.data(), 6), 0) << "the adapter's own address, not the image's";
    // The management addresses of the secure section are the manageability MACs of entries 0
    // and 1, where the adapter reads them; entry 2 after them keeps the image's.
    uint16_t pointer = 0;
    ASSERT_EQ(KorReadEeprom16(_VemGetDeviceAdapterHandle(device_), sk::kWordSecureSection, &pointer), 0u);
    uint32_t secure = 0;
    ASSERT_TRUE(sk::pointerToBytes(pointer, &secure));
    auto& model = dynamic_cast<sk::SelkModel&>(Fn().model());
    uint8_t mng[2][6] = {};
    ASSERT_TRUE(model.flash().read(secure + 2 * sk::kSecureMngMacs, &mng[0][0], sizeof mng));
    ASSERT_NE(memcmp(mng[0], mng[1], 6), 0);
    for (uint32_t m = 0; m < 2; ++m) {
        uint8_t bmc[6] = {};
        ASSERT_EQ(KorReadMacAddressFromEepromByIndex(_VemGetDeviceAdapterHandle(device_), 2, bmc, m), 0u);
        EXPECT_EQ(memcmp(bmc, mng[m], 6), 0) << m;
    }
    uint8_t after[6] = {};
    ASSERT_EQ(KorReadMacAddressFromEepromByIndex(_VemGetDeviceAdapterHandle(device_), 2, after, 2), 0u);
    EXPECT_EQ(memcmp(after, sk::macPlus(spec.mac, 0x82).data(), 6), 0) << "the image's own entry 2";
}

}  // namespace
