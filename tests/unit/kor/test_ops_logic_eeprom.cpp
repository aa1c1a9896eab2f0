// EEPROM fallbacks, OTP checks, the PHY identification NVM gate, PHY ownership and the
// offload mode kept in the adapter record.
#include "kor_generic_services.h"
#include "test_ops_logic_fixture.h"

namespace {

using kor_ops_test::AdapterTest;
using kor_ops_test::g_device;

class EepromOpsTest : public AdapterTest {};

TEST_F(EepromOpsTest, MacAddressFallbackUsesWordsZeroToTwoLowByteFirst) {
    installEeprom({{0, 0x2211}, {1, 0x4433}, {2, 0x6655}});
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadMacAddressFromEeprom(handle, 0, mac), KOR_SUCCESS);
    const uint8_t expected[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(memcmp(mac, expected, 6), 0);
    // Index 1 (SAN) is refused without a read; other indexes are not implemented.
    device.eeprom.clear();
    EXPECT_EQ(KorReadMacAddressFromEeprom(handle, 1, mac), 0xC86A2026u);
    EXPECT_EQ(KorReadMacAddressFromEeprom(handle, 2, mac), 0xC86A0003u);

    const uint8_t written[6] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    ASSERT_EQ(KorWriteMacAddressToEeprom(handle, 0, written), KOR_SUCCESS);
    EXPECT_EQ(device.eeprom[0], 0xB2A1);
    EXPECT_EQ(device.eeprom[2], 0xF6E5);
    EXPECT_EQ(KorWriteMacAddressToEeprom(handle, 1, written), 0xC86A0003u);
    EXPECT_EQ(KorReadMacAddressFromEeprom(kor_ops_test::StrayHandle(), 0, mac), 0xC86A2001u);
}

KOR_STATUS EepromSize4(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = 4;
    return KOR_SUCCESS;
}

TEST_F(EepromOpsTest, PartNumberAndGenericEraseUseTheEepromWords) {
    installEeprom({{8, 0x0012}, {9, 0x3456}});
    uint32_t part = 0;
    ASSERT_EQ(KorReadPartNumber(handle, &part), KOR_SUCCESS);
    EXPECT_EQ(part, 0x00123456u);
    device.eeprom.erase(9);
    part = 7;
    EXPECT_EQ(KorReadPartNumber(handle, &part), 0xC86A200Au);
    EXPECT_EQ(part, 7u);

    // Size 0 (no size operation): nothing written, "Not Implemented".
    EXPECT_EQ(KorEraseEeprom(handle, nullptr), 0xC86A0003u);
    EXPECT_TRUE(device.eepromWrites.empty());
    adapter->Operations.GetEepromSize = EepromSize4;
    ASSERT_EQ(KorEraseEeprom(handle, nullptr), KOR_SUCCESS);
    EXPECT_EQ(device.eepromWrites, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(device.eeprom[3], 0xFFFF);
}

// A 16-byte OTP of 4-byte words, two words per lock bit.
uint32_t g_otp[4];
bool g_locks[2];
int g_otpWrites;
KOR_STATUS OtpAvailable(KOR_ADAPTER_HANDLE, bool* available) {
    *available = true;
    return KOR_SUCCESS;
}
KOR_STATUS OtpSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = 16;
    return KOR_SUCCESS;
}
KOR_STATUS OtpRead32(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    *value = g_otp[offset / 4];
    return KOR_SUCCESS;
}
KOR_STATUS OtpWrite32(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    ++g_otpWrites;
    g_otp[offset / 4] = value;
    return KOR_SUCCESS;
}
KOR_STATUS OtpGetLock(KOR_ADAPTER_HANDLE, uint32_t offset, bool* locked) {
    *locked = g_locks[offset / 8];
    return KOR_SUCCESS;
}
KOR_STATUS OtpSetLock(KOR_ADAPTER_HANDLE, uint32_t offset, bool locked) {
    g_locks[offset / 8] = locked;
    return KOR_SUCCESS;
}

class OtpTest : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        memset(g_otp, 0, sizeof(g_otp));
        memset(g_locks, 0, sizeof(g_locks));
        g_otpWrites = 0;
        adapter->OtpInfo.WordSize = 4;
        adapter->OtpInfo.WordCount = 4;
        adapter->OtpInfo.WordsPerLockBit = 2;
        adapter->Operations.IsOtpAvailable = OtpAvailable;
        adapter->Operations.GetOtpSize = OtpSize;
        adapter->Operations.ReadOtp32 = OtpRead32;
        adapter->Operations.WriteOtp32 = OtpWrite32;
        adapter->Operations.GetOtpLockBit = OtpGetLock;
        adapter->Operations.SetOtpLockBit = OtpSetLock;
    }
};

TEST_F(OtpTest, WordWritesOnlySetBitsAndSkipEqualValues) {
    g_otp[1] = 0x0000F00F;
    EXPECT_EQ(KorWriteOtp32(handle, 4, 0x0000F00F), KOR_SUCCESS);
    EXPECT_EQ(g_otpWrites, 0);
    EXPECT_EQ(KorWriteOtp32(handle, 4, 0x0000F00E), 0xC86A1008u);  // would clear bit 0
    EXPECT_EQ(KorWriteOtp32(handle, 4, 0x1000F00F), KOR_SUCCESS);
    EXPECT_EQ(g_otp[1], 0x1000F00Fu);
    EXPECT_EQ(KorWriteOtp32(handle, 5, 1), 1u);  // not word aligned
    uint32_t value = 0;
    EXPECT_EQ(KorReadOtp32(handle, 16, &value), 1u);  // beyond the OTP

    EXPECT_EQ(KorSetOtpLockBit(handle, 8, true), KOR_SUCCESS);
    EXPECT_TRUE(g_locks[1]);
    EXPECT_EQ(KorSetOtpLockBit(handle, 8, true), KOR_SUCCESS);
    EXPECT_EQ(KorSetOtpLockBit(handle, 8, false), 0xC86A1008u);
}

TEST_F(OtpTest, GenericReadGivesBytesLowestFirstWithLockBits) {
    g_otp[0] = 0x44332211;
    g_otp[3] = 0xDDCCBBAA;
    g_locks[1] = true;
    uint8_t bytes[16] = {};
    uint8_t locks[2] = {9, 9};
    uint32_t size = sizeof(bytes);
    uint32_t lockCount = 2;
    ASSERT_EQ(_KorReadOtp(handle, bytes, &size, locks, &lockCount), KOR_SUCCESS);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(lockCount, 2u);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(bytes[12], 0xAA);
    EXPECT_EQ(locks[0], 0);
    EXPECT_EQ(locks[1], 1);

    // Another word size is refused with nothing read.
    adapter->OtpInfo.WordSize = 2;
    size = sizeof(bytes);
    EXPECT_EQ(_KorReadOtp(handle, bytes, &size, nullptr, nullptr), 0xC86A0005u);
    EXPECT_EQ(size, 0u);
}

TEST_F(OtpTest, GenericWriteAssemblesWordsAndSetsLockGroups) {
    const uint8_t data[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const uint8_t lockData[1] = {1};
    uint32_t size = 8;
    uint32_t lockCount = 1;
    ASSERT_EQ(_KorWriteOtp(handle, data, &size, lockData, &lockCount), KOR_SUCCESS);
    EXPECT_EQ(g_otp[0], 0x04030201u);
    EXPECT_EQ(g_otp[1], 0x08070605u);
    EXPECT_TRUE(g_locks[0]);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(lockCount, 1u);
    // The public write keeps 8 bytes of the OTP out of reach.
    size = 9;
    EXPECT_EQ(KorWriteOtp(handle, data, &size, nullptr, nullptr), 0xC86A0002u);
}

KOR_STATUS RecoveryMode(KOR_ADAPTER_HANDLE, uint32_t* mode) {
    *mode = g_device->lastUpdateFlags;  // the test sets the mode here
    return KOR_SUCCESS;
}
bool PhyIdSupported(KOR_ADAPTER_HANDLE) { return true; }
KOR_STATUS PhyIdRead(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* value) {
    *value = (uint8_t)(offset + 1);
    return KOR_SUCCESS;
}

TEST_F(EepromOpsTest, PhyIdNvmNeedsNormalFirmwareModeAndTheModulesSupport) {
    uint8_t value = 0;
    EXPECT_FALSE(KorIsPhyIdNvmSupported(handle));  // the recovery mode cannot be read
    EXPECT_EQ(KorReadPhyIdNvm8(handle, 4, &value), 0xC86A0007u);
    adapter->Operations.GetFirmwareRecoveryMode = RecoveryMode;
    adapter->Operations.IsPhyIdNvmSupported = PhyIdSupported;
    device.lastUpdateFlags = 1;  // recovery
    EXPECT_EQ(KorReadPhyIdNvm8(handle, 4, &value), 0xC86A0007u);
    device.lastUpdateFlags = 0;
    EXPECT_EQ(KorReadPhyIdNvm8(handle, 4, &value), 0xC86A0003u);  // supported, slot empty
    adapter->Operations.ReadPhyIdNvm8 = PhyIdRead;
    EXPECT_EQ(KorReadPhyIdNvm8(handle, 4, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(KorReadPhyIdNvm8(kor_ops_test::StrayHandle(), 4, &value), 0xC86A2001u);
}

KOR_STATUS PhyOwnership(KOR_ADAPTER_HANDLE) {
    ++g_device->acquireCalls;
    return KOR_SUCCESS;
}

TEST_F(EepromOpsTest, PhyOwnershipAndInterfaceFlagsAvoidRepeatedSlotCalls) {
    EXPECT_EQ(KorAcquirePhyFlashOwnership(handle), 0xC86A0003u);
    adapter->Operations.AcquirePhyFlashOwnership = PhyOwnership;
    adapter->Operations.ReleasePhyFlashOwnership = PhyOwnership;
    adapter->Operations.AcquirePhyInterface = PhyOwnership;
    adapter->Operations.ReleasePhyInterface = PhyOwnership;
    EXPECT_EQ(KorReleasePhyFlashOwnership(handle), KOR_SUCCESS);  // not held: no call
    EXPECT_EQ(KorAcquirePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(KorAcquirePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(device.acquireCalls, 1);
    EXPECT_EQ(KorReleasePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(device.acquireCalls, 2);
    EXPECT_EQ(adapter->PhyFlashInfo.OwnershipHeld, 0);

    EXPECT_EQ(KorAcquirePhyInterface(handle), KOR_SUCCESS);
    EXPECT_EQ(KorAcquirePhyInterface(handle), KOR_SUCCESS);
    EXPECT_EQ(KorReleasePhyInterface(handle), KOR_SUCCESS);
    EXPECT_EQ(KorReleasePhyInterface(handle), KOR_SUCCESS);
    EXPECT_EQ(device.acquireCalls, 4);
}

KOR_STATUS OffloadSlot(KOR_ADAPTER_HANDLE, uint32_t mode, uint32_t) { return mode == 0x4 ? 0xC86A2019 : KOR_SUCCESS; }

TEST_F(EepromOpsTest, OffloadModeIsStoredOnlyWhenTheSlotAcceptsIt) {
    EXPECT_EQ(KorSetOffloadMode(handle, 0), KOR_SUCCESS);  // nothing to do without capabilities
    adapter->OffloadCapabilities = 0x7;
    EXPECT_EQ(KorSetOffloadMode(handle, 0x8), 1u);
    EXPECT_EQ(KorSetOffloadMode(handle, 0x1), 0xC86A0003u);  // empty slot
    EXPECT_EQ(KorGetOffloadMode(handle), 0u);
    adapter->Operations.SetOffloadMode = OffloadSlot;
    EXPECT_EQ(KorSetOffloadMode(handle, 0x3), KOR_SUCCESS);
    EXPECT_EQ(KorGetOffloadMode(handle), 0x3u);
    EXPECT_EQ(KorSetOffloadMode(handle, 0x4), 0xC86A2019u);
    EXPECT_EQ(KorGetOffloadMode(handle), 0u);  // a failure resets the mode
    EXPECT_EQ(KorSetOffloadMode(kor_ops_test::StrayHandle(), 1), 1u);
}

}  // namespace

namespace {

KOR_STATUS PhyOwnershipRefused(KOR_ADAPTER_HANDLE) {
    ++g_device->acquireCalls;
    return 0xC86A0004;
}

TEST_F(EepromOpsTest, PhyFlashOwnershipRefusesAStrayHandleAndRemembersOnlyASuccess) {
    adapter->Operations.AcquirePhyFlashOwnership = PhyOwnership;
    adapter->Operations.ReleasePhyFlashOwnership = PhyOwnership;
    EXPECT_EQ(KorAcquirePhyFlashOwnership(kor_ops_test::StrayHandle()), 0xC86A2001u);
    EXPECT_EQ(KorReleasePhyFlashOwnership(kor_ops_test::StrayHandle()), 0xC86A2001u);
    EXPECT_EQ(KorAcquirePhyFlashOwnership(nullptr), 0xC86A2001u);
    EXPECT_EQ(device.acquireCalls, 0);

    // A refused acquisition is not remembered: the next one asks the slot again.
    adapter->Operations.AcquirePhyFlashOwnership = PhyOwnershipRefused;
    EXPECT_EQ(KorAcquirePhyFlashOwnership(handle), 0xC86A0004u);
    EXPECT_EQ(adapter->PhyFlashInfo.OwnershipHeld, 0);
    adapter->Operations.AcquirePhyFlashOwnership = PhyOwnership;
    EXPECT_EQ(KorAcquirePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(adapter->PhyFlashInfo.OwnershipHeld, 1);
    EXPECT_EQ(device.acquireCalls, 2);
    // Held ownership is not taken from a stray handle's release.
    EXPECT_EQ(KorReleasePhyFlashOwnership(kor_ops_test::StrayHandle()), 0xC86A2001u);
    EXPECT_EQ(adapter->PhyFlashInfo.OwnershipHeld, 1);
    EXPECT_EQ(KorReleasePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(adapter->PhyFlashInfo.OwnershipHeld, 0);
}

}  // namespace
