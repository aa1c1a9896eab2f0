// A whole gigabit EEPROM preserved into a new image: MAC addresses, part number in both
// forms, VPD, alternate MAC addresses, VLAN and iSCSI blocks, setup words, with absent
// pointers and the refusals that leave the image as it was.
#include <functional>

#include "test_preserve_fixture.h"

using namespace preserve_test;

namespace {

constexpr uint32_t kWords = 0x400;
// Where the pointed-to blocks sit on the device and in the image (they differ on purpose).
constexpr uint32_t kDeviceVpd = 0x200, kImageVpd = 0x210;
constexpr uint32_t kDeviceAltMac = 0x300, kImageAltMac = 0x310;
constexpr uint32_t kDeviceVlan = 0x320, kImageVlan = 0x330;
constexpr uint32_t kDeviceIscsi = 0x340, kImageIscsi = 0x350;

struct Scenario {
    Device device{0x45, kWords};
    Image image{kWords};
    Image expected{kWords};

    Scenario() {
        Fill(device, image);
        auto both = [&](uint32_t word, uint16_t deviceValue, uint16_t imageValue) {
            device.set(word, deviceValue);
            image.set(word, imageValue);
        };
        both(0x2F, kDeviceVpd, kImageVpd);
        both(0x37, kDeviceAltMac, kImageAltMac);
        both(0x3C, kDeviceVlan, kImageVlan);
        both(0x3D, kDeviceIscsi, kImageIscsi);
        both(kDeviceVlan, 0x4C56, 0);
        both(kImageVlan, 0, 0x4C56);
        both(kDeviceVlan + 1, 0x0800, 0);  // 8 bytes in the high byte
        both(kImageVlan + 1, 0, 0x0800);
        both(kDeviceIscsi, 0x5369, 0);
        both(kImageIscsi, 0, 0x5369);
        both(kDeviceIscsi + 1, 0x10, 0);  // 16 bytes
        both(kImageIscsi + 1, 0, 0x10);
        expected = image;
    }
    void fromDevice(uint32_t imageWord, uint32_t deviceWord, uint32_t count, uint16_t mask = 0xFFFF) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t old = expected.get(imageWord + i);
            expected.set(imageWord + i, (uint16_t)((device.eeprom[deviceWord + i] & mask) | (old & ~mask)));
        }
    }
    // What the rules of MAC type 0x45 carry over when every item is present.
    void expectAllItems() {
        for (uint32_t mac : {0u, 0x80u, 0xC0u, 0x100u}) {
            fromDevice(mac, mac, 3);
        }
        fromDevice(8, 8, 2);
        fromDevice(0x25, 0x25, 1);
        for (uint32_t word : {0x24u, 0xA4u, 0xE4u, 0x124u}) {
            fromDevice(word, word, 1, 0x0780);
        }
        fromDevice(kImageVpd, kDeviceVpd, 128);
        fromDevice(0x30, 0x30, 7);
        fromDevice(0x38, 0x38, 4);
        fromDevice(kImageAltMac, kDeviceAltMac, 12);
        fromDevice(kImageVlan, kDeviceVlan, 4);
        fromDevice(kImageIscsi, kDeviceIscsi, 8);
    }
    // The merged image of the pointed-to item is the image's own again.
    void keepImage(uint32_t imageWord, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            expected.set(imageWord + i, image.get(imageWord + i));
        }
    }
};

struct Row {
    const char* name;
    std::function<void(Scenario&)> change;  // the case, and what it changes in the expected image
    VEM_STATUS status;
    const char* logged;  // a text the user log must hold ("" for none)
};

class GigabitPreserveTest : public PreserveTest {};

TEST_F(GigabitPreserveTest, EepromItems) {
    const Row rows[] = {
        {"every item", [](Scenario& s) { s.expectAllItems(); }, 0, ""},
        {"part number through a pointer on both sides",
         [](Scenario& s) {
             s.device.set(8, 0xFAFA);
             s.device.set(9, 0x3A0);
             s.device.set(0x3A0, 5);
             s.image.set(8, 0xFAFA);
             s.image.set(9, 0x3B0);
             s.image.set(0x3B0, 5);
             s.expected = s.image;
             s.expectAllItems();
             s.keepImage(8, 2);
             s.fromDevice(0x3B0, 0x3A0, 5);
         },
         0, ""},
        {"part number direct on the device, through a pointer in the image",
         [](Scenario& s) {
             s.image.set(8, 0xFAFA);
             s.image.set(9, 0x3B0);
             s.image.set(0x3B0, 2);
             s.expected = s.image;
             s.expectAllItems();
             s.keepImage(8, 2);
         },
         0, ""},
        {"part numbers of different lengths",
         [](Scenario& s) {
             s.device.set(8, 0xFAFA);
             s.device.set(9, 0x3A0);
             s.device.set(0x3A0, 5);
             s.image.set(8, 0xFAFA);
             s.image.set(9, 0x3B0);
             s.image.set(0x3B0, 4);
             s.expected = s.image;
             s.expectAllItems();
             s.keepImage(8, 2);
         },
         0, "Warning: Can't preserve PBA. PBA size does not match (Device PBA size: 5, Buffer PBA size: 4)."},
        {"a device part number longer than 6 words",
         [](Scenario& s) {
             s.device.set(8, 0xFAFA);
             s.device.set(9, 0x3A0);
             s.device.set(0x3A0, 7);
             s.expectAllItems();
             s.keepImage(8, 2);
         },
         0, "Warning: Can't preserve PBA. Device PBA size is incorrect."},
        {"a VPD the device cannot load is skipped",
         [](Scenario& s) {
             s.device.memory.VpdUnreadable = true;
             s.expectAllItems();
             s.keepImage(kImageVpd, 128);
         },
         0, ""},
        {"absent pointers (0 and 0x7FFF) are skipped",
         [](Scenario& s) {
             s.device.set(0x37, 0x7FFF);
             s.device.set(0x3C, 0);
             s.image.set(0x3D, 0xFFFF);
             s.expected = s.image;
             s.expectAllItems();
             s.keepImage(kImageAltMac, 12);
             s.keepImage(kImageVlan, 4);
             s.keepImage(kImageIscsi, 8);
         },
         0, ""},
        {"a VLAN block signed only in the image is not carried over",
         [](Scenario& s) {
             s.device.set(kDeviceVlan, 0);
             s.expectAllItems();
             s.keepImage(kImageVlan, 4);
         },
         0, "Warning: VLAN Configuration block signature incorrect in device. Skipping VLAN preservation."},
        {"a VLAN block signed on neither side refuses the image",
         [](Scenario& s) {
             s.device.set(kDeviceVlan, 0);
             s.image.set(kImageVlan, 0);
             s.expected = s.image;
         },
         6, "Error:   VLAN Configuration block signature incorrect in device and in image to update."},
        {"an image VLAN block shorter than the device's refuses the image",
         [](Scenario& s) {
             s.image.set(kImageVlan + 1, 0x0600);
             s.expected = s.image;
         },
         6, "Error:   Image VLAN Configuration block size to small (image block size=6, adapter=8)."},
        {"an image iSCSI block shorter than the device's refuses the image",
         [](Scenario& s) {
             s.device.set(kDeviceIscsi + 1, 0x40);
             s.image.set(kImageIscsi + 1, 0x3E);
             s.expected = s.image;
         },
         6, "Error:   Image iSCSI block size to small (image block size=62, adapter=64)."},
        {"an image iSCSI block running past the image refuses the image",
         [](Scenario& s) {
             s.image.set(0x3D, kWords - 4);
             s.image.set(kWords - 4, 0x5369);
             s.image.set(kWords - 3, 0x20);
             s.expected = s.image;
         },
         6, "Error:   Image iSCSI offset exceeds image size (offset=0x3FC, image size=0x400)."},
        {"under the OEM flow d the image keeps bit 13 of word 0x33",
         [](Scenario& s) {
             VemSetOptionFlags(VEM_OPTION_OEM_D);
             s.expectAllItems();
             const uint16_t merged = s.expected.get(0x33);
             s.expected.set(0x33, (uint16_t)((merged & ~0x2000) | (s.image.get(0x33) & 0x2000)));
         },
         0, ""},
    };
    for (const Row& row : rows) {
        Scenario s;
        row.change(s);
        VEM_NVM_SOURCE source = s.device.source();
        EXPECT_EQ(VemPreserveImage(&source, s.image.h(), nullptr, &report), row.status) << row.name;
        EXPECT_EQ(s.image.bytes, s.expected.bytes) << row.name;
        const std::string log = Log();
        if (row.logged[0] != '\0') {
            EXPECT_NE(log.find(row.logged), std::string::npos) << row.name << "\n" << log;
        } else {
            EXPECT_EQ(log, "") << row.name;
        }
        EXPECT_EQ(s.device.memory.ReadsOutside, 0u) << row.name;
        VemClearOptionFlags(VEM_OPTION_OEM_D);
        VemFreePreserveReport(&report);
        VemInitializePreserveReport(&report);
    }
}

TEST_F(GigabitPreserveTest, ReportSaysWhatWasKeptAndWhy) {
    Scenario s;
    s.device.set(0x37, 0x7FFF);
    VEM_NVM_SOURCE source = s.device.source();
    ASSERT_EQ(VemPreserveImage(&source, s.image.h(), nullptr, &report), 0u);
    EXPECT_EQ(Outcome(2), VEM_KEPT);
    EXPECT_EQ(Outcome(VEM_ITEM_VPD), VEM_KEPT);
    EXPECT_EQ(Outcome(VEM_ITEM_ALT_MAC), VEM_KEPT_NOT_USED);
    uint32_t kept = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&report.Entries); item != nullptr; item = VemListGetNextItem(item)) {
        const auto* entry = static_cast<const VEM_PRESERVE_ENTRY*>(VemListGetItemData(item));
        if (entry->Id == VEM_ITEM_VPD) {
            EXPECT_EQ(entry->DeviceOffset.Offset, kDeviceVpd);
            EXPECT_EQ(entry->ImageOffset.Offset, kImageVpd);
            EXPECT_EQ(entry->Size, 128u);
        }
        kept += entry->Outcome == VEM_KEPT ? 1 : 0;
    }
    EXPECT_EQ(kept, 15u) << "every rule of the row but the absent alternate MAC block";
}

}  // namespace

namespace {

// Every device read of a whole preservation is needed: whichever one fails, the image is
// refused and left exactly as it was; none is skipped over into a half-merged image.
TEST_F(GigabitPreserveTest, AnyFailingDeviceReadLeavesTheImageAsItWas) {
    const VEM_NVM_SOURCE_OPS ops = FailingReads::Ops();
    FailingReads::count = 0;
    FailingReads::failAt = 0;
    uint32_t reads = 0;
    {
        Scenario s;
        VEM_NVM_SOURCE source = s.device.source();
        source.Ops = &ops;
        ASSERT_EQ(VemPreserveImage(&source, s.image.h(), nullptr, nullptr), 0u);
        reads = FailingReads::count;
    }
    ASSERT_GT(reads, 10u);
    for (uint32_t n = 1; n <= reads; ++n) {
        Scenario s;
        const std::vector<uint8_t> before = s.image.bytes;
        VEM_NVM_SOURCE source = s.device.source();
        source.Ops = &ops;
        FailingReads::count = 0;
        FailingReads::failAt = n;
        EXPECT_NE(VemPreserveImage(&source, s.image.h(), nullptr, nullptr), 0u) << "read " << n;
        EXPECT_EQ(s.image.bytes, before) << "read " << n;
    }
    FailingReads::failAt = 0;
    Log();
}

}  // namespace
