// The availability check's deep copies and the reset of module actions by firmware mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "devices/vem_device.h"
#include "kor_os.h"
#include "match/vem_match.h"
#include "modules/vem_module_state.h"

namespace {

// A device record with two functions sharing one PHY record and an NVM image handle.
struct DeviceFixture : ::testing::Test {
    VEM_DEVICE device{};

    // Builds a graph whose inner pointers a copy has to redirect: two functions that point back at
    // the device and at one PHY record, a current function, and an image handle.
    void SetUp() override {
        VemListInitialize(&device.Functions);
        VemListInitialize(&device.Phys);
        VemListInitialize(&device.OromModule.Components);
        VEM_PHY phy{};
        ASSERT_EQ(VemListAddItemData(&device.Phys, &phy, sizeof(phy)), 0u);
        // The functions must point at the record held by the list, since the local phy ends with
        // SetUp.
        VEM_PHY* stored = (VEM_PHY*)VemListGetItemData(VemListGetHead(&device.Phys));
        for (uint32_t function = 0; function < 2; function++) {
            VEM_FUNCTION record{};
            record.Device = &device;
            record.Phy = stored;
            record.State = VEM_STATE_SELECTED;
            ASSERT_EQ(VemListAddItemData(&device.Functions, &record, sizeof(record)), 0u);
        }
        // The second function is the current one, so a copy that merely picked the first would be
        // noticed.
        device.CurrentFunction = (VEM_FUNCTION*)VemListGetItemData(VemListGetTail(&device.Functions));
        // The device takes ownership of this buffer through its image handle, and
        // _VemFreeDeviceStruct releases it in TearDown.
        uint8_t* buffer = (uint8_t*)KOR_ALLOCATE(16);
        memset(buffer, 0xA5, 16);
        // A package: its header was stripped from the first 4 bytes, the active bank sits at 2.
        device.NvmModule.Image = {4, buffer, 16, buffer + 4, 8, 2, buffer, 4, 16, nullptr, 0};
    }
    void TearDown() override { _VemFreeDeviceStruct(&device, false); }
};

// Releases the copy first and then reads the original, so a buffer held by both would show as lost
// contents here or as a second release in TearDown.
TEST_F(DeviceFixture, DeepCopyOwnsItsRecordsAndBuffers) {
    // The device's VPD as the inventory read it: owned by the device record alone.
    void* vpd = KOR_ALLOCATE(32);
    memset(vpd, 0x5A, 32);
    device.EepromModule.Vpd = vpd;
    VEM_DEVICE copy{};
    ASSERT_EQ(_VemCopyDeviceInformation(&copy, &device, true), 0u);
    // The VPD is the exception to the deep copy: the copy gets a null pointer, so releasing the
    // copy cannot touch the device's VPD.
    EXPECT_EQ(copy.EepromModule.Vpd, nullptr);
    ASSERT_EQ(VemListGetCount(&copy.Functions), 2u);
    for (VEM_LIST_ITEM* item = VemListGetHead(&copy.Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = (VEM_FUNCTION*)VemListGetItemData(item);
        EXPECT_EQ(function->Device, &copy);
        // Both functions have to share the copy's one PHY record, as the originals share theirs.
        EXPECT_EQ(function->Phy, VemListGetItemData(VemListGetHead(&copy.Phys)));
    }
    EXPECT_EQ(copy.CurrentFunction, VemListGetItemData(VemListGetTail(&copy.Functions)));
    ASSERT_NE(copy.NvmModule.Image.Buffer, nullptr);
    EXPECT_NE(copy.NvmModule.Image.Buffer, device.NvmModule.Image.Buffer);
    EXPECT_EQ(copy.NvmModule.Image.Payload, copy.NvmModule.Image.Buffer + 4);
    EXPECT_EQ(memcmp(copy.NvmModule.Image.Buffer, device.NvmModule.Image.Buffer, 16), 0);
    // The copy keeps what the handle knows of the package: its header (in the new buffer), its
    // size and the active bank.
    EXPECT_EQ(copy.NvmModule.Image.PldmHeader, copy.NvmModule.Image.Buffer);
    EXPECT_EQ(copy.NvmModule.Image.PldmHeaderSize, 4u);
    EXPECT_EQ(copy.NvmModule.Image.PldmImageSize, 16u);
    EXPECT_EQ(copy.NvmModule.Image.ActiveBankOffset, 2u);
    EXPECT_EQ(copy.NvmModule.Image.SpiHeader, nullptr);
    _VemFreeDeviceStruct(&copy, false);
    // The original still holds its own image and VPD after the copy is gone (the fixture
    // frees both once).
    EXPECT_EQ(device.NvmModule.Image.Buffer[0], 0xA5);
    ASSERT_EQ(device.EepromModule.Vpd, vpd);
    EXPECT_EQ(static_cast<uint8_t*>(vpd)[31], 0x5A);
}

// Makes the same call twice on one device, first with a mask bit it lacks and then with one it
// has, so the difference comes from the mask and not from the module states.
TEST_F(DeviceFixture, ActionByModeTouchesOnlyDevicesWithTheMask) {
    VEM_LIST devices;
    VemListInitialize(&devices);
    device.State = VEM_STATE_SELECTED | VEM_STATE_RECOVERY_MODE;
    device.NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    ((VEM_PHY*)VemListGetItemData(VemListGetHead(&device.Phys)))->ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    // The list refers to the fixture's own device: the checks below read the results straight from
    // it.
    ASSERT_EQ(VemListAddItem(&devices, &device), 0u);

    VemSetActionByMode(&devices, VEM_STATE_NORMAL_MODE, 0);
    EXPECT_EQ(device.NvmModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);

    // One matching bit is enough although SELECTED is set too, and the reset reaches the PHY
    // records as well as the NVM module.
    VemSetActionByMode(&devices, VEM_STATE_RECOVERY_MODE, 0);
    EXPECT_EQ(device.NvmModule.ModuleState.State, VEM_MODULE_NONE);
    EXPECT_EQ(((VEM_PHY*)VemListGetItemData(VemListGetHead(&device.Phys)))->ModuleState.State, VEM_MODULE_NONE);
    // The list is local, so its items go here; what the device owns is left for TearDown.
    VemListRemoveAllItems(&devices);
}

}  // namespace

// ---- The NVM module decision and the availability walk ---------------------------------------

#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "test_match_host.h"

namespace {

// The fakes are plain function pointers that cannot capture a row's values, so a global carries
// the debug mode to them.
bool g_debugMode = false;
bool FakeDebugMode(VEM_DEVICE*) { return g_debugMode; }
// Constant true, so the debug-mode rows are decided by g_debugMode.
bool FakeSecureRequired(VEM_DEVICE*) { return true; }

// The result packs a state and a reason. In the table, state 1 asks for a comparison of contents,
// 2 for an update, 3 for a skip with its reason, and 0 means there is nothing to decide for that
// kind.
TEST_F(DeviceFixture, NvmModuleDecision) {
    struct Case {
        const char* Name;
        // 2 is the flash image and 0 the EEPROM image; 1 is a kind that neither image path serves.
        uint32_t Kind;
        uint32_t ImageId;
        uint32_t DeviceId;
        uint8_t Replaces;
        uint8_t Downgrade;
        uint32_t Options;
        // With false, -sv and -f are ignored and an equal version stays at state 1.
        bool ApplyOptions;
        bool SkipEqual;
        bool DebugMode;
        uint32_t State;
        uint32_t Reason;
    };
    // For example, image 4 against device 5 is older and gives state 3, reason 3; with Downgrade
    // or Replaces set to 1 the same ids give state 2. Image 6 is newer and gives 2, but a flash
    // image in debug mode gives state 3, reason 6.
    const Case cases[] = {
        {"same, compare contents", 2, 5, 5, 0, 0, 0, true, false, false, 1, 0},
        {"same, skip-equal", 2, 5, 5, 0, 0, 0, true, true, false, 3, 2},
        {"same, -sv", 2, 5, 5, 0, 0, VEM_OPTION_SKIP_VERIFICATION, true, false, false, 3, 2},
        {"same, -sv ignored", 2, 5, 5, 0, 0, VEM_OPTION_SKIP_VERIFICATION, false, false, false, 1, 0},
        {"same, -f", 2, 5, 5, 0, 0, VEM_OPTION_SKIP_BINARY_COMPARE, true, false, false, 2, 0},
        {"same, -f ignored", 2, 5, 5, 0, 0, VEM_OPTION_SKIP_BINARY_COMPARE, false, false, false, 1, 0},
        {"newer", 2, 6, 5, 0, 0, 0, false, false, false, 2, 0},
        {"older", 2, 4, 5, 0, 0, 0, false, false, false, 3, 3},
        {"older, downgrade", 2, 4, 5, 0, 1, 0, false, false, false, 2, 0},
        {"older, replaces", 2, 4, 5, 1, 0, 0, false, false, false, 2, 0},
        {"debug mode, flash image", 2, 6, 5, 0, 0, 0, false, false, true, 3, 6},
        {"debug mode, eeprom image", 0, 6, 5, 0, 0, 0, false, false, true, 2, 0},
        {"other kind", 1, 6, 5, 0, 0, 0, false, false, false, 0, 0},
    };
    device.KfoFunctions.VemFuncIsDebugModeEnabled = FakeDebugMode;
    device.KfoFunctions.VemFuncIsSecureModeRequired = FakeSecureRequired;
    device.VersionCompare = 1;
    // Both paths are set, so the row of another kind gets its 0 from the kind and not from a
    // missing image.
    strcpy(device.NvmModule.ImagePath, "nvm.bin");
    strcpy(device.EepromModule.ImagePath, "image.eep");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The ids sit in EepromModule for the flash kind too, so one pair of fields serves both
        // kinds.
        device.EepromModule.ImageETrackId = c.ImageId;
        device.EepromModule.ETrackId = c.DeviceId;
        device.EepromModule.ReplacesGiven = c.Replaces;
        device.EepromModule.ImageDowngrade = c.Downgrade;
        g_debugMode = c.DebugMode;
        // Option flags outlive a row; without this, -sv would still be set in the rows that follow
        // it.
        VemClearOptionFlags(0xFFFFFFFF);
        VemSetOptionFlags(c.Options);
        const uint64_t action = _VemDetermineNvmModuleAction(&device, c.Kind, c.ApplyOptions, c.SkipEqual);
        EXPECT_EQ(action, VemMakeStateAndReason(c.State, c.Reason));
    }
    VemClearOptionFlags(0xFFFFFFFF);
    g_debugMode = false;

    // No image for the kind; a blocked rollback; a failed activation that needs a reboot.
    device.EepromModule.ImageETrackId = 6;
    // The device id is still 5 from the table's last row and the image id is 6, so an update would
    // be due: the zeros below come from the condition under test.
    device.NvmModule.ImagePath[0] = '\0';
    EXPECT_EQ(_VemDetermineNvmModuleAction(&device, 2, false, false), 0u);
    strcpy(device.NvmModule.ImagePath, "nvm.bin");
    device.ActivationState.Result = 129;
    // The failed activation blocks the update together with the pending reboot. Once
    // RequiredActions is 0, the same Result of 129 gives state 2 again.
    device.RequiredActions = VEM_ACTION_REBOOT;
    EXPECT_EQ(_VemDetermineNvmModuleAction(&device, 2, false, false), 0u);
    device.RequiredActions = 0;
    EXPECT_EQ(_VemDetermineNvmModuleAction(&device, 2, false, false), VemMakeStateAndReason(2, 0));
    // The block stands in the module's own state and wins although the image is newer.
    device.NvmModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED, 0};
    EXPECT_EQ(_VemDetermineNvmModuleAction(&device, 2, false, false), 0u);
}

// ---- Option-ROM availability -------------------------------------------------------------------

struct OromScript {
    bool Supported = true;      // slot 53
    bool UpdateThisRun = true;  // slot 79 for the option ROM
    VEM_STATUS Inventory = 0;   // slot 6
    uint32_t DeviceCivd = 0;    // what the inventory reads: the CIVD and its one component's version
    // Tells an answer given without reading the device from one that followed a read.
    int InventoryCalls = 0;
};
OromScript gOrom;
VEM_STATUS FakeOromSupported(VEM_DEVICE*, bool* supported) {
    *supported = gOrom.Supported;
    return 0;
}
// Other module bits get true, so UpdateThisRun affects the option ROM alone.
bool FakeModuleUpdateSupported(VEM_DEVICE*, uint32_t bit) { return bit != VEM_MODULE_MASK_OROM || gOrom.UpdateThisRun; }
// Writes the CIVD and the component version before it returns the scripted status, so a failing
// read leaves values behind too and the caller has to go by the status.
VEM_STATUS FakeInventoryDeviceOrom(VEM_DEVICE* device) {
    gOrom.InventoryCalls++;
    device->OromModule.Civd = gOrom.DeviceCivd;
    VEM_LIST_ITEM* item = VemListGetHead(&device->OromModule.Components);
    if (item != nullptr) {
        static_cast<VEM_OROM_COMPONENT*>(VemListGetItemData(item))->DeviceVersion = gOrom.DeviceCivd;
    }
    return gOrom.Inventory;
}

// The call count shows the order of the decisions: a missing option ROM and one left for the next
// run are settled without a read, with opposite answers, while the other rows read the device
// once.
TEST(OromAvailability, TheDevicesOptionRomIsReadAgainAndComparedWithTheImage) {
    struct Case {
        const char* what;
        OromScript script;
        const char* image;
        VEM_STATUS result;
        bool available;
        int inventoryCalls;
    };
    const uint32_t imageCivd = 0x01020300;
    const Case cases[] = {
        {"no option ROM on the adapter", {false, true, 0, 0x01010000}, "orom.flb", 0, false, 0},
        {"the family updates it in the next run", {true, false, 0, 0x01010000}, "orom.flb", 0, true, 0},
        {"the device reads back an older CIVD", {true, true, 0, 0x01010000}, "orom.flb", 0, true, 1},
        {"the device runs the image's CIVD", {true, true, 0, imageCivd}, "orom.flb", 0, false, 1},
        {"no option-ROM image configured", {true, true, 0, 0x01010000}, "", 0, false, 1},
        {"the device's option ROM cannot be read",
         {true, true, VEM_DEVICE_ERROR, 0},
         "orom.flb",
         VEM_DEVICE_ERROR,
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning the whole script also sets InventoryCalls back to 0 for the row.
        gOrom = c.script;
        VEM_DEVICE device{};
        VemListInitialize(&device.OromModule.Components);
        device.KfoFunctions.VemFuncIsOromSupported = FakeOromSupported;
        device.KfoFunctions.VemFuncIsModuleUpdateSupported = FakeModuleUpdateSupported;
        device.KfoFunctions.VemFuncInventoryDeviceOrom = FakeInventoryDeviceOrom;
        strcpy(device.OromModule.ImagePath, c.image);
        device.OromModule.ImageCivd = imageCivd;
        // One PXE component, on the device and in the image.
        const VEM_OROM_COMPONENT pxe = {1, 0, 0, imageCivd, 0x3, 0, 0, 0};
        ASSERT_EQ(VemListAddItemData(&device.OromModule.Components, &pxe, sizeof(pxe)), 0u);
        // Starts as the opposite of the expected answer, so the call has to write it on each path,
        // the failing read included.
        bool available = !c.available;
        EXPECT_EQ(_VemCheckOromUpdateAvailability(&device, &available), c.result);
        EXPECT_EQ(available, c.available);
        EXPECT_EQ(gOrom.InventoryCalls, c.inventoryCalls);
        VemListRemoveAllItems(&device.OromModule.Components);
    }
}

// Reports success without writing an id, so the ids the test sets stay in force.
VEM_STATUS FakeReadETrack(VEM_DEVICE*, uint32_t) { return 0; }
VEM_STATUS FakeNvmVersion(VEM_DEVICE*) { return 0; }

class Availability : public matchtest::MatchHost {};

TEST_F(Availability, DecisionsOnADeviceList) {
    matchtest::HostFunction other{"0000:60:00.0"};
    Start({{"0000:5e:00.0"}, other, {"0000:62:00.0"}, {"0000:64:00.0"}});
    ASSERT_EQ(VemInitializeDevices(&devices_), 0u);
    for (uint32_t d = 0; d < 4; d++) {
        VEM_DEVICE* device = Device(d);
        device->KfoFunctions.VemFuncReadETrackId = FakeReadETrack;
        device->KfoFunctions.VemFuncGetNvmVersion = FakeNvmVersion;
        device->KfoFunctions.VemFuncGetNvmVersionFromImage = nullptr;  // no image file behind "nvm.bin"
        device->VersionCompare = 1;
        strcpy(device->NvmModule.ImagePath, "nvm.bin");
        device->EepromModule.ETrackId = 5;
        device->EepromModule.ImageETrackId = 5;
        // 7 is neither of the answers 0 and 1, so a device the walk left alone can be told from
        // one it answered with no.
        device->UpdateAvailable = 7;
        // Membership is set on the function; _VemPropagateDeviceState has to follow so that the
        // device's state reflects it.
        Function(d, 0)->State |= VEM_STATE_IN_CONFIG;
        _VemPropagateDeviceState(device);
    }
    // 0: a newer flash image. 1: same version, nothing to do. 2: rollback blocked.
    // 3: a PHY left pending with an image.
    Device(0)->EepromModule.ImageETrackId = 6;
    Device(2)->NvmModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED, 0};
    // Left pending to show that a blocked device still loses its option-ROM action, even though
    // its UpdateAvailable is not written.
    Device(2)->OromModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    VEM_PHY* phy = Function(3, 0)->Phy;
    ASSERT_NE(phy, nullptr);
    phy->ModuleState.State = VEM_MODULE_PHY_LIMITED;
    strcpy(phy->ImagePath, "phy.bin");

    // The walk answers 25 with the blocked device in the list, yet goes on: device 3, which comes
    // after it, still gets its flag.
    EXPECT_EQ(_VemDetermineUpdateAvailability(&devices_), 25u);
    EXPECT_EQ(Device(0)->UpdateAvailable, 1);
    EXPECT_EQ(Device(1)->UpdateAvailable, 0);
    EXPECT_EQ(Device(2)->UpdateAvailable, 7);  // not examined
    EXPECT_EQ(Device(2)->OromModule.ModuleState.State, VEM_MODULE_NONE);
    EXPECT_EQ(Device(3)->UpdateAvailable, 1);

    // A device outside the configuration is not looked at.
    Device(0)->UpdateAvailable = 7;
    Function(0, 0)->State &= ~VEM_STATE_IN_CONFIG;
    _VemPropagateDeviceState(Device(0));
    Device(2)->NvmModule.ModuleState = {};
    // With the block lifted and device 0 out of the configuration the walk answers 0, and device 0
    // keeps the 7 written just above.
    EXPECT_EQ(_VemDetermineUpdateAvailability(&devices_), 0u);
    EXPECT_EQ(Device(0)->UpdateAvailable, 7);

    EXPECT_EQ(VemCheckUpdateAvailability(nullptr, &configs_), 101u);
}

}  // namespace

// ---- Deep copies of every image handle, and the check on a device list --------------------------

namespace {

// For this handle the deep flag decides: true gives a new buffer with the same bytes, false a null
// one. In neither case is the buffer shared, so the fixture's stays valid for TearDown.
TEST_F(DeviceFixture, DeepCopyOwnsThePhyModuleImageToo) {
    uint8_t* buffer = (uint8_t*)KOR_ALLOCATE(8);
    memset(buffer, 0x3C, 8);
    // Here the payload starts at the buffer itself and there is no package header, unlike the NVM
    // image from SetUp.
    device.PhyModule.Image = {4, buffer, 8, buffer, 8, 0, nullptr, 0, 0, nullptr, 0};
    for (bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "deep" : "shallow");
        VEM_DEVICE copy{};
        ASSERT_EQ(_VemCopyDeviceInformation(&copy, &device, deep), 0u);
        EXPECT_NE(copy.PhyModule.Image.Buffer, device.PhyModule.Image.Buffer);
        if (deep) {
            ASSERT_NE(copy.PhyModule.Image.Buffer, nullptr);
            EXPECT_EQ(memcmp(copy.PhyModule.Image.Buffer, buffer, 8), 0);
        } else {
            EXPECT_EQ(copy.PhyModule.Image.Buffer, nullptr);
        }
        // Releasing the copy leaves the original's image alone (the fixture releases it).
        _VemFreeDeviceStruct(&copy, false);
        EXPECT_EQ(device.PhyModule.Image.Buffer, buffer);
        EXPECT_EQ(buffer[7], 0x3C);
    }
}

uint32_t g_runningETrack = 5;
// Writes into whichever record it is handed, which shows where the inventory ran: the originals'
// ETrackId must still be 0 after the check.
VEM_STATUS FakeReadRunningETrack(VEM_DEVICE* device, uint32_t) {
    device->EepromModule.ETrackId = g_runningETrack;
    return 0;
}

// Supplies the image's id, since the file's bytes are mere filler; it is the same 6 that the
// section names.
VEM_STATUS FakeImageETrack(VEM_IMAGE_HANDLE*, uint32_t* eTrackId) {
    *eTrackId = 6;
    return 0;
}
VEM_STATUS FakeValidateImage(VEM_DEVICE*, VEM_IMAGE_HANDLE*, uint32_t) { return 0; }

// Two adapters of the host, 0x1572 (in the package) and 0x1583 (not in it), initialised and
// selected, with an ETrack id read of their own.
class AvailabilityOnList : public matchtest::MatchHost {
protected:
    void StartHost(uint32_t eepromType) {
        // Set before Start and VemInitializeDevices, so that the devices are initialised with this
        // type.
        matchtest::behaviour().EepromType = eepromType;
        matchtest::HostFunction other{"0000:60:00.0"};
        other.DeviceId = 0x1583;
        Start({{"0000:5e:00.0"}, other});
        ASSERT_EQ(VemInitializeDevices(&devices_), 0u);
        for (uint32_t d = 0; d < VemListGetCount(&devices_); d++) {
            Device(d)->KfoFunctions.VemFuncReadETrackId = FakeReadRunningETrack;
            Device(d)->KfoFunctions.VemFuncGetNvmVersion = FakeNvmVersion;
            Device(d)->KfoFunctions.VemFuncGetNvmVersionFromImage = nullptr;
            Device(d)->KfoFunctions.VemFuncGetETrackIdFromBuffer = FakeImageETrack;
            Device(d)->KfoFunctions.VemFuncValidateImageForUpdate = FakeValidateImage;
            Device(d)->VersionCompare = 1;
            Device(d)->UpdateAvailable = 7;
        }
        // The section names 0x1572 alone, so the second adapter finds no match and keeps its 7.
        VEM_CONFIG_DEVICE* section = AddSection(0x1572);
        section->SubVendorIds[0] = 0x1E6C;
        section->SubVendorCount = 1;
        section->SubDeviceIds[0] = 0x0001;
        section->SubDeviceCount = 1;
        // A flash image file whose ETrack id (6) is newer than the running one (5).
        const std::string image = tmp_.str() + "/nvm.bin";
        FILE* file = fopen(image.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string bytes(4096, '\xA5');
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        snprintf(section->NvmImage, sizeof(section->NvmImage), "%s", image.c_str());
        section->ETrackId = 6;
    }
};

TEST_F(AvailabilityOnList, FlagsAreCopiedBackAndTheOriginalsStayAsTheyWere) {
    struct Case {
        const char* Name;
        uint32_t EepromType;
        uint8_t Available;
    };
    // Image 6 against running 5 is newer in both rows, so the difference in the flag comes from
    // the EEPROM type.
    const Case cases[] = {
        {"shadow RAM", 2, 1},
        {"neither shadow RAM nor EEPROM", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StartHost(c.EepromType);
        // Taken after StartHost, because initialisation and selection have set the state by then;
        // the check must leave this value as it is.
        const uint32_t state0 = Device(0)->State;
        ASSERT_EQ(VemCheckUpdateAvailability(&devices_, &configs_), 0u);
        EXPECT_EQ(Device(0)->UpdateAvailable, c.Available);
        EXPECT_EQ(Device(1)->UpdateAvailable, 7);  // outside the package: not examined
        // The matching and the inventory ran on the copies only.
        EXPECT_EQ(Device(0)->State, state0);
        EXPECT_EQ(Device(0)->State & VEM_STATE_IN_CONFIG, 0u);
        EXPECT_STREQ(Device(0)->NvmModule.ImagePath, "");
        EXPECT_EQ(Device(0)->NvmModule.Image.Buffer, nullptr);
        EXPECT_EQ(Device(0)->EepromModule.ImageETrackId, 0u);
        EXPECT_EQ(Device(0)->EepromModule.ETrackId, 0u);
        // The next row needs a host of its own, so the fixture is taken down and set up by hand.
        // The SetUp after the last row pairs with the TearDown that the test framework runs
        // itself.
        TearDown();
        SetUp();
    }
}

}  // namespace
