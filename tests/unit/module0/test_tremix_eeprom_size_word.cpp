// The EEPROM size word (word 0x12) of the SPI generations that keep one, through the calls an
// update makes: the word computed from the detected EEPROM (gqh: the size field in bits 12..10
// and the address-width bit 9; gqi: the field in bits 13..10), put into a caller's image without
// touching the device, checked against the device and written into it. gqh finds its size
// without the word, so a wrong word on the device is found and mended; gqi finds its size in the
// word itself, so its device word always agrees and only an image's word is set.
#include <gtest/gtest.h>

#include <vector>

#include "kor_ops_logic.h"
#include "model/vosk/vosk_model.h"
#include "private/tremix_i_eeprom.h"
#include "test_tremix_fixture.h"
#include "test_vosk_sim_support.h"

namespace {

using namespace tremixtest;

constexpr uint32_t kSizeWord = 0x12;

struct SizeWordCase {
    const char* name;
    uint16_t device;
    uint16_t fieldMask;  // the bits the size word's computation sets
    uint16_t fieldBits;  // what it sets them to for the simulated EEPROM
    bool deviceWrong;    // the device's own word can be wrong (its size is found without it)
};

void PrintTo(const SizeWordCase& c, std::ostream* out) { *out << c.name; }

class TremixEepromSizeWord : public TremixHost, public ::testing::WithParamInterface<SizeWordCase> {};

TEST_P(TremixEepromSizeWord, ComputedPutIntoAnImageCheckedAndWritten) {
    const SizeWordCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, c.device)}));
    hostsim::vosk::VoskModel& sim = vosktest::Model(host().function(*hostsim::PciLocation::parse("0000:18:00.0")));
    const uint16_t factory = sim.eeprom().word(kSizeWord);
    const uint16_t expected = (uint16_t)((factory & ~c.fieldMask) | c.fieldBits);
    // A word with a wrong size field.
    const uint16_t wrong = (uint16_t)(expected ^ (1u << 10));
    if (c.deviceWrong) {
        sim.eeprom().setWord(kSizeWord, wrong);
    }
    const uint16_t onDevice = c.deviceWrong ? wrong : factory;
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    uint32_t words = 0;
    ASSERT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);

    uint16_t computed = 0;
    ASSERT_EQ(KorCalculateEepromSizeWord(handle, &computed), KOR_SUCCESS);
    EXPECT_EQ(computed, expected);

    std::vector<uint16_t> image(words, 0);
    image[kSizeWord] = wrong;
    ASSERT_EQ(KorUpdateEepromSizeWord(handle, image.data(), words, 0), KOR_SUCCESS);
    EXPECT_EQ(image[kSizeWord], expected);
    uint16_t stored = 0;
    ASSERT_EQ(KorReadEeprom16(handle, kSizeWord, &stored), KOR_SUCCESS);
    EXPECT_EQ(stored, onDevice) << "an image's word leaves the device alone";

    EXPECT_EQ(KorVerifyEepromSizeWord(handle), c.deviceWrong ? KOR_EEPROM_SIZE_INCORRECT : KOR_SUCCESS);
    ASSERT_EQ(KorUpdateEepromSizeWord(handle, nullptr, 0, 0), KOR_SUCCESS);
    ASSERT_EQ(KorReadEeprom16(handle, kSizeWord, &stored), KOR_SUCCESS);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(KorVerifyEepromSizeWord(handle), KOR_SUCCESS);
}

const SizeWordCase kSizeWordCases[] = {
    // 1024 words: field log2 - 7 = 3; a 16-bit address part.
    {"Gqh", 0x1075, 0x1E00, 3u << 10 | 1u << 9, true},
    // 4096 words: field log2 - 6 = 6.
    {"Gqi", 0x105E, 0x3C00, 6u << 10, false},
};

INSTANTIATE_TEST_SUITE_P(Generations, TremixEepromSizeWord, ::testing::ValuesIn(kSizeWordCases),
                         [](const ::testing::TestParamInfo<SizeWordCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
