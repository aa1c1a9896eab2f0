// The device list on a simulated host: functions grouped into devices by PCI segment and
// bus, the location filter and the parallel-mode check over the list, and the list walks.
// A small module claims the host's functions of one device id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vosk_mac_types.h"
#include "devices/vem_device.h"
#include "host/host.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_pci.h"
#include "parvox_mac_types.h"
#include "host_fixture.h"

namespace {

constexpr uint16_t kClaimedId = 0x1521;
KOR_MAC_TYPE g_macType = 34;

bool Claims(KOR_DEVICE_LOCATION location) {
    KOR_DEVICE device = {};
    return KorGetDeviceInformation(location, &device) == KOR_SUCCESS && device.VendorId == KOR_MAKER_VENDOR_ID &&
           device.DeviceId == kClaimedId;
}
KOR_STATUS MacType(KOR_DEVICE_LOCATION, KOR_MAC_TYPE* macType) {
    *macType = g_macType;
    return KOR_SUCCESS;
}
bool ClaimsIds(KOR_VENDOR_INFORMATION information) {
    return information.VendorId == KOR_MAKER_VENDOR_ID && information.DeviceId == kClaimedId;
}
bool Present() { return true; }
uint32_t InterfaceVersion() { return KorModuleInterfaceVersions[KOR_TREMIX_MODULE_ID]; }
const KOR_MODULE_INTERFACE kModule = {Claims,  ClaimsIds, MacType,          nullptr, nullptr,
                                      nullptr, Present,   InterfaceVersion, nullptr, nullptr};

nlohmann::json Function(const std::string& location, const std::string& interfaceName) {
    return {{"location", location}, {"family", "gigabit"}, {"device_id", "0x1521"}, {"subsystem_id", "0x0001"},
            {"revision", "0x01"},   {"mac_type", "67"},    {"driver", "voskn"},     {"interface", interfaceName}};
}

class DeviceList : public lumora_test::SimulatedHostTest {
protected:
    void Start(const std::vector<std::string>& locations) {
        nlohmann::json functions = nlohmann::json::array();
        for (size_t i = 0; i < locations.size(); i++) {
            functions.push_back(Function(locations[i], "vmnic" + std::to_string(i)));
        }
        const nlohmann::json description = {
            {"settings", {{"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.14.2.0"}}}}},
            {"functions", functions}};
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        saved_ = _KorGetRegisteredModule(KOR_TREMIX_MODULE_ID);
        _KorRegisterModule(KOR_TREMIX_MODULE_ID, &kModule);
        g_macType = 34;
        VemListInitialize(&devices_);
    }
    void TearDown() override {
        VemFreeDevicesList(&devices_, true);
        VemFreeAdapterList();
        if (started_) {
            _KorRegisterModule(KOR_TREMIX_MODULE_ID, saved_);
        }
        SimulatedHostTest::TearDown();
    }
    VEM_DEVICE* Device(uint32_t index) {
        return static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetItemByIndex(&devices_, index)));
    }
    // "SS:BBB:DD:FF" of every function of a device.
    std::vector<std::string> Locations(const VEM_DEVICE* device) {
        std::vector<std::string> out;
        for (VEM_LIST_ITEM* i = VemListGetHead(&device->Functions); i; i = VemListGetNextItem(i)) {
            const KOR_DEVICE_LOCATION l = _VemGetFunctionLocation(static_cast<VEM_FUNCTION*>(VemListGetItemData(i)));
            char text[32];
            snprintf(text, sizeof(text), "%02d:%03d:%02d:%02d", l.Segment, l.Bus, KorLocationDevice(l),
                     KorLocationFunction(l));
            out.push_back(text);
        }
        return out;
    }

    const KOR_MODULE_INTERFACE* saved_ = nullptr;
    VEM_LIST devices_ = {};
};

TEST_F(DeviceList, FunctionsOfOneSegmentAndBusFormOneDevice) {
    // (The host's base drivers report every function on segment 0; the segment rule is
    // covered on hand-made nodes in the filter tests.)
    Start({"0000:1a:00.0", "0000:19:00.0", "0000:18:01.0", "0000:18:00.1", "0000:18:00.0"});
    ASSERT_EQ(VemGetDevicesList(&devices_), 0u);
    ASSERT_EQ(VemListGetCount(&devices_), 3u);
    EXPECT_EQ(Locations(Device(0)), (std::vector<std::string>{"00:024:00:00", "00:024:00:01", "00:024:01:00"}));
    EXPECT_EQ(Locations(Device(1)), (std::vector<std::string>{"00:025:00:00"}));
    EXPECT_EQ(Locations(Device(2)), (std::vector<std::string>{"00:026:00:00"}));
    for (uint32_t i = 0; i < 3; i++) {
        const VEM_DEVICE* device = Device(i);
        EXPECT_EQ(device->State, 0u);
        ASSERT_NE(device->CurrentFunction, nullptr);
        EXPECT_EQ(device->CurrentFunction->Device, device);
    }
    EXPECT_EQ(_VemCompareDeviceLocation(Device(0), Device(1)), 1u);
    EXPECT_EQ(_VemCompareDeviceLocation(Device(2), Device(1)), 2u);
    EXPECT_EQ(_VemCompareDeviceLocation(Device(1), Device(1)), 0u);

    // The system-device walk sees every node once.
    uint32_t count = 0;
    ASSERT_EQ(VemGetNextSystemDevice(nullptr, &count), 0u);
    EXPECT_EQ(count, 5u);
    BRUN_ADAPTER_NODE* node = nullptr;
    uint32_t seen = 0;
    while (VemGetNextSystemDevice(&node, nullptr) == 0 && node != nullptr) {
        seen++;
    }
    EXPECT_EQ(seen, 5u);

    // The device iterator ends with NULL once and then starts again at the head.
    EXPECT_EQ(VemIterateThroughDeviceList(&devices_), Device(0));
    EXPECT_EQ(VemIterateThroughDeviceList(&devices_), Device(1));
    EXPECT_EQ(VemIterateThroughDeviceList(&devices_), Device(2));
    EXPECT_EQ(VemIterateThroughDeviceList(&devices_), nullptr);
    EXPECT_EQ(VemIterateThroughDeviceList(&devices_), Device(0));
}

TEST_F(DeviceList, NoAdapterGivesNineteenAndAnEmptyList) {
    Start({});
    EXPECT_EQ(VemGetDevicesList(&devices_), 19u);
    EXPECT_EQ(VemListGetCount(&devices_), 0u);
    EXPECT_EQ(VemCheckAvailabilityForParallelModeForDevicesOnList(&devices_), 101u);
}

TEST_F(DeviceList, LocationFilterKeepsExactlyTheDeviceAtSegmentAndBus) {
    struct Case {
        const char* text;
        VEM_STATUS result;
        std::vector<std::string> firstFunctions;  // of the devices left, in order
    };
    const Case cases[] = {
        {"00:024", 0, {"00:024:00:00"}},
        {"00:025", 0, {"00:025:00:00"}},
        {"01:024", 0, {}},
        {"00:004", 0, {}},  // no device there: the list ends empty
        {"0024", 5, {"00:024:00:00", "00:025:00:00"}},
        {"xx:024", 5, {"00:024:00:00", "00:025:00:00"}},
    };
    Start({"0000:18:00.0", "0000:18:00.1", "0000:19:00.0"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VemFreeDevicesList(&devices_, false);
        ASSERT_EQ(VemGetDevicesList(&devices_), 0u);
        EXPECT_EQ(VemFilterDevicesByPciSegmentBus(&devices_, c.text), c.result);
        std::vector<std::string> first;
        for (uint32_t i = 0; i < VemListGetCount(&devices_); i++) {
            first.push_back(Locations(Device(i)).front());
            EXPECT_NE(Device(i)->CurrentFunction, nullptr);
        }
        EXPECT_EQ(first, c.firstFunctions);
    }
    // The kept device still has both of its functions.
    VemFreeDevicesList(&devices_, false);
    ASSERT_EQ(VemGetDevicesList(&devices_), 0u);
    ASSERT_EQ(VemFilterDevicesByPciSegmentBus(&devices_, "00:024"), 0u);
    EXPECT_EQ(Locations(Device(0)).size(), 2u);
    // The exact PCI filter keeps one function.
    ASSERT_EQ(VemFilterDevicesByPci(&devices_, 0, 24, 0, 1), 0u);
    EXPECT_EQ(Locations(Device(0)), (std::vector<std::string>{"00:024:00:01"}));
}

TEST_F(DeviceList, ParallelCheckRefusesTheEmbeddedTenGigabitModel) {
    Start({"0000:18:00.0", "0000:19:00.0"});
    ASSERT_EQ(VemGetDevicesList(&devices_), 0u);
    EXPECT_EQ(VemCheckAvailabilityForParallelModeForDevicesOnList(&devices_), 0u);
    g_macType = KOR_MAC_TYPE_PARVOX_TQF_A;  // the embedded model
    EXPECT_EQ(VemCheckAvailabilityForParallelModeForDevicesOnList(&devices_), 36u);
    EXPECT_EQ(VemCheckIfDeviceSupportParallelUpdate(nullptr), 101u);
}

}  // namespace
