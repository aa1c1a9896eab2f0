// The firmware-table scan over a memory image: the ACPI walk to the MCFG base and its cache,
// the extended configuration window it gives, ASF!, SMBIOS, $PIR and the iBFT.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "kor_firmware_tables.h"
#include "kor_pci.h"

namespace {

// Physical memory as a few regions of bytes; a range outside every region cannot be mapped.
struct MemoryImage {
    std::map<uint64_t, std::vector<uint8_t>> regions;
    int maps = 0;
    const uint8_t* refused = nullptr;  // a copy over this byte is refused

    uint8_t* at(uint64_t physical, uint32_t length) {
        for (auto& [base, bytes] : regions) {
            if (physical >= base && physical + length <= base + bytes.size()) {
                return bytes.data() + (physical - base);
            }
        }
        return nullptr;
    }
    void put(uint64_t physical, const void* data, uint32_t length) { memcpy(at(physical, length), data, length); }
    void put32(uint64_t physical, uint32_t v) { put(physical, &v, 4); }
};

MemoryImage* gImage = nullptr;

KOR_STATUS ImageMap(void** mapped, uint64_t physical, uint32_t* length) {
    ++gImage->maps;
    uint8_t* p = gImage->at(physical, *length);
    if (p == nullptr) {
        return 0xC86A8022;
    }
    *mapped = p;
    return KOR_SUCCESS;
}
KOR_STATUS ImageUnmap(void*, uint64_t, uint32_t) { return KOR_SUCCESS; }
bool ImageRefuses(const void* mapped, uint32_t n) {
    const auto* p = static_cast<const uint8_t*>(mapped);
    return gImage->refused != nullptr && gImage->refused >= p && gImage->refused < p + n;
}
bool ImageCopyFrom(void* d, const void* s, uint32_t n) { return !ImageRefuses(s, n) && memcpy(d, s, n) != nullptr; }
bool ImageCopyTo(void* d, const void* s, uint32_t n) { return !ImageRefuses(d, n) && memcpy(d, s, n) != nullptr; }
const KOR_PHYSICAL_MEMORY_ACCESS kImageAccess = {ImageMap, ImageUnmap, ImageCopyFrom, ImageCopyTo};

constexpr uint64_t kRsdt = 0x7000000;
constexpr uint64_t kMcfg = 0x7001000;
constexpr uint64_t kApic = 0x7002000;
constexpr uint64_t kBase = 0xB0000000;

class FirmwareTables : public ::testing::Test {
protected:
    void SetUp() override {
        image_.regions[0xA0000] = std::vector<uint8_t>(0x60000, 0);
        image_.regions[0x7000000] = std::vector<uint8_t>(0x3000, 0);
        gImage = &image_;
        _KorSetPhysicalMemoryAccess(&kImageAccess);
    }
    void TearDown() override {
        _KorSetPhysicalMemoryAccess(nullptr);
        gImage = nullptr;
    }
    // Root pointer at 0xE0040 -> RSDT with `entries` -> MCFG with kBase.
    void BuildAcpi(const std::vector<uint32_t>& entries, const char* rsdtSignature = "RSDT") {
        image_.put(0xE0040, "RSD PTR ", 8);
        image_.put32(0xE0040 + 16, (uint32_t)kRsdt);
        image_.put(kRsdt, rsdtSignature, 4);
        image_.put32(kRsdt + 4, 36 + 4 * (uint32_t)entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            image_.put32(kRsdt + 36 + 4 * i, entries[i]);
        }
        image_.put(kApic, "APIC", 4);
        image_.put(kMcfg, "MCFG", 4);
        const uint64_t base = kBase;
        image_.put(kMcfg + 44, &base, 8);
    }
    KOR_DEVICE_LOCATION Location(uint8_t bus, uint8_t device, uint8_t fn) {
        KOR_DEVICE_LOCATION l{};
        l.Bus = bus;
        l.DeviceFunction = KorMakeDeviceFunction(device, fn);
        l.Segment = 2;  // not used by the window address
        return l;
    }
    MemoryImage image_;
};

TEST_F(FirmwareTables, McfgBaseGivesEveryFunctionItsWindow) {
    BuildAcpi({(uint32_t)kApic, (uint32_t)kMcfg});
    EXPECT_EQ(_KorFindRsdp(KOR_FIRMWARE_SCAN_START), 0xE0040u);
    EXPECT_EQ(KorCheckAcpiTables(), KOR_SUCCESS);
    uint64_t address = 0;
    ASSERT_EQ(KorGetPciExpressConfigAddress(Location(3, 0, 1), &address), KOR_SUCCESS);
    EXPECT_EQ(address, kBase | 0x301000);
    ASSERT_EQ(KorGetPciExpressConfigAddress(Location(0x80, 31, 7), &address), KOR_SUCCESS);
    EXPECT_EQ(address, kBase | (0x80ull << 20) | (31ull << 15) | (7ull << 12));
    uint32_t base32 = 0;
    ASSERT_EQ(KorGetPciExpressBaseAddress(&base32), KOR_SUCCESS);
    EXPECT_EQ(base32, (uint32_t)kBase);
}

TEST_F(FirmwareTables, WalksThatFindNoMcfg) {
    struct Case {
        const char* name;
        std::vector<uint32_t> entries;
        const char* signature;
        bool rootPointer;
        KOR_STATUS check;
    } cases[] = {
        {"no root pointer", {(uint32_t)kMcfg}, "RSDT", false, KOR_RSDP_NOT_FOUND},
        {"RSDT without its signature", {(uint32_t)kMcfg}, "XSDT", true, KOR_ACPI_TABLE_NOT_FOUND},
        {"RSDT of length 36", {}, "RSDT", true, KOR_ACPI_TABLE_NOT_FOUND},
        {"entry outside memory", {0x12345670, (uint32_t)kMcfg}, "RSDT", true, KOR_ACPI_TABLE_NOT_FOUND},
        {"only other tables", {(uint32_t)kApic}, "RSDT", true, KOR_ACPI_TABLE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        BuildAcpi(c.entries, c.signature);
        if (!c.rootPointer) {
            image_.put(0xE0040, "RSD PTX ", 8);
        }
        EXPECT_EQ(KorCheckAcpiTables(), c.check);
        uint64_t address = 0;
        EXPECT_EQ(KorGetPciExpressConfigAddress(Location(1, 0, 0), &address), KOR_ACPI_TABLE_NOT_FOUND);
        EXPECT_EQ(_KorFindMcfgBase(KOR_FIRMWARE_SCAN_START), 0u);
    }
}

TEST_F(FirmwareTables, AFailedSearchIsRepeatedAFoundBaseIsKept) {
    uint64_t address = 0;
    EXPECT_EQ(KorGetPciExpressConfigAddress(Location(0, 0, 0), &address), KOR_ACPI_TABLE_NOT_FOUND);
    BuildAcpi({(uint32_t)kMcfg});
    ASSERT_EQ(KorGetPciExpressConfigAddress(Location(0, 0, 0), &address), KOR_SUCCESS) << "searched again";
    image_.put(kMcfg, "XXXX", 4);  // the table goes away: the cached base still serves
    const int maps = image_.maps;
    ASSERT_EQ(KorGetPciExpressConfigAddress(Location(1, 0, 0), &address), KOR_SUCCESS);
    EXPECT_EQ(address, kBase | 0x100000);
    EXPECT_EQ(image_.maps, maps) << "no memory is read once the base is known";
}

TEST_F(FirmwareTables, ExtendedConfigurationThroughTheWindow) {
    BuildAcpi({(uint32_t)kMcfg});
    const uint64_t window = kBase | 0x301000;
    image_.regions[window] = std::vector<uint8_t>(4096, 0);
    image_.put32(window + 4092, 0xA1B2C3D4);
    const KOR_DEVICE_LOCATION l = Location(3, 0, 1);

    uint8_t bytes[8] = {};
    ASSERT_EQ(KorReadPciExConfigspace(l, 4092, 4, bytes), KOR_SUCCESS);
    EXPECT_EQ(bytes[0], 0xD4);
    EXPECT_EQ(KorReadPciExConfigspace(l, 4092, 5, bytes), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReadPciExConfigspace(l, 4096, 1, bytes), KOR_INVALID_PARAMETER);
    ASSERT_EQ(KorReadPciExConfigspace(l, 4093, 3, bytes), KOR_SUCCESS) << "unaligned bytes in one piece";
    EXPECT_EQ(bytes[0], 0xC3);
    EXPECT_EQ(bytes[2], 0xA1);

    ASSERT_EQ(KorWritePciExConfig32(l, 0x40, 0x11223344), KOR_SUCCESS);
    uint32_t value = 0;
    ASSERT_EQ(KorReadPciExConfig32(l, 0x40, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x11223344u);
    const uint8_t data[3] = {1, 2, 3};
    ASSERT_EQ(KorWritePCiExConfigSpace(l, 0x201, 3, data), KOR_SUCCESS);
    EXPECT_EQ(memcmp(image_.at(window + 0x201, 3), data, 3), 0);
    EXPECT_EQ(KorReadPciExConfig32(l, 1024, &value), KOR_INVALID_PARAMETER);

    image_.regions.erase(window);
    EXPECT_EQ(KorReadPciExConfig32(l, 0x40, &value), 0xC86A8022u) << "a failed mapping gives its status";
}

TEST_F(FirmwareTables, ARefusedCopyIsNeitherReadNorWritten) {
    BuildAcpi({(uint32_t)kMcfg});
    const uint64_t window = kBase | 0x301000;
    image_.regions[window] = std::vector<uint8_t>(4096, 0x5A);
    const KOR_DEVICE_LOCATION l = Location(3, 0, 1);
    image_.refused = image_.at(window + 0x108, 1);
    uint8_t bytes[16] = {};
    EXPECT_EQ(KorReadPciExConfigspace(l, 0x100, 16, bytes), KOR_IOCTL_FAILED) << "the third dword";
    EXPECT_EQ(KorReadPciExConfigspace(l, 0x106, 3, bytes), KOR_IOCTL_FAILED) << "one piece over the byte";
    EXPECT_EQ(KorWritePciExConfig32(l, 0x108 / 4, 0x11223344), KOR_IOCTL_FAILED);
    EXPECT_EQ(image_.at(window + 0x108, 1)[0], 0x5A);
    ASSERT_EQ(KorReadPciExConfigspace(l, 0x100, 8, bytes), KOR_SUCCESS) << "the dwords before it";
    EXPECT_EQ(bytes[7], 0x5A);

    // The search for the root pointer ends where its signature cannot be copied.
    _KorResetPciExpressBase();
    image_.refused = image_.at(0xE0040, 1);
    uint64_t address = 0;
    EXPECT_EQ(KorGetPciExpressConfigAddress(l, &address), KOR_ACPI_TABLE_NOT_FOUND);
    EXPECT_EQ(_KorReadPhysicalMemory(0xE0040, bytes, 8), KOR_IOCTL_FAILED);
}

TEST_F(FirmwareTables, BaseAbove4GbIsRefusedAsA32BitBase) {
    BuildAcpi({(uint32_t)kMcfg});
    const uint64_t high = 0x1000000000ull;
    image_.put(kMcfg + 44, &high, 8);
    uint32_t base = 0;
    EXPECT_EQ(KorGetPciExpressBaseAddress(&base), KOR_NOT_ENOUGH_SPACE);
}

TEST_F(FirmwareTables, AsfTableAndItsLength) {
    BuildAcpi({(uint32_t)kApic});
    EXPECT_EQ(KorIsAsfTablePresent(), KOR_ACPI_TABLE_NOT_FOUND);
    BuildAcpi({(uint32_t)kApic, (uint32_t)kApic + 0x100});
    image_.put(kApic + 0x100, "ASF!", 4);
    image_.put32(kApic + 0x104, 0x62);
    EXPECT_EQ(KorIsAsfTablePresent(), KOR_SUCCESS);
    uint32_t length = 0;
    EXPECT_EQ(_KorFindAsfTable(&length, KOR_FIRMWARE_SCAN_START), kApic + 0x100);
    EXPECT_EQ(length, 0x62u);
}

TEST_F(FirmwareTables, SmbiosEntryPointAndTable) {
    uint8_t entry[31] = {};
    EXPECT_EQ(KorGetSmbiosTable(entry, nullptr, nullptr), KOR_NOT_IMPLEMENTED);
    image_.put(0xF0010, "_SM_", 4);
    const uint16_t tableLength = 12;
    image_.put(0xF0010 + 22, &tableLength, 2);
    image_.put32(0xF0010 + 24, (uint32_t)kApic);
    image_.put(kApic, "structures!", 12);
    EXPECT_EQ(KorGetSmbiosTable(nullptr, nullptr, nullptr), KOR_INVALID_PARAMETER);
    uint32_t length = 0;
    EXPECT_EQ(KorGetSmbiosTable(entry, nullptr, &length), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(memcmp(entry, "_SM_", 4), 0);
    char buffer[16] = {};
    length = 11;
    EXPECT_EQ(KorGetSmbiosTable(entry, (uint8_t*)buffer, &length), KOR_NOT_ENOUGH_SPACE);
    length = sizeof(buffer);
    ASSERT_EQ(KorGetSmbiosTable(entry, (uint8_t*)buffer, &length), KOR_SUCCESS);
    EXPECT_STREQ(buffer, "structures!");
    EXPECT_EQ(KorGetSmbiosTable(entry, (uint8_t*)buffer, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(FirmwareTables, PirTableSkipsInvalidSizes) {
    uint32_t length = 0;
    EXPECT_EQ(KorGetPirTable(nullptr, &length), KOR_NOT_IMPLEMENTED);
    image_.put(0xE1000, "$PIR", 4);
    const uint16_t bad = 40;  // not a multiple of 16
    image_.put(0xE1006, &bad, 2);
    image_.put(0xE2000, "$PIR", 4);
    const uint16_t good = 48;
    image_.put(0xE2006, &good, 2);
    image_.put(0xE2000 + 47, "Z", 1);
    EXPECT_EQ(KorGetPirTable(nullptr, nullptr), KOR_INVALID_PARAMETER);
    length = 10;
    EXPECT_EQ(KorGetPirTable(nullptr, &length), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, 48u);
    uint8_t table[64] = {};
    EXPECT_EQ(KorGetPirTable(nullptr, &length), KOR_INVALID_PARAMETER);
    ASSERT_EQ(KorGetPirTable(table, &length), KOR_SUCCESS);
    EXPECT_EQ(table[47], 'Z');
}

TEST_F(FirmwareTables, IscsiBootTableNamesTwoNics) {
    // A table of another OEM first, then the right one.
    image_.put(0xC0000, "iBFT", 4);
    image_.put(0xC0000 + 10, "OTHER", 5);
    image_.put(0xC1000, "iBFT", 4);
    image_.put(0xC1000 + 10, "OSTRA", 5);
    const uint16_t nic1 = (0x18 << 8) | (2 << 3) | 1;
    const uint16_t nic2 = (0x3b << 8) | (0 << 3) | 1;
    image_.put(0xC1000 + 248, &nic1, 2);
    image_.put(0xC1000 + 408, &nic2, 2);
    EXPECT_EQ(_KorFindIbft(), 0xC1000u);
    EXPECT_TRUE(KorIsAdapterIscsiBootDevice(Location(0x18, 2, 1)));
    EXPECT_TRUE(KorIsAdapterIscsiBootDevice(Location(0x3b, 0, 1)));
    EXPECT_FALSE(KorIsAdapterIscsiBootDevice(Location(0x3b, 0, 0)));
    EXPECT_EQ(_KorFindIbftInRange(0xC1000, 470), 0u) << "a range of exactly 470 bytes is not searched";
}

TEST(FirmwareTablesWithoutToolDriver, NothingIsFound) {
    _KorSetPhysicalMemoryAccess(nullptr);
    uint64_t address = 0;
    KOR_DEVICE_LOCATION l{};
    EXPECT_EQ(KorGetPciExpressConfigAddress(l, &address), KOR_ACPI_TABLE_NOT_FOUND);
    EXPECT_EQ(KorCheckAcpiTables(), KOR_RSDP_NOT_FOUND);
    EXPECT_FALSE(KorIsAdapterIscsiBootDevice(l));
}

}  // namespace
