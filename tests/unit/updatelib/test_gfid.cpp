// GFID sections: their text, reading one from an image or a device (the shadow RAM, or the
// NVM module's copy of it), the adapter-image match rules, the configuration check of an NVM
// image and the match of a configured image with the device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapters/vem_kfo.h"
#include "config/vem_config.h"
#include "model/vexa/vexa_netlist_image.h"
#include "modules/vem_gfid.h"
#include "test_netlist_flash_fixture.h"

namespace {

using namespace netlisttest;

std::array<uint16_t, VEM_GFID_WORDS> Id(uint16_t first, uint16_t fill = 0) {
    std::array<uint16_t, VEM_GFID_WORDS> id{};
    id.fill(fill);
    id[0] = first;
    return id;
}

VEM_GFID Gfid(const std::array<uint16_t, VEM_GFID_WORDS>& current, const std::array<uint16_t, VEM_GFID_WORDS>& original,
              uint16_t length = 36) {
    VEM_GFID g = {};
    g.Length = length;
    memcpy(g.Current, current.data(), sizeof(g.Current));
    memcpy(g.Original, original.data(), sizeof(g.Original));
    return g;
}

// A word image holding a section at word 4.
std::vector<uint8_t> SectionImage(uint16_t length, uint32_t words = 4 + 37) {
    std::vector<uint8_t> bytes(2 * words, 0);
    auto put = [&](uint32_t w, uint16_t v) {
        if (2 * w + 1 < bytes.size()) {
            bytes[2 * w] = (uint8_t)v;
            bytes[2 * w + 1] = (uint8_t)(v >> 8);
        }
    };
    put(4, length);
    for (uint32_t i = 0; i < 18; i++) {
        put(5 + i, (uint16_t)(0x1000 + i));
        put(23 + i, (uint16_t)(0x2000 + i));
    }
    return bytes;
}
VEM_IMAGE_HANDLE FlatImage(std::vector<uint8_t>& bytes) {
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    image.Buffer = image.Payload = bytes.data();
    image.BufferSize = image.PayloadSize = (uint32_t)bytes.size();
    return image;
}

TEST(Gfid, TextUpToTheLastWordThatIsNotZero) {
    char text[VEM_GFID_TEXT_SIZE];
    EXPECT_STREQ(_VemGfidToString(Id(0x1234).data(), text), "1234");
    EXPECT_STREQ(_VemGfidToString(Id(0).data(), text), "");
    auto middle = Id(0x00AB);
    middle[2] = 0x0C00;  // zero words inside the identifier are printed
    EXPECT_STREQ(_VemGfidToString(middle.data(), text), "00AB00000C00");
    const std::string full = _VemGfidToString(Id(0xFFFF, 0xBEEF).data(), text);
    EXPECT_EQ(full.size(), 72u);
    EXPECT_EQ(full.substr(0, 8), "FFFFBEEF");
    char untouched[8] = "keep";
    EXPECT_EQ(_VemGfidToString(nullptr, untouched), untouched);
    EXPECT_STREQ(untouched, "keep");
}

TEST(Gfid, SectionFromAnImageByItsLengthWord) {
    VEM_DEVICE device = {};
    struct Case {
        uint16_t Length;
        VEM_STATUS Status;
        uint16_t Original0;
    };
    // 36 holds both identifiers; a shorter one copies the current; 0 and 37 are malformed.
    for (const Case& c :
         {Case{36, 0, 0x2000}, Case{35, 0, 0x1000}, Case{1, 0, 0x1000}, Case{37, 8, 0}, Case{0, 8, 0}}) {
        std::vector<uint8_t> bytes = SectionImage(c.Length);
        VEM_IMAGE_HANDLE image = FlatImage(bytes);
        VEM_GFID gfid = {};
        EXPECT_EQ(_VemReadGfid(&device, &image, 4, &gfid), c.Status) << c.Length;
        if (c.Status == 0) {
            EXPECT_EQ(gfid.Length, c.Length);
            EXPECT_EQ(gfid.Current[17], 0x1011);
            EXPECT_EQ(gfid.Original[0], c.Original0);
        }
    }
    // A section that runs past the image is refused by the accessor.
    std::vector<uint8_t> cut = SectionImage(36, 4 + 30);
    VEM_IMAGE_HANDLE image = FlatImage(cut);
    VEM_GFID gfid = {};
    EXPECT_EQ(_VemReadGfid(&device, &image, 4, &gfid), VEM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(_VemReadGfid(nullptr, &image, 4, &gfid), 101u);
    EXPECT_EQ(_VemReadGfid(&device, &image, 4, nullptr), 101u);
}

TEST(Gfid, Validity) {
    struct Case {
        const char* Name;
        VEM_GFID Gfid;
        bool Valid;
    };
    const Case cases[] = {
        {"length 1", Gfid(Id(1), Id(1), 1), true},
        {"length 36", Gfid(Id(1), Id(1), 36), true},
        {"an all-zero current identifier", Gfid(Id(0), Id(1), 36), false},
        {"length 0", Gfid(Id(1), Id(1), 0), false},
        {"length 37", Gfid(Id(1), Id(1), 37), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_VemIsGfidValid(&c.Gfid), c.Valid) << c.Name;
    }
    EXPECT_FALSE(_VemIsGfidValid(nullptr));
}

TEST(Gfid, AdapterAndImageMatchRules) {
    const auto O = Id(0x0A), C1 = Id(0xC1), C2 = Id(0xC2), X = Id(0x99);
    struct Case {
        const char* Name;
        VEM_GFID Adapter, Image;
        bool Downgrade, Exact, Match;
    };
    const Case cases[] = {
        {"originals differ", Gfid(O, O), Gfid(O, X), true, false, false},
        {"same current", Gfid(C1, O), Gfid(C1, O), false, true, true},
        {"GFID EXACT and another current", Gfid(O, O), Gfid(C2, O), true, true, false},
        {"adapter on its original configuration", Gfid(O, O), Gfid(C2, O), false, false, true},
        {"image on its original configuration, no downgrade", Gfid(C1, O), Gfid(O, O), false, false, false},
        {"image on its original configuration, downgrade", Gfid(C1, O), Gfid(O, O), true, false, true},
        {"both changed differently", Gfid(C1, O), Gfid(C2, O), true, false, false},
        {"lengths are not compared", Gfid(C1, O, 36), Gfid(C1, O, 20), false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_VemDoGfidsMatch(&c.Adapter, &c.Image, c.Downgrade, c.Exact), c.Match) << c.Name;
    }
}

// The device side on the simulated flash: the factory section through shadow-RAM word 3.
class GfidDevice : public NetlistFlashTest {
protected:
    void SetUp() override {
        NetlistFlashTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Open());
        factory_ = hostsim::vexa::factoryGfid();
    }
    VEM_GFID ReadDevice(VEM_STATUS expected = 0) {
        uint16_t words[VEM_GFID_RECORD_WORDS] = {};
        EXPECT_EQ(_VemDoubleBankDeviceReadGfid(device(), nullptr, words), expected);
        VEM_GFID g = {};
        _VemGfidFromWords(words, &g);
        return g;
    }
    // The section word of the shadow RAM (bank 0) only, not of the NVM module's copy.
    void SetShadowRamSectionWord(uint32_t index, uint16_t value) {
        SetShadowRamWord(hostsim::vexa::kGfidSectionWord + index, value);
    }
    std::unique_ptr<VEM_CONFIG_DEVICE> Section() {
        auto s = std::make_unique<VEM_CONFIG_DEVICE>();
        return s;
    }
    void SetGfid(VEM_CONFIG_GFID& gfid, const uint16_t* words) {
        gfid.Given = 1;
        memcpy(gfid.Groups, words, sizeof(gfid.Groups));
    }
    hostsim::vexa::GfidSection factory_;
};

TEST_F(GfidDevice, ShadowRamOrTheNvmModuleCopy) {
    VEM_GFID g = ReadDevice();
    EXPECT_EQ(g.Length, 36);
    EXPECT_EQ(0, memcmp(g.Current, factory_.current.data(), sizeof(g.Current)));
    EXPECT_EQ(0, memcmp(g.Original, factory_.original.data(), sizeof(g.Original)));

    // A change in the shadow RAM alone: the normal path sees it, the NVM copy does not.
    SetShadowRamSectionWord(1, 0x7777);
    EXPECT_EQ(ReadDevice().Current[0], 0x7777);
    for (int way = 0; way < 2; way++) {
        device()->State = way == 0 ? VEM_STATE_RECOVERY_MODE : 0;
        device()->EepromModule.PendingUpdate = way == 1 ? 1 : 0;
        EXPECT_EQ(ReadDevice().Current[0], factory_.current[0]) << way;
    }
    device()->State = 0;
    device()->EepromModule.PendingUpdate = 0;
    // A shorter section copies its current identifier; a malformed one is refused.
    SetShadowRamSectionWord(0, 20);
    g = ReadDevice();
    EXPECT_EQ(g.Length, 20);
    EXPECT_EQ(0, memcmp(g.Original, g.Current, sizeof(g.Current)));
    SetShadowRamSectionWord(0, 37);
    ReadDevice(8);
}

TEST_F(GfidDevice, ImageSectionThroughItsShadowRam) {
    std::vector<uint8_t> image = adapter().flash;  // a whole flash image: the shadow RAM first
    VEM_IMAGE_HANDLE handle = FlatImage(image);
    handle.ImageType = VEM_IMAGE_SR_BANKS;
    uint16_t words[VEM_GFID_RECORD_WORDS] = {};
    ASSERT_EQ(_VemDoubleBankDeviceReadGfid(device(), &handle, words), 0u);
    EXPECT_EQ(words[0], 36);
    EXPECT_EQ(words[1], factory_.current[0]);
    // An image of the NVM module alone: the shadow-RAM copy behind its CSS header.
    const uint32_t nvm = 0x20000;
    std::vector<uint8_t> module(adapter().flash.begin() + nvm, adapter().flash.begin() + nvm + 0x20000);
    VEM_IMAGE_HANDLE moduleHandle = FlatImage(module);
    moduleHandle.ImageType = VEM_IMAGE_SR_MODULE;
    memset(words, 0, sizeof(words));
    ASSERT_EQ(_VemDoubleBankDeviceReadGfid(device(), &moduleHandle, words), 0u);
    EXPECT_EQ(words[1 + 18], factory_.original[0]);
}

// The configuration's CURRENT GFID and ORIGINAL GFID against the image's section.
TEST_F(GfidDevice, ConfigurationCheckOfAnNvmImage) {
    std::vector<uint8_t> image = adapter().flash;
    VEM_IMAGE_HANDLE handle = FlatImage(image);
    handle.ImageType = VEM_IMAGE_SR_BANKS;
    const uint16_t* c = factory_.current.data();
    const auto other = Id(0x1234);
    struct Case {
        const char* Name;
        const uint16_t* Current;
        const uint16_t* Original;
        VEM_STATUS Status;
    };
    const Case cases[] = {
        {"only ORIGINAL GFID, the image's", nullptr, c, 0},
        {"only CURRENT GFID, the image's", c, nullptr, 0},
        {"both, the image's", c, c, 0},
        {"only ORIGINAL GFID, another", nullptr, other.data(), 2},
        {"another CURRENT GFID", other.data(), c, 2},
    };
    for (const Case& k : cases) {
        auto section = Section();
        if (k.Current != nullptr) {
            SetGfid(section->CurrentGfid, k.Current);
        }
        if (k.Original != nullptr) {
            SetGfid(section->OriginalGfid, k.Original);
        }
        Log();
        EXPECT_EQ(_VemCompareGfid(device(), section.get(), &handle), k.Status) << k.Name;
        if (k.Status == 2) {
            const std::string log = Log();
            EXPECT_NE(log.find("Config file GFID doesn't match NVM image version [config: Current: 0x"),
                      std::string::npos)
                << k.Name;
            EXPECT_NE(log.find("]\n" + std::string(58, ' ') + "[image:  Current: 0xA100A101"), std::string::npos)
                << log;
        }
    }
}

TEST_F(GfidDevice, ConfiguredImageMatchesTheDevice) {
    const uint16_t* c = factory_.current.data();
    const auto other = Id(0x1234);
    const std::string factoryImage = WriteFile("nvm.bin", adapter().flash);
    auto section = Section();
    // Only ORIGINAL GFID: both identifiers of the image are taken as that value.
    SetGfid(section->OriginalGfid, c);
    EXPECT_EQ(_VemDoubleBankDeviceDoesGfidMatch(device(), section.get()), 1u);
    SetGfid(section->OriginalGfid, other.data());
    EXPECT_EQ(_VemDoubleBankDeviceDoesGfidMatch(device(), section.get()), 0u);
    // Another current on the same original: the device still has its original configuration;
    // with GFID EXACT that is not enough.
    SetGfid(section->OriginalGfid, c);
    SetGfid(section->CurrentGfid, other.data());
    EXPECT_EQ(_VemDoubleBankDeviceDoesGfidMatch(device(), section.get()), 1u);
    section->GfidExact = 1;
    EXPECT_EQ(_VemDoubleBankDeviceDoesGfidMatch(device(), section.get()), 0u);
    // A device without a valid GFID matches any image.
    for (uint32_t i = 1; i <= 18; i++) {
        SetShadowRamSectionWord(i, 0);
    }
    EXPECT_EQ(_VemDoubleBankDeviceDoesGfidMatch(device(), section.get()), 1u);

    // Without GFIDs in the configuration the NVM image is read: an image whose section is
    // valid goes on to the device (whose invalid GFID matches); one whose section is not valid
    // never matches. One that cannot be loaded has no GFID to compare: it matches, so that the
    // image check after the matching refuses it with its reason (the device stays in the run).
    auto bare = Section();
    snprintf(bare->NvmImage, sizeof(bare->NvmImage), "%s", factoryImage.c_str());
    EXPECT_EQ(_VemDoubleBankDeviceDoesGfidMatch(device(), bare.get()), 1u);
    snprintf(bare->NvmImage, sizeof(bare->NvmImage), "%s", WriteFile("zeroed.bin", adapter().flash).c_str());
    EXPECT_EQ(_VemDoubleBankDeviceDoesGfidMatch(device(), bare.get()), 0u);
    snprintf(bare->NvmImage, sizeof(bare->NvmImage), "%s/missing.bin", tmp_.str().c_str());
    EXPECT_EQ(_VemDoubleBankDeviceDoesGfidMatch(device(), bare.get()), 1u);
    snprintf(bare->NvmImage, sizeof(bare->NvmImage), "%s", WriteFile("short.bin", std::vector<uint8_t>(19, 0)).c_str());
    EXPECT_EQ(_VemDoubleBankDeviceDoesGfidMatch(device(), bare.get()), 1u);
}

}  // namespace
