// The shared shadow-RAM image write of the 40-gigabit module through the base driver: the first
// page word by word without the module pointers the running firmware keeps, later pages whole
// unless a read-only word sends one word by word (that word left as the device has it), the
// device's MAC addresses carried in unless the caller keeps the image's, and the driver's
// checksum commit at the end.
#include <gtest/gtest.h>

#include <vector>

#include "shared/selk_nvm_layout.h"
#include "test_selk_nvm_device_fixture.h"

namespace {

using namespace selktest;
namespace sk = hostsim::selk;

class SelkFlashBdShadowImage : public SelkNvmDevice {};

TEST_P(SelkFlashBdShadowImage, PagesPointersReadOnlyWordAndChecksum) {
    ASSERT_NO_FATAL_FAILURE(OpenDevice());
    std::vector<uint16_t> image(Sr(), Sr() + sk::kShadowRamWords);
    const std::vector<uint16_t> device = image;
    constexpr uint32_t kModule21Pointer = 0x0B;
    constexpr uint32_t kPageWord = 0x1800;  // a word of a page written whole
    constexpr uint32_t kReadOnly = 0x2100;  // a read-only word: its page goes word by word
    constexpr uint32_t kBesideReadOnly = 0x2101;
    image[kPageWord] ^= 0x5A5A;
    image[kReadOnly] ^= 0x00FF;
    image[kBesideReadOnly] ^= 0x0F0F;
    image[kModule21Pointer] ^= 0x0001;    // module 21's pointer stays the device's
    image[sk::kWordEtrackLow] ^= 0x1111;  // a plain word of the first page is written
    SetFault("nvm_ro_word", kReadOnly);
    std::vector<uint16_t> written = image;
    ASSERT_EQ(KorWriteSharedShadowRamImage(handle_, written.data(), (uint32_t)written.size(), 1, 0, nullptr),
              KOR_SUCCESS);
    EXPECT_EQ(Sr()[kPageWord], image[kPageWord]);
    EXPECT_EQ(Sr()[kBesideReadOnly], image[kBesideReadOnly]);
    EXPECT_EQ(Sr()[kReadOnly], device[kReadOnly]);
    EXPECT_EQ(Sr()[kModule21Pointer], device[kModule21Pointer]);
    EXPECT_EQ(Sr()[sk::kWordEtrackLow], image[sk::kWordEtrackLow]);
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(BaseDriverOnly, SelkFlashBdShadowImage, ::testing::Values(false), ModeName);

}  // namespace
