// Branding strings of unclaimed devices, the buffer-and-length rule, flash part and
// physical-layer names, and printable text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kor_flash_parts.h"
#include "kor_names.h"
#include "test_pci_fixture.h"

namespace {

KOR_VENDOR_INFORMATION Ids(uint16_t device) {
    KOR_VENDOR_INFORMATION v{};
    v.VendorId = KOR_MAKER_VENDOR_ID;
    v.DeviceId = device;
    v.SubsystemVendorId = 0x1234;
    v.SubsystemId = 0x5678;
    v.Revision = 2;
    return v;
}

TEST(BrandingByIds, CoreTableAndUnknownDevices) {
    struct Case {
        uint16_t device;
        const char* name;
    } cases[] = {
        {0x1085, KOR_CORE_BRANDING_TABLE[0].BrandingName},
        {0x108F, KOR_CORE_BRANDING_TABLE[4].BrandingName},
        {0x7777, "Unknown Device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const KOR_VENDOR_INFORMATION v = Ids(c.device);
        char buffer[64] = {};
        uint32_t length = sizeof(buffer);
        ASSERT_EQ(KorGetDeviceBrandingStringFromIds(&v, buffer, &length), KOR_SUCCESS);
        EXPECT_STREQ(buffer, c.name);
        EXPECT_EQ(length, strlen(c.name));
    }
}

TEST(BrandingByIds, AShortBufferGetsTheCutNameAndTheFullLength) {
    const KOR_VENDOR_INFORMATION v = Ids(0x7777);
    char buffer[16];
    memset(buffer, 'x', sizeof(buffer));
    uint32_t length = 5;
    EXPECT_EQ(KorGetDeviceBrandingStringFromIds(&v, buffer, &length), KOR_NOT_ENOUGH_SPACE);
    EXPECT_STREQ(buffer, "Unkn");
    EXPECT_EQ(length, 14u);
    EXPECT_EQ(buffer[5], 'x') << "nothing written past the buffer";
    length = 14;
    EXPECT_EQ(KorGetDeviceBrandingStringFromIds(&v, buffer, &length), KOR_NOT_ENOUGH_SPACE)
        << "the terminator must fit too";
    EXPECT_EQ(KorGetDeviceBrandingStringFromIds(nullptr, buffer, &length), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetDeviceBrandingStringFromIds(&v, buffer, nullptr), KOR_INVALID_PARAMETER);
}

class BrandingByLocation : public pcitest::DriverlessHost {};

TEST_F(BrandingByLocation, UnclaimedFunctionsByLocationAndHeader) {
    Start({pcitest::Function("0000:3b:00.0", "0x1572"), pcitest::Function("0000:3b:00.1", "0x108D")});
    char buffer[64] = {};
    uint32_t length = sizeof(buffer);
    ASSERT_EQ(KorGetDeviceBrandingString(Scanned(0x3b, 0, 0), buffer, &length), KOR_SUCCESS);
    EXPECT_STREQ(buffer, "Unknown Device");
    EXPECT_EQ(length, 14u);

    length = sizeof(buffer);
    ASSERT_EQ(KorGetDeviceBrandingString(Scanned(0x3b, 0, 1), buffer, &length), KOR_SUCCESS);
    EXPECT_STREQ(buffer, KOR_CORE_BRANDING_TABLE[1].BrandingName);

    uint8_t header[64] = {};
    function("0000:3b:00.1").readConfig(0, header, 64);
    length = sizeof(buffer);
    ASSERT_EQ(KorGetBrandingStringFromPciDevice(header, buffer, &length), KOR_SUCCESS);
    EXPECT_STREQ(buffer, KOR_CORE_BRANDING_TABLE[1].BrandingName);
    EXPECT_EQ(KorGetDeviceBrandingString(Scanned(0x3b, 0, 0), nullptr, &length), KOR_INVALID_PARAMETER);
}

TEST(FlashPartInfo, NoFlashIdsAndKnownParts) {
    for (uint16_t id : {0x0000, 0x9090, 0x9292, 0xE700, 0xFFFF}) {
        const char* name = "untouched";
        EXPECT_EQ(_KorGetFlashPartInfo(id, &name), KOR_FLASH_DOES_NOT_EXIST) << id;
    }
    const char* name = nullptr;
    ASSERT_EQ(_KorGetFlashPartInfo(0x1234, &name), KOR_SUCCESS) << "an unknown id gives the generic part";
    EXPECT_STREQ(name, KOR_FLASH_PART_TABLE[0].Name);
}

TEST(PhysicalLayerNames, ExactKeysOnly) {
    EXPECT_STREQ(_KorGetPhysicalLayerName(0x880), "10GBase-KR / 10GBase-KX4");
    EXPECT_STREQ(_KorGetPhysicalLayerName(0x3000), "None");
    EXPECT_STREQ(_KorGetPhysicalLayerName(0), "Unknown");
    EXPECT_STREQ(_KorGetPhysicalLayerName(0x200000000ull), "5GBase-T");

    // An invalid handle reads as value 0; the answer is 1 in every case.
    char buffer[4] = {};
    uint32_t length = sizeof(buffer);
    EXPECT_EQ(KorGetPhysicalLayerTypeName(nullptr, buffer, &length), 1u);
    EXPECT_STREQ(buffer, "Unk");
    EXPECT_EQ(length, 7u);
    length = 0;
    EXPECT_EQ(KorGetPhysicalLayerTypeName(nullptr, nullptr, &length), 1u);
    EXPECT_EQ(length, 7u);
}

TEST(PrintableText, KeepsPrintableBytesThatFit) {
    const uint8_t bytes[] = {'A', 0x01, 'b', 0x7F, ' ', '~', 0xFF, 'z'};
    char buffer[16];
    ASSERT_EQ(KorCopyPrintableText(bytes, sizeof(bytes), buffer, sizeof(buffer)), KOR_SUCCESS);
    EXPECT_STREQ(buffer, "Ab ~z");
    ASSERT_EQ(KorCopyPrintableText(bytes, sizeof(bytes), buffer, 3), KOR_SUCCESS);
    EXPECT_STREQ(buffer, "Ab");
    buffer[0] = 'q';
    ASSERT_EQ(KorCopyPrintableText(bytes, sizeof(bytes), buffer, 1), KOR_SUCCESS);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(KorCopyPrintableText(nullptr, 1, buffer, 4), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorCopyPrintableText(bytes, 0, buffer, 4), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorCopyPrintableText(bytes, 1, buffer, 0), KOR_INVALID_PARAMETER);
}

TEST(AdapterNames, InvalidHandlesAreRefused) {
    char buffer[16];
    uint32_t length = sizeof(buffer);
    int notAnAdapter = 0;
    EXPECT_EQ(KorGetAdapterBrandingString(nullptr, buffer, &length), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetAdapterBrandingString(&notAnAdapter, buffer, &length), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(KorGetFlashPartName(&notAnAdapter, buffer, &length), KOR_INVALID_ADAPTER_HANDLE);
    uint16_t value = 0;
    EXPECT_EQ(KorReadPhyRegisterByPage(&notAnAdapter, 2, 33, &value), KOR_INVALID_ADAPTER_HANDLE);
    uint32_t offset = 1, present = 1;
    EXPECT_EQ(KorGetMsiCapabilityOffset(&notAnAdapter, &offset, &present), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(present, 0u);
}

}  // namespace
