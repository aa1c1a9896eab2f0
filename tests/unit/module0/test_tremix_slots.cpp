// The gigabit module's classification table, its slot filler by MAC-type group, flags and
// access method, and the maximum-frame rule, on adapter records of the test's own (no device).
#include <gtest/gtest.h>

#include <memory>

#include "kor_basedriver_flash.h"
#include "kor_generic_services.h"
#include "private/tremix_i_internal.h"
#include "shared/gemlo_api.h"
#include "tremix_i.h"

namespace {

TEST(TremixMacTypes, EverySharedTypeHasItsAdapterTypeAndNothingElseHasOne) {
    const KOR_MAC_TYPE expected[41] = {0,  1,  3,  6,  7,  8,  8,  8,  8,  11, 11, 13, 13, 20,
                                       20, 30, 31, 31, 40, 50, 51, 52, 53, 54, 55, 57, 58, 59,
                                       60, 61, 62, 63, 64, 66, 67, 69, 70, 71, 72, 65, 68};
    for (gemlo_mac_type shared = 0; shared <= 40; shared++) {
        EXPECT_EQ(_KorTremixAdapterMacType(shared), expected[shared]) << "shared type " << shared;
    }
    EXPECT_EQ(_KorTremixAdapterMacType(41), 0u);
    EXPECT_EQ(_KorTremixAdapterMacType(0xFFFFFFFF), 0u);
    for (KOR_MAC_TYPE unused : {2u, 12u, 56u}) {
        for (gemlo_mac_type shared = 1; shared <= 40; shared++) {
            EXPECT_NE(_KorTremixAdapterMacType(shared), unused);
        }
    }
}

KOR_VENDOR_INFORMATION Ids(uint16_t device, uint16_t vendor = KOR_MAKER_VENDOR_ID) {
    KOR_VENDOR_INFORMATION ids = {};
    ids.VendorId = vendor;
    ids.DeviceId = device;
    return ids;
}

TEST(TremixMacTypes, RemappedIdsClassifyAsTheirTargetsAndOtherVendorsNever) {
    EXPECT_EQ(_KorTremixGetMacIdFromPci(Ids(0x1521), nullptr), KOR_MAC_TYPE_GEMLO_GQAI);
    EXPECT_EQ(_KorTremixGetMacIdFromPci(Ids(0x1000), nullptr), KOR_MAC_TYPE_GEMLO_GQC);
    for (const auto& [from, to] : {std::pair<uint16_t, uint16_t>{0x10BE, 0x10F5}, {0xFF20, 0xF0E0}}) {
        const KOR_MAC_TYPE target = _KorTremixGetMacIdFromPci(Ids(to), nullptr);
        EXPECT_NE(target, 0u) << std::hex << to;
        EXPECT_EQ(_KorTremixGetMacIdFromPci(Ids(from), nullptr), target) << std::hex << from;
    }
    KOR_VENDOR_INFORMATION other = Ids(0x1521, 0x1234);
    EXPECT_FALSE(_KorTremixIsDeviceFromPci(&other));
    KOR_VENDOR_INFORMATION unknown = Ids(0xFFFF);
    EXPECT_FALSE(_KorTremixIsDeviceFromPci(&unknown));
    EXPECT_FALSE(_KorTremixIsDeviceFromPci(nullptr));
    // The caller's record is classified in place.
    gemlo_hw hw = {};
    EXPECT_EQ(_KorTremixGetMacIdFromPci(Ids(0xFF20), &hw), _KorTremixGetMacIdFromPci(Ids(0xF0E0), nullptr));
    EXPECT_EQ(hw.device_id, 0xF0E0);
}

enum class Access { Mapped, PortIo, PciWindow, BaseDriver };

struct FillerCase {
    const char* name;
    KOR_MAC_TYPE mac;
    uint32_t flags;
    bool exclusive;
    uint16_t deviceId;
    Access access;
    bool filterCount;  // GetMaxFilterCount
    bool wakeUp;       // the wake-up and RSS group
};

void PrintTo(const FillerCase& c, std::ostream* out) { *out << c.name; }

class TremixFiller : public ::testing::TestWithParam<FillerCase> {};

TEST_P(TremixFiller, InstallsTheRegisterPathAndTheTypeGroupsOfItsCase) {
    const FillerCase& c = GetParam();
    auto adapter = std::make_unique<KorAdapter>();
    adapter->MacType = c.mac;
    adapter->MemoryBarExclusive = c.exclusive ? 1 : 0;
    adapter->VendorInformation.DeviceId = c.deviceId;
    // A slot the filler empties and one it never names, both set beforehand.
    adapter->Operations.ReadMacRegister16 = [](KOR_ADAPTER_HANDLE, uint32_t, uint16_t*) -> KOR_STATUS { return 0; };
    adapter->Operations.InitializeAdminQ = [](KOR_ADAPTER_HANDLE, uint32_t) -> KOR_STATUS { return 0; };
    _KorTremixSetupAdapterOperations(adapter.get(), c.flags);
    const KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;

    switch (c.access) {
    case Access::Mapped: EXPECT_EQ(ops.ReadMacRegister32, _KorTremixReadMacRegister32); break;
    case Access::PortIo: EXPECT_EQ(ops.ReadMacRegister32, _KorTremixReadRegisterPortIo); break;
    case Access::PciWindow: EXPECT_EQ(ops.ReadMacRegister32, _KorReadMacRegisterViaPciConfig); break;
    case Access::BaseDriver: EXPECT_EQ(ops.ReadMacRegister32, _KorBaseDriverReadRegister32); break;
    }
    // The window check comes with an offered window, whichever path the registers take.
    const bool windowOffered = (c.flags & 0x6) == 0x2 && _KorTremixHasPciWindow(c.mac);
    EXPECT_EQ(ops.IsPciCsrAccessSupported != nullptr, windowOffered);
    EXPECT_EQ(ops.GetFlashWindowSize != nullptr, c.access == Access::BaseDriver);
    EXPECT_EQ(ops.GetMaxFilterCount != nullptr, c.filterCount);
    EXPECT_EQ(ops.GetRssHwSpecs != nullptr, c.wakeUp);
    EXPECT_EQ(ops.SetWakeUpFilterControl != nullptr, c.wakeUp);
    EXPECT_EQ(ops.ReadMacRegister16, nullptr);
    EXPECT_NE(ops.InitializeAdminQ, nullptr) << "a slot the filler does not name keeps its value";
    EXPECT_NE(ops.ReleaseAdapter, nullptr);
    EXPECT_NE(ops.SetupAdapterOperations, nullptr);
    EXPECT_NE(ops.ReadSerialNumber, nullptr);
    const bool vf = _KorTremixIsVirtualFunctionId(c.deviceId);
    EXPECT_EQ(ops.ResetAdapter == _KorTremixResetAdapter, !vf);
    ASSERT_NE(ops.ResetAdapter, nullptr);
    if (vf) {
        EXPECT_EQ(ops.ResetAdapter(adapter.get()), KOR_SUCCESS);
    }
}

constexpr uint32_t kWindow = 0x2;
constexpr uint32_t kPortIo = 0x4;

const FillerCase kFillerCases[] = {
    {"GqcMapped", 1, 0, false, 0x1000, Access::Mapped, false, false},
    {"GqiWindowAskedButNotOffered", 20, kWindow, false, 0x10D3, Access::Mapped, false, false},
    {"GqsWindowAskedButNotOffered", 64, kWindow, false, 0x10C9, Access::Mapped, true, false},
    {"GqhlWindow", 55, kWindow, false, 0x1502, Access::PciWindow, false, false},
    {"GqaiWindow", 67, kWindow, false, 0x1521, Access::PciWindow, true, true},
    {"GqaiPortIo", 67, kPortIo, false, 0x1521, Access::PortIo, true, true},
    {"BaseDriverFlagBeatsPortIo", 67, kPortIo | 0x2000, false, 0x1521, Access::BaseDriver, true, true},
    {"BaseDriverFlagBeatsTheWindow", 55, kWindow | 0x2000, false, 0x1502, Access::BaseDriver, false, false},
    {"ExclusiveBarWithItsFlag", 72, 0x4000, true, 0x15F2, Access::BaseDriver, true, true},
    {"ExclusiveFlagWithoutAnExclusiveBar", 72, 0x4000, false, 0x15F2, Access::Mapped, true, true},
    {"ExclusiveBarWithoutTheFlag", 72, 0, true, 0x15F2, Access::Mapped, true, true},
    {"VirtualFunctionKeepsItsResetToItself", 68, 0, false, 0x1520, Access::Mapped, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, TremixFiller, ::testing::ValuesIn(kFillerCases),
                         [](const ::testing::TestParamInfo<FillerCase>& info) { return std::string(info.param.name); });

TEST(TremixFiller, AgainWithTheCsrFieldClearedGoesBackToTheMappedSet) {
    auto adapter = std::make_unique<KorAdapter>();
    adapter->MacType = 67;
    _KorTremixSetupAdapterOperations(adapter.get(), kPortIo);
    ASSERT_EQ(adapter->Operations.ReadMacRegister32, _KorTremixReadRegisterPortIo);
    _KorTremixSetupAdapterOperations(adapter.get(), 0);
    EXPECT_EQ(adapter->Operations.ReadMacRegister32, _KorTremixReadMacRegister32);
}

struct FrameCase {
    const char* name;
    KOR_MAC_TYPE mac;
    uint32_t pba;  // receive KB in bits 0-15, transmit KB in bits 16-31
    bool hubTxOnly;
    uint32_t phyType;
    uint32_t expected;
};

TEST(TremixMaxFrame, TheStoredWordFollowsThePacketBufferAndNeverWraps) {
    const FrameCase cases[] = {
        {"TenKilobytesEachWay", 20, 0x000A000A, false, 0, 10240 - 17},
        {"TheSmallerSideCounts", 20, 0x0014000A, false, 0, 10240 - 17},
        {"BiggerBuffersKeepTheLimit", 20, 0x00300030, false, 0, 16367},
        {"RegisterReadingZero", 20, 0, false, 0, 16367},
        {"SixtyFourKilobytesCutToSixteenBits", 20, 0x00400040, false, 0, 16367},
        {"HubWithTransmitOnlyBits", 50, 0x000A0030, true, 0, 9216},
        {"HubWithTheYqfPhy", 55, 0x00300030, false, GEMLO_PHY_YQF, 1500},
        {"LaterTypesSkipTheBuffer", 67, 0x00010001, false, 0, 9216},
        {"OldTypeWithASmallBuffer", 8, 0x00080008, false, 0, 8192 - 17},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EQ(_KorTremixMaxFrameFromPba(c.mac, 16367, c.pba, c.hubTxOnly, c.phyType), c.expected) << c.name;
    }
}

TEST(TremixQueues, CountsByTypeAndDevice) {
    struct Case {
        KOR_MAC_TYPE mac;
        uint16_t device;
        uint32_t tx;
        uint32_t rx;
    };
    const Case cases[] = {{1, 0x1000, 1, 1},  {50, 0x10BD, 1, 1}, {20, 0x10D3, 2, 1}, {20, 0x10DF, 1, 1},
                          {31, 0x10C9, 2, 2}, {31, 0x10EA, 1, 1}, {63, 0x10A7, 4, 4}, {64, 0x10C9, 16, 16},
                          {67, 0x1521, 8, 8}, {71, 0x157B, 2, 2}, {68, 0x1520, 1, 1}};
    for (const Case& c : cases) {
        auto adapter = std::make_unique<KorAdapter>();
        adapter->MacType = c.mac;
        adapter->VendorInformation.DeviceId = c.device;
        uint32_t tx = 0;
        uint32_t rx = 0;
        _KorTremixQueueCounts(adapter.get(), &tx, &rx);
        EXPECT_EQ(tx, c.tx) << c.mac << " " << std::hex << c.device;
        EXPECT_EQ(rx, c.rx) << c.mac << " " << std::hex << c.device;
    }
}

}  // namespace
