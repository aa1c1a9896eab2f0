// Firmware update packages: packages written by the simulator's image writer read back to the
// same components and package data, the checks that refuse a damaged package, the in-place
// readers' copy protocol, header rebuilds and the package-data TLV list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fault_sweep.h"
#include "host_fixture.h"
#include "images/pldm_package.h"
#include "kor_os.h"
#include "model/vexa/vexa_update_package.h"
#include "test_package_support.h"

namespace {

using namespace package_test;
namespace vexa = hostsim::vexa;

// Each test must release what it allocates: the count of outstanding allocations taken in SetUp
// has to be the same again in TearDown, so a missing free fails the test even when its other
// checks pass.
class PldmPackage : public ::testing::Test {
protected:
    void SetUp() override { baseline = lumora_test::OutstandingAllocations(); }
    void TearDown() override { EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline); }
    int64_t baseline = 0;
};

TEST_F(PldmPackage, WrittenPackageReadsBackToItsComponentsAndPackageData) {
    // Both layouts go through the same checks; the SPI block only moves the images further back
    // and leaves the header size as the starting point.
    for (bool spi : {false, true}) {
        SCOPED_TRACE(spi ? "with SPI block" : "without SPI block");
        vexa::UpdateImageOptions options = PackageOptions();
        options.spiBlock = spi;
        const Bytes file = vexa::buildUpdateImage(options);
        const auto length = (uint32_t)file.size();
        ASSERT_EQ(pldm_validate_header(file.data(), length), PLDM_STATUS_SUCCESS);
        uint16_t headerSize = 0;
        ASSERT_EQ(pldm_get_header_size(file.data(), &headerSize), PLDM_STATUS_SUCCESS);
        // The SPI block lies between the header and the images, so the expected image offset grows
        // by its size only when it was written.
        const uint32_t imageOffset = headerSize + (spi ? PLDM_SPI_HEADER_SIZE : 0u);
        uint32_t offset = 0;
        ASSERT_EQ(pldm_get_image_offset(file.data(), length, &offset), PLDM_STATUS_SUCCESS);
        EXPECT_EQ(offset, imageOffset);
        EXPECT_EQ(pldm_get_spi_header_offset(file.data(), length, &offset), spi ? 0 : PLDM_STATUS_NOT_FOUND);
        // The comparison takes both end iterators, so it also fails if the file holds fewer or
        // more bytes after the image offset than the flash contents.
        const Bytes flash = vexa::flattenImage(vexa::buildFactoryImage(options.image), options.image.flashSize);
        EXPECT_TRUE(std::equal(flash.begin(), flash.end(), file.begin() + imageOffset, file.end()));

        // The component table, by index and by identifier.
        const std::vector<vexa::PackageComponent> written = vexa::packageComponents(options, imageOffset);
        // The loop below indexes this vector by the count read from the file, so both sizes are
        // asserted first.
        ASSERT_EQ(written.size(), 3u);
        uint16_t count = 0;
        ASSERT_EQ(pldm_get_component_count(file.data(), length, &count), PLDM_STATUS_SUCCESS);
        ASSERT_EQ(count, written.size());
        // Component numbers start at 1 while the vector starts at 0, hence n - 1 for the written
        // side.
        for (uint16_t n = 1; n <= count; ++n) {
            uint32_t size = 0;
            uint16_t id = 0;
            ASSERT_EQ(pldm_get_component_location(file.data(), length, n, &offset, &size, &id), 0);
            EXPECT_EQ(id, written[n - 1].identifier);
            EXPECT_EQ(offset, written[n - 1].offset);
            EXPECT_EQ(size, written[n - 1].size);
            uint32_t stamp = 0;
            // The identifier just found by index is the key here, so this also shows that the two
            // ways of looking up a component reach the same entry.
            ASSERT_EQ(pldm_get_component_comparison_stamp(file.data(), length, &stamp, (uint8_t)id), 0);
            EXPECT_EQ(stamp, written[n - 1].comparisonStamp);
            char text[256] = {};
            // In goes the capacity, out comes the text length. The string is built from that
            // returned length, not from a terminator.
            uint8_t textLength = sizeof(text) - 1;
            ASSERT_EQ(pldm_get_component_version_string(file.data(), length, (uint8_t*)text, &textLength, (uint8_t)id),
                      0);
            EXPECT_EQ(std::string(text, textLength), written[n - 1].version);
        }
        // Literal values for the first component, so that the test does not rest solely on
        // comparing the writer's own list with the file.
        EXPECT_EQ(written[0].comparisonStamp, 0x80001234u);
        EXPECT_EQ(written[0].version, "4.50");
        char setVersion[64] = {};
        uint8_t setLength = sizeof(setVersion);
        ASSERT_EQ(pldm_get_component_image_set_version_string(file.data(), length, (uint8_t*)setVersion, &setLength),
                  0);
        EXPECT_EQ(std::string(setVersion, setLength), "package 4.50");

        // The package data, in place and through the handle, parsed to its TLV.
        const Bytes data = vexa::packageData(options);
        uint16_t dataLength = 0;
        // With a null buffer the call only reports the length; the second call then fills a buffer
        // of exactly that size.
        ASSERT_EQ(pldm_get_fw_dev_package_data(file.data(), length, nullptr, &dataLength), 0);
        Bytes read(dataLength);
        ASSERT_EQ(pldm_get_fw_dev_package_data(file.data(), length, read.data(), &dataLength), 0);
        EXPECT_EQ(read, data);

        pldm_handle handle;
        pldm_handle_init(&handle);
        // The handle is the second way in: it parses the whole header into records, whose contents
        // are checked against the same package data as the in-place reader returned.
        ASSERT_EQ(pldm_handle_deserialize_header(file.data(), length, &handle), 0);
        ASSERT_EQ(handle.fw_dev_id_area.record_count, 1);
        const pldm_fw_dev_id_record& record = handle.fw_dev_id_area.records[0];
        ASSERT_EQ(record.descriptor_count, 5);
        // The first four descriptors hold two bytes each, low byte first: 0x92, 0x15 reads as 0x15
        // << 8 | 0x92 = 0x1592.
        const uint16_t ids[] = {0x1E6C, 0x1592, 0x1E6C, 0x0002};
        for (int d = 0; d < 4; ++d) {
            ASSERT_EQ(record.descriptors[d].length, 2);
            EXPECT_EQ(record.descriptors[d].data[0] | record.descriptors[d].data[1] << 8, ids[d]) << d;
        }
        EXPECT_EQ(record.descriptors[4].data[0], 0x02);
        EXPECT_EQ(Bytes(record.package_data, record.package_data + record.package_data_length), data);
        pldm_package_data list;
        pldm_package_data_init(&list);
        // The list is parsed from the record's own bytes, so this runs while the handle still
        // holds them.
        ASSERT_EQ(pldm_package_data_deserialize_data(record.package_data, record.package_data_length, &list), 0);
        ASSERT_NE(list.head, nullptr);
        EXPECT_EQ(list.head->type, PLDM_TLV_TYPE_BYTES);
        EXPECT_EQ(std::string((const char*)list.head->data, list.head->byte_count), "package 4.50");
        EXPECT_EQ(list.head->next, nullptr);
        // The list and the handle are released separately; freeing one does not stand in for the
        // other.
        pldm_package_data_free(&list);

        // Written back unchanged, the header is the same bytes.
        uint16_t counted = 0;
        // The length is counted first because the serialiser accepts only a buffer of exactly that
        // length.
        ASSERT_EQ(pldm_handle_count_header_length(&handle, &counted), 0);
        ASSERT_EQ(counted, headerSize);
        Bytes again(counted);
        ASSERT_EQ(pldm_handle_serialize_header(&handle, again.data(), counted), 0);
        // Comparing against the start of the file covers the checksum too, since it belongs to the
        // header.
        EXPECT_TRUE(std::equal(again.begin(), again.end(), file.begin()));
        pldm_handle_free(&handle);
    }
}

// Each kind of damage is refused by the check that is meant to see it.
TEST_F(PldmPackage, DamagedPackagesAreRefused) {
    const Bytes good = vexa::buildUpdateImage(PackageOptions());
    // The header stores its own size as a little-endian 16-bit value at byte 17.
    const uint16_t headerSize = Le16(good, 17);
    // The two statuses belong to two functions: validate to pldm_validate_header, correctStatus to
    // pldm_is_correct_image. The field correct is compared only when the second one succeeds.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        PLDM_STATUS validate;
        PLDM_STATUS correctStatus;
        bool correct;
    };
    // The checksum ends the header, so flipping a bit in its last byte breaks the stored sum,
    // while a change at byte 36 breaks the bytes it covers. The truncated row never reaches
    // pldm_is_correct_image, so its last two values go unused. Two device records make a
    // well-formed package that validates, yet is not a correct image.
    const Case cases[] = {
        {"corrupt checksum", [&](Bytes& b) { b[headerSize - 1] ^= 0x01; }, PLDM_STATUS_BAD_CHECKSUM, 0, false},
        {"changed version text", [&](Bytes& b) { b[36] ^= 0x20; }, PLDM_STATUS_BAD_CHECKSUM, 0, false},
        {"wrong identifier", [](Bytes& b) { b[15] ^= 0x80; }, PLDM_STATUS_NOT_A_PACKAGE, PLDM_STATUS_NOT_A_PACKAGE,
         false},
        {"truncated header", [&](Bytes& b) { b.resize(headerSize - 1); }, PLDM_STATUS_TOO_SHORT, 0, true},
        {"two device records",
         [](Bytes& b) {
             // This row builds a new package instead of damaging the good one, so its checksum
             // holds and only the record count differs.
             vexa::UpdateImageOptions o = PackageOptions();
             o.deviceRecords = 2;
             b = vexa::buildUpdateImage(o);
         },
         0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one kind of damage from leaking into the next.
        Bytes b = good;
        c.damage(b);
        // The exact size keeps any read past the end visible to the sanitizer.
        Bytes exact(b.begin(), b.end());
        EXPECT_EQ(pldm_validate_header(exact.data(), (uint32_t)exact.size()), c.validate);
        // pldm_is_correct_image is given no length, so it is called only when the buffer holds at
        // least as many bytes as the size field claims.
        if (exact.size() >= Le16(exact, 17)) {
            // The flag starts as the opposite of the expected answer, so a call that succeeds
            // without writing it fails the comparison.
            bool flag = !c.correct;
            EXPECT_EQ(pldm_is_correct_image(exact.data(), &flag), c.correctStatus);
            if (c.correctStatus == PLDM_STATUS_SUCCESS) {
                EXPECT_EQ(flag, c.correct);
            }
        }
    }
    // Deserialising refuses every cut of the header, wherever it falls, and frees what it took.
    for (uint32_t cut = 0; cut < headerSize; ++cut) {
        // The copy is exactly as long as the cut, so a read beyond the stated length leaves the
        // vector's contents. A cut of 0 gives an empty buffer.
        Bytes prefix(good.begin(), good.begin() + cut);
        pldm_handle handle;
        pldm_handle_init(&handle);
        EXPECT_NE(pldm_handle_deserialize_header(prefix.data(), cut, &handle), 0) << cut;
        // Freeing must also work on a handle whose read was refused halfway; anything still held
        // would show up in TearDown.
        pldm_handle_free(&handle);
    }
}

TEST_F(PldmPackage, ComponentLookupAndCopyProtocol) {
    const Bytes file = vexa::buildUpdateImage(PackageOptions());
    const auto length = (uint32_t)file.size();
    uint32_t offset = 0;
    uint32_t size = 0;
    uint16_t id = 0;
    // By identifier: 6 is the first entry here, 5 the second, 8 the third; 7 is not there.
    uint32_t stamp = 0;
    EXPECT_EQ(pldm_get_component_comparison_stamp(file.data(), length, &stamp, PLDM_COMPONENT_ID_OROM), 0);
    EXPECT_EQ(stamp, 0x02000600u);
    EXPECT_EQ(pldm_get_component_comparison_stamp(file.data(), length, &stamp, 7), PLDM_STATUS_NOT_FOUND);
    // Numbering starts at 1, so 0 is a bad argument, whereas 4 is a valid number that simply lies
    // past the third and last entry.
    EXPECT_EQ(pldm_get_component_location(file.data(), length, 0, &offset, &size, &id), PLDM_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(pldm_get_component_location(file.data(), length, 4, &offset, &size, &id), PLDM_STATUS_NOT_FOUND);

    // A destination too small for the text copies nothing and reports the length.
    uint8_t small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint8_t capacity = sizeof(small);
    ASSERT_EQ(pldm_get_component_version_string(file.data(), length, small, &capacity, PLDM_COMPONENT_ID_NETLIST), 0);
    EXPECT_EQ(capacity, std::string("1.5.2.9").size());
    EXPECT_EQ(small[0], 0xEE);
    // A capacity of 0 is an error, unlike one that is merely too small.
    capacity = 0;
    EXPECT_EQ(pldm_get_component_version_string(file.data(), length, small, &capacity, PLDM_COMPONENT_ID_NETLIST),
              PLDM_STATUS_BAD_ARGUMENT);
    // The capacity is set again before each call because the previous one may have overwritten it.
    // The text "package 4.50" needs 12.
    capacity = 4;
    ASSERT_EQ(pldm_get_component_image_set_version_string(file.data(), length, small, &capacity), 0);
    EXPECT_EQ(capacity, 12);
    EXPECT_EQ(small[0], 0xEE);
    // The package data reader follows another rule than the text readers: a buffer that is too
    // small is refused instead of being answered with the needed length.
    uint16_t dataCapacity = 3;
    uint8_t data[3];
    EXPECT_EQ(pldm_get_fw_dev_package_data(file.data(), length, data, &dataCapacity), PLDM_STATUS_BAD_ARGUMENT);

    // Only the header given: entries found inside it, nothing read beyond it.
    const uint16_t headerSize = Le16(file, 17);
    // The table lies inside the header, so locating a component works without the images its
    // offset points to.
    Bytes header(file.begin(), file.begin() + headerSize);
    EXPECT_EQ(pldm_get_component_location(header.data(), headerSize, 3, &offset, &size, &id), 0);
    EXPECT_EQ(id, PLDM_COMPONENT_ID_NETLIST);
    Bytes cut(header.begin(), header.end() - 8);  // the last entry's text and the checksum missing
    // The same cut gives two answers: by number the entry is known to exist but is incomplete,
    // while the search by identifier does not find it.
    EXPECT_EQ(pldm_get_component_location(cut.data(), (uint32_t)cut.size(), 3, &offset, &size, &id),
              PLDM_STATUS_TOO_SHORT);
    EXPECT_EQ(pldm_get_component_comparison_stamp(cut.data(), (uint32_t)cut.size(), &stamp, PLDM_COMPONENT_ID_NETLIST),
              PLDM_STATUS_NOT_FOUND);

    // A wrong marker word after the header: the images start right after it.
    Bytes marked = header;
    // Twenty zero bytes follow the header, just enough for the 4-byte marker word at bytes 16 to
    // 19.
    marked.resize(headerSize + 20, 0);
    // One flipped bit is enough for the block not to be recognised.
    SetLe32(marked, headerSize + 16, PLDM_SPI_SIGNATURE ^ 1);
    EXPECT_EQ(pldm_get_image_offset(marked.data(), (uint32_t)marked.size(), &offset), 0);
    EXPECT_EQ(offset, headerSize);
    SetLe32(marked, headerSize + 16, PLDM_SPI_SIGNATURE);
    EXPECT_EQ(pldm_get_image_offset(marked.data(), (uint32_t)marked.size(), &offset), 0);
    EXPECT_EQ(offset, headerSize + PLDM_SPI_HEADER_SIZE);
    // One byte less leaves 19 after the header, so the marker word is incomplete and the images
    // count as starting at the header's end.
    EXPECT_EQ(pldm_get_image_offset(marked.data(), (uint32_t)marked.size() - 1, &offset), 0);
    EXPECT_EQ(offset, headerSize) << "a marker cut by the buffer's end is not there";
}

// The dual-bank rebuild: longer package data grows the header, its record and the data length
// by the same amount and gets a checksum that holds.
TEST_F(PldmPackage, RebuiltHeaderCarriesNewPackageData) {
    const Bytes file = vexa::buildUpdateImage(PackageOptions());
    const uint16_t oldSize = Le16(file, 17);
    pldm_handle handle;
    pldm_handle_init(&handle);
    ASSERT_EQ(pldm_handle_deserialize_header(file.data(), (uint32_t)file.size(), &handle), 0);
    // A reference into the handle, so replacing the package data through it changes what
    // pldm_handle_serialize_header writes later.
    pldm_fw_dev_id_record& record = handle.fw_dev_id_area.records[0];
    // Both lengths are copied now because the rebuild changes them in the record.
    const uint16_t oldRecord = record.record_length;
    const uint16_t oldData = record.package_data_length;

    pldm_package_data list;
    pldm_package_data_init(&list);
    ASSERT_EQ(pldm_package_data_deserialize_data(record.package_data, record.package_data_length, &list), 0);
    // Three 16-bit values, 1, 2 and 3, low byte first.
    uint8_t words[6] = {1, 0, 2, 0, 3, 0};
    pldm_package_data_tlv change = {};
    change.type = PLDM_TLV_TYPE_NVM_SETTING;
    // The length counts 16-bit words: three for the settings type, offset and count, and three for
    // the data, so 6 words or 12 bytes.
    change.length = 3 + 3;
    change.nvm_tlv_type = 0x130;
    change.nvm_offset = 1;
    change.nvm_count = 3;
    change.data = words;
    ASSERT_EQ(pldm_package_data_add_tlv(&list, &change), 0);
    uint32_t newLength = 0;
    ASSERT_EQ(pldm_package_data_count_length(&list, &newLength), 0);
    // The added TLV costs 4 bytes for its type and length and 12 for its value, 16 in all; the
    // later checks expect the same 16 in the header, the record and the data length.
    EXPECT_EQ(newLength, oldData + 4u + 12u);
    Bytes data(newLength);
    ASSERT_EQ(pldm_package_data_serialize_data(&list, data.data(), newLength), 0);
    // The list is no longer needed once its bytes are in the data vector, which is what goes into
    // the record.
    pldm_package_data_free(&list);
    ASSERT_EQ(pldm_handle_set_data_field(&record.package_data, &record.package_data_length, data.data(),
                                         (uint16_t)data.size()),
              0);

    // The length must be counted after the data was replaced; a size taken earlier would be 16
    // bytes short.
    uint16_t counted = 0;
    ASSERT_EQ(pldm_handle_count_header_length(&handle, &counted), 0);
    EXPECT_EQ(counted, oldSize + 16);
    Bytes header(counted);
    // The serialiser wants the exact length: one byte less is refused, and so is one byte more.
    EXPECT_EQ(pldm_handle_serialize_header(&handle, header.data(), counted - 1), PLDM_STATUS_PAST_END);
    Bytes longer(counted + 1u);
    EXPECT_EQ(pldm_handle_serialize_header(&handle, longer.data(), counted + 1u), PLDM_STATUS_PAST_END);
    ASSERT_EQ(pldm_handle_serialize_header(&handle, header.data(), counted), 0);
    // Only the header is passed, so validation must succeed without any image behind it.
    EXPECT_EQ(pldm_validate_header(header.data(), counted), 0);
    EXPECT_EQ(Le16(header, 17), counted);
    EXPECT_EQ(record.record_length, oldRecord + 16);
    uint16_t readLength = 0;
    ASSERT_EQ(pldm_get_fw_dev_package_data(header.data(), counted, nullptr, &readLength), 0);
    EXPECT_EQ(readLength, oldData + 16);
    pldm_handle_free(&handle);
}

TEST_F(PldmPackage, PackageDataTlvs) {
    // Two leading bytes alone: an empty list, written back the same.
    const uint8_t leading[] = {0x12, 0x34};
    // Package data starts with two bytes that belong to no TLV; the list has to keep them, or they
    // could not be written back.
    pldm_package_data list;
    pldm_package_data_init(&list);
    ASSERT_EQ(pldm_package_data_deserialize_data(leading, 2, &list), 0);
    EXPECT_EQ(list.head, nullptr);
    uint8_t out[2] = {};
    ASSERT_EQ(pldm_package_data_serialize_data(&list, out, 2), 0);
    EXPECT_EQ(memcmp(out, leading, 2), 0);
    pldm_package_data_free(&list);

    // One TLV of each type reads and writes back byte for byte.
    Bytes mixed = {0xAA, 0xBB};
    // Appends type and length low byte first, then the value as given. The length is not checked
    // against the value: the caller states it in 16-bit words, so 72 bytes go with 36.
    auto tlv = [&](uint16_t type, uint16_t length, const Bytes& value) {
        mixed.push_back((uint8_t)type);
        mixed.push_back((uint8_t)(type >> 8));
        mixed.push_back((uint8_t)length);
        mixed.push_back((uint8_t)(length >> 8));
        mixed.insert(mixed.end(), value.begin(), value.end());
    };
    Bytes blocks(72);
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = (uint8_t)i;
    }
    // The value is split in two: bytes 0 to 35 land in block and the rest in data, which is why
    // block[35] is 35 and data[0] is 36 below.
    tlv(1, 36, blocks);
    // The value is 5 words: type 0x130, offset 2, count 2, then the two data words 0x1111 and
    // 0x2222.
    tlv(16, 5, {0x30, 0x01, 0x02, 0x00, 0x02, 0x00, 0x11, 0x11, 0x22, 0x22});
    // Here the second word counts bytes, 2 for "hi", while the TLV length still counts words: 3
    // for 6 bytes.
    tlv(17, 3, {0x07, 0x00, 0x02, 0x00, 'h', 'i'});
    // The list is used again without another init, which relies on pldm_package_data_free leaving
    // it empty.
    ASSERT_EQ(pldm_package_data_deserialize_data(mixed.data(), (uint16_t)mixed.size(), &list), 0);
    ASSERT_NE(list.head, nullptr);
    EXPECT_EQ(list.head->block[35], 35);
    EXPECT_EQ(list.head->data[0], 36);
    ASSERT_NE(list.head->next, nullptr);
    EXPECT_EQ(list.head->next->nvm_tlv_type, 0x130);
    EXPECT_EQ(list.head->next->nvm_count, 2);
    uint32_t length = 0;
    ASSERT_EQ(pldm_package_data_count_length(&list, &length), 0);
    // The total is 2 + 76 + 14 + 10 = 102 bytes; it is asserted because it sizes the output
    // buffer.
    ASSERT_EQ(length, mixed.size());
    Bytes written(length);
    ASSERT_EQ(pldm_package_data_serialize_data(&list, written.data(), length), 0);
    EXPECT_EQ(written, mixed);
    EXPECT_EQ(pldm_package_data_serialize_data(&list, written.data(), length - 1), PLDM_STATUS_PAST_END);
    pldm_package_data_free(&list);
    EXPECT_EQ(list.head, nullptr);

    struct Bad {
        const char* name;
        Bytes data;
        PLDM_STATUS status;
    };
    // Each row breaks one rule. In the type 16 row the length of 3 words covers only type, offset
    // and count, so a count of 9 has no data behind it. In the type 17 row 2 words leave no room
    // for 5 bytes. A length of 9 words asks for 18 bytes where 2 are left.
    const Bad bad[] = {
        {"type 1 of length 35",
         [] {
             // The 70 bytes for 35 words are all present, so the refusal is due to the length
             // itself and not to missing data.
             Bytes b = {0, 0, 1, 0, 35, 0};
             b.resize(b.size() + 70);
             return b;
         }(),
         PLDM_STATUS_MALFORMED},
        {"type 2", {0, 0, 2, 0, 0, 0}, PLDM_STATUS_MALFORMED},
        {"type 16 whose count runs past the data", {0, 0, 16, 0, 3, 0, 0x30, 0x01, 0, 0, 9, 0}, PLDM_STATUS_PAST_END},
        {"type 17 whose byte count runs past its value", {0, 0, 17, 0, 2, 0, 0, 0, 5, 0}, PLDM_STATUS_PAST_END},
        {"value past the end", {0, 0, 17, 0, 9, 0, 0, 0}, PLDM_STATUS_PAST_END},
        {"half a TLV header", {0, 0, 17}, PLDM_STATUS_PAST_END},
        {"one byte", {0}, PLDM_STATUS_PAST_END},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Bytes exact = b.data;  // exactly as long as the data, for the sanitizer
        pldm_package_data_init(&list);
        EXPECT_EQ(pldm_package_data_deserialize_data(exact.data(), (uint16_t)exact.size(), &list), b.status);
        // Freed even after a refusal, since TLVs read before the bad one may already be in the
        // list.
        pldm_package_data_free(&list);
    }
    // No bytes at all is a bad argument, while the single byte above is data that ends too early.
    EXPECT_EQ(pldm_package_data_deserialize_data(leading, 0, &list), PLDM_STATUS_BAD_ARGUMENT);
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Running out of memory anywhere in a read or rebuild gives 5 and keeps nothing.
TEST_F(PldmPackage, AllocationFailuresLoseNothing) {
    const Bytes file = vexa::buildUpdateImage(PackageOptions());
    lumora_test::AllocationFault fault(false);
    lumora_test::SweepScenario scenario;
    // One complete read, to be repeated with allocations failing. Both structures are initialised
    // before their reads and freed on every path, so the scenario can stop at either step without
    // a leak of its own.
    scenario.run = [&]() -> KOR_STATUS {
        pldm_handle handle;
        pldm_handle_init(&handle);
        PLDM_STATUS s = pldm_handle_deserialize_header(file.data(), (uint32_t)file.size(), &handle);
        pldm_package_data list;
        pldm_package_data_init(&list);
        // The record exists only after the header was read in full.
        if (s == 0) {
            const pldm_fw_dev_id_record& r = handle.fw_dev_id_area.records[0];
            s = pldm_package_data_deserialize_data(r.package_data, r.package_data_length, &list);
        }
        pldm_package_data_free(&list);
        pldm_handle_free(&handle);
        // Nothing but success or the out-of-memory status is allowed, so a failed allocation may
        // not be reported as a damaged package.
        EXPECT_TRUE(s == 0 || s == PLDM_STATUS_NO_MEMORY) << s;
        return s;
    };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
    // Keeps the test from passing on a sweep that met hardly any points of failure.
    EXPECT_GT(report.chances, 5u);
}
#endif

}  // namespace
