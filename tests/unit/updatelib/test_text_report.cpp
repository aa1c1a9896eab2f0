// The text inventory report: the exact block of a function whose device has NVM, option ROM,
// netlist, PHY NVM, ID EEPROM and minimum-SREV modules, and how blocks repeat per selected
// function. The report is written to a log file in a temporary folder and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "support.h"

namespace {

using lumora_test::readFile;
using lumora_test::TempDir;

VEM_STATUS OromSupported(VEM_DEVICE*, bool* supported) {
    *supported = true;
    return 0;
}
bool Supported(VEM_DEVICE*) { return true; }
bool PhySupported(VEM_FUNCTION*) { return true; }
// Extended-security modules 12 (Configuration Metadata) and 13 (Netlist).
uint64_t SecurityMask(VEM_DEVICE*, uint32_t index) { return index == 12 || index == 13 ? 1ull << index : 0; }

void SetPciWord(uint8_t* header, uint32_t offset, uint16_t value) {
    header[offset] = (uint8_t)value;
    header[offset + 1] = (uint8_t)(value >> 8);
}

class TextReportBlock : public ::testing::Test {
protected:
    void SetUp() override {
        VemListInitialize(&list_);
        device_ = std::make_unique<VEM_DEVICE>();
        *device_ = VEM_DEVICE{};
        node_ = std::make_unique<BRUN_ADAPTER_NODE>();
        *node_ = BRUN_ADAPTER_NODE{};
        node_->Location.Bus = 0x18;
        uint8_t* header = node_->PciConfigSpace;
        SetPciWord(header, 0, 0x1E6C);
        SetPciWord(header, 2, 0x1592);
        header[8] = 0x02;
        SetPciWord(header, 44, 0x1E6C);
        SetPciWord(header, 46, 0x0002);
        VemListInitialize(&device_->Functions);
        VemListInitialize(&device_->OromModule.Components);
        logPath_ = dir_.str() + "/report.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
    }
    void TearDown() override {
        VemCloseLogFile();
        VemListRemoveAllItems(&device_->Functions);
        VemListRemoveAllItems(&device_->OromModule.Components);
        VemListRemoveAllItems(&list_);
        VemClearOptionFlags(0xFFFFFFFF);
    }

    // Functions 0..count-1 of the device, reached over devlink (no physical EEPROM).
    void AddFunctions(int count, VEM_PHY* phy) {
        for (int i = 0; i < count; i++) {
            VEM_FUNCTION function = {};
            function.Node = node_.get();
            function.Device = device_.get();
            function.UsesDevlink = 1;
            function.Phy = phy;
            function.State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | VEM_STATE_IN_CONFIG;
            const uint8_t lan[6] = {0x00, 0x11, 0x22, 0x33, 0x44, (uint8_t)(0x55 + i)};
            const uint8_t san[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
            memcpy(function.LanMac, lan, 6);
            memcpy(function.SanMac, san, 6);
            VemListAddItemData(&device_->Functions, &function, sizeof(function));
        }
        _VemPropagateDeviceState(device_.get());
        VemListAddItem(&list_, device_.get());
    }
    void AddComponent(uint32_t type, uint32_t deviceVersion, uint32_t imageVersion, uint32_t flags) {
        VEM_OROM_COMPONENT component = {};
        component.Type = type;
        component.DeviceVersion = deviceVersion;
        component.ImageVersion = imageVersion;
        component.Flags = flags;
        VemListAddItemData(&device_->OromModule.Components, &component, sizeof(component));
    }
    static void SetPath(char* path, const char* value) { snprintf(path, VEM_PATH_SIZE, "%s", value); }

    std::vector<std::string> Lines() {
        VemCloseLogFile();
        std::vector<std::string> lines;
        std::string text = readFile(logPath_), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }

    VEM_LIST list_ = {};
    std::unique_ptr<VEM_DEVICE> device_;
    std::unique_ptr<BRUN_ADAPTER_NODE> node_;
    TempDir dir_;
    std::string logPath_;
};

TEST_F(TextReportBlock, FullBlockOfADeviceWithEveryModule) {
    VEM_PHY phy = {};
    SetPath(phy.ImagePath, "phy.bin");
    phy.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    phy.DeviceVersion = {{1, 2, 3, 4, 0}};
    phy.Version = {{1, 3, 0, 0, 0}};
    AddFunctions(1, &phy);

    VEM_DEVICE& d = *device_;
    VEM_KFO_FUNCTIONS& t = d.KfoFunctions;
    t.VemFuncIsOromSupported = OromSupported;
    t.VemFuncIsNetlistSupported = Supported;
    t.VemFuncIsIdeepromSupported = Supported;
    t.VemFuncIsPhyNvmSupported = PhySupported;
    t.VemFuncIsOptInSupported = Supported;
    t.VemFuncGetMaskForExtendedSecurityModule = SecurityMask;

    d.EepromModule.ETrackId = 0x80001234;
    d.EepromModule.ImageETrackId = 0x80009999;
    d.EepromModule.NvmVersion = {{16, 10, 0, 0, 0}};
    d.EepromModule.VpdStatus = 1;
    d.EepromModule.NvmChecksumStatus = 1;
    d.EepromModule.PendingUpdate = 1;
    d.EepromModule.PendingETrackId = 0x80005678;
    snprintf(d.SerialNumber, sizeof(d.SerialNumber), "SN42");
    snprintf(d.Pba, sizeof(d.Pba), "K12345-001");
    SetPath(d.NvmModule.ImagePath, "nvm.bin");
    d.NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;

    SetPath(d.OromModule.ImagePath, "orom.flb");
    d.OromModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    d.OromModule.Civd = 1u << 24 | 2345u << 8 | 6u;
    d.OromModule.ImageCivd = 1u << 24 | 2346u << 8;
    // Version bytes: major, minor, build from the low byte up.
    AddComponent(13, 0x000001, 0, 0x1);        // CLP_LOADER: the legacy images' checksum is not relevant
    AddComponent(1, 0x000102, 0, 0x1);         // PXE
    AddComponent(6, 0x050008, 0x010009, 0x3);  // EFI, on the device and in the image
    AddComponent(3, 0, 0x000403, 0x2);         // ISCSI, only in the image

    // The netlist has no configured image, so its status is "No config file entry", but its
    // state still brings its version into the update information.
    d.NetlistModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    d.NetlistModule.NetlistId = {3, 20, 0x1A, 0xB, 0, 0, 2};
    d.NetlistModule.ImageNetlistId = {3, 21, 0x1B, 0xC, 0, 0, 2};

    SetPath(d.IdeepromModule.ImagePath, "id.bin");
    d.IdeepromModule.DeviceVersion = {{1, 2, 3, 4, 5}};

    d.MinSrevRequested = 1;
    d.SrevModule.State = VEM_MODULE_UPDATE_REQUIRED;
    d.SrevModule.MinSrevValid[12] = 1;
    d.SrevModule.MinSrev[12] = 2;
    d.SrevModule.Srev[12] = 3;
    d.SrevModule.ImageSrev[12] = 4;
    d.SrevModule.Srev[13] = 5;
    d.SrevModule.ImageSrev[13] = 6;

    ASSERT_EQ(_VemLogInventoryText(&list_), 0u);
    const std::vector<std::string> expected = {
        "[00:024:00:00]: Unknown Device",
        "\tVendor                 : 1E6C",
        "\tDevice                 : 1592",
        "\tSubvendor              : 1E6C",
        "\tSubdevice              : 0002",
        "\tRevision               : 2",
        "\tLAN MAC                : 001122334455",
        "\tAlt MAC                : 000000000000",
        "\tSAN MAC                : 0A0B0C0D0E0F",
        "\tETrackId               : 80001234",
        "\tSerialNumber           : SN42",
        "\tNVM Version            : 16.10(10.0A)",
        "\tPBA                    : K12345-001",
        "\tVPD status             : Valid",
        "\tVPD size               : 0",
        "\tNVM update             : Update Required",
        "\t  checksum             : Valid",
        "\tPHY NVM update         : Update Required",
        "\t  version              : 1.2.3.4",
        "\tOROM update            : Update Required",
        "\t  CIVD                 : 1.2345.6",
        "\t  CLP_LOADER           : 1.0.0, checksum N/A",
        "\t  PXE                  : 2.1.0, checksum Not Relevant",
        "\t  EFI                  : 8.0.5, checksum None",
        "\tNetlist update         : No config file entry",
        "\t  Netlist version      : 3.20.1A",
        "\t  Customer version     : B",
        "\tID EEPROM update       : Update Not Available",
        "\t  ID EEPROM version    : 1.2.3.4.5",
        "\tPending update (reboot):",
        "\t  ETrackId             : 80005678",
        "\tMinSREV update         : Update Required",
        "\t  Configuration Metadata",
        "\t      MinSREV          : 0x2",
        "\t      SREV             : 0x3",
        "\t  Netlist",
        "\t      MinSREV          : N/A",
        "\t      SREV             : 0x5",
        "\tUpdate information",
        "\t  ETrackID             : 80009999",
        "\t  PHY NVM              : 1.3.0.0",
        "\t  CIVD                 : 1.2346.0",
        "\t  EFI                  : 9.0.1",
        "\t  ISCSI                : 3.4.0",
        "\t  Netlist Version      : 3.21.1B",
        "\t    Customer Version   : C",
        // The image SREV is shown because an NVM image is configured; names shorter than 12
        // characters are padded to 12.
        "\t  Configuration Metadata MinSREV : 0x4",
        "\t  Netlist MinSREV      : 0x6",
    };
    EXPECT_EQ(Lines(), expected);
}

TEST_F(TextReportBlock, OneBlockPerSelectedFunctionAndRecoveryModeLines) {
    AddFunctions(3, nullptr);
    VEM_FUNCTION* unselected = (VEM_FUNCTION*)VemListGetItemData(VemListGetItemByIndex(&device_->Functions, 1));
    unselected->State &= ~VEM_STATE_SELECTED;
    device_->State |= VEM_STATE_RECOVERY_MODE;
    // A pending update is not reported in recovery mode; a configured module without an
    // update state gives no update information.
    device_->EepromModule.PendingUpdate = 1;
    SetPath(device_->NvmModule.ImagePath, "nvm.bin");
    device_->NvmModule.ModuleState.State = VEM_MODULE_SKIPPED;

    ASSERT_EQ(_VemLogInventoryDeviceText(device_.get()), 0u);
    std::vector<std::string> lines = Lines();
    std::vector<std::string> heads, macs;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i][0] == '[') {
            heads.push_back(lines[i]);
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1], "DEVICE IS IN RECOVERY MODE!");
        }
        if (lines[i].rfind("\tLAN MAC", 0) == 0) {
            macs.push_back(lines[i]);
        }
        EXPECT_EQ(lines[i].find("Pending update"), std::string::npos);
        EXPECT_EQ(lines[i].find("Update information"), std::string::npos);
    }
    EXPECT_EQ(heads, (std::vector<std::string>{"[00:024:00:00]: Unknown Device", "[00:024:00:00]: Unknown Device"}));
    // The blocks are the first and third functions'.
    EXPECT_EQ(macs, (std::vector<std::string>{"\tLAN MAC                : 001122334455",
                                              "\tLAN MAC                : 001122334457"}));
    int versions = 0, updates = 0;
    for (const std::string& line : lines) {
        versions += line == "\tNVM Version            : N/A(N/A)";
        updates += line == "\tNVM update             : Update Not Available";
    }
    EXPECT_EQ(versions, 2);
    EXPECT_EQ(updates, 2);

    EXPECT_EQ(_VemLogInventoryDeviceText(nullptr), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemLogInventoryText(nullptr), VEM_STATUS_BAD_PARAMETER);
}

TEST(TextReportValues, ModuleStatusWordsByKind) {
    auto device = std::make_unique<VEM_DEVICE>();
    *device = VEM_DEVICE{};
    VEM_PHY phy = {};
    VEM_FUNCTION function = {};
    function.Phy = &phy;
    struct Case {
        uint32_t kind;
        char* path;
        uint32_t* state;
    } cases[] = {
        {VEM_REPORT_MODULE_EEPROM, device->EepromModule.ImagePath, &device->EepromModule.ModuleState.State},
        {VEM_REPORT_MODULE_EEPROM_ALT, device->EepromModule.ImagePath, &device->EepromModule.ModuleState.State},
        {VEM_REPORT_MODULE_NVM, device->NvmModule.ImagePath, &device->NvmModule.ModuleState.State},
        {VEM_REPORT_MODULE_OROM, device->OromModule.ImagePath, &device->OromModule.ModuleState.State},
        {VEM_REPORT_MODULE_NETLIST, device->NetlistModule.ImagePath, &device->NetlistModule.ModuleState.State},
        {VEM_REPORT_MODULE_PHY_NVM, phy.ImagePath, &phy.ModuleState.State},
        {VEM_REPORT_MODULE_ID_EEPROM, device->IdeepromModule.ImagePath, &device->IdeepromModule.ModuleState.State},
    };
    for (const Case& c : cases) {
        *c.state = VEM_MODULE_UPDATE_REQUIRED;
        EXPECT_STREQ(_VemGetModuleUpdateStatusString(device.get(), &function, c.kind), "No config file entry")
            << c.kind;
        snprintf(c.path, VEM_PATH_SIZE, "image.bin");
        EXPECT_STREQ(_VemGetModuleUpdateStatusString(device.get(), &function, c.kind), "Update Required") << c.kind;
        *c.state = VEM_MODULE_DONE;
        EXPECT_STREQ(_VemGetModuleUpdateStatusString(device.get(), &function, c.kind), "Update Not Available")
            << c.kind;
        c.path[0] = '\0';
        *c.state = VEM_MODULE_NONE;
    }
    // The minimum SREV needs no configured image.
    EXPECT_STREQ(_VemGetModuleUpdateStatusString(device.get(), nullptr, VEM_REPORT_MODULE_MIN_SREV),
                 "Update Not Available");
    device->SrevModule.State = VEM_MODULE_UPDATE_REQUIRED;
    EXPECT_STREQ(_VemGetModuleUpdateStatusString(device.get(), nullptr, VEM_REPORT_MODULE_MIN_SREV), "Update Required");
    // Without a function there is no PHY record to ask.
    EXPECT_STREQ(_VemGetModuleUpdateStatusString(device.get(), nullptr, VEM_REPORT_MODULE_PHY_NVM),
                 "No config file entry");
}

}  // namespace
