// Firmware update packages: the package header (format 1.0 of the platform-level firmware
// update packages), its firmware device ID records, its component table, and the package data
// of a record, which carries this system's own TLVs.
//
// A self-contained library on plain byte buffers: it logs nothing and returns its own small
// statuses (PLDM_STATUS_*), which its callers turn into the update library's codes. All
// multi-byte fields are little-endian. Readers that take a length never read outside
// [buffer, buffer + length). The three readers that take no length (pldm_is_correct_format,
// pldm_is_correct_image, pldm_get_header_size) rely on their callers: at least 16 bytes, the
// whole PackageHeaderSize, at least 19 bytes respectively; the image handle checks the header
// size against the image size before it asks for the correctness check. Owned buffers of the
// records come from KOR_ALLOCATE and go back with pldm_handle_free / pldm_package_data_free.
#pragma once

#include <cstdint>

typedef uint16_t PLDM_STATUS;
constexpr PLDM_STATUS PLDM_STATUS_SUCCESS = 0;
constexpr PLDM_STATUS PLDM_STATUS_NOT_A_PACKAGE = 1;  // identifier absent; version string outside
constexpr PLDM_STATUS PLDM_STATUS_BAD_ARGUMENT = 2;   // missing argument, zero length or index, ...
constexpr PLDM_STATUS PLDM_STATUS_NOT_FOUND = 3;      // no such component, no SPI header marker
constexpr PLDM_STATUS PLDM_STATUS_NO_CHECKSUM = 4;    // the checksum lies outside the buffer
constexpr PLDM_STATUS PLDM_STATUS_NO_MEMORY = 5;      // memory exhausted
constexpr PLDM_STATUS PLDM_STATUS_PAST_END = 6;       // a read or write would pass the end
constexpr PLDM_STATUS PLDM_STATUS_MALFORMED = 7;      // area not reachable, bad package-data TLV
constexpr PLDM_STATUS PLDM_STATUS_TOO_SHORT = 10;     // shorter than the header, entry outside
constexpr PLDM_STATUS PLDM_STATUS_BAD_CHECKSUM = 11;  // header checksum mismatch
constexpr PLDM_STATUS PLDM_STATUS_OUT_OF_RANGE = 12;  // a field holds a value the format does not define

// ---- Layout ---------------------------------------------------------------------------------
constexpr uint32_t PLDM_IDENTIFIER_SIZE = 16;
extern const uint8_t PLDM_PACKAGE_HEADER_IDENTIFIER[PLDM_IDENTIFIER_SIZE];
constexpr uint32_t PLDM_FORMAT_REVISION_FIELD = 16;  // PackageHeaderFormatRevision, 8 bits
constexpr uint8_t PLDM_FORMAT_REVISION = 1;          // the header format these readers know
constexpr const char* PLDM_FORMAT_NAME = "1.0";      // and its name
constexpr uint32_t PLDM_HEADER_SIZE_FIELD = 17;      // PackageHeaderSize, 16 bits
constexpr uint32_t PLDM_HEADER_SIZE_END = 19;        // bytes needed to read it
constexpr uint32_t PLDM_FIXED_HEADER_SIZE = 36;      // identifier .. PackageVersionStringLength
constexpr uint32_t PLDM_RECORD_FIXED_SIZE = 11;      // RecordLength .. FirmwareDevicePackageDataLength
constexpr uint32_t PLDM_COMPONENT_FIXED_SIZE = 22;   // classification .. ComponentVersionStringLength
constexpr uint32_t PLDM_CHECKSUM_SIZE = 4;

// The header formats by their identifiers: 1.0 is the one these readers read; the later ones
// (each adds fields to the records, the component entries or after the checksum) are known
// by name only, so that such a package is refused as what it is rather than taken for an
// image.
extern const uint8_t PLDM_HEADER_IDENTIFIER_1_1[PLDM_IDENTIFIER_SIZE];
extern const uint8_t PLDM_HEADER_IDENTIFIER_1_2[PLDM_IDENTIFIER_SIZE];
extern const uint8_t PLDM_HEADER_IDENTIFIER_1_3[PLDM_IDENTIFIER_SIZE];
struct pldm_header_format {
    const uint8_t* identifier;  // PLDM_IDENTIFIER_SIZE bytes
    uint8_t format_revision;    // the PackageHeaderFormatRevision that goes with it
    const char* name;           // "1.0", "1.1", ...
};

// String types of the version strings: 0 unknown, 1 ASCII, 2 UTF-8, 3 UTF-16, 4 UTF-16LE,
// 5 UTF-16BE; no other value is defined.
constexpr uint8_t PLDM_STRING_TYPE_LAST = 5;
// ComponentBitmapBitLength counts whole bytes of bits.
constexpr uint16_t PLDM_BITMAP_BIT_UNIT = 8;

// Component identifiers the update uses.
constexpr uint16_t PLDM_COMPONENT_ID_OROM = 5;
constexpr uint16_t PLDM_COMPONENT_ID_NVM = 6;
constexpr uint16_t PLDM_COMPONENT_ID_NETLIST = 8;

// The optional block between the header and the images: 16 zero bytes, this word at byte 16,
// 4096 bytes in all.
constexpr uint32_t PLDM_SPI_HEADER_SIZE = 4096;
constexpr uint32_t PLDM_SPI_SIGNATURE = 0x0FF0A55Au;
constexpr uint32_t PLDM_SPI_MARKER_SIZE = 20;

// A field outside the values the format defines: which field, where (0 the header itself, else
// the device record or component entry, from 1), its value (of a bitmap its first 32 bits) and
// the rule it breaks.
struct pldm_field_fault {
    const char* field;
    const char* area;  // "header", "device record", "component"
    uint32_t index;
    uint32_t value;
    const char* rule;
};

// Package-data TLV types.
constexpr uint16_t PLDM_TLV_TYPE_BLOCKS = 1;        // two blocks of 36 bytes
constexpr uint16_t PLDM_TLV_TYPE_NVM_SETTING = 16;  // NVM TLV type, word offset, N, N words
constexpr uint16_t PLDM_TLV_TYPE_BYTES = 17;        // a carried 16-bit field, M, M bytes
constexpr uint16_t PLDM_TLV_BLOCK_SIZE = 36;
constexpr uint32_t PLDM_PACKAGE_DATA_LEADING = 2;  // the two leading bytes
constexpr uint32_t PLDM_TLV_HEADER_SIZE = 4;

// ---- Records ------------------------------------------------------------------------------
struct pldm_descriptor {
    uint16_t type;
    uint16_t length;
    uint8_t* data;  // owned; NULL when length is 0
};

struct pldm_fw_dev_id_record {
    // The record's first 11 bytes.
    uint16_t record_length;
    uint8_t descriptor_count;
    uint32_t device_update_option_flags;
    uint8_t version_string_type;
    uint8_t version_string_length;
    uint16_t package_data_length;
    // Owned variable fields; NULL when empty.
    uint8_t* applicable_components;  // (ComponentBitmapBitLength + 7) / 8 bytes, no terminator
    char* version_string;            // zero-terminated
    pldm_descriptor* descriptors;    // descriptor_count entries
    uint8_t* package_data;           // package_data_length bytes
};

struct pldm_component_image_info {
    // The entry's first 22 bytes.
    uint16_t classification;
    uint16_t identifier;
    uint32_t comparison_stamp;
    uint16_t options;
    uint16_t activation_method;
    uint32_t location_offset;
    uint32_t size;
    uint8_t version_string_type;
    uint8_t version_string_length;
    char* version_string;  // owned, zero-terminated; NULL when empty
};

struct pldm_fw_dev_id_area {
    uint8_t record_count;
    pldm_fw_dev_id_record* records;  // owned; record_count entries
};

struct pldm_component_area {
    uint16_t count;
    pldm_component_image_info* components;  // owned; count entries
};

// The deserialised header; all zero before use (pldm_handle_init).
struct pldm_handle {
    // The header's first 36 bytes; header_size is rewritten by serialisation.
    uint8_t identifier[PLDM_IDENTIFIER_SIZE];
    uint8_t format_revision;
    uint16_t header_size;
    uint8_t release_date_time[13];
    uint16_t component_bitmap_bit_length;
    uint8_t version_string_type;
    uint8_t version_string_length;
    char* version_string;  // owned, zero-terminated; NULL when empty
    pldm_fw_dev_id_area fw_dev_id_area;
    pldm_component_area component_area;
    uint32_t checksum;  // as read
};

// One package-data TLV. `length` counts the value in 16-bit words.
struct pldm_package_data_tlv {
    uint16_t type;
    uint16_t length;
    uint8_t* block;         // type 1: the first 36-byte block (owned)
    uint16_t nvm_tlv_type;  // type 16
    uint16_t nvm_offset;
    uint16_t nvm_count;   // N words
    uint16_t carried;     // type 17
    uint16_t byte_count;  // M bytes
    uint8_t* data;        // owned: type 1 the second block, 16 the 2 x N bytes, 17 the M bytes
    pldm_package_data_tlv* next;
};

struct pldm_package_data {
    uint8_t leading[PLDM_PACKAGE_DATA_LEADING];
    pldm_package_data_tlv* head;  // in package order
};

// ---- Checksum -----------------------------------------------------------------------------
// CRC-32 (IEEE 802.3, reflected 0xEDB88320, initial 0xFFFFFFFF, complemented).
uint32_t pldm_crc32(const uint8_t* data, uint32_t length);

// ---- In-place readers of a header buffer ---------------------------------------------------------
// The header format whose identifier the buffer (at least 16 bytes) begins with; 1 when it
// begins with none of them, 2 for a missing argument.
PLDM_STATUS pldm_get_header_format(const uint8_t* buffer, const pldm_header_format** format);
// The first field of the header (read within `length`) whose value the format does not
// define: a string type above 5, a ComponentBitmapBitLength that is not a multiple of 8 or
// has no bit for each component, an ApplicableComponents bit for a component the package
// does not hold. 12 with the fault filled, 10 when a field lies outside the buffer, 0 when
// every field is in range.
PLDM_STATUS pldm_check_field_ranges(const uint8_t* buffer, uint32_t length, pldm_field_fault* fault);
// flag = the first 16 bytes are the identifier. 2 for a missing argument.
PLDM_STATUS pldm_is_correct_format(const uint8_t* buffer, bool* flag);
// 2 for a missing argument, 1 without the identifier; else flag = the checksum over the first
// PackageHeaderSize - 4 bytes matches and there is exactly one device ID record. The caller
// guarantees PackageHeaderSize bytes; a header too short to hold its own fixed part, record
// count and checksum is not correct (flag false), and nothing outside it is read.
PLDM_STATUS pldm_is_correct_image(const uint8_t* buffer, bool* flag);
// PackageHeaderSize (the buffer holds at least 19 bytes).
PLDM_STATUS pldm_get_header_size(const uint8_t* buffer, uint16_t* size);
// Where the SPI header lies (PackageHeaderSize) when its marker follows the header, else 3;
// and where the images begin (PackageHeaderSize, + 4096 after an SPI header). The buffer
// holds `length` bytes; a marker that does not lie wholly inside it is not there.
PLDM_STATUS pldm_get_spi_header_offset(const uint8_t* buffer, uint32_t length, uint32_t* offset);
PLDM_STATUS pldm_get_image_offset(const uint8_t* buffer, uint32_t length, uint32_t* offset);
// 0 when identifier, PackageHeaderSize and checksum are right; 10, 1, 10, 11.
PLDM_STATUS pldm_validate_header(const uint8_t* buffer, uint32_t length);
PLDM_STATUS pldm_get_component_count(const uint8_t* buffer, uint32_t length, uint16_t* count);
// The n-th component (n from 1): ComponentLocationOffset, ComponentSize, ComponentIdentifier.
PLDM_STATUS pldm_get_component_location(const uint8_t* buffer, uint32_t length, uint16_t index, uint32_t* offset,
                                        uint32_t* size, uint16_t* identifier);
// The copying readers: without a destination only *fieldLength is set; with one, *fieldLength
// is the destination's capacity on entry and the field's length on return; no terminator is
// written. The string readers copy nothing (and succeed) when the capacity is too small; the
// package-data reader fails with 2.
PLDM_STATUS pldm_get_component_image_set_version_string(const uint8_t* buffer, uint32_t length, uint8_t* destination,
                                                        uint8_t* fieldLength);
PLDM_STATUS pldm_get_component_comparison_stamp(const uint8_t* buffer, uint32_t length, uint32_t* stamp,
                                                uint8_t identifier);
PLDM_STATUS pldm_get_component_version_string(const uint8_t* buffer, uint32_t length, uint8_t* destination,
                                              uint8_t* fieldLength, uint8_t identifier);
PLDM_STATUS pldm_get_fw_dev_package_data(const uint8_t* buffer, uint32_t length, uint8_t* destination,
                                         uint16_t* fieldLength);

// ---- Handle ------------------------------------------------------------------------------------
void pldm_handle_init(pldm_handle* handle);
// Fills the handle from the header, reading only inside the buffer. On failure the handle
// keeps what was filled so far; release it with pldm_handle_free either way.
PLDM_STATUS pldm_handle_deserialize_header(const uint8_t* buffer, uint32_t length, pldm_handle* handle);
// Replaces an owned variable field with a copy of `data` (NULL or length 0 empties it).
PLDM_STATUS pldm_handle_set_data_field(uint8_t** field, uint16_t* fieldLength, const uint8_t* data, uint16_t length);
// The serialised length; 6 when it does not fit PackageHeaderSize's 16 bits.
PLDM_STATUS pldm_handle_count_header_length(const pldm_handle* handle, uint16_t* length);
// Recomputes every RecordLength and PackageHeaderSize, writes the header and its checksum.
// The buffer must be exactly the counted length (6 otherwise).
PLDM_STATUS pldm_handle_serialize_header(pldm_handle* handle, uint8_t* buffer, uint32_t length);
void pldm_handle_free(pldm_handle* handle);

// ---- Package data ----------------------------------------------------------------------------------
void pldm_package_data_init(pldm_package_data* list);
PLDM_STATUS pldm_package_data_deserialize_data(const uint8_t* data, uint16_t length, pldm_package_data* list);
// Appends a copy of the TLV (its `next` is ignored).
PLDM_STATUS pldm_package_data_add_tlv(pldm_package_data* list, const pldm_package_data_tlv* tlv);
PLDM_STATUS pldm_package_data_count_length(const pldm_package_data* list, uint32_t* length);
PLDM_STATUS pldm_package_data_serialize_data(const pldm_package_data* list, uint8_t* buffer, uint32_t length);
void pldm_package_data_free(pldm_package_data* list);
