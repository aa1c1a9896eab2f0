// Post-update inventory walk and the security-revision reads, over hand-built device records
// whose operation tables hold scripted family steps. The walk's user log goes to a log file in
// a temporary folder so that the order of its lines can be checked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "support.h"

namespace {

using lumora_test::readFile;
using lumora_test::TempDir;

// What the scripted steps saw and answer.
struct Script {
    std::vector<std::string> Calls;
    VEM_STATUS ETrackAnswer = 0;
    VEM_STATUS OromAnswer = 0;
    VEM_STATUS MacAnswer = 0;
    VEM_STATUS MinSrevAnswer = 0;
    bool Orom = false;
    bool Netlist = false;
    bool Phy = false;
    bool Ro = false;
    bool OptIn = false;
    uint64_t MaskedIndex = 3;  // the one extended-security module index
};
Script gScript;

VEM_STATUS EepromPost(VEM_DEVICE*) {
    gScript.Calls.push_back("eeprom");
    return 0;
}
VEM_STATUS OromPost(VEM_DEVICE*) {
    gScript.Calls.push_back("orom");
    return gScript.OromAnswer;
}
VEM_STATUS NetlistPost(VEM_DEVICE*) {
    gScript.Calls.push_back("netlist");
    return 0;
}
VEM_STATUS VpdPost(VEM_DEVICE*) {
    gScript.Calls.push_back("vpd");
    return 0;
}
VEM_STATUS ReadETrack(VEM_DEVICE* device, uint32_t type) {
    gScript.Calls.push_back("etrack" + std::to_string(type));
    if (gScript.ETrackAnswer == 0) {
        device->EepromModule.ETrackId = 0x80004444;
    }
    return gScript.ETrackAnswer;
}
VEM_STATUS OromSupported(VEM_DEVICE*, bool* supported) {
    *supported = gScript.Orom;
    return 0;
}
bool NetlistSupported(VEM_DEVICE*) { return gScript.Netlist; }
bool PhySupported(VEM_FUNCTION*) { return gScript.Phy; }
VEM_STATUS ReadPhyVersion(VEM_FUNCTION*, VEM_PHY_VERSION* version) {
    gScript.Calls.push_back("phy");
    *version = {{2, 5, 0, 0, 0}};
    return 0;
}
bool RoSupported(VEM_DEVICE*) { return gScript.Ro; }
VEM_STATUS SecureMac(VEM_FUNCTION*) { return gScript.MacAnswer; }
bool OptInSupported(VEM_DEVICE*) { return gScript.OptIn; }
uint64_t SecurityMask(VEM_DEVICE*, uint32_t index) { return index == gScript.MaskedIndex ? 1ull << index : 0; }
VEM_STATUS ReadMinSrev(VEM_DEVICE*, uint32_t index, uint8_t* valid, uint32_t* value) {
    if (gScript.MinSrevAnswer != 0) {
        return gScript.MinSrevAnswer;
    }
    *valid = index == gScript.MaskedIndex ? 1 : 0;
    *value = 0x10 + index;
    return index == gScript.MaskedIndex ? 0 : VEM_STATUS_NOT_AVAILABLE;
}

// Devices of one or more functions each, all in the configuration, in one device list.
class PostUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        gScript = Script{};
        VemListInitialize(&list_);
        logPath_ = dir_.str() + "/run.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
    }
    void TearDown() override {
        VemCloseLogFile();
        for (auto& device : devices_) {
            VemListRemoveAllItems(&device->Functions);
        }
        VemListRemoveAllItems(&list_);
        VemClearOptionFlags(0xFFFFFFFF);
    }

    // A device on its own bus; devlink functions count as EEPROM-or-shadow-RAM devices.
    VEM_DEVICE* AddDevice(int functions, bool devlink, std::vector<VEM_PHY*> phys = {}) {
        auto device = std::make_unique<VEM_DEVICE>();
        *device = VEM_DEVICE{};
        auto node = std::make_unique<BRUN_ADAPTER_NODE>();
        *node = BRUN_ADAPTER_NODE{};
        node->Location.Bus = (uint8_t)(0x10 + devices_.size());
        VemListInitialize(&device->Functions);
        for (int i = 0; i < functions; i++) {
            VEM_FUNCTION function = {};
            function.Node = node.get();
            function.Device = device.get();
            function.UsesDevlink = devlink ? 1 : 0;
            function.Phy = i < (int)phys.size() ? phys[i] : nullptr;
            function.State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | VEM_STATE_IN_CONFIG;
            VemListAddItemData(&device->Functions, &function, sizeof(function));
        }
        _VemPropagateDeviceState(device.get());
        VEM_KFO_FUNCTIONS& t = device->KfoFunctions;
        t.VemFuncInventoryEepromPostUpdate = EepromPost;
        t.VemFuncInventoryOromPostUpdate = OromPost;
        t.VemFuncInventoryNetlistPostUpdate = NetlistPost;
        t.VemFuncInventoryVpdPostUpdate = VpdPost;
        t.VemFuncReadETrackId = ReadETrack;
        t.VemFuncIsOromSupported = OromSupported;
        t.VemFuncIsNetlistSupported = NetlistSupported;
        t.VemFuncIsPhyNvmSupported = PhySupported;
        t.VemFuncReadPhyNvmVersion = ReadPhyVersion;
        t.VemFuncIsRoModuleSupported = RoSupported;
        t.VemFuncReadMacAddressFromSecureArea = SecureMac;
        t.VemFuncIsOptInSupported = OptInSupported;
        t.VemFuncGetMaskForExtendedSecurityModule = SecurityMask;
        t.VemFuncReadMinSrev = ReadMinSrev;
        VemListAddItem(&list_, device.get());
        nodes_.push_back(std::move(node));
        devices_.push_back(std::move(device));
        return devices_.back().get();
    }
    VEM_FUNCTION* Function(VEM_DEVICE* device, uint32_t index) {
        return (VEM_FUNCTION*)VemListGetItemData(VemListGetItemByIndex(&device->Functions, index));
    }
    // The log's lines, without the MAC-address notes of functions that have no adapter.
    std::vector<std::string> LogLines() {
        VemCloseLogFile();
        std::vector<std::string> lines;
        std::string text = readFile(logPath_), line;
        for (char c : text) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line.find("MAC address is not set") == std::string::npos) {
                lines.push_back(line);
            }
            line.clear();
        }
        return lines;
    }

    VEM_LIST list_ = {};
    std::vector<std::unique_ptr<VEM_DEVICE>> devices_;
    std::vector<std::unique_ptr<BRUN_ADAPTER_NODE>> nodes_;
    TempDir dir_;
    std::string logPath_;
};

TEST_F(PostUpdate, NvmUpdateRereadsTheModulesItRewrote) {
    // Shadow-RAM device: the EEPROM data is re-read as "Flash"; the option ROM and netlist
    // were not written on their own, but the NVM update rewrote them.
    VEM_DEVICE* device = AddDevice(1, true);
    device->NvmModule.ModuleState.State = VEM_MODULE_DONE;
    gScript.Orom = gScript.Netlist = true;
    EXPECT_EQ(VemInventoryDevices(&list_, VEM_INVENTORY_POST_UPDATE), 0u);
    EXPECT_EQ(gScript.Calls, (std::vector<std::string>{"eeprom", "orom", "netlist"}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Post update inventory",
                              "[00:016:00:00]: Unknown Device",
                              "\tFlash inventory started.",
                              "\tFlash inventory finished.",
                              "\tOROM inventory started.",
                              "\tOROM inventory finished.",
                              "\tNetlist inventory started.",
                              "\tNetlist inventory finished.",
                          }));
    // Module states are never changed by the walk.
    EXPECT_EQ(device->NvmModule.ModuleState.State, VEM_MODULE_DONE);
}

TEST_F(PostUpdate, NothingWrittenSkipsEveryModuleWithItsLine) {
    // No EEPROM or shadow RAM (no adapter, not devlink): the NVM identity is the ETrack id.
    VEM_PHY phy = {};
    AddDevice(1, false, {&phy});
    gScript.Orom = gScript.Netlist = gScript.Phy = true;
    EXPECT_EQ(VemInventoryDevices(&list_, VEM_INVENTORY_POST_UPDATE), 0u);
    EXPECT_TRUE(gScript.Calls.empty());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Post update inventory",
                              "[00:016:00:00]: Unknown Device",
                              "\tNo NVM update taken - skipping inventory.",
                              "\tNo OROM update taken - skipping inventory.",
                              "\tNo Netlist update taken - skipping inventory.",
                              "\tNo PHY NVM update taken - skipping inventory.",
                          }));
}

TEST_F(PostUpdate, FailedStepLeavesTheDeviceAndIsNotHiddenByALaterDevice) {
    // First device: its ETrack re-read fails, so its option ROM and its second function are
    // left out; the second device is still read, and its success does not hide the failure.
    VEM_DEVICE* failing = AddDevice(2, false);
    failing->NvmModule.ModuleState.State = VEM_MODULE_DONE;
    failing->EepromModule.ETrackId = 0x80001111;
    VEM_DEVICE* fine = AddDevice(1, false);
    gScript.ETrackAnswer = 8;
    gScript.Orom = true;
    EXPECT_EQ(VemInventoryDevices(&list_, VEM_INVENTORY_POST_UPDATE), VEM_INVENTORY_ERROR);
    EXPECT_EQ(failing->EepromModule.ETrackId, 0u);
    EXPECT_EQ(gScript.Calls, (std::vector<std::string>{"etrack" + std::to_string(VEM_RUNNING_VERSION_TYPE)}));
    std::vector<std::string> lines = LogLines();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Post update inventory",
                         "[00:016:00:00]: Unknown Device",
                         "\tNVM inventory started.",
                         "\tNVM inventory failed.",
                         "[00:017:00:00]: Unknown Device",
                         "\tNo NVM update taken - skipping inventory.",
                         "\tNo OROM update taken - skipping inventory.",
                     }));
    (void)fine;

    // The same devices the other way round: the failing device is the last one walked.
    VemListRemoveAllItems(&list_);
    VemListAddItem(&list_, fine);
    VemListAddItem(&list_, failing);
    gScript.Calls.clear();
    EXPECT_EQ(VemInventoryDevices(&list_, VEM_INVENTORY_POST_UPDATE), VEM_INVENTORY_ERROR);
}

TEST_F(PostUpdate, LaterFunctionsRereadOnlyAPhyOfTheirOwn) {
    VEM_PHY shared = {}, own = {};
    shared.ModuleState.State = own.ModuleState.State = VEM_MODULE_DONE;
    VEM_DEVICE* device = AddDevice(4, true, {&shared, &shared, &own, &own});
    // A function outside the configuration is passed over entirely.
    VEM_FUNCTION* outside = Function(device, 3);
    outside->State &= ~VEM_STATE_IN_CONFIG;
    outside->Phy = nullptr;
    gScript.Phy = true;
    EXPECT_EQ(VemInventoryDevices(&list_, VEM_INVENTORY_POST_UPDATE), 0u);
    EXPECT_EQ(gScript.Calls, (std::vector<std::string>{"phy", "phy"}));
    EXPECT_EQ(shared.DeviceVersion.Parts[1], 5u);
    EXPECT_EQ(own.DeviceVersion.Parts[1], 5u);
    std::vector<std::string> lines = LogLines();
    int already = 0, locations = 0;
    for (const std::string& line : lines) {
        already += line == "\tDevice already inventoried.";
        locations += line.rfind("[00:016:00:", 0) == 0;
    }
    EXPECT_EQ(already, 2);
    EXPECT_EQ(locations, 3);
}

TEST_F(PostUpdate, SecurityRoAndVpdTemplateRereads) {
    VEM_DEVICE* device = AddDevice(2, true);
    gScript.OptIn = gScript.Ro = true;
    device->SrevModule.State = VEM_MODULE_DONE;
    device->RoModule.ModuleState.State = VEM_MODULE_DONE;
    device->RoModule.Version.Parts[0] = 0x0102;
    device->VpdTemplateState.State = VEM_MODULE_DONE;
    EXPECT_EQ(VemInventoryDevices(&list_, VEM_INVENTORY_POST_UPDATE), 0u);
    EXPECT_EQ(device->SrevModule.MinSrev[3], 0x13u);
    EXPECT_EQ(device->SrevModule.MinSrevValid[3], 1u);
    EXPECT_EQ(device->RoModule.DeviceVersion.Parts[0], 0x0102u);
    // The VPD written from its template is re-read with every function.
    EXPECT_EQ(gScript.Calls, (std::vector<std::string>{"vpd", "vpd"}));

    // A failing minimum-SREV read leaves the device, after one VPD re-read.
    gScript.Calls.clear();
    gScript.MinSrevAnswer = 9;
    EXPECT_EQ(VemInventoryDevices(&list_, VEM_INVENTORY_POST_UPDATE), VEM_INVENTORY_ERROR);
    EXPECT_EQ(gScript.Calls, (std::vector<std::string>{"vpd"}));

    // An NVM update re-reads the VPD with the EEPROM data: no separate VPD re-read.
    gScript.Calls.clear();
    gScript.MinSrevAnswer = 0;
    device->NvmModule.ModuleState.State = VEM_MODULE_DONE;
    EXPECT_EQ(VemInventoryDevices(&list_, VEM_INVENTORY_POST_UPDATE), 0u);
    EXPECT_EQ(gScript.Calls, (std::vector<std::string>{"eeprom"}));
}

TEST_F(PostUpdate, FailedMacReadEndsTheDeviceWithItsStatus) {
    VEM_DEVICE* device = AddDevice(1, true);
    device->State |= VEM_STATE_RECOVERY_MODE;
    device->NvmModule.ModuleState.State = VEM_MODULE_DONE;
    gScript.MacAnswer = 8;
    EXPECT_EQ(VemInventoryDevices(&list_, VEM_INVENTORY_POST_UPDATE), 8u);
    EXPECT_TRUE(gScript.Calls.empty());
    EXPECT_EQ(VemInventoryDevices(nullptr, VEM_INVENTORY_POST_UPDATE), VEM_STATUS_BAD_PARAMETER);
}

// ---- Security revisions read by the inventory ---------------------------------------------------

TEST_F(PostUpdate, SecurityInventoryReadsRevisionsAndMarksOptInOnlyWhenAsked) {
    VEM_DEVICE* device = AddDevice(1, true);
    VEM_SREV_MODULE& srev = device->SrevModule;

    // No extended security: nothing read, not a failure.
    EXPECT_EQ(_VemInventorySecurity(device), 0u);
    EXPECT_EQ(srev.ExtendedSecuritySupported, 0);
    uint64_t mask = 0;
    EXPECT_EQ(_VemCheckExtendedSecuritySupport(device, &mask), VEM_STATUS_NOT_AVAILABLE);

    gScript.OptIn = true;
    ASSERT_EQ(_VemCheckExtendedSecuritySupport(device, &mask), 0u);
    EXPECT_EQ(mask, 1ull << 3);
    EXPECT_EQ(srev.ExtendedSecuritySupported, 1);

    // MINSREV in the configuration without -optinminsrev: validation runs, nothing is marked.
    device->KfoFunctions.VemFuncReadModuleSecRev = [](VEM_DEVICE*, uint32_t, uint32_t* value) -> VEM_STATUS {
        *value = 0x20;
        return 0;
    };
    device->MinSrevRequested = 1;
    EXPECT_EQ(_VemInventorySecurity(device), 0u);
    EXPECT_EQ(srev.MinSrev[3], 0x13u);
    EXPECT_EQ(srev.MinSrevValid[2], 0u);
    EXPECT_EQ(srev.Srev[3], 0x20u);
    EXPECT_EQ(srev.State, VEM_MODULE_NONE);
    EXPECT_TRUE(_VemIsMinSrevUpdateEnabled(device));

    // -optinminsrev with a running SREV above the minimum: marked with reason 20.
    VemSetOptionFlags(VEM_OPTION_OPT_IN_MIN_SREV);
    device->MinSrevRequested = 0;
    EXPECT_EQ(_VemInventorySecurity(device), 0u);
    EXPECT_EQ(srev.State, VEM_MODULE_UPDATE_REQUIRED);
    EXPECT_EQ(srev.Reason, VEM_SKIP_OPT_IN_POSSIBLE);

    // Recovery mode reads nothing at all.
    srev = VEM_SREV_MODULE{};
    device->State |= VEM_STATE_RECOVERY_MODE;
    EXPECT_EQ(_VemInventorySecurity(device), 0u);
    EXPECT_EQ(srev.MinSrev[3], 0u);
    device->State &= ~VEM_STATE_RECOVERY_MODE;

    // A minimum-SREV read failure other than "not available" is a device error.
    gScript.MinSrevAnswer = 9;
    EXPECT_EQ(VemReadMinSrevs(device), VEM_DEVICE_ERROR);
    EXPECT_EQ(_VemInventorySecurity(device), VEM_DEVICE_ERROR);
}

TEST_F(PostUpdate, ImageRevisionsDecideWhetherAnOptInIsAvailable) {
    VEM_DEVICE* device = AddDevice(1, true);
    gScript.OptIn = true;
    VemSetOptionFlags(VEM_OPTION_OPT_IN_MIN_SREV);
    VEM_KFO_FUNCTIONS& t = device->KfoFunctions;
    t.VemFuncReadModuleSecRev = [](VEM_DEVICE*, uint32_t index, uint32_t* value) -> VEM_STATUS {
        *value = 0x10 + index;  // equal to the minimum
        return 0;
    };
    t.VemFuncReadModuleSecRevFromNvmImage = [](VEM_DEVICE*, uint32_t, uint32_t* value) -> VEM_STATUS {
        *value = 0x30;
        return 0;
    };
    VEM_SREV_MODULE& srev = device->SrevModule;
    ASSERT_EQ(VemReadMinSrevs(device), 0u);

    // Running SREV equal to the minimum and no NVM image: nothing to raise.
    EXPECT_EQ(_VemValidateSecRevs(device), 0u);
    EXPECT_EQ(srev.State, VEM_MODULE_NONE);
    EXPECT_FALSE(_VemIsOptInAvailable(device, 3));

    // The configured image carries a higher SREV.
    snprintf(device->NvmModule.ImagePath, sizeof(device->NvmModule.ImagePath), "nvm.bin");
    EXPECT_EQ(_VemValidateSecRevs(device), 0u);
    EXPECT_EQ(srev.ImageSrev[3], 0x30u);
    EXPECT_EQ(srev.State, VEM_MODULE_UPDATE_REQUIRED);
    EXPECT_TRUE(_VemIsOptInAvailable(device, 3));

    // A family without the image read: the image SREV is the running one.
    t.VemFuncReadModuleSecRevFromNvmImage = nullptr;
    srev.State = VEM_MODULE_NONE;
    EXPECT_EQ(_VemValidateSecRevs(device), 0u);
    EXPECT_EQ(srev.ImageSrev[3], 0x13u);
    EXPECT_EQ(srev.State, VEM_MODULE_NONE);

    // A failing SREV read is a device error; no mask operation ends the walk with 100.
    t.VemFuncReadModuleSecRev = [](VEM_DEVICE*, uint32_t, uint32_t*) -> VEM_STATUS { return 5; };
    EXPECT_EQ(_VemValidateSecRevs(device), VEM_DEVICE_ERROR);
    t.VemFuncGetMaskForExtendedSecurityModule = nullptr;
    EXPECT_EQ(_VemValidateSecRevs(device), VEM_STATUS_NOT_SUPPORTED);

    EXPECT_FALSE(_VemIsOptInAvailable(device, 0xFFFF));
    EXPECT_FALSE(_VemIsOptInAvailable(nullptr, 3));
}

}  // namespace
