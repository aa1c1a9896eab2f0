// Feature-configuration preservation: configuration-metadata modules built in memory for the
// device and the image, the FCIDs the device declares valid, narrow and wide entries, and
// modules that end too early.
#include <algorithm>
#include <functional>

#include "test_preserve_fixture.h"
#include "families/selk/vem_selk_anvm.h"

using namespace preserve_test;

namespace {

// The offset is a word address. A narrow entry stores only the low 16 bits of the mask; a wide one
// keeps all 32, covering two words.
struct Entry {
    uint32_t offset;
    uint32_t mask;
};
struct Feature {
    uint16_t fcid;
    bool wide;
    std::vector<Entry> entries;
};

// Grows the buffer with zeros when the value would end past it, so Metadata can write fields
// without sizing the module first.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    if (bytes.size() < at + 2) {
        bytes.resize(at + 2, 0);
    }
    bytes[at] = (uint8_t)(value & 0xFF);
    bytes[at + 1] = (uint8_t)(value >> 8);
}
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    Put16(bytes, at, (uint16_t)(value & 0xFFFF));
    Put16(bytes, at + 2, (uint16_t)(value >> 16));
}

// A metadata module: header, feature records, their entry arrays, one super-feature record
// listing the valid FCIDs (none when `valid` is empty and `superRecords` is 0).
std::vector<uint8_t> Metadata(const std::vector<Feature>& features, const std::vector<uint16_t>& valid,
                              uint16_t superRecords = 1) {
    // The fixed header is 10 bytes: word 0 marks the module as used, byte 2 will hold the pointer
    // to the super-feature records and byte 8 holds the feature count.
    std::vector<uint8_t> m(10, 0);
    Put16(m, 0, 1);  // a module in use
    Put16(m, 8, (uint16_t)features.size());
    size_t next = 10 + 14 * features.size();
    // Pointers inside the module count 16-bit words, so arrays must start at an even byte. With
    // 14-byte records the sum is already even and this adds nothing.
    next += next % 2;
    m.resize(next, 0);
    for (size_t k = 0; k < features.size(); ++k) {
        const Feature& f = features[k];
        const size_t record = 10 + 14 * k;
        Put16(m, record, f.fcid);
        // Bit 3 of this word tells the reader that the entries are 12 bytes long instead of 6.
        Put16(m, record + 4, f.wide ? 0x8 : 0);
        Put16(m, record + 8, (uint16_t)f.entries.size());
        // Stored before the loop below moves next. With one feature the array starts at byte 24,
        // so the pointer is 12.
        Put16(m, record + 12, (uint16_t)(next / 2));
        for (const Entry& e : f.entries) {
            Put32(m, next, e.offset);
            if (f.wide) {
                Put32(m, next + 4, e.mask);
                Put32(m, next + 8, 0);
                next += 12;
            } else {
                Put16(m, next + 4, (uint16_t)e.mask);
                next += 6;
            }
        }
    }
    // The position is known only once all entry arrays are written, so the header's pointer at
    // byte 2 is filled in last.
    const size_t header = next;
    Put16(m, 2, (uint16_t)(header / 2));
    Put16(m, header, superRecords);
    const size_t block = header + 2 + 12 * superRecords;
    m.resize(block, 0);
    // The valid FCIDs are reached in two steps: the record points to a 6-byte block, whose last
    // word points to the array. Only the first super-feature record is filled in.
    if (superRecords != 0) {
        Put16(m, header + 2 + 8, (uint16_t)valid.size());
        Put16(m, header + 2 + 10, (uint16_t)(block / 2));
        const size_t array = block + 6;
        Put16(m, block + 4, (uint16_t)(array / 2));
        for (size_t j = 0; j < valid.size(); ++j) {
            // Each FCID takes 4 bytes in the array; the second word stays 0.
            Put16(m, array + 4 * j, valid[j]);
            Put16(m, array + 4 * j + 2, 0);
        }
    }
    m.resize(m.size() + 2, 0);
    return m;
}

constexpr uint32_t kDeviceModule = 0x10000;
constexpr uint32_t kImageModule = 0x10000;

// The members are public because the lambdas in the tests reach them through a PreserveAnvmTest
// reference, which protected access would not allow.
class PreserveAnvmTest : public PreserveTest {
public:
    Device device{0x50001, 0x800, 0x20000, VEM_EEPROM_TYPE_SHADOW_RAM};
    Image image{0x10000, VEM_IMAGE_FLASH};

    void SetUp() override {
        PreserveTest::SetUp();
        Prepare();
    }
    // Both sides filled, the feature area and its companion pointers set, no modules yet.
    void Prepare() {
        // Tests call this once per row, so everything the last row left is wiped; the MAC and
        // EEPROM types must then be set again.
        device.memory = VEM_MEMORY_NVM{};
        device.memory.MacType = 0x50001;
        device.memory.EepromType = VEM_EEPROM_TYPE_SHADOW_RAM;
        Fill(device, image);
        for (uint32_t word : {0x4Du, 0x49u, 0x4Eu}) {
            device.set(word, 0x400);
            image.set(word, 0x400);
        }
        device.set(0x400, 1);  // the device's feature area is in use
        device.memory.DeviceModules[0] = {0, 0, 0x1000};
    }
    // Must follow Prepare, which refills both sides. The device module takes slot 1 because
    // Prepare uses slot 0; the image module takes slot 0. The module must fit behind its offset,
    // as the copy does not check.
    void Modules(const std::vector<uint8_t>& deviceModule, const std::vector<uint8_t>& imageModule) {
        std::copy(deviceModule.begin(), deviceModule.end(), device.flash.begin() + kDeviceModule);
        std::copy(imageModule.begin(), imageModule.end(), image.bytes.begin() + kImageModule);
        device.memory.DeviceModules[1] = {12, kDeviceModule, (uint32_t)deviceModule.size()};
        device.memory.ImageModules[0] = {12, kImageModule, (uint32_t)imageModule.size()};
    }
    VEM_STATUS Run() {
        VEM_NVM_SOURCE source = device.source();
        VEM_NVM_LOCATION record = {};
        record.Type = VEM_LOCATION_POINTER;
        record.Offset1 = 0x4D;
        record.Id = VEM_ITEM_FEATURE_AREA;
        // A separate copy, because both records are passed by pointer and each side gets its own.
        VEM_NVM_LOCATION deviceRecord = record;
        return _VemPreserveAnvmConfig(&source, image.h(), &record, &deviceRecord);
    }
};

TEST_F(PreserveAnvmTest, MergesTheFeaturesTheDeviceDeclaresValid) {
    // The wide mask 0x00FF0F00 spans two words: its low half 0x0F00 applies to word 0x70 and its
    // high half 0x00FF to word 0x71.
    const std::vector<Feature> features = {
        {5, false, {{0x60, 0x0F0F}}},
        {6, true, {{0x70, 0x00FF0F00}}},
        {7, false, {{0x80, 0xFFFF}}},  // not declared valid by the device
    };
    struct Row {
        const char* name;
        std::vector<Feature> deviceFeatures;
        std::vector<Feature> imageFeatures;
        std::vector<uint16_t> valid;
        uint16_t superRecords;
        std::vector<std::pair<uint32_t, uint16_t>> merged;  // word, mask taken from the device
    } rows[] = {
        {"narrow and wide entries", features, features, {5, 6}, 1, {{0x60, 0x0F0F}, {0x70, 0x0F00}, {0x71, 0x00FF}}},
        {"an FCID the image does not describe", features, {features[1]}, {5, 6}, 1, {{0x70, 0x0F00}, {0x71, 0x00FF}}},
        {"the same FCID at another word", {{5, false, {{0x61, 0xFFFF}}}}, features, {5}, 1, {}},
        {"no super-feature record: nothing is valid", features, features, {}, 0, {}},
        {"two device entries on one word merge once more the same way",
         {{5, false, {{0x60, 0x0F0F}, {0x60, 0x0F0F}}}},
         features,
         {5},
         1,
         {{0x60, 0x0F0F}}},
    };
    for (const Row& row : rows) {
        Prepare();
        // The image module gets no super-feature record, so the valid FCIDs can come only from the
        // device.
        Modules(Metadata(row.deviceFeatures, row.valid, row.superRecords), Metadata(row.imageFeatures, {}, 0));
        Image expected = image;
        for (auto [word, mask] : row.merged) {
            // Bits under the mask come from the device, the others from the image: with mask
            // 0x0F0F, device 0x1234 and image 0xABCD give 0x0204 | 0xA0C0 = 0xA2C4.
            expected.set(word, (uint16_t)((DeviceWord(word) & mask) | (image.get(word) & ~mask)));
        }
        EXPECT_EQ(Run(), 0u) << row.name;
        // The whole image is compared, so a write outside the listed words fails as well.
        EXPECT_EQ(image.bytes, expected.bytes) << row.name;
        EXPECT_EQ(device.memory.ReadsOutside, 0u) << row.name;
    }
}

TEST_F(PreserveAnvmTest, NothingToDoWithoutItsConditions) {
    // Each row takes away one condition from a setup that would otherwise merge word 0x60; the
    // result must be success with an unchanged image, not an error.
    struct Row {
        const char* name;
        std::function<void(PreserveAnvmTest&)> change;
    } rows[] = {
        {"device pointers 0x49 and 0x4E not set",
         [](PreserveAnvmTest& t) {
             t.device.set(0x49, 0x7FFF);
             t.device.set(0x4E, 0x7FFF);
         }},
        {"the device's feature area is empty", [](PreserveAnvmTest& t) { t.device.set(0x400, 0); }},
        {"the image's area pointer not set", [](PreserveAnvmTest& t) { t.image.set(0x4D, 0xFFFF); }},
        {"the image has no metadata module", [](PreserveAnvmTest& t) { t.device.memory.ImageModules[0].Size = 0; }},
    };
    const std::vector<Feature> features = {{5, false, {{0x60, 0xFFFF}}}};
    for (const Row& row : rows) {
        Prepare();
        Modules(Metadata(features, {5}), Metadata(features, {}, 0));
        // Runs after Modules, which would otherwise restore the module size that the last row sets
        // to 0.
        row.change(*this);
        // Taken after the change, since one row alters the image itself.
        const Image before = image;
        EXPECT_EQ(Run(), 0u) << row.name;
        EXPECT_EQ(image.bytes, before.bytes) << row.name;
    }
}

TEST_F(PreserveAnvmTest, ModulesThatEndTooEarly) {
    const std::vector<Feature> features = {{5, false, {{0x60, 0xFFFF}, {0x61, 0xFFFF}}}};
    std::vector<uint8_t> module = Metadata(features, {5});
    struct Row {
        const char* name;
        // Only the stated length shrinks; the buffer behind it stays whole, so the parsers must go
        // by the length. At 34 bytes the second entry, bytes 30 to 35, is incomplete; at 20 the
        // record, which ends at 24, is; 9 is less than the 10-byte header.
        uint32_t length;
        VEM_STATUS fcids;
        VEM_STATUS entries;
    } rows[] = {
        {"whole", (uint32_t)module.size(), 0, 0},
        {"cut inside the entry array", 10 + 14 + 2 + 8, 109, 109},
        {"cut inside the feature record", 20, 109, 109},
        {"header only", 9, 109, 109},
    };
    for (const Row& row : rows) {
        uint16_t fcids[4] = {};
        uint32_t count = 4;
        EXPECT_EQ(_VemGetValidMetadataFcids(module.data(), row.length, fcids, &count), row.fcids) << row.name;
        VEM_METADATA_FEATURE parsed[4] = {};
        // The count carries the capacity in and the number found out, so it is set again before
        // the second call.
        count = 4;
        EXPECT_EQ(_VemParseNvmMetadataFeatures(module.data(), row.length, parsed, &count), row.entries) << row.name;
        if (row.entries == 0) {
            // The parser returns one element per entry, so a single FCID with two entries gives 2.
            EXPECT_EQ(count, 2u);
            EXPECT_EQ(parsed[1].Offset, 0x61u);
        }
    }
    // A device module cut short refuses the item.
    Modules(std::vector<uint8_t>(module.begin(), module.begin() + 30), Metadata(features, {}, 0));
    // The 30 bytes hold the header, the record and the first entry, but not the second. The
    // complete first entry must not be merged either.
    const Image before = image;
    EXPECT_EQ(Run(), VEM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(image.bytes, before.bytes);
}

}  // namespace
