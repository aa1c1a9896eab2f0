// The preservation engine: pointer words and their units, location formulas on the device
// and in the image with their bounds, the masked copy, the main loop's pairing and results,
// and the parameter mode.
#include <algorithm>

#include "test_preserve_fixture.h"

using namespace preserve_test;

namespace {

VEM_NVM_LOCATION Loc(uint32_t type, uint32_t o1, uint32_t o2 = 0, uint32_t o3 = 0, uint32_t size = 1,
                     uint16_t mask = 0xFFFF, uint32_t id = 1) {
    VEM_NVM_LOCATION r = {};
    r.Type = type;
    r.Offset1 = o1;
    r.Offset2 = o2;
    r.Offset3 = o3;
    r.Size = size;
    r.Mask = mask;
    r.Id = id;
    return r;
}

class PreserveEngineTest : public PreserveTest {};

TEST_F(PreserveEngineTest, PointerWordsByFamily) {
    struct Row {
        KOR_MAC_TYPE mac;
        uint32_t raw;
        VEM_STATUS status;
        uint32_t value;
    } rows[] = {
        {0x45, 0x8005, 0, 5},          // gigabit: bit 15 dropped
        {0x30004, 0x8005, 0, 0x2800},  // 10-gigabit: 4 KB units
        {0x50001, 0x8003, 0, 0x1800},  // 40-gigabit
        {0x70002, 0x8001, 0, 0x800},   // 100-gigabit
        {0x30004, 0x0005, 0, 5},       // plain word pointer
        {0x45, 0x0000, 110, 0},         {0x45, 0x7FFF, 110, 0x7FFF},
        {0x30004, 0xFFFF, 110, 0x7FFF},  // 0xFFFF is 0x7FFF once masked
        {0x30004, 0x8000, 110, 0},
    };
    for (const Row& row : rows) {
        uint32_t value = row.raw;
        EXPECT_EQ(_VemValidateNvmPointer(row.mac, &value), row.status) << std::hex << row.mac << " " << row.raw;
        EXPECT_EQ(value, row.value) << std::hex << row.mac << " " << row.raw;
    }
}

// Each formula resolved in an EEPROM image of 0x400 words whose pointer words are set below.
TEST_F(PreserveEngineTest, LocationFormulasInAnImage) {
    Device device(0x30004, 0x400);
    Image image(0x400);
    image.set(6, 0x100);     // P(6) = 0x100
    image.set(0x102, 0x20);  // second pointer at 0x100 + 2: counts from its own place
    image.set(0x125, 0x10);  // third pointer at 0x102 + 0x20 + 3
    image.set(0x100, 0x100);
    image.set(0x101, 0x200);
    image.set(7, 0x7FFF);  // not set
    image.set(8, 0x300);
    image.set(0x301, 0x7FFF);
    image.set(9, 0x8001);  // 4 KB units: word 0x800, past the image
    VEM_NVM_SOURCE source = device.source();
    struct Row {
        const char* name;
        VEM_NVM_LOCATION location;
        VEM_STATUS status;
        uint32_t kind;
        uint32_t offset;
    } rows[] = {
        {"direct", Loc(0, 0x55), 0, VEM_OFFSET_WORD, 0x55},
        {"direct at the end", Loc(0, 0x400), 0, VEM_OFFSET_WORD, 0x400},
        {"direct past the end", Loc(0, 0x401), 109, VEM_OFFSET_WORD, 0x401},
        {"pointer", Loc(1, 6, 4), 0, VEM_OFFSET_WORD, 0x104},
        {"pointer not set", Loc(1, 7, 4), 110, 0, 0},
        {"double pointer", Loc(2, 6, 2, 3), 0, VEM_OFFSET_WORD, 0x102 + 0x20 + 3},
        {"second pointer not set", Loc(2, 8, 1, 0), 110, 0, 0},
        {"triple pointer", Loc(3, 6, 2, 3), 0, VEM_OFFSET_WORD, 0x125 + 0x10},
        {"module", Loc(4, 6, 0), 0, VEM_OFFSET_WORD, 0x100 + 0x200},
        {"module minus 3", Loc(5, 6, 0), 0, VEM_OFFSET_WORD, 0x300 - 3},
        {"module plus", Loc(6, 6, 0, 7), 0, VEM_OFFSET_WORD, 0x307},
        {"4 KB pointer past the image", Loc(1, 9, 0), 109, VEM_OFFSET_WORD, 0x800},
        {"flash byte", Loc(7, 0x10), 0, VEM_OFFSET_BYTE, 0x10},
        {"24-bit address on a word image", Loc(8, 0x10), 101, 0, 0},
        {"unknown formula", Loc(9, 0), 101, 0, 0},
    };
    for (const Row& row : rows) {
        VEM_NVM_OFFSET offset = {};
        EXPECT_EQ(_VemGetNvmLocationFromBuffer(&source, image.h(), &offset, row.location), row.status) << row.name;
        if (row.status == 0 || row.status == 109) {
            EXPECT_EQ(offset.Type, row.kind) << row.name;
            EXPECT_EQ(offset.Offset, row.offset) << row.name;
        }
    }
}

// A 24-bit big-endian flash address in a flat flash image, and the same on the device, whose
// flash bytes are read under flash ownership.
TEST_F(PreserveEngineTest, FlashAddressFormula) {
    Device device(0x50001, 0x10, 0x1000, VEM_EEPROM_TYPE_SHADOW_RAM);
    Image image(0x800, VEM_IMAGE_FLASH);
    image.bytes[0x20] = 0x00;
    image.bytes[0x21] = 0x01;
    image.bytes[0x22] = 0x02;
    device.flash[0x20] = 0x00;
    device.flash[0x21] = 0x03;
    device.flash[0x22] = 0x04;
    VEM_NVM_SOURCE source = device.source();
    VEM_NVM_OFFSET offset = {};
    ASSERT_EQ(_VemGetNvmLocationFromBuffer(&source, image.h(), &offset, Loc(8, 0x20, 0x10)), 0u);
    EXPECT_EQ(offset.Type, VEM_OFFSET_BYTE);
    EXPECT_EQ(offset.Offset, 0x0102u + 0x10);
    ASSERT_EQ(_VemGetNvmLocation(&source, &offset, Loc(8, 0x20, 0x10)), 0u);
    EXPECT_EQ(offset.Offset, 0x0304u + 0x10);
    EXPECT_EQ(device.memory.ReadsWithoutOwnership, 0u);
    EXPECT_EQ(device.memory.OwnershipDepth, 0u);
}

// A pointer word that lies beyond the EEPROM is two flash bytes, read with the flash owned:
// a device that refuses flash reads outside ownership still resolves it.
TEST_F(PreserveEngineTest, PointerBeyondTheEepromIsReadFromFlashUnderOwnership) {
    Device device(0x30004, 0x40, 0x2000, VEM_EEPROM_TYPE_SHADOW_RAM);
    device.setFlashWord(0x80, 0x0123);
    VEM_NVM_SOURCE source = device.source();
    VEM_NVM_OFFSET offset = {};
    ASSERT_EQ(_VemGetNvmLocation(&source, &offset, Loc(1, 0x80, 2)), 0u);
    EXPECT_EQ(offset.Offset, 0x125u);
    EXPECT_EQ(device.memory.ReadsWithoutOwnership, 0u);
    EXPECT_EQ(device.memory.OwnershipDepth, 0u) << "ownership released after the read";
    // The word right at the EEPROM's end is already outside it.
    device.setFlashWord(0x40, 0x0011);
    source = device.source();
    ASSERT_EQ(_VemGetNvmLocation(&source, &offset, Loc(1, 0x40, 0)), 0u);
    EXPECT_EQ(offset.Offset, 0x11u);
    EXPECT_EQ(device.memory.ReadsOutside, 0u);
}

TEST_F(PreserveEngineTest, DeviceBoundsFollowTheEepromKind) {
    struct Row {
        uint32_t eepromType;
        uint32_t words;
        uint32_t flash;
        uint32_t offset;
        VEM_STATUS status;
    } rows[] = {
        {VEM_EEPROM_TYPE_SPI, 0x100, 0x10000, 0x100, 0},  // EEPROM words x 2
        {VEM_EEPROM_TYPE_SPI, 0x100, 0x10000, 0x101, 109},
        {VEM_EEPROM_TYPE_SHADOW_RAM, 0x100, 0x1000, 0x800, 0},  // the flash size
        {VEM_EEPROM_TYPE_SHADOW_RAM, 0x100, 0x1000, 0x801, 109},
        {VEM_EEPROM_TYPE_NONE, 0, 0x1000, 0x800, 0},
    };
    for (const Row& row : rows) {
        Device device(0x30004, row.words, row.flash, row.eepromType);
        VEM_NVM_SOURCE source = device.source();
        VEM_NVM_OFFSET offset = {};
        EXPECT_EQ(_VemGetNvmLocation(&source, &offset, Loc(0, row.offset)), row.status)
            << row.eepromType << " 0x" << std::hex << row.offset;
    }
}

TEST_F(PreserveEngineTest, MaskedCopyOfOnePair) {
    struct Row {
        const char* name;
        VEM_NVM_LOCATION imageRecord;
        VEM_NVM_LOCATION deviceRecord;
        VEM_STATUS status;
        std::vector<std::pair<uint32_t, uint16_t>> expected;  // words that change
    } rows[] = {
        {"whole words",
         Loc(0, 0x10, 0, 0, 2),
         Loc(0, 0x10, 0, 0, 2),
         0,
         {{0x10, DeviceWord(0x10)}, {0x11, DeviceWord(0x11)}}},
        {"mask 0x0F00 takes bits 8 to 11",
         Loc(0, 0x10, 0, 0, 1, 0x0F00),
         Loc(0, 0x10, 0, 0, 1, 0x0F00),
         0,
         {{0x10, (uint16_t)((ImageWord(0x10) & ~0x0F00) | (DeviceWord(0x10) & 0x0F00))}}},
        {"6 image words and 3 device words copy 3",
         Loc(0, 0x20, 0, 0, 6),
         Loc(0, 0x30, 0, 0, 3),
         0,
         {{0x20, DeviceWord(0x30)}, {0x21, DeviceWord(0x31)}, {0x22, DeviceWord(0x32)}}},
        {"device size 0 copies nothing", Loc(0, 0x20, 0, 0, 2), Loc(0, 0x20, 0, 0, 0), 0, {}},
        {"pointer not set", Loc(1, 0x7, 0), Loc(1, 0x7, 0), 0, {}},
        {"byte places on an EEPROM device", Loc(7, 0x10), Loc(7, 0x10), 101, {}},
        {"byte and word places mixed", Loc(0, 0x10), Loc(7, 0x10), 101, {}},
        {"device region past the NVM", Loc(0, 0x10, 0, 0, 2), Loc(0, 0xFF, 0, 0, 2), 109, {}},
        {"image region past the image", Loc(0, 0xFF, 0, 0, 2), Loc(0, 0x10, 0, 0, 2), 109, {}},
    };
    for (const Row& row : rows) {
        Device device(0x45, 0x100);
        Image image(0x100);
        Fill(device, image);
        device.set(7, 0x7FFF);
        image.set(7, 0x7FFF);
        const std::vector<uint8_t> before = image.bytes;
        VEM_NVM_SOURCE source = device.source();
        VEM_NVM_LOCATION i = row.imageRecord;
        VEM_NVM_LOCATION d = row.deviceRecord;
        EXPECT_EQ(_VemPreserveNvmRecord(&source, image.h(), &i, &d), row.status) << row.name;
        std::vector<uint8_t> expected = before;
        for (auto [word, value] : row.expected) {
            expected[2 * word] = (uint8_t)(value & 0xFF);
            expected[2 * word + 1] = (uint8_t)(value >> 8);
        }
        EXPECT_EQ(image.bytes, expected) << row.name;
    }
}

TEST_F(PreserveEngineTest, ByteMergeOnAFlashOnlyDevice) {
    Device device(0x30004, 0, 0x100, VEM_EEPROM_TYPE_NONE);
    device.flash[0x20] = 0x3C;
    device.flash[0x21] = 0x3D;
    device.flash[0x22] = 0x3E;
    Image image(0x80, VEM_IMAGE_FLASH);
    std::fill(image.bytes.begin(), image.bytes.end(), 0xA0);
    VEM_NVM_SOURCE source = device.source();
    VEM_NVM_LOCATION i = Loc(7, 0x10, 0, 0, 3, 0x0F);
    VEM_NVM_LOCATION d = Loc(7, 0x20, 0, 0, 3, 0x0F);
    ASSERT_EQ(_VemPreserveNvmRecord(&source, image.h(), &i, &d), 0u);
    EXPECT_EQ(image.bytes[0x10], 0xAC);  // the device's low half, the image's high half
    EXPECT_EQ(image.bytes[0x11], 0xAD);
    EXPECT_EQ(image.bytes[0x12], 0xAE);
    EXPECT_EQ(image.bytes[0x13], 0xA0);
    EXPECT_EQ(device.memory.ReadsWithoutOwnership, 0u);
}

VEM_STATUS SkipRoutine(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*) {
    return VEM_PRESERVE_SIZES_DIFFER;
}
VEM_STATUS FailRoutine(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*) {
    return VEM_PRESERVE_UPDATE_ERROR;
}

TEST_F(PreserveEngineTest, MainLoopPairsByIdAndSizeAndReportsTheLastFailure) {
    Device device(0x45, 0x100);
    Image image(0x100);
    Fill(device, image);
    VEM_NVM_SOURCE source = device.source();
    source.Report = &report;
    // Two image records of id 5 pair with the device records of the same size.
    VEM_NVM_LOCATION imageRules[] = {Loc(0, 0x10, 0, 0, 1, 0xFFFF, 5), Loc(0, 0x20, 0, 0, 2, 0xFFFF, 5),
                                     Loc(0, 0x30, 0, 0, 1, 0xFFFF, 6), Loc(0, 0x40, 0, 0, 1, 0xFFFF, 7)};
    VEM_NVM_LOCATION deviceRules[] = {Loc(0, 0x60, 0, 0, 2, 0xFFFF, 5), Loc(0, 0x50, 0, 0, 1, 0xFFFF, 5),
                                      Loc(0, 0x30, 0, 0, 1, 0xFFFF, 6)};
    imageRules[2].Attribute = VEM_PRESERVE_ATTR_DO_NOT_PRESERVE;
    ASSERT_EQ(_VemPreserveNvm(&source, image.h(), imageRules, 4, deviceRules, 3), 0u);
    EXPECT_EQ(image.get(0x10), DeviceWord(0x50));
    EXPECT_EQ(image.get(0x20), DeviceWord(0x60));
    EXPECT_EQ(image.get(0x21), DeviceWord(0x61));
    EXPECT_EQ(image.get(0x30), ImageWord(0x30)) << "marked not to be preserved";
    EXPECT_EQ(image.get(0x40), ImageWord(0x40)) << "no device record of id 7";
    EXPECT_EQ(Outcome(6), VEM_KEPT_MARKED);
    EXPECT_EQ(Outcome(7), VEM_KEPT_NO_PAIR);

    // A skip (116) counts as success; a later failure is the loop's result; the loop still runs to the end.
    VEM_NVM_LOCATION routines[] = {Loc(0, 0x10), Loc(0, 0x11), Loc(0, 0x12)};
    routines[0].PreserveFunction = SkipRoutine;
    EXPECT_EQ(_VemPreserveNvm(&source, image.h(), routines, 1, nullptr, 0), 0u);
    routines[1].PreserveFunction = FailRoutine;
    EXPECT_EQ(_VemPreserveNvm(&source, image.h(), routines, 3, nullptr, 0), VEM_PRESERVE_UPDATE_ERROR);
    EXPECT_EQ(image.get(0x12), DeviceWord(0x12)) << "the record after the failure still ran";
}

TEST_F(PreserveEngineTest, ParameterModeRewritesRecordsWithoutCopying) {
    Device device(0x30004, 0x200);
    Image image(0x200);
    Fill(device, image);
    device.set(6, 0x100);
    image.set(6, 0x80);
    const std::vector<uint8_t> before = image.bytes;
    VEM_NVM_SOURCE source = device.source();
    VEM_NVM_LOCATION deviceSide[] = {Loc(1, 6, 4, 0, 3)};
    VEM_NVM_LOCATION imageSide[] = {Loc(1, 6, 4, 0, 3)};
    deviceSide[0].Attribute = imageSide[0].Attribute = VEM_PRESERVE_ATTR_GET_PARAMETERS;
    ASSERT_EQ(_VemGetModulesVerificationParameters(&source, image.h(), deviceSide, imageSide, 1), 0u);
    EXPECT_EQ(imageSide[0].Type, 0u);
    EXPECT_EQ(imageSide[0].Offset1, 0x84u);
    EXPECT_EQ(deviceSide[0].Type, 0u);
    EXPECT_EQ(deviceSide[0].Offset1, 0x104u);
    EXPECT_EQ(imageSide[0].Size, 3u);
    EXPECT_EQ(image.bytes, before);
}

}  // namespace

namespace {

// The adapter-side source on a handle the access layer does not know: every read fails and
// nothing is merged.
TEST_F(PreserveEngineTest, AdapterSourceWithoutAnAdapter) {
    VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(nullptr);
    uint32_t value = 0;
    EXPECT_EQ(_VemReadNvmPointer(&source, 0x10, true, &value), VEM_PRESERVE_READ_FAILED);
    Image image(0x100);
    const std::vector<uint8_t> before = image.bytes;
    EXPECT_EQ(VemPreserveImage(&source, image.h(), nullptr, nullptr), VEM_STATUS_BAD_PARAMETER) << "no row";
    EXPECT_EQ(image.bytes, before);
}

}  // namespace

namespace {

// An EEPROM handle whose size was given in bytes instead of words would reach past its buffer.
TEST_F(PreserveEngineTest, HandleReachingPastItsBufferIsRefused) {
    Device device(0x45, 0x100);
    Image image(0x100);
    VEM_NVM_SOURCE source = device.source();
    VEM_IMAGE_HANDLE* handle = image.h();
    handle->PayloadSize = (uint32_t)image.bytes.size();  // bytes, for a word image
    EXPECT_EQ(VemPreserveImage(&source, handle, nullptr, nullptr), VEM_STATUS_BAD_PARAMETER);
}

}  // namespace
