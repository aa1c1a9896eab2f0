// In-place readers of a firmware package header: identifier, size and checksum checks, the
// component table and the fields of the first device ID record, read straight from the buffer.
#include <array>
#include <cstring>

#include "images/pldm_package.h"
#include "images/pldm_package_internal.h"

// The gate for the single-revision readers: _PldmHasIdentifier compares against this array alone,
// so a header carrying one of the three identifiers below is refused by pldm_validate_header and
// pldm_is_correct_image, though pldm_get_header_format still names it.
const uint8_t PLDM_PACKAGE_HEADER_IDENTIFIER[PLDM_IDENTIFIER_SIZE] = {0xF0, 0x18, 0x87, 0x8C, 0xCB, 0x7D, 0x49, 0x43,
                                                                      0x98, 0x00, 0xA0, 0x2F, 0x05, 0x9A, 0xCA, 0x02};

const uint8_t PLDM_HEADER_IDENTIFIER_1_1[PLDM_IDENTIFIER_SIZE] = {0x12, 0x44, 0xD2, 0x64, 0x8D, 0x7D, 0x47, 0x18,
                                                                  0xA0, 0x30, 0xFC, 0x8A, 0x56, 0x58, 0x7D, 0x5A};
const uint8_t PLDM_HEADER_IDENTIFIER_1_2[PLDM_IDENTIFIER_SIZE] = {0x31, 0x19, 0xCE, 0x2F, 0xE8, 0x0A, 0x4A, 0x99,
                                                                  0xAF, 0x6D, 0x46, 0xF8, 0xB1, 0x21, 0xF6, 0xBF};
const uint8_t PLDM_HEADER_IDENTIFIER_1_3[PLDM_IDENTIFIER_SIZE] = {0x7B, 0x29, 0x1C, 0x99, 0x6D, 0xB6, 0x42, 0x08,
                                                                  0x80, 0x1B, 0x02, 0x02, 0x6E, 0x46, 0x3C, 0x78};

namespace {

// Static storage matters here: pldm_get_header_format hands out pointers into this table, which
// stay valid for the life of the program. A new revision needs an identifier array and a row; the
// lookup loop picks it up unchanged.
constexpr pldm_header_format kPldmHeaderFormats[] = {
    {PLDM_PACKAGE_HEADER_IDENTIFIER, PLDM_FORMAT_REVISION, PLDM_FORMAT_NAME},
    {PLDM_HEADER_IDENTIFIER_1_1, 2, "1.1"},
    {PLDM_HEADER_IDENTIFIER_1_2, 3, "1.2"},
    {PLDM_HEADER_IDENTIFIER_1_3, 4, "1.3"},
};

// Builds the table for the reflected CRC-32, one entry per byte value, at compile time. Entry 128
// shows the steps: seven plain shifts bring 128 down to 1, and the eighth sees the low bit set and
// yields 0xEDB88320.
constexpr std::array<uint32_t, 256> _PldmCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kPldmCrcTable = _PldmCrcTable();

// The identifier compared as two 64-bit words.
bool _PldmHasIdentifier(const uint8_t* buffer) {
    uint64_t have[2];
    uint64_t want[2];
    memcpy(have, buffer, sizeof(have));
    memcpy(want, PLDM_PACKAGE_HEADER_IDENTIFIER, sizeof(want));
    return have[0] == want[0] && have[1] == want[1];
}

// Where the first device ID record begins: after the record-count byte, which lies inside.
bool _PldmFirstRecord(const uint8_t* buffer, uint32_t length, uint64_t* record) {
    if (length < PLDM_FIXED_HEADER_SIZE) {
        return false;
    }
    // The byte at 35 is the length of the version string that follows the fixed header. With a
    // length of 10, the count byte sits 10 bytes past the fixed part and the first record 11 past
    // it. On success the record offset may equal length, so callers check again before reading the
    // record, but the byte just before it is readable.
    const uint64_t countByte = PLDM_FIXED_HEADER_SIZE + (uint64_t)buffer[35];
    if (countByte >= length) {
        return false;
    }
    *record = countByte + 1;
    return true;
}

// Where the component area (its ComponentImageCount) begins, stepping over every record by
// its RecordLength; false when a RecordLength or the count field lies outside the buffer.
bool _PldmComponentArea(const uint8_t* buffer, uint32_t length, uint64_t* area) {
    uint64_t at = 0;
    if (!_PldmFirstRecord(buffer, length, &at)) {
        return false;
    }
    // The count byte sits directly before the first record, and _PldmFirstRecord has already shown
    // that it lies inside.
    const uint32_t records = buffer[at - 1];
    for (uint32_t i = 0; i < records; ++i) {
        if (at + 2 > length) {
            return false;
        }
        // The 64-bit offset cannot wrap here, and a RecordLength that leads past the end is caught
        // by the check on the next pass or after the loop. A zero RecordLength leaves the offset
        // in place, yet the loop still ends after at most 255 passes because the count is one
        // byte.
        at += _PldmRead16(buffer + at);
    }
    if (at + 2 > length) {
        return false;
    }
    *area = at;
    return true;
}

// The component entry with that identifier, or NOT_FOUND; entries must lie wholly inside.
PLDM_STATUS _PldmFindComponent(const uint8_t* buffer, uint32_t length, uint8_t identifier, uint64_t* entry) {
    uint64_t at = 0;
    if (!_PldmFirstRecord(buffer, length, &at)) {
        return PLDM_STATUS_NOT_FOUND;
    }
    // An accepted package has one record: step over the first.
    if (at + 2 > length) {
        return PLDM_STATUS_NOT_FOUND;
    }
    at += _PldmRead16(buffer + at);
    if (at + 2 > length) {
        return PLDM_STATUS_NOT_FOUND;
    }
    const uint32_t count = _PldmRead16(buffer + at);
    at += 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + PLDM_COMPONENT_FIXED_SIZE > length) {
            return PLDM_STATUS_NOT_FOUND;
        }
        // An entry is its fixed part plus a version string whose length is the byte at 21; that
        // byte may be read only after the check above.
        const uint64_t end = at + PLDM_COMPONENT_FIXED_SIZE + buffer[at + 21];
        if (end > length) {
            return PLDM_STATUS_NOT_FOUND;
        }
        // The stored identifier is 16 bits wide and the argument 8, so components numbered above
        // 255 cannot be found this way; pldm_get_component_location reaches them by index.
        if (_PldmRead16(buffer + at + 2) == (uint16_t)identifier) {
            *entry = at;
            return PLDM_STATUS_SUCCESS;
        }
        at = end;
    }
    return PLDM_STATUS_NOT_FOUND;
}

// The copy protocol of the string readers: no destination reports the length; a capacity
// below the field copies nothing.
void _PldmCopyString(const uint8_t* field, uint8_t fieldLength, uint8_t* destination, uint8_t* inOutLength) {
    if (destination != nullptr && *inOutLength >= fieldLength) {
        memcpy(destination, field, fieldLength);
    }
    *inOutLength = fieldLength;
}

}  // namespace

// Standard CRC-32, with all ones as the start value and a final inversion. The ASCII digits
// 123456789 give 0xCBF43926, and a length of 0 gives 0 without touching data.
uint32_t pldm_crc32(const uint8_t* data, uint32_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i) {
        crc = kPldmCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// Reads a full identifier from the buffer without a length to check against, so the caller must
// provide that many bytes. The format pointer is left untouched when no row matches.
PLDM_STATUS pldm_get_header_format(const uint8_t* buffer, const pldm_header_format** format) {
    if (buffer == nullptr || format == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    for (const pldm_header_format& known : kPldmHeaderFormats) {
        if (memcmp(buffer, known.identifier, PLDM_IDENTIFIER_SIZE) == 0) {
            *format = &known;
            return PLDM_STATUS_SUCCESS;
        }
    }
    return PLDM_STATUS_NOT_A_PACKAGE;
}

namespace {

// Fills the whole fault and returns OUT_OF_RANGE, so a check can report and leave in one
// statement. The index is 0 for the header and counts from 1 for records and components.
PLDM_STATUS _PldmFault(pldm_field_fault* fault, const char* field, const char* area, uint32_t index, uint32_t value,
                       const char* rule) {
    *fault = {field, area, index, value, rule};
    return PLDM_STATUS_OUT_OF_RANGE;
}

constexpr const char* kPldmStringTypeRule = "the string types run from 0 to 5";

}  // namespace

// Checks the header, then the records, then the components, and stops at the first problem. The
// fault is written only with OUT_OF_RANGE; TOO_SHORT and BAD_ARGUMENT leave it as it was.
PLDM_STATUS pldm_check_field_ranges(const uint8_t* buffer, uint32_t length, pldm_field_fault* fault) {
    if (buffer == nullptr || fault == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    uint64_t area = 0;
    // Must come first: it proves that the fixed header, each RecordLength and the component count
    // can be read, which the code below relies on.
    if (!_PldmComponentArea(buffer, length, &area)) {
        return PLDM_STATUS_TOO_SHORT;
    }
    if (buffer[34] > PLDM_STRING_TYPE_LAST) {
        return _PldmFault(fault, "PackageVersionStringType", "header", 0, buffer[34], kPldmStringTypeRule);
    }
    const uint32_t bits = _PldmRead16(buffer + 32);
    const uint32_t components = _PldmRead16(buffer + area);
    if (bits % PLDM_BITMAP_BIT_UNIT != 0) {
        return _PldmFault(fault, "ComponentBitmapBitLength", "header", 0, bits, "it counts whole bytes of bits");
    }
    // Nine components with 8 bits are refused; with 16 bits they pass, and the spare bits 9 to 15
    // must then be clear in each record.
    if (bits < components) {
        return _PldmFault(fault, "ComponentBitmapBitLength", "header", 0, bits, "it needs a bit for each component");
    }
    uint64_t record = 0;
    // The result can be ignored because _PldmComponentArea has already succeeded through the same
    // call with the same arguments.
    _PldmFirstRecord(buffer, length, &record);
    const uint32_t records = buffer[record - 1];
    for (uint32_t i = 0; i < records; ++i) {
        // Each record's RecordLength was reachable; its fixed part and bitmap must be too.
        if (record + PLDM_RECORD_FIXED_SIZE + (bits + 7) / 8 > length) {
            return PLDM_STATUS_TOO_SHORT;
        }
        if (buffer[record + 7] > PLDM_STRING_TYPE_LAST) {
            return _PldmFault(fault, "ComponentImageSetVersionStringType", "device record", i + 1, buffer[record + 7],
                              kPldmStringTypeRule);
        }
        const uint8_t* bitmap = buffer + record + PLDM_RECORD_FIXED_SIZE;
        // Starts at the component count because lower bits name components that exist. Bits are
        // numbered from the low end of each byte: with 3 components, 8 bits and a bitmap byte of
        // 0x0A, bit 3 is set and is reported with value 0x0A.
        for (uint32_t bit = components; bit < bits; ++bit) {
            if ((bitmap[bit / 8] >> (bit % 8) & 1) != 0) {
                // Reported as the bitmap's first (up to) 32 bits.
                uint32_t value = 0;
                // The first bitmap byte becomes the lowest byte of the value, so 0x05 followed by
                // 0x01 is reported as 0x0105. The second condition keeps a bitmap shorter than
                // four bytes from being read past its end.
                for (uint32_t b = 0; b < 4 && b < bits / 8; ++b) {
                    value |= (uint32_t)bitmap[b] << (8 * b);
                }
                return _PldmFault(fault, "ApplicableComponents", "device record", i + 1, value,
                                  "a set bit names a component the package does not hold");
            }
        }
        record += _PldmRead16(buffer + record);
    }
    // Steps over the two-byte component count to the first entry.
    uint64_t at = area + 2;
    for (uint32_t i = 0; i < components; ++i) {
        if (at + PLDM_COMPONENT_FIXED_SIZE > length) {
            return PLDM_STATUS_TOO_SHORT;
        }
        if (buffer[at + 20] > PLDM_STRING_TYPE_LAST) {
            return _PldmFault(fault, "ComponentVersionStringType", "component", i + 1, buffer[at + 20],
                              kPldmStringTypeRule);
        }
        at += PLDM_COMPONENT_FIXED_SIZE + buffer[at + 21];
    }
    return PLDM_STATUS_SUCCESS;
}

// A buffer that is not a package is a normal answer here: the status is SUCCESS and the flag
// false. An identifier of another known revision also gives false.
PLDM_STATUS pldm_is_correct_format(const uint8_t* buffer, bool* flag) {
    if (buffer == nullptr || flag == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    *flag = _PldmHasIdentifier(buffer);
    return PLDM_STATUS_SUCCESS;
}

// Status and flag answer different questions. A foreign identifier returns NOT_A_PACKAGE and
// leaves the flag untouched, while a malformed size, a wrong checksum or a record count other than
// 1 returns SUCCESS with the flag false.
PLDM_STATUS pldm_is_correct_image(const uint8_t* buffer, bool* flag) {
    if (buffer == nullptr || flag == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    if (!_PldmHasIdentifier(buffer)) {
        return PLDM_STATUS_NOT_A_PACKAGE;
    }
    *flag = false;
    // Only the PackageHeaderSize bytes the caller vouches for are read: the fixed part, the
    // record count and the checksum must all fit inside them.
    const uint32_t size = _PldmRead16(buffer + PLDM_HEADER_SIZE_FIELD);
    // Without this lower bound, subtracting the checksum size from a tiny size would wrap around
    // and place the reads far outside the header.
    if (size < PLDM_FIXED_HEADER_SIZE + PLDM_CHECKSUM_SIZE) {
        return PLDM_STATUS_SUCCESS;
    }
    const uint32_t countByte = PLDM_FIXED_HEADER_SIZE + buffer[35];
    if (countByte + 1 + PLDM_CHECKSUM_SIZE > size) {
        return PLDM_STATUS_SUCCESS;
    }
    // The checksum fills the last bytes of the header and covers all bytes before it, so its own
    // field is left out of the calculation.
    const uint32_t stored = _PldmRead32(buffer + size - PLDM_CHECKSUM_SIZE);
    *flag = stored == pldm_crc32(buffer, size - PLDM_CHECKSUM_SIZE) && buffer[countByte] == 1;
    return PLDM_STATUS_SUCCESS;
}

// Returns the stored field as it is, without looking at the identifier or the checksum; the caller
// must guarantee that the field is readable.
PLDM_STATUS pldm_get_header_size(const uint8_t* buffer, uint16_t* size) {
    if (buffer == nullptr || size == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    *size = _PldmRead16(buffer + PLDM_HEADER_SIZE_FIELD);
    return PLDM_STATUS_SUCCESS;
}

// Looks directly behind the package header for a marker of 16 zero bytes followed by a 32-bit
// signature. The offset is written only when both are present, and then equals the header size.
PLDM_STATUS pldm_get_spi_header_offset(const uint8_t* buffer, uint32_t length, uint32_t* offset) {
    if (buffer == nullptr || offset == nullptr || length < PLDM_HEADER_SIZE_END) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    const uint32_t size = _PldmRead16(buffer + PLDM_HEADER_SIZE_FIELD);
    // A buffer that ends before a whole marker counts as having none: with size 200 and length 200
    // the answer is NOT_FOUND, not an argument error.
    if ((uint64_t)size + PLDM_SPI_MARKER_SIZE > length) {
        return PLDM_STATUS_NOT_FOUND;
    }
    const uint8_t* marker = buffer + size;
    for (uint32_t i = 0; i < 16; ++i) {
        if (marker[i] != 0) {
            return PLDM_STATUS_NOT_FOUND;
        }
    }
    if (_PldmRead32(marker + 16) != PLDM_SPI_SIGNATURE) {
        return PLDM_STATUS_NOT_FOUND;
    }
    *offset = size;
    return PLDM_STATUS_SUCCESS;
}

PLDM_STATUS pldm_get_image_offset(const uint8_t* buffer, uint32_t length, uint32_t* offset) {
    if (buffer == nullptr || offset == nullptr || length < PLDM_HEADER_SIZE_END) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    // Needed only because the call demands an output; its value would equal size. The arguments
    // are already checked, so a failure of that call just means there is no marker, and the image
    // then starts right after the package header.
    uint32_t spi = 0;
    const uint32_t size = _PldmRead16(buffer + PLDM_HEADER_SIZE_FIELD);
    *offset =
        pldm_get_spi_header_offset(buffer, length, &spi) == PLDM_STATUS_SUCCESS ? size + PLDM_SPI_HEADER_SIZE : size;
    return PLDM_STATUS_SUCCESS;
}

// A null buffer is reported as TOO_SHORT here, unlike the BAD_ARGUMENT of the other readers. The
// record count is not examined, which pldm_is_correct_image does.
PLDM_STATUS pldm_validate_header(const uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr || length < PLDM_HEADER_SIZE_END) {
        return PLDM_STATUS_TOO_SHORT;
    }
    if (!_PldmHasIdentifier(buffer)) {
        return PLDM_STATUS_NOT_A_PACKAGE;
    }
    const uint32_t size = _PldmRead16(buffer + PLDM_HEADER_SIZE_FIELD);
    // The buffer may run on past the header, so only a size above length is refused: 1200 in a
    // 1000-byte buffer fails, 200 passes. The lower bound keeps the checksum from overlapping the
    // size field and the subtraction below from wrapping.
    if (size > length || size < PLDM_HEADER_SIZE_END + PLDM_CHECKSUM_SIZE) {
        return PLDM_STATUS_TOO_SHORT;
    }
    if (_PldmRead32(buffer + size - PLDM_CHECKSUM_SIZE) != pldm_crc32(buffer, size - PLDM_CHECKSUM_SIZE)) {
        return PLDM_STATUS_BAD_CHECKSUM;
    }
    return PLDM_STATUS_SUCCESS;
}

// Finds the count by walking over all the records, and checks neither identifier nor checksum; run
// pldm_validate_header first where those matter.
PLDM_STATUS pldm_get_component_count(const uint8_t* buffer, uint32_t length, uint16_t* count) {
    if (buffer == nullptr || count == nullptr || length == 0) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    uint64_t area = 0;
    if (!_PldmComponentArea(buffer, length, &area)) {
        return PLDM_STATUS_TOO_SHORT;
    }
    *count = _PldmRead16(buffer + area);
    return PLDM_STATUS_SUCCESS;
}

// The index is a position counted from 1, unlike the stored identifier used by the stamp and
// version readers. The three outputs are written together, and only on success.
PLDM_STATUS pldm_get_component_location(const uint8_t* buffer, uint32_t length, uint16_t index, uint32_t* offset,
                                        uint32_t* size, uint16_t* identifier) {
    if (buffer == nullptr || offset == nullptr || size == nullptr || identifier == nullptr || length == 0 ||
        index == 0) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    uint64_t at = 0;
    if (!_PldmComponentArea(buffer, length, &at)) {
        return PLDM_STATUS_TOO_SHORT;
    }
    const uint32_t count = _PldmRead16(buffer + at);
    if (count == 0 || index > count) {
        return PLDM_STATUS_NOT_FOUND;
    }
    at += 2;
    // The loop needs no end condition: index lies between 1 and count, and each pass either
    // returns or moves on by at least one fixed entry.
    for (uint32_t i = 1;; ++i) {
        if (at + PLDM_COMPONENT_FIXED_SIZE > length) {
            return PLDM_STATUS_TOO_SHORT;
        }
        const uint64_t end = at + PLDM_COMPONENT_FIXED_SIZE + buffer[at + 21];
        if (end > length) {
            return PLDM_STATUS_TOO_SHORT;
        }
        if (i == index) {
            *identifier = _PldmRead16(buffer + at + 2);
            *offset = _PldmRead32(buffer + at + 12);
            *size = _PldmRead32(buffer + at + 16);
            return PLDM_STATUS_SUCCESS;
        }
        at = end;
    }
}

PLDM_STATUS pldm_get_component_image_set_version_string(const uint8_t* buffer, uint32_t length, uint8_t* destination,
                                                        uint8_t* fieldLength) {
    if (buffer == nullptr || fieldLength == nullptr || length == 0) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    uint64_t record = 0;
    // The order of the two tests matters, since record holds an offset only after _PldmFirstRecord
    // succeeds.
    if (!_PldmFirstRecord(buffer, length, &record) || record + PLDM_RECORD_FIXED_SIZE > length) {
        return PLDM_STATUS_NOT_A_PACKAGE;
    }
    // Rounds the bit count up to whole bytes, so 9 bits occupy 2. The string follows the bitmap,
    // which follows the record's fixed part.
    const uint64_t bitmap = (_PldmRead16(buffer + 32) + 7u) / 8u;
    const uint8_t stringLength = buffer[record + 8];
    const uint64_t string = record + PLDM_RECORD_FIXED_SIZE + bitmap;
    if (string + stringLength > length) {
        return PLDM_STATUS_NOT_A_PACKAGE;
    }
    // A capacity that is too small still ends in SUCCESS; the caller must compare the returned
    // length with its capacity to know whether anything was copied.
    _PldmCopyString(buffer + string, stringLength, destination, fieldLength);
    return PLDM_STATUS_SUCCESS;
}

// The stamp is written only when the identifier is found; otherwise the search status is passed on
// and the caller's value stays.
PLDM_STATUS pldm_get_component_comparison_stamp(const uint8_t* buffer, uint32_t length, uint32_t* stamp,
                                                uint8_t identifier) {
    if (buffer == nullptr || stamp == nullptr || length == 0) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    uint64_t entry = 0;
    const PLDM_STATUS status = _PldmFindComponent(buffer, length, identifier, &entry);
    if (status != PLDM_STATUS_SUCCESS) {
        return status;
    }
    *stamp = _PldmRead32(buffer + entry + 4);
    return PLDM_STATUS_SUCCESS;
}

PLDM_STATUS pldm_get_component_version_string(const uint8_t* buffer, uint32_t length, uint8_t* destination,
                                              uint8_t* fieldLength, uint8_t identifier) {
    // The length doubles as the capacity, so zero is refused once a destination is given, but is
    // fine when only the length is being asked for.
    if (buffer == nullptr || fieldLength == nullptr || length == 0 || (destination != nullptr && *fieldLength == 0)) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    uint64_t entry = 0;
    const PLDM_STATUS status = _PldmFindComponent(buffer, length, identifier, &entry);
    if (status != PLDM_STATUS_SUCCESS) {
        return status;
    }
    // No further bounds check is needed, because _PldmFindComponent accepts an entry only if its
    // version string also ends inside the buffer.
    _PldmCopyString(buffer + entry + PLDM_COMPONENT_FIXED_SIZE, buffer[entry + 21], destination, fieldLength);
    return PLDM_STATUS_SUCCESS;
}

// Reaches the package data of the first record by stepping over its fixed part, bitmap, version
// string and descriptors. Call it with no destination to learn the length, then again with a
// buffer. All failures give BAD_ARGUMENT.
PLDM_STATUS pldm_get_fw_dev_package_data(const uint8_t* buffer, uint32_t length, uint8_t* destination,
                                         uint16_t* fieldLength) {
    if (buffer == nullptr || fieldLength == nullptr || length == 0) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    uint64_t record = 0;
    if (!_PldmFirstRecord(buffer, length, &record) || record + PLDM_RECORD_FIXED_SIZE > length) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    const uint32_t descriptors = buffer[record + 2];
    if (descriptors == 0) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    const uint32_t dataLength = _PldmRead16(buffer + record + 9);
    // This start is not yet checked against length; the loop does that on its first pass, which
    // surely happens because zero descriptors were refused above.
    uint64_t at = record + PLDM_RECORD_FIXED_SIZE + (_PldmRead16(buffer + 32) + 7u) / 8u + buffer[record + 8];
    for (uint32_t i = 0; i < descriptors; ++i) {
        if (at + 4 > length) {
            return PLDM_STATUS_BAD_ARGUMENT;
        }
        // A descriptor is a 4-byte head, whose second half holds the length, plus that many data
        // bytes: a length of 16 moves the offset by 20.
        at += 4 + (uint64_t)_PldmRead16(buffer + at + 2);
        if (at > length) {
            return PLDM_STATUS_BAD_ARGUMENT;
        }
    }
    if (at + dataLength > length) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    if (destination != nullptr) {
        // Unlike _PldmCopyString, a small capacity is an error here and leaves the length
        // unchanged, so the needed size comes only from a call without a destination.
        if (*fieldLength < dataLength) {
            return PLDM_STATUS_BAD_ARGUMENT;
        }
        memcpy(destination, buffer + at, dataLength);
    }
    *fieldLength = (uint16_t)dataLength;
    return PLDM_STATUS_SUCCESS;
}
