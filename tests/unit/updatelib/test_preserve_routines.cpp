// Item routines whose rules go beyond a run of words: modules sized by their attribute word,
// sections led by their own length (with fix-ups), the adapter-merged feature configuration,
// the 10-gigabit LESM words, and records asking for more than a VPD area.
#include "test_preserve_fixture.h"
#include "families/parvox/vem_parvox_preserve.h"

using namespace preserve_test;

namespace {

VEM_NVM_LOCATION Loc(uint32_t type, uint32_t o1, uint32_t o2, uint32_t size, uint16_t mask, uint32_t attribute = 0) {
    VEM_NVM_LOCATION r = {};
    r.Type = type;
    r.Offset1 = o1;
    r.Offset2 = o2;
    r.Size = size;
    r.Mask = mask;
    r.Id = 1;
    r.Attribute = attribute;
    return r;
}

class PreserveRoutineTest : public PreserveTest {
protected:
    Device device{0x50001, 0x400};
    Image image{0x400};
    void SetUp() override {
        PreserveTest::SetUp();
        Fill(device, image);
    }
    VEM_STATUS Run(VEM_NVM_PRESERVE_FUNCTION routine, VEM_NVM_LOCATION imageRecord, VEM_NVM_LOCATION deviceRecord) {
        VEM_NVM_SOURCE source = device.source();
        return routine(&source, image.h(), &imageRecord, &deviceRecord);
    }
};

// Attribute word 0x0041: 2 entries of 4 words, so an 8-word module after the attribute word.
TEST_F(PreserveRoutineTest, ModulesSizedByTheirAttributeWord) {
    device.set(0x20, 0x100);
    image.set(0x20, 0x200);
    device.set(0x102, 0x0041);
    image.set(0x202, 0x0041);
    const Image before = image;
    ASSERT_EQ(Run(_VemPreserveModule2, Loc(1, 0x20, 0, 1, 0xFFFF), Loc(1, 0x20, 0, 1, 0xFFFF)), 0u);
    for (uint32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(image.get(0x203 + k), k < 8 ? DeviceWord(0x103 + k) : before.get(0x203 + k)) << k;
    }
    image = before;
    ASSERT_EQ(Run(_VemPreserveModule2DataLow, Loc(1, 0x20, 0, 1, 0x00FF), Loc(1, 0x20, 0, 1, 0x00FF)), 0u);
    for (uint32_t k = 0; k < 10; ++k) {
        const uint16_t merged = (uint16_t)((DeviceWord(0x103 + k) & 0x00FF) | (before.get(0x203 + k) & 0xFF00));
        EXPECT_EQ(image.get(0x203 + k), (k < 8 && k % 2 == 0) ? merged : before.get(0x203 + k)) << k;
    }
    // Attribute words that differ skip the item (116) and leave the image.
    image = before;
    image.set(0x202, 0x0021);
    const Image differing = image;
    EXPECT_EQ(Run(_VemPreserveModule2, Loc(1, 0x20, 0, 1, 0xFFFF), Loc(1, 0x20, 0, 1, 0xFFFF)),
              VEM_PRESERVE_SIZES_DIFFER);
    EXPECT_EQ(image.bytes, differing.bytes);
    EXPECT_NE(Log().find("Image and device module attributes differ (attributes: image=0x21, device=0x41)."),
              std::string::npos);
}

TEST_F(PreserveRoutineTest, SectionsLedByTheirLength) {
    struct Row {
        const char* name;
        uint32_t attribute;
        uint16_t deviceLength;
        uint16_t imageLength;
        VEM_STATUS status;
        uint32_t first;  // first image word taken from the device (relative to the length word)
        uint32_t count;  // words taken
    } rows[] = {
        {"equal lengths, length word included", 0, 3, 3, 0, 0, 4},
        {"different lengths are skipped", 0, 3, 4, VEM_PRESERVE_SIZES_DIFFER, 0, 0},
        {"length-led section: after the length word", VEM_PRESERVE_ATTR_SECTION_LENGTH, 3, 5, 0, 1, 3},
        {"max length: the larger", VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, 3, 5, 0, 0, 6},
        {"max length: an invalid device length takes the image's", VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, 0xFFFF, 5, 0,
         0, 6},
        {"max length: neither valid", VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH, 0, 0xFFFF, 0, 0, 0},
    };
    for (const Row& row : rows) {
        Fill(device, image);
        device.set(0x20, 0x100);
        image.set(0x20, 0x200);
        device.set(0x100, row.deviceLength);
        image.set(0x200, row.imageLength);
        const Image before = image;
        EXPECT_EQ(Run(_VemPreserveSection, Loc(1, 0x20, 0, 1, 0xFFFF, row.attribute),
                      Loc(1, 0x20, 0, 1, 0xFFFF, row.attribute)),
                  row.status)
            << row.name;
        for (uint32_t k = 0; k < 8; ++k) {
            const bool taken = k >= row.first && k < row.first + row.count;
            const uint16_t deviceValue = device.eeprom[0x100 + k];
            EXPECT_EQ(image.get(0x200 + k), taken ? deviceValue : before.get(0x200 + k)) << row.name << " " << k;
        }
    }
}

TEST_F(PreserveRoutineTest, SectionFixUpsByStructureVersion) {
    device.set(0x20, 0x100);
    image.set(0x20, 0x200);
    device.set(0x100, 3);
    image.set(0x200, 3);
    device.set(0x2B, 0x3000);
    image.set(0x2B, 0x4000);
    const uint16_t imageWord2 = image.get(0x202);
    VEM_PF_ALLOCATION_FIXUP fixups[] = {
        {2, 0, 0x00F0, VEM_FIXUP_RESTORE, false, 0},      // always: the image's bits 4-7 of word 2 come back
        {3, 0, 0x0001, VEM_FIXUP_TOGGLE, false, 0x4000},  // one side at 0x4000 or above: toggled
        {1, 0, 0xFFFF, VEM_FIXUP_TOGGLE, false, 0x2000},  // both above: not applied
    };
    VEM_NVM_SOURCE source = device.source();
    VEM_NVM_LOCATION i = Loc(1, 0x20, 0, 1, 0xFFFF);
    VEM_NVM_LOCATION d = Loc(1, 0x20, 0, 1, 0xFFFF);
    ASSERT_EQ(_VemPreserveSectionEx(&source, image.h(), &i, &d, fixups, 3), 0u);
    EXPECT_EQ(image.get(0x201), device.eeprom[0x101]);
    EXPECT_EQ(image.get(0x202), (uint16_t)((device.eeprom[0x102] & ~0x00F0) | (imageWord2 & 0x00F0)));
    EXPECT_EQ(image.get(0x203), (uint16_t)(device.eeprom[0x103] ^ 0x0001));
    EXPECT_TRUE(fixups[0].Apply);
    EXPECT_TRUE(fixups[1].Apply);
    EXPECT_FALSE(fixups[2].Apply);
}

KOR_STATUS g_featureStatus = 0;
uint32_t g_featureCalls = 0;
KOR_STATUS FakePreserveFeatureConfig(void*, uint8_t* bytes, uint32_t size, VEM_NVM_LOCATION*) {
    ++g_featureCalls;
    if (g_featureStatus == 0 && size > 0x21) {
        bytes[0x20] = 0x42;
    }
    return g_featureStatus;
}

TEST_F(PreserveRoutineTest, FeatureConfigurationMergedByTheAdapter) {
    VEM_NVM_SOURCE_OPS ops = VemMemoryNvmSourceOps;
    ops.PreserveFeatureConfig = FakePreserveFeatureConfig;
    VEM_NVM_SOURCE source = device.source();
    source.Ops = &ops;
    struct Row {
        KOR_STATUS adapter;
        VEM_STATUS status;
    } rows[] = {{0, 0}, {VEM_KOR_FEATURE_NOT_ENABLED, 0}, {0xC86A2000, VEM_PRESERVE_BAD_IMAGE}};
    for (const Row& row : rows) {
        g_featureStatus = row.adapter;
        g_featureCalls = 0;
        VEM_NVM_LOCATION i = Loc(1, 0x49, 0, 1, 0xFFFF);
        VEM_NVM_LOCATION d = i;
        EXPECT_EQ(_VemPreserveFeatureConfig(&source, image.h(), &i, &d), row.status) << std::hex << row.adapter;
        EXPECT_EQ(g_featureCalls, 1u);
    }
    EXPECT_EQ(image.bytes[0x20], 0x42);
    // Without the adapter's merge the image cannot be built.
    VEM_NVM_SOURCE plain = device.source();
    VEM_NVM_LOCATION i = Loc(1, 0x49, 0, 1, 0xFFFF);
    VEM_NVM_LOCATION d = i;
    EXPECT_EQ(_VemPreserveFeatureConfig(&plain, image.h(), &i, &d), VEM_PRESERVE_BAD_IMAGE);
}

// The LESM words are carried over only for one board (subsystem ids) with new enough words
// 0x29 on both sides and new enough ETrack ids on both sides.
TEST_F(PreserveRoutineTest, TenGigabitLesmWords) {
    struct Row {
        const char* name;
        uint16_t subsystemVendor;
        uint16_t subsystemId;
        uint16_t deviceVersion;
        uint16_t imageVersion;
        uint32_t deviceETrack;
        uint16_t etrackLow;
        uint16_t etrackHigh;
        VEM_STATUS status;
        bool copied;
    } rows[] = {
        {"the board, new enough", VEM_LESM_SUBSYSTEM_VENDOR_ID, VEM_LESM_SUBSYSTEM_ID, 0x4040, 0x4040, 0x800008F0,
         0x08F0, 0x8000, 0, true},
        // Word 0x2E without the high nibble 8 and with bit 15 clear: the id is word 0x2D, word 0x2E.
        {"ETrack id in the other word order", VEM_LESM_SUBSYSTEM_VENDOR_ID, VEM_LESM_SUBSYSTEM_ID, 0x4040, 0x4040,
         0x800008F0, 0x8000, 0x08F1, 0, true},
        {"image ETrack too old", VEM_LESM_SUBSYSTEM_VENDOR_ID, VEM_LESM_SUBSYSTEM_ID, 0x4040, 0x4040, 0x800008F0,
         0x08EF, 0x8000, 0, false},
        {"another board", KOR_MAKER_VENDOR_ID, VEM_LESM_SUBSYSTEM_ID, 0x4040, 0x4040, 0x800008F0, 0x08F0, 0x8000, 0,
         false},
        {"device words too old", VEM_LESM_SUBSYSTEM_VENDOR_ID, VEM_LESM_SUBSYSTEM_ID, 0x403F, 0x4040, 0x800008F0,
         0x08F0, 0x8000, 0, false},
        {"device ETrack too old", VEM_LESM_SUBSYSTEM_VENDOR_ID, VEM_LESM_SUBSYSTEM_ID, 0x4040, 0x4040, 0x800008EF,
         0x08F0, 0x8000, 0, false},
        {"image ETrack unreadable", VEM_LESM_SUBSYSTEM_VENDOR_ID, VEM_LESM_SUBSYSTEM_ID, 0x4040, 0x4040, 0x800008F0,
         0x08F0, 0x9000, 101, false},
    };
    for (const Row& row : rows) {
        Device tenGig(0x30002, 0x200);
        Image newImage(0x200);
        Fill(tenGig, newImage);
        tenGig.memory.Identity.SubsystemVendorId = row.subsystemVendor;
        tenGig.memory.Identity.SubsystemId = row.subsystemId;
        tenGig.memory.ETrackId = row.deviceETrack;
        tenGig.set(0x29, row.deviceVersion);
        newImage.set(0x29, row.imageVersion);
        newImage.set(0x2D, row.etrackLow);
        newImage.set(0x2E, row.etrackHigh);
        const uint16_t before = newImage.get(0x40);
        VEM_NVM_SOURCE source = tenGig.source();
        VEM_NVM_LOCATION i = Loc(0, 0x40, 0, 1, 0xFFFF);
        VEM_NVM_LOCATION d = i;
        EXPECT_EQ(_VemParvoxPreserveLesm(&source, newImage.h(), &i, &d), row.status) << row.name;
        EXPECT_EQ(newImage.get(0x40), row.copied ? DeviceWord(0x40) : before) << row.name;
    }
}

TEST_F(PreserveRoutineTest, VpdRecordLargerThanItsAreaIsRefused) {
    device.set(0x2F, 0x40);
    image.set(0x2F, 0x40);
    const Image before = image;
    EXPECT_EQ(Run(_VemPreserveVPD, Loc(1, 0x2F, 0, 513, 0xFFFF), Loc(1, 0x2F, 0, 513, 0xFFFF)),
              VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(image.bytes, before.bytes);
    EXPECT_EQ(Run(_VemPreserveVPD, Loc(1, 0x2F, 0, 16, 0xFFFF), Loc(1, 0x2F, 0, 16, 0xFFFF)), 0u);
    EXPECT_EQ(image.get(0x40), DeviceWord(0x40));
}

}  // namespace
