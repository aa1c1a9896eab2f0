// The selection filters on hand-made device records: the mode filter, the MAC-address filter
// (LAN address only, text checks, a failing read) and the package filter. Function MAC
// addresses come from a fake slot keyed by the function's PCI function number.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "devices/vem_device.h"

namespace {

// LAN, SAN and alternate addresses of function n: 00:1B:21:00:0n:kind.
VEM_STATUS g_lanFailure = 0;  // answer of LAN reads of function 1
VEM_STATUS FakeReadMac(VEM_FUNCTION* function, uint32_t kind, uint8_t* address) {
    const uint32_t n = KorLocationFunction(function->Node->Location);
    if (kind == VEM_MAC_ADDRESS_LAN && n == 1 && g_lanFailure != 0) {
        return g_lanFailure;
    }
    const uint8_t mac[6] = {0x00, 0x1B, 0x21, 0x00, (uint8_t)n, (uint8_t)kind};
    memcpy(address, mac, 6);
    return 0;
}
VEM_STATUS FakeSecureArea(VEM_FUNCTION* function) {
    const uint8_t mac[6] = {0xAA, 0, 0, 0, 0, (uint8_t)KorLocationFunction(function->Node->Location)};
    memcpy(function->LanMac, mac, 6);
    return 0;
}

class Filters : public ::testing::Test {
protected:
    // One device per entry, with `functions` functions, all selected, in the given mode.
    void Build(const std::vector<std::pair<uint32_t, uint32_t>>& devices) {
        VemListInitialize(&list_);
        uint8_t bus = 1;
        for (const auto& [functions, mode] : devices) {
            ASSERT_EQ(_VemAddNewAdapter(&list_), 0u);
            VEM_DEVICE* device = static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetTail(&list_)));
            device->KfoFunctions.VemFuncReadMacAddress = FakeReadMac;
            device->KfoFunctions.VemFuncReadMacAddressFromSecureArea = FakeSecureArea;
            for (uint32_t f = 0; f < functions; f++) {
                nodes_.push_back(std::make_unique<BRUN_ADAPTER_NODE>());
                nodes_.back()->Location.Bus = bus;
                nodes_.back()->Location.DeviceFunction = KorMakeDeviceFunction(0, f);
                ASSERT_EQ(_VemAddNewFunction(device, nodes_.back().get()), 0u);
                device->CurrentFunction->State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | mode;
            }
            _VemPropagateDeviceState(device);
            bus++;
        }
    }
    void TearDown() override {
        VemFreeDevicesList(&list_, false);
        g_lanFailure = 0;
    }
    VEM_DEVICE* Device(uint32_t i) {
        return static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetItemByIndex(&list_, i)));
    }
    VEM_FUNCTION* Function(uint32_t d, uint32_t f) {
        return static_cast<VEM_FUNCTION*>(VemListGetItemData(VemListGetItemByIndex(&Device(d)->Functions, f)));
    }
    bool Selected(uint32_t d) { return (Device(d)->State & VEM_STATE_SELECTED) != 0; }
    bool Selected(uint32_t d, uint32_t f) { return (Function(d, f)->State & VEM_STATE_SELECTED) != 0; }

    VEM_LIST list_ = {};
    std::vector<std::unique_ptr<BRUN_ADAPTER_NODE>> nodes_;
};

TEST_F(Filters, ModeFilterKeepsTheDevicesInTheChosenMode) {
    EXPECT_EQ(VemGetModeFilterBit(true, false), VEM_STATE_RECOVERY_MODE);
    EXPECT_EQ(VemGetModeFilterBit(false, true), VEM_STATE_NORMAL_MODE);
    EXPECT_EQ(VemGetModeFilterBit(true, true), VEM_STATE_NORMAL_MODE);
    EXPECT_EQ(VemGetModeFilterBit(false, false), 0u);
    struct Case {
        uint32_t modeBit;
        std::vector<bool> selected;
    };
    for (const Case& c : {Case{VEM_STATE_RECOVERY_MODE, {false, true}}, Case{VEM_STATE_NORMAL_MODE, {true, false}}}) {
        Build({{2, VEM_STATE_NORMAL_MODE}, {1, VEM_STATE_RECOVERY_MODE}});
        EXPECT_EQ(VemFilterDevicesByMode(&list_, c.modeBit), 0u);
        EXPECT_EQ(Selected(0), c.selected[0]);
        EXPECT_EQ(Selected(0, 1), c.selected[0]);
        EXPECT_EQ(Selected(1), c.selected[1]);
        // A deselected device stays listed and keeps its other bits.
        EXPECT_EQ(VemListGetCount(&list_), 2u);
        EXPECT_NE(Device(0)->State & VEM_STATE_INITIALIZED, 0u);
        VemFreeDevicesList(&list_, false);
    }
}

TEST_F(Filters, MacFilterSelectsOnlyTheFunctionWithThatLanAddress) {
    Build({{2, VEM_STATE_NORMAL_MODE}, {1, VEM_STATE_NORMAL_MODE}});
    // Port 1 of the two-port adapter; letters of either case are accepted.
    EXPECT_EQ(VemFilterDevicesByMac(&list_, "001b21000100"), 0u);
    EXPECT_FALSE(Selected(0, 0));
    EXPECT_TRUE(Selected(0, 1));
    EXPECT_TRUE(Selected(0));
    EXPECT_EQ(Device(0)->CurrentFunction, Function(0, 1));
    EXPECT_FALSE(Selected(1));
}

TEST_F(Filters, MacFilterRefusesMalformedTextsAndUnknownAddresses) {
    Build({{2, VEM_STATE_NORMAL_MODE}});
    for (const char* text : {"001B2100010", "001B210001000", "001B2100010G", "0x1B21000100", "", "001B21 00100"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(VemFilterDevicesByMac(&list_, text), 5u);
        EXPECT_TRUE(Selected(0, 0));
    }
    EXPECT_EQ(VemFilterDevicesByMac(&list_, nullptr), 5u);
    // The SAN address (kind 1) of function 0 names no function: only LAN addresses count.
    EXPECT_EQ(VemFilterDevicesByMac(&list_, "001B21000001"), 19u);
    EXPECT_FALSE(Selected(0));
}

TEST_F(Filters, MacFilterStopsAtAFailingReadAndUsesTheSecureAreaInRecovery) {
    Build({{3, VEM_STATE_NORMAL_MODE}, {2, VEM_STATE_RECOVERY_MODE}});
    g_lanFailure = 0xC86A0003;
    // Function 0 matches; the read of function 1 fails, function 2 keeps its selection.
    EXPECT_EQ(VemFilterDevicesByMac(&list_, "AA0000000001"), 0u);
    EXPECT_FALSE(Selected(0, 0));
    EXPECT_TRUE(Selected(0, 1));
    EXPECT_TRUE(Selected(0, 2));
    // The recovery device's addresses come from its secure area.
    EXPECT_FALSE(Selected(1, 0));
    EXPECT_TRUE(Selected(1, 1));

    VemFreeDevicesList(&list_, false);
    Build({{3, VEM_STATE_NORMAL_MODE}});
    g_lanFailure = 0xC86A0003;
    EXPECT_EQ(VemFilterDevicesByMac(&list_, "001B21000000"), 3u);
}

TEST_F(Filters, PackageFilterExcludesFunctionsTheSectionSendsElsewhere) {
    Build({{2, VEM_STATE_NORMAL_MODE}, {1, VEM_STATE_NORMAL_MODE}});
    Function(0, 1)->SeeOemFlag = 1;
    Function(1, 0)->SeeOemFlag = 1;
    EXPECT_EQ(VemFilterDevicesUnsupportedByQel(&list_), 0u);
    EXPECT_TRUE(Selected(0, 0));
    EXPECT_FALSE(Selected(0, 1));
    EXPECT_NE(Function(0, 1)->State & VEM_STATE_EXCLUDED_BY_PACKAGE, 0u);
    EXPECT_TRUE(Selected(0));
    EXPECT_FALSE(Selected(1));
    EXPECT_NE(Device(1)->State & VEM_STATE_EXCLUDED_BY_PACKAGE, 0u);
}

TEST_F(Filters, DefaultFunctionFollowsSelectionThenInitialisationThenTheFirst) {
    Build({{3, 0}});
    VEM_DEVICE* device = Device(0);
    for (uint32_t f = 0; f < 3; f++) {
        Function(0, f)->State = 0;
        Function(0, f)->Status = 100 + f;
    }
    Function(0, 2)->State = VEM_STATE_INITIALIZED;
    _VemPropagateDeviceState(device);
    EXPECT_EQ(device->CurrentFunction, Function(0, 2));
    EXPECT_EQ(device->CurrentFunctionStatus, 102u);
    Function(0, 1)->State = VEM_STATE_SELECTED;
    _VemPropagateDeviceState(device);
    EXPECT_EQ(device->CurrentFunction, Function(0, 1));
    EXPECT_EQ(device->State, VEM_STATE_SELECTED | VEM_STATE_INITIALIZED);
    // Unsupported functions only (no module claims them): the first function.
    for (uint32_t f = 0; f < 3; f++) {
        Function(0, f)->State = VEM_STATE_UNSUPPORTED;
    }
    _VemPropagateDeviceState(device);
    EXPECT_EQ(device->CurrentFunction, Function(0, 0));

    uint32_t count = 5;  // the count is added to, never reset
    EXPECT_EQ(VemCountDeviceNumberByState(&list_, VEM_STATE_UNSUPPORTED | VEM_STATE_SELECTED, &count), 0u);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(VemCountDeviceNumberByState(&list_, VEM_STATE_IN_CONFIG, &count), 0u);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(VemCountDeviceNumberByState(nullptr, 1, &count), 101u);
}

TEST_F(Filters, SegmentAndBusDecideTogether) {
    KOR_DEVICE_LOCATION a = {}, b = {};
    a.Bus = b.Bus = 4;
    a.DeviceFunction = KorMakeDeviceFunction(0, 0);
    b.DeviceFunction = KorMakeDeviceFunction(3, 1);
    EXPECT_EQ(_VemIsSameSegmentAndBus(&a, &b), 0u);  // other device number: same adapter
    b.Segment = 1;
    EXPECT_EQ(_VemIsSameSegmentAndBus(&a, &b), 1u);  // same bus, other segment
    b.Segment = 0;
    b.Bus = 5;
    EXPECT_EQ(_VemIsSameSegmentAndBus(&a, &b), 1u);

    // The location filter on segment 1 keeps that segment's device only.
    Build({{1, VEM_STATE_NORMAL_MODE}, {1, VEM_STATE_NORMAL_MODE}});
    nodes_[0]->Location.Bus = 4;
    nodes_[1]->Location.Bus = 4;
    nodes_[1]->Location.Segment = 1;
    ASSERT_EQ(VemFilterDevicesByPciSegmentBus(&list_, "01:004"), 0u);
    ASSERT_EQ(VemListGetCount(&list_), 1u);
    EXPECT_EQ(Device(0)->CurrentFunction->Node, nodes_[1].get());
}

TEST(ModuleStates, UpdatedQueriesAndSettersCoverTheirBitsOnly) {
    auto device = std::make_unique<VEM_DEVICE>();
    device->IdeepromModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    EXPECT_FALSE(_VemIsModuleUpdated(device.get(), VEM_MODULE_MASK_ID_EEPROM));
    EXPECT_FALSE(_VemIsAnyModuleUpdated(device.get()));
    device->NetlistModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    EXPECT_TRUE(_VemIsModuleUpdated(device.get(), VEM_MODULE_MASK_NETLIST));
    EXPECT_TRUE(_VemIsAnyModuleUpdated(device.get()));
    device->NetlistModule.ModuleState.Result = 6;  // a failed write is not an update
    EXPECT_FALSE(_VemIsAnyModuleUpdated(device.get()));

    for (uint32_t bits : {VEM_MODULE_MASK_NETLIST, VEM_MODULE_MASK_VPD, VEM_MODULE_MASK_ID_EEPROM}) {
        _VemSetModuleStates(device.get(), bits, VEM_MODULE_SKIPPED, VEM_SKIP_NOT_REQUESTED);
    }
    EXPECT_EQ(device->NetlistModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device->VpdTemplateState.State, 0u);
    EXPECT_EQ(device->IdeepromModule.ModuleState.State, VEM_MODULE_DONE);
    _VemSetModuleStates(device.get(), VEM_MODULE_MASK_NVM | VEM_MODULE_MASK_MIN_SREV, VEM_MODULE_SKIPPED, 8);
    EXPECT_EQ(device->NvmModule.ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(device->NvmModule.ModuleState.Reason, 8u);
    EXPECT_EQ(device->SrevModule.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(device->EepromModule.ModuleState.State, 0u);

    EXPECT_TRUE(_VemAreBitsSet16(0xF0F0, 0x3030));
    EXPECT_FALSE(_VemAreBitsSet16(0xF0F0, 0x0101));
    uint8_t version[3] = {9, 9, 9};
    EXPECT_TRUE(_VemParseFamilyVersion("FFV12.3.250", version));
    EXPECT_EQ(version[0], 12);
    EXPECT_EQ(version[2], 250);
    for (const char* bad : {"FFW1.2.3", "FFV1.2", "FFV1.2.3x", "FFV1.2.256", "1.2.3"}) {
        EXPECT_FALSE(_VemParseFamilyVersion(bad, version)) << bad;
    }
}

}  // namespace

namespace {

// The secure area of function 1 cannot be read; the others answer AA:00:00:00:00:0n.
VEM_STATUS FakeSecureAreaFailingOnFunction1(VEM_FUNCTION* function) {
    if (KorLocationFunction(function->Node->Location) == 1) {
        return 0xC86A0003;
    }
    return FakeSecureArea(function);
}

TEST_F(Filters, MacFilterCountsAnUnreadableSecureAreaAsAllZero) {
    Build({{1, VEM_STATE_NORMAL_MODE}, {2, VEM_STATE_RECOVERY_MODE}});
    Device(1)->KfoFunctions.VemFuncReadMacAddressFromSecureArea = FakeSecureAreaFailingOnFunction1;
    // Function 1 still holds the wanted address from an earlier read.
    const uint8_t wanted[6] = {0xAA, 0, 0, 0, 0, 1};
    memcpy(Function(1, 1)->LanMac, wanted, 6);

    // Nothing else matches: the unreadable function does not either.
    EXPECT_EQ(VemFilterDevicesByMac(&list_, "AA0000000001"), 19u);
    EXPECT_FALSE(Selected(1, 1));
    const uint8_t zero[6] = {};
    EXPECT_EQ(memcmp(Function(1, 1)->LanMac, zero, 6), 0);

    // A match elsewhere on the device: the failure of the last device is the result.
    VemFreeDevicesList(&list_, false);
    Build({{1, VEM_STATE_NORMAL_MODE}, {2, VEM_STATE_RECOVERY_MODE}});
    Device(1)->KfoFunctions.VemFuncReadMacAddressFromSecureArea = FakeSecureAreaFailingOnFunction1;
    memcpy(Function(1, 1)->LanMac, wanted, 6);
    EXPECT_EQ(VemFilterDevicesByMac(&list_, "AA0000000000"), 0xC86A0003u);
    EXPECT_TRUE(Selected(1, 0));
    EXPECT_FALSE(Selected(1, 1));
    EXPECT_FALSE(Selected(0));
}

}  // namespace
