// PFA TLV operations of the 100-gigabit module: read a TLV, overwrite the firmware-logging
// defaults, set the LLDP agent words, and the VPD keyword read and write over the VPD engine.
// Every TLV change is followed by the shadow-RAM checksum update, so that the NVM stays valid.
#include <cstring>

#include "kor_flash_verify.h"
#include "kor_ops_logic.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"
#include "vexa_i_vpd.h"

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;

// The TLV's first content word and its length in words.
KOR_STATUS _KorVexaLocateTlv(KOR_ADAPTER_HANDLE handle, uint16_t type, uint32_t* offset, uint16_t* length) {
    KOR_STATUS status = _KorVexaFindPfaSubmoduleOffset(handle, type, nullptr, 0, offset);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to get TLV offset.\n");
        return status;
    }
    if (*offset == 0) {
        KorDebugPrint(kError, "ERROR: Invalid TLV offset.\n");
        return KOR_HARDWARE_FAILURE;
    }
    status = KorReadEeprom16(handle, *offset - 1, length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to read TLV size.\n");
    }
    return status;
}

KOR_STATUS _KorVexaReadTlvWords(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t count, uint16_t* words) {
    for (uint16_t i = 0; i < count; ++i) {
        const KOR_STATUS status = KorReadEeprom16(handle, offset + i, &words[i]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Failed to read TLV content at offset %d.\n", (int)(offset + i));
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaUpdateChecksumAfterTlvWrite(KOR_ADAPTER_HANDLE handle) {
    const KOR_STATUS status = KorUpdateEepromChecksum(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to update the Shadow RAM checksum.\n");
    }
    return status;
}

}  // namespace

KOR_STATUS _KorVexaGetTlvBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* buffer, uint32_t capacity, uint16_t* length,
                                uint16_t type) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr) {
        KorDebugPrint(kError, "ERROR: Buffer is NULL.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t offset = 0;
    uint16_t words = 0;
    KOR_STATUS status = _KorVexaLocateTlv(handle, type, &offset, &words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *length = words;
    if (words > capacity) {
        KorDebugPrint(kError, "ERROR: Buffer is too small for the TLV.\n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    return _KorVexaReadTlvWords(handle, offset, words, buffer);
}

KOR_STATUS _KorVexaSetFwLoggingDefaults(KOR_ADAPTER_HANDLE handle, const uint16_t* words, uint32_t count) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (words == nullptr) {
        KorDebugPrint(kError, "ERROR: Buffer is NULL.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (_KorVexaIsInRecoveryMode(handle)) {
        KorDebugPrint(kError, "ERROR: Adapter is in recovery mode.\n");
        return KOR_ADAPTER_IN_RECOVERY;
    }
    uint32_t offset = 0;
    uint16_t length = 0;
    KOR_STATUS status = _KorVexaLocateTlv(handle, KOR_VEXA_TLV_FWLOG_DEFAULTS, &offset, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (count != length) {
        KorDebugPrint(kError, "ERROR: Input buffer does not match tlv size.\n");
        return KOR_INPUT_FILE_SIZE_INCORRECT;
    }
    uint16_t* before = static_cast<uint16_t*>(KOR_ALLOCATE(2u * length));
    uint16_t* after = static_cast<uint16_t*>(KOR_ALLOCATE(2u * length));
    if (before == nullptr || after == nullptr) {
        KOR_FREE(before);
        KOR_FREE(after);
        return KOR_NOT_ENOUGH_SPACE;
    }
    status = _KorVexaReadTlvWords(handle, offset, length, before);
    for (uint16_t i = 0; status == KOR_SUCCESS && i < length; ++i) {
        status = KorWriteEeprom16(handle, offset + i, words[i]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Failed to write TLV content.\n");
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaReadTlvWords(handle, offset, length, after);
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaUpdateChecksumAfterTlvWrite(handle);
    }
    KOR_FREE(before);
    KOR_FREE(after);
    return status;
}

KOR_STATUS _KorVexaSetLldpAgentPfa(KOR_ADAPTER_HANDLE handle, uint16_t first, uint16_t second) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t offset = 0;
    uint16_t length = 0;
    KOR_STATUS status = _KorVexaLocateTlv(handle, KOR_VEXA_TLV_LLDP_AGENT, &offset, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (length < 2) {
        KorDebugPrint(kError, "ERROR: Invalid TLV offset.\n");
        return KOR_HARDWARE_FAILURE;
    }
    uint16_t* content = static_cast<uint16_t*>(KOR_ALLOCATE(2u * length));
    if (content == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    (void)_KorVexaReadTlvWords(handle, offset, length, content);  // a failure ends the reading only
    status = KorWriteEeprom16(handle, offset, first);
    if (status == KOR_SUCCESS) {
        status = KorWriteEeprom16(handle, offset + 1, second);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to write TLV content.\n");
    } else {
        KorDebugPrint(kTrace, "LLDP Agent TLV After modification: \n");
        for (uint16_t i = 0; status == KOR_SUCCESS && i < length; ++i) {
            status = _KorVexaReadTlvWords(handle, offset + i, 1, &content[i]);
            if (status == KOR_SUCCESS) {
                KorDebugPrint(kTrace, "LLDP[%d] Parameter: %04x \n", (int)i, content[i]);
            }
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaUpdateChecksumAfterTlvWrite(handle);
    }
    KOR_FREE(content);
    return status;
}

namespace {

// The VPD buffer and one field record, and the VPD loaded from the adapter into the buffer;
// the caller frees both (either may be NULL after a failed allocation).
KOR_STATUS _KorVexaLoadVpdForField(KOR_ADAPTER_HANDLE handle, KOR_VEXA_VPD** vpd, KOR_VEXA_VPD_FIELD** field) {
    *vpd = static_cast<KOR_VEXA_VPD*>(KOR_ALLOCATE(sizeof(KOR_VEXA_VPD)));
    *field = static_cast<KOR_VEXA_VPD_FIELD*>(KOR_ALLOCATE(sizeof(KOR_VEXA_VPD_FIELD)));
    if (*vpd == nullptr || *field == nullptr) {
        KorDebugPrint(kError, "ERROR: Failed to allocate memory for VPD buffer.\n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    const uint32_t loaded = _KorVexaLoadVpd(handle, *vpd);
    if (loaded != KOR_VPD_OK) {
        KorDebugPrint(kError, loaded == KOR_VPD_NOT_FOUND || loaded == KOR_VPD_BLANK
                                  ? "ERROR: VPD not found or VPD is blank.\n"
                                  : "ERROR: Failed to load VPD.\n");
        return KOR_HARDWARE_FAILURE;
    }
    KorDebugPrint(kTrace, "VPD loaded successfully.\n");
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaReadVpdData(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint16_t* size, const char* keyword,
                               uint32_t section) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (_KorVexaGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || size == nullptr || keyword == nullptr || (section != 1 && section != 2)) {
        KorDebugPrint(kError, "ERROR: Buffer or size is NULL.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_VEXA_VPD* vpd = nullptr;
    KOR_VEXA_VPD_FIELD* field = nullptr;
    KOR_STATUS status = _KorVexaLoadVpdForField(handle, &vpd, &field);
    if (status == KOR_SUCCESS) {
        if (_KorVexaFindVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, keyword, field) != KOR_VPD_OK) {
            KorDebugPrint(kError, "ERROR: Failed to find VPD field.\n");
            status = KOR_HARDWARE_FAILURE;
        } else if (*size < field->Length) {
            KorDebugPrint(kError, "ERROR: Buffer size is too small for VPD serial number.\n");
            status = KOR_NOT_ENOUGH_SPACE;
        } else {
            memcpy(buffer, field->Value, field->Length);
            *size = field->Length;
        }
    }
    KOR_FREE(vpd);
    KOR_FREE(field);
    return status;
}

KOR_STATUS _KorVexaWriteVpdData(KOR_ADAPTER_HANDLE handle, const uint16_t* words, uint16_t count, const char* keyword,
                                uint32_t section) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (_KorVexaGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (words == nullptr || keyword == nullptr || count == 0 || (section != 1 && section != 2)) {
        KorDebugPrint(kError, "ERROR: Buffer is NULL or size is 0.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_VEXA_VPD* vpd = nullptr;
    KOR_VEXA_VPD_FIELD* field = nullptr;
    KOR_STATUS status = _KorVexaLoadVpdForField(handle, &vpd, &field);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(kTrace, "Input buffer with new Serial Number: \n");
        for (uint16_t i = 0; i < count; ++i) {
            KorDebugPrint(kTrace, "%04x \n", words[i]);
        }
        if (_KorVexaFindVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, keyword, field) != KOR_VPD_OK) {
            KorDebugPrint(kError, "ERROR: Failed to find VPD field.\n");
            status = KOR_HARDWARE_FAILURE;
        }
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(kTrace, "Initial VPD settings: \n");
        for (uint16_t i = 0; i < field->Length; ++i) {
            KorDebugPrint(kTrace, "VPD field: %02x\n", field->Value[i]);
        }
        KorDebugPrint(kTrace, "Input buffer size: %d\n", count * 2);
        if (field->Length < (uint32_t)count * 2) {
            KorDebugPrint(kError, "ERROR: Input buffer is larger than VPD field size.\n");
            status = KOR_INPUT_FILE_SIZE_INCORRECT;
        }
    }
    if (status == KOR_SUCCESS) {
        KorConvertWordsToBytes(words, count, field->Value);
        field->Length = (uint16_t)(count * 2);
        if (_KorVexaModifyVpdField(vpd, field) != KOR_VPD_OK) {
            KorDebugPrint(kError, "ERROR: Failed to modify VPD field.\n");
            status = KOR_HARDWARE_FAILURE;
        } else if (_KorVexaSaveVpd(handle, vpd) != KOR_VPD_OK) {
            KorDebugPrint(kError, "ERROR: Failed to save VPD.\n");
            status = KOR_HARDWARE_FAILURE;
        } else if (_KorVexaFindVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, keyword, field) != KOR_VPD_OK) {
            status = KOR_HARDWARE_FAILURE;
        } else {
            KorDebugPrint(kTrace, "New VPD settings: \n");
            for (uint16_t i = 0; i < field->Length; ++i) {
                KorDebugPrint(kTrace, "VPD field: %02x\n", field->Value[i]);
            }
        }
    }
    KOR_FREE(vpd);
    KOR_FREE(field);
    return status;
}

namespace {

// Slot forms: the keyword travels as two characters packed into a word (first character in
// the low byte); sizes and counts by pointer.
void _KorVexaUnpackKeyword(uint32_t packed, char keyword[2]) {
    keyword[0] = (char)(packed & 0xFF);
    keyword[1] = (char)((packed >> 8) & 0xFF);
}
KOR_STATUS _KorVexaSlotGetTlvBuffer(KOR_ADAPTER_HANDLE h, void* buffer, uint32_t type, uint32_t* length) {
    uint16_t words = 0;
    const KOR_STATUS status = _KorVexaGetTlvBuffer(h, static_cast<uint16_t*>(buffer), length != nullptr ? *length : 0,
                                                   &words, (uint16_t)type);
    if (length != nullptr) {
        *length = words;
    }
    return status;
}
KOR_STATUS _KorVexaSlotSetFwLoggingDefaults(KOR_ADAPTER_HANDLE h, void* words, uint32_t count) {
    return _KorVexaSetFwLoggingDefaults(h, static_cast<const uint16_t*>(words), count);
}
KOR_STATUS _KorVexaSlotSetLldpAgentPfa(KOR_ADAPTER_HANDLE h, bool enable) {
    return _KorVexaSetLldpAgentPfa(h, enable ? 1 : 0, enable ? 1 : 0);
}
KOR_STATUS _KorVexaSlotReadVpdData(KOR_ADAPTER_HANDLE h, void* buffer, uint32_t keyword, uint32_t section,
                                   uint32_t* size) {
    char key[2];
    _KorVexaUnpackKeyword(keyword, key);
    uint16_t bytes = (uint16_t)(*size > 0xFFFF ? 0xFFFF : *size);
    const KOR_STATUS status = _KorVexaReadVpdData(h, static_cast<uint8_t*>(buffer), &bytes, key, section);
    *size = bytes;
    return status;
}
KOR_STATUS _KorVexaSlotWriteVpdData(KOR_ADAPTER_HANDLE h, const void* words, uint32_t keyword, uint32_t section,
                                    uint32_t* count) {
    char key[2];
    _KorVexaUnpackKeyword(keyword, key);
    if (*count > 0xFFFF) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaWriteVpdData(h, static_cast<const uint16_t*>(words), (uint16_t)*count, key, section);
}

}  // namespace

void _KorVexaInstallTlvOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.GetTlvBuffer = _KorVexaSlotGetTlvBuffer;
    ops.SetFwLoggingDefaults = _KorVexaSlotSetFwLoggingDefaults;
    ops.SetLldpAgentPfa = _KorVexaSlotSetLldpAgentPfa;
    ops.ReadVpdData = _KorVexaSlotReadVpdData;
    ops.WriteVpdData = _KorVexaSlotWriteVpdData;
}
