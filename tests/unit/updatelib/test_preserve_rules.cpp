// The built-in rule tables and their selection: row lookup, the derived 40-gigabit versions,
// minimal and exclude arrays, CRC-8, the per-device copy that marks stay in, the records
// beyond the EEPROM, and which EEPROM words a rule covers.
#include <algorithm>
#include <set>

#include "families/vem_family_update_facts.h"
#include "test_preserve_fixture.h"

using namespace preserve_test;

namespace {

// An empty subclass, so these cases run under a suite name of their own while keeping the set-up
// inherited from PreserveTest.
class PreserveRulesTest : public PreserveTest {};

TEST_F(PreserveRulesTest, RowLookup) {
    // One lookup and its expected answer. Status 0 means a row was found; 101 means there was
    // none. Apart from version 0, a version must match exactly: 0x5000 is refused for 0x50001
    // rather than falling back to the nearest older row.
    struct Row {
        KOR_MAC_TYPE mac;
        uint32_t version;
        VEM_STATUS status;
        uint32_t rowVersion;
        uint32_t preserveCount;
    } rows[] = {
        {0x50001, 0, 0, 0x4002, 91},       // version 0: the first row of the MAC type, the newest
        {0x50001, 0x3010, 0, 0x3010, 85},  // shares the array of 0x3040
        {0x50001, 0x2010, 0, 0x2010, 82}, {0x50001, 0x1000, 0, 0x1000, 63},
        {0x50003, 0x1003, 0, 0x1003, 76}, {0x70002, 0, 0, 0, 0},  // a row without arrays
        {0x30006, 0, 0, 0, 31},           {0x48, 0, 0, 0, 8},
        {0x30001, 0, 101, 0, 0},  // no row
        {0x50001, 0x5000, 101, 0, 0},
    };
    // A row without arrays still counts as found: 0x70002 answers 0 with a preserve count of 0,
    // while 0x30001 has no row and answers 101. Callers have to tell the two apart by status, not
    // by array size.
    for (const Row& row : rows) {
        const VEM_DEVICE_CONFIG* config = nullptr;
        EXPECT_EQ(_VemFindDeviceConfigRecord(row.mac, row.version, &config), row.status) << std::hex << row.mac;
        // A refused lookup hands over no row, so the fields are compared just for the entries that
        // expect success.
        if (row.status == 0) {
            EXPECT_EQ(config->StructVersion, row.rowVersion) << std::hex << row.mac << " " << row.version;
            EXPECT_EQ(config->PreserveArraySize, row.preserveCount) << std::hex << row.mac << " " << row.version;
        }
    }
}

// Flattens a record array to its ids in array order, duplicates included, so that a test can
// compare position as well as membership.
std::vector<uint32_t> Ids(const VEM_NVM_LOCATION* records, uint32_t count) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i) {
        ids.push_back(records[i].Id);
    }
    return ids;
}

// ASSERT macros need a function that returns void, so a failed lookup is recorded here with
// EXPECT. Version 0 selects the first row of the MAC type, as in RowLookup.
const VEM_DEVICE_CONFIG* RowOf(KOR_MAC_TYPE mac, uint32_t version) {
    const VEM_DEVICE_CONFIG* config = nullptr;
    EXPECT_EQ(_VemFindDeviceConfigRecord(mac, version, &config), 0u);
    return config;
}

// Returns the first record with this id, or null when the row's preserve list lacks it. The tests
// below use the null answer to show that a version does not have a record.
const VEM_NVM_LOCATION* RecordOf(const VEM_DEVICE_CONFIG* row, uint32_t id) {
    for (uint32_t i = 0; i < row->PreserveArraySize; ++i) {
        if (row->PreserveArray[i].Id == id) {
            return &row->PreserveArray[i];
        }
    }
    return nullptr;
}

// The older versions are edits of the newest list: where the edits put records and what
// they change.
TEST_F(PreserveRulesTest, OlderFortyGigabitVersions) {
    const VEM_DEVICE_CONFIG* v4000 = RowOf(0x50001, 0x4000);
    std::vector<uint32_t> ids = Ids(v4000->PreserveArray, v4000->PreserveArraySize);
    // Gives the index of an id in the list, or the list's size when the id is absent. It captures
    // ids by reference, so each new assignment to ids below moves the later checks to another
    // version without a new lambda.
    auto at = [&](uint32_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_EQ(at(68), at(67) + 1) << "id 68 follows id 67";
    // Absence is checked by counting, because the position lambda yields an ordinary number for an
    // absent id too.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 64), 0);

    const VEM_DEVICE_CONFIG* v2001 = RowOf(0x50001, 0x2001);
    ids = Ids(v2001->PreserveArray, v2001->PreserveArraySize);
    // The chain 29, 71, 77 must be contiguous: both inserted records sit directly behind id 29, in
    // this order.
    EXPECT_EQ(at(71), at(29) + 1);
    EXPECT_EQ(at(77), at(71) + 1);
    EXPECT_EQ(RecordOf(v2001, 71)->Type, 1u);
    EXPECT_EQ(RecordOf(v2001, 71)->Offset1, 0x38u);
    EXPECT_EQ(RecordOf(v2001, 77)->Offset2, 0x67u);

    const VEM_DEVICE_CONFIG* v2000 = RowOf(0x50001, 0x2000);
    // Id 68 is in the 0x4000 list, right behind 67, but must be gone from the 0x2000 list.
    EXPECT_EQ(RecordOf(v2000, 68), nullptr);
    EXPECT_EQ(RecordOf(v2000, 117)->Offset2, 0x11u);
    EXPECT_EQ(RecordOf(v2000, 125)->Offset2, 0x20u);
    EXPECT_EQ(RecordOf(v2000, 113)->Attribute, 0u);

    const VEM_DEVICE_CONFIG* v1000 = RowOf(0x50001, 0x1000);
    ids = Ids(v1000->PreserveArray, v1000->PreserveArraySize);
    // Insertion order differs from numeric order here: after id 77 come 144, 146 and then 145.
    // Sorting the list by id would break this check.
    EXPECT_EQ(at(144), at(77) + 1);
    EXPECT_EQ(at(146), at(144) + 1);
    EXPECT_EQ(at(145), at(146) + 1);
    EXPECT_EQ(at(92), at(88) + 1);
    EXPECT_EQ(RecordOf(v1000, 93), nullptr);
    EXPECT_EQ(RecordOf(v1000, 146)->Offset2, 0x155u);

    const VEM_DEVICE_CONFIG* sqd4 = RowOf(0x50003, 0x1004);
    ids = Ids(sqd4->PreserveArray, sqd4->PreserveArraySize);
    EXPECT_EQ(at(204), at(129) + 1);
    EXPECT_EQ(at(64), at(206) + 1);
    EXPECT_EQ(at(63), at(65) + 1);
    EXPECT_EQ(RecordOf(sqd4, 64)->Offset2, 0x31u);
    // Id 113 differs between neighbouring versions: in 0x1004 the record carries attribute 1,
    // while in 0x1003, checked below, it is handled by the routine _VemPreserveSection.
    EXPECT_EQ(RecordOf(sqd4, 113)->Attribute, 1u);
    EXPECT_EQ(RecordOf(sqd4, 139)->PreserveFunction, nullptr);
    EXPECT_EQ(RecordOf(sqd4, 24)->Size, 0u) << "a record with a routine has size 0";
    EXPECT_EQ(RecordOf(sqd4, 12)->Size, 512u) << "except 41, 11, 12 and 70";
    EXPECT_EQ(RecordOf(sqd4, 28)->Mask, 0xC03F);
    const VEM_DEVICE_CONFIG* sqd3 = RowOf(0x50003, 0x1003);
    EXPECT_EQ(RecordOf(sqd3, 204)->Offset2, 0x2Eu);
    EXPECT_EQ(RecordOf(sqd3, 113)->PreserveFunction, _VemPreserveSection);
    EXPECT_EQ(RecordOf(RowOf(0x50003, 0x1001), 207), nullptr);
}

// Every row of the device-configuration table: the generic rows, then each family's.
std::vector<const VEM_DEVICE_CONFIG*> EveryConfigRow() {
    std::vector<const VEM_DEVICE_CONFIG*> rows;
    for (uint32_t r = 0; r < VemDeviceConfigTableSize; ++r) {
        rows.push_back(&VemDeviceConfigTable[r]);
    }
    // Module ids run from 0 without gaps up to the count, so a newly added family is picked up
    // here without changing the loop.
    for (KOR_MODULE_ID id = 0; id < KOR_MODULE_ID_COUNT; ++id) {
        const VEM_FAMILY_UPDATE_FACTS* family = VemGetFamilyUpdateFacts(id);
        // The condition tests the family and its rules for null before it reads RowCount, so a
        // module id without facts or without preserve rules adds no rows.
        for (uint32_t r = 0;
             family != nullptr && family->PreserveRules != nullptr && r < family->PreserveRules->RowCount; ++r) {
            rows.push_back(&family->PreserveRules->Rows[r]);
        }
    }
    return rows;
}

TEST_F(PreserveRulesTest, EveryTableRecordUsesAKnownFormula) {
    const std::vector<const VEM_DEVICE_CONFIG*> rows = EveryConfigRow();
    // 1 + 17 + 5 + 4 = 27. Adding or removing a row in any of these tables means changing this
    // number and the text below it.
    EXPECT_EQ(rows.size(), 27u)
        << "one generic row, 17 of the 40-gigabit, 5 of the 10-gigabit, 4 of the gigabit family";
    for (uint32_t r = 0; r < rows.size(); ++r) {
        const VEM_DEVICE_CONFIG& row = *rows[r];
        // Pairs each array with its own count so that the preserve, exclude and CRC arrays pass
        // the same two checks. A missing array has count 0, so its pointer is never read.
        for (const auto& [records, count] :
             {std::pair{row.PreserveArray, row.PreserveArraySize}, std::pair{row.ExcludeArray, row.ExcludeArraySize},
              std::pair{row.CrcArray, row.CrcArraySize}}) {
            for (uint32_t i = 0; i < count; ++i) {
                // The check relies on VEM_LOCATION_FLASH_24 being the highest location type a
                // record may use; a type added behind it would make this line fail for records
                // that use it.
                EXPECT_LE(records[i].Type, VEM_LOCATION_FLASH_24) << r << " " << i;
                // The do-not-preserve bit belongs on a working copy of the rules. A built-in
                // record that carried it would start out marked for every device using the row.
                EXPECT_EQ(records[i].Attribute & VEM_PRESERVE_ATTR_DO_NOT_PRESERVE, 0u) << r << " " << i;
            }
        }
        // Minimal lists hold ids, not records, and each id is resolved through the preserve array
        // of the same row. An id missing from that array would have no record behind it, so the
        // list must be a subset.
        std::set<uint32_t> preserveIds;
        for (uint32_t i = 0; i < row.PreserveArraySize; ++i) {
            preserveIds.insert(row.PreserveArray[i].Id);
        }
        for (uint32_t i = 0; i < row.MinimalIdsSize; ++i) {
            EXPECT_EQ(preserveIds.count(row.MinimalIds[i]), 1u) << "row " << r << " minimal id " << row.MinimalIds[i];
        }
    }
}

TEST_F(PreserveRulesTest, MinimalArrayFollowsTheIdList) {
    Device device(0x30004, 0x100);
    Image image(0x100);
    VEM_NVM_SOURCE source = device.source();
    VEM_NVM_LOCATION* imageArray = nullptr;
    VEM_NVM_LOCATION* deviceArray = nullptr;
    uint32_t imageCount = 0;
    uint32_t deviceCount = 0;
    ASSERT_EQ(_VemGetMinNvmPreserveArray(&source, image.h(), &imageArray, &imageCount, &deviceArray, &deviceCount), 0u);
    // The order is that of the minimal id list, not of the preserve array or of the id numbers.
    // Index 3 is therefore id 11, whose routine is checked below.
    EXPECT_EQ(Ids(imageArray, imageCount), (std::vector<uint32_t>{9, 2, 3, 11, 8, 7, 6}));
    EXPECT_EQ(deviceCount, 7u);
    // The entries are full records and not bare ids: the preserve routine has come along with the
    // id.
    EXPECT_EQ(imageArray[3].PreserveFunction, _VemPreservePba);
    // The image side and the device side are separate allocations that pass to the caller, so each
    // one is freed.
    KOR_FREE(imageArray);
    KOR_FREE(deviceArray);
}

TEST_F(PreserveRulesTest, ExcludeArrayJoinsRulesAndMapRecords) {
    Device device(0x40, 0x100);
    Image image(0x100);
    VEM_NVM_SOURCE source = device.source();
    VEM_LIST map;
    VemListInitialize(&map);
    // A map file with one direct record in each section: word 50 to preserve and word 60 to leave
    // out of verification. Its numbers are hexadecimal, so they come back below as 0x50 and 0x60.
    const std::string path = dir.write("map.txt", "EEPROM MAP FILE VERSION: 1.1.0\n"
                                                  "BEGIN PRESERVE\nBEGIN DIRECT\n50 FFFF 1\nEND DIRECT\nEND PRESERVE\n"
                                                  "BEGIN VERIFICATION EXCLUDED\nBEGIN DIRECT\n60 FFFF 1\nEND DIRECT\n"
                                                  "END VERIFICATION EXCLUDED\n");
    ASSERT_EQ(_VemReadNvmMapFile(path.c_str(), &map), 0u);
    // Flags choose which built-in lists and which map section are joined, and a map record follows
    // the built-in records of its kind. With both preserved and excluded set, that gives 10
    // built-in preserve records, 0x50, the two built-in exclude records and 0x60: 14 in all. The
    // minimal flag cuts the first group to 0, 8 and 0x37.
    struct Row {
        uint32_t flags;
        std::vector<uint32_t> offsets;  // Offset1 of each record, in order
    } rows[] = {
        {VEM_EXCLUDE_EXCLUDED, {0x3F, 0x12, 0x60}},
        {VEM_EXCLUDE_PRESERVED | VEM_EXCLUDE_MINIMAL, {0, 8, 0x37, 0x50}},
        {VEM_EXCLUDE_PRESERVED | VEM_EXCLUDE_EXCLUDED,
         {0, 8, 0x14, 0x24, 0x30, 0x38, 0x2F, 0x37, 0x3C, 0x3D, 0x50, 0x3F, 0x12, 0x60}},
        {0, {}},
    };
    for (const Row& row : rows) {
        VEM_NVM_LOCATION* array = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(_VemGetNvmExcludeArray(&source, image.h(), &map, &array, &count, row.flags), 0u) << row.flags;
        std::vector<uint32_t> offsets;
        for (uint32_t i = 0; i < count; ++i) {
            offsets.push_back(array[i].Offset1);
        }
        EXPECT_EQ(offsets, row.offsets) << row.flags;
        // When no flag selects anything, the call succeeds with a null array and count 0, not with
        // an empty allocation.
        EXPECT_EQ(array == nullptr, count == 0);
        KOR_FREE(array);
    }
    // The list read from the file serves all four rounds, so it is released after the loop.
    _VemFreeNvmMapList(&map);
}

TEST_F(PreserveRulesTest, Crc8OfKnownBytes) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(_VemCrc8(check, sizeof(check)), 0xF4) << "the published check value of this CRC-8";
    // No input leaves the start value, which is therefore 0. A null pointer is accepted together
    // with length 0.
    EXPECT_EQ(_VemCrc8(nullptr, 0), 0);
    // A single byte 0x01 shows the polynomial itself: its one set bit is shifted out in the last
    // of eight steps, which leaves 0x07.
    const uint8_t one[] = {0x01};
    EXPECT_EQ(_VemCrc8(one, 1), 0x07);

    // The module's words from its length word on, each fed low byte first.
    for (KOR_MAC_TYPE mac : {(KOR_MAC_TYPE)0x30005, (KOR_MAC_TYPE)0x50001}) {
        Device device(mac, 0x100);
        Image image(0x100);
        image.set(0x20, 0x40);  // pointer word: the module at 0x40 ...
        image.set(0x44, 0x10);  // ... whose pointer at 0x44 leads to 0x54
        image.set(0x54, 3);     // length word, counted in the CRC
        image.set(0x55, 0x0304);
        image.set(0x56, 0x0506);
        image.set(0x57, 0xABCD);  // the stored CRC word
        // The length 3 counts the words 0x55 to 0x57, the last being the CRC word, which is not
        // fed in. That leaves the words 0x54, 0x55 and 0x56, or six bytes. The temporary vector
        // lives until the end of the full expression, so its data stays valid during the call.
        const uint8_t crc = _VemCrc8(std::vector<uint8_t>{0x03, 0x00, 0x04, 0x03, 0x06, 0x05}.data(), 6);
        VEM_NVM_SOURCE source = device.source();
        VEM_NVM_LOCATION descriptor = {};
        descriptor.Type = VEM_LOCATION_POINTER2;
        descriptor.Offset1 = 0x20;
        // Word 0x20 leads to 0x40, and 4 more gives the second pointer word at 0x44. Its content
        // 0x10 is relative to its own place: 0x44 + 0x10 = 0x54.
        descriptor.Offset2 = 4;
        ASSERT_EQ(_VemCalculateNvmCrc(&source, image.h(), &descriptor, 1), 0u);
        // Type 0x30005 puts the CRC in the high byte and keeps the low byte 0xCD; type 0x50001
        // puts it in the low byte and keeps the high byte 0xAB. The other half of the word must
        // survive either way.
        EXPECT_EQ(image.get(0x57), mac == 0x30005 ? (uint16_t)((crc << 8) | 0xCD) : (uint16_t)(0xAB00 | crc));
    }
}

// Marks made while preserving one device stay with that device's copy of the rules: a later
// device of the same MAC type keeps the marked item.
TEST_F(PreserveRulesTest, MarkingARecordNeverReachesTheTable) {
    Device device(0x45, 0x200);
    Image image(0x200);
    Fill(device, image);
    // 0x7FFF marks a pointer as not used. Without it the words that Fill put here would be
    // followed as addresses of modules.
    for (uint32_t pointer : {0x2Fu, 0x37u, 0x3Cu, 0x3Du}) {
        device.set(pointer, 0x7FFF);
        image.set(pointer, 0x7FFF);
    }
    VEM_NVM_SOURCE source = device.source();
    VEM_PRESERVE_ARRAY imageRules = {};
    VEM_PRESERVE_ARRAY deviceRules = {};
    uint32_t imageCount = 0;
    uint32_t deviceCount = 0;
    ASSERT_EQ(_VemGetNvmPreserveArray(&source, image.h(), &imageRules, &imageCount, &deviceRules, &deviceCount), 0u);
    EXPECT_TRUE(imageRules.Allocated);
    // The working records must live at another address than the table's array, or the mark set
    // next would be written into the shared rules.
    EXPECT_NE(imageRules.Records, RowOf(0x45, 0)->PreserveArray);
    // The result says whether the id was found: 2 is in the list, 999 is not.
    EXPECT_TRUE(_VemMarkRecordNotPreserved(imageRules.Records, imageCount, 2));
    EXPECT_FALSE(_VemMarkRecordNotPreserved(imageRules.Records, imageCount, 999));
    _VemFreeNvmArrays(&imageRules, &deviceRules);
    // Read again from the table after the working copy is gone: the mark has left no trace there.
    EXPECT_EQ(RowOf(0x45, 0)->PreserveArray[0].Attribute, 0u);

    // The next device of that MAC type still keeps its port-0 MAC address.
    ASSERT_EQ(VemPreserveImage(&source, image.h(), nullptr, &report), 0u) << Log();
    EXPECT_EQ(image.get(0), DeviceWord(0));
    EXPECT_EQ(image.get(2), DeviceWord(2));
}

TEST_F(PreserveRulesTest, RecordsBeyondTheEeprom) {
    Device device(0x50001, 0x800, 0x10000, VEM_EEPROM_TYPE_SHADOW_RAM);
    // The feature area pointer leads to 0x1200, which is beyond the 0x800 words of the EEPROM. By
    // place alone the record would be kept, so its removal shows that the id decides.
    device.set(0x4D, 0x1200);
    VEM_NVM_SOURCE source = device.source();
    VEM_NVM_LOCATION records[4] = {};
    records[0].Offset1 = 0x1000;  // beyond: kept
    records[0].Id = 1;
    records[1].Offset1 = 0x10;  // inside: dropped
    records[1].Id = 2;
    records[2].Type = VEM_LOCATION_POINTER;  // the feature area: dropped whatever its place
    records[2].Offset1 = 0x4D;
    records[2].Id = VEM_ITEM_FEATURE_AREA;
    records[3].Type = VEM_LOCATION_POINTER;  // not used on the device: dropped
    records[3].Offset1 = 0x4E;
    records[3].Id = 4;
    device.set(0x4E, 0x7FFF);
    source = device.source();
    // The count goes in as the array's length and comes back as the number of records kept. The
    // array itself is filtered in place.
    uint32_t count = 4;
    ASSERT_EQ(_VemRemoveEepromOffsets(&source, records, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(records[0].Id, 1u);
}

TEST_F(PreserveRulesTest, EepromWordsCoveredByRules) {
    Device device(0x45, 0x200);
    VEM_NVM_SOURCE source = device.source();
    std::vector<uint16_t> words(0x200, 0);
    // With 0xFAFA in word 8, word 9 is a pointer to the PBA block and not part of the number
    // itself. The block's first word is its length, so 3 at 0x120 covers 0x120 to 0x122.
    words[8] = 0xFAFA;
    words[9] = 0x120;
    words[0x120] = 3;
    words[0x3D] = 0x150;
    words[0x150] = 0x5369;
    // The iSCSI length stands in the second word of the block. Counted from the block's start at
    // 0x150, 6 words end at 0x155.
    words[0x151] = 6;
    words[0x30] = 0x1234;
    const VEM_DEVICE_CONFIG* row = RowOf(0x45, 0);
    struct Row {
        uint32_t address;
        bool covered;
    } rows[] = {
        {0x120, true}, {0x122, true}, {0x123, false},  // PBA through its pointer: words[0x120] words
        {8, false},                                    // the pointer form covers the block, not words 8-9
        {0x150, true}, {0x155, true}, {0x156, false},  // iSCSI: the length word counts words here
        {0x30, true},  {0x36, true},  {0x37, false},  {0x1FF, false},
    };
    for (const Row& r : rows) {
        // Pointers and length words are taken from the buffer passed in, which the test filled by
        // hand; the device was not given these values.
        EXPECT_EQ(_VemIsEepromAddressPreserved(&source, r.address, words.data(), (uint32_t)words.size(),
                                               row->PreserveArray, row->PreserveArraySize),
                  r.covered)
            << std::hex << r.address;
    }
}

TEST_F(PreserveRulesTest, MaxVpdSize) {
    // Sizes are in bytes: the 256 of type 0x45 are the 128 words its VPD rule uses further down.
    // Type 0x70002 does have a row, but one without arrays, so no size can be found and the status
    // is 101.
    struct Row {
        KOR_MAC_TYPE mac;
        VEM_STATUS status;
        uint32_t bytes;
    } rows[] = {{0x45, 0, 256}, {0x46, 0, 1024}, {0x50001, 0, 1024}, {0x70002, 101, 0}};
    for (const Row& row : rows) {
        Device device(row.mac, 0x10);
        VEM_NVM_SOURCE source = device.source();
        uint32_t bytes = 0;
        EXPECT_EQ(_VemGetMaxVpdSize(&source, &bytes), row.status) << std::hex << row.mac;
        EXPECT_EQ(bytes, row.bytes) << std::hex << row.mac;
    }
}

TEST_F(PreserveRulesTest, StructureVersionCheck) {
    // A structure version is accepted when the table has a row for it or when a preservation
    // module of that version is present. An unknown image version gives 21, and an unknown device
    // version that differs from the image gives 35. With equal versions the image's module can
    // serve the device as well.
    struct Row {
        const char* name;
        uint16_t deviceVersion;
        uint16_t imageVersion;
        uint16_t imageModule;   // 0: none
        uint16_t deviceModule;  // 0: none
        VEM_STATUS status;
        const char* logged;
    } rows[] = {
        {"both in the table", 0x4001, 0x4002, 0, 0, 0, ""},
        {"image version without a row", 0x4001, 0x5000, 0, 0, 21, "Not supported NVM structure in image [0x5000]."},
        {"image module of its own version", 0x4001, 0x5000, 0x5000, 0, 0, ""},
        {"device version without a row, image different", 0x5001, 0x4002, 0, 0, 35,
         "Not supported NVM structure on device [0x5001]."},
        {"device module broken, the image's stands in", 0x5000, 0x5000, 0x5000, 0, 0, ""},
        {"device module of its own version", 0x5001, 0x4002, 0, 0x5001, 0, ""},
    };
    for (const Row& row : rows) {
        Device device(0x50001, 0x800, 0x10000, VEM_EEPROM_TYPE_SHADOW_RAM);
        Image image(0x800, VEM_IMAGE_FLASH);
        device.set(0x2B, row.deviceVersion);
        image.set(0x2B, row.imageVersion);
        // Word 0x70 points to the preservation module and 0x7FFF means there is none. The version
        // of the module is its second word, at 0x401, and word 0x2B holds the structure version of
        // the whole NVM.
        device.set(0x70, row.deviceModule != 0 ? 0x400 : 0x7FFF);
        device.set(0x401, row.deviceModule);
        image.set(0x70, row.imageModule != 0 ? 0x400 : 0x7FFF);
        image.set(0x401, row.imageModule);
        VEM_NVM_SOURCE source = device.source();
        EXPECT_EQ(_VemValidateNvmStructureVersion(&source, image.h()), row.status) << row.name;
        const std::string log = Log();
        // An empty text means that the row makes no claim about the log.
        if (row.logged[0] != '\0') {
            EXPECT_NE(log.find(row.logged), std::string::npos) << row.name << "\n" << log;
        }
    }
    // Reset of the user settings skips the check.
    Device device(0x50001, 0x800, 0x10000, VEM_EEPROM_TYPE_SHADOW_RAM);
    Image image(0x800, VEM_IMAGE_FLASH);
    // Version 0x5000 without a module is the case that answered 21 in the table above, so a status
    // of 0 here can come from the option alone.
    image.set(0x2B, 0x5000);
    image.set(0x70, 0x7FFF);
    VEM_NVM_SOURCE source = device.source();
    VemSetOptionFlags(VEM_OPTION_RESET_USER_SETTINGS);
    EXPECT_EQ(_VemValidateNvmStructureVersion(&source, image.h()), 0u);
}

}  // namespace

namespace {

// Stands in for the VPD library. Below 8 words it fails with status 13 and 0 bytes. Otherwise it
// reports 11 bytes, an odd number, so the caller has to round up to whole words.
VEM_STATUS FakeVpdSize(const uint16_t*, uint32_t count, uint32_t* bytes) {
    *bytes = count >= 8 ? 11 : 0;  // a VPD of 11 bytes: 6 words
    return count >= 8 ? VEM_STATUS_SUCCESS : 13;
}

// With the VPD library's size the VPD rule covers the VPD the words hold; without it, the
// rule's size.
TEST_F(PreserveRulesTest, VpdCoverageFollowsTheVpdSize) {
    VemSetVpdSizeFunction(nullptr);  // no VPD library installed by an earlier preservation
    Device device(0x45, 0x200);
    VEM_NVM_SOURCE source = device.source();
    std::vector<uint16_t> words(0x200, 0);
    words[0x2F] = 0x100;
    VEM_NVM_LOCATION vpd = {};
    ASSERT_EQ(_VemGetPreserveRecord(&source, 0, VEM_ITEM_VPD, &vpd), 0u);
    EXPECT_EQ(vpd.Size, 128u);
    // Captures the words and the record by reference, so a changed pointer word counts from the
    // next call on.
    auto covered = [&](uint32_t address) {
        return _VemIsEepromAddressPreserved(&source, address, words.data(), (uint32_t)words.size(), &vpd, 1);
    };
    // Without a size function the rule's 128 words apply from 0x100 on, which makes 0x17F the last
    // covered word.
    EXPECT_TRUE(covered(0x17F));
    EXPECT_FALSE(covered(0x180));
    VemSetVpdSizeFunction(FakeVpdSize);
    // 11 bytes round up to 6 words, 0x100 to 0x105. Rounding down would leave the last byte of the
    // VPD uncovered.
    EXPECT_TRUE(covered(0x105));
    EXPECT_FALSE(covered(0x106));
    // The buffer ends at 0x200, so 0x1FC leaves 4 words. When the size function fails, nothing is
    // covered; the rule's own size does not step in.
    words[0x2F] = 0x1FC;  // only four words left: the library refuses them
    EXPECT_FALSE(covered(0x1FC));
    // The size function is process-wide, so it is taken out again for the tests that follow.
    VemSetVpdSizeFunction(nullptr);
}

}  // namespace

namespace {

// The minimal and CRC arrays follow the image's structure version, unless the image carries
// a preservation module: then the first row of the MAC type serves.
TEST_F(PreserveRulesTest, MinimalAndCrcArraysByVersionOrModule) {
    struct Row {
        bool module;
        uint32_t crcCount;
        uint32_t minimalCount;
    } rows[] = {{false, 2, 7}, {true, 4, 11}};
    // Both rounds use structure version 0x2001 and differ just in the module pointer at 0x70.
    // Without a module the 0x2001 row gives 2 CRC and 7 minimal records; with one, the first row
    // of the MAC type gives 4 and 11.
    for (const Row& row : rows) {
        Device device(0x50001, 0x800, 0x10000, VEM_EEPROM_TYPE_SHADOW_RAM);
        Image image(0x800, VEM_IMAGE_FLASH);
        image.set(0x2B, 0x2001);
        image.set(0x70, row.module ? 0x400 : 0x7FFF);
        image.set(0x400, 1);
        image.set(0x401, 0x2001);
        device.set(0x2B, 0x2001);
        device.set(0x70, 0x7FFF);
        VEM_NVM_SOURCE source = device.source();
        const VEM_NVM_LOCATION* crc = nullptr;
        uint32_t crcCount = 0;
        // The CRC array comes back as a const pointer and is not freed, unlike the minimal array
        // below, which the caller owns.
        ASSERT_EQ(_VemGetDefaultCrcCalculationArray(&source, image.h(), &crc, &crcCount), 0u);
        EXPECT_EQ(crcCount, row.crcCount) << row.module;
        VEM_NVM_LOCATION* minimal = nullptr;
        uint32_t minimalCount = 0;
        // The device side may be left out by passing null for its array and count.
        ASSERT_EQ(_VemGetMinNvmPreserveArray(&source, image.h(), &minimal, &minimalCount, nullptr, nullptr), 0u);
        EXPECT_EQ(minimalCount, row.minimalCount) << row.module;
        KOR_FREE(minimal);
    }
}

// Parameter mode over an exclude array turns every record used on both sides into a direct
// word range and copies nothing.
TEST_F(PreserveRulesTest, ParameterModeOverAnExcludeArray) {
    Device device(0x48, 0x800);  // the array names words up to 0x7F1
    Image image(0x800);
    Fill(device, image);
    // Each used pointer has a different value on the two sides, so the results show whose pointer
    // was followed.
    device.set(0x2F, 0x80);
    image.set(0x2F, 0x90);
    device.set(0x37, 0xA0);
    image.set(0x37, 0xB0);
    device.set(0x3C, 0x7FFF);
    image.set(0x3C, 0x7FFF);
    device.set(0x3D, 0x7FFF);
    image.set(0x3D, 0x7FFF);
    // Taken after the pointer words are set, so a later difference could come from the call alone.
    const std::vector<uint8_t> before = image.bytes;
    const VEM_DEVICE_CONFIG* row = RowOf(0x48, 0);
    // The call rewrites the records it is given, so it works on copies; the table row must stay as
    // it is.
    std::vector<VEM_NVM_LOCATION> deviceSide(row->ExcludeArray, row->ExcludeArray + row->ExcludeArraySize);
    std::vector<VEM_NVM_LOCATION> imageSide = deviceSide;
    // Both sides carry the parameter flag, since the call walks the two arrays in step under a
    // single count.
    for (auto* side : {&deviceSide, &imageSide}) {
        for (VEM_NVM_LOCATION& r : *side) {
            r.Attribute |= VEM_PRESERVE_ATTR_GET_PARAMETERS;
        }
    }
    VEM_NVM_SOURCE source = device.source();
    ASSERT_EQ(_VemGetModulesVerificationParameters(&source, image.h(), deviceSide.data(), imageSide.data(),
                                                   (uint32_t)deviceSide.size()),
              0u);
    EXPECT_EQ(image.bytes, before);
    const size_t n = deviceSide.size();
    // The last four records: VPD pointer (2 words), alternate MACs (12), VLAN and iSCSI (not set).
    EXPECT_EQ(imageSide[n - 4].Type, 0u);
    // The record now names the place itself: word 0x2F held 0x90 in the image and 0x80 on the
    // device, and each side received its own address.
    EXPECT_EQ(imageSide[n - 4].Offset1, 0x90u);
    EXPECT_EQ(deviceSide[n - 4].Offset1, 0x80u);
    EXPECT_EQ(imageSide[n - 3].Offset1, 0xB0u);
    EXPECT_EQ(deviceSide[n - 3].Offset1, 0xA0u);
    EXPECT_EQ(imageSide[n - 3].Size, 12u);
    EXPECT_EQ(imageSide[n - 2].Type, VEM_LOCATION_POINTER) << "a pointer not set stays as it was";
    // A record that was direct from the start keeps its offset and type.
    EXPECT_EQ(imageSide[0].Offset1, 0u);
    EXPECT_EQ(imageSide[0].Type, 0u);
}

}  // namespace
