// The EEPROM map's records applied over the built-in rules: PRESERVE words after the rules,
// OVERWRITE words last (a given value, or the word of the image as read), and the refusals
// that leave the image as it was.
#include "test_preserve_fixture.h"

using namespace preserve_test;

namespace {

class PreserveMapTest : public PreserveTest {
protected:
    Device device{0x40, 0x100};
    Image image{0x100};
    VEM_LIST map{};

    void SetUp() override {
        PreserveTest::SetUp();
        Fill(device, image);
        for (uint32_t pointer : {0x2Fu, 0x37u, 0x3Cu, 0x3Du}) {
            device.set(pointer, 0x7FFF);
            image.set(pointer, 0x7FFF);
        }
        VemListInitialize(&map);
    }
    void TearDown() override {
        _VemFreeNvmMapList(&map);
        PreserveTest::TearDown();
    }
    std::string MapFile(const std::string& sections) {
        return dir.write("map.txt", "EEPROM MAP FILE VERSION: 1.1.0\n" + sections);
    }
    void ReadMap(const std::string& sections) {
        _VemFreeNvmMapList(&map);
        ASSERT_EQ(_VemReadNvmMapFile(MapFile(sections).c_str(), &map), 0u) << Log();
    }
    // The image the built-in rules of MAC type 0x40 give (no pointed-to items present).
    Image BuiltIn() {
        Image expected = image;
        auto take = [&](uint32_t word, uint32_t count, uint16_t mask) {
            for (uint32_t i = 0; i < count; ++i) {
                const uint16_t old = expected.get(word + i);
                expected.set(word + i, (uint16_t)((DeviceWord(word + i) & mask) | (old & ~mask)));
            }
        };
        take(0, 3, 0xFFFF);
        take(8, 2, 0xFFFF);
        take(0x14, 1, 0x0480);
        take(0x24, 1, 0x0480);
        take(0x30, 7, 0xFFFF);
        take(0x38, 4, 0xFFFF);
        return expected;
    }
};

TEST_F(PreserveMapTest, PreserveAfterTheRulesAndOverwriteLast) {
    image.set(0x60, 0xFFFF);
    ReadMap("BEGIN PRESERVE\n"
            "  BEGIN DIRECT\n"
            "    0x50 0xFFFF 2\n"  // words no rule keeps
            "    0x30 0x00FF 1\n"  // a word the rules keep already
            "  END DIRECT\n"
            "END PRESERVE\n"
            "BEGIN OVERWRITE\n"
            "  BEGIN DIRECT\n"
            "    0x31 : 0x1234\n"  // a preserved word, overwritten with a value
            "    0x32\n"           // a preserved word set back to the image's own
            "  END DIRECT\n"
            "  BEGIN POINTER\n"
            "    0x60 2 : 0x5555\n"  // pointer not set in the image: skipped
            "  END POINTER\n"
            "END OVERWRITE\n");
    Image expected = BuiltIn();
    expected.set(0x50, DeviceWord(0x50));
    expected.set(0x51, DeviceWord(0x51));
    expected.set(0x31, 0x1234);
    expected.set(0x32, image.get(0x32));
    VEM_NVM_SOURCE source = device.source();
    ASSERT_EQ(VemPreserveImage(&source, image.h(), &map, &report), 0u) << Log();
    EXPECT_EQ(image.bytes, expected.bytes);
    EXPECT_EQ(Log(), "");
}

TEST_F(PreserveMapTest, RefusalsLeaveTheImageAsItWas) {
    struct Row {
        const char* name;
        std::string sections;
        VEM_STATUS status;
        const char* logged;
    } rows[] = {
        {"an overwrite beyond the image", "BEGIN OVERWRITE\nBEGIN DIRECT\n0x500 : 1\nEND DIRECT\nEND OVERWRITE\n", 107,
         "Error:   Calculated offset is bigger than image size (offset=0x500, image size=0x200)."},
        {"an overwrite on the image's end", "BEGIN OVERWRITE\nBEGIN DIRECT\n0x100 : 1\nEND DIRECT\nEND OVERWRITE\n",
         107, "Error:   Calculated offset is bigger than image size (offset=0x100, image size=0x200)."},
        {"a preserved block running past the image",
         "BEGIN PRESERVE\nBEGIN POINTER\n0x60 0 0xFFFF 4\nEND POINTER\nEND PRESERVE\n", 109, ""},
        {"a preserved block running past the device's NVM",
         "BEGIN PRESERVE\nBEGIN DIRECT\n0x10 0xFFFF 512\nEND DIRECT\nEND PRESERVE\n", 109, ""},
    };
    for (const Row& row : rows) {
        Fill(device, image);
        for (uint32_t pointer : {0x2Fu, 0x37u, 0x3Cu, 0x3Du}) {
            device.set(pointer, 0x7FFF);
            image.set(pointer, 0x7FFF);
        }
        image.set(0x60, 0xFE);
        device.set(0x60, 0x10);
        const Image before = image;
        ReadMap(row.sections);
        VEM_NVM_SOURCE source = device.source();
        EXPECT_EQ(VemPreserveImage(&source, image.h(), &map, &report), row.status) << row.name;
        EXPECT_EQ(image.bytes, before.bytes) << row.name;
        const std::string log = Log();
        if (row.logged[0] != '\0') {
            EXPECT_NE(log.find(row.logged), std::string::npos) << row.name << "\n" << log;
        }
        EXPECT_EQ(device.memory.ReadsOutside, 0u) << row.name;
    }
}

TEST_F(PreserveMapTest, UnreadableMapFileSkipsTheUpdate) {
    const Image before = image;
    const std::string path = MapFile("BEGIN PRESERVE\nBEGIN DIRECT\nnot a number\nEND DIRECT\nEND PRESERVE\n");
    VEM_NVM_SOURCE source = device.source();
    const VEM_STATUS status = VemPreserveImageWithMapFile(&source, image.h(), path.c_str(), &report);
    EXPECT_EQ(status, 12u);
    EXPECT_EQ(image.bytes, before.bytes);
    EXPECT_NE(Log().find("Error:   \tEEPROM map read incorrectly. Skipping update."), std::string::npos);

    // The same file read well preserves what it names.
    const std::string good = MapFile("BEGIN PRESERVE\nBEGIN DIRECT\n0x50 0xFFFF 1\nEND DIRECT\nEND PRESERVE\n");
    ASSERT_EQ(VemPreserveImageWithMapFile(&source, image.h(), good.c_str(), &report), 0u) << Log();
    EXPECT_EQ(image.get(0x50), DeviceWord(0x50));
}

TEST_F(PreserveMapTest, WordRecordsOfOneSection) {
    ReadMap("BEGIN PRESERVE\nBEGIN DIRECT\n0x50 0xFFFF 2\nEND DIRECT\nBEGIN POINTER\n0x2F 4 0x00FF 2\nEND POINTER\n"
            "END PRESERVE\n"
            "BEGIN OVERWRITE\nBEGIN DIRECT\n0x40 : 0xBEEF\nEND DIRECT\nEND OVERWRITE\n");
    VEM_NVM_LOCATION* records = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(_VemGetEepromOffsetsFromList(&map, VEM_NVMMAP_ID_PRESERVE, &records, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[0].Offset1, 0x50u);
    EXPECT_EQ(records[1].Type, VEM_LOCATION_POINTER);
    EXPECT_EQ(records[1].Mask, 0x00FF);
    KOR_FREE(records);
    ASSERT_EQ(_VemGetEepromOffsetsFromList(&map, VEM_NVMMAP_ID_EXCLUDE, &records, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(records, nullptr);
}

}  // namespace
