// Filter set-up with its generated test flows, and the time-difference check.
#include "test_ops_logic_fixture.h"

namespace {

using kor_ops_test::AdapterTest;

uint32_t TwoFilters(KOR_ADAPTER_HANDLE, uint32_t kind) { return kind == 1 ? 2 : 0; }

class SettingsTest : public AdapterTest {
protected:
    void TearDown() override {
        _KorFreeDiagnosticsRecords(adapter);
        AdapterTest::TearDown();
    }
};

TEST_F(SettingsTest, GeneratedFlowsAvoidThePortsOfListedFilters) {
    adapter->Operations.GetMaxFilterCount = TwoFilters;
    uint8_t filters[2 * KOR_FILTER_SIZE] = {};
    // Candidate 0 would use ports 31 and 37; a listed filter takes 31.
    const uint32_t taken = 31;
    memcpy(filters, &taken, 4);
    uint8_t record[KOR_FILTER_SETUP_SIZE] = {};
    void* list = filters;
    memcpy(record, &list, sizeof(list));

    EXPECT_EQ(KorSetupFilters(handle, record, false), 0xC86A2013u);  // no list yet, nothing to install
    ASSERT_EQ(KorSetupFilters(handle, record, true), KOR_SUCCESS);
    const uint8_t* generated = adapter->FilterSetup + 8;
    uint32_t first = 0;
    uint32_t second = 0;
    memcpy(&first, generated, 4);
    memcpy(&second, generated + 4, 4);
    EXPECT_EQ(first, 7u + 60u);  // candidate 1: p[1] + 30 * 2
    EXPECT_EQ(second, 11u + 60u);
    EXPECT_EQ(generated[12], 0);                    // queue 0 for flow 0
    EXPECT_EQ(generated[KOR_FILTER_SIZE + 12], 1);  // queue 1 for flow 1

    // The caller gets the record back with its own list pointer and a copy of the filters.
    uint8_t copy[KOR_FILTER_SETUP_SIZE] = {};
    uint8_t copiedFilters[2 * KOR_FILTER_SIZE] = {};
    void* copyList = copiedFilters;
    memcpy(copy, &copyList, sizeof(copyList));
    ASSERT_EQ(KorGetFilters(handle, copy), KOR_SUCCESS);
    void* returned = nullptr;
    memcpy(&returned, copy, sizeof(returned));
    EXPECT_EQ(returned, copyList);
    EXPECT_EQ(memcmp(copiedFilters, filters, sizeof(filters)), 0);
    EXPECT_EQ(memcmp(copy + 8, generated, 10 * KOR_FILTER_SIZE), 0);

    void* none = nullptr;
    memcpy(record, &none, sizeof(none));
    EXPECT_EQ(KorSetupFilters(handle, record, true), 1u);
}

TEST_F(SettingsTest, TimeDifferenceIsStoredOnlyWhenNotBelowTheReference) {
    const uint64_t reference[2] = {100, 1};
    ASSERT_EQ(KorSetDiagnosticParameterPair(handle, reference), KOR_SUCCESS);
    // Period 8 with 0 digits: 125 x 1000^-1, not below the reference.
    ASSERT_EQ(KorCheckTimeDifference(handle, 8, 0, 77), KOR_SUCCESS);
    KOR_TIME_SYNC_SETTINGS settings = {};
    ASSERT_EQ(KorGetTimeSyncSettings(handle, &settings), KOR_SUCCESS);
    EXPECT_EQ(settings.TimeRecord.Value, 125u);
    EXPECT_EQ(settings.Value, 77u);
    EXPECT_EQ(settings.Delay, 0u);  // 125 / 100 halved
    // Period 16 has no exact record at 0 digits (62500 x 1000^0): below the reference, so the
    // stored value and delay are cleared.
    EXPECT_EQ(KorCheckTimeDifference(handle, 16, 0, 5), 1u);
    ASSERT_EQ(KorGetTimeSyncSettings(handle, &settings), KOR_SUCCESS);
    EXPECT_EQ(settings.Value, 0u);
    EXPECT_EQ(KorCheckTimeDifference(kor_ops_test::StrayHandle(), 8, 0, 1), 1u);
}

uint32_t FourEntries(KOR_ADAPTER_HANDLE) { return 4; }

TEST_F(SettingsTest, SaTableIsKeptByTheAdapterAndEntriesAreSelectedByIndex) {
    adapter->Operations.GetIpSecSaTableSize = FourEntries;
    uint8_t table[4 * 56] = {};
    for (uint32_t i = 0; i < sizeof(table); ++i) {
        table[i] = (uint8_t)i;
    }
    KOR_IPSEC_SA_DESCRIPTOR descriptor = {table, 4, 1, 0, 0};
    ASSERT_EQ(KorIpSecLoadSaTable(handle, &descriptor), KOR_SUCCESS);
    EXPECT_NE(adapter->IpSecSaTable.Table, (void*)table);  // the adapter keeps its own copy
    table[56] = 0xEE;                                      // later changes stay with the caller

    uint8_t entry[56] = {};
    ASSERT_EQ(KorSetCurrentIpSecSa(handle, 1, entry), KOR_SUCCESS);
    EXPECT_EQ(entry[0], 56);
    EXPECT_EQ(entry[55], 111);
    EXPECT_EQ(KorGetIpSecSaEntry(handle, entry), 1u);
    EXPECT_EQ(KorSetCurrentIpSecSa(handle, 9, entry), KOR_SUCCESS);  // beyond the table: nothing copied
    EXPECT_EQ(entry[0], 56);
    // The current entry is written back (the builder's sequence numbers); beyond the table, refused.
    EXPECT_EQ(KorSetIpSecSaEntry(handle, entry), KOR_INVALID_PARAMETER);
    ASSERT_EQ(KorSetCurrentIpSecSa(handle, 2, nullptr), KOR_SUCCESS);
    uint8_t written[56] = {};
    written[55] = 0x5A;
    ASSERT_EQ(KorSetIpSecSaEntry(handle, written), KOR_SUCCESS);
    EXPECT_EQ(static_cast<uint8_t*>(adapter->IpSecSaTable.Table)[2 * 56 + 55], 0x5A);
    EXPECT_EQ(static_cast<uint8_t*>(adapter->IpSecSaTable.Table)[56], 56) << "the other entries stay";
    ASSERT_EQ(KorSetCurrentIpSecSa(handle, 1, nullptr), KOR_SUCCESS);

    uint8_t copy[4 * 56] = {};
    KOR_IPSEC_SA_DESCRIPTOR back = {copy, 0, 0, 0, 0};
    ASSERT_EQ(KorIpSecGetSaTable(handle, &back), KOR_SUCCESS);
    EXPECT_EQ(back.Table, (void*)copy);
    EXPECT_EQ(back.Count, 4);
    EXPECT_EQ(copy[56], 56);
}

TEST(VendorInformation, WildcardsLeaveTheHeaderAlone) {
    KOR_DEVICE device = {};
    device.VendorId = KOR_MAKER_VENDOR_ID;
    device.DeviceId = 0x1572;
    device.SubsystemVendorId = 0x1028;
    device.SubsystemId = 0x0001;
    device.Revision = 2;
    KOR_VENDOR_INFORMATION information = {};
    ASSERT_EQ(KorGetVendorInformationFromKorDevice(&device, &information), KOR_SUCCESS);
    EXPECT_EQ(information.SubsystemVendorId, 0x1028);
    EXPECT_EQ(KorGetVendorInformationFromKorDevice(nullptr, &information), 1u);

    uint8_t header[64] = {};
    header[8] = 7;
    header[44] = 0x34;
    information.DeviceId = 0xFFFF;  // wildcard
    information.Revision = 0xFF;    // wildcard
    ASSERT_EQ(KorApplyVendorInformationToPciDevice(header, &information), KOR_SUCCESS);
    EXPECT_EQ(header[0] | header[1] << 8, KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(header[2] | header[3] << 8, 0);  // device id kept
    EXPECT_EQ(header[8], 7);                   // revision kept
    EXPECT_EQ(header[44] | header[45] << 8, 0x1028);
    EXPECT_EQ(header[46] | header[47] << 8, 0x0001);
    EXPECT_EQ(KorApplyVendorInformationToPciDevice(header, nullptr), 1u);
}

}  // namespace
