// A configuration section's OROM IMAGE checked against its FLB file: the file, the CIVD, the
// downgrade rule, the configured component versions and the combo the FLB allows.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "../zor/zor_fixtures.h"
#include "config/vem_config.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "modules/vem_orom_flb.h"
#include "support.h"

using namespace zortest;

namespace {

constexpr uint32_t kPxeBits = 0x3, kCivdBits = 4096, kComboRulesBits = 0x100;

Bytes Entry(uint32_t typeBits, const Bytes& payload) {
    FlbSpec s;
    s.typeBits = typeBits;
    return FlbEntry(s, payload);
}

VEM_STATUS Supported(VEM_DEVICE*, bool* supported) {
    *supported = true;
    return 0;
}

class OromConfig : public ::testing::Test {
protected:
    void SetUp() override {
        node->Device.VendorId = KOR_MAKER_VENDOR_ID;
        node->Device.DeviceId = 0x1593;
        node->Device.SubsystemVendorId = 0x1E6C;
        node->Device.SubsystemId = 0x0003;
        node->Device.Revision = 1;
        function.Node = node.get();
        device->CurrentFunction = &function;
        device->KfoFunctions.VemFuncIsOromSupported = Supported;
        strcpy(section->DeviceName, "Adapter A");
        VemSetLogPrefixes("", "Error: ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(log().c_str()), 0u);
    }
    void TearDown() override { VemCloseLogFile(); }
    std::string log() const { return dir.str() + "/user.log"; }
    std::string TakeLog() {
        VemCloseLogFile();
        std::ifstream in(log());
        std::stringstream text;
        text << in.rdbuf();
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(log().c_str()), 0u);
        return text.str();
    }
    // An FLB with combo rules that allow PXE alone for the device, a PXE image 1.2.3 and a
    // CIVD image 1.2.3 (0x01000203).
    void WriteFlb(bool withCivd = true) {
        FlbSpec rules;
        rules.typeBits = kComboRulesBits;
        rules.devices = {};
        Bytes flb = Join({FlbEntry(rules, Join({ComboRecord(0x1593, kPxeBits, 0x2), ZeroRecord()})),
                          Entry(kPxeBits, Image(Kind::Pxe, 2048))});
        if (withCivd) {
            const Bytes civd = Entry(kCivdBits, Civd(0x01000203, "1.2.3"));
            flb.insert(flb.end(), civd.begin(), civd.end());
        }
        strcpy(section->OromImage, dir.write("orom.flb", std::string(flb.begin(), flb.end())).c_str());
    }
    VEM_STATUS Validate(uint32_t flags = 0) { return _VemValidateOromConfigDevice(device.get(), section.get(), flags); }

    lumora_test::TempDir dir;
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    std::unique_ptr<BRUN_ADAPTER_NODE> node = std::make_unique<BRUN_ADAPTER_NODE>();
    VEM_FUNCTION function = {};
    std::unique_ptr<VEM_CONFIG_DEVICE> section = std::make_unique<VEM_CONFIG_DEVICE>();
};

TEST_F(OromConfig, NoImageIsValidAndAnUnusableOneIsRefused) {
    EXPECT_EQ(Validate(), 0u);
    strcpy(section->OromImage, (dir.str() + "/missing.flb").c_str());
    EXPECT_EQ(Validate(), 2u);
    EXPECT_EQ(TakeLog(), "Error: Can't open OROM image file [" + dir.str() + "/missing.flb].\n");
    device->KfoFunctions.VemFuncIsOromSupported = nullptr;
    EXPECT_EQ(Validate(), 2u);
    EXPECT_EQ(TakeLog(), "Error: OROM image is not allowed for device 'Adapter A'.\n");
}

TEST_F(OromConfig, CivdRules) {
    struct Case {
        const char* name;
        bool flbCivd;
        uint32_t configured, deviceCivd;
        uint8_t downgrade;
        std::string message;
    } cases[] = {
        {"taken from the FLB", true, 0, 0, 0, ""},
        {"equal", true, 0x01000203, 0, 0, ""},
        {"different", true, 0x01000204, 0, 0,
         "Error: Config file CIVD doesn't match FLB image version [config: 1.2.4, image: 1.2.3].\n"},
        {"no CIVD in the FLB", false, 0x01000203, 0, 0, "Error: Cannot determine CIVD value.\n"},
        {"downgrade forbidden", true, 0, 0x01000300, 0,
         "Error: OROM downgrade forbidden [config CIVD: 0x1000203, image CIVD: 0x1000300].\n"},
        {"downgrade allowed", true, 0, 0x01000300, 1, ""},
    };
    for (const Case& c : cases) {
        WriteFlb(c.flbCivd);
        section->Civd = c.configured;
        section->DeviceCivd = c.deviceCivd;
        section->OromDowngrade = c.downgrade;
        EXPECT_EQ(Validate(VEM_MATCH_CHECK_FLB3_VERSION), c.message.empty() ? 0u : 2u) << c.name;
        EXPECT_EQ(TakeLog(), c.message) << c.name;
        if (c.message.empty()) {
            EXPECT_EQ(section->Civd, 0x01000203u) << c.name;
        }
    }
}

TEST_F(OromConfig, ComponentVersionsAgainstTheFlb) {
    WriteFlb();
    // A version that differs in the fourth byte only.
    const uint8_t differs[4] = {1, 2, 3, 1};
    memcpy(section->PxeVersion, differs, 4);
    EXPECT_EQ(Validate(VEM_MATCH_CHECK_FLB3_VERSION), 2u);
    EXPECT_EQ(TakeLog(),
              "Error: Config file OROM version does not match FLB version [PXE: config: 1.2.3.1, FLB: 1.2.3.0].\n");
    // The keyword without a value takes the FLB's version.
    memset(section->PxeVersion, 0xFF, 4);
    section->Civd = 0;
    EXPECT_EQ(Validate(VEM_MATCH_CHECK_FLB3_VERSION), 0u);
    EXPECT_EQ(section->PxeVersion[2], 3);
    EXPECT_EQ(section->PxeVersion[3], 0);
    // A component the FLB does not carry.
    memset(section->EfiVersion, 0xFF, 4);
    section->Civd = 0;
    EXPECT_EQ(Validate(VEM_MATCH_CHECK_FLB3_VERSION), 2u);
    EXPECT_EQ(TakeLog(), "Error: FLB version invalid (null) for EFI.\n");
}

TEST_F(OromConfig, ComboTheFlbDoesNotAllowListsTheAllowedOnes) {
    WriteFlb();
    memset(section->PxeVersion, 0xFF, 4);
    memset(section->EfiVersion, 0xFF, 4);
    EXPECT_EQ(Validate(), 2u);
    const std::string text = TakeLog();
    EXPECT_NE(text.find("Unsupported OROM Combo Image for device 1E6C-1593-1E6C-3.\n\t PXE EFI\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Allowed OROM Combo Images:\n\t PXE\n"), std::string::npos) << text;
    // The combo the FLB allows passes, and its versions are taken from the FLB.
    memset(section->EfiVersion, 0, 4);
    section->Civd = 0;
    EXPECT_EQ(Validate(), 0u) << TakeLog();
}

// An FLB whose versions cannot be read is refused with a line that names what is wrong with
// it: the walk itself only traces.
TEST_F(OromConfig, AnFlbWhoseVersionsCannotBeReadNamesTheFault) {
    auto civdWith = [](auto&& damage) {
        Bytes civd = Civd(0x01000203, "1.2.3");
        damage(civd);
        return civd;
    };
    const Bytes pxe = Entry(kPxeBits, Image(Kind::Pxe, 2048));
    const uint32_t civdAt = (uint32_t)pxe.size();
    struct Case {
        const char* name;
        Bytes flb;
        std::string reason;
        uint32_t offset;
    } cases[] = {
        {"checksum", Join({pxe, Entry(kCivdBits, Civd(0x01000203, "1.2.3", false))}),
         "the CIVD record's 74 bytes do not sum to 0", civdAt},
        {"text length", Join({pxe, Entry(kCivdBits, Civd(0x01000203, "1.2.3", true, 32))}),
         "the CIVD record's text length is above 31", civdAt},
        {"last name word", Join({pxe, Entry(kCivdBits, civdWith([](Bytes& b) {
                                                b[73] = 0x10;
                                                b[4] = (uint8_t)(b[4] - 0x10);
                                            }))}),
         "the CIVD record's word at byte 72 is not 0", civdAt},
        {"short record", Join({pxe, Entry(kCivdBits, Bytes(40, 0))}),
         "the CIVD image is shorter than its 74-byte record", civdAt},
        {"signature", Join({pxe, Bytes(200, 0x11)}), "an image does not begin with \"FLB3\"", civdAt},
    };
    for (const Case& c : cases) {
        strcpy(section->OromImage, dir.write("bad.flb", std::string(c.flb.begin(), c.flb.end())).c_str());
        section->Civd = 0;
        EXPECT_EQ(Validate(), VEM_FLB_BAD_FILE) << c.name;
        char offset[16];
        snprintf(offset, sizeof offset, "0x%X", c.offset);
        EXPECT_EQ(TakeLog(), "Error: OROM image file [" + std::string(section->OromImage) +
                                 "] cannot be used: " + c.reason + " (image at offset " + offset + ").\n")
            << c.name;
    }
}

}  // namespace
