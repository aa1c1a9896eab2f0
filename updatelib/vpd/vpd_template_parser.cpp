// The readers of the VPD_DATA image: template records, template texts, argument names and
// NVM locations. Memory only.
#include <cctype>
#include <cstring>

#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "vpd/vem_vpd_template.h"

namespace {

struct VemTemplateComponent {
    const char* Name;
    uint32_t Index;
};
// The FLB image-type table's template names and their version-table indexes.
constexpr VemTemplateComponent kVemTemplateComponents[] = {
    {"pxe", 3},        {"efi", 5},    {"efix64", 5}, {"iscsi", 6},        {"fcoe", 7},   {"clp", 8},
    {"fcode", 9},      {"combo", 10}, {"efi32", 11}, {"efi_aarch64", 12}, {"civd", 13},  {"ocd", 14},
    {"clploader", 18}, {"40G", 20},   {"10G", 21},   {"1G", 22},          {"efcoe", 23}, {"signature", 24},
};

struct VemLocationType {
    const char* Name;
    uint32_t Type;
    uint32_t Offsets;
};
constexpr VemLocationType kVemLocationTypes[] = {
    {"direct", 0, 1}, {"pointer", 1, 2}, {"dpointer", 2, 3}, {"agpointer", 4, 2}, {"ag2pointer", 5, 2},
};

// Appends text to a bounded, terminated buffer, making each "%%" one '%'.
void _VemAppendLiteral(char* out, uint32_t size, const char* from, const char* to) {
    uint32_t used = (uint32_t)strlen(out);
    for (const char* p = from; p < to && used + 1 < size; ++p) {
        if (*p == '%' && p + 1 < to && p[1] == '%') {
            ++p;
        }
        out[used++] = *p;
    }
    out[used] = '\0';
}

// The conversion at `at` (a '%' not followed by another): flags, width, precision and length
// modifiers, then the conversion character. Its end, or nullptr for one not allowed.
const char* _VemReadConversion(const char* at, const char* end, VEM_VPD_TEMPLATE_PIECE* piece) {
    const char* p = at + 1;
    while (p < end && strchr("-+ #0", *p) != nullptr) {
        ++p;
    }
    uint32_t digits = 0;
    while (p < end && isdigit((unsigned char)*p)) {
        ++p;
        ++digits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isdigit((unsigned char)*p)) {
            ++p;
            ++digits;
        }
    }
    const char* conversionEnd = p;  // the length modifiers are dropped: the values are small
    while (p < end && (*p == 'h' || *p == 'l')) {
        ++p;
    }
    if (p >= end || digits > 4 || (uint32_t)(conversionEnd - at) + 2 > sizeof piece->Conversion) {
        return nullptr;
    }
    const char kind = *p;
    if (strchr("diouxXc", kind) == nullptr && kind != 's') {
        return nullptr;
    }
    if (kind == 's' && p != conversionEnd) {
        return nullptr;
    }
    const uint32_t head = (uint32_t)(conversionEnd - at);
    memcpy(piece->Conversion, at, head);
    piece->Conversion[head] = kind;
    piece->Conversion[head + 1] = '\0';
    piece->Text = kind == 's';
    return p + 1;
}

}  // namespace

VEM_STATUS _VemReadVpdTemplateRecord(const uint8_t* data, uint32_t length, uint32_t offset,
                                     VEM_VPD_TEMPLATE_RECORD* record) {
    if (data == nullptr || record == nullptr || offset > length) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (length - offset < VEM_VPD_TEMPLATE_MIN_RECORD) {
        VemDebugTrace("VPD template data exceeds VPD template buffer size.\n");
        return VEM_VPD_TEMPLATE_BAD;
    }
    const uint8_t* at = data + offset;
    record->Length = (uint16_t)(at[0] | at[1] << 8);
    record->Action = at[2];
    record->FieldType = at[3];
    record->Keyword[0] = (char)at[4];
    record->Keyword[1] = (char)at[5];
    // A record must end inside the data and hold its header: a shorter one would loop forever
    // or read past the image.
    if (record->Length <= VEM_VPD_TEMPLATE_HEADER || record->Length > length - offset) {
        VemDebugTrace("VPD template record length %u does not fit the VPD template data.\n", (unsigned)record->Length);
        return VEM_VPD_TEMPLATE_BAD;
    }
    record->Text = (const char*)at + VEM_VPD_TEMPLATE_HEADER;
    record->TextLength = record->Length - VEM_VPD_TEMPLATE_HEADER;
    if (record->TextLength > VEM_VPD_TEMPLATE_TEXT_MAX) {
        record->TextLength = VEM_VPD_TEMPLATE_TEXT_MAX;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemParseVpdTemplate(const char* text, uint32_t length, VEM_VPD_TEMPLATE* parsed) {
    if (text == nullptr || parsed == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    memset(parsed, 0, sizeof *parsed);
    const char* end = text + length;
    // The text stops at a terminator inside the record.
    const char* zero = (const char*)memchr(text, '\0', length);
    if (zero != nullptr) {
        end = zero;
    }
    if (end == text || text[0] != '"') {
        VemDebugTrace("Cannot find the first \" character to determine the format.\n");
        return VEM_VPD_TEMPLATE_BAD;
    }
    const char* last = nullptr;
    for (const char* p = end - 1; p > text; --p) {
        if (*p == '"') {
            last = p;
            break;
        }
    }
    if (last == nullptr) {
        VemDebugTrace("Cannot find the second \" character to determine the format.\n");
        return VEM_VPD_TEMPLATE_BAD;
    }
    const char* format = text + 1;
    const char* formatEnd = last;
    if (formatEnd - format > (long)VEM_VPD_TEMPLATE_FORMAT_MAX) {
        formatEnd = format + VEM_VPD_TEMPLATE_FORMAT_MAX;
    }
    // The literal text up to each conversion, then the conversions.
    const char* p = format;
    const char* literal = p;
    VEM_VPD_TEMPLATE_PIECE* piece = nullptr;
    while (p < formatEnd) {
        if (*p != '%') {
            ++p;
            continue;
        }
        if (p + 1 < formatEnd && p[1] == '%') {
            p += 2;
            continue;
        }
        _VemAppendLiteral(piece == nullptr ? parsed->Prefix : piece->Literal, sizeof parsed->Prefix, literal, p);
        if (parsed->Count == VEM_VPD_TEMPLATE_MAX_CONVERSIONS) {
            VemDebugTrace("VPD template has more than %u conversions.\n", (unsigned)VEM_VPD_TEMPLATE_MAX_CONVERSIONS);
            return VEM_VPD_TEMPLATE_BAD;
        }
        piece = &parsed->Pieces[parsed->Count++];
        p = _VemReadConversion(p, formatEnd, piece);
        if (p == nullptr) {
            VemDebugTrace("VPD template holds a conversion that is not a number or a text.\n");
            return VEM_VPD_TEMPLATE_BAD;
        }
        literal = p;
    }
    _VemAppendLiteral(piece == nullptr ? parsed->Prefix : piece->Literal, sizeof parsed->Prefix, literal, formatEnd);
    // The arguments: each after a comma and a blank, up to the next comma.
    uint32_t arguments = 0;
    const char* q = last + 1;
    while (q < end) {
        const char* comma = (const char*)memchr(q, ',', (size_t)(end - q));
        if (comma == nullptr) {
            break;
        }
        const char* from = comma + 1;
        if (from < end && *from == ' ') {
            ++from;
        }
        const char* next = (const char*)memchr(from, ',', (size_t)(end - from));
        const char* to = next != nullptr ? next : end;
        if (arguments < parsed->Count) {
            char* argument = parsed->Pieces[arguments].Argument;
            const uint32_t n = (uint32_t)(to - from);
            memcpy(argument, from, n);  // n < the argument's room: the text is at most 1024 bytes
            argument[n] = '\0';
        }
        ++arguments;
        q = to;
    }
    if (arguments != parsed->Count) {
        VemDebugTrace("VPD template has %u arguments for %u conversions.\n", (unsigned)arguments,
                      (unsigned)parsed->Count);
        return VEM_VPD_TEMPLATE_BAD;
    }
    return VEM_SUCCESS;
}

void _VemSplitVpdTemplateArgument(const char* argument, char* name, uint32_t nameSize, const char** rest) {
    uint32_t n = 0;
    const char* p = argument;
    while (*p != '\0' && *p != ' ' && *p != '.' && *p != '(') {
        if (n + 1 < nameSize) {
            name[n++] = *p;
        }
        ++p;
    }
    name[n] = '\0';
    *rest = p;
}

VEM_STATUS _VemGetVpdTemplateComponentIndex(const char* name, uint32_t* index) {
    for (const VemTemplateComponent& row : kVemTemplateComponents) {
        if (strcmp(row.Name, name) == 0) {
            *index = row.Index;
            return VEM_SUCCESS;
        }
    }
    return VEM_VPD_TEMPLATE_NOT_FOUND;
}

VEM_STATUS _VemGetVpdTemplateVersionByte(const VEM_FLB_VERSION* version, const char* suffix, uint8_t* value) {
    if (suffix[0] == '\0' || suffix[0] == ' ') {
        return VEM_VPD_TEMPLATE_NOT_FOUND;
    }
    char part[16] = {};
    uint32_t n = 0;
    for (const char* p = suffix; *p != '\0' && *p != ' ' && n + 1 < sizeof part; ++p) {
        part[n++] = *p;
    }
    if (strcmp(part, ".major") == 0) {
        *value = (uint8_t)version->Major;
    } else if (strcmp(part, ".minor") == 0) {
        *value = (uint8_t)version->Minor;
    } else if (strcmp(part, ".build") == 0) {
        *value = (uint8_t)version->Build;
    } else if (strcmp(part, ".patch") == 0) {
        *value = (uint8_t)(version->Build >> 8);
    } else {
        VemDebugTrace("Unrecognized part of the template '%s' [%s]\n", part, suffix);
        return VEM_VPD_TEMPLATE_BAD;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetFlb3LocationData(const char* text, VEM_VPD_TEMPLATE_LOCATION* location) {
    if (text == nullptr || location == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *location = VEM_VPD_TEMPLATE_LOCATION{};
    const char* open = strchr(text, '(');
    if (open == nullptr) {
        VemDebugTrace("Incorrect syntax. Lack of '(' character.\n");
        return VEM_VPD_TEMPLATE_BAD;
    }
    const char* close = strchr(open, ')');
    if (close == nullptr) {
        VemDebugTrace("Incorrect syntax. Lack of ')' character.\n");
        return VEM_VPD_TEMPLATE_BAD;
    }
    // The fields between the parentheses, split at ';'.
    const char* fields[5] = {};
    uint32_t lengths[5] = {};
    uint32_t count = 0;
    const char* p = open + 1;
    while (true) {
        const char* semicolon = (const char*)memchr(p, ';', (size_t)(close - p));
        const char* to = semicolon != nullptr ? semicolon : close;
        if (count < 5) {
            fields[count] = p;
            lengths[count] = (uint32_t)(to - p);
        }
        ++count;
        if (semicolon == nullptr) {
            break;
        }
        p = semicolon + 1;
    }
    if (lengths[0] == 0) {
        VemDebugTrace("Incorrect syntax. Location type is required.\n");
        return VEM_VPD_TEMPLATE_BAD;
    }
    const VemLocationType* row = nullptr;
    for (const VemLocationType& candidate : kVemLocationTypes) {
        if (strlen(candidate.Name) == lengths[0] && memcmp(candidate.Name, fields[0], lengths[0]) == 0) {
            row = &candidate;
        }
    }
    if (row == nullptr) {
        VemDebugTrace("Location type '%.*s' is not known.\n", (int)lengths[0], fields[0]);
        return VEM_VPD_TEMPLATE_NOT_FOUND;
    }
    const uint32_t offsets = count - 1;
    if (offsets == 0 || lengths[1] == 0) {
        VemDebugTrace("Incorrect syntax. At least one offset is always required.\n");
        return VEM_VPD_TEMPLATE_BAD;
    }
    if (offsets > row->Offsets) {
        VemDebugTrace("Incorrect syntax. Too many offset parameters for %s type.\n", row->Name);
        return VEM_VPD_TEMPLATE_BAD;
    }
    for (uint32_t i = 1; i < row->Offsets; ++i) {
        if (offsets <= i || lengths[i + 1] == 0) {
            VemDebugTrace("Incorrect syntax. Lack of offset%u parameter for %s type.\n", (unsigned)(i + 1), row->Name);
            return VEM_VPD_TEMPLATE_BAD;
        }
    }
    location->Type = row->Type;
    for (uint32_t i = 0; i < row->Offsets; ++i) {
        const char* digit = fields[i + 1];
        const char* stop = digit + lengths[i + 1];
        while (digit < stop && *digit == ' ') {
            ++digit;
        }
        if (stop - digit > 2 && digit[0] == '0' && (digit[1] == 'x' || digit[1] == 'X')) {
            digit += 2;
        }
        uint32_t value = 0;
        for (; digit < stop && isxdigit((unsigned char)*digit); ++digit) {
            const char c = *digit;
            value = value << 4 | (uint32_t)(isdigit((unsigned char)c) ? c - '0' : tolower(c) - 'a' + 10);
        }
        location->Offsets[i] = value;
    }
    return VEM_SUCCESS;
}
