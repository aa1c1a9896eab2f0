// The register-access EEPROM operations against the simulated tqb's serial EEPROM: the factory
// contents they read (size, checksum, manageability CRCs, SFP+ init sequences) and an image
// write, whole and cut off by a power loss.
#include <gtest/gtest.h>

#include <vector>

#include "host/host.h"
#include "host/pci_location.h"
#include "model/device_model.h"
#include "model/function.h"
#include "model/parvox/parvox_eeprom_store.h"
#include "private/parvox_i_eeprom.h"
#include "shared/parvox_sfp.h"
#include "test_parvox_i_fixture.h"

namespace {

using parvoxitest::kNvmFlags;
using parvoxitest::kTqb;
using parvoxitest::Location;
using parvoxitest::ParvoxFunction;

constexpr uint32_t kTqbWords = 0x2000;
constexpr uint32_t kSmallWords = 0x400;  // the image tests' chip: the factory blocks fit, the writes stay short

class RegEepromOnSim : public parvoxitest::ParvoxHost {
protected:
    void OpenTqb(const nlohmann::json& faults = nlohmann::json::object()) {
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqb, 0x41, 0, faults)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
    }
    std::vector<uint16_t> ReadAll() {
        uint32_t size = 0;
        EXPECT_EQ(KorGetEepromSize(handle_, &size), KOR_SUCCESS);
        std::vector<uint16_t> words(size);
        EXPECT_EQ(KorReadEepromBuffer16(handle_, 0, size, words.data()), KOR_SUCCESS);
        return words;
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(RegEepromOnSim, FactoryEepromIsConsistent) {
    ASSERT_NO_FATAL_FAILURE(OpenTqb());
    uint32_t size = 0;
    ASSERT_EQ(KorGetEepromSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, kTqbWords);
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
    EXPECT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, nullptr, 0, false), KOR_SUCCESS);
    uint16_t sizeWord = 0;
    ASSERT_EQ(KorCalculateEepromSizeWord(handle_, &sizeWord), KOR_SUCCESS);
    EXPECT_EQ((sizeWord >> 8) & 0xF, 7);  // 0x2000 words
    parvox_hw* hw = &Context(handle_)->Hw;
    for (uint32_t kind : {PARVOX_SFP_DA_CU_CORE0, PARVOX_SFP_SRLR_CORE0, PARVOX_SFP_SRLR_CORE0 + 1}) {
        hw->phy.sfp_type = kind;
        uint16_t list = 0;
        uint16_t data = 0;
        EXPECT_EQ(parvox_get_sfp_init_sequence_offsets(hw, &list, &data), PARVOX_SUCCESS) << kind;
    }
}

// A new image (other versions and ETrack) written whole: the words, a valid checksum and
// manageability CRCs rewritten over changed sections.
TEST_F(RegEepromOnSim, ImageWriteLeavesAConsistentEeprom) {
    ASSERT_NO_FATAL_FAILURE(OpenTqb({{"eeprom_words", kSmallWords}}));
    std::vector<uint16_t> image = ReadAll();
    image[0x29] = 0x6001;
    image[0x2A] = 0x0207;
    image[0x2D] = 0x4321;
    const uint16_t section5 = image[image[0x0F] + 5];
    image[section5 + 2] ^= 0x00FF;  // the manageability section's CRC no longer holds
    const std::vector<uint16_t> previous = ReadAll();
    ASSERT_EQ(KorWriteEepromImage(handle_, image.data(), kSmallWords, 0, const_cast<uint16_t*>(previous.data())),
              KOR_SUCCESS);
    const std::vector<uint16_t> after = ReadAll();
    EXPECT_EQ(after[0x29], 0x6001);
    EXPECT_EQ(after[0x2A], 0x0207);
    EXPECT_EQ(after[section5 + 2], image[section5 + 2]);
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
    EXPECT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, nullptr, 0, false), KOR_SUCCESS);
}

// Power cut at a page program in the middle of the image: the function reads all ones until
// its power comes back; then the words before the cut hold the image, every word from the cut
// on is as it was, and the checksum no longer holds.
TEST_F(RegEepromOnSim, PowerLossLeavesTheEepromAsFarAsWritten) {
    ASSERT_NO_FATAL_FAILURE(
        OpenTqb({{"power_loss_after", 6}, {"eeprom_page_words", 32}, {"eeprom_words", kSmallWords}}));
    const std::vector<uint16_t> before = ReadAll();
    std::vector<uint16_t> image = before;
    image[0x30] = 0x7030;  // a checksummed word of the first pages
    for (uint32_t i = 0x40; i < 0x200; ++i) {
        image[i] = (uint16_t)(0x7000 + i);
    }
    (void)KorWriteEepromImage(handle_, image.data(), kSmallWords, 1, nullptr);
    hostsim::Function* function = host().function(*hostsim::PciLocation::parse(parvoxitest::LocationText(0x41, 0)));
    ASSERT_NE(function, nullptr);
    uint32_t gone = 0;
    ASSERT_TRUE(function->readRegister(0, &gone));
    EXPECT_EQ(gone, 0xFFFFFFFFu);
    function->model().powerCycle();
    const std::vector<uint16_t> after = ReadAll();
    uint32_t cut = 0;
    while (cut < 0x200 && after[cut] == image[cut]) {
        ++cut;
    }
    EXPECT_GT(cut, 0x40u);  // some of the new words were written
    EXPECT_LT(cut, 0x200u);
    EXPECT_EQ(cut % 32, 0u);  // the cut falls on a page
    for (uint32_t i = cut; i < 0x200; ++i) {
        ASSERT_EQ(after[i], before[i]) << "word " << i;
    }
    EXPECT_NE(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
}

}  // namespace
