// The driver interface the device core chooses for a 10-gigabit function: Tqk asks the host
// for devlink first and takes the tool's own path after it, refusing `-if vendor`; the older
// generations take the tool's own path unless devlink is asked for.
#include <gtest/gtest.h>

#include "parvox_mac_types.h"
#include "families/parvox/vem_parvox_operations.h"
#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "messages/vem_messages.h"
#include "test_match_host.h"

namespace {

using matchtest::behaviour;

class ParvoxDeviceInterface : public matchtest::MatchHost {
protected:
    void TearDown() override {
        VemClearOptionFlags(VEM_OPTION_INTERFACE_VENDOR | VEM_OPTION_INTERFACE_DEVLINK);
        MatchHost::TearDown();
    }
};

TEST_F(ParvoxDeviceInterface, TqkRefusesTheVendorChoiceAndTheOlderGenerationsTakeIt) {
    Start({{"0000:5e:00.0", 0x57B0}}, KOR_PARVOX_MODULE_ID);
    const struct {
        const char* name;
        KOR_MAC_TYPE macType;
        uint32_t option;
        VEM_STATUS status;
        uint32_t interface;
    } cases[] = {
        // No devlink on this host; the memory BAR question has no answer here: the tool's path.
        {"Tqk", 0x30007, 0, VEM_SUCCESS, VEM_DEVICE_INTERFACE_IOCTL},
        {"Tqk, -if vendor", 0x30007, VEM_OPTION_INTERFACE_VENDOR, VEM_BASE_DRIVER_FEATURE_UNSUPPORTED,
         VEM_DEVICE_INTERFACE_NONE},
        {"Tqk, -if devlink", 0x30007, VEM_OPTION_INTERFACE_DEVLINK, VEM_BASE_DRIVER_FEATURE_UNSUPPORTED,
         VEM_DEVICE_INTERFACE_NONE},
        {"Tqe", 0x30004, 0, VEM_SUCCESS, VEM_DEVICE_INTERFACE_IOCTL},
        {"Tqe, -if vendor", 0x30004, VEM_OPTION_INTERFACE_VENDOR, VEM_SUCCESS, VEM_DEVICE_INTERFACE_IOCTL},
        {"Tqe, -if devlink", 0x30004, VEM_OPTION_INTERFACE_DEVLINK, VEM_BASE_DRIVER_FEATURE_UNSUPPORTED,
         VEM_DEVICE_INTERFACE_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        behaviour().MacType = c.macType;
        VemClearOptionFlags(VEM_OPTION_INTERFACE_VENDOR | VEM_OPTION_INTERFACE_DEVLINK);
        VemSetOptionFlags(c.option);
        uint32_t interface = 7;
        EXPECT_EQ(_VemDetermineDeviceInterface(Device(0), &interface), c.status);
        EXPECT_EQ(interface, c.interface);
    }
    EXPECT_TRUE(_VemTqkIsZtsdkNvmUpdateSupported(Device(0)));
    EXPECT_FALSE(_VemTqkIsZtsdkNvmUpdateSupported(nullptr));
    uint32_t interface = 0;
    EXPECT_EQ(_VemTqkDetermineDeviceInterface(nullptr, &interface), VEM_STATUS_BAD_PARAMETER);
}

}  // namespace
