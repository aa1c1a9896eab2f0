// PHY NVM information and its range checks; the traced PHY register reads.
#include "test_ops_logic_fixture.h"

namespace {

using kor_ops_test::AdapterTest;

// Checks that PHY flash calls take their bounds from an information record fetched through one
// slot, and that PHY register calls check their arguments before the slot. The fake for the
// information counts its calls, which shows whether the record was stored after the first success.
int g_infoCalls;
KOR_STATUS PhyFlashInfo(KOR_ADAPTER_HANDLE, KOR_PHY_FLASH_INFO* info) {
    ++g_infoCalls;
    info->Size = 0x100;
    info->Valid = 1;
    return KOR_SUCCESS;
}
// Returns the low byte of the offset, so the value read proves which offset arrived.
KOR_STATUS PhyFlashRead(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* value) {
    *value = (uint8_t)offset;
    return KOR_SUCCESS;
}
KOR_STATUS PhyImageRead(KOR_ADAPTER_HANDLE, uint8_t*, uint32_t, KOR_PROGRESS_CALLBACK) { return KOR_SUCCESS; }
KOR_STATUS PhyRegister(KOR_ADAPTER_HANDLE, uint32_t, uint32_t, uint16_t* value) {
    *value = 0x1234;
    return KOR_SUCCESS;
}

class PhyOpsTest : public AdapterTest {};

TEST_F(PhyOpsTest, FlashInformationIsFetchedOnceAndBoundsEveryAccess) {
    uint32_t size = 9;
    uint8_t value = 0;
    EXPECT_EQ(KorGetPhyFlashSize(handle, &size), 0xC86A0003u);  // no PHY flash operation
    // The size was 9 before, so a failed query also clears the caller's value.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(KorReadPhyFlash8(handle, 0, &value), 0xC86A0003u);

    g_infoCalls = 0;
    adapter->Operations.GetPhyFlashInfo = PhyFlashInfo;
    adapter->Operations.ReadPhyFlash8 = PhyFlashRead;
    adapter->Operations.ReadPhyFlashImage = PhyImageRead;
    // 0xFF is the last byte of a 0x100-byte flash. Success also shows that the failed queries
    // above were not stored as the answer.
    ASSERT_EQ(KorReadPhyFlash8(handle, 0xFF, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xFF);
    EXPECT_EQ(KorReadPhyFlash8(handle, 0x100, &value), 1u);
    EXPECT_EQ(g_infoCalls, 1);  // later queries use the stored record

    uint8_t buffer[0x100] = {};
    // A read needs a buffer of at least the whole flash, a write an image of at most that; 0x100
    // passes both checks.
    EXPECT_EQ(KorReadPhyFlashImage(handle, buffer, 0xFF, nullptr), 1u);  // buffer too small
    EXPECT_EQ(KorReadPhyFlashImage(handle, buffer, 0x100, nullptr), KOR_SUCCESS);
    EXPECT_EQ(KorWritePhyFlashImage(handle, buffer, 0x101, 0, nullptr), 1u);  // image too large
    EXPECT_EQ(KorWritePhyFlashImage(handle, buffer, 0x100, 0, nullptr), 0xC86A0003u);
    EXPECT_EQ(KorGetPhyFlashSize(kor_ops_test::StrayHandle(), &size), 1u);
}

TEST_F(PhyOpsTest, RegisterReadsCheckHandleAndOutTogether) {
    uint16_t value = 0;
    EXPECT_EQ(KorReadPhyRegister16Ex(handle, 1, 2, nullptr), 1u);
    // The read gives 1 for a bad handle as for a null output, while the write below gives
    // 0xC86A2001.
    EXPECT_EQ(KorReadPhyRegister16Ex(kor_ops_test::StrayHandle(), 1, 2, &value), 1u);
    EXPECT_EQ(KorReadPhyRegister16Ex(handle, 1, 2, &value), 0xC86A0003u);
    adapter->Operations.ReadPhyRegister16Ex = PhyRegister;
    EXPECT_EQ(KorReadPhyRegister16Ex(handle, 1, 2, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(KorWritePhyRegister16(kor_ops_test::StrayHandle(), 1, 2), 0xC86A2001u);
}

}  // namespace
