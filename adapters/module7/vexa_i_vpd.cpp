// The VPD engine of the 100-gigabit module: the PCI VPD resource structure kept in PFA TLV
// 0x2F, parsed into entries, changed by rebuilding the image entry by entry (section lengths
// and the RV checksum recomputed), re-aligned and written back word by word.
#include <cstring>

#include "kor_ops_logic.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"
#include "vexa_i_vpd.h"

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;
constexpr uint8_t kTagIdentifier = 0x82;
constexpr uint8_t kTagReadOnly = 0x90;
constexpr uint8_t kTagReadWrite = 0x91;
constexpr uint8_t kTagEnd = 0x78;
constexpr uint32_t kWriteTries = 10;
constexpr uint32_t kWriteRetryDelayUs = 500;
constexpr uint32_t kMinimumVpdSize = 14;

bool g_alignFields = true;

bool _KorVexaIsTag(uint8_t b) { return b == kTagEnd || b == kTagIdentifier || b == kTagReadOnly || b == kTagReadWrite; }

bool _KorVexaKeywordAccepted(char a, char b, bool readOnly) {
    static const char* const kKnown[] = {"PN", "EC", "FG", "LC", "MN", "PG", "SN", "CP", "RW"};
    for (const char* k : kKnown) {
        if (a == k[0] && b == k[1]) {
            return true;
        }
    }
    if (a == 'R' && b == 'V') {
        return readOnly;
    }
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    return (a == 'V' || a == 'Y' || a == 'Z') && alnum;
}

// One entry of an image under rebuild, with its own copy of the value.
struct Item {
    uint32_t Kind;
    char Keyword[2];
    uint16_t Length;
    uint8_t Value[KOR_VEXA_VPD_BYTES];
};
struct ItemList {
    Item Items[KOR_VEXA_VPD_MAX_ENTRIES + 4];
    uint32_t Count;
};

void _KorVexaDump(const KOR_VEXA_VPD* vpd) {
    KorDebugPrint(kError, "\n");
    KorDebugPrint(kError, "   Raw VPD view\n");
    KorDebugPrint(kError, "   ------------\n");
    const uint32_t used = vpd->UsedLength != 0 ? vpd->UsedLength : vpd->MaxSize;
    for (uint32_t at = 0; at < used && at < KOR_VEXA_VPD_BYTES; at += 16) {
        char text[17] = {};
        for (uint32_t i = 0; i < 16; ++i) {
            const uint8_t c = vpd->Bytes[at + i];
            text[i] = (c >= 0x20 && c < 0x7F) ? (char)c : '.';
        }
        const uint16_t* w = &vpd->Raw[at / 2];
        KorDebugPrint(kError, "   %02X: %04X %04X %04X %04X %04X %04X %04X %04X  %s\n", at / 2, w[0], w[1], w[2], w[3],
                      w[4], w[5], w[6], w[7], text);
    }
}

uint32_t _KorVexaAddEntry(KOR_VEXA_VPD* vpd, uint32_t kind, const uint8_t* key, uint16_t length, uint16_t offset) {
    if (vpd->EntryCount >= KOR_VEXA_VPD_MAX_ENTRIES) {
        return KOR_VPD_DECODING;
    }
    KOR_VEXA_VPD_ENTRY& e = vpd->Entries[vpd->EntryCount++];
    e.Kind = kind;
    e.Keyword[0] = key != nullptr ? (char)key[0] : 0;
    e.Keyword[1] = key != nullptr ? (char)key[1] : 0;
    e.Length = length;
    e.Offset = offset;
    return KOR_VPD_OK;
}

// Walks the byte image into entries.
uint32_t _KorVexaWalk(KOR_VEXA_VPD* vpd) {
    const uint8_t* b = vpd->Bytes;
    const uint32_t max = vpd->MaxSize;
    uint32_t at = 0;
    vpd->EntryCount = 0;
    vpd->UsedLength = 0;
    if (max == 0) {
        KorDebugPrint(kError, "Error: reached VPD end without seeing SMALL_RESOURCE_END\n");
        return KOR_VPD_DECODING;
    }
    while (at < max) {
        const uint8_t tag = b[at];
        if (tag == kTagEnd) {
            _KorVexaAddEntry(vpd, KOR_VPD_END_TAG, nullptr, 0, (uint16_t)at);
            vpd->UsedLength = (uint16_t)(at + 1);
            KorDebugPrint(kTrace, "Dissected END at Offset %d\n", (int)at);
            return KOR_VPD_OK;
        }
        if (tag != kTagIdentifier && tag != kTagReadOnly && tag != kTagReadWrite) {
            KorDebugPrint(kError, "In _KorVexaDissectField, Byteoffset %d, Tag is %d\n", (int)at, tag);
            return KOR_VPD_DECODING;
        }
        if (at + 3 > max) {
            KorDebugPrint(kError, tag == kTagIdentifier ? "Error: _KorVexaDissectString: Size\n" : "Error: Size\n");
            return KOR_VPD_DECODING;
        }
        const uint16_t length = (uint16_t)(b[at + 1] | b[at + 2] << 8);
        if (at + 3 + length > max) {
            KorDebugPrint(kError, "Error: _KorVexaDissectString: Size (1)\n");
            return KOR_VPD_DECODING;
        }
        if (tag == kTagIdentifier) {
            if (_KorVexaAddEntry(vpd, KOR_VPD_IDENTIFIER, nullptr, length, (uint16_t)(at + 3)) != KOR_VPD_OK) {
                return KOR_VPD_DECODING;
            }
            KorDebugPrint(kTrace, "Dissected String at Offset %d\n", (int)at);
            at += 3u + length;
            continue;
        }
        const bool readOnly = tag == kTagReadOnly;
        KorDebugPrint(kTrace, "Found %s Hive at Offset %d\n", readOnly ? "VPDR" : "VPDW", (int)at);
        if (_KorVexaAddEntry(vpd, readOnly ? KOR_VPD_READ_ONLY_SECTION : KOR_VPD_READ_WRITE_SECTION, nullptr, length,
                             (uint16_t)(at + 3)) != KOR_VPD_OK) {
            return KOR_VPD_DECODING;
        }
        const uint32_t end = at + 3 + length;
        at += 3;
        while (at < end) {
            if (at + 3 > end) {
                KorDebugPrint(kError, "Error: _KorVexaDissectKey:Size\n");
                return KOR_VPD_DECODING;
            }
            const uint8_t* key = &b[at];
            const uint8_t fieldLength = b[at + 2];
            if (at + 3 + fieldLength > end) {
                KorDebugPrint(kError, "Error: _KorVexaDissectString: Size (1)\n");
                return KOR_VPD_DECODING;
            }
            if (!_KorVexaKeywordAccepted((char)key[0], (char)key[1], true)) {
                KorDebugPrint(kError, "Error: DissectVPDKey: Unknown '%c%c' at Offset %d\n", key[0], key[1], (int)at);
                return KOR_VPD_DECODING;
            }
            uint32_t kind = readOnly ? KOR_VPD_READ_ONLY_FIELD : KOR_VPD_READ_WRITE_FIELD;
            if (key[0] == 'R' && key[1] == 'V') {
                if (!readOnly) {
                    KorDebugPrint(kError, "Checksum encountered in VPDW!\n");
                    return KOR_VPD_DECODING;
                }
                kind = KOR_VPD_CHECKSUM;
                vpd->Checksum = fieldLength != 0 ? b[at + 3] : 0;
                KorDebugPrint(kTrace, "Checksum decoded as %02X\n", vpd->Checksum);
            }
            if (_KorVexaAddEntry(vpd, kind, key, fieldLength, (uint16_t)(at + 3)) != KOR_VPD_OK) {
                return KOR_VPD_DECODING;
            }
            KorDebugPrint(kTrace, "Dissected %s Key at Offset %d: %c%c Len=%d\n", readOnly ? "VPDR" : "VPDW", (int)at,
                          key[0], key[1], fieldLength);
            at += 3u + fieldLength;
        }
        if (at != end) {
            KorDebugPrint(kError, "Byteoffset does not match HiveEnd (%d %d)\n", (int)at, (int)end);
            return KOR_VPD_DECODING;
        }
    }
    KorDebugPrint(kError, "Error: reached VPD end without seeing SMALL_RESOURCE_END\n");
    return KOR_VPD_DECODING;
}

// Parses the record's raw words: blank test, byte order, walk.
uint32_t _KorVexaParse(KOR_VEXA_VPD* vpd) {
    const uint16_t first = vpd->Raw[0];
    if (first == vpd->Raw[1] && (first & 0xF) == (first >> 12) && (first & 0xF) == ((first >> 4) & 0xF) &&
        (first & 0xF) == ((first >> 8) & 0xF)) {
        return KOR_VPD_BLANK;
    }
    const uint8_t low = (uint8_t)first;
    const uint8_t high = (uint8_t)(first >> 8);
    vpd->ByteSwapped = (uint8_t)(!_KorVexaIsTag(low) && first >= 0x7800 && first <= 0x91FF && _KorVexaIsTag(high));
    for (uint32_t i = 0; i < KOR_VEXA_VPD_WORDS; ++i) {
        const uint16_t w = vpd->Raw[i];
        vpd->Bytes[2 * i] = vpd->ByteSwapped ? (uint8_t)(w >> 8) : (uint8_t)w;
        vpd->Bytes[2 * i + 1] = vpd->ByteSwapped ? (uint8_t)w : (uint8_t)(w >> 8);
    }
    const uint32_t result = _KorVexaWalk(vpd);
    if (result != KOR_VPD_OK) {
        _KorVexaDump(vpd);
    }
    return result;
}

void _KorVexaToItems(const KOR_VEXA_VPD* vpd, ItemList* list) {
    list->Count = 0;
    for (uint32_t i = 0; i < vpd->EntryCount; ++i) {
        const KOR_VEXA_VPD_ENTRY& e = vpd->Entries[i];
        Item& item = list->Items[list->Count++];
        item.Kind = e.Kind;
        item.Keyword[0] = e.Keyword[0];
        item.Keyword[1] = e.Keyword[1];
        item.Length = e.Length;
        const bool hasValue = e.Kind == KOR_VPD_IDENTIFIER || e.Kind == KOR_VPD_READ_ONLY_FIELD ||
                              e.Kind == KOR_VPD_READ_WRITE_FIELD || e.Kind == KOR_VPD_CHECKSUM;
        memset(item.Value, 0, sizeof(item.Value));
        if (hasValue && e.Length != 0) {
            memcpy(item.Value, &vpd->Bytes[e.Offset], e.Length);
        }
    }
}

bool _KorVexaInsertItem(ItemList* list, uint32_t at, const Item& item) {
    if (list->Count >= KOR_VEXA_VPD_MAX_ENTRIES) {
        return false;
    }
    memmove(&list->Items[at + 1], &list->Items[at], (list->Count - at) * sizeof(Item));
    list->Items[at] = item;
    ++list->Count;
    return true;
}

Item _KorVexaMakeItem(uint32_t kind, const char* key, uint16_t length) {
    Item item = {};
    item.Kind = kind;
    if (key != nullptr) {
        item.Keyword[0] = key[0];
        item.Keyword[1] = key[1];
    }
    item.Length = length;
    return item;
}

// Section lengths follow the fields they hold.
void _KorVexaRecomputeSections(ItemList* list) {
    for (uint32_t i = 0; i < list->Count; ++i) {
        Item& section = list->Items[i];
        if (section.Kind != KOR_VPD_READ_ONLY_SECTION && section.Kind != KOR_VPD_READ_WRITE_SECTION) {
            continue;
        }
        uint32_t length = 0;
        for (uint32_t j = i + 1; j < list->Count; ++j) {
            const uint32_t k = list->Items[j].Kind;
            if (k != KOR_VPD_READ_ONLY_FIELD && k != KOR_VPD_READ_WRITE_FIELD && k != KOR_VPD_CHECKSUM) {
                break;
            }
            length += 3u + list->Items[j].Length;
        }
        section.Length = (uint16_t)length;
    }
}

void _KorVexaAlignItems(ItemList* list) {
    _KorVexaRecomputeSections(list);
    for (uint32_t i = 0; i < list->Count; ++i) {
        Item& item = list->Items[i];
        if (item.Kind == KOR_VPD_IDENTIFIER && item.Length % 4 != 1) {
            item.Length = (uint16_t)(item.Length + (5 - item.Length % 4) % 4);
        } else if (item.Kind == KOR_VPD_READ_ONLY_SECTION && item.Length % 4 != 1) {
            const uint16_t grow = (uint16_t)((5 - item.Length % 4) % 4);
            for (uint32_t j = i + 1; j < list->Count; ++j) {
                if (list->Items[j].Kind == KOR_VPD_CHECKSUM) {
                    list->Items[j].Length = (uint16_t)(list->Items[j].Length + grow);
                    break;
                }
            }
        } else if (item.Kind == KOR_VPD_READ_WRITE_SECTION && item.Length != 0 && item.Length % 2 == 0) {
            for (uint32_t j = i + 1; j + 1 < list->Count; ++j) {
                if (list->Items[j].Kind == KOR_VPD_READ_WRITE_FIELD && list->Items[j + 1].Kind == KOR_VPD_END_TAG) {
                    list->Items[j].Length = (uint16_t)(list->Items[j].Length + 1);
                    break;
                }
            }
        }
    }
    _KorVexaRecomputeSections(list);
}

// Writes the entries into the record's image (low byte first) and parses it again.
uint32_t _KorVexaSerialize(KOR_VEXA_VPD* vpd, ItemList* list) {
    _KorVexaRecomputeSections(list);
    uint8_t out[KOR_VEXA_VPD_BYTES] = {};
    uint32_t at = 0;
    const uint32_t max = vpd->MaxSize;
    for (uint32_t i = 0; i < list->Count; ++i) {
        const Item& item = list->Items[i];
        const uint32_t need = item.Kind == KOR_VPD_END_TAG ? 1u
                                                           : 3u + (item.Kind == KOR_VPD_READ_ONLY_SECTION ||
                                                                           item.Kind == KOR_VPD_READ_WRITE_SECTION
                                                                       ? 0u
                                                                       : item.Length);
        if (at + need > max) {
            return KOR_VPD_NO_SPACE;
        }
        switch (item.Kind) {
        case KOR_VPD_IDENTIFIER: {
            out[at] = kTagIdentifier;
            out[at + 1] = (uint8_t)item.Length;
            out[at + 2] = (uint8_t)(item.Length >> 8);
            const size_t text = strnlen(reinterpret_cast<const char*>(item.Value), item.Length);
            memcpy(&out[at + 3], item.Value, text);
            break;
        }
        case KOR_VPD_READ_ONLY_SECTION:
        case KOR_VPD_READ_WRITE_SECTION:
            out[at] = item.Kind == KOR_VPD_READ_ONLY_SECTION ? kTagReadOnly : kTagReadWrite;
            out[at + 1] = (uint8_t)item.Length;
            out[at + 2] = (uint8_t)(item.Length >> 8);
            break;
        case KOR_VPD_READ_ONLY_FIELD:
        case KOR_VPD_READ_WRITE_FIELD:
            out[at] = (uint8_t)item.Keyword[0];
            out[at + 1] = (uint8_t)item.Keyword[1];
            out[at + 2] = (uint8_t)item.Length;
            memcpy(&out[at + 3], item.Value, item.Length);
            break;
        case KOR_VPD_CHECKSUM: {
            out[at] = 'R';
            out[at + 1] = 'V';
            out[at + 2] = (uint8_t)item.Length;
            uint8_t sum = 0;
            for (uint32_t k = 0; k < at + 3; ++k) {
                sum = (uint8_t)(sum + out[k]);
            }
            if (item.Length != 0) {
                out[at + 3] = (uint8_t)(0x100 - sum);
            }
            vpd->Checksum = (uint8_t)(0x100 - sum);
            break;
        }
        case KOR_VPD_END_TAG: out[at] = kTagEnd; break;
        default: return KOR_VPD_INTERNAL;
        }
        at += need;
    }
    for (uint32_t i = 0; i < KOR_VEXA_VPD_WORDS; ++i) {
        vpd->Raw[i] = (uint16_t)(out[2 * i] | out[2 * i + 1] << 8);
    }
    vpd->Modified = 1;
    return _KorVexaParse(vpd);
}

int32_t _KorVexaFindEntry(const KOR_VEXA_VPD* vpd, uint32_t kind, const char* keyword) {
    for (uint32_t i = 0; i < vpd->EntryCount; ++i) {
        const KOR_VEXA_VPD_ENTRY& e = vpd->Entries[i];
        if (e.Kind == kind && (keyword == nullptr || (e.Keyword[0] == keyword[0] && e.Keyword[1] == keyword[1]))) {
            return (int32_t)i;
        }
    }
    return -1;
}

void _KorVexaFillField(const KOR_VEXA_VPD* vpd, const KOR_VEXA_VPD_ENTRY& e, KOR_VEXA_VPD_FIELD* field) {
    field->Kind = e.Kind;
    field->Keyword[0] = e.Keyword[0];
    field->Keyword[1] = e.Keyword[1];
    field->Length = e.Length;
    memcpy(field->Value, &vpd->Bytes[e.Offset], e.Length);
    field->Value[e.Length] = 0;
}

KOR_STATUS _KorVexaWriteWordWithRetries(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t word) {
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t attempt = 0; attempt < kWriteTries; ++attempt) {
        status = KorWriteEeprom16(handle, offset, word);
        if (status == KOR_SUCCESS) {
            return status;
        }
        KorDebugPrint(kError, "Write Error %08X at %04X: retrying\n", status, offset);
        KorDelayMicroseconds(kWriteRetryDelayUs);
    }
    return status;
}

// Writes `count` words from the VPD offset on (`words`, or erased words when none) and then
// the shadow-RAM checksum.
uint32_t _KorVexaWriteVpdWords(KOR_ADAPTER_HANDLE handle, uint16_t at, const uint16_t* words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (_KorVexaWriteWordWithRetries(handle, at + i, words != nullptr ? words[i] : 0xFFFF) != KOR_SUCCESS) {
            KorDebugPrint(kError, "Write failed at VPD Offset %d\n", (int)i);
            return KOR_VPD_EEPROM_WRITE;
        }
    }
    return KorUpdateEepromChecksum(handle) == KOR_SUCCESS ? KOR_VPD_OK : KOR_VPD_EEPROM_WRITE;
}

ItemList* _KorVexaAllocateItems() { return static_cast<ItemList*>(KOR_ALLOCATE(sizeof(ItemList))); }

// The smallest VPD: an empty identifier, a read-only section holding only RV, the read-write
// section when asked, the end tag.
uint32_t _KorVexaSerializeMinimal(KOR_VEXA_VPD* vpd, bool readWrite) {
    ItemList* list = _KorVexaAllocateItems();
    if (list == nullptr) {
        return KOR_VPD_NO_MEMORY;
    }
    list->Count = 0;
    list->Items[list->Count++] = _KorVexaMakeItem(KOR_VPD_IDENTIFIER, nullptr, 0);
    list->Items[list->Count++] = _KorVexaMakeItem(KOR_VPD_READ_ONLY_SECTION, nullptr, 4);
    list->Items[list->Count++] = _KorVexaMakeItem(KOR_VPD_CHECKSUM, "RV", 1);
    if (readWrite) {
        list->Items[list->Count++] = _KorVexaMakeItem(KOR_VPD_READ_WRITE_SECTION, nullptr, 0);
    }
    list->Items[list->Count++] = _KorVexaMakeItem(KOR_VPD_END_TAG, nullptr, 0);
    const uint32_t result = _KorVexaSerialize(vpd, list);
    KOR_FREE(list);
    return result;
}

}  // namespace

// ---- Loading ----------------------------------------------------------------------------------

uint32_t _KorVexaLoadVpd(KOR_ADAPTER_HANDLE handle, KOR_VEXA_VPD* vpd) {
    return _KorVexaLoadVpdFromPointer(handle, KOR_VEXA_VPD_POINTER_WORD, vpd);
}

uint32_t _KorVexaLoadVpdFromPointer(KOR_ADAPTER_HANDLE handle, uint16_t pointer, KOR_VEXA_VPD* vpd) {
    if (vpd == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    memset(vpd, 0, sizeof(*vpd));
    vpd->MaxSize = KOR_VEXA_VPD_BYTES;
    vpd->PointerOffset = pointer;
    vpd->Handle = handle;
    KorDebugPrint(kTrace, "Loading VPD from pointer at Offset %04X\n", pointer);
    uint32_t offset = 0;
    if (_KorVexaFindPfaSubmoduleOffset(handle, KOR_VEXA_TLV_VPD, nullptr, 0, &offset) != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to get TLV offset.\n");
        return KOR_VPD_NOT_FOUND;
    }
    KorDebugPrint(kTrace, "VPD TLV Offset is at %04X\n", offset);
    if (offset == 0 || offset >= 0xFFFF) {
        return KOR_VPD_NOT_FOUND;
    }
    vpd->VpdOffset = (uint16_t)offset;
    uint16_t length = 0;
    if (KorReadEeprom16(handle, offset - 1, &length) != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to read TLV size.\n");
        return KOR_VPD_INTERNAL;
    }
    vpd->TlvWords = length;
    const uint32_t words = (uint32_t)length + 1 < KOR_VEXA_VPD_WORDS ? (uint32_t)length + 1 : KOR_VEXA_VPD_WORDS;
    for (uint32_t i = 0; i < words; ++i) {
        const KOR_STATUS status = KorReadEeprom16(handle, offset + i, &vpd->Raw[i]);
        if (status != KOR_SUCCESS) {
            // A VPD with a hole in it is no VPD: parsing and saving what was read would write the
            // gap back as zeros.
            KorDebugPrint(kError, "Could not read EEPROM at %04X, Code %08X\n", offset + i, status);
            KorDebugPrint(kError, "KorReadEeprom16 returned %08X\n", status);
            return KOR_VPD_EEPROM_READ;
        }
        KorDebugPrint(kTrace, "VPD[%04X] = %04X\n", offset + i, vpd->Raw[i]);
    }
    return _KorVexaParse(vpd);
}

uint32_t _KorVexaLoadVpdFromBuffer(const uint16_t* words, uint32_t count, KOR_VEXA_VPD* vpd) {
    if (vpd == nullptr || words == nullptr || count == 0 || count > KOR_VEXA_VPD_WORDS) {
        return KOR_VPD_INTERNAL;
    }
    memset(vpd, 0, sizeof(*vpd));
    vpd->MaxSize = KOR_VEXA_VPD_BYTES;
    vpd->NotFromDevice = 1;
    memcpy(vpd->Raw, words, 2u * count);
    return _KorVexaParse(vpd);
}

uint32_t _KorVexaLoadVpdFromFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, KOR_VEXA_VPD* vpd) {
    if (vpd == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    memset(vpd, 0, sizeof(*vpd));
    vpd->MaxSize = KOR_VEXA_VPD_BYTES;
    vpd->Handle = handle;
    vpd->NotFromDevice = 1;
    KorDebugPrint(kTrace, "Loading VPD from flash at Offset %04X\n", offset);
    // A caller that holds the NVM already keeps it; a firmware without the ownership command
    // is read without it.
    bool took = false;
    if (context->FlashOwnershipHeld == 0) {
        const KOR_STATUS status = KorAcquireFlashOwnership(handle, 0);
        if (status == KOR_SUCCESS) {
            took = true;
        } else if (status != KOR_NOT_IMPLEMENTED) {
            KorDebugPrint(kError, "Could not acquire FLASH ownership, Code %08X\n", status);
            return KOR_VPD_EEPROM_READ;
        }
    }
    // The flash keeps each pair of words with its four bytes reversed: bytes 4k+3, 4k+2 are
    // word 2k (low, high), bytes 4k+1, 4k word 2k+1.
    uint32_t result = KOR_VPD_OK;
    for (uint32_t at = 0; at < KOR_VEXA_VPD_BYTES && result == KOR_VPD_OK; at += 4) {
        uint8_t b[4] = {};
        for (uint32_t k = 0; k < 4; ++k) {
            const KOR_STATUS status = KorReadFlash8(handle, offset + at + k, &b[k]);
            if (status != KOR_SUCCESS) {
                // A VPD with a hole in it is no VPD: nothing of a partial read is parsed.
                KorDebugPrint(kError, "Could not read FLASH at %X, Code %08X\n", offset + at + k, status);
                KorDebugPrint(kError, "KorReadFlash8 returned %08X\n", status);
                result = KOR_VPD_EEPROM_READ;
                break;
            }
        }
        vpd->Raw[at / 2] = (uint16_t)(b[3] | b[2] << 8);
        vpd->Raw[at / 2 + 1] = (uint16_t)(b[1] | b[0] << 8);
    }
    if (took) {
        KorReleaseFlashOwnership(handle);
    }
    if (result != KOR_VPD_OK) {
        memset(vpd->Raw, 0, sizeof(vpd->Raw));
        return result;
    }
    return _KorVexaParse(vpd);
}

uint32_t _KorVexaCreateVpd(KOR_ADAPTER_HANDLE handle, uint16_t pointer, uint16_t newOffset, uint32_t size,
                           KOR_VEXA_VPD* vpd) {
    if (vpd == nullptr || handle == nullptr || pointer == 0) {
        return KOR_VPD_INTERNAL;
    }
    if (size < kMinimumVpdSize) {
        return KOR_VPD_NO_SPACE;
    }
    const uint32_t bytes = size < KOR_VEXA_VPD_BYTES ? size : KOR_VEXA_VPD_BYTES;
    const uint32_t words = (bytes + 1) / 2;
    uint16_t current = 0;
    KOR_STATUS status = KorReadEeprom16(handle, pointer, &current);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Could not read EEPROM at %04X, Code %08X\n", pointer, status);
        return KOR_VPD_EEPROM_READ;
    }
    const bool pointerEmpty = current == 0 || current == 0xFFFF;
    uint16_t offset = current;
    if (newOffset != 0) {
        if (!pointerEmpty) {
            return KOR_VPD_POINTER_EXISTS;
        }
        for (uint32_t i = 0; i < words; ++i) {
            uint16_t word = 0;
            if ((status = KorReadEeprom16(handle, newOffset + i, &word)) != KOR_SUCCESS) {
                KorDebugPrint(kError, "Could not read EEPROM at %04X, Code %08X\n", newOffset + i, status);
                return KOR_VPD_EEPROM_READ;
            }
            if (word != 0xFFFF) {
                return KOR_VPD_REGION_NOT_EMPTY;
            }
        }
        offset = newOffset;
    } else if (pointerEmpty) {
        return KOR_VPD_NOT_FOUND;
    }
    memset(vpd, 0, sizeof(*vpd));
    vpd->MaxSize = (uint16_t)bytes;
    vpd->PointerOffset = pointer;
    vpd->VpdOffset = offset;
    vpd->TlvWords = (uint16_t)words;  // the region the caller gave: a save stays inside it
    vpd->Handle = handle;
    return _KorVexaSerializeMinimal(vpd, false);
}

uint32_t _KorVexaCreateEmptyVpd(uint32_t size, KOR_VEXA_VPD* vpd) {
    if (vpd == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    if (size < kMinimumVpdSize) {
        return KOR_VPD_NO_SPACE;
    }
    memset(vpd, 0, sizeof(*vpd));
    vpd->MaxSize = (uint16_t)(size < KOR_VEXA_VPD_BYTES ? size : KOR_VEXA_VPD_BYTES);
    vpd->NotFromDevice = 1;
    return _KorVexaSerializeMinimal(vpd, true);
}

// ---- Fields -----------------------------------------------------------------------------------

uint32_t _KorVexaFindVpdField(KOR_VEXA_VPD* vpd, uint32_t kind, const char* keyword, KOR_VEXA_VPD_FIELD* field) {
    if (vpd == nullptr || keyword == nullptr || field == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    const int32_t index = _KorVexaFindEntry(vpd, kind, keyword);
    if (index < 0) {
        return KOR_VPD_END;
    }
    _KorVexaFillField(vpd, vpd->Entries[index], field);
    return KOR_VPD_OK;
}

uint32_t _KorVexaGetFirstVpdField(KOR_VEXA_VPD* vpd, KOR_VEXA_VPD_FIELD* field) {
    if (vpd == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    vpd->Cursor = 0;
    return _KorVexaGetNextVpdField(vpd, field);
}

uint32_t _KorVexaGetNextVpdField(KOR_VEXA_VPD* vpd, KOR_VEXA_VPD_FIELD* field) {
    if (vpd == nullptr || field == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    while (vpd->Cursor < vpd->EntryCount) {
        const KOR_VEXA_VPD_ENTRY& e = vpd->Entries[vpd->Cursor++];
        if (e.Kind == KOR_VPD_IDENTIFIER || e.Kind == KOR_VPD_READ_ONLY_FIELD || e.Kind == KOR_VPD_READ_WRITE_FIELD) {
            _KorVexaFillField(vpd, e, field);
            return KOR_VPD_OK;
        }
    }
    return KOR_VPD_END;
}

uint32_t _KorVexaModifyVpdField(KOR_VEXA_VPD* vpd, const KOR_VEXA_VPD_FIELD* field) {
    if (vpd == nullptr || field == nullptr || field->Length > KOR_VEXA_VPD_BYTES) {
        return KOR_VPD_INTERNAL;
    }
    const int32_t index =
        _KorVexaFindEntry(vpd, field->Kind, field->Kind == KOR_VPD_IDENTIFIER ? nullptr : field->Keyword);
    if (index < 0) {
        return KOR_VPD_END;
    }
    if ((field->Kind == KOR_VPD_READ_ONLY_FIELD || field->Kind == KOR_VPD_READ_WRITE_FIELD) && field->Length > 0xFF) {
        return KOR_VPD_NO_SPACE;
    }
    ItemList* list = _KorVexaAllocateItems();
    if (list == nullptr) {
        return KOR_VPD_NO_MEMORY;
    }
    _KorVexaToItems(vpd, list);
    Item& item = list->Items[index];
    item.Length = field->Length;
    memset(item.Value, 0, sizeof(item.Value));
    memcpy(item.Value, field->Value, field->Length);
    const uint32_t result = _KorVexaSerialize(vpd, list);
    KOR_FREE(list);
    return result;
}

uint32_t _KorVexaCreateVpdField(KOR_VEXA_VPD* vpd, const KOR_VEXA_VPD_FIELD* field) {
    if (vpd == nullptr || field == nullptr || field->Length > 0xFF) {
        return KOR_VPD_INTERNAL;
    }
    if (_KorVexaFindEntry(vpd, field->Kind, field->Kind == KOR_VPD_IDENTIFIER ? nullptr : field->Keyword) >= 0) {
        return KOR_VPD_FIELD_EXISTS;
    }
    ItemList* list = _KorVexaAllocateItems();
    if (list == nullptr) {
        return KOR_VPD_NO_MEMORY;
    }
    _KorVexaToItems(vpd, list);
    Item item = _KorVexaMakeItem(field->Kind, field->Keyword, field->Length);
    memcpy(item.Value, field->Value, field->Length);
    auto find = [list](uint32_t kind) -> int32_t {
        for (uint32_t i = 0; i < list->Count; ++i) {
            if (list->Items[i].Kind == kind) {
                return (int32_t)i;
            }
        }
        return -1;
    };
    bool ok = true;
    if (field->Kind == KOR_VPD_IDENTIFIER) {
        ok = _KorVexaInsertItem(list, 0, item);
    } else if (field->Kind == KOR_VPD_READ_ONLY_FIELD) {
        if (find(KOR_VPD_READ_ONLY_SECTION) < 0) {
            KorDebugPrint(kTrace, "VPDR header doesn't exist: creating it and RV Checksum now\n");
            int32_t at = find(KOR_VPD_READ_WRITE_SECTION);
            at = at < 0 ? find(KOR_VPD_END_TAG) : at;
            ok = at >= 0 && _KorVexaInsertItem(list, (uint32_t)at, _KorVexaMakeItem(KOR_VPD_CHECKSUM, "RV", 1)) &&
                 _KorVexaInsertItem(list, (uint32_t)at, _KorVexaMakeItem(KOR_VPD_READ_ONLY_SECTION, nullptr, 4));
        }
        const int32_t rv = find(KOR_VPD_CHECKSUM);
        ok = ok && rv >= 0 && _KorVexaInsertItem(list, (uint32_t)rv, item);
    } else if (field->Kind == KOR_VPD_READ_WRITE_FIELD) {
        if (find(KOR_VPD_READ_WRITE_SECTION) < 0) {
            KorDebugPrint(kTrace, "VPDW header doesn't exist: creating it now\n");
            const int32_t end = find(KOR_VPD_END_TAG);
            ok = end >= 0 &&
                 _KorVexaInsertItem(list, (uint32_t)end, _KorVexaMakeItem(KOR_VPD_READ_WRITE_SECTION, nullptr, 0));
        }
        const int32_t end = find(KOR_VPD_END_TAG);
        ok = ok && end >= 0 && _KorVexaInsertItem(list, (uint32_t)end, item);
    } else {
        ok = false;
    }
    const uint32_t result = ok ? _KorVexaSerialize(vpd, list) : KOR_VPD_INTERNAL;
    KOR_FREE(list);
    return result;
}

uint32_t _KorVexaDeleteVpdField(KOR_VEXA_VPD* vpd, uint32_t kind, const char* keyword) {
    if (vpd == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    const int32_t index = _KorVexaFindEntry(vpd, kind, kind == KOR_VPD_IDENTIFIER ? nullptr : keyword);
    if (index < 0) {
        return KOR_VPD_END;
    }
    ItemList* list = _KorVexaAllocateItems();
    if (list == nullptr) {
        return KOR_VPD_NO_MEMORY;
    }
    _KorVexaToItems(vpd, list);
    memmove(&list->Items[index], &list->Items[index + 1], (list->Count - index - 1) * sizeof(Item));
    --list->Count;
    const uint32_t result = _KorVexaSerialize(vpd, list);
    KOR_FREE(list);
    return result;
}

// ---- Saving -----------------------------------------------------------------------------------
namespace {
uint32_t _KorVexaAlign(KOR_VEXA_VPD* vpd) {
    if (!g_alignFields) {
        return KOR_VPD_OK;
    }
    ItemList* list = _KorVexaAllocateItems();
    if (list == nullptr) {
        return KOR_VPD_NO_MEMORY;
    }
    _KorVexaToItems(vpd, list);
    _KorVexaAlignItems(list);
    const uint8_t modified = vpd->Modified;
    const uint32_t result = _KorVexaSerialize(vpd, list);
    vpd->Modified = modified;
    KOR_FREE(list);
    return result;
}
}  // namespace

uint32_t _KorVexaSaveVpd(KOR_ADAPTER_HANDLE handle, KOR_VEXA_VPD* vpd) {
    if (vpd == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    if (vpd->NotFromDevice != 0) {
        vpd->Modified = 0;
        return KOR_VPD_OK;
    }
    uint32_t result = _KorVexaAlign(vpd);
    if (result != KOR_VPD_OK) {
        return result;
    }
    if (handle == nullptr || vpd->PointerOffset == 0 || vpd->VpdOffset == 0) {
        return KOR_VPD_INTERNAL;
    }
    const uint32_t words = (vpd->UsedLength + 1u) / 2;
    // The words after the TLV belong to the next PFA entry: an image that outgrew the TLV
    // is not written at all.
    if (words > vpd->TlvWords) {
        KorDebugPrint(kError, "SaveVPD: %d words do not fit the VPD TLV of %d words\n", (int)words, (int)vpd->TlvWords);
        return KOR_VPD_NO_SPACE;
    }
    uint16_t pointer = 0;
    KOR_STATUS status = KorReadEeprom16(handle, vpd->PointerOffset, &pointer);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "EEPROM pointer read failed with Code %08X\n", status);
        return KOR_VPD_EEPROM_WRITE;
    }
    if (pointer != vpd->VpdOffset) {
        KorDebugPrint(kTrace, "SaveVPD: writing pointer at %04X/%04X\n", vpd->PointerOffset, vpd->VpdOffset);
        if ((status = _KorVexaWriteWordWithRetries(handle, vpd->PointerOffset, vpd->VpdOffset)) != KOR_SUCCESS) {
            KorDebugPrint(kError, "EEPROM pointer write failed with Code %08X\n", status);
            return KOR_VPD_EEPROM_WRITE;
        }
    }
    KorDebugPrint(kTrace, "SaveVPD: writing %d words at %04X\n", (int)words, vpd->VpdOffset);
    if ((result = _KorVexaWriteVpdWords(handle, vpd->VpdOffset, vpd->Raw, words)) != KOR_VPD_OK) {
        return result;
    }
    KorDebugPrint(kTrace, "SaveVPD: Checksum write succeeded.\n");
    vpd->Modified = 0;
    return KOR_VPD_OK;
}

uint32_t _KorVexaSaveVpdToArray(KOR_VEXA_VPD* vpd, uint16_t* words, uint32_t* size) {
    if (vpd == nullptr || words == nullptr || size == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    const uint32_t result = _KorVexaAlign(vpd);
    if (result != KOR_VPD_OK) {
        return result;
    }
    const uint32_t used = (vpd->UsedLength + 1u) / 2;
    if (*size < used) {
        return KOR_VPD_NO_SPACE;
    }
    memcpy(words, vpd->Raw, 2u * used);
    *size = used;
    return KOR_VPD_OK;
}

uint32_t _KorVexaEraseVpd(KOR_VEXA_VPD* vpd) {
    if (vpd == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    if (vpd->NotFromDevice == 0) {
        KOR_ADAPTER_HANDLE handle = vpd->Handle;
        if (handle == nullptr || vpd->PointerOffset == 0 || vpd->VpdOffset == 0) {
            return KOR_VPD_INTERNAL;
        }
        if (_KorVexaWriteWordWithRetries(handle, vpd->PointerOffset, 0) != KOR_SUCCESS) {
            KorDebugPrint(kError, "EEPROM pointer write failed at %04X\n", vpd->PointerOffset);
            return KOR_VPD_EEPROM_WRITE;
        }
        const uint32_t result = _KorVexaWriteVpdWords(handle, vpd->VpdOffset, nullptr, (vpd->UsedLength + 1u) / 2);
        if (result != KOR_VPD_OK) {
            return result;
        }
    }
    memset(vpd, 0, sizeof(*vpd));
    return KOR_VPD_OK;
}

uint32_t _KorVexaGetVpdBuffer(KOR_VEXA_VPD* vpd, const uint16_t** words, uint32_t* count) {
    if (vpd == nullptr || words == nullptr || count == nullptr) {
        return KOR_VPD_INTERNAL;
    }
    *words = vpd->Raw;
    *count = (vpd->UsedLength + 1u) / 2;
    return KOR_VPD_OK;
}

bool _KorVexaIsVpdModified(const KOR_VEXA_VPD* vpd) { return vpd != nullptr && vpd->Modified != 0; }
bool _KorVexaIsVpdByteSwapped(const KOR_VEXA_VPD* vpd) { return vpd != nullptr && vpd->ByteSwapped != 0; }
uint8_t _KorVexaGetVpdChecksum(const KOR_VEXA_VPD* vpd) { return vpd != nullptr ? vpd->Checksum : 0; }
bool _KorVexaGetVpdFieldAlignment() { return g_alignFields; }
void _KorVexaSetVpdFieldAlignment(bool on) { g_alignFields = on; }

const char* _KorVexaGetVpdErrorString(uint32_t code) {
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
                                         "VPD Field already exists",
                                         "VPD is blank/empty"};
    return code < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[code] : "Unknown error Code";
}
