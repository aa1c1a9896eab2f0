// The second OEM flow's result file on device records made by hand: the status id of each
// module outcome, the failure-only inventory, and that the call's result is the worst status
// of all devices, not the last one's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/vem_device.h"
#include "oem/vem_oem.h"
#include "support.h"

namespace {

class OemResultFileTest : public ::testing::Test {
protected:
    void SetUp() override { VemListInitialize(&devices_); }
    void TearDown() override { VemFreeDevicesList(&devices_, false); }

    // A usable device at `bus` with one usable function.
    VEM_DEVICE* AddDevice(uint8_t bus) {
        EXPECT_EQ(_VemAddNewAdapter(&devices_), 0u);
        VEM_DEVICE* device = (VEM_DEVICE*)VemListGetItemData(VemListGetTail(&devices_));
        nodes_.push_back(std::make_unique<BRUN_ADAPTER_NODE>());
        nodes_.back()->Location.Bus = bus;
        EXPECT_EQ(_VemAddNewFunction(device, nodes_.back().get()), 0u);
        VEM_FUNCTION* function = (VEM_FUNCTION*)VemListGetItemData(VemListGetHead(&device->Functions));
        function->State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED;
        device->State = function->State;
        return device;
    }
    std::string Write(VEM_STATUS* status) {
        const std::string path = tmp_.str() + "/result.xml";
        *status = _VemLogInventoryXmlCustom3(&devices_, path.c_str());
        return lumora_test::readFile(path);
    }

    VEM_LIST devices_;
    std::vector<std::unique_ptr<BRUN_ADAPTER_NODE>> nodes_;
    lumora_test::TempDir tmp_;
};

TEST_F(OemResultFileTest, ExecutionStatusIdsFollowTheModuleResults) {
    struct Case {
        const char* Name;
        uint32_t Eeprom, Nvm, Orom, Netlist, Phy, MinSrev, Id;
    };
    const Case cases[] = {
        {"all good", 0, 0, 0, 0, 0, 0, 0},          {"image not applicable wins", 8, 23, 0, 0, 8, 0, 23},
        {"no base driver", 0, 6, 20, 0, 0, 0, 20},  {"device error", 0, 0, 0, 0, 8, 30, 8},
        {"opt-in failed", 0, 0, 0, 0, 0, 30, 30},   {"manufacturing data", 0, 24, 0, 0, 0, 0, 24},
        {"any other failure", 0, 0, 0, 6, 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(_VemGetExecutionStatusCustom3(c.Eeprom, c.Nvm, c.Orom, c.Netlist, c.Phy, c.MinSrev), c.Id);
    }
}

TEST_F(OemResultFileTest, AnEarlierDeviceFailureIsTheResultEvenWhenTheLastSucceeds) {
    VEM_DEVICE* first = AddDevice(0x3B);
    first->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, 23};
    VEM_DEVICE* second = AddDevice(0xAF);
    second->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    second->RequiredActions = VEM_ACTION_REBOOT;
    VEM_STATUS status = 0;
    const std::string file = Write(&status);
    EXPECT_EQ(status, 23u) << file;
    EXPECT_NE(file.find("<SVMExecution lang=\"en\">\n"), std::string::npos) << file;
    EXPECT_NE(file.find("bus=\"59\""), std::string::npos) << file;
    EXPECT_NE(file.find("\t\t\t<SPStatus result=\"false\">\n\t\t\t\t<Message id=\"23\">"), std::string::npos) << file;
    EXPECT_NE(file.find("\t\t\t<SPStatus result=\"true\">\n\t\t\t\t<Message id=\"0\">"), std::string::npos) << file;
    EXPECT_NE(file.find("\t<RebootRequired>1</RebootRequired>\n</SVMExecution>\n"), std::string::npos) << file;
}

TEST_F(OemResultFileTest, SkipReasonsGiveTheirIds) {
    VEM_DEVICE* device = AddDevice(0xAF);
    struct Case {
        uint32_t Reason, Id;
    };
    for (const Case c : {Case{VEM_SKIP_OLDER_VERSION, 34}, Case{VEM_SKIP_ROLLBACK_BLOCKED, 25},
                         Case{VEM_SKIP_LOCKDOWN, 29}, Case{VEM_SKIP_SAME_VERSION, 0}}) {
        SCOPED_TRACE(c.Reason);
        device->NvmModule.ModuleState = {VEM_MODULE_SKIP_LOGGED, c.Reason, 0};
        VEM_STATUS status = 0;
        const std::string file = Write(&status);
        EXPECT_EQ(status, c.Id);
        EXPECT_NE(file.find("<Message id=\"" + std::to_string(c.Id) + "\">"), std::string::npos) << file;
    }
}

TEST_F(OemResultFileTest, AFailedInventoryWritesOnlyItsFailure) {
    AddDevice(0x3B);
    VEM_DEVICE* failed = AddDevice(0xAF);
    failed->InventoryStatus = 8;
    VEM_STATUS status = 0;
    EXPECT_EQ(Write(&status), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SVMInventory lang=\"en\">\n"
                              "\t<SPStatus result=\"false\">\n"
                              "\t\t<Message id=\"8\">An error occurred accessing the device</Message>\n"
                              "\t</SPStatus>\n</SVMInventory>\n");
    EXPECT_EQ(status, 0u);
    // No usable device: the root closes itself.
    failed->InventoryStatus = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&devices_); item != nullptr; item = VemListGetNextItem(item)) {
        ((VEM_DEVICE*)VemListGetItemData(item))->State &= ~VEM_STATE_SELECTED;
    }
    EXPECT_EQ(Write(&status), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SVMInventory lang=\"en\"/>\n");
}

}  // namespace

namespace {

TEST_F(OemResultFileTest, DiscoveryReportWithoutMatchedAdapterHasASelfClosingRoot) {
    AddDevice(0xAF);
    const std::string path = tmp_.str() + "/disc.xml";
    EXPECT_EQ(_VemLogInventoryXmlCustom1(&devices_, path.c_str()), 0u);
    EXPECT_EQ(lumora_test::readFile(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zq_rom_discovery version=\"2.0.0.0\"/>\n");
    EXPECT_EQ(_VemLogInventoryXmlCustom1(&devices_, nullptr), 101u);
}

}  // namespace
