// The flash-firmware enable of classification 5 on a simulated gqe (its parallel flash leaves the
// factory with an option ROM at offset 0), on the host's virtual clock: the enable is the
// area's signature, cleared and set again by rewriting the whole area over the erased flash,
// every other byte kept; an area that holds no option ROM is not given a signature.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../module0/test_tremix_fixture.h"
#include "vosk_mac_types.h"
#include "zor_flash_fixture.h"
#include "zor_flash_area.h"
#include "zor_nvm_config_bits.h"
#include "zor_platform.h"

namespace {

constexpr uint16_t kGqe = 0x1008;

class OromSignatureEnable : public tremixtest::TremixHost {
protected:
    void SetUp() override {
        TremixHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(false, {tremixtest::TremixFunction(tremixtest::kBus, kGqe)}));
        ASSERT_EQ(Open(tremixtest::kNvmFlags, &handle_), KOR_SUCCESS);
    }
    // The option-ROM area as the flash holds it.
    std::vector<uint8_t> Area() {
        uint32_t size = 0;
        EXPECT_EQ(ZorGetMaximumOpRomSize(handle_, &size), ZOR_SUCCESS);
        std::vector<uint8_t> bytes(size, 0);
        for (uint32_t at = 0; at < size; at += 4) {
            uint32_t value = 0;
            EXPECT_EQ(KorReadFlash32(handle_, at, &value), KOR_SUCCESS) << at;
            memcpy(&bytes[at], &value, 4);
        }
        return bytes;
    }
    bool Enabled() {
        bool enabled = false;
        EXPECT_EQ(_ZorIsFlashFirmwareEnabled(handle_, &enabled), ZOR_SUCCESS);
        return enabled;
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(OromSignatureEnable, DisableAndEnableRewriteOnlyTheSignature) {
    ASSERT_EQ(_ZorGetAdapterFamily(handle_), 5u);
    const std::vector<uint8_t> factory = Area();
    ASSERT_GE(factory.size(), 0x1000u);
    ASSERT_EQ(factory[0], 0x55);
    ASSERT_EQ(factory[1], 0xAA);
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(_ZorCheckFlashFirmwareAccess(handle_), ZOR_SUCCESS);

    ASSERT_EQ(_ZorSetFlashFirmwareEnabled(handle_, false), ZOR_SUCCESS);
    std::vector<uint8_t> disabled = factory;
    disabled[0] = 0;
    disabled[1] = 0;
    EXPECT_EQ(Area(), disabled);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(_ZorCheckFlashFirmwareAccess(handle_), ZorStatusValue(ZOR_FLASH_ACCESS_DISABLED));

    ASSERT_EQ(_ZorSetFlashFirmwareEnabled(handle_, true), ZOR_SUCCESS);
    EXPECT_EQ(Area(), factory);
    EXPECT_TRUE(Enabled());
}

// An erased area reads disabled, and enabling it would put a signature before no option ROM:
// refused, the flash left erased.
TEST_F(OromSignatureEnable, AnAreaWithoutOptionRomIsNotGivenASignature) {
    ASSERT_EQ(KorEraseFlashImage(handle_), KOR_SUCCESS);
    const std::vector<uint8_t> erased = Area();
    ASSERT_EQ(erased[0], 0xFF);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(_ZorSetFlashFirmwareEnabled(handle_, true), ZorStatusValue(ZOR_INVALID_FLASH_IMAGE));
    EXPECT_EQ(Area(), erased);
    EXPECT_FALSE(Enabled());
}

// A stand-in classification-5 adapter: a flash read that fails partway erases nothing, and a
// failing write is reported.
class OromSignatureFaults : public zortest::ZorFlashTest {};

TEST_F(OromSignatureFaults, NothingIsErasedUnlessTheWholeAreaWasRead) {
    const struct {
        const char* name;
        uint32_t failReadsFrom;
        KOR_STATUS writeAnswer;
        int erases, writes;
    } cases[] = {
        {"read fails partway", 0x800, KOR_SUCCESS, 0, 0},
        {"write fails", 0xFFFFFFFF, 0xC86A2051, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openFlash(KOR_MAC_TYPE_GEMLO_GQE, KOR_TREMIX_MODULE_ID, 0x1000);
        put(0, {0x55, 0xAA});
        flash.failByteReadsFrom = c.failReadsFrom;
        flash.writeAnswer = c.writeAnswer;
        EXPECT_EQ(_ZorSetFlashFirmwareEnabled(handle, false), ZorStatusValue(ZOR_FLASH_OPERATION_FAILED));
        EXPECT_EQ(flash.eraseImage, c.erases);
        EXPECT_EQ(flash.writeImage, c.writes);
        closeAdapter();
    }
}

}  // namespace
