// Flash writes of the 40-gigabit module through the embedded management processor's registers
// (tool driver): a 16- or 32-bit value lands least significant byte first and reads back
// unchanged through the flash reads.
#include <gtest/gtest.h>

#include <vector>

#include "test_selk_nvm_device_fixture.h"

namespace {

using namespace selktest;

class SelkNvmFlashWrite : public SelkNvmDevice {
protected:
    void SetUp() override {
        SelkNvmDevice::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
    }
};

TEST_P(SelkNvmFlashWrite, EmpWritesRoundTrip) {
    constexpr uint32_t kAt = 0x7FE000;
    ASSERT_EQ(FlashBytes(kAt, 8), std::vector<uint8_t>(8, 0xFF));
    ASSERT_EQ(_KorSelkEmpWriteFlash16(handle_, kAt, 0x1234), KOR_SUCCESS);
    ASSERT_EQ(_KorSelkEmpWriteFlash32(handle_, kAt + 4, 0xA1B2C3D4), KOR_SUCCESS);
    ASSERT_EQ(_KorSelkEmpWriteFlash8(handle_, kAt + 2, 0x5A), KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(kAt, 8), (std::vector<uint8_t>{0x34, 0x12, 0x5A, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1}));
    uint16_t half = 0;
    uint32_t dword = 0;
    ASSERT_EQ(KorReadFlash16(handle_, kAt, &half), KOR_SUCCESS);
    EXPECT_EQ(half, 0x1234);
    ASSERT_EQ(KorReadFlash32(handle_, kAt + 4, &dword), KOR_SUCCESS);
    EXPECT_EQ(dword, 0xA1B2C3D4u);
}

INSTANTIATE_TEST_SUITE_P(ToolDriverOnly, SelkNvmFlashWrite, ::testing::Values(true), ModeName);

}  // namespace
