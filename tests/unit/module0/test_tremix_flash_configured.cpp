// The flash size a gigabit adapter reports against the size its NVM sets up, on the simulated
// gqs 0x150E (1 MB serial flash; its set-up register loaded from NVM word 0x0F: size exponent in
// bits 10..8 over 64 KB, bit 5 the whole part usable): the set-up size, less the top 128 KB when
// the whole part is not usable and the set-up size is 256 KB or more, cuts the part's size when
// it is smaller; a larger one leaves the part's size.
#include <gtest/gtest.h>

#include "kor_ops_logic.h"
#include "model/vosk/vosk_model.h"
#include "test_tremix_fixture.h"
#include "test_vosk_sim_support.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqs = 0x150E;
constexpr uint32_t kFlashSizeWord = 0x0F;
constexpr uint16_t kWholePart = 1u << 5;
constexpr uint32_t kPartBytes = 0x100000;

struct ConfiguredCase {
    const char* name;
    uint16_t exponent;  // bits 10..8 of the word
    bool whole;         // bit 5
    KOR_STATUS status;
    uint32_t size;
};

void PrintTo(const ConfiguredCase& c, std::ostream* out) { *out << c.name; }

class TremixFlashConfigured : public TremixHost, public ::testing::WithParamInterface<ConfiguredCase> {};

TEST_P(TremixFlashConfigured, TheSetUpSizeCutsThePartsSize) {
    const ConfiguredCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, kGqs)}));
    hostsim::vosk::VoskModel& sim = vosktest::Model(host().function(*hostsim::PciLocation::parse("0000:18:00.0")));
    const uint16_t word = sim.eeprom().word(kFlashSizeWord);
    sim.eeprom().setWord(kFlashSizeWord,
                         (uint16_t)((word & ~(0x0700u | kWholePart)) | c.exponent << 8 | (c.whole ? kWholePart : 0)));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    uint32_t size = 0;
    EXPECT_EQ(KorGetFlashSize(handle, &size), c.status);
    if (c.status == KOR_SUCCESS) {
        EXPECT_EQ(size, c.size);
    }
}

const ConfiguredCase kConfiguredCases[] = {
    {"WholePartAsSetUp", 4, true, KOR_SUCCESS, kPartBytes},
    {"PartWithoutItsTop", 4, false, KOR_SUCCESS, kPartBytes - 0x20000},
    {"HalfThePart", 3, true, KOR_SUCCESS, 0x80000},
    {"HalfWithoutItsTop", 3, false, KOR_SUCCESS, 0x80000 - 0x20000},
    {"QuarterWithoutItsTop", 2, false, KOR_SUCCESS, 0x40000 - 0x20000},
    {"SmallSetUpKeepsItsTop", 1, false, KOR_SUCCESS, 0x20000},
    {"LargerSetUpKeepsThePart", 7, true, KOR_SUCCESS, kPartBytes},
};

INSTANTIATE_TEST_SUITE_P(Words, TremixFlashConfigured, ::testing::ValuesIn(kConfiguredCases),
                         [](const ::testing::TestParamInfo<ConfiguredCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
