// The integrated OTP of the simulated gqac 0x1532 through the module's slots: the geometry it
// reports, a dword programmed (bits only ever set), a lock bit set and read back, a protected
// OTP that takes nothing and fails after its attempts, every programming ending with the
// control register cleared, the iNVM version text, and the flash-less gqab's OTP write
// becoming its shadow RAM.
#include <gtest/gtest.h>

#include <cstring>

#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "support.h"
#include "test_tremix_fixture.h"
#include "test_vosk_sim_support.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqac = 0x1532;
constexpr uint32_t kRegOtpControl = 0x12324;
constexpr KOR_STATUS kOtpAccessFailed = 0xC86A1009;
constexpr uint32_t kFreeDword = 40 * 4;  // an unused record dword

class TremixFlashOtp : public TremixHost {
protected:
    KOR_ADAPTER_HANDLE OpenOne(const nlohmann::json& faults = nlohmann::json::object()) {
        EXPECT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, kGqac, faults)}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        EXPECT_EQ(KorDetectOtp(handle), KOR_SUCCESS);
        return handle;
    }
    uint32_t Control(KOR_ADAPTER_HANDLE handle) {
        uint32_t value = 0xFFFFFFFF;
        EXPECT_EQ(KorReadMacRegister32(handle, kRegOtpControl, &value), KOR_SUCCESS);
        return value;
    }
};

TEST_F(TremixFlashOtp, ProgramsADwordAndALockBitAndEndsLocked) {
    KOR_ADAPTER_HANDLE handle = OpenOne();
    ASSERT_NE(handle, nullptr);
    const KOR_OTP_INFO& otp = Adapter(handle)->OtpInfo;
    EXPECT_EQ(otp.WordSize, 4u);
    EXPECT_EQ(otp.WordCount, 64u);
    EXPECT_EQ(otp.WordsPerLockBit, 2u);
    uint32_t value = 0xFFFFFFFF;
    ASSERT_EQ(KorReadOtp32(handle, kFreeDword, &value), KOR_SUCCESS);
    ASSERT_EQ(value, 0u);
    ASSERT_EQ(KorWriteOtp32(handle, kFreeDword, 0x12345678), KOR_SUCCESS);
    EXPECT_EQ(Control(handle) & ~0x5u, 0u) << "the unlock word is gone";
    ASSERT_EQ(KorReadOtp32(handle, kFreeDword, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x12345678u);
    // Bits only ever set: a value that would clear some is refused.
    EXPECT_EQ(KorWriteOtp32(handle, kFreeDword, 0x00000001), KOR_OTP_CANNOT_BE_UPDATED);
    ASSERT_EQ(KorReadOtp32(handle, kFreeDword, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(Control(handle) & ~0x5u, 0u);

    bool locked = true;
    ASSERT_EQ(KorGetOtpLockBit(handle, kFreeDword + 4, &locked), KOR_SUCCESS);  // the same lock bit
    EXPECT_FALSE(locked);
    ASSERT_EQ(KorSetOtpLockBit(handle, kFreeDword, true), KOR_SUCCESS);
    ASSERT_EQ(KorGetOtpLockBit(handle, kFreeDword, &locked), KOR_SUCCESS);
    EXPECT_TRUE(locked);

    char text[KOR_TREMIX_VERSION_TEXT_SIZE] = {};
    ASSERT_EQ(KorGetInvmVersion(handle, text), KOR_SUCCESS);
    EXPECT_STREQ(text, "01.2-3");
}

TEST_F(TremixFlashOtp, ProtectedOtpTakesNothing) {
    KOR_ADAPTER_HANDLE handle = OpenOne({{"otp_protected", 1}});
    ASSERT_NE(handle, nullptr);
    uint32_t enabled = 0;
    ASSERT_EQ(KorGetOtpProtectionStatus(handle, &enabled), KOR_SUCCESS);
    EXPECT_EQ(enabled, 1u);
    EXPECT_EQ(KorWriteOtp32(handle, kFreeDword, 0x55), kOtpAccessFailed);
    EXPECT_EQ(Control(handle) & ~0x5u, 0u);
    uint32_t value = 0xFFFFFFFF;
    ASSERT_EQ(KorReadOtp32(handle, kFreeDword, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0u);
}

// On the flash-less gqab an OTP write through the access layer also becomes the shadow RAM:
// the data's whole words from word 0 and zeros in every other word.
TEST_F(TremixFlashOtp, WithoutAFlashTheWrittenOtpDataBecomesTheShadowRam) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x157B)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    ASSERT_EQ(KorDetectOtp(handle), KOR_SUCCESS);
    hostsim::vosk::VoskModel& sim = vosktest::Model(host().function(*hostsim::PciLocation::parse("0000:18:00.0")));
    sim.eeprom().setWord(0x100, 0x1234);
    const uint8_t data[7] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    uint32_t size = sizeof(data);
    ASSERT_EQ(KorWriteOtp(handle, data, &size, nullptr, nullptr), KOR_SUCCESS);
    EXPECT_EQ(sim.eeprom().word(0), 0x0201);
    EXPECT_EQ(sim.eeprom().word(1), 0x0403);
    EXPECT_EQ(sim.eeprom().word(2), 0x0605);
    EXPECT_EQ(sim.eeprom().word(3), 0x0000);  // the odd last byte is not written
    EXPECT_EQ(sim.eeprom().word(0x100), 0x0000);
}

}  // namespace
