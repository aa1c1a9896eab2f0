// The deserialised firmware package header: reading a header into a pldm_handle, replacing its
// variable fields, and writing it back with fresh record lengths, header size and checksum.
#include <cstring>

#include "images/pldm_package.h"
#include "images/pldm_package_internal.h"
#include "kor_os.h"

namespace {

// A read cursor over [buffer, buffer + length).
struct PLDM_READER {
    const uint8_t* Buffer;
    uint64_t Length;
    uint64_t At;
};

bool _PldmHas(const PLDM_READER& r, uint64_t count) { return r.At <= r.Length && count <= r.Length - r.At; }

// An owned copy of `count` bytes at the cursor (a terminator added when asked); NULL with
// status 0 for count 0. 6 past the end, 5 without memory.
PLDM_STATUS _PldmTakeCopy(PLDM_READER& r, uint64_t count, bool terminate, uint8_t** copy) {
    *copy = nullptr;
    if (!_PldmHas(r, count)) {
        return PLDM_STATUS_PAST_END;
    }
    if (count == 0) {
        return PLDM_STATUS_SUCCESS;
    }
    auto* block = static_cast<uint8_t*>(KOR_ALLOCATE(count + (terminate ? 1 : 0)));
    if (block == nullptr) {
        return PLDM_STATUS_NO_MEMORY;
    }
    memcpy(block, r.Buffer + r.At, count);
    r.At += count;
    *copy = block;
    return PLDM_STATUS_SUCCESS;
}

uint32_t _PldmBitmapBytes(const pldm_handle* handle) { return (handle->component_bitmap_bit_length + 7u) / 8u; }

uint64_t _PldmRecordLength(const pldm_handle* handle, const pldm_fw_dev_id_record& record) {
    uint64_t length = PLDM_RECORD_FIXED_SIZE + _PldmBitmapBytes(handle) + record.version_string_length;
    if (record.descriptors != nullptr) {
        for (uint32_t d = 0; d < record.descriptor_count; ++d) {
            length += 4 + (uint64_t)record.descriptors[d].length;
        }
    }
    return length + record.package_data_length;
}

PLDM_STATUS _PldmDeserializeRecord(PLDM_READER& r, const pldm_handle* handle, pldm_fw_dev_id_record* record) {
    const uint64_t start = r.At;
    if (!_PldmHas(r, PLDM_RECORD_FIXED_SIZE)) {
        return PLDM_STATUS_PAST_END;
    }
    const uint8_t* p = r.Buffer + r.At;
    record->record_length = _PldmRead16(p);
    record->descriptor_count = p[2];
    record->device_update_option_flags = _PldmRead32(p + 3);
    record->version_string_type = p[7];
    record->version_string_length = p[8];
    record->package_data_length = _PldmRead16(p + 9);
    r.At += PLDM_RECORD_FIXED_SIZE;
    PLDM_STATUS status = _PldmTakeCopy(r, _PldmBitmapBytes(handle), false, &record->applicable_components);
    if (status != PLDM_STATUS_SUCCESS) {
        return status;
    }
    uint8_t* string = nullptr;
    status = _PldmTakeCopy(r, record->version_string_length, true, &string);
    record->version_string = reinterpret_cast<char*>(string);
    if (status != PLDM_STATUS_SUCCESS) {
        return status;
    }
    if (record->descriptor_count != 0) {
        // Each descriptor takes at least its 4-byte type and length: a count the buffer
        // cannot hold is refused before anything is allocated for it.
        if (!_PldmHas(r, 4ull * record->descriptor_count)) {
            return PLDM_STATUS_PAST_END;
        }
        record->descriptors =
            static_cast<pldm_descriptor*>(KOR_ALLOCATE(sizeof(pldm_descriptor) * record->descriptor_count));
        if (record->descriptors == nullptr) {
            return PLDM_STATUS_NO_MEMORY;
        }
        for (uint32_t d = 0; d < record->descriptor_count; ++d) {
            if (!_PldmHas(r, 4)) {
                return PLDM_STATUS_PAST_END;
            }
            pldm_descriptor& descriptor = record->descriptors[d];
            descriptor.type = _PldmRead16(r.Buffer + r.At);
            descriptor.length = _PldmRead16(r.Buffer + r.At + 2);
            r.At += 4;
            status = _PldmTakeCopy(r, descriptor.length, false, &descriptor.data);
            if (status != PLDM_STATUS_SUCCESS) {
                return status;
            }
        }
    }
    status = _PldmTakeCopy(r, record->package_data_length, false, &record->package_data);
    if (status != PLDM_STATUS_SUCCESS) {
        return status;
    }
    r.At = start + record->record_length;
    return PLDM_STATUS_SUCCESS;
}

// A write cursor over [buffer, buffer + length).
struct PLDM_WRITER {
    uint8_t* Buffer;
    uint64_t Length;
    uint64_t At;
};

// Writes `count` bytes; a field of length 0 writes nothing, a field with a length but no
// bytes is refused (2); 6 past the end.
PLDM_STATUS _PldmPut(PLDM_WRITER& w, const void* data, uint64_t count) {
    if (count == 0) {
        return PLDM_STATUS_SUCCESS;
    }
    if (data == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    if (w.At > w.Length || count > w.Length - w.At) {
        return PLDM_STATUS_PAST_END;
    }
    memcpy(w.Buffer + w.At, data, count);
    w.At += count;
    return PLDM_STATUS_SUCCESS;
}

PLDM_STATUS _PldmPut16(PLDM_WRITER& w, uint16_t v) {
    uint8_t b[2];
    _PldmWrite16(b, v);
    return _PldmPut(w, b, 2);
}

PLDM_STATUS _PldmPut32(PLDM_WRITER& w, uint32_t v) {
    uint8_t b[4];
    _PldmWrite32(b, v);
    return _PldmPut(w, b, 4);
}

PLDM_STATUS _PldmSerializeRecord(PLDM_WRITER& w, const pldm_handle* handle, const pldm_fw_dev_id_record& record) {
    const uint8_t byte[] = {record.descriptor_count, record.version_string_type, record.version_string_length};
    PLDM_STATUS s = _PldmPut16(w, record.record_length);
    s = s ? s : _PldmPut(w, &byte[0], 1);
    s = s ? s : _PldmPut32(w, record.device_update_option_flags);
    s = s ? s : _PldmPut(w, &byte[1], 2);
    s = s ? s : _PldmPut16(w, record.package_data_length);
    s = s ? s : _PldmPut(w, record.applicable_components, _PldmBitmapBytes(handle));
    s = s ? s : _PldmPut(w, record.version_string, record.version_string_length);
    if (s == PLDM_STATUS_SUCCESS && record.descriptor_count != 0 && record.descriptors == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    for (uint32_t d = 0; s == PLDM_STATUS_SUCCESS && d < record.descriptor_count; ++d) {
        const pldm_descriptor& descriptor = record.descriptors[d];
        s = _PldmPut16(w, descriptor.type);
        s = s ? s : _PldmPut16(w, descriptor.length);
        s = s ? s : _PldmPut(w, descriptor.data, descriptor.length);
    }
    return s ? s : _PldmPut(w, record.package_data, record.package_data_length);
}

PLDM_STATUS _PldmSerializeComponent(PLDM_WRITER& w, const pldm_component_image_info& c) {
    const uint8_t strings[] = {c.version_string_type, c.version_string_length};
    PLDM_STATUS s = _PldmPut16(w, c.classification);
    s = s ? s : _PldmPut16(w, c.identifier);
    s = s ? s : _PldmPut32(w, c.comparison_stamp);
    s = s ? s : _PldmPut16(w, c.options);
    s = s ? s : _PldmPut16(w, c.activation_method);
    s = s ? s : _PldmPut32(w, c.location_offset);
    s = s ? s : _PldmPut32(w, c.size);
    s = s ? s : _PldmPut(w, strings, 2);
    return s ? s : _PldmPut(w, c.version_string, c.version_string_length);
}

}  // namespace

void pldm_handle_init(pldm_handle* handle) {
    if (handle != nullptr) {
        memset(handle, 0, sizeof(*handle));
    }
}

PLDM_STATUS pldm_handle_deserialize_header(const uint8_t* buffer, uint32_t length, pldm_handle* handle) {
    if (buffer == nullptr || handle == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    if (length < PLDM_FIXED_HEADER_SIZE) {
        return PLDM_STATUS_PAST_END;
    }
    memcpy(handle->identifier, buffer, PLDM_IDENTIFIER_SIZE);
    handle->format_revision = buffer[16];
    handle->header_size = _PldmRead16(buffer + PLDM_HEADER_SIZE_FIELD);
    memcpy(handle->release_date_time, buffer + 19, sizeof(handle->release_date_time));
    handle->component_bitmap_bit_length = _PldmRead16(buffer + 32);
    handle->version_string_type = buffer[34];
    handle->version_string_length = buffer[35];
    PLDM_READER r = {buffer, length, PLDM_FIXED_HEADER_SIZE};
    uint8_t* string = nullptr;
    PLDM_STATUS status = _PldmTakeCopy(r, handle->version_string_length, true, &string);
    handle->version_string = reinterpret_cast<char*>(string);
    if (status != PLDM_STATUS_SUCCESS) {
        return status;
    }
    // The record count and the byte after it.
    if (!_PldmHas(r, 2)) {
        return PLDM_STATUS_MALFORMED;
    }
    handle->fw_dev_id_area.record_count = buffer[r.At];
    r.At += 1;
    const uint32_t records = handle->fw_dev_id_area.record_count;
    if (records != 0) {
        handle->fw_dev_id_area.records =
            static_cast<pldm_fw_dev_id_record*>(KOR_ALLOCATE(sizeof(pldm_fw_dev_id_record) * records));
        if (handle->fw_dev_id_area.records == nullptr) {
            return PLDM_STATUS_NO_MEMORY;
        }
        for (uint32_t i = 0; i < records; ++i) {
            status = _PldmDeserializeRecord(r, handle, &handle->fw_dev_id_area.records[i]);
            if (status != PLDM_STATUS_SUCCESS) {
                return status;
            }
        }
    }
    // The component area follows the last record by its RecordLength.
    if (!_PldmHas(r, 2)) {
        return PLDM_STATUS_MALFORMED;
    }
    handle->component_area.count = _PldmRead16(buffer + r.At);
    r.At += 2;
    const uint32_t components = handle->component_area.count;
    if (components != 0) {
        if (!_PldmHas(r, (uint64_t)PLDM_COMPONENT_FIXED_SIZE * components)) {
            return PLDM_STATUS_PAST_END;  // no room for that many entries
        }
        handle->component_area.components =
            static_cast<pldm_component_image_info*>(KOR_ALLOCATE(sizeof(pldm_component_image_info) * components));
        if (handle->component_area.components == nullptr) {
            return PLDM_STATUS_NO_MEMORY;
        }
        for (uint32_t i = 0; i < components; ++i) {
            if (!_PldmHas(r, PLDM_COMPONENT_FIXED_SIZE)) {
                return PLDM_STATUS_PAST_END;
            }
            const uint8_t* p = buffer + r.At;
            pldm_component_image_info& c = handle->component_area.components[i];
            c.classification = _PldmRead16(p);
            c.identifier = _PldmRead16(p + 2);
            c.comparison_stamp = _PldmRead32(p + 4);
            c.options = _PldmRead16(p + 8);
            c.activation_method = _PldmRead16(p + 10);
            c.location_offset = _PldmRead32(p + 12);
            c.size = _PldmRead32(p + 16);
            c.version_string_type = p[20];
            c.version_string_length = p[21];
            r.At += PLDM_COMPONENT_FIXED_SIZE;
            string = nullptr;
            status = _PldmTakeCopy(r, c.version_string_length, true, &string);
            c.version_string = reinterpret_cast<char*>(string);
            if (status != PLDM_STATUS_SUCCESS) {
                return status;
            }
        }
    }
    if (handle->header_size < PLDM_CHECKSUM_SIZE || handle->header_size > length) {
        return PLDM_STATUS_NO_CHECKSUM;
    }
    handle->checksum = _PldmRead32(buffer + handle->header_size - PLDM_CHECKSUM_SIZE);
    return PLDM_STATUS_SUCCESS;
}

PLDM_STATUS pldm_handle_set_data_field(uint8_t** field, uint16_t* fieldLength, const uint8_t* data, uint16_t length) {
    if (field == nullptr || fieldLength == nullptr || (data == nullptr && length != 0)) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    uint8_t* copy = nullptr;
    if (length != 0) {
        copy = static_cast<uint8_t*>(KOR_ALLOCATE(length));
        if (copy == nullptr) {
            return PLDM_STATUS_NO_MEMORY;
        }
        memcpy(copy, data, length);
    }
    KOR_FREE(*field);
    *field = copy;
    *fieldLength = length;
    return PLDM_STATUS_SUCCESS;
}

PLDM_STATUS pldm_handle_count_header_length(const pldm_handle* handle, uint16_t* length) {
    if (handle == nullptr || length == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    uint64_t total = PLDM_FIXED_HEADER_SIZE + (uint64_t)handle->version_string_length + 1;
    if (handle->fw_dev_id_area.records != nullptr) {
        for (uint32_t i = 0; i < handle->fw_dev_id_area.record_count; ++i) {
            total += _PldmRecordLength(handle, handle->fw_dev_id_area.records[i]);
        }
    }
    total += 2;
    if (handle->component_area.components != nullptr) {
        for (uint32_t i = 0; i < handle->component_area.count; ++i) {
            total += PLDM_COMPONENT_FIXED_SIZE + (uint64_t)handle->component_area.components[i].version_string_length;
        }
    }
    total += PLDM_CHECKSUM_SIZE;
    if (total > 0xFFFF) {
        return PLDM_STATUS_PAST_END;  // PackageHeaderSize cannot say it
    }
    *length = (uint16_t)total;
    return PLDM_STATUS_SUCCESS;
}

PLDM_STATUS pldm_handle_serialize_header(pldm_handle* handle, uint8_t* buffer, uint32_t length) {
    if (handle == nullptr || buffer == nullptr || length == 0) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    pldm_fw_dev_id_area& area = handle->fw_dev_id_area;
    if (area.record_count != 0 && area.records == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    if (handle->component_area.count != 0 && handle->component_area.components == nullptr) {
        return PLDM_STATUS_BAD_ARGUMENT;
    }
    for (uint32_t i = 0; i < area.record_count; ++i) {
        const uint64_t recordLength = _PldmRecordLength(handle, area.records[i]);
        if (recordLength > 0xFFFF) {
            return PLDM_STATUS_PAST_END;
        }
        area.records[i].record_length = (uint16_t)recordLength;
    }
    uint16_t headerSize = 0;
    PLDM_STATUS s = pldm_handle_count_header_length(handle, &headerSize);
    if (s != PLDM_STATUS_SUCCESS) {
        return s;
    }
    handle->header_size = headerSize;

    PLDM_WRITER w = {buffer, length, 0};
    const uint8_t revision[] = {handle->format_revision};
    const uint8_t strings[] = {handle->version_string_type, handle->version_string_length};
    s = _PldmPut(w, handle->identifier, PLDM_IDENTIFIER_SIZE);
    s = s ? s : _PldmPut(w, revision, 1);
    s = s ? s : _PldmPut16(w, handle->header_size);
    s = s ? s : _PldmPut(w, handle->release_date_time, sizeof(handle->release_date_time));
    s = s ? s : _PldmPut16(w, handle->component_bitmap_bit_length);
    s = s ? s : _PldmPut(w, strings, 2);
    s = s ? s : _PldmPut(w, handle->version_string, handle->version_string_length);
    s = s ? s : _PldmPut(w, &area.record_count, 1);
    for (uint32_t i = 0; s == PLDM_STATUS_SUCCESS && i < area.record_count; ++i) {
        s = _PldmSerializeRecord(w, handle, area.records[i]);
    }
    s = s ? s : _PldmPut16(w, handle->component_area.count);
    for (uint32_t i = 0; s == PLDM_STATUS_SUCCESS && i < handle->component_area.count; ++i) {
        s = _PldmSerializeComponent(w, handle->component_area.components[i]);
    }
    if (s != PLDM_STATUS_SUCCESS) {
        return s;
    }
    if (length < PLDM_CHECKSUM_SIZE || w.At != length - PLDM_CHECKSUM_SIZE) {
        return PLDM_STATUS_PAST_END;
    }
    handle->checksum = pldm_crc32(buffer, length - PLDM_CHECKSUM_SIZE);
    _PldmWrite32(buffer + length - PLDM_CHECKSUM_SIZE, handle->checksum);
    return PLDM_STATUS_SUCCESS;
}

void pldm_handle_free(pldm_handle* handle) {
    if (handle == nullptr) {
        return;
    }
    KOR_FREE(handle->version_string);
    handle->version_string = nullptr;
    pldm_fw_dev_id_area& area = handle->fw_dev_id_area;
    if (area.records != nullptr) {
        for (uint32_t i = 0; i < area.record_count; ++i) {
            pldm_fw_dev_id_record& record = area.records[i];
            KOR_FREE(record.applicable_components);
            KOR_FREE(record.version_string);
            if (record.descriptors != nullptr) {
                for (uint32_t d = 0; d < record.descriptor_count; ++d) {
                    KOR_FREE(record.descriptors[d].data);
                }
            }
            KOR_FREE(record.descriptors);
            KOR_FREE(record.package_data);
        }
        KOR_FREE(area.records);
        area.records = nullptr;
    }
    pldm_component_area& components = handle->component_area;
    if (components.components != nullptr) {
        for (uint32_t i = 0; i < components.count; ++i) {
            KOR_FREE(components.components[i].version_string);
        }
        KOR_FREE(components.components);
        components.components = nullptr;
    }
}
