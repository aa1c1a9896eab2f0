// Changes to a loaded VPD. Every change lays the whole VPD out again from a list of items (the
// parsed fields with the change applied): resource lengths are counted from the fields they
// hold and the RV checksum is computed over the bytes written before it, so a change never
// leaves a stale length or checksum. A change that does not fit leaves the buffer as it was.
#include <cstring>

#include "kor_os.h"
#include "zor_vpd.h"

namespace {

bool gVpdAlignment = false;

constexpr uint32_t kMaxItems = VPD_MAX_FIELDS + 4;
constexpr uint32_t kMaxKeywordLength = 0xFF;  // a keyword field's length is one byte

// One field to be written: Length bytes, the first DataLength of them from Data, the rest 0.
// The lengths of headers are counted, and the RV field's data computed, while writing.
struct VpdItem {
    uint32_t Type;
    char Keyword[2];
    uint32_t Length;
    const uint8_t* Data;
    uint32_t DataLength;
};

struct VpdWork {
    uint8_t Linear[VPD_MAX_BYTES];  // the current VPD's bytes in order
    uint8_t Image[VPD_MAX_BYTES];   // the new layout
    VpdItem Items[kMaxItems];
    uint32_t Count;
};

bool _ZorVpdIsKeywordType(uint32_t type) {
    return type == VPD_FIELD_READ_ONLY || type == VPD_FIELD_READ_WRITE || type == VPD_FIELD_CHECKSUM;
}

// The parsed fields as items over a copy of the current bytes.
VpdWork* _ZorVpdStartWork(const VPD_BUFFER* buffer) {
    auto* work = static_cast<VpdWork*>(KOR_ALLOCATE(sizeof(VpdWork)));
    if (work == nullptr) {
        return nullptr;
    }
    memset(work, 0, sizeof *work);
    for (uint32_t i = 0; i < VPD_MAX_BYTES; ++i) {
        work->Linear[i] = _ZorVpdByte(buffer, i);
    }
    for (uint32_t i = 0; i < buffer->FieldCount && i < kMaxItems; ++i) {
        const VPD_FIELD_ENTRY& entry = buffer->Fields[i];
        VpdItem& item = work->Items[work->Count++];
        item.Type = entry.Type;
        item.Keyword[0] = entry.Keyword[0];
        item.Keyword[1] = entry.Keyword[1];
        item.Length = entry.Length;
        const bool copied =
            entry.Type == VPD_FIELD_STRING || entry.Type == VPD_FIELD_READ_ONLY || entry.Type == VPD_FIELD_READ_WRITE;
        item.Data = copied && entry.Offset < VPD_MAX_BYTES ? work->Linear + entry.Offset : nullptr;
        item.DataLength = copied ? entry.Length : 0;
    }
    return work;
}

bool _ZorVpdInsert(VpdWork* work, uint32_t at, const VpdItem& item) {
    if (work->Count >= kMaxItems || at > work->Count) {
        return false;
    }
    memmove(&work->Items[at + 1], &work->Items[at], (work->Count - at) * sizeof(VpdItem));
    work->Items[at] = item;
    ++work->Count;
    return true;
}

void _ZorVpdRemove(VpdWork* work, uint32_t at) {
    memmove(&work->Items[at], &work->Items[at + 1], (work->Count - at - 1) * sizeof(VpdItem));
    --work->Count;
}

// Index of the first item of the type (and keyword for keyword fields); Count when none.
uint32_t _ZorVpdFindItem(const VpdWork* work, uint32_t type, const char* keyword) {
    for (uint32_t i = 0; i < work->Count; ++i) {
        const VpdItem& item = work->Items[i];
        if (item.Type != type) {
            continue;
        }
        if (!_ZorVpdIsKeywordType(type) || keyword == nullptr ||
            (item.Keyword[0] == keyword[0] && item.Keyword[1] == keyword[1])) {
            return i;
        }
    }
    return work->Count;
}

// The index just after the last field of the resource whose header stands at `header`.
uint32_t _ZorVpdResourceEnd(const VpdWork* work, uint32_t header) {
    uint32_t at = header + 1;
    while (at < work->Count && _ZorVpdIsKeywordType(work->Items[at].Type)) {
        ++at;
    }
    return at;
}

// The byte count of the fields a header's resource holds.
uint32_t _ZorVpdResourceLength(const VpdWork* work, uint32_t header) {
    uint32_t length = 0;
    for (uint32_t i = header + 1; i < _ZorVpdResourceEnd(work, header); ++i) {
        length += 3 + work->Items[i].Length;
    }
    return length;
}

// Lays the items out into work->Image within `max` bytes: 0 with the used length, 9 when they
// do not fit, 4 for an unknown type or no end tag.
VPD_STATUS _ZorVpdLayOut(VpdWork* work, uint32_t max, uint32_t* used) {
    memset(work->Image, 0, sizeof work->Image);
    uint8_t* image = work->Image;
    uint32_t at = 0;
    for (uint32_t i = 0; i < work->Count; ++i) {
        const VpdItem& item = work->Items[i];
        if (item.Type < VPD_FIELD_STRING || item.Type > VPD_FIELD_END) {
            return VPD_INTERNAL_ERROR;
        }
        if (item.Type == VPD_FIELD_END) {
            if (at + 1 > max) {
                return VPD_NO_SPACE;
            }
            image[at++] = VPD_TAG_END;
            *used = at;
            return VPD_SUCCESS;
        }
        uint32_t length = item.Length;
        if (item.Type == VPD_FIELD_VPDR_HEADER || item.Type == VPD_FIELD_VPDW_HEADER) {
            length = _ZorVpdResourceLength(work, i);
            if (at + 3 > max || length > 0xFFFF) {
                return VPD_NO_SPACE;
            }
            image[at] = item.Type == VPD_FIELD_VPDR_HEADER ? VPD_TAG_VPDR : VPD_TAG_VPDW;
            image[at + 1] = (uint8_t)(length & 0xFF);
            image[at + 2] = (uint8_t)(length >> 8);
            at += 3;
            continue;
        }
        if (at + length + 3 > max || (_ZorVpdIsKeywordType(item.Type) && length > kMaxKeywordLength) ||
            length > 0xFFFF) {
            return VPD_NO_SPACE;
        }
        if (item.Type == VPD_FIELD_STRING) {
            image[at] = VPD_TAG_STRING;
            image[at + 1] = (uint8_t)(length & 0xFF);
            image[at + 2] = (uint8_t)(length >> 8);
            at += 3;
            // The text ends at its first zero byte: what follows is written as 0.
            bool ended = false;
            for (uint32_t b = 0; b < length; ++b) {
                const uint8_t c = (b < item.DataLength && item.Data != nullptr) ? item.Data[b] : 0;
                ended = ended || c == 0;
                image[at++] = ended ? 0 : c;
            }
            continue;
        }
        image[at] = (uint8_t)item.Keyword[0];
        image[at + 1] = (uint8_t)item.Keyword[1];
        image[at + 2] = (uint8_t)length;
        at += 3;
        if (item.Type == VPD_FIELD_CHECKSUM) {
            if (length == 0) {
                return VPD_INTERNAL_ERROR;
            }
            uint8_t sum = 0;
            for (uint32_t b = 0; b < at; ++b) {
                sum = (uint8_t)(sum + image[b]);
            }
            image[at] = (uint8_t)(0 - sum);
            at += length;  // the reserved bytes stay 0
            continue;
        }
        for (uint32_t b = 0; b < length; ++b) {
            image[at++] = (b < item.DataLength && item.Data != nullptr) ? item.Data[b] : 0;
        }
    }
    return VPD_INTERNAL_ERROR;
}

// Lays the items out and, when they fit, makes them the buffer's VPD (dirty, parsed again).
VPD_STATUS _ZorVpdCommit(VPD_BUFFER* buffer, VpdWork* work) {
    uint32_t used = 0;
    const uint32_t max = buffer->MaxSize <= VPD_MAX_BYTES ? buffer->MaxSize : VPD_MAX_BYTES;
    VPD_STATUS status = _ZorVpdLayOut(work, max, &used);
    if (status != VPD_SUCCESS) {
        return status;
    }
    uint16_t saved[VPD_MAX_WORDS];
    memcpy(saved, buffer->Raw, sizeof saved);
    const bool highFirst = buffer->ByteOrder != 0;
    for (uint32_t w = 0; w < VPD_MAX_WORDS; ++w) {
        const uint8_t first = work->Image[2 * w];
        const uint8_t second = work->Image[2 * w + 1];
        buffer->Raw[w] = highFirst ? (uint16_t)(first << 8 | second) : (uint16_t)(second << 8 | first);
    }
    const uint8_t order = buffer->ByteOrder;
    status = _ZorVpdParse(buffer);
    if (status != VPD_SUCCESS || buffer->ByteOrder != order) {
        // The layout cannot read back as written (a bug, not an input): keep the old VPD.
        memcpy(buffer->Raw, saved, sizeof saved);
        buffer->ByteOrder = order;
        _ZorVpdParse(buffer);
        return VPD_INTERNAL_ERROR;
    }
    buffer->Dirty = 1;
    return VPD_SUCCESS;
}

bool _ZorVpdFieldFits(const VPD_FIELD* field) { return field->Length <= VPD_MAX_BYTES; }

VpdItem _ZorVpdItemOf(const VPD_FIELD* field) {
    return {field->Type, {field->Keyword[0], field->Keyword[1]}, field->Length, field->Data, field->Length};
}

bool _ZorVpdIsDataType(uint32_t type) {
    return type == VPD_FIELD_STRING || type == VPD_FIELD_READ_ONLY || type == VPD_FIELD_READ_WRITE;
}

// Creates the missing resource a new keyword field goes into, and commits it.
VPD_STATUS _ZorVpdEnsureResource(VPD_BUFFER* buffer, uint32_t type) {
    VpdWork* work = _ZorVpdStartWork(buffer);
    if (work == nullptr) {
        return VPD_OUT_OF_MEMORY;
    }
    VPD_STATUS status = VPD_SUCCESS;
    const uint32_t header = type == VPD_FIELD_READ_ONLY ? VPD_FIELD_VPDR_HEADER : VPD_FIELD_VPDW_HEADER;
    if (_ZorVpdFindItem(work, header, nullptr) == work->Count) {
        const uint32_t end = _ZorVpdFindItem(work, VPD_FIELD_END, nullptr);
        if (type == VPD_FIELD_READ_ONLY) {
            _ZorVpdTrace("VPDR header doesn't exist: creating it and RV checksum now\n");
            const uint32_t vpdw = _ZorVpdFindItem(work, VPD_FIELD_VPDW_HEADER, nullptr);
            const uint32_t at = vpdw < end ? vpdw : end;
            const VpdItem rv = {VPD_FIELD_CHECKSUM, {'R', 'V'}, 1, nullptr, 0};
            const bool inserted = _ZorVpdInsert(work, at, {VPD_FIELD_VPDR_HEADER, {0, 0}, 0, nullptr, 0}) &&
                                  _ZorVpdInsert(work, at + 1, rv);
            status = inserted ? _ZorVpdCommit(buffer, work) : VPD_NO_SPACE;
        } else {
            _ZorVpdTrace("VPDW header doesn't exist: creating it now\n");
            status = _ZorVpdInsert(work, end, {VPD_FIELD_VPDW_HEADER, {0, 0}, 0, nullptr, 0})
                         ? _ZorVpdCommit(buffer, work)
                         : VPD_NO_SPACE;
        }
    }
    KOR_FREE(work);
    return status;
}

}  // namespace

void SetVPDFieldAlignment(bool align) { gVpdAlignment = align; }
bool GetVPDFieldAlignment() { return gVpdAlignment; }

VPD_STATUS ModifyVPDField(VPD_BUFFER* buffer, const VPD_FIELD* field) {
    if (buffer == nullptr || field == nullptr || !_ZorVpdFieldFits(field) || !_ZorVpdIsDataType(field->Type)) {
        return VPD_INTERNAL_ERROR;
    }
    VpdWork* work = _ZorVpdStartWork(buffer);
    if (work == nullptr) {
        return VPD_OUT_OF_MEMORY;
    }
    VPD_STATUS status = VPD_END;
    const uint32_t at = _ZorVpdFindItem(work, field->Type, field->Keyword);
    if (at < work->Count) {
        work->Items[at] = _ZorVpdItemOf(field);
        status = _ZorVpdCommit(buffer, work);
    }
    KOR_FREE(work);
    return status;
}

VPD_STATUS CreateVPDField(VPD_BUFFER* buffer, const VPD_FIELD* field) {
    if (buffer == nullptr || field == nullptr || !_ZorVpdFieldFits(field) || !_ZorVpdIsDataType(field->Type)) {
        return VPD_INTERNAL_ERROR;
    }
    VPD_FIELD* existing = static_cast<VPD_FIELD*>(KOR_ALLOCATE(sizeof(VPD_FIELD)));
    if (existing == nullptr) {
        return VPD_OUT_OF_MEMORY;
    }
    const VPD_STATUS found = FindVPDField(buffer, field->Type, field->Keyword, existing);
    KOR_FREE(existing);
    if (found != VPD_END) {
        return found == VPD_SUCCESS ? VPD_FIELD_EXISTS : found;
    }
    if (field->Type != VPD_FIELD_STRING) {
        const VPD_STATUS created = _ZorVpdEnsureResource(buffer, field->Type);
        if (created != VPD_SUCCESS) {
            return created;
        }
    }
    VpdWork* work = _ZorVpdStartWork(buffer);
    if (work == nullptr) {
        return VPD_OUT_OF_MEMORY;
    }
    uint32_t at = 0;  // the identifier string comes first
    if (field->Type != VPD_FIELD_STRING) {
        const uint32_t header = _ZorVpdFindItem(
            work, field->Type == VPD_FIELD_READ_ONLY ? VPD_FIELD_VPDR_HEADER : VPD_FIELD_VPDW_HEADER, nullptr);
        at = _ZorVpdResourceEnd(work, header);
        if (field->Type == VPD_FIELD_READ_ONLY) {
            // Read-only fields go right before the RV field of VPD-R.
            for (uint32_t i = header + 1; i < at; ++i) {
                if (work->Items[i].Type == VPD_FIELD_CHECKSUM) {
                    at = i;
                    break;
                }
            }
        }
    }
    const VPD_STATUS status =
        _ZorVpdInsert(work, at, _ZorVpdItemOf(field)) ? _ZorVpdCommit(buffer, work) : VPD_NO_SPACE;
    KOR_FREE(work);
    return status;
}

VPD_STATUS DeleteVPDField(VPD_BUFFER* buffer, const VPD_FIELD* field) {
    if (buffer == nullptr || field == nullptr || !_ZorVpdIsDataType(field->Type)) {
        return VPD_INTERNAL_ERROR;
    }
    VpdWork* work = _ZorVpdStartWork(buffer);
    if (work == nullptr) {
        return VPD_OUT_OF_MEMORY;
    }
    VPD_STATUS status = VPD_END;
    const uint32_t at = _ZorVpdFindItem(work, field->Type, field->Keyword);
    if (at < work->Count) {
        _ZorVpdRemove(work, at);
        status = _ZorVpdCommit(buffer, work);
    }
    KOR_FREE(work);
    return status;
}

VPD_STATUS _ZorVpdAlign(VPD_BUFFER* buffer) {
    if (!gVpdAlignment) {
        return VPD_SUCCESS;
    }
    VpdWork* work = _ZorVpdStartWork(buffer);
    if (work == nullptr) {
        return VPD_OUT_OF_MEMORY;
    }
    bool changed = false;
    const uint32_t text = _ZorVpdFindItem(work, VPD_FIELD_STRING, nullptr);
    if (text < work->Count) {
        VpdItem& item = work->Items[text];
        const uint32_t padded = item.Length + (5 - item.Length % 4) % 4;  // the next value that is 1 mod 4
        changed = changed || padded != item.Length;
        item.Length = padded;
    }
    const uint32_t vpdr = _ZorVpdFindItem(work, VPD_FIELD_VPDR_HEADER, nullptr);
    if (vpdr < work->Count) {
        const uint32_t end = _ZorVpdResourceEnd(work, vpdr);
        const uint32_t add = (5 - _ZorVpdResourceLength(work, vpdr) % 4) % 4;
        for (uint32_t i = vpdr + 1; i < end && add != 0; ++i) {
            VpdItem& rv = work->Items[i];
            if (rv.Type == VPD_FIELD_CHECKSUM && rv.Length + add <= kMaxKeywordLength) {
                rv.Length += add;  // more reserved bytes after the checksum
                changed = true;
                break;
            }
        }
    }
    const uint32_t vpdw = _ZorVpdFindItem(work, VPD_FIELD_VPDW_HEADER, nullptr);
    if (vpdw < work->Count) {
        const uint32_t end = _ZorVpdResourceEnd(work, vpdw);
        const uint32_t length = _ZorVpdResourceLength(work, vpdw);
        // Only a last field that is a read-write keyword field takes the extra byte.
        if (length != 0 && length % 2 == 0 && end > vpdw + 1) {
            VpdItem& last = work->Items[end - 1];
            if (last.Type == VPD_FIELD_READ_WRITE && last.Length < kMaxKeywordLength) {
                ++last.Length;
                changed = true;
            }
        }
    }
    const VPD_STATUS status = changed ? _ZorVpdCommit(buffer, work) : VPD_SUCCESS;
    KOR_FREE(work);
    return status;
}

VPD_STATUS SaveVPDToArray(VPD_BUFFER* buffer, uint16_t* words, uint32_t* count) {
    if (buffer == nullptr || words == nullptr || count == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    const VPD_STATUS aligned = _ZorVpdAlign(buffer);
    if (aligned != VPD_SUCCESS) {
        return aligned;
    }
    const uint32_t needed = (buffer->UsedLength + 1u) / 2u;
    if (*count < needed) {
        return VPD_NO_SPACE;
    }
    memcpy(words, buffer->Raw, needed * sizeof(uint16_t));
    *count = needed;
    return VPD_SUCCESS;
}

VPD_STATUS _ZorVpdBuildMinimal(VPD_BUFFER* buffer, uint32_t size, bool withVpdw) {
    if (size < VPD_MIN_CREATE_BYTES) {
        return VPD_NO_SPACE;
    }
    buffer->MaxSize = (uint16_t)(size < VPD_MAX_BYTES ? size : VPD_MAX_BYTES);
    uint8_t bytes[VPD_MIN_CREATE_BYTES] = {VPD_TAG_STRING, 0, 0, VPD_TAG_VPDR, 4, 0, 'R', 'V', 1, 0};
    uint8_t sum = 0;
    for (uint32_t i = 0; i < 9; ++i) {
        sum = (uint8_t)(sum + bytes[i]);
    }
    bytes[9] = (uint8_t)(0 - sum);
    uint32_t at = 10;
    if (withVpdw) {
        bytes[at++] = VPD_TAG_VPDW;
        bytes[at++] = 0;
        bytes[at++] = 0;
    }
    bytes[at] = VPD_TAG_END;
    memset(buffer->Raw, 0, sizeof buffer->Raw);
    for (uint32_t i = 0; i < VPD_MIN_CREATE_BYTES; ++i) {
        buffer->Raw[i / 2] |= (uint16_t)(bytes[i] << (8 * (i % 2)));
    }
    buffer->Dirty = 1;
    return _ZorVpdParse(buffer);
}

VPD_STATUS CreateVPDInBuffer(uint32_t size, VPD_BUFFER* buffer) {
    if (buffer == nullptr) {
        return VPD_INTERNAL_ERROR;
    }
    if (size < VPD_MIN_CREATE_BYTES) {
        return VPD_NO_SPACE;
    }
    _ZorVpdClear(buffer);
    buffer->NotFromDevice = 1;
    return _ZorVpdBuildMinimal(buffer, size, true);
}
