// The flat layout of the 40-gigabit family (MAC type 0x50003) on the simulated adapter: the
// flat write (option ROM and flat NVM module written in place, the preservation selector
// chosen from the flags keeps the running PFA whole, only its MAC and immediate-field TLVs, or
// nothing), and the transition to the structured layout through the transition firmware.
#include <ostream>
#include <vector>

#include "test_selk_write_fixture.h"

namespace selktest {
namespace {

namespace sk = hostsim::selk;

constexpr uint16_t kFlatDevice = 0x37D0;
constexpr uint32_t kNewEtrack = 0x8000C000;
constexpr std::array<uint8_t, 6> kImageMac = {0x02, 0x00, 0x00, 0x77, 0x00, 0x00};

uint16_t Word(const std::vector<uint8_t>& image, uint32_t word) {
    return (uint16_t)(image[2 * word] | image[2 * word + 1] << 8);
}
void PutWord(std::vector<uint8_t>& image, uint32_t word, uint16_t value) {
    image[2 * word] = (uint8_t)value;
    image[2 * word + 1] = (uint8_t)(value >> 8);
}

// The data word `index` of a PFA TLV in a flat image (0xFFFFFFFF when absent).
uint32_t ImageTlvWord(const std::vector<uint8_t>& image, uint16_t type, uint32_t index) {
    const uint32_t pfa = Word(image, sk::kWordPfaFlat);
    const uint32_t end = pfa + Word(image, pfa);
    for (uint32_t at = pfa + 1; at + 1 < end && Word(image, at) != sk::kTlvEnd; at += 2 + Word(image, at + 1)) {
        if (Word(image, at) == type) {
            return Word(image, at + 2 + index);
        }
    }
    return 0xFFFFFFFF;
}

class SelkWriteFlat : public SelkWriteHost {
protected:
    std::vector<uint8_t> Image(bool flat) {
        sk::FactorySpec spec = Engine().deviceSpec();
        spec.flat = flat;
        spec.mac = kImageMac;
        spec.etrack = kNewEtrack;
        if (!flat) {
            spec.structureVersion = 0x1004;
        }
        return sk::buildFactoryImage(spec);
    }
    uint32_t Etrack() {
        uint32_t etrack = 0;
        EXPECT_EQ(KorReadETrackId(handle_, &etrack), KOR_SUCCESS);
        return etrack;
    }
    // The data word `index` of a PFA TLV in the firmware's view (0xFFFFFFFF when absent).
    uint32_t PfaTlvWord(uint16_t type, uint32_t index) {
        const uint32_t pfa = ViewWord(sk::kWordPfaFlat);
        const uint32_t end = pfa + ViewWord(pfa);
        for (uint32_t at = pfa + 1; at + 1 < end && ViewWord(at) != sk::kTlvEnd; at += 2 + ViewWord(at + 1)) {
            if (ViewWord(at) == type) {
                return ViewWord(at + 2 + index);
            }
        }
        return 0xFFFFFFFF;
    }
};

struct SelectorCase {
    const char* name;
    uint32_t flags;
    bool macsKept;
    bool featuresKept;
};
// Test names print the case's name, not its bytes.
void PrintTo(const SelectorCase& c, std::ostream* os) { *os << c.name; }

class SelkWriteFlatSelector : public SelkWriteFlat,
                              public ::testing::WithParamInterface<std::tuple<bool, SelectorCase>> {};

TEST_P(SelkWriteFlatSelector, FlatWriteKeepsWhatTheFlagsLeaveToTheDevice) {
    const auto& [toolDriver, c] = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(toolDriver, {{"nvm_layout", 1}}, kFlatDevice));
    ASSERT_TRUE(Engine().flat());
    std::vector<uint8_t> image = Image(true);
    const uint32_t deviceMac = PfaTlvWord(sk::kTlvPfMacs, 0);
    const uint32_t deviceFeature = PfaTlvWord(sk::kTlvFeatureConfig, 1);
    // The image's feature value differs from the device's.
    const uint32_t pfa = Word(image, sk::kWordPfaFlat);
    for (uint32_t at = pfa + 1; Word(image, at) != sk::kTlvEnd; at += 2 + Word(image, at + 1)) {
        if (Word(image, at) == sk::kTlvFeatureConfig) {
            PutWord(image, at + 3, (uint16_t)(deviceFeature ^ 0x00F0));
        }
    }
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), c.flags, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Etrack(), kNewEtrack);
    EXPECT_TRUE(Engine().flat());
    EXPECT_EQ(PfaTlvWord(sk::kTlvPfMacs, 0) == deviceMac, c.macsKept);
    EXPECT_EQ(PfaTlvWord(sk::kTlvFeatureConfig, 1) == deviceFeature, c.featuresKept);
}

const SelectorCase kSelectorCases[] = {
    {"FullPreservation", 0, true, true},
    {"PartialWithoutFeatures", 0x8, true, false},
    {"PartialWithoutPfAllocations", 0x80000000, true, false},
    {"NothingKept", 0x8000000A, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SelkWriteFlatSelector,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kSelectorCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "ToolDriver_" : "BaseDriver_") +
                                    std::get<1>(info.param).name;
                         });

// The flat NVM module has no minimal revision words: with opt-in its running revision is the
// reference (a lower one is refused, not every image). Its basic banks are the firmware's
// shadow RAM, which it commits with a checksum of its own (a word the update changed in the
// image does not leave a stale one), and the module's verification takes the device's banks
// as they stand (the shadow RAM is verified word by word) and compares the rest.
TEST_F(SelkWriteFlat, TheFlatModuleAgainstItsRunningRevisionAndWithTheFirmwaresBanks) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {{"nvm_layout", 1}}, kFlatDevice));
    ASSERT_TRUE(KorIsOptInSupported(handle_));
    std::vector<uint8_t> image = Image(true);
    uint8_t* module = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(KorGetModuleFromComboImage(handle_, 14, image.data(), (uint32_t)image.size(), &module, &length),
              KOR_SUCCESS);
    uint8_t* revision = module + length - sk::kSignedHeaderSize + KOR_SELK_HDR_SREV;
    ASSERT_EQ(revision[0], 1) << "the factory modules carry revision 1";
    revision[0] = 0;
    EXPECT_EQ(KorValidateModuleForUpdate(handle_, 14, KOR_SELK_VALIDATE_SREV, module, length),
              KOR_LOWER_SECURITY_REVISION);
    revision[0] = 1;
    EXPECT_EQ(KorValidateModuleForUpdate(handle_, 14, KOR_SELK_VALIDATE_SREV, module, length), KOR_SUCCESS);

    const uint32_t changed = 0x34;  // a word of the first bank, its checksum left as it was
    PutWord(image, changed, (uint16_t)(Word(image, changed) ^ 0x5A5A));
    // Nothing kept of the running PFA (the image's MACs differ), so the firmware takes the
    // image's bank as it is; the caller's image is left as it was.
    const std::vector<uint8_t> given = image;
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0x8000000A, nullptr),
              KOR_SUCCESS);
    EXPECT_TRUE(image == given);
    EXPECT_EQ(ViewWord(changed), Word(image, changed));
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
    PutWord(image, sk::kWordChecksum, (uint16_t)~Word(image, sk::kWordChecksum));  // stale again
    uint32_t failing = 0;
    uint32_t detail = 0;
    EXPECT_EQ(KorVerifyNvm(handle_, image.data(), (uint32_t)image.size(), &failing, &detail, nullptr), KOR_SUCCESS)
        << "module " << failing << " at 0x" << std::hex << detail;
    image[0x20000] ^= 0x01;  // a byte of the module outside the banks still counts
    EXPECT_NE(KorVerifyNvm(handle_, image.data(), (uint32_t)image.size(), &failing, &detail, nullptr), KOR_SUCCESS);
}

// Flat to structured: the transition firmware rearranges the flash, the device's MACs go into
// the structured image, and the structured write finishes it. Without a transition firmware
// nothing is written.
TEST_F(SelkWriteFlat, TransitionToStructured) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {{"nvm_layout", 1}}, kFlatDevice));
    const uint32_t deviceMac = PfaTlvWord(sk::kTlvPfMacs, 0);
    std::vector<uint8_t> image = Image(false);
    const uint32_t steps = Engine().flashSteps();
    EXPECT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0, nullptr),
              KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(Engine().flashSteps(), steps);
    EXPECT_TRUE(Engine().flat());

    SetFault("tfw_running", 1);
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0, nullptr), KOR_SUCCESS);
    EXPECT_FALSE(Engine().flat());
    EXPECT_EQ(Etrack(), kNewEtrack);
    EXPECT_EQ(ViewWord(sk::kFactoryPfArea + 0x80), deviceMac) << "the device's PF 0 MAC";
    EXPECT_EQ(context_->TransitionPending, 0);
}

// Structured to flat: the image's transition firmware is written as module 21 and runs after
// the EMP restart, rearranges the flash, and the PFA the flat write stores takes the device's
// MAC tables (PF, manageability and SAN, each copied whole when its length is the TLV's) and
// feature configuration. Both modes.
class SelkWriteToFlat : public SelkWriteFlat, public ::testing::WithParamInterface<bool> {};

TEST_P(SelkWriteToFlat, KeepsTheDevicesMacTables) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(GetParam(), {}, kFlatDevice));
    ASSERT_FALSE(Engine().flat());
    // The device's first entry of each table, read where the structured layout keeps it.
    const uint32_t san = ViewWord(sk::kWordSanMacPointer) + 1;
    const uint32_t deviceSan = ViewWord(san);
    const uint32_t deviceSanLast = ViewWord(san + 3 * (sk::kMacsPerKind - 1) + 2);
    const uint32_t deviceBmc = ViewWord(sk::kFactoryPfArea + 0x40);
    const uint32_t devicePf = ViewWord(sk::kFactoryPfArea + 0x80);
    std::vector<uint8_t> image = Image(true);
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0, nullptr), KOR_SUCCESS);
    EXPECT_TRUE(Engine().flat());
    EXPECT_EQ(Etrack(), kNewEtrack);
    EXPECT_EQ(PfaTlvWord(sk::kTlvSanMacs, 0), deviceSan);
    EXPECT_EQ(PfaTlvWord(sk::kTlvSanMacs, 3 * (sk::kMacsPerKind - 1) + 2), deviceSanLast) << "the table's last word";
    EXPECT_EQ(PfaTlvWord(sk::kTlvBmcMacs, 0), deviceBmc);
    EXPECT_EQ(PfaTlvWord(sk::kTlvPfMacs, 0), devicePf);
    EXPECT_NE(ImageTlvWord(image, sk::kTlvSanMacs, 0), deviceSan) << "the image's own differs";
    EXPECT_EQ(context_->TransitionPending, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SelkWriteToFlat, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ToolDriver" : "BaseDriver"; });

// Where the flat image's transition firmware starts: behind the flat module, its pointer read
// by the one pointer rule (sectors with bit 15, else words); no module, no start.
TEST(SelkWriteNvmBank2, FollowsThePointerRule) {
    struct Case {
        uint16_t pointer;
        bool found;
        uint32_t offset;
    };
    const uint32_t size = 0x1F9000;
    const Case cases[] = {
        {0x8000, true, size},                // sector 0
        {0x8010, true, 0x10 * 4096 + size},  // sector 16
        {0x0100, true, 0x200 + size},        // word 0x100
        {0xFFFF, false, 0},
        {0x7FFF, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t offset = 0xDEAD;
        EXPECT_EQ(_KorSelkNvmBank2Offset(c.pointer, size, &offset), c.found) << std::hex << c.pointer;
        if (c.found) {
            EXPECT_EQ(offset, c.offset) << std::hex << c.pointer;
        }
    }
}

}  // namespace
}  // namespace selktest
