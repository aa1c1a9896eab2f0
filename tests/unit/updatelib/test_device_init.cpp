// Device initialisation: the fixed sets it decides by.
#include <gtest/gtest.h>

#include "devices/vem_device_init.h"

namespace {

TEST(DeviceInitSets, FirmwareModesAndVirtualFunctionIds)
{
    const struct {
        uint32_t Mode;
        bool Recovery;
    } modes[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, true}, {5, false}, {6, true}, {7, false}};
    for (const auto& row : modes) {
        EXPECT_EQ(VemIsRecoveryFirmwareMode(row.Mode), row.Recovery) << row.Mode;
    }
    EXPECT_TRUE(_VemIsVirtualFunctionDeviceId(0x1515));
    EXPECT_TRUE(_VemIsVirtualFunctionDeviceId(0x1571));
    EXPECT_FALSE(_VemIsVirtualFunctionDeviceId(0x1572));
}

}  // namespace
