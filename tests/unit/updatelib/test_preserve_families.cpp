// Preservation on the other families: the 10-gigabit per-port blocks with a pointer in 4 KB
// units and the module CRC, the 40-gigabit rows chosen by NVM structure version and the
// rules module an image carries, and the 100-gigabit shadow RAM (no built-in rules; the
// EEPROM map's words in the active bank, its TLV records for the PFA).
#include "family_routines.h"
#include "test_preserve_fixture.h"

using namespace preserve_test;

namespace {

struct Pair {
    Device device;
    Image image;
    Image expected;
    Pair(KOR_MAC_TYPE mac, uint32_t eepromWords, uint32_t flashBytes, uint32_t imageWords, uint32_t imageType)
        : device(mac, eepromWords, flashBytes, VEM_EEPROM_TYPE_SHADOW_RAM),
          image(imageWords, imageType),
          expected(imageWords, imageType) {
        Fill(device, image);
    }
    uint16_t deviceAt(uint32_t word) const {
        return word < device.eeprom.size() ? device.eeprom[word]
                                           : (uint16_t)(device.flash[2 * word] | (device.flash[2 * word + 1] << 8));
    }
    void both(uint32_t word, uint16_t value) {
        device.set(word, value);
        image.set(word, value);
    }
    void fromDevice(uint32_t imageWord, uint32_t deviceWord, uint32_t count, uint16_t mask = 0xFFFF) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t old = expected.get(imageWord + i);
            expected.set(imageWord + i, (uint16_t)((deviceAt(deviceWord + i) & mask) | (old & ~mask)));
        }
    }
};

class FamilyPreserveTest : public PreserveTest {};

// The 10-gigabit device and image of the per-port test: pointers 6 to 0xA, the 4 KB
// pointer of port 1 beyond the shadow RAM, the section and CRC of pointer 0xF.
Pair TenGigabitPair() {
    Pair p(0x30004, 0x800, 0x10000, 0x2000, VEM_IMAGE_FLASH);
    for (uint32_t word : {0x8u, 0x17u, 0x20u, 0x27u, 0x28u, 0x2Fu, 0x37u}) {
        p.both(word, 0x7FFF);
    }
    p.device.set(6, 0x100);
    p.image.set(6, 0x110);
    p.device.set(7, 0x140);
    p.image.set(7, 0x150);
    p.device.set(9, 0x160);
    p.image.set(9, 0x170);
    p.device.set(0xA, 0x8001);  // 1 x 4 KB: word 0x800, past the 0x800-word shadow RAM
    p.image.set(0xA, 0x1A00);
    // The module of pointer 0xF: P(0xF) + 4 points (from its own place) at a section of 4
    // words after its length word, followed by the module CRC word.
    p.both(0xF, 0x200);
    for (uint32_t k : {2u, 3u, 5u, 6u}) {
        p.both(0x200 + k, 0);
    }
    p.both(0x204, 0x10);
    p.both(0x214, 4);
    p.expected = p.image;
    return p;
}

// Per-port blocks reached through pointer words 6 to 0xA; the device's block of port 1 is
// given in 4 KB units and lies beyond its shadow RAM, in the flash.
TEST_F(FamilyPreserveTest, TenGigabitPerPortLayoutAndModuleCrc) {
    Pair p = TenGigabitPair();
    p.fromDevice(1, 1, 1, 0x8F0A);
    p.fromDevice(0x114, 0x104, 4);
    p.fromDevice(0x118, 0x108, 1, 0x0001);
    p.fromDevice(0x11A, 0x10A, 1, 0x0020);
    p.fromDevice(0x120, 0x110, 2);
    p.fromDevice(0x12C, 0x11C, 1);
    p.fromDevice(0x152, 0x142, 1, 0x0008);
    p.fromDevice(0x171, 0x161, 3);
    p.fromDevice(0x174, 0x164, 2);
    p.fromDevice(0x176, 0x166, 1);
    p.fromDevice(0x1A01, 0x801, 3);
    p.fromDevice(0x1A04, 0x804, 2);
    p.fromDevice(0x1A06, 0x806, 1);
    p.fromDevice(0x214, 0x214, 5);  // the section, its length word and the CRC word with it
    p.fromDevice(0x10, 0x10, 1);
    p.fromDevice(0x15, 0x15, 2);
    p.fromDevice(0x2C, 0x2C, 1);
    p.fromDevice(0x30, 0x30, 7);
    p.fromDevice(0x38, 0x38, 1, 0x01EF);
    // CRC-8 over the module's words (low byte first), into the high byte of the CRC word.
    uint8_t bytes[8];
    for (uint32_t k = 0; k < 4; ++k) {
        bytes[2 * k] = (uint8_t)(p.expected.get(0x214 + k) & 0xFF);
        bytes[2 * k + 1] = (uint8_t)(p.expected.get(0x214 + k) >> 8);
    }
    const uint16_t stored = p.expected.get(0x218);
    p.expected.set(0x218, (uint16_t)((_VemCrc8(bytes, 8) << 8) | (stored & 0xFF)));

    VEM_NVM_SOURCE source = p.device.source();
    ASSERT_EQ(VemPreserveImage(&source, p.image.h(), nullptr, &report), 0u) << Log();
    EXPECT_EQ(p.image.bytes, p.expected.bytes);
    EXPECT_EQ(p.device.memory.ReadsWithoutOwnership, 0u);
    EXPECT_EQ(p.device.memory.ReadsOutside, 0u);
}

// Whichever device read fails (EEPROM words, or flash bytes beyond the shadow RAM), the
// image is refused and left as it was.
TEST_F(FamilyPreserveTest, TenGigabitAnyFailingDeviceReadLeavesTheImageAsItWas) {
    const VEM_NVM_SOURCE_OPS ops = FailingReads::Ops();
    FailingReads::count = 0;
    FailingReads::failAt = 0;
    uint32_t reads = 0;
    {
        Pair p = TenGigabitPair();
        VEM_NVM_SOURCE source = p.device.source();
        source.Ops = &ops;
        ASSERT_EQ(VemPreserveImage(&source, p.image.h(), nullptr, nullptr), 0u);
        reads = FailingReads::count;
    }
    ASSERT_GT(reads, 10u);
    for (uint32_t n = 1; n <= reads; ++n) {
        Pair p = TenGigabitPair();
        VEM_NVM_SOURCE source = p.device.source();
        source.Ops = &ops;
        FailingReads::count = 0;
        FailingReads::failAt = n;
        EXPECT_NE(VemPreserveImage(&source, p.image.h(), nullptr, nullptr), 0u) << "read " << n;
        EXPECT_EQ(p.image.bytes, p.expected.bytes) << "read " << n;
    }
    FailingReads::failAt = 0;
}

// What the 40-gigabit family's own routines were asked for.
std::vector<uint32_t> g_familyCalls;
VEM_STATUS FamilyCopy(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                      VEM_NVM_LOCATION* deviceRecord) {
    g_familyCalls.push_back(imageRecord->Id);
    return _VemPreserveNvmRecord(device, image, imageRecord, deviceRecord);
}

VEM_FAMILY_PRESERVE_ROUTINES FamilyRoutines() {
    VEM_FAMILY_PRESERVE_ROUTINES routines = {};
    family_routines::SetNamedSlots(&routines, FamilyCopy);
    for (uint32_t code = 1; code < VEM_FAMILY_ROUTINE_CODES; ++code) {
        routines.FunctionByCode[code] = FamilyCopy;
    }
    return routines;
}

// A 40-gigabit shadow RAM whose pointer words are all unset, so that only direct words and
// what a test sets up take part.
Pair SelkPair(uint16_t deviceVersion, uint16_t imageVersion) {
    Pair p(0x50001, 0x8000, 0x20000, 0x8000, VEM_IMAGE_FLASH);
    for (uint32_t word = 6; word < 0x80; ++word) {
        const bool direct = word == 0x10 || word == 0x15 || word == 0x16 || word == 0x19 || word == 0x2B ||
                            word == 0x2C || (word >= 0x32 && word <= 0x36);
        if (!direct) {
            p.both(word, 0x7FFF);
        }
    }
    p.device.set(0x2B, deviceVersion);
    p.image.set(0x2B, imageVersion);
    p.expected = p.image;
    return p;
}

TEST_F(FamilyPreserveTest, FortyGigabitRowByStructureVersion) {
    const VEM_FAMILY_PRESERVE_ROUTINES routines = FamilyRoutines();
    VemSetFamilyPreserveRoutines(&routines);
    g_familyCalls.clear();
    Pair p = SelkPair(0x4001, 0x4001);
    p.fromDevice(0x10, 0x10, 1, 0x0D00);
    p.fromDevice(0x15, 0x15, 2);
    p.fromDevice(0x19, 0x19, 1, 0x000F);
    p.fromDevice(0x2C, 0x2C, 1, 0x0012);
    p.fromDevice(0x32, 0x32, 1);
    p.fromDevice(0x33, 0x33, 1, 0xE03F);
    p.fromDevice(0x34, 0x34, 2);
    p.fromDevice(0x36, 0x36, 1);
    VEM_NVM_SOURCE source = p.device.source();
    ASSERT_EQ(VemPreserveImage(&source, p.image.h(), nullptr, &report), 0u) << Log();
    EXPECT_EQ(p.image.bytes, p.expected.bytes);
    // Every record of the version's rules that names a family routine reaches it, in order.
    const std::vector<uint32_t> familyIds = {41,  139, 140, 70,  93,  113, 114, 115, 116,
                                             117, 118, 119, 120, 122, 123, 124, 125, 130};
    EXPECT_EQ(g_familyCalls, familyIds);
    EXPECT_EQ(Outcome(235), 0u) << "id 235 is not a rule of version 0x4001";
    EXPECT_EQ(Outcome(64), VEM_KEPT_NOT_USED) << "id 64 is";
}

TEST_F(FamilyPreserveTest, FortyGigabitWithoutTheFamilyRoutinesRefusesTheImage) {
    Pair p = SelkPair(0x4002, 0x4002);
    VEM_NVM_SOURCE source = p.device.source();
    EXPECT_EQ(VemPreserveImage(&source, p.image.h(), nullptr, &report), VEM_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(p.image.bytes, p.expected.bytes);
    EXPECT_EQ(Outcome(70), VEM_KEPT_FAILED);
}

TEST_F(FamilyPreserveTest, FortyGigabitVersionWithoutRowOrModuleIsRefused) {
    Pair p = SelkPair(0x4001, 0x5000);
    VEM_NVM_SOURCE source = p.device.source();
    EXPECT_EQ(VemPreserveImage(&source, p.image.h(), nullptr, &report), VEM_PRESERVE_UNSUPPORTED_NVM);
    EXPECT_EQ(p.image.bytes, p.expected.bytes);
    EXPECT_NE(Log().find("Warning: Not supported NVM structure in image [0x5000]."), std::string::npos);
}

// The image carries its own rules (pointer word 0x70): length 20 gives two 9-word records.
// The device's module is missing and its version has no row, so the image's module serves
// both sides.
TEST_F(FamilyPreserveTest, FortyGigabitRulesModuleOfTheImage) {
    const VEM_FAMILY_PRESERVE_ROUTINES routines = FamilyRoutines();
    VemSetFamilyPreserveRoutines(&routines);
    g_familyCalls.clear();
    Pair p = SelkPair(0x5000, 0x5000);
    p.image.set(0x70, 0x300);
    const uint16_t module[] = {20, 0x5000, 0, 0x3A0, 0, 0,      2,   0xFFFF, 300, 0, 0,  // a plain two-word record
                               0,  0x3B0,  0, 0,     1, 0x00FF, 301, 0,      5};         // a record with routine code 5
    for (uint32_t i = 0; i < sizeof(module) / 2; ++i) {
        p.image.set(0x300 + i, module[i]);
    }
    p.expected = p.image;
    p.fromDevice(0x3A0, 0x3A0, 2);
    p.fromDevice(0x3B0, 0x3B0, 1, 0x00FF);
    VEM_NVM_SOURCE source = p.device.source();
    ASSERT_EQ(VemPreserveImage(&source, p.image.h(), nullptr, &report), 0u) << Log();
    EXPECT_EQ(p.image.bytes, p.expected.bytes) << "only the module's rules ran, not the table's";
    EXPECT_EQ(g_familyCalls, std::vector<uint32_t>{301});

    VEM_NVM_LOCATION* records = nullptr;
    uint32_t count = 0;
    uint32_t version = 0;
    ASSERT_EQ(_VemGetNvmModuleDeviceConfigRecord(&source, p.image.h(), &records, &count, &version), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(version, 0x5000u);
    EXPECT_EQ(records[1].Id, 301u);
    EXPECT_EQ(records[1].PreserveFunction, FamilyCopy);
    KOR_FREE(records);
}

TEST_F(FamilyPreserveTest, FortyGigabitRulesModuleRunningPastTheImageIsRefused) {
    Pair p = SelkPair(0x5000, 0x5000);
    p.image.set(0x70, 0x7FF0);
    p.image.set(0x7FF0, 0x100);  // 28 records: past the end of the image
    p.image.set(0x7FF1, 0x5000);
    p.expected = p.image;
    VEM_NVM_SOURCE source = p.device.source();
    EXPECT_EQ(VemPreserveImage(&source, p.image.h(), nullptr, &report), VEM_PRESERVE_RULES_DEVICE_ERROR);
    EXPECT_EQ(p.image.bytes, p.expected.bytes);
}

// The 100-gigabit rows have no rules (the firmware keeps the settings); the EEPROM map's
// words still apply, in the active shadow-RAM bank, and its TLV records go to the PFA code.
TEST_F(FamilyPreserveTest, HundredGigabitShadowRamAndPfaItems) {
    Pair p(0x70002, 0x8000, 0x40000, 0x10000, VEM_IMAGE_SR_BANKS);
    p.image.handle.ActiveBankOffset = 0x10000;
    p.expected = p.image;
    VEM_NVM_SOURCE source = p.device.source();
    ASSERT_EQ(VemPreserveImage(&source, p.image.h(), nullptr, &report), 0u);
    EXPECT_EQ(p.image.bytes, p.expected.bytes) << "no built-in rule touches the image";

    VEM_LIST map;
    VemListInitialize(&map);
    const std::string path = dir.write("map.txt", "EEPROM MAP FILE VERSION: 1.1.0\n"
                                                  "BEGIN PRESERVE\n"
                                                  "BEGIN DIRECT\n"
                                                  "30 FFFF 2\n"
                                                  "END DIRECT\n"
                                                  "BEGIN TLV\n"
                                                  "123\n"
                                                  "END TLV\n"
                                                  "END PRESERVE\n");
    ASSERT_EQ(_VemReadNvmMapFile(path.c_str(), &map), 0u) << Log();
    ASSERT_EQ(VemPreserveImage(&source, p.image.h(), &map, &report), 0u) << Log();
    p.fromDevice(0x8030, 0x30, 2);  // word 0x30 of the active bank
    EXPECT_EQ(p.image.bytes, p.expected.bytes);
    uint32_t tlvs = 0;
    ASSERT_EQ(_VemGetTlvWordsFromList(&map, VEM_NVMMAP_ID_PRESERVE, nullptr, &tlvs), 0u);
    ASSERT_EQ(tlvs, 1u);
    VEM_NVMMAP_TLV tlv = {};
    ASSERT_EQ(_VemGetTlvWordsFromList(&map, VEM_NVMMAP_ID_PRESERVE, &tlv, &tlvs), 0u);
    EXPECT_EQ(tlv.TlvType, 0x123);
    _VemFreeNvmMapList(&map);
}

}  // namespace
