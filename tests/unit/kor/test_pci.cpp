// Device records, configuration access, capability walks, device-id overrides and scans on
// simulated functions in base-driver mode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kor_adapter.h"
#include "kor_pci.h"
#include "test_pci_fixture.h"

namespace {

using pcitest::DriverlessHost;
using pcitest::Function;

class PciDriverless : public DriverlessHost {
protected:
    void SetUp() override {
        DriverlessHost::SetUp();
        Start({Function("0000:3b:00.0", "0x1572"), Function("0000:3b:00.1", "0x1572")});
        location_ = Scanned(0x3b, 0, 0);
    }
    void SetBars(const std::vector<uint32_t>& bars) {
        for (uint32_t i = 0; i < 6; ++i) {
            function("0000:3b:00.0").writeConfig32(0x10 + 4 * i, i < bars.size() ? bars[i] : 0);
        }
    }
    KOR_DEVICE_LOCATION location_{};
};

struct BarCase {
    const char* name;
    std::vector<uint32_t> bars;
    std::vector<std::pair<uint32_t, uint64_t>> entries;  // type, address
};

TEST_F(PciDriverless, DeviceRecordWalksTheBars) {
    const BarCase cases[] = {
        {"64-bit BAR 0 takes BAR 1", {0xF000000C, 0x00000001, 0xE0000000}, {{2, 0x1F0000000ull}, {2, 0xE0000000}}},
        {"64-bit BAR 5 has no entry", {0xD0000000, 0, 0, 0, 0, 0xC000000C}, {{2, 0xD0000000}}},
        {"zero BAR 0 stays, zero others go", {0, 0, 0xE001, 0}, {{2, 0}, {1, 0xE000}}},
        {"I/O and 32-bit memory", {0xE0000000, 0xC0A1, 0, 0xF0000008}, {{2, 0xE0000000}, {1, 0xC0A0}, {2, 0xF0000000}}},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetBars(c.bars);
        KOR_DEVICE device;
        memset(&device, 0x5A, sizeof(device));
        ASSERT_EQ(_KorBuildDeviceRecord(location_, &device), KOR_SUCCESS);
        EXPECT_EQ(device.Signature, KOR_RECORD_SIGNATURE);
        EXPECT_EQ(device.FromConfigSpace, 1);
        ASSERT_EQ(device.BarCount, c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(device.Bars[i].Type, c.entries[i].first) << i;
            EXPECT_EQ(device.Bars[i].Address, c.entries[i].second) << i;
        }
        for (size_t i = c.entries.size(); i < 6; ++i) {
            EXPECT_EQ(device.Bars[i].Type, 0u) << "unused entries are cleared";
        }
    }
}

TEST_F(PciDriverless, DeviceRecordCarriesTheIdentity) {
    hostsim::Function& f = function("0000:3b:00.0");
    f.writeConfig32(0x08, 0x02000003);  // class 02, sub-class 00, revision 3
    f.writeConfig32(0x2C, 0x00AB1E6C);  // subsystem 0x00AB of the maker
    f.writeConfig32(0x3C, 0x0000010B);  // interrupt line 11
    KOR_DEVICE device{};
    ASSERT_EQ(KorGetDeviceInformation(location_, &device), KOR_SUCCESS);
    EXPECT_EQ(device.VendorId, KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(device.DeviceId, 0x1572);
    EXPECT_EQ(device.Revision, 3);
    EXPECT_EQ(device.ClassCode, 2u);
    EXPECT_EQ(device.SubClass, 0);
    EXPECT_EQ(device.SubsystemVendorId, 0x1E6C);
    EXPECT_EQ(device.SubsystemId, 0x00AB);
    EXPECT_EQ(device.InterruptLine, 11u);
    EXPECT_TRUE(_KorIsSameLocation(&device.Location, &location_));
    EXPECT_EQ(KorGetDeviceBarAddress(&device, 0, KOR_BAR_TYPE_MEMORY), device.Bars[0].Address);
    EXPECT_EQ(KorGetDeviceBarAddress(&device, 5, KOR_BAR_TYPE_MEMORY), 0u);
    EXPECT_EQ(KorGetDeviceInformation(location_, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(PciDriverless, ConfigReadsAndTheirChecks) {
    function("0000:3b:00.0").writeConfig32(0x04, 0x00100406);
    uint16_t word = 0;
    ASSERT_EQ(KorReadPciConfig16(location_, 6, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0x0010) << "offset 6 is the status register";
    ASSERT_EQ(KorReadPciConfig16(location_, 4, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0x0406) << "offset 4 is the command register";
    uint32_t dword = 0;
    ASSERT_EQ(KorReadPciConfig32Ex(location_, 1, 0x5, &dword), KOR_SUCCESS);
    EXPECT_EQ(dword, 0x00100006u) << "bytes 1 and 3 are masked out";
    ASSERT_EQ(_KorReadPciConfigDwordChecked(location_, 0x40, &dword), KOR_SUCCESS) << "extended dword by index";

    EXPECT_EQ(KorReadPciConfig32(location_, 64, &dword), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReadPciConfig32(location_, 0, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReadPciConfig16(location_, 256, &word), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorReadPciConfigDwordChecked(location_, 1024, &dword), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorReadPciConfigDwords(location_, &dword, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReadPciConfigSpace(location_, nullptr, 16), KOR_INVALID_PARAMETER);
}

TEST_F(PciDriverless, WritesAndTheExtendedSpaceNeedTheToolDriver) {
    uint8_t block[8] = {};
    EXPECT_EQ(KorWritePciConfig32(location_, 1, 7), KOR_PCI_CONFIG_UNAVAILABLE);
    EXPECT_EQ(KorWritePciConfig32Ex(location_, 1, 0x3, 7), KOR_PCI_CONFIG_UNAVAILABLE);
    EXPECT_EQ(KorWritePciConfig16(location_, 6, 7), KOR_PCI_CONFIG_UNAVAILABLE);
    EXPECT_EQ(_KorWritePciConfigDwordChecked(location_, 0x50, 7), KOR_PCI_CONFIG_UNAVAILABLE);
    EXPECT_EQ(_KorReadPciExConfigBlock(location_, 0x100, 8, block), KOR_PCI_CONFIG_UNAVAILABLE);
    EXPECT_EQ(_KorWritePciExConfig16(location_, 0x100, 1), KOR_PCI_CONFIG_UNAVAILABLE);
    EXPECT_EQ(KorWritePciExConfig32Masked(location_, 0x40, 0x3, 1), KOR_PCI_CONFIG_UNAVAILABLE);
}

TEST_F(PciDriverless, CapabilityWalkFindsTheSimulatedList) {
    uint32_t offset = 0;
    ASSERT_EQ(_KorFindPciCapability(location_, KOR_PCI_CAP_MSI, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, 0x50u);
    ASSERT_EQ(_KorFindPciCapability(location_, KOR_PCI_CAP_PCI_EXPRESS, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, 0xA0u);
    EXPECT_EQ(KorFindPciExpressCapability(location_), KOR_SUCCESS);
    EXPECT_EQ(_KorFindPciCapability(location_, KOR_PCI_CAP_PCIX, nullptr), KOR_PCI_CAPABILITY_NOT_FOUND);
    EXPECT_FALSE(KorIsPciXDevice(location_));
    EXPECT_TRUE(KorHasPciCapability(location_, KOR_PCI_CAP_MSIX, &offset));
    EXPECT_EQ(offset, 0x70u);
}

TEST_F(PciDriverless, CapabilityWalkEndsOnALoopedList) {
    hostsim::Function& f = function("0000:3b:00.0");
    uint8_t capability[2] = {0x01, 0x40};  // the capability at 0x40 points to itself
    f.writeConfig(0x40, capability, 2);
    EXPECT_EQ(_KorFindPciCapability(location_, KOR_PCI_CAP_PCI_EXPRESS, nullptr), KOR_PCI_CAPABILITY_NOT_FOUND);
    std::vector<uint8_t> copy(256);
    f.readConfig(0, copy.data(), 256);
    EXPECT_EQ(_KorFindCapabilityInConfigCopy(copy.data(), KOR_PCI_CAP_PCI_EXPRESS, nullptr), nullptr);
}

TEST(PciConfigCopy, CapabilitySearchesInCopies) {
    std::vector<uint8_t> config(4096, 0);
    config[6] = 0x10;
    config[0x34] = 0x40;
    config[0x40] = 0x01;
    config[0x41] = 0x60;
    config[0x60] = 0x05;
    uint32_t offset = 0;
    EXPECT_EQ(_KorFindCapabilityInConfigCopy(config.data(), 0x05, &offset), config.data() + 0x60);
    EXPECT_EQ(offset, 0x60u);
    config[6] = 0;
    EXPECT_EQ(_KorFindCapabilityInConfigCopy(config.data(), 0x05, &offset), nullptr) << "no capability-list bit";

    auto header = [&](uint32_t at, uint32_t value) { memcpy(config.data() + at, &value, 4); };
    header(0x100, 0x14010001);  // AER, next 0x140
    header(0x140, 0x00010003);  // serial number, last
    ASSERT_EQ(_KorFindExtendedCapability(config.data(), 3, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, 0x140u);
    EXPECT_EQ(_KorFindExtendedCapability(config.data(), 0x19, &offset), KOR_PCI_CAPABILITY_NOT_FOUND);
    header(0x140, 0x10010003);  // points back to 0x100
    EXPECT_EQ(_KorFindExtendedCapability(config.data(), 0x19, &offset), KOR_PCI_CAPABILITY_NOT_FOUND);
    EXPECT_EQ(_KorFindExtendedCapability(config.data(), 0, &offset), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorFindExtendedCapability(nullptr, 3, &offset), KOR_INVALID_PARAMETER);
}

TEST_F(PciDriverless, DeviceIdOverrideChangesTheIdentity) {
    ASSERT_EQ(KorSetDeviceId(&location_, 0x1583, nullptr), KOR_SUCCESS);
    KOR_DEVICE device{};
    ASSERT_EQ(KorGetDeviceInformation(location_, &device), KOR_SUCCESS);
    EXPECT_EQ(device.DeviceId, 0x1583);
    uint32_t dwords[16] = {};
    ASSERT_EQ(_KorReadPciConfigDwords(location_, dwords, 16), KOR_SUCCESS);
    EXPECT_EQ(dwords[0], 0x15831E6Cu);

    // The same location reuses its entry; the other function keeps its id.
    ASSERT_EQ(KorSetDeviceId(&location_, 0x1584, nullptr), KOR_SUCCESS);
    ASSERT_EQ(KorGetDeviceInformation(location_, &device), KOR_SUCCESS);
    EXPECT_EQ(device.DeviceId, 0x1584);
    ASSERT_EQ(KorGetDeviceInformation(Scanned(0x3b, 0, 1), &device), KOR_SUCCESS);
    EXPECT_EQ(device.DeviceId, 0x1572);

    // Records handed in get the id; vendor 0x1678 is kept, a header gets the maker's vendor.
    KOR_DEVICE foreign{};
    foreign.Signature = KOR_RECORD_SIGNATURE;
    foreign.VendorId = 0x1678;
    ASSERT_EQ(KorSetDeviceId(&location_, 0x1585, &foreign), KOR_SUCCESS);
    EXPECT_EQ(foreign.VendorId, 0x1678);
    EXPECT_EQ(foreign.DeviceId, 0x1585);
    uint8_t header[64] = {};
    ASSERT_EQ(KorSetDeviceId(&location_, 0x1586, header), KOR_SUCCESS);
    EXPECT_EQ(header[0] | header[1] << 8, KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(header[2] | header[3] << 8, 0x1586);

    EXPECT_EQ(KorSetDeviceId(nullptr, 0x1586, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorSetDeviceId(&location_, 0, nullptr), KOR_INVALID_PARAMETER);
}

// The OS layer's start-up forgets the open records and the device-id overrides through the
// hook the access layer registers; without the hook it leaves both alone.
TEST_F(PciDriverless, OsStartUpForgetsOpenRecordsAndOverridesThroughTheHook) {
    struct Run {
        bool hooked;
        bool forgotten;
    };
    for (const Run run : {Run{true, true}, Run{false, false}}) {
        SCOPED_TRACE(run.hooked ? "hook registered" : "no hook");
        KorAdapter* record = nullptr;
        ASSERT_EQ(_KorAllocateAdapter(location_, &record), KOR_SUCCESS);
        ASSERT_EQ(KorSetDeviceId(&location_, 0x1583, nullptr), KOR_SUCCESS);
        if (!run.hooked) {
            KorOsSetAccessLayerHooks(nullptr);
        }
        ASSERT_EQ(KorInitializeOsEx(pcitest::kDriverlessFlags), KOR_SUCCESS);
        _KorRegisterOsHooks();

        uint16_t id = 0;
        EXPECT_EQ(KorIsAdapterHandleValid(record), !run.forgotten);
        EXPECT_EQ(_KorGetOpenAdapterCount(), run.forgotten ? 0u : 1u);
        EXPECT_EQ(_KorFindDeviceIdOverride(&location_, &id), run.forgotten ? KOR_NOT_A_PCI_SLOT : KOR_SUCCESS);
        // A forgotten record is not freed: its owner still holds the blocks.
        if (run.forgotten) {
            KOR_FREE(record->PrivateOperations);
            KOR_FREE(record);
        } else {
            _KorFreeAdapter(record);
            _KorResetDeviceIdOverrides();
        }
    }
}

TEST(PciOverrideTable, TheEntryAfterTheLastIsRefused) {
    KOR_DEVICE_LOCATION l{};
    for (uint32_t i = 0; i < KOR_DEVICE_ID_OVERRIDE_COUNT; ++i) {
        l.Bus = (uint8_t)i;
        ASSERT_EQ(KorSetDeviceId(&l, 0x1000, nullptr), KOR_SUCCESS) << i;
    }
    l.Bus = 200;
    EXPECT_EQ(KorSetDeviceId(&l, 0x1000, nullptr), KOR_NOT_ENOUGH_SPACE);
    l.Bus = 5;
    EXPECT_EQ(KorSetDeviceId(&l, 0x1001, nullptr), KOR_SUCCESS) << "a known location still updates";
    uint16_t id = 0;
    ASSERT_EQ(_KorFindDeviceIdOverride(&l, &id), KOR_SUCCESS);
    EXPECT_EQ(id, 0x1001);
    _KorResetDeviceIdOverrides();
    EXPECT_EQ(_KorFindDeviceIdOverride(&l, &id), KOR_NOT_A_PCI_SLOT);
}

TEST_F(PciDriverless, ScansAndLocationLookups) {
    uint16_t count = 0;
    ASSERT_EQ(KorScanPciBus(nullptr, &count), KOR_NOT_ENOUGH_SPACE);
    ASSERT_EQ(count, 2);
    std::vector<KOR_DEVICE_LOCATION> locations(count);
    ASSERT_EQ(KorScanPciBus(locations.data(), &count), KOR_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(KorScanPciBus(locations.data(), nullptr), KOR_INVALID_PARAMETER);

    uint32_t highest = 9;
    ASSERT_EQ(KorGetPciMaxFunction(&location_, &highest), KOR_SUCCESS);
    EXPECT_EQ(highest, 1u);

    KOR_DEVICE_LOCATION found{};
    ASSERT_EQ(KorGetDeviceLocationFromPciExpressSlot(0x3b | (KorMakeDeviceFunction(0, 1) << 8), &found), KOR_SUCCESS);
    EXPECT_EQ(found.Bus, 0x3b);
    EXPECT_EQ(KorLocationFunction(found), 1u);
    KOR_DEVICE_LOCATION untouched{};
    untouched.Bus = 0x77;
    ASSERT_EQ(KorGetDeviceLocationFromPciExpressSlot(0x10, &untouched), KOR_SUCCESS);
    EXPECT_EQ(untouched.Bus, 0x77) << "no match leaves the location as it was";

    KOR_DEVICE_LOCATION missing{};
    missing.Bus = 0x99;
    EXPECT_EQ(_KorLookupScannedLocation(&missing, &found), KOR_NOT_A_PCI_SLOT);

    function("0000:3b:00.1").writeConfig32(0x2C, 0x12341E6C);
    uint8_t header[64] = {};
    function("0000:3b:00.1").readConfig(0, header, 64);
    ASSERT_EQ(KorGetDeviceLocationFromIds(header, &found), KOR_SUCCESS);
    EXPECT_EQ(KorLocationFunction(found), 1u);
    header[8] ^= 0xFF;  // another revision
    EXPECT_EQ(KorGetDeviceLocationFromIds(header, &found), KOR_NOT_A_PCI_SLOT);

    KOR_DEVICE device{};
    EXPECT_EQ(KorGetDeviceLocationFromKorDevice(&device, &found), KOR_NOT_A_PCI_SLOT);

    function("0000:3b:00.0").writeConfig32(0x0C, 0x00800000);
    EXPECT_TRUE(_KorIsMultiFunctionDevice(location_));
    function("0000:3b:00.0").writeConfig32(0x0C, 0x00000000);
    EXPECT_FALSE(_KorIsMultiFunctionDevice(location_));
}

class PciEmptyHost : public DriverlessHost {};

TEST_F(PciEmptyHost, AnEmptyScanIsRepeatedAndCountsNothing) {
    Start(nlohmann::json::array());
    uint16_t count = 7;
    EXPECT_EQ(KorScanPciBus(nullptr, &count), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(count, 0);
    uint32_t highest = 5;
    KOR_DEVICE_LOCATION l{};
    EXPECT_EQ(KorGetPciMaxFunction(&l, &highest), KOR_SUCCESS);
    EXPECT_EQ(highest, 0u);
}

}  // namespace

namespace {

TEST_F(PciDriverless, DeviceRecordKeepsEveryBitOfTheSubsystemIds) {
    struct Case {
        uint32_t Dword11;
        uint16_t SubsystemVendorId;
        uint16_t SubsystemId;
    };
    const Case cases[] = {
        {0x00AB1E6C, 0x1E6C, 0x00AB},
        {0x80019A5C, 0x9A5C, 0x8001},  // bit 15 of both
        {0xFFFF8000, 0x8000, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dword11);
        function("0000:3b:00.0").writeConfig32(0x2C, c.Dword11);
        KOR_DEVICE device{};
        ASSERT_EQ(_KorBuildDeviceRecord(location_, &device), KOR_SUCCESS);
        EXPECT_EQ(device.SubsystemVendorId, c.SubsystemVendorId);
        EXPECT_EQ(device.SubsystemId, c.SubsystemId);
    }
}

}  // namespace
