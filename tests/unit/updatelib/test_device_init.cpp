// Device initialisation: the fixed sets it decides by.
#include <gtest/gtest.h>

#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vosk_mac_types.h"
#include "vexa_mac_types.h"
#include "devices/vem_device_init.h"

namespace {

TEST(DeviceInitSets, FirmwareModesAndVirtualFunctionIds) {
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

// ---- Opening the functions of a simulated host ----------------------------------------------

#include <cstring>
#include <string>

#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "messages/vem_messages.h"
#include "test_match_host.h"

namespace {

using matchtest::behaviour;
using matchtest::HostFunction;
using matchtest::Opening;

constexpr uint32_t kUsable = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED;

class DeviceInit : public matchtest::MatchHost {};

TEST_F(DeviceInit, ExclusiveMemoryInBaseDriverModeIsRetriedInForcedBaseDriverMode) {
    Start({{"0000:5e:00.0"}});
    VemSetBaseDriverMode(true);
    behaviour().Open = Opening::ExclusiveUntilForced;

    EXPECT_EQ(VemInitializeDevices(&devices_), 0u);
    EXPECT_EQ(behaviour().Flags, (std::vector<uint32_t>{VEM_INIT_FLAGS_TOOL_DRIVER, VEM_INIT_FLAGS_BASE_DRIVER}));
    VEM_DEVICE* device = Device(0);
    EXPECT_EQ(device->ForcedBaseDriverMode, 1u);
    EXPECT_EQ(device->DeviceInterface, VEM_DEVICE_INTERFACE_IOCTL);
    EXPECT_EQ(Function(0, 0)->State & (kUsable | VEM_STATE_NORMAL_MODE), kUsable | VEM_STATE_NORMAL_MODE);
    EXPECT_NE(Function(0, 0)->Node->AdapterHandle, nullptr);
    // The 40-gigabit family reads the PBA from the shadow RAM, whose words the test's module
    // answers as zeros: the legacy form of a zero part number.
    EXPECT_STREQ(device->Pba, "000000-000");
    EXPECT_NE(Function(0, 0)->Phy, nullptr);
}

// Which openings are made and what they end with, by family, driver mode and answer.
TEST_F(DeviceInit, OpeningsByFamilyModeAndAnswer) {
    struct Case {
        const char* Name;
        KOR_MODULE_ID Module;
        bool BaseDriverMode;
        Opening Open;
        std::vector<uint32_t> Flags;
        uint32_t Result;
    };
    const Case cases[] = {
        // The gigabit and 10-gigabit families cannot be forced: the platform denies access.
        {"gigabit base driver",
         KOR_TREMIX_MODULE_ID,
         true,
         Opening::ExclusiveUntilForced,
         {VEM_INIT_FLAGS_TOOL_DRIVER},
         26},
        {"10g base driver",
         KOR_PARVOX_MODULE_ID,
         true,
         Opening::ExclusiveUntilForced,
         {VEM_INIT_FLAGS_TOOL_DRIVER},
         26},
        // With the tool driver nothing can be forced.
        {"100g tool driver",
         KOR_VEXA_MODULE_ID,
         false,
         Opening::ExclusiveUntilForced,
         {VEM_INIT_FLAGS_TOOL_DRIVER},
         26},
        {"100g base driver", KOR_VEXA_MODULE_ID, true, Opening::Succeed, {VEM_INIT_FLAGS_BASE_DRIVER}, 0},
        {"100g still exclusive",
         KOR_VEXA_MODULE_ID,
         true,
         Opening::AlwaysExclusive,
         {VEM_INIT_FLAGS_BASE_DRIVER, VEM_INIT_FLAGS_BASE_DRIVER},
         26},
        {"40g still exclusive",
         KOR_SELK_MODULE_ID,
         true,
         Opening::AlwaysExclusive,
         {VEM_INIT_FLAGS_TOOL_DRIVER, VEM_INIT_FLAGS_BASE_DRIVER},
         26},
        {"other failure", KOR_SELK_MODULE_ID, true, Opening::Fail, {VEM_INIT_FLAGS_TOOL_DRIVER}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Start({{"0000:5e:00.0"}}, c.Module);
        VemSetBaseDriverMode(c.BaseDriverMode);
        behaviour().Open = c.Open;
        EXPECT_EQ(VemInitializeDevices(&devices_), c.Result);
        EXPECT_EQ(behaviour().Flags, c.Flags);
        VEM_FUNCTION* function = Function(0, 0);
        if (c.Result == 0) {
            EXPECT_EQ(function->State & kUsable, kUsable);
        } else {
            EXPECT_EQ(function->State & (kUsable | VEM_STATE_NOT_INITIALIZED), VEM_STATE_NOT_INITIALIZED);
            EXPECT_EQ(function->Status, c.Result);
            EXPECT_EQ(Function(0, 0)->Node->AdapterHandle, nullptr);
        }
        if (c.Result == 26) {
            // The exit message of code 26 names the adapter's location.
            const char* message = VemGetMessage(VEM_MESSAGES_EXIT_CODES, 26);
            ASSERT_NE(message, nullptr);
            EXPECT_NE(std::string(message).find("(location:[94:00:00]) cannot be updated"), std::string::npos)
                << message;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(DeviceInit, FunctionsThatAreNeverOpened) {
    HostFunction virtualFunction{"0000:5e:00.1"};
    virtualFunction.DeviceId = 0x1515;
    // A function the device-configuration table does not know.
    HostFunction unknown{"0000:5e:00.2"};
    unknown.DeviceId = 0x15FF;
    Start({{"0000:5e:00.0"}, virtualFunction, unknown, {"0000:5e:00.3"}});
    ASSERT_EQ(VemListGetCount(&Device(0)->Functions), 4u);
    Function(0, 3)->State |= VEM_STATE_NOT_IN_CONFIG;
    _VemSetSupportedFunctionTest([](BRUN_ADAPTER_NODE* node) { return node->Device.DeviceId != 0x15FF; });

    const VEM_STATUS result = VemInitializeDevices(&devices_);
    _VemSetSupportedFunctionTest(nullptr);
    EXPECT_EQ(result, 0u);
    // Only the first function was opened.
    EXPECT_EQ(behaviour().Flags.size(), 1u);
    EXPECT_EQ(Function(0, 0)->State & kUsable, kUsable);
    for (uint32_t f : {1u, 2u}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(Function(0, f)->State, VEM_STATE_UNSUPPORTED);
        EXPECT_EQ(Function(0, f)->Status, 102u);
    }
    EXPECT_EQ(Function(0, 3)->State, VEM_STATE_NOT_IN_CONFIG);
    EXPECT_EQ(Function(0, 3)->Node->AdapterHandle, nullptr);
    EXPECT_EQ(Device(0)->State & VEM_STATE_SELECTED, VEM_STATE_SELECTED);
}

TEST_F(DeviceInit, RecoveryOfTheFirstFunctionSkipsTheRestOfTheAdapter) {
    Start({{"0000:af:00.0"}, {"0000:af:00.1"}, {"0000:b0:00.0"}}, KOR_VEXA_MODULE_ID);
    behaviour().RecoveryFunction = 0;

    EXPECT_EQ(VemInitializeDevices(&devices_), 0u);
    VEM_FUNCTION* first = Function(0, 0);
    EXPECT_EQ(first->State & (kUsable | VEM_STATE_RECOVERY_MODE), kUsable | VEM_STATE_RECOVERY_MODE);
    EXPECT_EQ(Device(0)->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE, VEM_INIT_FLAG_RECOVERY_MODE);
    EXPECT_EQ(Function(0, 1)->State, VEM_STATE_NOT_INITIALIZED);
    EXPECT_EQ(Function(0, 1)->Node->AdapterHandle, nullptr);
    // The function 0 of the other bus is in recovery too (the mode answer is per function
    // number), but it is not skipped: it belongs to another adapter.
    EXPECT_EQ(Function(1, 0)->State & kUsable, kUsable);
}

TEST_F(DeviceInit, FirmwareModeAnswers) {
    struct Case {
        bool Implemented;
        uint32_t Mode;
        uint32_t ModeBits;
    };
    const Case cases[] = {
        {false, 0, VEM_STATE_NORMAL_MODE},  // "Not Implemented" counts as normal
        {true, 0, VEM_STATE_NORMAL_MODE},   {true, 5, VEM_STATE_ROLLBACK_MODE | VEM_STATE_NORMAL_MODE},
        {true, 6, VEM_STATE_RECOVERY_MODE}, {true, 3, VEM_STATE_NORMAL_MODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        // The family reads a recovery adapter's MAC address from its secure section.
        behaviour().EepromWords = 0x8000;
        behaviour().FlashBytes = 0x800000;
        behaviour().Words[0x59] = 0x0100;
        Start({{"0000:5e:00.0"}});
        behaviour().ModeImplemented = c.Implemented;
        behaviour().FirmwareMode = c.Mode;
        EXPECT_EQ(VemInitializeDevices(&devices_), 0u);
        EXPECT_EQ(Function(0, 0)->State & (VEM_STATE_NORMAL_MODE | VEM_STATE_RECOVERY_MODE | VEM_STATE_ROLLBACK_MODE),
                  c.ModeBits);
        // A second check (as after an update) replaces the mode bits instead of adding.
        uint32_t state = VEM_STATE_RECOVERY_MODE | VEM_STATE_SELECTED;
        EXPECT_EQ(_VemCheckFirmwareMode(Device(0), nullptr, &state), 0u);
        EXPECT_EQ(state, c.ModeBits | VEM_STATE_SELECTED);
        TearDown();
        SetUp();
    }
}

TEST_F(DeviceInit, FunctionsOfOneAdapterShareThePhyRecordWhenTheFamilySaysNothing) {
    Start({{"0000:5e:00.0"}, {"0000:5e:00.1"}});
    EXPECT_EQ(VemInitializeDevices(&devices_), 0u);
    ASSERT_EQ(VemListGetCount(&Device(0)->Phys), 1u);
    EXPECT_EQ(Function(0, 0)->Phy, Function(0, 1)->Phy);
    EXPECT_EQ(Function(0, 0)->Phy, VemListGetItemData(VemListGetHead(&Device(0)->Phys)));
}

TEST_F(DeviceInit, ArgumentAndRecordErrors) {
    EXPECT_EQ(VemInitializeDevices(nullptr), 101u);
    Start({{"0000:5e:00.0"}});
    // A device item without record is reported and the others are still opened.
    VEM_LIST list;
    VemListInitialize(&list);
    ASSERT_EQ(VemListAddItem(&list, nullptr), 0u);
    ASSERT_EQ(VemListAddItem(&list, Device(0)), 0u);
    EXPECT_EQ(VemInitializeDevices(&list), 3u);
    EXPECT_EQ(Function(0, 0)->State & kUsable, kUsable);
    VemListRemoveAllItems(&list);
}

}  // namespace
