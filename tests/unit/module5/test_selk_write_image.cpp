// The 40-gigabit shared flash image write on the simulated adapter, in both modes: a newer
// structured image is written module by module, each staged in its free area, with the
// device's MAC addresses, PF allocations and OEM field, feature configuration and protected
// blocks kept and everything else taken from the image; each of the flags 0x2, 0x4, 0x8 and
// 0x80000000 leaves its item to the image; the EMP restarts after module 21.
#include <array>
#include <set>
#include <ostream>
#include <vector>

#include "test_selk_write_fixture.h"

namespace selktest {
namespace {

namespace sk = hostsim::selk;

constexpr uint16_t kQsfpDevice = 0x1583;  // carries the adaptive-NVM modules and features
constexpr std::array<uint8_t, 6> kImageMac = {0x02, 0x00, 0x00, 0x99, 0x00, 0x00};
constexpr uint32_t kNewerEtrack = 0x8000A000;
// Words of the factory shadow RAM the tests change in the image.
constexpr uint32_t kOemWord = sk::kFactoryPfArea + sk::kPfAreaOem;
constexpr uint32_t kPfAllocationWord = sk::kFactoryPfArea + sk::kPfAreaAllocationDistance + 0x20 + 1;
constexpr uint32_t kFeatureValueWord = sk::kFactoryFeatureConfig + 2;  // record 0 (id 1): its value
constexpr uint32_t kProtectedWord = sk::kFactoryProtectedBlocks + 1;
constexpr uint32_t kLanMacWord = sk::kFactoryPfArea + 0x80;  // PF 0's LAN address, word 0

uint16_t ImageWord(const std::vector<uint8_t>& image, uint32_t word) {
    return (uint16_t)(image[2 * word] | image[2 * word + 1] << 8);
}
void SetImageWord(std::vector<uint8_t>& image, uint32_t word, uint16_t value) {
    image[2 * word] = (uint8_t)value;
    image[2 * word + 1] = (uint8_t)(value >> 8);
}

uint8_t g_lastProgress = 0;
uint32_t g_progressCalls = 0;
bool g_progressOrdered = true;
void Progress(uint8_t percent) {
    g_progressOrdered = g_progressOrdered && percent >= g_lastProgress;
    g_lastProgress = percent;
    ++g_progressCalls;
}

class SelkWriteImage : public SelkWriteHost, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SelkWriteHost::SetUp();
        g_lastProgress = 0;
        g_progressCalls = 0;
        g_progressOrdered = true;
    }

    // A newer image of the device's own layout with another MAC, and the device's settings
    // changed in it so that a write shows which side each one comes from.
    std::vector<uint8_t> NewerImage() {
        sk::FactorySpec spec = Engine().deviceSpec();
        spec.mac = kImageMac;
        spec.etrack = kNewerEtrack;
        std::vector<uint8_t> image = sk::buildFactoryImage(spec);
        SetImageWord(image, kOemWord, 0x0002);
        SetImageWord(image, kPfAllocationWord, 0x0203);
        SetImageWord(image, kFeatureValueWord, 0x0009);
        SetImageWord(image, kProtectedWord, 0x7777);
        return image;
    }
    std::vector<uint8_t> ImageModule(std::vector<uint8_t>& image, uint32_t module) {
        uint8_t* data = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(KorGetModuleFromComboImage(handle_, module, image.data(), (uint32_t)image.size(), &data, &length),
                  KOR_SUCCESS)
            << "module " << module;
        return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + length);
    }
    std::vector<uint8_t> DeviceModule(uint32_t module) {
        uint32_t size = 0;
        EXPECT_EQ(KorGetFlashModuleSize(handle_, module, &size), KOR_SUCCESS);
        std::vector<uint8_t> bytes(size);
        EXPECT_EQ(KorReadFlashModule(handle_, module, 0, bytes.data(), size), KOR_SUCCESS) << "module " << module;
        return bytes;
    }
};

TEST_P(SelkWriteImage, NewerImageKeepsTheDevicesSettings) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(GetParam(), {}, kQsfpDevice));
    std::vector<uint8_t> image = NewerImage();
    // A byte of three modules' bodies differs from the device's, so that each write shows.
    const uint32_t modules[] = {3, 12, 21};
    for (uint32_t module : modules) {
        uint8_t* data = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(KorGetModuleFromComboImage(handle_, module, image.data(), (uint32_t)image.size(), &data, &length),
                  KOR_SUCCESS);
        data[0x800] ^= 0xA5;
    }
    const uint16_t deviceMac = ViewWord(kLanMacWord);
    const uint16_t deviceOem = ViewWord(kOemWord);
    const uint16_t devicePf = ViewWord(kPfAllocationWord);
    const uint16_t deviceFeature = ViewWord(kFeatureValueWord);
    const uint16_t deviceProtected = ViewWord(kProtectedWord);
    const uint16_t home3 = ViewWord(0x09);
    const uint32_t resets = Model().ram().state().resetCount;

    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0, Progress), KOR_SUCCESS);

    uint32_t etrack = 0;
    ASSERT_EQ(KorReadETrackId(handle_, &etrack), KOR_SUCCESS);
    EXPECT_EQ(etrack, kNewerEtrack);
    EXPECT_EQ(ViewWord(kLanMacWord), deviceMac) << "MAC taken from the image";
    EXPECT_EQ(ViewWord(kOemWord), deviceOem) << "OEM field taken from the image";
    EXPECT_EQ(ViewWord(kPfAllocationWord), devicePf) << "PF allocations taken from the image";
    EXPECT_EQ(ViewWord(kFeatureValueWord), deviceFeature) << "feature configuration taken from the image";
    EXPECT_EQ(ViewWord(kProtectedWord), deviceProtected) << "protected block taken from the image";
    for (uint32_t module : modules) {
        EXPECT_EQ(DeviceModule(module), ImageModule(image, module)) << "module " << module;
    }
    EXPECT_NE(ViewWord(0x09), home3) << "module 3 was not staged in its free area";
    EXPECT_GT(Model().ram().state().resetCount, resets) << "the EMP did not restart";
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
    EXPECT_EQ(g_lastProgress, 100);
    EXPECT_TRUE(g_progressOrdered);
    EXPECT_EQ(context_->UpdateFlowCount, 0);
    EXPECT_EQ(context_->TransitionPending, 0);
}

// The firmware moves a module by swapping its pointer with its free area's, so after modules
// 11 and 12 were written their pointers and those of free areas 31 and 32 differ from the
// factory's; a shadow-RAM image written afterwards keeps the device's pointers, or module 11
// would point at the free area the next module write erases.
TEST_P(SelkWriteImage, AShadowRamImageKeepsThePointersOfModulesTheFirmwareMoved) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(GetParam(), {}, kQsfpDevice));
    std::vector<uint8_t> image = NewerImage();
    const uint16_t moved[] = {0x3D, 0x46, 0x4D, 0x44};
    std::vector<uint16_t> factory;
    for (uint16_t word : moved) {
        factory.push_back(ViewWord(word));
    }
    for (uint32_t module : {11u, 12u}) {
        const std::vector<uint8_t> bytes = ImageModule(image, module);
        ASSERT_EQ(KorUpdateFlashModule(handle_, module, bytes.data(), (uint32_t)bytes.size()), KOR_SUCCESS);
    }
    std::vector<uint16_t> device;
    for (size_t i = 0; i < std::size(moved); ++i) {
        device.push_back(ViewWord(moved[i]));
        ASSERT_NE(device[i], factory[i]) << "word " << moved[i] << " did not move";
    }

    std::vector<uint16_t> words(sk::kShadowRamWords);
    memcpy(words.data(), image.data(), sk::kShadowRamBytes);
    ASSERT_EQ(KorWriteEepromImage(handle_, words.data(), (uint32_t)words.size(), 1, nullptr), KOR_SUCCESS);
    for (size_t i = 0; i < std::size(moved); ++i) {
        EXPECT_EQ(ViewWord(moved[i]), device[i]) << "word " << moved[i] << " taken from the image";
    }
    EXPECT_EQ(ViewWord(sk::kWordEtrackLow), (uint16_t)kNewerEtrack) << "the image's own words were written";
    EXPECT_EQ(DeviceModule(11), ImageModule(image, 11));
}

struct FlagCase {
    const char* name;
    uint32_t flags;
    uint32_t word;   // the word the flag leaves to the image (0: none)
    bool optionRom;  // 0x4: the option ROM keeps the device's bytes
};
// Test names print the case's name, not its bytes.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

const FlagCase kFlagCases[] = {
    {"MacsFromTheImage", 0x2, kLanMacWord, false},
    {"FeatureConfigurationFromTheImage", 0x8, kFeatureValueWord, false},
    {"PfAllocationsAndOemFieldFromTheImage", 0x80000000, kPfAllocationWord, false},
    {"OptionRomLeftAlone", 0x4, 0, true},
};

class SelkWriteImageFlagCase : public SelkWriteHost, public ::testing::WithParamInterface<std::tuple<bool, FlagCase>> {
protected:
    std::vector<uint8_t> DeviceModule(uint32_t module) {
        uint32_t size = 0;
        EXPECT_EQ(KorGetFlashModuleSize(handle_, module, &size), KOR_SUCCESS);
        std::vector<uint8_t> bytes(size);
        EXPECT_EQ(KorReadFlashModule(handle_, module, 0, bytes.data(), size), KOR_SUCCESS) << "module " << module;
        return bytes;
    }
};

TEST_P(SelkWriteImageFlagCase, LeavesItsItemToTheImage) {
    const auto& [toolDriver, c] = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(toolDriver, {}, kQsfpDevice));
    sk::FactorySpec spec = Engine().deviceSpec();
    spec.mac = kImageMac;
    spec.etrack = kNewerEtrack;
    std::vector<uint8_t> image = sk::buildFactoryImage(spec);
    SetImageWord(image, kOemWord, 0x0002);
    SetImageWord(image, kPfAllocationWord, 0x0203);
    SetImageWord(image, kFeatureValueWord, 0x0009);
    uint8_t* rom = nullptr;
    uint32_t romLength = 0;
    ASSERT_EQ(KorGetModuleFromComboImage(handle_, 7, image.data(), (uint32_t)image.size(), &rom, &romLength),
              KOR_SUCCESS);
    rom[0x400] ^= 0x3C;
    const std::vector<uint8_t> imageRom(rom, rom + romLength);
    const std::vector<uint8_t> deviceRom = DeviceModule(7);
    const uint16_t deviceOem = ViewWord(kOemWord);
    const uint16_t deviceMac = ViewWord(kLanMacWord);
    const uint16_t deviceFeature = ViewWord(kFeatureValueWord);
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), c.flags, nullptr), KOR_SUCCESS);
    if (c.word != 0) {
        EXPECT_EQ(ViewWord(c.word), ImageWord(image, c.word));
    }
    // What the flag does not name stays the device's.
    EXPECT_EQ(ViewWord(kOemWord), c.flags == 0x80000000 ? ImageWord(image, kOemWord) : deviceOem);
    EXPECT_EQ(ViewWord(kLanMacWord), c.flags == 0x2 ? ImageWord(image, kLanMacWord) : deviceMac);
    EXPECT_EQ(ViewWord(kFeatureValueWord), c.flags == 0x8 ? ImageWord(image, kFeatureValueWord) : deviceFeature);
    EXPECT_EQ(DeviceModule(7), c.optionRom ? deviceRom : imageRom);
}

INSTANTIATE_TEST_SUITE_P(Modes, SelkWriteImage, ::testing::Bool(), WriteModeName);
INSTANTIATE_TEST_SUITE_P(Cases, SelkWriteImageFlagCase,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kFlagCases)), [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "ToolDriver_" : "BaseDriver_") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace selktest
