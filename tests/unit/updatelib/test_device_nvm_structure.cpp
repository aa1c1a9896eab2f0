// The NVM-structure check that the inventory runs on a 40-gigabit device before reading it:
// the NVM image named for the device must have a structure version the tool has rules for,
// the device's own version must be one too, and the device keeps the rules' CRC array.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "fault_sweep.h"
#include "images/vem_images.h"
#include "host_fixture.h"
#include "kor_os.h"
#include "preserve/vem_preserve.h"
#include "test_match_host.h"

namespace {

using matchtest::behaviour;

// The structure version sits in shadow-RAM word 0x2B on the device and in the image.
constexpr uint32_t kStructWord = 0x2B;
constexpr uint32_t kKnownVersion = 0x4001;  // a version the built-in rules know
constexpr uint32_t kUnknownVersion = 0x5000;

// The shadow RAM's pointer words with no module behind them (0x7FFF), on the device and in
// the image alike; the other words of that range are values, left 0.
std::map<uint32_t, uint16_t> UnsetPointers() {
    std::map<uint32_t, uint16_t> words;
    for (uint32_t word = 6; word < 0x80; ++word) {
        const bool value = word == 0x10 || word == 0x15 || word == 0x16 || word == 0x19 || word == kStructWord ||
                           word == 0x2C || (word >= 0x32 && word <= 0x36);
        if (!value) {
            words[word] = 0x7FFF;
        }
    }
    return words;
}

class DeviceNvmStructure : public matchtest::MatchHost {
protected:
    void TearDown() override {
        std::remove(imagePath_.c_str());
        VemClearOptionFlags(0xFFFFFFFF);
        MatchHost::TearDown();
    }
    // The host's one function (a 40-gigabit one unless `macType` says otherwise), its device
    // set up. The host is made once per test.
    VEM_DEVICE* Open(KOR_MAC_TYPE macType = 0x50001) {
        behaviour().MacType = macType;
        behaviour().EepromWords = 0x8000;
        behaviour().FlashBytes = 0x800000;
        behaviour().Words = UnsetPointers();
        Start({{"0000:5e:00.0"}});
        EXPECT_EQ(VemInitializeDevices(&devices_), 0u);
        return Device(0);
    }
    // The device's structure word holds `deviceVersion`, and the NVM image file named for
    // the device holds `imageVersion`; nothing is kept from an earlier check.
    void Prepare(VEM_DEVICE* device, uint32_t deviceVersion, uint32_t imageVersion) {
        behaviour().Words[kStructWord] = (uint16_t)deviceVersion;
        device->CrcArray = nullptr;
        device->CrcCount = 0;
        std::vector<uint8_t> image(0x2000, 0);
        image[0] = 0x40;  // shadow-RAM bank 0 is the valid one
        for (const auto& [word, value] : UnsetPointers()) {
            image[2 * word] = (uint8_t)(value & 0xFF);
            image[2 * word + 1] = (uint8_t)(value >> 8);
        }
        image[2 * kStructWord] = (uint8_t)(imageVersion & 0xFF);
        image[2 * kStructWord + 1] = (uint8_t)(imageVersion >> 8);
        imagePath_ = ::testing::TempDir() + "nvm_structure_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
        FILE* file = std::fopen(imagePath_.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            std::fwrite(image.data(), 1, image.size(), file);
            std::fclose(file);
        }
        std::snprintf(device->NvmModule.ImagePath, sizeof(device->NvmModule.ImagePath), "%s", imagePath_.c_str());
    }
    // The CRC array the rules give for a structure version of this device.
    static const void* RulesCrcArray(uint32_t version, uint32_t* count) {
        const VEM_DEVICE_CONFIG* row = nullptr;
        if (_VemFindDeviceConfigRecord(0x50001, version, &row) != VEM_STATUS_SUCCESS) {
            return nullptr;
        }
        *count = row->CrcArraySize;
        return row->CrcArray;
    }

    std::string imagePath_;
};

TEST_F(DeviceNvmStructure, VersionsOfTheImageAndTheDevice) {
    const struct {
        const char* Name;
        uint32_t DeviceVersion;
        uint32_t ImageVersion;
        uint32_t Options;
        VEM_STATUS Expected;
    } cases[] = {
        {"both known", kKnownVersion, kKnownVersion, 0, VEM_STATUS_SUCCESS},
        {"image unknown", kKnownVersion, kUnknownVersion, 0, VEM_PRESERVE_UNSUPPORTED_NVM},
        {"device unknown", kUnknownVersion, kKnownVersion, 0, VEM_PRESERVE_RULES_DEVICE_ERROR},
        // Resetting the user settings reads the minimal rules instead of the full ones.
        {"reset settings", kKnownVersion, kKnownVersion, VEM_OPTION_RESET_USER_SETTINGS, VEM_STATUS_SUCCESS},
    };
    uint32_t expectedCount = 0;
    const void* expectedCrc = RulesCrcArray(kKnownVersion, &expectedCount);
    ASSERT_NE(expectedCrc, nullptr);
    VEM_DEVICE* device = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        VemClearOptionFlags(0xFFFFFFFF);
        VemSetOptionFlags(c.Options);
        Prepare(device, c.DeviceVersion, c.ImageVersion);
        const int64_t before = lumora_test::OutstandingAllocations();
        EXPECT_EQ(_VemInitializeDeviceStruct(device), c.Expected);
        // The rules' arrays built for the check are given back on every path.
        EXPECT_EQ(lumora_test::OutstandingAllocations(), before);
        if (c.Expected == VEM_STATUS_SUCCESS) {
            EXPECT_EQ(device->CrcArray, expectedCrc);
            EXPECT_EQ(device->CrcCount, expectedCount);
        } else {
            EXPECT_EQ(device->CrcArray, nullptr);
        }
        EXPECT_EQ(device->PreserveArray, nullptr);
        EXPECT_EQ(device->MinPreserveArray, nullptr);
    }
}

TEST_F(DeviceNvmStructure, WhenNothingIsChecked) {
    // A device in recovery mode, and a device without an image named.
    VEM_DEVICE* device = Open();
    Prepare(device, kUnknownVersion, kUnknownVersion);
    device->State |= VEM_STATE_RECOVERY_MODE;
    EXPECT_EQ(_VemInitializeDeviceStruct(device), VEM_STATUS_SUCCESS);
    EXPECT_EQ(device->CrcArray, nullptr);
    device->State &= ~VEM_STATE_RECOVERY_MODE;
    device->NvmModule.ImagePath[0] = '\0';
    EXPECT_EQ(_VemInitializeDeviceStruct(device), VEM_STATUS_SUCCESS);
}

TEST_F(DeviceNvmStructure, OtherFamiliesAreNotChecked) {
    VEM_DEVICE* device = Open(0x70001);
    Prepare(device, kUnknownVersion, kUnknownVersion);
    EXPECT_EQ(_VemInitializeDeviceStruct(device), VEM_STATUS_SUCCESS);
    EXPECT_EQ(device->CrcArray, nullptr);
}

TEST_F(DeviceNvmStructure, MissingImageFileFails) {
    VEM_DEVICE* device = Open();
    Prepare(device, kKnownVersion, kKnownVersion);
    std::remove(imagePath_.c_str());
    const int64_t before = lumora_test::OutstandingAllocations();
    EXPECT_NE(_VemInitializeDeviceStruct(device), VEM_STATUS_SUCCESS);
    EXPECT_EQ(lumora_test::OutstandingAllocations(), before);
    EXPECT_EQ(device->CrcArray, nullptr);
}

#if defined(KOR_TRACK_ALLOCATIONS)
TEST_F(DeviceNvmStructure, EveryFailingAllocationFailsTheCheckAndLeaksNothing) {
    VEM_DEVICE* device = Open();
    Prepare(device, kKnownVersion, kKnownVersion);
    lumora_test::AllocationFault fault(false);
    lumora_test::SweepScenario scenario;
    scenario.prepare = [&] {
        device->CrcArray = nullptr;
        device->CrcCount = 0;
    };
    scenario.run = [&]() -> KOR_STATUS {
        const VEM_STATUS status = _VemInitializeDeviceStruct(device);
        // A check that fails sets nothing; one that passes has the rules' array.
        if (status != VEM_STATUS_SUCCESS) {
            EXPECT_EQ(device->CrcArray, nullptr);
        } else {
            EXPECT_NE(device->CrcArray, nullptr);
        }
        return status;
    };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
    EXPECT_GT(report.chances, 0u);
}
#endif

}  // namespace
