// The first OEM flow's discovery file: the configuration records a whole file yields, the
// item types and actions, and the files it refuses (with nothing added to the list).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "oem/vem_oem.h"
#include "test_config_support.h"

namespace {

// One fw_item element.
std::string DiscoveryItem(const std::string& type, const std::string& file, const std::string& action,
                          const std::string& version = "0.0.80001234") {
    return "\t\t\t<fw_item>\n\t\t\t\t<type value=\"" + type + "\"/>\n\t\t\t\t<firmware_id value=\"/abs/" + file +
           "\"/>\n\t\t\t\t<firmware_file value=\"" + file + "\"/>\n\t\t\t\t<version value=\"" + version +
           "\"/>\n\t\t\t\t<active_version value=\"0.0.80000001\"/>\n\t\t\t\t<action value=\"" + action +
           "\"/>\n\t\t\t\t<duration value=\"120\"/>\n\t\t\t\t<takes_effect value=\"deferred\"/>\n"
           "\t\t\t\t<message value=\"\"/>\n\t\t\t\t<shared value=\"no\"/>\n\t\t\t</fw_item>\n";
}

// One device element at bus `bus` with the given items.
std::string DiscoveryDevice(const std::string& bus, const std::string& items, const std::string& mac = "00A0C9123456") {
    return "\t\t<device>\n\t\t\t<product_id value=\"Adapter &amp; co\"/>\n\t\t\t<venid value=\"1E6C\"/>\n"
           "\t\t\t<devid value=\"1592\"/>\n\t\t\t<subvenid value=\"1E6C\"/>\n\t\t\t<subdevid value=\"0002\"/>\n"
           "\t\t\t<segment value=\"0000\"/>\n\t\t\t<busnumber value=\"" +
           bus +
           "\"/>\n\t\t\t<devicenumber value=\"00\"/>\n\t\t\t<funcnumber value=\"00\"/>\n"
           "\t\t\t<device_id value=\"vmnic3\"/>\n\t\t\t<macaddress value=\"" +
           mac + "\"/>\n\t\t\t<slotnumber value=\"FFFFFFFF\"/>\n\t\t\t<nictype value=\"OSTRA_100GB_NIC\"/>\n" + items +
           "\t\t</device>\n";
}

std::string DiscoveryDocument(const std::string& devices, const std::string& version = "2.0.0.0") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zq_rom_discovery version=\"" + version +
           "\">\n\t<type value=\"\"/>\n\t<alt_name value=\"tool\"/>\n\t<version value=\"\"/>\n"
           "\t<takes_effect value=\"deferred\"/>\n\t<devices>\n" +
           devices + "\t</devices>\n</zq_rom_discovery>\n";
}

class DiscoveryReaderTest : public ConfigFileFixture {
protected:
    void SetUp() override {
        ConfigFileFixture::SetUp();
        for (const char* name : {"nvm.bin", "eep.eep", "orom.flb", "phy.bin"}) {
            Touch(name);
        }
    }
    VEM_STATUS ReadDiscovery(const std::string& text) {
        return ReadWith(_VemReadConfigFileCustom1, dir.write("disc.xml", text));
    }
};

TEST_F(DiscoveryReaderTest, EveryItemTypeFillsItsFieldsAndAction) {
    const std::string items =
        DiscoveryItem("NVM", "nvm.bin", "upgrade", "0.0.8000ABCD") + DiscoveryItem("EPROM", "eep.eep", "skip") +
        DiscoveryItem("ROM", "orom.flb", "downgrade", "1.2.3") + DiscoveryItem("PHY", "phy.bin", "recovery");
    ASSERT_EQ(
        ReadDiscovery(DiscoveryDocument(DiscoveryDevice("AF", items) +
                                        DiscoveryDevice("3B", DiscoveryItem("SingleNVMVer", "nvm.bin", "rewrite")))),
        0u)
        << log;
    ASSERT_EQ(VemListGetCount(&list), 2u);
    const VEM_CONFIG_DEVICE& first = Device(0);
    EXPECT_STREQ(first.DeviceName, "Adapter &amp; co");
    EXPECT_STREQ(first.ConnectionName, "vmnic3");
    EXPECT_EQ(first.VendorCount, 1u);
    EXPECT_EQ(first.VendorIds[0], 0x1E6C);
    EXPECT_EQ(first.DeviceIds[0], 0x1592);
    EXPECT_EQ(first.SubDeviceIds[0], 0x0002);
    EXPECT_EQ(first.BusNumber, 0xAFu);
    EXPECT_EQ(first.SlotNumber, 0xFFFFFFFFu);
    EXPECT_EQ(first.Revision, 0xFF);
    EXPECT_EQ(first.Mode, 3);
    const uint8_t mac[6] = {0x00, 0xA0, 0xC9, 0x12, 0x34, 0x56};
    EXPECT_EQ(memcmp(first.MacAddress, mac, 6), 0);
    // The later of firmware_id and firmware_file names the image, with the archive path in front.
    EXPECT_EQ(std::string(first.NvmImage), workDir + "nvm.bin");
    EXPECT_EQ(std::string(first.EepImage), workDir + "eep.eep");
    EXPECT_EQ(std::string(first.OromImage), workDir + "orom.flb");
    // The EPROM item comes after the NVM one and writes the same ETrack field.
    EXPECT_EQ(first.ETrackId, 0x80001234u);
    EXPECT_EQ(first.Civd, 1u << 24 | 2u << 8 | 3u);
    EXPECT_EQ(first.NvmAction, VEM_MODULE_UPDATE_REQUIRED);
    EXPECT_EQ(first.EepAction, VEM_MODULE_SKIPPED);
    EXPECT_EQ(first.OromAction, VEM_MODULE_UPDATE_REQUIRED);
    EXPECT_EQ(first.PhyAction, VEM_MODULE_UPDATE_REQUIRED);
    const std::vector<VEM_CONFIG_PHY> phys = Records(first.PhyList);
    ASSERT_EQ(phys.size(), 1u);
    EXPECT_EQ(std::string(phys[0].Image), workDir + "phy.bin");
    EXPECT_EQ(phys[0].Id, 0xFFFFFFFFu);
    EXPECT_EQ(phys[0].Family, 0xFFFF);
    EXPECT_EQ(std::string(Device(1).NvmImage), workDir + "nvm.bin");
    EXPECT_EQ(Device(1).NvmAction, VEM_MODULE_UPDATE_REQUIRED);
}

TEST_F(DiscoveryReaderTest, RefusedFilesEndWithFourNameTheCauseAndAddNothing) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Log;
    };
    const std::string good = DiscoveryDevice("AF", DiscoveryItem("NVM", "nvm.bin", "upgrade"));
    std::string noDuration = DiscoveryItem("NVM", "nvm.bin", "upgrade");
    noDuration.erase(noDuration.find("\t\t\t\t<duration"), std::string("\t\t\t\t<duration value=\"120\"/>\n").size());
    std::string missingMac = good;
    missingMac.erase(missingMac.find("\t\t\t<macaddress"),
                     std::string("\t\t\t<macaddress value=\"00A0C9123456\"/>\n").size());
    mkdir((dir.str() + "/folder").c_str(), 0755);
    const Case cases[] = {
        {"device without fw_item", DiscoveryDocument(DiscoveryDevice("AF", "")), "Keyword '<fw_item>' is required."},
        {"item without duration", DiscoveryDocument(DiscoveryDevice("AF", noDuration)),
         "Keyword '<duration' is required."},
        {"device without MAC address", DiscoveryDocument(missingMac), "Keyword '<macaddress' is required."},
        {"duplicate device", DiscoveryDocument(good + good), "is listed twice in the discovery file."},
        {"not XML", "just some words\n", ""},
        {"cut short", DiscoveryDocument(good).substr(0, DiscoveryDocument(good).find("\t</devices>")),
         "</zq_rom_discovery>"},
        {"root version", DiscoveryDocument(good, "1.0.0.0"), "Invalid XML root element version: 1.0.0.0"},
        {"item type", DiscoveryDocument(DiscoveryDevice("AF", DiscoveryItem("FLASH", "nvm.bin", "upgrade"))),
         "Invalid firmware item type"},
        {"action", DiscoveryDocument(DiscoveryDevice("AF", DiscoveryItem("NVM", "nvm.bin", "Upgrade"))),
         "Invalid 'action' value."},
        {"eleven-digit MAC",
         DiscoveryDocument(DiscoveryDevice("AF", DiscoveryItem("NVM", "nvm.bin", "skip"), "00A0C912345")),
         "Mac Address value incorrect."},
        {"thirteen-digit MAC",
         DiscoveryDocument(DiscoveryDevice("AF", DiscoveryItem("NVM", "nvm.bin", "skip"), "00A0C91234567")),
         "Mac Address value incorrect."},
        {"two vendor ids", DiscoveryDocument(good).replace(DiscoveryDocument(good).find("1E6C\"/>"), 4, "1E6C 1E6D"),
         "Incorrect format of 'VENDOR'."},
        {"path leaving the archive",
         DiscoveryDocument(DiscoveryDevice("AF", DiscoveryItem("NVM", "../nvm.bin", "upgrade"))),
         "leaves the archive folder"},
        {"absolute path", DiscoveryDocument(DiscoveryDevice("AF", DiscoveryItem("NVM", "/etc/passwd", "upgrade"))),
         "leaves the archive folder"},
        {"folder as image", DiscoveryDocument(DiscoveryDevice("AF", DiscoveryItem("NVM", "folder", "upgrade"))),
         "Not a file:"},
        {"missing image", DiscoveryDocument(DiscoveryDevice("AF", DiscoveryItem("NVM", "none.bin", "upgrade"))),
         "File does not exist:"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(ReadDiscovery(test.Text), 4u) << log;
        EXPECT_NE(log.find(test.Log), std::string::npos) << log;
        EXPECT_EQ(VemListGetCount(&list), 0u);
        VemFreeConfigDeviceList(&list);
    }
    // A file that is not there.
    EXPECT_EQ(_VemReadConfigFileCustom1((dir.str() + "/none.xml").c_str(), &list), 4u);
    EXPECT_EQ(_VemReadConfigFileCustom1(nullptr, &list), 101u);
}

}  // namespace
