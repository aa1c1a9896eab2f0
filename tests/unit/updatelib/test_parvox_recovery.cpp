// The 10-gigabit recovery routines over a device and an image held in memory: the LAN MAC
// address of each port and the SAN MAC addresses restored from the adapter's surviving words
// into the image, an adapter location that is not set, parameter mode, and the routines'
// installation into the recovery rows' slots.
#include <gtest/gtest.h>

#include <vector>

#include "families/parvox/vem_parvox_operations.h"
#include "recovery/vem_recovery.h"
#include "test_preserve_fixture.h"

namespace {

using preserve_test::Device;
using preserve_test::Image;

constexpr KOR_MAC_TYPE kTenGigTqe = 0x30004;
// Where the adapter keeps its words (behind pointer words 0x37 and 0x27) and where the image
// takes them (behind pointer words 9, 0xA and 0x28).
constexpr uint32_t kDeviceLan = 0x200;
constexpr uint32_t kDeviceSan = 0x300;
constexpr uint32_t kImagePort0 = 0x100;
constexpr uint32_t kImagePort1 = 0x110;
constexpr uint32_t kImageSan = 0x120;
constexpr uint16_t kTenGigFill = 0xEEEE;

uint16_t LanWord(uint32_t port, uint32_t k) { return (uint16_t)(0x1100 * (port + 1) + k); }
uint16_t SanWord(uint32_t k) { return (uint16_t)(0x5A00 + k); }

class TenGigRecovery : public preserve_test::PreserveTest {
protected:
    Device device{kTenGigTqe, 0x800};
    Image image{0x800};
    void SetUp() override {
        PreserveTest::SetUp();
        device.set(0x37, kDeviceLan);
        device.set(0x27, kDeviceSan);
        for (uint32_t k = 0; k < 6; ++k) {
            device.set(kDeviceLan + k, LanWord(k / 3, k % 3));
            device.set(kDeviceSan + 1 + k, SanWord(k));
        }
        for (uint32_t i = 0; i < image.words(); ++i) {
            image.set(i, kTenGigFill);
        }
        image.set(9, kImagePort0);
        image.set(0xA, kImagePort1);
        image.set(0x28, kImageSan);
    }
    // The image record of the id in the 10-gigabit recovery row, paired with itself.
    static VEM_NVM_LOCATION Record(uint32_t id) {
        const VEM_DEVICE_CONFIG* row = nullptr;
        EXPECT_EQ(_VemFindRecoveryDeviceConfigRecord(kTenGigTqe, VEM_RECOVERY_TARGET_VERSION, &row), 0u);
        for (uint32_t i = 0; row != nullptr && i < row->PreserveArraySize; ++i) {
            if (row->PreserveArray[i].Id == id) {
                return row->PreserveArray[i];
            }
        }
        ADD_FAILURE() << "no record " << id;
        return {};
    }
    VEM_STATUS Run(VEM_NVM_PRESERVE_FUNCTION routine, uint32_t id, uint32_t attribute = 0) {
        VEM_NVM_LOCATION imageRecord = Record(id);
        VEM_NVM_LOCATION deviceRecord = imageRecord;
        deviceRecord.Attribute |= attribute;
        imageRecord.Attribute |= attribute;
        VEM_NVM_SOURCE source = device.source();
        const VEM_STATUS status = routine(&source, image.h(), &imageRecord, &deviceRecord);
        lastDeviceRecord = deviceRecord;
        return status;
    }
    VEM_NVM_LOCATION lastDeviceRecord{};
};

TEST_F(TenGigRecovery, EachPortsLanMacAndTheSanMacsGoWhereTheImageTakesThem) {
    struct Case {
        VEM_NVM_PRESERVE_FUNCTION routine;
        uint32_t id;
        uint32_t imageAt;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {
        {_VemParvoxRecoveryMacAddress, 2, kImagePort0 + 1, {LanWord(0, 0), LanWord(0, 1), LanWord(0, 2)}},
        {_VemParvoxRecoveryMacAddress, 3, kImagePort1 + 1, {LanWord(1, 0), LanWord(1, 1), LanWord(1, 2)}},
        {_VemParvoxRecoverySanMacAddresses,
         7,
         kImageSan,
         {SanWord(0), SanWord(1), SanWord(2), SanWord(3), SanWord(4), SanWord(5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(Run(c.routine, c.id), 0u);
        for (uint32_t k = 0; k < c.words.size(); ++k) {
            EXPECT_EQ(image.get(c.imageAt + k), c.words[k]) << k;
        }
        EXPECT_EQ(image.get(c.imageAt + (uint32_t)c.words.size()), kTenGigFill) << "nothing past the record";
    }
}

TEST_F(TenGigRecovery, AnAdapterLocationThatIsNotSetLeavesTheImageAndIsNoFailure) {
    device.set(0x37, 0);
    const std::vector<uint8_t> before = image.bytes;
    EXPECT_EQ(Run(_VemParvoxRecoveryMacAddress, 2), 0u);
    EXPECT_EQ(image.bytes, before);
    // Missing arguments fail the item.
    VEM_NVM_LOCATION record = Record(7);
    EXPECT_EQ(_VemParvoxRecoverySanMacAddresses(nullptr, image.h(), &record, &record), VEM_RECOVERY_ERROR);
    EXPECT_EQ(_VemParvoxRecoveryMacAddress(nullptr, image.h(), &record, &record), VEM_RECOVERY_ERROR);
}

TEST_F(TenGigRecovery, ParameterModeNamesTheAdapterArea) {
    ASSERT_EQ(Run(_VemParvoxRecoveryMacAddress, 3, VEM_PRESERVE_ATTR_GET_PARAMETERS), 0u);
    // The adapter record becomes the source as a direct word range: port 1's address.
    EXPECT_EQ(lastDeviceRecord.Type, VEM_NVM_LOCATION_DIRECT);
    EXPECT_EQ(lastDeviceRecord.Offset1, kDeviceLan + 3);
    EXPECT_EQ(lastDeviceRecord.Size, 3u);
}

TEST_F(TenGigRecovery, TheRoutinesAreInstalledIntoTheRowsSlots) {
    VemClearRecoveryRoutines();
    VemParvoxInstallRecoveryRoutines();
    VEM_NVM_LOCATION imageRecord = Record(2);
    VEM_NVM_LOCATION deviceRecord = imageRecord;
    VEM_NVM_SOURCE source = device.source();
    ASSERT_NE(imageRecord.PreserveFunction, nullptr);
    EXPECT_EQ(imageRecord.PreserveFunction(&source, image.h(), &imageRecord, &deviceRecord), 0u);
    EXPECT_EQ(image.get(kImagePort0 + 1), LanWord(0, 0)) << "the row's entry reaches the family's routine";
    VemClearRecoveryRoutines();
}

}  // namespace
