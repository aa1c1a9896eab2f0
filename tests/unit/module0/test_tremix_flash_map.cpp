// The chipset hub's flash controller mapped at bring-up on the simulated 0x10BD (older layout,
// the controller in its own BAR after the register set), in both driver modes: the shared code
// then sizes its NVM through the mapping, the EEPROM reads, and the flash size follows the
// controller's region register. Small flash writes on both controller layouts.
#include <gtest/gtest.h>

#include "private/tremix_i_internal.h"
#include "shared/gemlo_gqy.h"
#include "support.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kHubOlderLayout = 0x10BD;
constexpr uint16_t kHubControllerId = 0xA086;

class TremixFlashMap : public TremixHost, public ::testing::WithParamInterface<bool> {};

TEST_P(TremixFlashMap, BringUpMapsTheControllerSoTheEepromIsSizedAndRead) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam(), {TremixFunction(kBus, kHubOlderLayout)}));
    const int64_t before = OutstandingAllocations();
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    const KOR_FLASH_INFO& flash = Adapter(handle)->FlashInfo;
    ASSERT_NE(flash.MappedAddress, nullptr);
    EXPECT_EQ(Context(handle)->Hw.flash_base, flash.MappedAddress);
    EXPECT_NE(Context(handle)->FlashPhysical, Context(handle)->RegisterPhysical);
    EXPECT_EQ(flash.FlashId, kHubControllerId);
    // The simulated LAN region: sectors 2 and 3.
    EXPECT_EQ(flash.PartSize, 2u * 4096u);
    EXPECT_EQ(flash.WindowSize, flash.PartSize);
    EXPECT_EQ(Context(handle)->Hw.nvm.flash_base_addr, 2u * 4096u);

    uint32_t words = 0;
    ASSERT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);
    EXPECT_EQ(words, 2048u);
    uint16_t word0 = 0;
    EXPECT_EQ(KorReadEeprom16(handle, 0, &word0), KOR_SUCCESS);
    uint16_t checksumWord = 0;
    EXPECT_EQ(KorReadEeprom16(handle, 0x3F, &checksumWord), KOR_SUCCESS);

    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    open_.clear();
    EXPECT_EQ(OutstandingAllocations(), before);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TremixFlashMap, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ToolDriver" : "BaseDriver");
                         });

// The flash size is the region's sector count times 4 KB; a region that ends before it begins
// gives no size rather than a wrapped one.
struct RegionCase {
    uint32_t region;
    uint32_t size;
};

void PrintTo(const RegionCase& c, std::ostream* out) { *out << std::hex << "0x" << c.region; }

class TremixFlashRegion : public TremixHost, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(TremixFlashRegion, SizeFollowsTheRegionRegister) {
    const RegionCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, kHubOlderLayout, {{"hub_flregion", c.region}})}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    EXPECT_EQ(Adapter(handle)->FlashInfo.PartSize, c.size);
    EXPECT_EQ(Adapter(handle)->FlashInfo.FlashId, kHubControllerId);
}

INSTANTIATE_TEST_SUITE_P(Regions, TremixFlashRegion,
                         ::testing::Values(RegionCase{0x00130010u, 4u * 4096u},
                                           RegionCase{0x1FFF0000u, 0x2000u * 4096u}, RegionCase{0x00070007u, 4096u},
                                           RegionCase{0x00010004u, 0u}));

// Byte, word and dword writes through the adapter's flash operations land where they were
// asked and leave the bytes beside them erased, on both controller layouts: the newer one
// moves only dwords, so its small accesses go through the dword around them.
class TremixHubFlashWrites : public TremixHost, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(TremixHubFlashWrites, SmallWritesReadBackAndLeaveTheirNeighbours) {
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, GetParam())}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    ASSERT_EQ(KorEraseFlashImage(handle), KOR_SUCCESS);
    ASSERT_EQ(KorWriteFlash8(handle, 0x101, 0xA5), KOR_SUCCESS);
    ASSERT_EQ(KorWriteFlash16(handle, 0x202, 0x1234), KOR_SUCCESS);
    ASSERT_EQ(KorWriteFlash32(handle, 0x306, 0xCAFEF00D), KOR_SUCCESS);
    const struct {
        uint32_t Offset;
        uint8_t Expected;
    } bytes[] = {{0x100, 0xFF}, {0x101, 0xA5}, {0x102, 0xFF}, {0x201, 0xFF}, {0x202, 0x34},
                 {0x203, 0x12}, {0x204, 0xFF}, {0x305, 0xFF}, {0x306, 0x0D}, {0x307, 0xF0},
                 {0x308, 0xFE}, {0x309, 0xCA}, {0x30A, 0xFF}};
    for (const auto& b : bytes) {
        uint8_t got = 0;
        ASSERT_EQ(KorReadFlash8(handle, b.Offset, &got), KOR_SUCCESS) << std::hex << b.Offset;
        EXPECT_EQ(got, b.Expected) << std::hex << b.Offset;
    }
    uint32_t dword = 0;
    ASSERT_EQ(KorReadFlash32(handle, 0x306, &dword), KOR_SUCCESS);
    EXPECT_EQ(dword, 0xCAFEF00Du);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TremixHubFlashWrites, ::testing::Values(kHubOlderLayout, (uint16_t)0x15B7),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                             return std::string(info.param == kHubOlderLayout ? "Older" : "Newer");
                         });

// The image erase takes both NVM banks. When one bank's erase fails the erase says so: the
// image writer that follows would otherwise program flash that was never erased.
TEST_P(TremixHubFlashWrites, AFailedBankEraseFailsTheImageErase) {
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, GetParam())}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    const uint32_t secondBank = Context(handle)->Hw.nvm.flash_bank_size * 2;
    ASSERT_EQ(KorWriteFlash32(handle, secondBank, 0x12345678), KOR_SUCCESS);
    // Ten failed cycles end the first bank's erase; the second bank's goes through.
    SetFault("hub_cycle_error", 10);
    EXPECT_EQ(KorEraseFlashImage(handle), KOR_FLASH_WRITE_FAILED);
    uint8_t first = 0;
    ASSERT_EQ(KorReadFlash8(handle, 0, &first), KOR_SUCCESS);
    EXPECT_EQ(first, 0x02);  // bank 0 still holds the address the image starts with
    uint32_t second = 0;
    ASSERT_EQ(KorReadFlash32(handle, secondBank, &second), KOR_SUCCESS);
    EXPECT_EQ(second, 0xFFFFFFFFu);
}

}  // namespace
