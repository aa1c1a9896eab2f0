// The value rules of the device-section keywords: one keyword line in an otherwise good
// section gives the exact field, or the exact line-numbered message and code 2.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "test_config_support.h"

namespace {

using Check = std::function<void(const VEM_CONFIG_DEVICE&)>;

// An empty Message marks a line that must be accepted, and then Expect has to be set, because
// calling an empty std::function throws. Refused lines pass nullptr, as their check is never
// called.
struct ValueCase {
    const char* Name;
    const char* Version;
    std::string Line;     // the keyword line under test, line 7 of the file
    std::string Message;  // "" for an accepted line; else a line of the user log
    Check Expect;         // for an accepted line
};

// The section around the line under test; the line is the file's line 7.
std::string FileWith(const ValueCase& c) {
    // Six lines come before the line under test: the version, BEGIN DEVICE, VENDOR, DEVICE,
    // REPLACES and NVM IMAGE. END DEVICE is added behind it, so a case that closes the section
    // itself must open another one, as the CURRENT FAMILY case does.
    return std::string("CONFIG VERSION: ") + c.Version +
           "\n"
           "BEGIN DEVICE\n"
           "  VENDOR: 1E6C\n"
           "  DEVICE: 1F\n"
           "  REPLACES: 00000001\n"
           "  NVM IMAGE: nvm.bin\n" +
           c.Line +
           "\n"
           "END DEVICE\n";
}

class ConfigValueTest : public ConfigFileFixture, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ConfigValueTest, GivesTheFieldOrTheMessage) {
    const ValueCase& c = GetParam();
    // The cases name these files, and phy.bin also serves as utility and ID EEPROM image. They
    // must exist, or the missing file would be reported instead of the value under test.
    Touch("nvm.bin");
    Touch("phy.bin");
    Touch("orom.flb");
    VEM_STATUS status = Read(FileWith(c));
    if (c.Message.empty()) {
        ASSERT_EQ(status, 0u) << log;
        ASSERT_EQ(VemListGetCount(&list), 1u);
        c.Expect(Device(0));
    } else {
        EXPECT_EQ(status, 2u);
        // A part of the log is enough here, because other lines may stand around the message. The
        // count below makes sure that the refused section left no record.
        EXPECT_NE(log.find(c.Message), std::string::npos) << log;
        EXPECT_EQ(VemListGetCount(&list), 0u);
    }
}

// The value is captured by copy, since the returned check runs long after this call has ended.
Check Reset(uint32_t value) {
    return [value](const VEM_CONFIG_DEVICE& d) { EXPECT_EQ(d.ResetType, value); };
}

Check Features(uint32_t value) {
    return [value](const VEM_CONFIG_DEVICE& d) { EXPECT_EQ(d.Features, value); };
}

// The last part is called d4 because d is the device inside the lambda.
Check Pxe(uint8_t a, uint8_t b, uint8_t c, uint8_t d4) {
    return [=](const VEM_CONFIG_DEVICE& d) {
        const uint8_t expected[4] = {a, b, c, d4};
        EXPECT_EQ(memcmp(d.PxeVersion, expected, 4), 0);
    };
}

// Builds group lists counted from 1, so Groups(3) gives 1-2-3. The numbers are written in decimal
// but read as hexadecimal, which makes no difference up to 9.
std::string Groups(int count) {
    std::string text;
    for (int i = 1; i <= count; i++) {
        text += (i > 1 ? "-" : "") + std::to_string(i);
    }
    return text;
}

// Each id is its own position in hexadecimal with a blank in front, so Ids(3) gives " 0 1 2" and
// can follow the colon of a keyword directly. Ids(257) ends with 100, the value 256.
std::string Ids(int count) {
    std::string text;
    for (int i = 0; i < count; i++) {
        char id[16];
        snprintf(id, sizeof(id), " %X", i);
        text += id;
    }
    return text;
}

// For errors found on the line itself. Messages about keyword gates and some general value errors
// carry no line number, so their cases give the text without this start.
std::string Line7(const char* message) { return std::string("Config file line 7: ") + message; }

// Limits are tested from both sides: DELAYED_REBOOT is accepted in 1.17.0 and refused in 1.16.0,
// and a GFID may have 18 groups but not 19. For RESET TYPE, PHY HICR keeps both resets as 0x3, PHY
// REBOOT leaves only 0x8 and REBOOT POWER only 0x20, while a NONE in any place clears the whole
// value. Names are matched with their case, so reboot and true in small letters are refused. A
// repeated FEATURES value is an error and is not merged.
const ValueCase kCases[] = {
    // RESET TYPE: the strongest system reset stands alone; NONE ends the list.
    {"ResetRebootPower", "1.27.0", "RESET TYPE: REBOOT POWER", "", Reset(0x20)},
    {"ResetPhyReboot", "1.27.0", "RESET TYPE: PHY REBOOT", "", Reset(0x8)},
    {"ResetPhyHicr", "1.27.0", "RESET TYPE: PHY HICR", "", Reset(0x3)},
    {"ResetNoneAnywhere", "1.27.0", "RESET TYPE: PHY NONE POWER", "", Reset(0)},
    {"ResetDelayedReboot", "1.17.0", "RESET TYPE: DELAYED_REBOOT BMC", "", Reset(0x44)},
    {"ResetDelayedRebootTooOld", "1.16.0", "RESET TYPE: DELAYED_REBOOT",
     "Reset type 'DELAYED_REBOOT' is supported from config file version 1.17.0.\n", nullptr},
    {"ResetLink", "1.27.0", "RESET TYPE: PHY LINK",
     Line7("Link reset is not supported in this version of the Lumora tool. Please use version 1.32.19.0 or older "
           "with this config file.\n"),
     nullptr},
    {"ResetUnknown", "1.27.0", "RESET TYPE: reboot", Line7("'RESET TYPE' value incorrect.\n"), nullptr},
    // FEATURES: GPIO values from 1.10.0.
    {"FeatureGpio3", "1.10.0", "FEATURES: DOUBLE_REBOOT_GPIO3", "", Features(0x8)},
    {"FeatureGpioTooOld", "1.9.0", "FEATURES: DOUBLE_REBOOT_GPIO3",
     Line7("'FEATURES' value is incorrect for this configuration file version (1.9.0).\n"), nullptr},
    {"FeatureDoubleReboot", "1.8.0", "FEATURES: DOUBLE_REBOOT", "", Features(0x20)},
    {"FeatureUnknown", "1.27.0", "FEATURES: DOUBLE_REBOOT DOUBLE_REBOOT", Line7("'FEATURES' value incorrect.\n"),
     nullptr},
    // Option-ROM component versions.
    {"PxeEmpty", "1.27.0", "PXE:", "", Pxe(0xFF, 0xFF, 0xFF, 0xFF)},
    {"PxeNone", "1.27.0", "PXE: NONE", "", Pxe(0, 0, 0, 0)},
    {"PxeVersion", "1.27.0", "PXE: 2.3.4", "", Pxe(2, 3, 4, 0)},
    {"PxeTwoParts", "1.27.0", "PXE: 2.3", Line7("Incorrect format of version value.\n"), nullptr},
    {"PxePartTooBig", "1.27.0", "PXE: 2.300.4", Line7("Incorrect format of version value.\n"), nullptr},
    {"Civd", "1.27.0", "CIVD: 1.2.3", "", [](const VEM_CONFIG_DEVICE& d) { EXPECT_EQ(d.Civd, 0x01000203u); }},
    {"CivdBad", "1.27.0", "CIVD: 1.2", Line7("Incorrect format of 'CIVD'.\n"), nullptr},
    {"CurrentFamilyBad", "1.27.0",
     "END DEVICE\nCURRENT FAMILY: x\nBEGIN DEVICE\n VENDOR: 1\n DEVICE: 1\n REPLACES: 00000001",
     "Config file line 8: Incorrect format of 'CURRENT FAMILY'.\n", nullptr},
    // PBA: six characters, or ten with the dash seventh.
    {"PbaShort", "1.27.0", "PBA: 123456", "", [](const VEM_CONFIG_DEVICE& d) { EXPECT_STREQ(d.Pba, "123456"); }},
    {"PbaLong", "1.27.0", "PBA: ABC123-0FF", "", [](const VEM_CONFIG_DEVICE& d) { EXPECT_STREQ(d.Pba, "ABC123-0FF"); }},
    {"PbaDashMisplaced", "1.27.0", "PBA: ABC12-30FF", Line7("'PBA' format incorrect.\n"), nullptr},
    {"PbaNoDash", "1.27.0", "PBA: ABC1230FFF", Line7("'PBA' format incorrect.\n"), nullptr},
    {"PbaSize", "1.27.0", "PBA: 12345678", Line7("'PBA' size incorrect.\n"), nullptr},
    // GFIDs: at most 18 groups of 1 to 4 hexadecimal digits.
    {"Gfid18Groups", "1.27.0", "CURRENT GFID: " + Groups(9) + "-a-b-c-d-e-f-10-11-FFFF", "",
     [](const VEM_CONFIG_DEVICE& d) {
         EXPECT_EQ(d.CurrentGfid.Given, 1);
         // Groups(9) fills the indexes 0 to 8, so the letter a is at index 9. The letters up to f
         // reach index 14, 10 and 11 follow, and FFFF takes index 17, the last place.
         EXPECT_EQ(d.CurrentGfid.Groups[9], 0xA);
         EXPECT_EQ(d.CurrentGfid.Groups[17], 0xFFFF);
     }},
    {"Gfid19Groups", "1.27.0", "ORIGINAL GFID: " + Groups(19), Line7("GFID value incorrect.\n"), nullptr},
    {"GfidLongGroup", "1.27.0", "ORIGINAL GFID: 1-12345", Line7("GFID value incorrect.\n"), nullptr},
    {"GfidEmptyGroup", "1.27.0", "ORIGINAL GFID: 1--2", Line7("GFID value incorrect.\n"), nullptr},
    // PCI id lists: several values from 1.15.0, at most 256 kept.
    {"TwoIdsIn1150", "1.15.0", "SUBVENDOR: 1E6C 1B2C\nSUBDEVICE: 1", "",
     [](const VEM_CONFIG_DEVICE& d) {
         // The two lists need not have the same length: two subvendors with a single subdevice are
         // accepted.
         ASSERT_EQ(d.SubVendorCount, 2u);
         EXPECT_EQ(d.SubVendorIds[0], 0x1E6C);
         EXPECT_EQ(d.SubVendorIds[1], 0x1B2C);
     }},
    {"TwoIdsIn1140", "1.14.0", "SUBDEVICE: 1 2\nSUBVENDOR: 1",
     "This file version (1.14.0) does not support more than one entry in VENDOR, DEVICE, SUBVENDOR and SUBDEVICE "
     "keywords.\n",
     nullptr},
    {"TooManyDeviceIds", "1.27.0", "SUBVENDOR:" + Ids(257) + "\nSUBDEVICE: 1", "",
     [](const VEM_CONFIG_DEVICE& d) {
         // The ids run from 0 to 0x100, which is 257 values. The last one is dropped without an
         // error, so index 255 holds 0xFF and the count stays at 256.
         EXPECT_EQ(d.SubVendorCount, 256u);
         EXPECT_EQ(d.SubVendorIds[255], 0xFF);
     }},
    {"DeviceIdTooLong", "1.27.0", "SUBDEVICE: 12345\nSUBVENDOR: 1", Line7("Incorrect format of 'SUBDEVICE'.\n"),
     nullptr},
    {"DeviceIdNotHex", "1.27.0", "SUBDEVICE: 12G4\nSUBVENDOR: 1", Line7("Incorrect format of 'SUBDEVICE'.\n"), nullptr},
    // ETrack ids.
    {"ReplacesShortId", "1.27.0", "REPLACES: 1234567", Line7("Incorrect format of 'REPLACES'.\n"), nullptr},
    {"EepidShort", "1.27.0", "EEPID: 1234", Line7("Incorrect format of 'EEPID'.\n"), nullptr},
    {"EepidAppendedToReplaces", "1.27.0", "EEPID: 0000BEEF", "",
     [](const VEM_CONFIG_DEVICE& d) {
         // The surrounding section already lists 00000001 under REPLACES, so the EEPID becomes the
         // second entry.
         ASSERT_EQ(d.ETrackIdReplaceCount, 2u);
         EXPECT_EQ(d.ETrackIdReplace[1], 0xBEEFu);
     }},
    // Sets of names.
    {"ModeBoth", "1.27.0", "MODE: UpdateDevices RecoveryDevices", "",
     [](const VEM_CONFIG_DEVICE& d) { EXPECT_EQ(d.Mode, 3); }},
    {"ModeUpdate", "1.27.0", "MODE: UpdateDevices", "", [](const VEM_CONFIG_DEVICE& d) { EXPECT_EQ(d.Mode, 1); }},
    {"ModeEmpty", "1.27.0", "MODE:", Line7("'MODE' value incorrect.\n"), nullptr},
    {"ModeUnknown", "1.27.0", "MODE: UpdateDevices All", Line7("'MODE' value incorrect.\n"), nullptr},
    {"PreservationSelective", "1.27.0", "PRESERVATION: SELECTIVE", "",
     [](const VEM_CONFIG_DEVICE& d) { EXPECT_EQ(d.Preservation, 1u); }},
    {"PreservationUnknown", "1.27.0", "PRESERVATION: MOST", Line7("'PRESERVATION' value incorrect.\n"), nullptr},
    {"VersionCompareUnknown", "1.27.0", "VERSION COMPARE: SW",
     Line7("'VERSION COMPARE' value incorrect. Allowed values: FW\n"), nullptr},
    {"EepLayout", "1.5.0", "EEPLAYOUT: QUAD_Gqai\nSUBVENDOR: 1\nSUBDEVICE: 2", "",
     [](const VEM_CONFIG_DEVICE& d) { EXPECT_EQ(d.EepLayout, 4u); }},
    {"EepLayoutUnknown", "1.5.0", "EEPLAYOUT: sqb", Line7("'EEPLAYOUT' value incorrect.\n"), nullptr},
    // Numbers with a fixed form.
    {"NetlistVersion", "1.27.0", "NETLIST VERSION: 0x10.2.3.65535", "",
     [](const VEM_CONFIG_DEVICE& d) {
         // The prefix makes 0x10 sixteen, while 65535 is decimal. It is also the highest fourth
         // part allowed, as 65536 is refused in a case below.
         EXPECT_EQ(d.NetlistVersion.Major, 16u);
         EXPECT_EQ(d.NetlistVersion.Type, 0xFFFFu);
     }},
    {"NetlistVersionThreeParts", "1.27.0", "NETLIST VERSION: 1.2.3", Line7("NETLIST VERSION value incorrect.\n"),
     nullptr},
    {"NetlistVersionTrailing", "1.27.0", "NETLIST VERSION: 1.2.3.4x", Line7("NETLIST VERSION value incorrect.\n"),
     nullptr},
    {"NetlistVersionFourthTooBig", "1.27.0", "NETLIST VERSION: 1.2.3.65536",
     Line7("NETLIST VERSION value incorrect.\n"), nullptr},
    {"NetlistType", "1.27.0", "NETLIST TYPE: -3", "",
     [](const VEM_CONFIG_DEVICE& d) {
         // The type is signed, so no number can stand for "not given"; the separate flag says that
         // the keyword was present.
         EXPECT_EQ(d.NetlistType.Value, -3);
         EXPECT_EQ(d.NetlistType.Given, 1);
     }},
    {"NetlistTypeTwoNumbers", "1.27.0", "NETLIST TYPE: 1 2", Line7("NETLIST TYPE value incorrect.\n"), nullptr},
    {"NetlistTypeOverflow", "1.27.0", "NETLIST TYPE: 99999999999", Line7("NETLIST TYPE value incorrect.\n"), nullptr},
    {"RevisionOutOfRange", "1.27.0", "REVISION: 100", "Value record for keyword 'REVISION' is incorrect.\n", nullptr},
    {"OemRotPrefixRemoved", "1.27.0", "FUSES_REVOKE_OEMROT: 0Xdeadbeef", "",
     [](const VEM_CONFIG_DEVICE& d) { EXPECT_STREQ(d.FusesRevokeOemRot, "deadbeef"); }},
    {"OemRotTwoWords", "1.27.0", "FUSES_REVOKE_OEMROT: AB CD", Line7("FUSES_REVOKE_OEMROT value incorrect.\n"),
     nullptr},
    {"OemRotNotHex", "1.27.0", "FUSES_REVOKE_OEMROT: 0x0xAB",
     Line7("FUSES_REVOKE_OEMROT value is not a hexadecimal format.\n"), nullptr},
    {"OemRotTooOld", "1.26.0", "FUSES_REVOKE_OEMROT: AB",
     "Keyword 'FUSES_REVOKE_OEMROT' is invalid for this file version (1.26.0). The keyword is supported from "
     "1.27.0.\n",
     nullptr},
    // PHY keywords of the device section.
    {"PhyImageFamilyTooBig", "1.27.0", "PHY IMAGE: phy.bin 10000", Line7("PHY IMAGE value incorrect.\n"), nullptr},
    {"PhyImageThreeWords", "1.27.0", "PHY IMAGE: phy.bin 1 2", Line7("PHY IMAGE value incorrect.\n"), nullptr},
    {"PhyVersionPartTooBig", "1.27.0", "PHY VERSION: 1.2.256 phy.bin\nPHY IMAGE: phy.bin",
     Line7("Incorrect format of PHY version value.\n"), nullptr},
    {"PhyVersionFourParts", "1.27.0", "PHY VERSION: 1.2.3.4 phy.bin\nPHY IMAGE: phy.bin",
     Line7("Incorrect format of PHY version value.\n"), nullptr},
    {"PhySectionVersionBad", "1.27.0", "BEGIN PHY: FAMILY=1\nIMAGE: phy.bin\nVERSION: 1.2\nEND PHY",
     "Config file line 9: Incorrect format of PHY version value.\n", nullptr},
    {"PhySectionTooOld", "1.11.0", "BEGIN PHY\nIMAGE: phy.bin\nEND PHY",
     "Keyword 'IMAGE' is invalid for this file version (1.11.0). The keyword is supported from 1.12.0.\n", nullptr},
    {"UtilityImageTooOld", "1.25.0", "BEGIN PHY\nIMAGE: phy.bin\nUTILITY IMAGE: phy.bin\nEND PHY",
     "Keyword 'UTILITY IMAGE' is invalid for this file version (1.25.0). The keyword is supported from 1.26.0.\n",
     nullptr},
    {"PhyHeaderFamilyOnly", "1.27.0", "BEGIN PHY: FAMILY=0x1F\nIMAGE: phy.bin\nEND PHY", "",
     [](const VEM_CONFIG_DEVICE& d) {
         // FAMILY alone in the section header leaves the id at its "any" value. The missing
         // utility image is only noted in the log, so the section is still accepted.
         std::vector<VEM_CONFIG_PHY> phys = Records(d.PhyList);
         ASSERT_EQ(phys.size(), 1u);
         EXPECT_EQ(phys[0].Id, VEM_CONFIG_ANY_PHY_ID);
         EXPECT_EQ(phys[0].Family, 0x1F);
     }},
    {"IdeepromVersionBad", "1.27.0", "BEGIN IDEEPROM\nIMAGE: phy.bin\nVERSION: 1.2.3\nEND IDEEPROM",
     "Config file line 9: ID EEPROM VERSION value incorrect.\n", nullptr},
    {"OromComponentsNeedOromImage", "1.27.0", "OROM IMAGE: orom.flb\nOROM DOWNGRADE: TRUE\nFCODE: 1.0.0", "",
     [](const VEM_CONFIG_DEVICE& d) {
         // The downgrade flag and the component version are accepted in a section that also names
         // an option-ROM image, and orom.flb has to exist for that.
         EXPECT_EQ(d.OromDowngrade, 1);
         EXPECT_EQ(d.FcodeVersion[0], 1);
     }},
    {"BooleanLowerCase", "1.27.0", "SKIP OROM: true", "Incorrect value record for keyword 'SKIP OROM'.\n", nullptr},
};

// The case names become parts of the test names, so they must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigValueTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.Name); });

}  // namespace
