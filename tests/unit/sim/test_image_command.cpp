// hostsim image: update packages and raw NVM images for a simulated 100-gigabit function,
// with the versions the options choose, laid out as the function's own flash is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "hostsim/cli.h"
#include "model/device_model.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"
#include "model/image_options.h"
#include "model/vexa/vexa_id_eeprom_image.h"
#include "model/vexa/vexa_topology_image.h"
#include "model/vexa/vexa_option_rom.h"
#include "model/vexa/vexa_option_rom_signature.h"
#include "model/vexa/vexa_update_package.h"
#include "support.h"
#include "test_host_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace vexa = hostsim::vexa;

constexpr char kLocation[] = "0000:af:00.0";  // the 100-gigabit function of the default preset

uint16_t Le16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | (uint32_t)Le16(b, at + 2) << 16; }

class ImageCommand : public ::testing::Test {
protected:
    simtest::TempHost h;
    std::string out, err;

    int Run(std::vector<std::string> args) {
        std::ostringstream o, e;
        const int status = hostsim::hostsimMain(args, o, e);
        out = o.str();
        err = e.str();
        return status;
    }
    std::string File(const std::string& name) { return h.tmp.str() + "/" + name; }
    Bytes Read(const std::string& path) {
        const std::string s = lumora_test::readFile(path);
        return Bytes(s.begin(), s.end());
    }
};

TEST_F(ImageCommand, PackageCarriesTheChosenVersionsAndTheFunctionsIds) {
    const std::string path = File("new.bin");
    ASSERT_EQ(Run({"image", h.dir, kLocation, "--etrack", "0x80001234", "--nvm-version", "4.50", "--srev", "3",
                   "--orom-version", "2.0.6", "--netlist-version", "1.5.2.9", "--package-version", "update 4.50", "-o",
                   path}),
              0)
        << err;
    EXPECT_EQ(out, "wrote " + path + " (" + std::to_string(Read(path).size()) + " bytes, firmware package)\n");
    const Bytes file = Read(path);
    ASSERT_GT(file.size(), 64u);
    EXPECT_EQ(memcmp(file.data(), vexa::kPackageIdentifier, 16), 0);
    const uint16_t headerSize = Le16(file, 17);
    EXPECT_EQ(Le32(file, headerSize - 4u), vexa::packageCrc32(file.data(), headerSize - 4u));
    EXPECT_EQ(std::string((const char*)&file[36], file[35]), "update 4.50");
    EXPECT_EQ(file[36 + file[35]], 1) << "one device record";

    // The record's descriptors are the function's PCI ids.
    hostsim::Function* f = h.host->function(*hostsim::PciLocation::parse(kLocation));
    const hostsim::FunctionDescription& d = f->description();
    const size_t record = 36u + file[35] + 1u;
    const size_t descriptors = record + 11u + 1u + file[record + 8];
    const uint16_t ids[] = {d.vendorId, d.deviceId, d.subsystemVendorId, d.subsystemId};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Le16(file, descriptors + 6u * i + 4u), ids[i]) << i;
    }
    EXPECT_EQ(d.vendorId, 0x1E6C);

    // The flash image after the header holds what the options chose.
    const size_t image = headerSize;
    EXPECT_EQ(file.size() - image, 16u << 20);
    EXPECT_EQ(Le16(file, image + 2 * vexa::kSrEtrackLow) | Le16(file, image + 2 * vexa::kSrEtrackHigh) << 16,
              0x80001234u);
    EXPECT_EQ(Le16(file, image + 2 * vexa::kSrNvmVersion), 0x4050);
    std::vector<uint16_t> sr(vexa::kShadowRamWords);
    memcpy(sr.data(), &file[image], vexa::kShadowRamBytes);
    EXPECT_EQ(sr[vexa::kSrChecksum], vexa::shadowRamChecksum(sr.data(), (uint32_t)sr.size()));
    uint32_t lengthWord = 0;
    uint16_t length = 0;
    ASSERT_TRUE(vexa::findPfaTlv(sr.data(), (uint32_t)sr.size(), vexa::kTlvMinSrev, &lengthWord, &length));
    EXPECT_EQ(sr[lengthWord + 2], 3) << "minimum NVM security revision";
    for (const vexa::ModuleGeometry& m : vexa::kFactoryModules) {
        const vexa::CssLayout css = vexa::cssLayout(2);
        const size_t cssAt = image + m.firstBank + (m.pointerWord == vexa::kModuleNvm ? 0 : m.bankSize - css.size);
        EXPECT_EQ(Le32(file, cssAt + vexa::kCssSecurityRevision), 3u) << m.pointerWord;
    }
    // The CIVD record follows the option-ROM chain on a 512-byte step of the first bank.
    size_t civd = 0;
    for (size_t at = image + 0x420000; at < image + 0x520000; at += 512) {
        if (memcmp(&file[at], "$CIV", 4) == 0) {
            civd = at;
            break;
        }
    }
    ASSERT_NE(civd, 0u) << "CIVD record in the option-ROM bank";
    EXPECT_EQ(Le32(file, civd + 5), 2u << 24 | 0u << 8 | 6u) << "CIVD combo version";
    EXPECT_EQ(Le32(file, image + 0x620000 + 12 + 16), 9u) << "netlist revision";
}

// The CIVD record's offset in a flash image: on a 512-byte step of the option ROM's first bank.
size_t CivdAt(const Bytes& image) {
    for (size_t at = 0x420000; at + 4 <= image.size() && at < 0x520000; at += 512) {
        if (memcmp(&image[at], "$CIV", 4) == 0) {
            return at;
        }
    }
    return 0;
}

// --raw --same-as-factory is exactly what the function's flash chip holds from the factory.
TEST_F(ImageCommand, RawImageIsTheFactoryFlashAndFollowsTheChipSize) {
    hostsim::Function* f = h.host->function(*hostsim::PciLocation::parse(kLocation));
    f->update([](hostsim::FunctionDescription& d) { d.faults["flash_mib"] = 8; });  // before the chip is made
    const std::string raw = File("raw.bin");
    ASSERT_EQ(Run({"image", h.dir, kLocation, "--raw", "--same-as-factory", "-o", raw}), 0) << err;
    const Bytes file = Read(raw);
    ASSERT_EQ(file.size(), 8u << 20);

    f->model();  // makes the chip with its factory image
    hostsim::FlashStore chip(f->folder() + "/memory/flash.bin", 8u << 20);
    ASSERT_EQ(chip.size(), 8u << 20);
    Bytes flash(chip.size());
    ASSERT_TRUE(chip.read(0, flash.data(), chip.size()));
    EXPECT_TRUE(file == flash) << "the raw image differs from the factory flash";

    ASSERT_EQ(Run({"image", h.dir, kLocation, "--raw", "--spi", "--same-as-factory", "-o", raw}), 0) << err;
    const Bytes spi = Read(raw);
    ASSERT_EQ(spi.size(), 4096u + (8u << 20));
    EXPECT_EQ(Bytes(spi.begin(), spi.begin() + 16), Bytes(16, 0));
    EXPECT_EQ(Le32(spi, 16), vexa::kSpiSignature);
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), spi.begin() + 4096));
}

// Without options every module differs from the factory's: the NVM's version and ETrack, the
// Option ROM's combo version (in its CIVD record and the PFA settings) and the netlist's
// revision; an option still sets exactly what it names.
TEST_F(ImageCommand, DefaultImageDiffersFromTheFactoryInEveryModule) {
    hostsim::Function* f = h.host->function(*hostsim::PciLocation::parse(kLocation));
    f->model();
    hostsim::FlashStore chip(f->folder() + "/memory/flash.bin", 16u << 20);
    Bytes factory(chip.size());
    ASSERT_TRUE(chip.read(0, factory.data(), chip.size()));
    const std::string raw = File("raw.bin");
    ASSERT_EQ(Run({"image", h.dir, kLocation, "--raw", "-o", raw}), 0) << err;
    const Bytes image = Read(raw);
    ASSERT_EQ(image.size(), factory.size());
    const auto etrack = [](const Bytes& b) {
        return Le16(b, 2 * vexa::kSrEtrackLow) | (uint32_t)Le16(b, 2 * vexa::kSrEtrackHigh) << 16;
    };
    EXPECT_NE(Le16(image, 2 * vexa::kSrNvmVersion), Le16(factory, 2 * vexa::kSrNvmVersion));
    EXPECT_NE(etrack(image), etrack(factory));
    ASSERT_NE(CivdAt(image), 0u);
    ASSERT_NE(CivdAt(factory), 0u);
    EXPECT_NE(Le32(image, CivdAt(image) + 5), Le32(factory, CivdAt(factory) + 5)) << "CIVD combo version";
    EXPECT_NE(Le32(image, 0x620000 + 12 + 16), Le32(factory, 0x620000 + 12 + 16)) << "netlist revision";
    EXPECT_FALSE(std::equal(image.begin(), image.begin() + vexa::kShadowRamBytes, factory.begin()));

    ASSERT_EQ(Run({"image", h.dir, kLocation, "--raw", "--etrack", "0x80001234", "-o", raw}), 0) << err;
    const Bytes named = Read(raw);
    EXPECT_EQ(etrack(named), 0x80001234u);
    EXPECT_EQ(Le16(named, 2 * vexa::kSrNvmVersion), Le16(image, 2 * vexa::kSrNvmVersion));
}

// The files beside the flash image differ from what the board holds unless asked for the
// factory's: an FLB file's PXE and UEFI images a build past (2.4.17, 1.7.22), the ID EEPROM
// image a revision past (1.4.2.4), a 0x2F PHY's firmware a part past (1.2.3.5).
TEST_F(ImageCommand, FilesBesideTheFlashDifferFromTheFactoryUnlessAsked) {
    const auto image = [&](std::vector<std::string> options) {
        const std::string path = File("beside.bin");
        std::vector<std::string> args = {"image", h.dir, kLocation};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-o", path});
        EXPECT_EQ(Run(args), 0) << err;
        return Read(path);
    };
    vexa::FactoryImageOptions device;
    vexa::FactoryImageOptions pastDevice;
    pastDevice.versions.oromVersion = device.versions.oromVersion + (1u << 8);
    vexa::OptionRomVersions pastRom;
    pastRom.pxe[2] = 17;
    pastRom.uefi[2] = 22;
    EXPECT_EQ(image({"--flb"}), vexa::buildSignedOptionRomFlb(pastDevice, pastRom));
    EXPECT_EQ(image({"--flb", "--same-as-factory"}), vexa::buildSignedOptionRomFlb(device, {}));
    // The NVM image's option ROM carries the same PXE and UEFI images.
    const Bytes nvm = image({"--raw"});
    const Bytes pastChain = vexa::buildFactoryOptionRom(0x1592, pastDevice.versions.oromVersion, pastRom);
    ASSERT_NE(CivdAt(nvm), 0u);
    EXPECT_TRUE(std::search(nvm.begin(), nvm.end(), pastChain.begin(), pastChain.end() - 512) != nvm.end())
        << "the NVM image's option ROM is not the past one";

    const Bytes id = image({"--id-eeprom"});
    EXPECT_EQ(Le32(id, vexa::kIdEepromIdentifierOffset + 8 + 16), 4u);
    EXPECT_EQ(image({"--id-eeprom", "--same-as-factory"}), vexa::buildIdEepromImage(vexa::NetlistIdentity{}));

    ASSERT_EQ(Run({"set", h.dir, kLocation, "fault.netlist_phy_part", "0x2F"}), 0) << err;
    const Bytes firmware = image({"--phy-firmware"});
    ASSERT_GT(firmware.size(), 292u);
    EXPECT_EQ(Bytes(firmware.begin() + 288, firmware.begin() + 292), (Bytes{1, 2, 3, 5}));
    const Bytes factoryFirmware = image({"--phy-firmware", "--same-as-factory"});
    ASSERT_GT(factoryFirmware.size(), 292u);
    EXPECT_EQ(Bytes(factoryFirmware.begin() + 288, factoryFirmware.begin() + 292), (Bytes{1, 2, 3, 4}));
}

// A version word one step on: the minor's low digit carried as a decimal digit, so that the
// word reads as the next version in either form the families print.
TEST(ImageOptions, VersionPastStepsTheMinorAsTwoDigits) {
    const struct {
        uint16_t word, past;
    } cases[] = {
        {0x4028, 0x4029}, {0x4029, 0x4030}, {0x1063, 0x1064}, {0x4099, 0x4100}, {0x40FF, 0x4100}, {0x0000, 0x0001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hostsim::image_options::versionPast(c.word), c.past) << std::hex << c.word;
    }
}

// --flb writes the option-ROM FLB file of the function's device id: the chosen combo and
// component versions, the same bytes the model's FLB builder gives for them.
TEST_F(ImageCommand, FlbFileCarriesTheChosenOptionRomVersions) {
    const std::string path = File("orom.flb");
    ASSERT_EQ(Run({"image", h.dir, kLocation, "--flb", "--orom-version", "1.3.0", "--pxe-version", "2.5.1",
                   "--efi-version", "1.8.0", "-o", path}),
              0)
        << err;
    EXPECT_EQ(out, "wrote " + path + " (" + std::to_string(Read(path).size()) + " bytes, option-ROM FLB file)\n");
    vexa::OptionRomVersions versions;
    const uint8_t pxe[3] = {2, 5, 1}, uefi[3] = {1, 8, 0};
    memcpy(versions.pxe, pxe, 3);
    memcpy(versions.uefi, uefi, 3);
    vexa::FactoryImageOptions device;
    device.versions.oromVersion = 1u << 24 | 3u << 8 | 0u;
    EXPECT_EQ(Read(path), vexa::buildSignedOptionRomFlb(device, versions));
    EXPECT_EQ(memcmp(Read(path).data(), "FLB3", 4), 0);
    EXPECT_EQ(Run({"image", h.dir, kLocation, "--flb", "--pxe-version", "2.256.1", "-o", path}), 1);
    EXPECT_NE(err.find("--pxe-version"), std::string::npos) << err;
}

TEST_F(ImageCommand, WrongRequestsAreRefused) {
    const std::string path = File("x.bin");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"image", h.dir, kLocation, "--bogus", "-o", path}, 2, "unexpected argument \"--bogus\""},
        {{"image", h.dir, kLocation, "--etrack"}, 2, "--etrack needs ID"},
        {{"image", h.dir, kLocation, "--etrack", "1"}, 2, "image needs -o FILE"},
        {{"image", h.dir, kLocation, "--nvm-version", "4.5x", "-o", path}, 1, "--nvm-version takes MAJOR.MINOR"},
        {{"image", h.dir, kLocation, "--etrack", "0x1FFFFFFFF", "-o", path}, 1, "--etrack takes a whole number"},
        {{"image", h.dir, kLocation, "--orom-version", "1.2", "-o", path}, 1, "--orom-version takes"},
        {{"image", h.dir, "0000:01:00.0", "-o", path}, 1, "no function at 0000:01:00.0"},
        {{"image", h.dir, "0000:18:00.0", "-o", path}, 2, "a gigabit function's image needs --eep"},
        {{"image", h.dir, kLocation, "--eep", "-o", path},
         1,
         "--eep is for a gigabit or a 10-gigabit tqa or tqb function"},
        {{"image", h.dir, kLocation, "-o", h.tmp.str() + "/no/such/dir/x.bin"}, 1, "cannot write"},
        {{"image", h.dir}, 2, "hostsim image DIR LOCATION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The PHY's firmware in an NVM image (the PHY's part and the chosen version where the firmware
// looks for it), the firmware and helper files of a PHY of part 0x2F, and an ID EEPROM image.
TEST_F(ImageCommand, PhyAndIdEepromImagesCarryTheChosenVersions) {
    ASSERT_EQ(Run({"set", h.dir, kLocation, "fault.netlist_phy_part", "0x32"}), 0) << err;
    const std::string nvm = File("nvm.bin");
    ASSERT_EQ(Run({"image", h.dir, kLocation, "--raw", "--phy-version", "1281.2.3.65535", "-o", nvm}), 0) << err;
    const Bytes raw = Read(nvm);
    ASSERT_EQ(Le16(raw, 2 * vexa::kSrTopologyImagePointers[0]), vexa::kTopologyImagePointer);
    const size_t at = vexa::pointerBytes(vexa::kTopologyImagePointer);
    EXPECT_EQ(raw[at + 13], 0x32) << "the part code in the high byte of word 6";
    EXPECT_EQ(Le32(raw, at), vexa::kTopologyImageBytes / 2) << "the size in words";
    const uint16_t version[] = {0x0501, 2, 3, 0xFFFF};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Le16(raw, at + 4 + 2 * i), version[i]) << i;
    }
    EXPECT_EQ(raw[at + 12] & 0x04, 0x04) << "versioning type 1";
    // Without the option the image carries no PHY firmware.
    ASSERT_EQ(Run({"image", h.dir, kLocation, "--raw", "-o", nvm}), 0) << err;
    EXPECT_EQ(Le16(Read(nvm), 2 * vexa::kSrTopologyImagePointers[0]), 0);

    const std::string eeprom = File("ideeprom.bin");
    ASSERT_EQ(Run({"image", h.dir, kLocation, "--id-eeprom", "--id-eeprom-version", "1.4.2.9", "-o", eeprom}), 0)
        << err;
    const Bytes id = Read(eeprom);
    ASSERT_EQ(id.size(), 4096u);
    EXPECT_EQ(id[0], 0xFF);
    EXPECT_EQ(id[id.size() - 1], 0xFF);
    // The netlist-style identification: block position 0, so the identifier block 8 bytes in,
    // the revision at its byte 16.
    EXPECT_EQ(Le16(id, vexa::kIdEepromIdentifierOffset + 2) & 0x3FF, 0);
    EXPECT_EQ(Le32(id, vexa::kIdEepromIdentifierOffset + 8 + 16), 9u);

    ASSERT_EQ(Run({"set", h.dir, kLocation, "fault.netlist_phy_part", "0x2F"}), 0) << err;
    const std::string firmware = File("phy.bin");
    ASSERT_EQ(Run({"image", h.dir, kLocation, "--phy-firmware", "--phy-version", "3.1.4.1", "-o", firmware}), 0) << err;
    const Bytes chain = Read(firmware);
    ASSERT_GT(chain.size(), 292u);
    EXPECT_EQ(Le32(chain, 12), 0u) << "one block";
    EXPECT_EQ(Bytes(chain.begin() + 288, chain.begin() + 292), (Bytes{3, 1, 4, 1}));
    const std::string helper = File("helper.bin");
    ASSERT_EQ(Run({"image", h.dir, kLocation, "--phy-helper", "-o", helper}), 0) << err;
    const Bytes code = Read(helper);
    // Two sections: the first chains to the second and does not start the code.
    const uint32_t second = Le32(code, 12);
    ASSERT_EQ(second, 32u + Le32(code, 0));
    EXPECT_EQ(code[10] & 0x40, 0x40);
    EXPECT_EQ(Le32(code, second + 12), 0u);
    EXPECT_EQ(code[second + 10] & 0x40, 0);
    for (const size_t header : {(size_t)0, (size_t)second}) {
        uint16_t sum = 0;
        for (size_t i = 0; i < 16; ++i) {
            sum = (uint16_t)(sum + code[header + i]);
        }
        EXPECT_EQ(Le16(code, header + 16), (uint16_t)~sum) << header;
    }
}

TEST_F(ImageCommand, PhyAndIdEepromRequestsTheFunctionCannotTakeAreRefused) {
    const std::string path = File("x.bin");
    struct Case {
        int64_t phyPart;
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        {0, {"--phy-version", "1.2.3.4"}, "--phy-version needs a function whose external PHY"},
        {0x2F, {"--phy-version", "1.2.3.4"}, "--phy-version needs a function whose external PHY"},
        {0x32, {"--phy-helper"}, "no PHY of part 0x2F"},
        {0x32, {"--phy-firmware"}, "no PHY of part 0x2F"},
        {0x2F, {"--phy-firmware", "--phy-version", "256.1.1.1"}, "parts up to 255"},
        {0x2F, {"--phy-firmware", "--id-eeprom"}, "exclude each other"},
        {0x32, {"--phy-version", "1.2.3"}, "--phy-version takes A.B.C.D"},
        {0x32, {"--id-eeprom-version", "1.2"}, "--id-eeprom-version takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_EQ(Run({"set", h.dir, kLocation, "fault.netlist_phy_part", std::to_string(c.phyPart)}), 0) << err;
        std::vector<std::string> args = {"image", h.dir, kLocation};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-o", path});
        EXPECT_EQ(Run(args), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The function and the arguments the test family's image maker was handed.
std::vector<hostsim::ImageArgument> g_makerArguments;
std::string g_makerFunction;

nlohmann::json ImageTestFunction(const std::string& location, const std::string& family) {
    return {{"location", location}, {"family", family}, {"vendor_id", "0xF1F1"}, {"device_id", "0x0001"}};
}

// The command hands the options, in the order given and with --output read as -o, to the
// maker of the function's family, and answers what the maker answers; a family whose hooks
// give no maker makes no images.
TEST(ImageCommandMakers, TheFunctionsFamilyMakerTakesTheRequest) {
    hostsim::FamilyHooks hooks;
    hooks.makeImage = [](hostsim::Function& function, const std::vector<hostsim::ImageArgument>& arguments,
                         std::ostream& out, std::ostream&) {
        g_makerFunction = function.description().location.text();
        g_makerArguments = arguments;
        out << "made\n";
        return 7;
    };
    hostsim::registerFamilyHooks("imagetest", hooks);
    hostsim::registerFamilyHooks("noimagetest", hostsim::FamilyHooks{});
    nlohmann::json description = hostsim::Host::preset("empty");
    description["functions"] = {ImageTestFunction("0000:07:00.0", "imagetest"),
                                ImageTestFunction("0000:08:00.0", "noimagetest")};
    simtest::TempHost h(description);

    std::ostringstream out, err;
    EXPECT_EQ(
        hostsim::hostsimMain(
            {"image", h.dir, "0000:07:00.0", "--etrack", "5", "--output", "f.bin", "--raw", "--etrack", "6"}, out, err),
        7)
        << err.str();
    EXPECT_EQ(out.str(), "made\n");
    EXPECT_EQ(g_makerFunction, "0000:07:00.0");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"--etrack", "5"}, {"-o", "f.bin"}, {"--raw", ""}, {"--etrack", "6"}};
    ASSERT_EQ(g_makerArguments.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_makerArguments[i].name, expected[i].first) << i;
        EXPECT_EQ(g_makerArguments[i].value, expected[i].second) << i;
    }

    std::ostringstream out2, err2;
    EXPECT_EQ(hostsim::hostsimMain({"image", h.dir, "0000:08:00.0", "-o", "f.bin"}, out2, err2), 1);
    EXPECT_NE(err2.str().find("0000:08:00.0 is not a 100-gigabit function, nor of a family that makes its own images"),
              std::string::npos)
        << err2.str();
    hostsim::registerFamilyHooks("imagetest", hostsim::FamilyHooks{});
}

}  // namespace
