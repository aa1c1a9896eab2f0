// The configuration-file reader on whole files: the records it yields, the version keywords
// and gates, structural errors, hostile input, and that a refused file adds nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "readers/vem_readers.h"
#include "test_config_support.h"

namespace {

// Gives each test the image files that the shared texts name. The reader refuses a section whose
// image is missing or is a directory, so a text that is meant to be accepted needs its files on
// disk before the read.
class ConfigReaderTest : public ConfigFileFixture {
protected:
    // The base fixture goes first: it initializes the list and sets the archive path that the
    // reader puts in front of image names. Each file holds only the word "image", which is enough
    // because these tests check paths and records, not image contents.
    void SetUp() override {
        ConfigFileFixture::SetUp();
        for (const char* name : {"nvm.bin", "eep.eep", "orom.flb", "net.bin", "ro.bin", "map.txt", "phy0.bin",
                                 "phy1.bin", "util.bin", "id.bin"}) {
            Touch(name);
        }
    }
};

// The file states version 1.27.0 because FUSES_REVOKE_OEMROT is refused below that version.
// Numbers appear with and without the 0x prefix, and CURRENT FAMILY stands outside the sections,
// so that both forms and the file-wide value are covered by one read.
const char* const kFullFile = "; update package for two adapters\n"
                              "CONFIG VERSION: 1.27.0\n"
                              "CURRENT FAMILY: 4.5.6\n"
                              "\n"
                              "BEGIN DEVICE\n"
                              "\tDEVICENAME: First adapter   ; trailing remark\n"
                              "\tVENDOR: 1E6C\n"
                              "\tDEVICE: 0x1F 20\n"
                              "\tREVISION: 0x02\n"
                              "\tREPLACES: 80000001 8000000a\n"
                              "\tEEPID: 8000ABCD\n"
                              "\tCIVD: 1.2.3\n"
                              "\tPXE:\n"
                              "\tEFI: NONE\n"
                              "\tISCSI: 2.3.4\n"
                              "\tMODE: RecoveryDevices\n"
                              "\tPBA: 123456-789\n"
                              "\tNVM IMAGE: nvm.bin\n"
                              "\tOROM IMAGE: orom.flb\n"
                              "\tNETLIST IMAGE: net.bin\n"
                              "\tNETLIST VERSION: 1.2.3.0x10\n"
                              "\tNETLIST TYPE: 7\n"
                              "\tRO IMAGE: ro.bin\n"
                              "\tRO VERSION: 12\n"
                              "\tEEPROM MAP: map.txt\n"
                              "\tPHY IMAGE: phy1.bin 0x21\n"
                              "\tPHY VERSION: 1.2.3.4.5 phy1.bin\n"
                              "\tPHY DOWNGRADE: TRUE\n"
                              "\tIMAGE DOWNGRADE: TRUE\n"
                              "\tRESET TYPE: PHY REBOOT\n"
                              "\tFEATURES: DOUBLE_REBOOT_GPIO3\n"
                              "\tPRESERVATION: MANUFACTURING DEFAULTS\n"
                              "\tVERSION COMPARE: FW\n"
                              "\tCURRENT GFID: 1-2\n"
                              "\tFUSES_REVOKE_OEMROT: 0xABCDEF01\n"
                              "\tSKIP PHY: TRUE\n"
                              "\tBEGIN PHY: ID=0x1234, FAMILY=5\n"
                              "\t\tIMAGE: phy0.bin\n"
                              "\t\tUTILITY IMAGE: util.bin\n"
                              "\t\tVERSION: 9.8.7\n"
                              "\tEND PHY\n"
                              "\tBEGIN IDEEPROM: ID=7\n"
                              "\t\tIMAGE: id.bin\n"
                              "\t\tVERSION: 1.2.3.4\n"
                              "\tEND IDEEPROM\n"
                              "END DEVICE\n"
                              "BEGIN DEVICE\n"
                              "\tVENDOR: 1E6C\n"
                              "\tDEVICE: 30\n"
                              "\tSUBVENDOR: 1\n"
                              "\tSUBDEVICE: 2\n"
                              "\tEEPID: 00000001\n"
                              "\tEEP IMAGE: eep.eep\n"
                              "END DEVICE";  // the last line has no line end

// Compares the records field by field, including fields that no keyword set, so a default that
// changes or a value that leaks from one section into the next shows up here. The empty log
// matters too: an accepted file with nothing to remark on must stay silent.
TEST_F(ConfigReaderTest, FullFileYieldsTheExactRecords) {
    ASSERT_EQ(Read(kFullFile), 0u) << log;
    EXPECT_EQ(log, "");
    ASSERT_EQ(VemListGetCount(&list), 2u);

    const VEM_CONFIG_DEVICE& d = Device(0);
    EXPECT_STREQ(d.DeviceName, "First adapter");
    ASSERT_EQ(d.VendorCount, 1u);
    EXPECT_EQ(d.VendorIds[0], 0x1E6C);
    ASSERT_EQ(d.DeviceCount, 2u);
    EXPECT_EQ(d.DeviceIds[0], 0x1F);
    // Device ids are hexadecimal with or without the prefix, so the bare 20 in the file is 0x20
    // and not decimal 20.
    EXPECT_EQ(d.DeviceIds[1], 0x20);
    EXPECT_EQ(d.SubVendorCount, 0u);
    EXPECT_EQ(d.Revision, 2);
    ASSERT_EQ(d.ETrackIdReplaceCount, 3u);  // the REPLACES ids, then the EEPID
    EXPECT_EQ(d.ETrackIdReplace[0], 0x80000001u);
    EXPECT_EQ(d.ETrackIdReplace[1], 0x8000000Au);
    EXPECT_EQ(d.ETrackIdReplace[2], 0x8000ABCDu);
    EXPECT_EQ(d.ETrackId, 0x8000ABCDu);
    // The three parts of 1.2.3 are packed into one number: 1 lands in the top byte, 2 and 3 in the
    // two lowest bytes, which gives 0x01000203.
    EXPECT_EQ(d.Civd, 0x01000203u);
    // Three different outcomes for a component version: a keyword with an empty value gives four
    // 0xFF bytes, NONE gives zeros just like a keyword that is absent, and 2.3.4 fills three bytes
    // and leaves the fourth at zero.
    const uint8_t empty[4] = {0xFF, 0xFF, 0xFF, 0xFF}, none[4] = {0, 0, 0, 0}, iscsi[4] = {2, 3, 4, 0};
    const uint8_t family[4] = {4, 5, 6, 0};
    EXPECT_EQ(memcmp(d.PxeVersion, empty, 4), 0);
    EXPECT_EQ(memcmp(d.EfiVersion, none, 4), 0);
    EXPECT_EQ(memcmp(d.IscsiVersion, iscsi, 4), 0);
    EXPECT_EQ(memcmp(d.FcoeVersion, none, 4), 0);  // not given
    EXPECT_EQ(memcmp(d.CurrentFamily, family, 4), 0);
    EXPECT_EQ(d.Mode, VEM_CONFIG_MODE_RECOVERY_DEVICES);
    EXPECT_STREQ(d.Pba, "123456-789");
    EXPECT_EQ(std::string(d.NvmImage), workDir + "nvm.bin");
    EXPECT_EQ(std::string(d.OromImage), workDir + "orom.flb");
    EXPECT_EQ(std::string(d.NetlistImage), workDir + "net.bin");
    EXPECT_EQ(std::string(d.RoImage), workDir + "ro.bin");
    EXPECT_EQ(std::string(d.EepromMap), workDir + "map.txt");
    EXPECT_STREQ(d.EepImage, "");
    EXPECT_EQ(d.NetlistVersion.Major, 1u);
    EXPECT_EQ(d.NetlistVersion.Minor, 2u);
    EXPECT_EQ(d.NetlistVersion.Build, 3u);
    // The parts of this version are decimal unless they carry the 0x prefix, so 0x10 is sixteen
    // here.
    EXPECT_EQ(d.NetlistVersion.Type, 0x10u);
    EXPECT_EQ(d.NetlistType.Value, 7);
    EXPECT_EQ(d.NetlistType.Given, 1);
    // RO VERSION is read as hexadecimal without any prefix: the text 12 gives 0x12, which is 18.
    EXPECT_EQ(d.RoVersion, 0x12);
    EXPECT_EQ(d.ImageDowngrade, 1);
    EXPECT_EQ(d.PhyDowngrade, 1);
    EXPECT_EQ(d.OromDowngrade, 0);
    // The file asks for PHY REBOOT, and only the reboot is kept, because the stronger reset
    // replaces the PHY reset instead of being combined with it.
    EXPECT_EQ(d.ResetType, VEM_CONFIG_RESET_REBOOT);
    EXPECT_EQ(d.Features, VEM_CONFIG_FEATURE_GPIO3);
    EXPECT_EQ(d.Preservation, VEM_CONFIG_PRESERVE_MANUFACTURING_DEFAULTS);
    EXPECT_EQ(d.VersionCompare, VEM_CONFIG_COMPARE_FW);
    EXPECT_EQ(d.CurrentGfid.Given, 1);
    EXPECT_EQ(d.CurrentGfid.Groups[0], 1);
    EXPECT_EQ(d.CurrentGfid.Groups[1], 2);
    EXPECT_EQ(d.CurrentGfid.Groups[2], 0);
    EXPECT_EQ(d.OriginalGfid.Given, 0);
    // The value stays text, with its 0x prefix removed.
    EXPECT_STREQ(d.FusesRevokeOemRot, "ABCDEF01");
    EXPECT_EQ(d.SkipPhy, 1);
    // No keyword in the file names a slot or a bus. Such fields must hold their "any" value, not
    // zero.
    EXPECT_EQ(d.SlotNumber, VEM_CONFIG_ANY_SLOT);
    EXPECT_EQ(d.BusNumber, VEM_CONFIG_ANY_BUS);
    EXPECT_EQ(d.NvmAction, 0u);

    // The PHY IMAGE keyword's record comes first, with PHY VERSION and PHY DOWNGRADE applied.
    std::vector<VEM_CONFIG_PHY> phys = Records(d.PhyList);
    ASSERT_EQ(phys.size(), 2u);
    EXPECT_EQ(std::string(phys[0].Image), workDir + "phy1.bin");
    EXPECT_EQ(phys[0].Id, VEM_CONFIG_ANY_PHY_ID);
    EXPECT_EQ(phys[0].Family, 0x21);
    EXPECT_EQ(phys[0].ImageGiven, 1);
    EXPECT_EQ(phys[0].Downgrade, 1);
    // A version has five places. PHY VERSION on the device level fills all five, while the three
    // parts given inside a PHY section leave the last two at zero.
    const uint32_t v0[5] = {1, 2, 3, 4, 5}, v1[5] = {9, 8, 7, 0, 0};
    EXPECT_EQ(memcmp(phys[0].Version, v0, sizeof(v0)), 0);
    EXPECT_EQ(std::string(phys[1].Image), workDir + "phy0.bin");
    EXPECT_EQ(std::string(phys[1].UtilityImage), workDir + "util.bin");
    EXPECT_EQ(phys[1].Id, 0x1234u);
    EXPECT_EQ(phys[1].Family, 5);
    EXPECT_EQ(memcmp(phys[1].Version, v1, sizeof(v1)), 0);

    // ID EEPROM sections use the same record type as PHY sections but go into a list of their own,
    // so this record must not appear among the PHY records above.
    std::vector<VEM_CONFIG_PHY> ids = Records(d.IdEepromList);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].Id, 7u);
    EXPECT_EQ(std::string(ids[0].Image), workDir + "id.bin");
    EXPECT_EQ(ids[0].ImageGiven, 1);
    const uint32_t idVersion[5] = {1, 2, 3, 4, 0};
    EXPECT_EQ(memcmp(ids[0].Version, idVersion, sizeof(idVersion)), 0);

    // The second section starts from a clean record; without REPLACES its EEPID is not listed.
    const VEM_CONFIG_DEVICE& e = Device(1);
    EXPECT_STREQ(e.DeviceName, "");
    EXPECT_EQ(e.SubVendorIds[0], 1);
    EXPECT_EQ(e.SubDeviceIds[0], 2);
    EXPECT_EQ(e.ETrackId, 1u);
    EXPECT_EQ(e.ETrackIdReplaceCount, 0u);
    EXPECT_EQ(e.Revision, VEM_CONFIG_ANY_REVISION);
    EXPECT_EQ(e.Mode, VEM_CONFIG_MODE_DEFAULT);
    // CURRENT FAMILY comes before the first section and applies to both devices, unlike the
    // section keywords, which start again from their defaults.
    EXPECT_EQ(memcmp(e.CurrentFamily, family, 4), 0);
    EXPECT_EQ(std::string(e.EepImage), workDir + "eep.eep");
    EXPECT_EQ(VemListGetCount(&e.PhyList), 0u);
}

// Only the line ends differ from the full file, so the records must be the same. The values
// checked stand at the end of their lines, where a carriage return that was not removed would
// become part of the value.
TEST_F(ConfigReaderTest, CarriageReturnLineEndsReadTheSame) {
    std::string text = kFullFile;
    // After a replacement, `at` points to the carriage return and the line feed is at `at + 1`.
    // The search goes on from `at + 2`; starting earlier would find the same line feed again and
    // the loop would never end.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\r\n");
    }
    ASSERT_EQ(Read(text), 0u) << log;
    ASSERT_EQ(VemListGetCount(&list), 2u);
    EXPECT_EQ(std::string(Device(0).NvmImage), workDir + "nvm.bin");
    EXPECT_EQ(Device(0).Preservation, VEM_CONFIG_PRESERVE_MANUFACTURING_DEFAULTS);
    EXPECT_EQ(Records(Device(0).PhyList)[1].Family, 5);
}

// The reader adds to a list that may already hold items: with one item present, two devices make
// three, and the earlier item stays at the head.
TEST_F(ConfigReaderTest, RecordsAreAppendedAfterTheCallersItems) {
    uint32_t marker = 0x5A5A;
    ASSERT_EQ(VemListAddItem(&list, &marker), 0u);
    ASSERT_EQ(Read(kFullFile), 0u) << log;
    ASSERT_EQ(VemListGetCount(&list), 3u);
    EXPECT_EQ(VemListGetItemData(VemListGetHead(&list)), &marker);
    // The marker is a local variable and not a device record. It has to leave the list before
    // TearDown passes the list to VemFreeConfigDeviceList.
    VemListRemoveItem(&list, VemListGetHead(&list));
}

// Minimal sections for the version-keyword cases.
const char* const kOldSection = "BEGIN DEVICE\n"
                                "  VENDOR: 1E6C\n"
                                "  DEVICE: 1F\n"
                                "  SUBVENDOR: 1\n"
                                "  SUBDEVICE: 2\n"
                                "  EEPLAYOUT: Tqd\n"
                                "END DEVICE\n";
// Has no SUBVENDOR and SUBDEVICE, which newer files may leave out together, while a 1.4.0 file is
// refused without them. The image it names is created by ConfigReaderTest.
const char* const kNewSection = "BEGIN DEVICE\n"
                                "  VENDOR: 1E6C\n"
                                "  DEVICE: 1F\n"
                                "  REPLACES: 00000001\n"
                                "  NVM IMAGE: nvm.bin\n"
                                "END DEVICE\n";

// The log is compared as a whole, so a case also fails when an extra line appears or when a
// warning on an accepted file is lost.
struct VersionCase {
    const char* Name;
    std::string Text;
    VEM_STATUS Status;
    std::string Log;  // the exact user log
};

// Follows the more exact message when a version value or an image path is refused. Errors about a
// keyword that does not fit the file version come without it.
const std::string kCannotParse =
    "Error:   Cannot parse CONFIG VERSION parameter due to the mistakes in configuration file.\n";
const std::string kBadConfigVersion = "Error:   Config file line 1: Incorrect format of 'CONFIG VERSION'.\n";

// Builds on ConfigReaderTest rather than on the plain fixture because the accepted texts with
// kNewSection need nvm.bin.
class ConfigVersionTest : public ConfigReaderTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ConfigVersionTest, GivesTheExactResult) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(Read(c.Text), c.Status);
    EXPECT_EQ(log, c.Log);
    // Each text holds a single device section, so acceptance means exactly one record and refusal
    // means none.
    EXPECT_EQ(VemListGetCount(&list), c.Status == 0 ? 1u : 0u);
}

// The version decides which keyword may state it. In a 1.0.0 file CURRENT VERSION is accepted with
// a warning and CONFIG VERSION is refused; from 1.2.0 it is the other way round. For CURRENT
// VERSION: 1.2.0 the warning is still logged first, then the error. Version 1.1.0 is not supported
// at all. Blanks around the value are trimmed, but 1. 27.0 with a blank inside is malformed, as is
// 1.27 with only two parts. Later keywords have gates of their own: NETLIST DOWNGRADE needs
// 1.16.0, so a 1.15.0 file that uses it is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigVersionTest,
    ::testing::Values(
        VersionCase{"CurrentVersionReadsInOldFile", std::string("CURRENT VERSION: 1.0.0\n") + kOldSection, 0,
                    "\nWarning: CURRENT VERSION is depreciated - use CONFIG VERSION instead.\n\n"},
        VersionCase{"ConfigVersionRefusedInOldFile", std::string("CONFIG VERSION: 1.0.0\n") + kOldSection, 2,
                    "Error:   Keyword 'CONFIG VERSION' is invalid for this file version (1.0.0). The keyword is "
                    "supported from 1.2.0.\n"},
        VersionCase{"CurrentVersionRefusedInNewFile", std::string("CURRENT VERSION: 1.2.0\n") + kOldSection, 2,
                    "\nWarning: CURRENT VERSION is depreciated - use CONFIG VERSION instead.\n\n"
                    "Error:   Keyword 'CURRENT VERSION' is invalid for this file version (1.2.0). The keyword is "
                    "supported from 1.0.0.\n"},
        VersionCase{"BlanksAroundValueTrimmed", std::string("CONFIG VERSION: \t 1.27.0  \n") + kNewSection, 0, ""},
        VersionCase{"VersionWithoutOneDotOne", std::string("CONFIG VERSION: 1.1.0\n") + kNewSection, 2,
                    "Error:   Config file line 1: Not supported config file version.\n" + kCannotParse},
        VersionCase{"TwoPartVersion", std::string("CONFIG VERSION: 1.27\n") + kNewSection, 2,
                    kBadConfigVersion + kCannotParse},
        VersionCase{"BlankInsideVersion", std::string("CONFIG VERSION: 1. 27.0\n") + kNewSection, 2,
                    kBadConfigVersion + kCannotParse},
        VersionCase{"NoVersionKeyword", kNewSection, 2,
                    "Error:   Cannot find markup 'CONFIG VERSION' with correct format.\n"},
        VersionCase{"NewerKeywordInOlderFile",
                    std::string("CONFIG VERSION: 1.15.0\nBEGIN DEVICE\n VENDOR: 1\n DEVICE: 2\n REPLACES: "
                                "00000001\n NVM IMAGE: nvm.bin\n NETLIST DOWNGRADE: TRUE\nEND DEVICE\n"),
                    2,
                    "Error:   Keyword 'NETLIST DOWNGRADE' is invalid for this file version (1.15.0). The keyword is "
                    "supported from 1.16.0.\n"},
        VersionCase{"SubvendorRequiredUpTo140",
                    std::string("CONFIG VERSION: 1.4.0\nBEGIN DEVICE\n VENDOR: 1\n DEVICE: 2\n REPLACES: "
                                "00000001\n EEPLAYOUT: gqn\nEND DEVICE\n"),
                    2, "Error:   Keyword 'SUBVENDOR' is required.\n"},
        VersionCase{"SubvendorWithoutSubdevice",
                    std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n VENDOR: 1\n DEVICE: 2\n SUBVENDOR: 3\n "
                                "REPLACES: 00000001\n NVM IMAGE: nvm.bin\nEND DEVICE\n"),
                    2,
                    "Error:   SUBVENDOR and SUBDEVICE are required both to be present or both to be removed from "
                    "config file.\n"}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.Name); });

// The malformed version values name their keyword and line.
TEST_F(ConfigReaderTest, MalformedCurrentVersionNamesItsKeyword) {
    // Two parts are too few here as well. The log is searched and not compared, since only the
    // line that names CURRENT VERSION instead of CONFIG VERSION is of interest.
    EXPECT_EQ(Read(std::string("CURRENT VERSION: 1.0\n") + kOldSection), 2u);
    EXPECT_NE(log.find("Config file line 1: Incorrect format of 'CURRENT VERSION'.\n"), std::string::npos) << log;
}

// The message is matched as a part of the log. Several messages stop at the opening quote, because
// the path that follows depends on the temporary directory.
struct BadFileCase {
    const char* Name;
    std::string Text;
    const char* Message;  // a line the user log must hold
};

class ConfigBadFileTest : public ConfigReaderTest, public ::testing::WithParamInterface<BadFileCase> {};

// The reader is all or nothing: whatever the error and however late it comes, the caller's list
// stays empty and the status is 2.
TEST_P(ConfigBadFileTest, IsRefusedWithCode2AndNothingAdded) {
    const BadFileCase& c = GetParam();
    EXPECT_EQ(Read(c.Text), 2u);
    EXPECT_NE(log.find(c.Message), std::string::npos) << log;
    EXPECT_EQ(VemListGetCount(&list), 0u);
}

const std::string kHead = "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n VENDOR: 1\n DEVICE: 2\n REPLACES: 00000001\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigBadFileTest,
    ::testing::Values(
        BadFileCase{"UnknownKeyword", kHead + " COLOUR: blue\nEND DEVICE\n", "Unknown keyword 'COLOUR' in line 6."},
        BadFileCase{"MissingEndDevice", kHead, "Missing end of section declaration."},
        BadFileCase{"ColonLine", kHead + " : value\nEND DEVICE\n", "Read config file error. Incorrect line 6."},
        BadFileCase{"MissingImage", kHead + " NVM IMAGE: missing.bin\nEND DEVICE\n",
                    "Config file line 6: File does not exist: '"},
        BadFileCase{"ImageIsADirectory", kHead + " NVM IMAGE: .\nEND DEVICE\n", "Config file line 6: Not a file: '"},
        BadFileCase{"PhySectionWithoutImage", kHead + " BEGIN PHY\n  VERSION: 1.2.3\n END PHY\nEND DEVICE\n",
                    "Config file line 8: IMAGE is not defined in PHY section."},
        BadFileCase{"IdeepromWithoutImage", kHead + " BEGIN IDEEPROM: ID=1\n END IDEEPROM\nEND DEVICE\n",
                    "Config file line 7: IMAGE is not defined in IDEEPROM section."},
        BadFileCase{"PhyVersionWithoutPhyImage", kHead + " PHY VERSION: 1.2.3 other.bin\nEND DEVICE\n",
                    "Config file line 7: Incorrect definition of PHY IMAGE ("},
        BadFileCase{"EmptyRequiredValue", kHead + " DEVICENAME:\nEND DEVICE\n",
                    "Value for keyword 'DEVICENAME' is required."},
        BadFileCase{"BadSecondSectionDropsTheFirst", kHead + "END DEVICE\n" + kHead + " REVISION: 1G\nEND DEVICE\n",
                    "Value record for keyword 'REVISION' is incorrect."},
        BadFileCase{"BinaryContent", std::string("CONFIG VERSION: 1.27.0\n\x01\x02\xff\xfe\x00garbage\n", 32),
                    "Unknown keyword"},
        BadFileCase{"LongLine", kHead + " DEVICENAME: " + std::string(9000, 'x') + "\nEND DEVICE\n",
                    "Read config file error. Incorrect line 6."},
        BadFileCase{"ImageNameLongerThanItsField", kHead + " NVM IMAGE: " + std::string(5000, 'n') + "\nEND DEVICE\n",
                    "Config file line 6: File name is too long: 'nnnn"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.Name); });

TEST_F(ConfigReaderTest, MissingImageIsReportedWithTheWorkingDirectory) {
    EXPECT_EQ(Read(kHead + " NVM IMAGE: missing.bin\nEND DEVICE\n"), 2u);
    // The whole log is compared: the message shows the path with the working directory in front,
    // not the bare name from the file, and the general line closes it.
    EXPECT_EQ(log, "Error:   Config file line 6: File does not exist: '" + workDir + "missing.bin'\n" + kCannotParse);
}

// An image that is there but does not open: the configuration's own line, then the system's
// reason (a link to itself, which no one can open; a file without read permission only where
// the permission can be denied, which it cannot for the superuser).
TEST_F(ConfigReaderTest, ImageThatDoesNotOpenIsReportedWithTheReason) {
    // The link target is relative and is resolved in the folder that holds the link, so the link
    // leads back to itself and opening it fails for every user.
    ASSERT_EQ(symlink("loop.bin", (workDir + "loop.bin").c_str()), 0);
    EXPECT_EQ(Read(kHead + " NVM IMAGE: loop.bin\nEND DEVICE\n"), 2u);
    EXPECT_EQ(log, "Error:   Config file line 6: File does not exist: '" + workDir +
                       "loop.bin'\nError:   Cannot read '" + workDir +
                       "loop.bin': Too many levels of symbolic links.\n" + kCannotParse);
    // A missing file has no further reason.
    EXPECT_EQ(Read(kHead + " NVM IMAGE: missing.bin\nEND DEVICE\n"), 2u);
    // Both reads log to the same read.log, so this search also depends on the log starting anew
    // with each read; otherwise the reason from the first read would still be found.
    EXPECT_EQ(log.find("Cannot read"), std::string::npos) << log;
}

// Needs no fixture, because the function only turns a name and an error number into text. The
// error is passed in directly, so no file has to be brought into that state.
TEST(OpenFailureText, NamesTheFileAndTheSystemsReason) {
    struct Case {
        int error;
        uint32_t size;
        const char* text;
    };
    const Case cases[] = {
        {EACCES, 128, "Cannot read 'image.bin': Permission denied.\n"},
        {ELOOP, 128, "Cannot read 'image.bin': Too many levels of symbolic links.\n"},
        {EISDIR, 128, "Cannot read 'image.bin': Is a directory.\n"},
        {EACCES, 12, "Cannot read"},  // cut to the buffer, still terminated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The array keeps its full size even when a smaller one is passed. With a size of 12 the
        // result is the 11 characters of "Cannot read" and the terminator. The x filling makes a
        // missing terminator visible, as the text would then run on into it.
        char text[128];
        memset(text, 'x', sizeof(text));
        _VemFormatOpenFailure("image.bin", c.error, text, c.size);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(ConfigReaderTest, PathThatWouldOverflowWithTheWorkingDirectoryIsRefused) {
    // The name fits its field alone, but not behind the working directory.
    std::string name(VEM_CONFIG_PATH_SIZE - 2, 'p');
    // The name has room for its terminator in a field of VEM_CONFIG_PATH_SIZE, but the directory
    // and its slash add at least two characters and use that room up. The message speaks of the
    // path, unlike the one for a name that is too long by itself.
    EXPECT_EQ(Read(kHead + " NVM IMAGE: " + name + "\nEND DEVICE\n"), 2u);
    EXPECT_NE(log.find("Config file line 6: File path is too long: '" + workDir + "ppp"), std::string::npos) << log;
    EXPECT_EQ(VemListGetCount(&list), 0u);
}

TEST_F(ConfigReaderTest, UnreadableFileAndDirectoryAreRefused) {
    std::string missing = dir.str() + "/absent.cfg";
    EXPECT_EQ(ReadPath(missing), 2u);
    EXPECT_EQ(log, "Error:   Can't open config file '" + missing + "'.\n");
    // On Linux a directory can be opened for reading and fails only when it is read. The user must
    // still get the same message as for an absent file.
    EXPECT_EQ(ReadPath(dir.str()), 2u);
    EXPECT_EQ(log, "Error:   Can't open config file '" + dir.str() + "'.\n");
    // Called directly because ReadPath takes a string and could not pass a null path. It must
    // return the error code instead of reading through the pointer.
    EXPECT_EQ(_VemReadConfigFileText(nullptr, &list), 2u);
}

TEST_F(ConfigReaderTest, PhySectionWithoutUtilityImageOnlyInforms) {
    ASSERT_EQ(Read(kHead + " NVM IMAGE: nvm.bin\n BEGIN PHY\n  IMAGE: phy0.bin\n END PHY\nEND DEVICE\n"), 0u) << log;
    EXPECT_EQ(log, "Info: Config file line 9: UTILITY is not defined in PHY section.\n");
    std::vector<VEM_CONFIG_PHY> phys = Records(Device(0).PhyList);
    ASSERT_EQ(phys.size(), 1u);
    // BEGIN PHY without ID and FAMILY matches anything: both fields hold their "any" values and
    // not zero.
    EXPECT_EQ(phys[0].Id, VEM_CONFIG_ANY_PHY_ID);
    EXPECT_EQ(phys[0].Family, VEM_CONFIG_ANY_PHY_FAMILY);
    EXPECT_EQ(phys[0].Downgrade, 0);
}

TEST_F(ConfigReaderTest, ReadingAgainStartsFromCleanState) {
    // A failed read leaves nothing behind that the next read would pick up.
    EXPECT_EQ(Read(kHead + " PHY IMAGE: phy0.bin\n BEGIN PHY\n  IMAGE: phy1.bin\n"), 2u);
    ASSERT_EQ(Read(kHead + "END DEVICE\n"), 0u) << log;
    ASSERT_EQ(VemListGetCount(&list), 1u);
    // A PHY record kept from the failed read would be attached to this device, which names no PHY
    // at all.
    EXPECT_EQ(VemListGetCount(&Device(0).PhyList), 0u);
}

}  // namespace

#include "config/config_state.h"

namespace {

// The general check for a missing value comes before the keyword's own check, so the user gets one
// message and not both. MODE behaves differently: its empty value is reported as incorrect.
TEST_F(ConfigReaderTest, AnEmptyFeaturesValueIsAMissingValue) {
    EXPECT_EQ(Read(kHead + " FEATURES:\nEND DEVICE\n"), 2u);
    EXPECT_NE(log.find("Value for keyword 'FEATURES' is required."), std::string::npos) << log;
    EXPECT_EQ(log.find("'FEATURES' value incorrect"), std::string::npos) << log;
    EXPECT_EQ(VemListGetCount(&list), 0u);
}

TEST_F(ConfigReaderTest, PrefixingAnImagePathThatDoesNotFitIsAConfigurationError) {
    // The working directory is the archive path; a name that fits only alone is refused
    // and left as it was.
    char buffer[VEM_CONFIG_PATH_SIZE] = {};
    // Directory and name together make exactly VEM_CONFIG_PATH_SIZE characters, which leaves no
    // room for the terminator. With a size of 100 and a directory of 10, for example, the name has
    // 90 characters and the result would need 101 bytes.
    std::string name(VEM_CONFIG_PATH_SIZE - workDir.size(), 'q');
    snprintf(buffer, sizeof(buffer), "%s", name.c_str());
    EXPECT_EQ(_VemConfigPrefixPath(buffer, sizeof(buffer)), 2u);
    EXPECT_EQ(std::string(buffer), name);

    // One byte shorter fits with the archive path in front.
    name.pop_back();
    snprintf(buffer, sizeof(buffer), "%s", name.c_str());
    EXPECT_EQ(_VemConfigPrefixPath(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(std::string(buffer), workDir + name);

    // No name stays no name.
    buffer[0] = '\0';
    // An empty name must not turn into the bare directory, since an image field that is empty
    // means that no image was given.
    EXPECT_EQ(_VemConfigPrefixPath(buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "");
}

// The file is parsed in two passes, and only the first may open the images. The test counts real
// opens in the directory, so it notices a second look that would not change any record.
TEST_F(ConfigReaderTest, EachSectionLooksAtItsImageFilesOnce) {
    lumora_test::FileOpenCounter counter(dir.str());
    ASSERT_TRUE(counter.ok());
    // Takes the counts once before the read, so that the later take covers the read alone and not
    // the setup of the files.
    counter.take();
    const std::string text =
        "CONFIG VERSION: 1.27.0\n"
        "BEGIN DEVICE\n VENDOR: 1\n DEVICE: 2\n REPLACES: 00000001\n NVM IMAGE: nvm.bin\n EEP IMAGE: eep.eep\nEND "
        "DEVICE\n"
        "BEGIN DEVICE\n VENDOR: 1\n DEVICE: 3\n REPLACES: 00000001\n NVM IMAGE: nvm.bin\nEND DEVICE\n"
        "BEGIN DEVICE\n VENDOR: 1\n DEVICE: 4\n REPLACES: 00000001\n RO IMAGE: ro.bin\nEND DEVICE\n";
    ASSERT_EQ(Read(text), 0u) << log;
    ASSERT_EQ(VemListGetCount(&list), 3u);
    // Two sections name nvm.bin and one each names eep.eep and ro.bin, so the counts are 2, 1 and
    // 1; opening the images in both passes would double them. A file that was never opened is
    // absent from the map, and the lookups below turn that into 0 because `at` would throw.
    const std::map<std::string, int> opens = counter.take();
    // One look per section that names the file: the parse after the version pass does not
    // open them again.
    EXPECT_EQ(opens.count("nvm.bin") ? opens.at("nvm.bin") : 0, 2);
    EXPECT_EQ(opens.count("eep.eep") ? opens.at("eep.eep") : 0, 1);
    EXPECT_EQ(opens.count("ro.bin") ? opens.at("ro.bin") : 0, 1);
    // A file that goes missing is still found missing by the version pass of the next read.
    std::filesystem::remove(dir.path() / "ro.bin");
    // What the first read found out about a file must not be carried over to the next one, or the
    // removed ro.bin would pass as present.
    EXPECT_EQ(Read(text), 2u);
    EXPECT_NE(log.find("File does not exist: '" + workDir + "ro.bin'"), std::string::npos) << log;
}

}  // namespace
