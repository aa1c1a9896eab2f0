// The VPD parser: the blank test, the byte order, the walk over the resources and keyword
// fields with every tag and length checked against the VPD's size, the field reads, the
// checksum check and the status texts.
#include "zor_vpd.h"

#include <cstdio>
#include <cstring>

namespace {

VPD_TRACE_FUNCTION gVpdTrace = nullptr;

// Bytes of a word array as the VPD lays them out. Bytes past the words read as 0, as in a
// buffer that was zeroed before the words were copied in.
struct VpdBytes {
    const uint16_t* Words;
    uint32_t WordCount;
    bool HighFirst;
    uint8_t at(uint32_t index) const {
        if (index / 2 >= WordCount) {
            return 0;
        }
        const uint16_t word = Words[index / 2];
        const bool high = (index % 2 == 0) == HighFirst;
        return (uint8_t)(high ? word >> 8 : word & 0xFF);
    }
};

bool _ZorVpdIsTag(uint8_t value) { return value == VPD_TAG_END || value == VPD_TAG_VPDR || value == VPD_TAG_VPDW; }

// A VPD is read high byte first when its first word has a resource tag in the high byte and
// none in the low byte.
bool _ZorVpdHighFirst(uint16_t first) { return _ZorVpdIsTag((uint8_t)(first >> 8)) && !_ZorVpdIsTag(first & 0xFF); }

bool _ZorVpdIsBlank(const uint16_t* words, uint32_t count) {
    if (count < 2 || words[0] != words[1]) {
        return false;
    }
    return words[0] % 0x1111 == 0;  // 0x0000, 0x1111, ..., 0xFFFF
}

bool _ZorVpdIsAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool _ZorVpdKeywordAccepted(char first, char second) {
    static const char* const kNamed[] = {"MN", "PN", "SN", "CP", "RW", "FG", "LC", "PG", "EC", "RV"};
    for (const char* named : kNamed) {
        if (named[0] == first && named[1] == second) {
            return true;
        }
    }
    return (first == 'V' || first == 'Y' || first == 'Z') && _ZorVpdIsAlphanumeric(second);
}

// Collects the fields; with no table (a length query) only the count is kept.
struct VpdSink {
    VPD_FIELD_ENTRY* Fields;
    uint32_t Count;
    uint8_t Checksum;
    bool add(uint32_t type, char k0, char k1, uint32_t length, uint32_t offset) {
        if (Count >= VPD_MAX_FIELDS) {
            return false;
        }
        if (Fields != nullptr) {
            Fields[Count] = {type, {k0, k1}, (uint16_t)length, (uint16_t)offset};
        }
        ++Count;
        return true;
    }
};

VPD_STATUS _ZorVpdDissectResource(const VpdBytes& bytes, uint32_t max, uint32_t* offset, VpdSink* sink) {
    const uint32_t start = *offset;
    if (start + 3 > max) {
        _ZorVpdTrace("Error: SIZE\n");
        return VPD_DECODING_ERROR;
    }
    const bool readOnly = bytes.at(start) == VPD_TAG_VPDR;
    const uint32_t length = bytes.at(start + 1) | (uint32_t)bytes.at(start + 2) << 8;
    _ZorVpdTrace("Found %s Hive at offset %d\n", readOnly ? "VPDR" : "VPDW", start);
    const uint32_t end = start + 3 + length;
    if (end > max) {
        _ZorVpdTrace("Error: DissectString: SIZE (1)\n");
        return VPD_DECODING_ERROR;
    }
    if (!sink->add(readOnly ? VPD_FIELD_VPDR_HEADER : VPD_FIELD_VPDW_HEADER, 0, 0, length, start + 3)) {
        return VPD_DECODING_ERROR;
    }
    uint32_t at = start + 3;
    while (at < end) {
        if (at + 3 > end) {
            _ZorVpdTrace("Error: DissectKey:SIZE\n");
            return VPD_DECODING_ERROR;
        }
        const char k0 = (char)bytes.at(at);
        const char k1 = (char)bytes.at(at + 1);
        const uint32_t keyLength = bytes.at(at + 2);
        if (at + 3 + keyLength > end) {
            _ZorVpdTrace("Error: DissectString: SIZE (1)\n");
            return VPD_DECODING_ERROR;
        }
        if (!_ZorVpdKeywordAccepted(k0, k1)) {
            _ZorVpdTrace("Error: DissectVPDKey: Unknown '%c%c' at offset %d\n", k0, k1, at);
            return VPD_DECODING_ERROR;
        }
        uint32_t type = readOnly ? VPD_FIELD_READ_ONLY : VPD_FIELD_READ_WRITE;
        if (k0 == 'R' && k1 == 'V') {
            if (!readOnly) {
                _ZorVpdTrace("Checksum encountered in VPDW!\n");
                return VPD_DECODING_ERROR;
            }
            // The checksum byte is the field's first data byte: a field without data has none.
            if (keyLength == 0) {
                _ZorVpdTrace("Error: DissectKey:SIZE\n");
                return VPD_DECODING_ERROR;
            }
            type = VPD_FIELD_CHECKSUM;
            sink->Checksum = bytes.at(at + 3);
            _ZorVpdTrace("Checksum decoded as %02X\n", sink->Checksum);
        } else {
            _ZorVpdTrace("Dissected %s Key at offset %d: %c%c Len=%d\n", readOnly ? "VPDR" : "VPDW", at, k0, k1,
                         keyLength);
        }
        if (!sink->add(type, k0, k1, keyLength, at + 3)) {
            return VPD_DECODING_ERROR;
        }
        at += 3 + keyLength;
    }
    if (at != end) {
        _ZorVpdTrace("byteoffset does not match hive_end (%d %d)\n", at, end);
        return VPD_DECODING_ERROR;
    }
    *offset = end;
    return VPD_SUCCESS;
}

// The walk from byte 0 to the end tag, within `max` bytes. 0 with the used length, 6 or 13.
VPD_STATUS _ZorVpdWalk(const VpdBytes& bytes, uint32_t max, VpdSink* sink, uint32_t* used) {
    uint32_t at = 0;
    while (at < max) {
        const uint8_t tag = bytes.at(at);
        if (tag == VPD_TAG_STRING) {
            if (at + 3 > max) {
                _ZorVpdTrace("Error: DissectString: SIZE\n");
                return VPD_DECODING_ERROR;
            }
            const uint32_t length = bytes.at(at + 1) | (uint32_t)bytes.at(at + 2) << 8;
            if (at + 3 + length > max) {
                _ZorVpdTrace("Error: DissectString: SIZE (1)\n");
                return VPD_DECODING_ERROR;
            }
            if (!sink->add(VPD_FIELD_STRING, 0, 0, length, at + 3)) {
                return VPD_DECODING_ERROR;
            }
            _ZorVpdTrace("Dissected String at offset %d\n", at);
            at += 3 + length;
        } else if (tag == VPD_TAG_VPDR || tag == VPD_TAG_VPDW) {
            const VPD_STATUS status = _ZorVpdDissectResource(bytes, max, &at, sink);
            if (status != VPD_SUCCESS) {
                return status;
            }
        } else if (tag == VPD_TAG_END) {
            if (!sink->add(VPD_FIELD_END, 0, 0, 0, at + 1)) {
                return VPD_DECODING_ERROR;
            }
            *used = at + 1;
            _ZorVpdTrace("Dissected END at offset %d\n", at);
            return VPD_SUCCESS;
        } else {
            _ZorVpdTrace("In DissectField, byteoffset %d, tag is %d\n", at, tag);
            return VPD_DECODING_ERROR;
        }
    }
    _ZorVpdTrace("Error: reached VPD end without seeing SMALL_RESOURCE_END\n");
    return VPD_DECODING_ERROR;
}

void _ZorVpdTraceRaw(const VPD_BUFFER* buffer, const VpdBytes& bytes, uint32_t length) {
    if (gVpdTrace == nullptr) {
        return;
    }
    _ZorVpdTrace("\n");
    _ZorVpdTrace("   Raw VPD view\n");
    _ZorVpdTrace("   ------------\n");
    for (uint32_t line = 0; line < length; line += 16) {
        char text[128];
        int used = snprintf(text, sizeof text, "   %02X: ", line / 2);
        for (uint32_t w = 0; w < 8; ++w) {
            const uint32_t index = line / 2 + w;
            used += snprintf(text + used, sizeof text - used, "%04X ", index < VPD_MAX_WORDS ? buffer->Raw[index] : 0);
        }
        used += snprintf(text + used, sizeof text - used, "  ");
        for (uint32_t b = 0; b < 16; ++b) {
            const uint8_t c = bytes.at(line + b);
            text[used++] = (c >= 0x20 && c < 0x7F) ? (char)c : '.';
        }
        text[used] = '\0';
        _ZorVpdTrace("%s\n", text);
    }
}

// Copies the field at the index out: 7 past the last, 4 for a length of 1024 or more, 8 for
// headers, the checksum and the end tag.
VPD_STATUS _ZorVpdReadField(const VPD_BUFFER* buffer, uint32_t index, VPD_FIELD* field) {
    if (index >= buffer->FieldCount) {
        return VPD_END;
    }
    const VPD_FIELD_ENTRY& entry = buffer->Fields[index];
    if (entry.Length >= VPD_MAX_BYTES) {
        return VPD_INTERNAL_ERROR;
    }
    const VpdBytes bytes = {buffer->Raw, VPD_MAX_WORDS, buffer->ByteOrder != 0};
    memset(field, 0, sizeof *field);
    field->Type = entry.Type;
    field->Keyword[0] = entry.Keyword[0];
    field->Keyword[1] = entry.Keyword[1];
    field->Length = entry.Length;
    for (uint32_t i = 0; i < entry.Length; ++i) {
        field->Data[i] = bytes.at(entry.Offset + i);
    }
    const bool data =
        entry.Type == VPD_FIELD_STRING || entry.Type == VPD_FIELD_READ_ONLY || entry.Type == VPD_FIELD_READ_WRITE;
    return data ? VPD_SUCCESS : VPD_DATA;
}

// From the index on, the next data field; the iterator stands after it.
VPD_STATUS _ZorVpdNextData(VPD_BUFFER* buffer, uint32_t index, VPD_FIELD* field) {
    for (uint32_t i = index; i < buffer->FieldCount; ++i) {
        const VPD_STATUS status = _ZorVpdReadField(buffer, i, field);
        if (status == VPD_DATA) {
            continue;
        }
        buffer->Iterator = (uint16_t)(i + 1);
        return status;
    }
    buffer->Iterator = buffer->FieldCount;
    return VPD_END;
}

}  // namespace

void SetVPDTraceFunction(VPD_TRACE_FUNCTION function) { gVpdTrace = function; }

void _ZorVpdTrace(const char* format, ...) {
    if (gVpdTrace == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    gVpdTrace(format, arguments);
    va_end(arguments);
}

uint8_t _ZorVpdByte(const VPD_BUFFER* buffer, uint32_t index) {
    const VpdBytes bytes = {buffer->Raw, VPD_MAX_WORDS, buffer->ByteOrder != 0};
    return bytes.at(index);
}

void _ZorVpdClear(VPD_BUFFER* buffer) {
    memset(buffer, 0, sizeof *buffer);
    buffer->MaxSize = VPD_MAX_BYTES;
}

VPD_STATUS _ZorVpdParse(VPD_BUFFER* buffer) {
    buffer->FieldCount = 0;
    buffer->UsedLength = 0;
    buffer->Iterator = 0;
    buffer->Checksum = 0;
    if (_ZorVpdIsBlank(buffer->Raw, VPD_MAX_WORDS)) {
        return VPD_BLANK;
    }
    buffer->ByteOrder = _ZorVpdHighFirst(buffer->Raw[0]) ? 1 : 0;
    const uint32_t max = buffer->MaxSize <= VPD_MAX_BYTES ? buffer->MaxSize : VPD_MAX_BYTES;
    const VpdBytes bytes = {buffer->Raw, VPD_MAX_WORDS, buffer->ByteOrder != 0};
    VpdSink sink = {buffer->Fields, 0, 0};
    uint32_t used = 0;
    const VPD_STATUS status = _ZorVpdWalk(bytes, max, &sink, &used);
    if (status != VPD_SUCCESS) {
        _ZorVpdTraceRaw(buffer, bytes, max);
        buffer->FieldCount = 0;
        return status;
    }
    buffer->FieldCount = (uint16_t)sink.Count;
    buffer->UsedLength = (uint16_t)used;
    buffer->Checksum = sink.Checksum;
    return VPD_SUCCESS;
}

VPD_STATUS LoadVPDFromBuffer(const uint16_t* words, uint32_t count, VPD_BUFFER* buffer) {
    if (words == nullptr || buffer == nullptr || count == 0 || count > VPD_MAX_WORDS) {
        return VPD_INTERNAL_ERROR;
    }
    _ZorVpdClear(buffer);
    buffer->NotFromDevice = 1;
    memcpy(buffer->Raw, words, count * sizeof(uint16_t));
    return _ZorVpdParse(buffer);
}

VPD_STATUS GetVPDUsedLengthFromWords(const uint16_t* words, uint32_t count, uint32_t* bytes) {
    if (words == nullptr || bytes == nullptr || count == 0 || count > VPD_MAX_WORDS) {
        return VPD_INTERNAL_ERROR;
    }
    // The same blank test as a buffer zero-filled past the words.
    const uint16_t second = count > 1 ? words[1] : 0;
    const uint16_t firstTwo[2] = {words[0], second};
    if (_ZorVpdIsBlank(firstTwo, 2)) {
        return VPD_BLANK;
    }
    const VpdBytes view = {words, count, _ZorVpdHighFirst(words[0])};
    VpdSink sink = {nullptr, 0, 0};
    uint32_t used = 0;
    // A quiet query: the preservation rules ask it once per NVM word they test.
    const VPD_TRACE_FUNCTION trace = gVpdTrace;
    gVpdTrace = nullptr;
    const VPD_STATUS status = _ZorVpdWalk(view, VPD_MAX_BYTES, &sink, &used);
    gVpdTrace = trace;
    if (status == VPD_SUCCESS) {
        *bytes = used;
    }
    return status;
}

VPD_STATUS FindVPDField(VPD_BUFFER* buffer, uint32_t type, const char* keyword, VPD_FIELD* field) {
    if (buffer == nullptr || field == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    const bool keyed = type == VPD_FIELD_READ_ONLY || type == VPD_FIELD_READ_WRITE;
    if (keyed && keyword == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    for (uint32_t i = 0; i < buffer->FieldCount; ++i) {
        const VPD_FIELD_ENTRY& entry = buffer->Fields[i];
        const bool match =
            (type == VPD_FIELD_STRING && entry.Type == VPD_FIELD_STRING) ||
            (keyed && entry.Type == type && entry.Keyword[0] == keyword[0] && entry.Keyword[1] == keyword[1]);
        if (match) {
            return _ZorVpdReadField(buffer, i, field);
        }
    }
    return VPD_END;
}

VPD_STATUS GetFirstVPDField(VPD_BUFFER* buffer, VPD_FIELD* field) {
    if (buffer == nullptr || field == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    return _ZorVpdNextData(buffer, 0, field);
}

VPD_STATUS GetNextVPDField(VPD_BUFFER* buffer, VPD_FIELD* field) {
    if (buffer == nullptr || field == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    return _ZorVpdNextData(buffer, buffer->Iterator, field);
}

VPD_STATUS CheckVPDChecksum(const VPD_BUFFER* buffer) {
    if (buffer == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    const VpdBytes bytes = {buffer->Raw, VPD_MAX_WORDS, buffer->ByteOrder != 0};
    for (uint32_t i = 0; i < buffer->FieldCount; ++i) {
        if (buffer->Fields[i].Type != VPD_FIELD_CHECKSUM) {
            continue;
        }
        uint8_t sum = 0;
        for (uint32_t b = 0; b <= buffer->Fields[i].Offset; ++b) {
            sum = (uint8_t)(sum + bytes.at(b));
        }
        return sum == 0 ? VPD_SUCCESS : VPD_DECODING_ERROR;
    }
    return VPD_SUCCESS;
}

uint8_t GetVPDChecksum(const VPD_BUFFER* buffer) { return buffer != nullptr ? buffer->Checksum : 0; }
uint8_t GetVPDDirtyFlag(const VPD_BUFFER* buffer) { return buffer != nullptr ? buffer->Dirty : 0; }
uint8_t GetVPDByteOrder(const VPD_BUFFER* buffer) { return buffer != nullptr ? buffer->ByteOrder : 0; }

VPD_STATUS GetVPDWords(VPD_BUFFER* buffer, uint16_t** words, uint32_t* count) {
    if (buffer == nullptr || words == nullptr || count == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    *words = buffer->Raw;
    *count = (buffer->UsedLength + 1u) / 2u;
    return VPD_SUCCESS;
}

const char* GetVPDErrorString(VPD_STATUS status) {
    static const char* const kTexts[] = {"No error",
                                         "EEPROM read",
                                         "EEPROM write",
                                         "No VPD found",
                                         "Internal logic error",
                                         "Out of memory",
                                         "VPD decoding error",
                                         "No error [End]",
                                         "No error [Data]",
                                         "Not enough space in VPD",
                                         "VPD pointer already exists",
                                         "VPD data region not empty",
                                         "VPD field already exists",
                                         "VPD is blank/empty"};
    return status < sizeof kTexts / sizeof kTexts[0] ? kTexts[status] : "Unknown error code";
}
