// TLV access in the PFA of a dual-bank adapter and in PFA or NVM images.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_pfa.h"
#include "preserve/vem_preserve.h"

namespace {

// One word reader for both walks: the adapter's shadow RAM or an image.
struct TLV_WORDS {
    VEM_DEVICE* Device;
    const VEM_IMAGE_HANDLE* Image;
};

// The words a TLV write changes: the adapter's shadow RAM or an image that may be written.
struct TLV_TARGET {
    VEM_DEVICE* Device;
    VEM_IMAGE_HANDLE* Image;
    TLV_WORDS Words() const { return TLV_WORDS{Device, Image}; }
};

VEM_STATUS _VemTlvReadWord(const TLV_WORDS& words, uint32_t index, uint16_t* value) {
    if (words.Image != nullptr) {
        const VEM_STATUS status = _VemGetImageValue16(words.Image, index, value);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        }
        return status;
    }
    const VEM_STATUS status = _VemReadEeprom16(words.Device, index, value);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", status);
    }
    return status;
}

VEM_STATUS _VemTlvWriteWord(const TLV_TARGET& target, uint32_t index, uint16_t value) {
    if (target.Image != nullptr) {
        const VEM_STATUS status = _VemSetImageValue16(target.Image, index, value);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
        }
        return status;
    }
    const VEM_STATUS status = _VemWriteEeprom16(target.Device, index, value);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemWriteEeprom16 error", status);
    }
    return status;
}

// The walk over [first, end). A TLV whose header or value words would run past the end
// stops the walk: nothing beyond the range is ever taken for a TLV.
VEM_STATUS _VemTlvWalk(const TLV_WORDS& words, uint32_t first, uint32_t end, VEM_TLV_RECORD* record, uint32_t* offset,
                       bool anyType) {
    uint32_t at = first;
    while (at + 1 < end) {
        uint16_t type = 0;
        uint16_t length = 0;
        VEM_STATUS status = _VemTlvReadWord(words, at, &type);
        if (status == VEM_SUCCESS) {
            status = _VemTlvReadWord(words, at + 1, &length);
        }
        if (status != VEM_SUCCESS) {
            return status;
        }
        if ((uint64_t)at + 2 + length > end) {
            VemDebugTrace("TLV length past the searched area [TLV type=0x%X, offset=0x%X, length=%u, end=0x%X].\n",
                          type, at, length, end);
            return VEM_STATUS_TLV_NOT_FOUND;
        }
        if (type == record->Type || (anyType && record->Type == VEM_TLV_ANY_TYPE)) {
            record->Type = type;
            record->Length = length;
            *offset = at;
            return VEM_SUCCESS;
        }
        at += 2u + length;
    }
    return VEM_STATUS_TLV_NOT_FOUND;
}

}  // namespace

void _VemFreeTlvRecord(VEM_TLV_RECORD* record) {
    if (record != nullptr && record->Data != nullptr) {
        KOR_FREE(record->Data);
        record->Data = nullptr;
    }
}

// ---- Adapter side --------------------------------------------------------------------------

VEM_STATUS _VemGetTlvOffset(VEM_DEVICE* device, uint32_t first, uint32_t end, VEM_TLV_RECORD* record,
                            uint32_t* offset) {
    if (device == nullptr || record == nullptr || offset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return _VemTlvWalk(TLV_WORDS{device, nullptr}, first, end, record, offset, false);
}

VEM_STATUS _VemSearchTlv(VEM_DEVICE* device, VEM_TLV_RECORD* record, uint32_t* offset) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t start = device->Pfa.Start;
    const VEM_STATUS status = _VemGetTlvOffset(device, start + 1, start + device->Pfa.Length, record, offset);
    if (status != VEM_SUCCESS && status != VEM_STATUS_TLV_NOT_FOUND) {
        VEM_TRACE_FAILURE("_VemGetTlvOffset error", status);
    }
    return status;
}

VEM_STATUS VemReadTlv(VEM_DEVICE* device, VEM_TLV_RECORD* record) {
    if (device == nullptr || record == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint32_t offset = 0;
    VEM_STATUS status = _VemSearchTlv(device, record, &offset);
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint16_t length = 0;
    KOR_STATUS kor = KorReadEeprom16(handle, offset + 1, &length);
    if (kor != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", kor);
        return VEM_DEVICE_ERROR;
    }
    record->Length = length;
    if (record->Data != nullptr && length != 0) {
        kor = KorReadEepromBuffer16(handle, offset + 2, length, record->Data);
        if (kor != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadEepromBuffer16 error", kor);
            return VEM_DEVICE_ERROR;
        }
    }
    return VEM_SUCCESS;
}

// The checks of a TLV write shared by the adapter and the image form: the TLV is found and
// long enough for the record.
static VEM_STATUS _VemTlvPrepareWrite(const TLV_WORDS& words, uint32_t first, uint32_t end,
                                      const VEM_TLV_RECORD* record, uint32_t* offset, const char* where) {
    VEM_TLV_RECORD found = {record->Type, 0, nullptr};
    VEM_STATUS status = _VemTlvWalk(words, first, end, &found, offset, false);
    if (status == VEM_STATUS_TLV_NOT_FOUND) {
        VemDebugTrace("TLV not found [TLV type=%d]\n", record->Type);
        return status;
    }
    if (status != VEM_SUCCESS) {
        return status;
    }
    VemDebugTrace("TLV: 0x%X found at offset 0x%X\n", record->Type, *offset);
    if (record->Data == nullptr) {
        VemDebugTrace("TLV buffer error\n");
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (found.Length < record->Length) {
        VemDebugTrace("TLV's length in %s is smaller than data to write [TLV length=%d, Data length=%d].\n", where,
                      found.Length, record->Length);
        return VEM_STATUS_BAD_PARAMETER;
    }
    return VEM_SUCCESS;
}

// The write shared by the adapter and the image form: the record's values over those of the
// TLV found in [first, end), word by word; the first failing word write ends it.
static VEM_STATUS _VemTlvWrite(const TLV_TARGET& target, uint32_t first, uint32_t end, const VEM_TLV_RECORD* record,
                               const char* where) {
    uint32_t offset = 0;
    VEM_STATUS status = _VemTlvPrepareWrite(target.Words(), first, end, record, &offset, where);
    if (status != VEM_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < record->Length; i++) {
        // The found TLV lies inside the range and is long enough, so this holds; kept as the
        // last guard against a write outside the range.
        if (offset + 2 + i >= end) {
            VemDebugTrace("Try to write beyond TLV area [TLV read offset=%d, start offset=%d, end offset=%d].\n",
                          offset + 2 + i, first, end);
            return VEM_STATUS_BAD_PARAMETER;
        }
        status = _VemTlvWriteWord(target, offset + 2 + i, record->Data[i]);
        if (status != VEM_SUCCESS) {
            return status;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemWriteTlv(VEM_DEVICE* device, uint32_t first, uint32_t end, const VEM_TLV_RECORD* record) {
    if (device == nullptr || record == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return _VemTlvWrite(TLV_TARGET{device, nullptr}, first, end, record, "device");
}

VEM_STATUS _VemReadPfaData(VEM_DEVICE* device, uint16_t* words) {
    if (device == nullptr || words == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorReadEepromBuffer16(handle, device->Pfa.Start, device->Pfa.Length, words);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEepromBuffer16 error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

// ---- Image side ----------------------------------------------------------------------------

VEM_STATUS _VemGetTlvOffsetInBuffer(const VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t end, VEM_TLV_RECORD* record,
                                    uint32_t* offset) {
    if (image == nullptr || record == nullptr || offset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return _VemTlvWalk(TLV_WORDS{nullptr, image}, first, end, record, offset, true);
}

VEM_STATUS _VemReadTlvFromBuffer(const VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t end, VEM_TLV_RECORD* record) {
    if (image == nullptr || record == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t offset = 0;
    VEM_STATUS status = _VemGetTlvOffsetInBuffer(image, first, end, record, &offset);
    if (status == VEM_STATUS_TLV_NOT_FOUND) {
        VemDebugTrace("TLV not found [TLV type=%d]\n", record->Type);
        return status;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetTlvOffsetInBuffer error", status);
        return status;
    }
    record->Data = (uint16_t*)KOR_ALLOCATE(record->Length == 0 ? sizeof(uint16_t) : 2u * record->Length);
    if (record->Data == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    for (uint32_t i = 0; i < record->Length; i++) {
        const uint32_t index = offset + 2 + i;
        if (index >= end) {
            VemDebugTrace("Try to read beyond TLV area [TLV read, offset=%d, start offset=%d, end offset=%d].\n", index,
                          first, end);
            _VemFreeTlvRecord(record);
            return VEM_STATUS_BAD_PARAMETER;
        }
        status = _VemGetImageValue16(image, index, &record->Data[i]);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            _VemFreeTlvRecord(record);
            return status;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemWriteTlvToBuffer(VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t end, const VEM_TLV_RECORD* record) {
    if (image == nullptr || record == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return _VemTlvWrite(TLV_TARGET{nullptr, image}, first, end, record, "image");
}

VEM_STATUS _VemGetPfaOffset(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, VEM_NVM_OFFSET* offset,
                            uint32_t* length) {
    if (device == nullptr || image == nullptr || offset == nullptr || length == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    switch (image->ImageType) {
    case VEM_IMAGE_EEPROM:
    case VEM_IMAGE_SR_MODULE:
    case VEM_IMAGE_SR_BANKS: {
        const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
        if (handle == nullptr) {
            VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
            return VEM_DEVICE_ERROR;
        }
        const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
        VEM_NVM_LOCATION location = {};
        location.Type = VEM_NVM_LOCATION_POINTER;
        location.Offset1 = device->Pfa.PointerWord;
        VEM_STATUS status = _VemGetNvmLocationFromBuffer(&source, image, offset, location);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
            return status;
        }
        uint16_t words = 0;
        status = _VemGetImageValue16(image, offset->Offset, &words);
        if (status != VEM_SUCCESS || words == 0) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        *length = words;
        return VEM_SUCCESS;
    }
    case VEM_IMAGE_PFA:
        offset->Type = VEM_OFFSET_WORD;
        offset->Offset = 0;
        *length = image->PayloadSize;
        return VEM_SUCCESS;
    default: VemDebugTrace("Image type %d is not supported\n", image->ImageType); return VEM_STATUS_BAD_PARAMETER;
    }
}

// ---- PFA editing -----------------------------------------------------------------------------

static VEM_STATUS _VemModifyTlvUnknown(VEM_STATUS status) {
    VemDebugTrace("Record ID of TLV is unknown.\n");
    return status;
}

VEM_STATUS _VemModifyTlvInBuffer(VEM_DEVICE* device, const VEM_NVMMAP_TLV* entry, uint32_t section,
                                 VEM_IMAGE_HANDLE* target, const VEM_IMAGE_HANDLE* source) {
    if (device == nullptr || entry == nullptr || target == nullptr || source == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_TLV_RECORD targetRecord = {entry->TlvType, 0, nullptr};
    VEM_STATUS status = _VemReadTlvFromBuffer(target, 1, target->PayloadSize, &targetRecord);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadTlvFromBuffer error", status);
        return status;
    }
    VEM_NVM_OFFSET pfa = {};
    uint32_t pfaLength = 0;
    status = _VemGetPfaOffset(device, source, &pfa, &pfaLength);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetPfaOffset error", status);
        _VemFreeTlvRecord(&targetRecord);
        return status;
    }
    const uint32_t sourceFirst = pfa.Offset + 1;
    const uint32_t sourceEnd = pfa.Offset + pfaLength;
    VEM_TLV_RECORD sourceRecord = {entry->TlvType, 0, nullptr};

    if (section == VEM_PFA_SECTION_PRESERVE) {
        status = _VemReadTlvFromBuffer(source, sourceFirst, sourceEnd, &sourceRecord);
        if (status != VEM_SUCCESS) {
            status = _VemModifyTlvUnknown(status);
        } else if (sourceRecord.Length != targetRecord.Length) {
            VemDebugTrace(
                "Size mismatch of preserved data (Tlv type: %X). Old image size: 0x%X, new image size: 0x%X\n",
                entry->TlvType, sourceRecord.Length, targetRecord.Length);
            status = _VemModifyTlvUnknown(VEM_STATUS_TLV_SIZE_MISMATCH);
        } else {
            memcpy(targetRecord.Data, sourceRecord.Data, 2u * sourceRecord.Length);
        }
    } else if (section == VEM_PFA_SECTION_OVERWRITE) {
        const uint32_t at = entry->Offset;
        const uint16_t* values = entry->Values;
        // The word count of a whole source TLV is its full length word: a TLV of 256 words
        // or more is copied whole.
        uint32_t count = entry->Count;
        if (count == 0) {
            status = _VemReadTlvFromBuffer(source, sourceFirst, sourceEnd, &sourceRecord);
            if (status != VEM_SUCCESS) {
                status = _VemModifyTlvUnknown(status);
            }
            values = sourceRecord.Data;
            count = sourceRecord.Length;
        }
        if (status == VEM_SUCCESS) {
            if ((uint64_t)at + count > targetRecord.Length) {
                VemDebugTrace("Incorrect size of data for TLV 0x%X\n", entry->TlvType);
                status = _VemModifyTlvUnknown(VEM_STATUS_TLV_SIZE_MISMATCH);
            } else if (count != 0) {
                memcpy(targetRecord.Data + at, values, 2u * count);
            }
        }
    }
    if (status == VEM_SUCCESS) {
        status = _VemWriteTlvToBuffer(target, 1, target->PayloadSize, &targetRecord);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemWriteTlvtoBuffer error", status);
        }
    }
    _VemFreeTlvRecord(&sourceRecord);
    _VemFreeTlvRecord(&targetRecord);
    return status;
}
