// The record lines of the EEPROM map file: NVM places (direct, through one or two pointers),
// VPD keywords with or without a value, and TLVs. Each handler parses one whole line strictly
// (hexadecimal fields with an optional 0x prefix, blanks between fields, nothing after the
// last field) and appends a copy of the working record with its payload to the list.
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "nvmmap_state.h"
#include "readers/vem_readers.h"

VEM_NVMMAP_RECORD gVemNvmMapRecord;
uint32_t gVemNvmMapVpdAccess;
VEM_LIST gVemNvmMapList;

namespace {

constexpr uint32_t VEM_NVMMAP_FIELD_SIZE = 64;
constexpr uint32_t VEM_NVMMAP_MAX_FIELDS = 8;

bool _VemIsBlank(char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

// Splits text (up to `end`, or its terminator) at blanks. False when there are more than
// `capacity` fields or a field does not fit its buffer.
bool _VemSplitFields(const char* text, const char* end, char fields[][VEM_NVMMAP_FIELD_SIZE], uint32_t capacity,
                     uint32_t* count) {
    *count = 0;
    const char* cursor = text;
    while (true) {
        while ((end == nullptr || cursor < end) && *cursor != '\0' && _VemIsBlank(*cursor)) {
            cursor++;
        }
        if ((end != nullptr && cursor >= end) || *cursor == '\0') {
            return true;
        }
        const char* start = cursor;
        while ((end == nullptr || cursor < end) && *cursor != '\0' && !_VemIsBlank(*cursor)) {
            cursor++;
        }
        size_t length = (size_t)(cursor - start);
        if (*count >= capacity || length >= VEM_NVMMAP_FIELD_SIZE) {
            return false;
        }
        memcpy(fields[*count], start, length);
        fields[*count][length] = '\0';
        (*count)++;
    }
}

// Hexadecimal digits with an optional 0x prefix, at most `maximum`.
bool _VemParseMapHex(const char* text, uint64_t maximum, uint32_t* value) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    if (*text == '\0') {
        return false;
    }
    uint64_t result = 0;
    for (; *text != '\0'; text++) {
        char c = *text;
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = (uint32_t)(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = (uint32_t)(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = (uint32_t)(c - 'A' + 10);
        } else {
            return false;
        }
        result = result * 16 + digit;
        if (result > maximum) {
            return false;
        }
    }
    *value = (uint32_t)result;
    return true;
}

// A size in words: decimal digits only (a negative size would name nearly the whole NVM).
bool _VemParseMapSize(const char* text, uint32_t* value) {
    if (*text == '\0') {
        return false;
    }
    uint64_t result = 0;
    for (; *text != '\0'; text++) {
        if (*text < '0' || *text > '9') {
            return false;
        }
        result = result * 10 + (uint32_t)(*text - '0');
        if (result > INT32_MAX) {
            return false;
        }
    }
    *value = (uint32_t)result;
    return true;
}

VEM_STATUS _VemAppendNvmMapRecord(VEM_NVMMAP_RECORD* record) {
    VEM_STATUS status = VemListAddItemData(&gVemNvmMapList, record, sizeof(*record));
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemListAddItemData error", status);
        _VemFreeNvmMapRecordData(record);
        return status == VEM_STATUS_NO_MEMORY ? status : VEM_MARKUP_BAD_VALUE;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_NVMMAP_RECORD _VemNewNvmMapRecord(uint32_t type) {
    VEM_NVMMAP_RECORD record;
    memset(&record, 0, sizeof(record));
    record.Id = gVemNvmMapRecord.Id;
    record.Type = type;
    return record;
}

VEM_STATUS _VemNvmLineError(const char* section) {
    VEM_TRACE_FAILURE("KorScanFormattedString error", VEM_MARKUP_BAD_VALUE);
    VemLogMessage(VEM_LOG_ERROR, "EEPROM map file line %d: '%s' value incorrect.\n", (int)_VemGetLineNumber(), section);
    return VEM_MARKUP_BAD_VALUE;
}

// PRESERVE and VERIFICATION EXCLUDED: `pointers` offsets (1 to 3), a mask and a decimal size.
VEM_STATUS _VemGetNvmPlace(char** text, uint32_t locationType, uint32_t pointers, const char* section) {
    char fields[VEM_NVMMAP_MAX_FIELDS][VEM_NVMMAP_FIELD_SIZE];
    uint32_t count = 0;
    if (text == nullptr || *text == nullptr ||
        !_VemSplitFields(*text, nullptr, fields, VEM_NVMMAP_MAX_FIELDS, &count) || count != pointers + 2) {
        return _VemNvmLineError(section);
    }
    VEM_NVMMAP_RECORD record = _VemNewNvmMapRecord(VEM_NVMMAP_RECORD_NVM);
    uint32_t offsets[3] = {0, 0, 0};
    uint32_t mask = 0;
    for (uint32_t i = 0; i < pointers; i++) {
        if (!_VemParseMapHex(fields[i], UINT32_MAX, &offsets[i])) {
            return _VemNvmLineError(section);
        }
    }
    if (!_VemParseMapHex(fields[pointers], UINT32_MAX, &mask) ||
        !_VemParseMapSize(fields[pointers + 1], &record.Nvm.Size)) {
        return _VemNvmLineError(section);
    }
    record.Nvm.Type = locationType;
    record.Nvm.Offset1 = offsets[0];
    record.Nvm.Offset2 = offsets[1];
    record.Nvm.Offset3 = offsets[2];
    record.Nvm.Mask = (uint16_t)mask;  // the mask covers one word
    return _VemAppendNvmMapRecord(&record);
}

// OVERWRITE: `pointers` offsets, optionally ':' and a 16-bit value.
VEM_STATUS _VemGetNvmOverwrite(char** text, uint32_t locationType, uint32_t pointers, const char* section) {
    if (text == nullptr || *text == nullptr) {
        return _VemNvmLineError(section);
    }
    const char* colon = strchr(*text, ':');
    char fields[VEM_NVMMAP_MAX_FIELDS][VEM_NVMMAP_FIELD_SIZE];
    uint32_t count = 0;
    if (!_VemSplitFields(*text, colon, fields, VEM_NVMMAP_MAX_FIELDS, &count) || count != pointers) {
        return _VemNvmLineError(section);
    }
    VEM_NVMMAP_RECORD record = _VemNewNvmMapRecord(VEM_NVMMAP_RECORD_NVM);
    uint32_t offsets[3] = {0, 0, 0};
    for (uint32_t i = 0; i < pointers; i++) {
        if (!_VemParseMapHex(fields[i], UINT32_MAX, &offsets[i])) {
            return _VemNvmLineError(section);
        }
    }
    if (colon != nullptr) {
        char valueField[1][VEM_NVMMAP_FIELD_SIZE];
        uint32_t valueCount = 0;
        uint32_t value = 0;
        if (!_VemSplitFields(colon + 1, nullptr, valueField, 1, &valueCount) || valueCount != 1 ||
            !_VemParseMapHex(valueField[0], 0xFFFF, &value)) {
            return _VemNvmLineError(section);
        }
        record.Nvm.WriteValueValid = 1;
        record.Nvm.WriteValue = (uint16_t)value;
    }
    record.Nvm.Type = locationType;
    record.Nvm.Offset1 = offsets[0];
    record.Nvm.Offset2 = offsets[1];
    record.Nvm.Offset3 = offsets[2];
    return _VemAppendNvmMapRecord(&record);
}

VEM_STATUS _VemTlvLineError(const char* message) {
    VemLogMessage(VEM_LOG_ERROR, message, (int)_VemGetLineNumber());
    return VEM_MARKUP_BAD_VALUE;
}

}  // namespace

void _VemFreeNvmMapRecordData(VEM_NVMMAP_RECORD* record) {
    if (record != nullptr && record->Type == VEM_NVMMAP_RECORD_VPD && record->Vpd.Text != nullptr) {
        KOR_FREE(record->Vpd.Text);
        record->Vpd.Text = nullptr;
    }
}

VEM_STATUS _GetDirect(char** text, uint32_t, void*) {
    return _VemGetNvmPlace(text, VEM_NVM_LOCATION_DIRECT, 1, "DIRECT");
}

VEM_STATUS _GetPointer(char** text, uint32_t, void*) {
    return _VemGetNvmPlace(text, VEM_NVM_LOCATION_POINTER, 2, "POINTER");
}

VEM_STATUS _GetDPointer(char** text, uint32_t, void*) {
    return _VemGetNvmPlace(text, VEM_NVM_LOCATION_DOUBLE_POINTER, 3, "DOUBLE POINTER");
}

VEM_STATUS _GetDirectValue(char** text, uint32_t, void*) {
    return _VemGetNvmOverwrite(text, VEM_NVM_LOCATION_DIRECT, 1, "DIRECT");
}

VEM_STATUS _GetPointerValue(char** text, uint32_t, void*) {
    return _VemGetNvmOverwrite(text, VEM_NVM_LOCATION_POINTER, 2, "POINTER");
}

VEM_STATUS _GetDPointerValue(char** text, uint32_t, void*) {
    return _VemGetNvmOverwrite(text, VEM_NVM_LOCATION_DOUBLE_POINTER, 3, "DOUBLE POINTER");
}

VEM_STATUS _GetVpd(char** text, uint32_t, void*) {
    const char* line = text != nullptr && *text != nullptr ? *text : "";
    VEM_NVMMAP_RECORD record = _VemNewNvmMapRecord(VEM_NVMMAP_RECORD_VPD);
    if (strcmp(line, "ALL") == 0) {
        record.Vpd.Access = VEM_VPD_ALL;
    } else if (strlen(line) == 2) {
        record.Vpd.Access = gVemNvmMapVpdAccess;
        record.Vpd.Keyword[0] = line[0];
        record.Vpd.Keyword[1] = line[1];
    } else {
        VemLogMessage(VEM_LOG_ERROR, "EEPROM map file line %d: VPD value incorrect.\n", (int)_VemGetLineNumber());
        return VEM_MARKUP_BAD_VALUE;
    }
    return _VemAppendNvmMapRecord(&record);
}

VEM_STATUS _GetVpdValue(char** text, uint32_t, void*) {
    const char* line = text != nullptr && *text != nullptr ? *text : "";
    VEM_NVMMAP_RECORD record = _VemNewNvmMapRecord(VEM_NVMMAP_RECORD_VPD);
    record.Vpd.Access = gVemNvmMapVpdAccess;
    const char* cursor = line;
    uint32_t length = 0;
    while (length < 2 && *cursor != '\0' && *cursor != ':' && *cursor != ' ' && *cursor != '\t') {
        record.Vpd.Keyword[length++] = *cursor++;
    }
    while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r' || *cursor == '\n') {
        cursor++;
    }
    if (*cursor != '\0' && *cursor != ':') {
        return VEM_MARKUP_BAD_VALUE;
    }
    if (*cursor == ':') {
        cursor++;
        while (*cursor == ' ' || *cursor == '\t') {
            cursor++;
        }
        size_t textLength = strlen(cursor);
        if (textLength > 0) {
            record.Vpd.Text = static_cast<char*>(KOR_ALLOCATE(textLength + 1));
            if (record.Vpd.Text == nullptr) {
                VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
                return VEM_STATUS_NO_MEMORY;
            }
            memcpy(record.Vpd.Text, cursor, textLength + 1);
        }
    }
    return _VemAppendNvmMapRecord(&record);
}

VEM_STATUS _GetTlvPreserve(char** text, uint32_t, void*) {
    char fields[2][VEM_NVMMAP_FIELD_SIZE];
    uint32_t count = 0;
    uint32_t type = 0;
    if (text == nullptr || *text == nullptr || !_VemSplitFields(*text, nullptr, fields, 2, &count) || count != 1 ||
        !_VemParseMapHex(fields[0], 0xFFFF, &type)) {
        return _VemTlvLineError("EEPROM map file line %d: Incorrect value.\n");
    }
    VEM_NVMMAP_RECORD record = _VemNewNvmMapRecord(VEM_NVMMAP_RECORD_TLV);
    record.Tlv.TlvType = (uint16_t)type;
    return _VemAppendNvmMapRecord(&record);
}

VEM_STATUS _GetTlvOverwrite(char** text, uint32_t, void*) {
    const char* line = text != nullptr && *text != nullptr ? *text : "";
    const char* colon = strchr(line, ':');
    char fields[3][VEM_NVMMAP_FIELD_SIZE];
    uint32_t count = 0;
    uint32_t type = 0;
    uint32_t offset = 0;
    if (colon == nullptr || !_VemSplitFields(line, colon, fields, 3, &count) || count != 2 ||
        !_VemParseMapHex(fields[0], 0xFFFF, &type) || !_VemParseMapHex(fields[1], 0xFFFF, &offset)) {
        return _VemTlvLineError("EEPROM map file line %d: Incorrect value.\n");
    }
    VEM_NVMMAP_RECORD record = _VemNewNvmMapRecord(VEM_NVMMAP_RECORD_TLV);
    record.Tlv.TlvType = (uint16_t)type;
    record.Tlv.Offset = (uint16_t)offset;
    char field[VEM_NVMMAP_FIELD_SIZE];
    const char* cursor = colon + 1;
    uint32_t valueCount = 0;
    while (true) {
        while (*cursor != '\0' && _VemIsBlank(*cursor)) {
            cursor++;
        }
        if (*cursor == '\0') {
            break;
        }
        const char* start = cursor;
        while (*cursor != '\0' && !_VemIsBlank(*cursor)) {
            cursor++;
        }
        if (valueCount == VEM_NVMMAP_TLV_MAX_VALUES) {
            return _VemTlvLineError("EEPROM map file line %d: Too many values to write to TLV.\n");
        }
        size_t length = (size_t)(cursor - start);
        uint32_t value = 0;
        if (length >= VEM_NVMMAP_FIELD_SIZE) {
            return _VemTlvLineError("EEPROM map file line %d: Incorrect value in buffer to write.\n");
        }
        memcpy(field, start, length);
        field[length] = '\0';
        // TLV words are 16 bits; a wider number would be cut silently.
        if (!_VemParseMapHex(field, 0xFFFF, &value)) {
            return _VemTlvLineError("EEPROM map file line %d: Incorrect value in buffer to write.\n");
        }
        record.Tlv.Values[valueCount++] = (uint16_t)value;
    }
    record.Tlv.Count = (uint8_t)valueCount;
    return _VemAppendNvmMapRecord(&record);
}
