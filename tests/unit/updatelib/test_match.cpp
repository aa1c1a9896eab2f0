// Matching functions of a simulated host against configuration sections: the four-part id
// match and the marking before initialisation, the full match with its PBA, REPLACES, mode,
// bus and GFID rules, the best-section choice and the copy into the records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "devices/vem_device.h"
#include "match/vem_match.h"
#include "test_match_host.h"

namespace {

using matchtest::HostFunction;

uint32_t g_runningETrackId = 0;
VEM_STATUS g_readETrackResult = 0;
VEM_STATUS FakeReadETrackId(VEM_DEVICE* device, uint32_t) {
    device->EepromModule.ETrackId = g_runningETrackId;
    return g_readETrackResult;
}
VEM_STATUS FakeGfidMismatch(VEM_DEVICE*, const VEM_CONFIG_DEVICE*) { return 0; }

void SetSubsystem(VEM_CONFIG_DEVICE* section, uint16_t vendor, uint16_t id) {
    section->SubVendorIds[0] = vendor;
    section->SubVendorCount = 1;
    section->SubDeviceIds[0] = id;
    section->SubDeviceCount = 1;
}

class Matching : public matchtest::MatchHost {
protected:
    // Two adapters: two ports of 0x1572 on bus 0x5e (the second one with subsystem id 0) and
    // one 0x1583 port on bus 0x60.
    void StartHost() {
        HostFunction second{"0000:5e:00.1"};
        second.SubsystemId = 0;
        HostFunction other{"0000:60:00.0"};
        other.DeviceId = 0x1583;
        Start({{"0000:5e:00.0"}, second, other});
        for (uint32_t d = 0; d < VemListGetCount(&devices_); d++) {
            for (uint32_t f = 0; f < VemListGetCount(&Device(d)->Functions); f++) {
                Function(d, f)->State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | VEM_STATE_NORMAL_MODE;
            }
            _VemPropagateDeviceState(Device(d));
        }
        g_runningETrackId = 0;
        g_readETrackResult = 0;
    }
};

TEST_F(Matching, FourPartIdMatchAndTheMarkingBeforeInitialisation) {
    StartHost();
    VEM_FUNCTION* port0 = Function(0, 0);
    struct Case {
        const char* Name;
        std::function<void(VEM_CONFIG_DEVICE*)> Change;
        uint32_t Answer;
    };
    const Case cases[] = {
        {"ids only", [](VEM_CONFIG_DEVICE*) {}, 141},
        {"other device id", [](VEM_CONFIG_DEVICE* s) { s->DeviceIds[0] = 0x1583; }, 140},
        {"no vendor list", [](VEM_CONFIG_DEVICE* s) { s->VendorCount = 0; }, 140},
        {"second device id listed",
         [](VEM_CONFIG_DEVICE* s) {
             s->DeviceIds[0] = 0x1583;
             s->DeviceIds[1] = 0x1572;
             s->DeviceCount = 2;
         },
         141},
        {"subsystem matches", [](VEM_CONFIG_DEVICE* s) { SetSubsystem(s, 0x1E6C, 0x0001); }, 141},
        {"subsystem differs", [](VEM_CONFIG_DEVICE* s) { SetSubsystem(s, 0x1E6C, 0x0009); }, 140},
        // Only one of the two subsystem lists: the subsystem is not looked at.
        {"subvendor list only",
         [](VEM_CONFIG_DEVICE* s) {
             SetSubsystem(s, 0x1111, 0x0009);
             s->SubDeviceCount = 0;
         },
         141},
        {"revision equal", [](VEM_CONFIG_DEVICE* s) { s->Revision = 0x02; }, 141},
        {"revision differs", [](VEM_CONFIG_DEVICE* s) { s->Revision = 0x03; }, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto section = matchtest::NewSection(0x1572);
        c.Change(section.get());
        EXPECT_EQ(_VemMatchConfigFile4PartId(port0, section.get()), c.Answer);
    }

    // Listing port 0 (subsystem 1) also keeps port 1, whose subsystem id reads 0, on a
    // 40-gigabit adapter; the 0x1583 adapter is not named.
    SetSubsystem(AddSection(0x1572), 0x1E6C, 0x0001);
    EXPECT_EQ(VemMarkFunctionsShouldNotBeInitialized(&devices_, &configs_), 0u);
    EXPECT_EQ(Function(0, 0)->State & VEM_STATE_NOT_IN_CONFIG, 0u);
    EXPECT_EQ(Function(0, 1)->State & VEM_STATE_NOT_IN_CONFIG, 0u);
    EXPECT_EQ(Function(1, 0)->State & VEM_STATE_NOT_IN_CONFIG, VEM_STATE_NOT_IN_CONFIG);
    EXPECT_EQ(VemMarkFunctionsShouldNotBeInitialized(nullptr, &configs_), 101u);
    EXPECT_EQ(VemMarkFunctionsShouldNotBeInitialized(&devices_, nullptr), 101u);
}

TEST_F(Matching, FunctionFollowsAnUnlistedFirstFunctionOnlyWithTheSplitMacType) {
    StartHost();
    SetSubsystem(AddSection(0x1572), 0x1E6C, 0x0009);  // names neither port
    EXPECT_EQ(VemMarkFunctionsShouldNotBeInitialized(&devices_, &configs_), 0u);
    EXPECT_NE(Function(0, 0)->State & VEM_STATE_NOT_IN_CONFIG, 0u);
    EXPECT_NE(Function(0, 1)->State & VEM_STATE_NOT_IN_CONFIG, 0u);

    // Another MAC type: the port with subsystem id 0 stands on its own.
    Function(0, 1)->State = 0;
    Section(0)->SubDeviceIds[0] = 0x0001;
    Function(0, 0)->State = 0;
    matchtest::behaviour().MacType = 0x30002;
    EXPECT_EQ(VemMarkFunctionsShouldNotBeInitialized(&devices_, &configs_), 0u);
    EXPECT_EQ(Function(0, 0)->State & VEM_STATE_NOT_IN_CONFIG, 0u);
    EXPECT_NE(Function(0, 1)->State & VEM_STATE_NOT_IN_CONFIG, 0u);
}

TEST_F(Matching, FullMatchAnswers) {
    StartHost();
    VEM_DEVICE* device = Device(0);
    VEM_FUNCTION* port0 = Function(0, 0);
    device->KfoFunctions.VemFuncReadETrackId = FakeReadETrackId;
    struct Case {
        const char* Name;
        const char* DevicePba;
        bool Recovery;
        std::function<void(VEM_CONFIG_DEVICE*)> Change;
        uint32_t Answer;
    };
    auto subsystem = [](VEM_CONFIG_DEVICE* s) { SetSubsystem(s, 0x1E6C, 0x0001); };
    auto replaces = [](VEM_CONFIG_DEVICE* s) {
        s->ETrackIdReplace[0] = 0x80000001;
        s->ETrackIdReplace[1] = 0x800012AB;
        s->ETrackIdReplaceCount = 2;
    };
    const Case cases[] = {
        {"ids and subsystem", "", false, subsystem, 142},
        {"ids without subsystem", "", false, [](VEM_CONFIG_DEVICE*) {}, 140},
        {"subsystem differs", "", false, [](VEM_CONFIG_DEVICE* s) { SetSubsystem(s, 0x1E6C, 0x0002); }, 140},
        {"revision differs", "", false,
         [&](VEM_CONFIG_DEVICE* s) {
             subsystem(s);
             s->Revision = 0x01;
         },
         140},
        // PBA: equal, or the device PBA's first six characters; the subsystem no longer counts.
        {"pba prefix", "G12345-001", false, [](VEM_CONFIG_DEVICE* s) { strcpy(s->Pba, "G12345"); }, 141},
        {"pba equal", "G12345-001", false, [](VEM_CONFIG_DEVICE* s) { strcpy(s->Pba, "G12345-001"); }, 141},
        {"pba differs", "G12345-001", false,
         [&](VEM_CONFIG_DEVICE* s) {
             subsystem(s);
             strcpy(s->Pba, "G12346");
         },
         140},
        {"pba longer prefix", "G12345-001", false, [](VEM_CONFIG_DEVICE* s) { strcpy(s->Pba, "G12345-0"); }, 140},
        {"device pba unknown", "N/A", false,
         [&](VEM_CONFIG_DEVICE* s) {
             subsystem(s);
             strcpy(s->Pba, "G12345");
         },
         142},
        // Mode of the section against the device's mode.
        {"recovery device, update only", "", true,
         [&](VEM_CONFIG_DEVICE* s) {
             subsystem(s);
             s->Mode = VEM_CONFIG_MODE_UPDATE_DEVICES;
         },
         140},
        {"recovery device, recovery only", "", true,
         [&](VEM_CONFIG_DEVICE* s) {
             subsystem(s);
             s->Mode = VEM_CONFIG_MODE_RECOVERY_DEVICES;
         },
         142},
        {"normal device, recovery only", "", false,
         [&](VEM_CONFIG_DEVICE* s) {
             subsystem(s);
             s->Mode = VEM_CONFIG_MODE_RECOVERY_DEVICES;
         },
         140},
        // Bus and device number.
        {"own bus", "", false,
         [&](VEM_CONFIG_DEVICE* s) {
             subsystem(s);
             s->BusNumber = 0x5e;
             s->DeviceNumber = 0;
         },
         142},
        {"other bus", "", false,
         [&](VEM_CONFIG_DEVICE* s) {
             subsystem(s);
             s->BusNumber = 0x60;
         },
         140},
        {"other device number", "", false,
         [&](VEM_CONFIG_DEVICE* s) {
             subsystem(s);
             s->DeviceNumber = 1;
         },
         140},
        // REPLACES: the running ETrack id must be listed.
        {"replaces listed", "", false, replaces, 141},
        {"replaces not listed", "", false,
         [&](VEM_CONFIG_DEVICE* s) {
             replaces(s);
             s->ETrackIdReplaceCount = 1;
         },
         140},
        {"replaces, subsystem differs", "", false,
         [&](VEM_CONFIG_DEVICE* s) {
             replaces(s);
             SetSubsystem(s, 0x1E6C, 0x0002);
         },
         140},
        {"replaces, pba differs", "G12345-001", false,
         [&](VEM_CONFIG_DEVICE* s) {
             replaces(s);
             strcpy(s->Pba, "H12345");
         },
         140},
        {"replaces, pba prefix", "G12345-001", false,
         [&](VEM_CONFIG_DEVICE* s) {
             replaces(s);
             strcpy(s->Pba, "G12345");
         },
         141},
    };
    g_runningETrackId = 0x800012AB;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto section = matchtest::NewSection(0x1572);
        c.Change(section.get());
        strcpy(device->Pba, c.DevicePba);
        port0->State =
            VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | (c.Recovery ? VEM_STATE_RECOVERY_MODE : VEM_STATE_NORMAL_MODE);
        EXPECT_EQ(_VemMatchFunction(port0, section.get()), c.Answer);
    }

    // A failing ETrack read never matches; a GFID the family rejects undoes a match.
    auto section = matchtest::NewSection(0x1572);
    replaces(section.get());
    device->Pba[0] = '\0';
    port0->State = VEM_STATE_SELECTED | VEM_STATE_NORMAL_MODE;
    g_readETrackResult = 8;
    EXPECT_EQ(_VemMatchFunction(port0, section.get()), 140u);
    g_readETrackResult = 0;
    strcpy(section->NvmImage, "nvm.bin");
    EXPECT_EQ(_VemMatchFunction(port0, section.get()), 141u);
    device->KfoFunctions.VemFuncDoesGfidMatch = FakeGfidMismatch;
    EXPECT_EQ(_VemMatchFunction(port0, section.get()), 140u);
}

TEST_F(Matching, BestSectionIsTheLastFullMatchElseTheLastPartialOne) {
    StartHost();
    strcpy(Device(0)->Pba, "G12345-001");
    // Section ETrack ids tell which section a record took.
    VEM_CONFIG_DEVICE* a = AddSection(0x1572);
    strcpy(a->Pba, "G12345");
    a->ETrackId = 0xA;
    VEM_CONFIG_DEVICE* b = AddSection(0x1572);
    strcpy(b->Pba, "G12345-001");
    b->ETrackId = 0xB;
    b->MacAddress[5] = 0xB;
    VEM_CONFIG_DEVICE* idsOnly = AddSection(0x1572);
    SetSubsystem(idsOnly, 0x1E6C, 0x0000);  // port 1 only, by ids
    idsOnly->ETrackId = 0xC;
    idsOnly->MacAddress[5] = 0xC;
    idsOnly->ResetType = VEM_CONFIG_RESET_REBOOT;
    VEM_CONFIG_DEVICE* partial = AddSection(0x1583);
    SetSubsystem(partial, 0x1E6C, 0x0001);
    partial->ETrackId = 0xD;
    VEM_CONFIG_DEVICE* laterPartial = AddSection(0x1583);
    SetSubsystem(laterPartial, 0x1E6C, 0x0001);
    laterPartial->ETrackId = 0xE;

    ASSERT_EQ(VemUpdateDevicesList(&devices_, &configs_, VEM_MATCH_FLAGS_FRONT_END), 0u);
    // Both ports of the first adapter match B by PBA; the later ids-only section does not
    // replace a PBA match.
    EXPECT_EQ(Device(0)->EepromModule.ImageETrackId, 0xBu);
    EXPECT_EQ(Function(0, 0)->LanMac[5], 0xB);
    EXPECT_EQ(Function(0, 1)->LanMac[5], 0xB);
    EXPECT_NE(Function(0, 1)->State & VEM_STATE_IN_CONFIG, 0u);
    // Two partial matches: the later one.
    EXPECT_EQ(Device(1)->EepromModule.ImageETrackId, 0xEu);
    EXPECT_NE(Device(1)->State & VEM_STATE_IN_CONFIG, 0u);
    EXPECT_EQ(Device(1)->VersionCompare, 1u);

    // Without a PBA on the device, port 1 takes the ids-only section for itself while the
    // device record keeps the first port's section; port 0 no longer matches anything.
    VemFreeDevicesList(&devices_, true);
    VemFreeAdapterList();
    ASSERT_EQ(VemGetDevicesList(&devices_), 0u);
    for (uint32_t f = 0; f < 2; f++) {
        Function(0, f)->State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | VEM_STATE_NORMAL_MODE;
    }
    _VemPropagateDeviceState(Device(0));
    strcpy(Device(0)->Pba, "N/A");
    SetSubsystem(a, 0x1E6C, 0x0001);  // port 0 by ids
    a->Pba[0] = '\0';
    b->DeviceIds[0] = 0x15FF;
    ASSERT_EQ(VemUpdateDevicesList(&devices_, &configs_, VEM_MATCH_FLAGS_FRONT_END), 0u);
    EXPECT_EQ(Device(0)->EepromModule.ImageETrackId, 0xAu);
    EXPECT_EQ(Device(0)->RequiredActions, 0u);
    EXPECT_EQ(Function(0, 0)->LanMac[5], 0);
    EXPECT_EQ(Function(0, 1)->LanMac[5], 0xC);
    // A function no section matches is deselected, and with it its device.
    partial->DeviceIds[0] = 0x15FF;
    laterPartial->DeviceIds[0] = 0x15FF;
    ASSERT_EQ(VemUpdateDevicesList(&devices_, &configs_, VEM_MATCH_FLAGS_FRONT_END), 0u);
    EXPECT_EQ(Function(1, 0)->State & VEM_STATE_SELECTED, 0u);
    EXPECT_EQ(Device(1)->State & VEM_STATE_SELECTED, 0u);
}

TEST_F(Matching, AFailedValidationStopsTheWholeList) {
    StartHost();
    VEM_CONFIG_DEVICE* first = AddSection(0x1572);
    SetSubsystem(first, 0x1E6C, 0x0001);
    first->ETrackId = 0x11;
    VEM_CONFIG_DEVICE* second = AddSection(0x1583);
    SetSubsystem(second, 0x1E6C, 0x0001);
    second->EepLayout = 7;  // not a layout of MAC type 0x50001
    second->ETrackId = 0x22;
    EXPECT_EQ(VemUpdateDevicesList(&devices_, &configs_, VEM_MATCH_FLAGS_FRONT_END), 2u);
    // The device processed before keeps what was copied; the failing one got nothing.
    EXPECT_EQ(Device(0)->EepromModule.ImageETrackId, 0x11u);
    EXPECT_EQ(Device(1)->EepromModule.ImageETrackId, 0u);
    // The EEPLAYOUT check can be switched off by the flags.
    EXPECT_EQ(VemUpdateDevicesList(&devices_, &configs_, VEM_MATCH_FLAGS_FRONT_END | VEM_MATCH_SKIP_EEPLAYOUT), 0u);
    EXPECT_EQ(Device(1)->EepromModule.ImageETrackId, 0x22u);

    EXPECT_EQ(VemUpdateDevicesList(nullptr, &configs_, 0), 101u);
    // A device item without record ends the call with 1.
    VEM_LIST list;
    VemListInitialize(&list);
    ASSERT_EQ(VemListAddItem(&list, nullptr), 0u);
    EXPECT_EQ(VemUpdateDevicesList(&list, &configs_, 0), 1u);
    VemListRemoveAllItems(&list);
}

TEST_F(Matching, DeviceRecordFromASection) {
    StartHost();
    VEM_DEVICE* device = Device(0);
    auto section = matchtest::NewSection(0x1572);
    strcpy(section->NvmImage, "images/nvm.bin");
    section->NvmAction = VEM_MODULE_SKIPPED;
    section->ETrackId = 0x8000ABCD;
    section->ETrackIdReplaceCount = 1;
    section->ResetType = VEM_CONFIG_RESET_REBOOT;
    strcpy(section->EepromMap, "map.txt");
    strcpy(section->OromImage, "orom.flb");
    section->OromAction = VEM_MODULE_UPDATE_REQUIRED;
    const uint8_t pxe[4] = {2, 1, 3, 0};
    const uint8_t efi[4] = {8, 0, 12, 0};
    memcpy(section->PxeVersion, pxe, 4);
    memcpy(section->EfiVersion, efi, 4);
    section->Features = 0x40;
    section->ImageDowngrade = 1;
    device->EepromModule.ETrackId = 0x1234;
    device->RequiredActions = 0x5;
    device->Features = 0x7;

    ASSERT_EQ(_VemUpdateDeviceStruct(device, section.get(), VEM_MATCH_REBUILD_OROM_COMPONENTS), 0u);
    EXPECT_STREQ(device->NvmModule.ImagePath, "images/nvm.bin");
    EXPECT_EQ(device->NvmModule.ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(device->NvmModule.ModuleState.Reason, VEM_SKIP_NOT_REQUESTED);
    EXPECT_EQ(device->EepromModule.ImageETrackId, 0x8000ABCDu);
    EXPECT_EQ(device->EepromModule.ReplacesGiven, 1);
    EXPECT_EQ(device->EepromModule.ETrackId, 0u);  // read afresh by the inventory
    EXPECT_EQ(device->RequiredActions, VEM_CONFIG_RESET_REBOOT);
    EXPECT_STREQ(device->NvmMapPath, "map.txt");
    EXPECT_EQ(device->Features, 0x40u);
    EXPECT_EQ(device->EepromModule.ImageDowngrade, 1);
    // One component per configured version, in type order, each to be updated.
    ASSERT_EQ(VemListGetCount(&device->OromModule.Components), 2u);
    const auto* component =
        (const VEM_OROM_COMPONENT*)VemListGetItemData(VemListGetHead(&device->OromModule.Components));
    EXPECT_EQ(component->Type, 1u);
    EXPECT_EQ(component->ImageVersion, 0x020103u);
    EXPECT_EQ(component->State, VEM_MODULE_UPDATE_REQUIRED);
    component = (const VEM_OROM_COMPONENT*)VemListGetItemData(VemListGetTail(&device->OromModule.Components));
    EXPECT_EQ(component->Type, 7u);

    // Keep-flags leave the record's values; a recovery device takes nothing past the PHY.
    section->ResetType = 0;
    section->Features = 0;
    section->ImageDowngrade = 0;
    ASSERT_EQ(
        _VemUpdateDeviceStruct(device, section.get(),
                               VEM_MATCH_KEEP_REQUIRED_ACTIONS | VEM_MATCH_KEEP_FEATURES | VEM_MATCH_KEEP_DOWNGRADE),
        0u);
    EXPECT_EQ(device->RequiredActions, VEM_CONFIG_RESET_REBOOT);
    EXPECT_EQ(device->Features, 0x40u);
    EXPECT_EQ(device->EepromModule.ImageDowngrade, 1);
    EXPECT_EQ(VemListGetCount(&device->OromModule.Components), 2u);  // not rebuilt without 0x1

    device->State |= VEM_STATE_RECOVERY_MODE;
    strcpy(section->EepImage, "eeprom.eep");
    ASSERT_EQ(_VemUpdateDeviceStruct(device, section.get(), 0), 0u);
    EXPECT_STREQ(device->EepromModule.ImagePath, "");
    EXPECT_EQ(device->Features, 0x40u);
}

}  // namespace
