// The VPD module: the VPD library wired to the update library, the device record's VPD, the
// verification of the EEPROM map's overwritten VPD fields, and the VPD kept in the PFA of the
// dual-bank adapters.
#include "vpd/vem_vpd.h"
#include "vpd/vem_vpd_template.h"

#include <cstdio>
#include <cstring>

#include "adapters/vem_kfo.h"
#include "inventory/vem_inventory.h"
#include "inventory/xml_report.h"
#include "modules/vem_nvm_location.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "preserve/vem_preserve.h"

namespace {

constexpr uint32_t VEM_VPD_TRACE_SIZE = 1024;

}  // namespace

void _VemVpdDebugPrint(const char* format, va_list arguments) {
    char text[VEM_VPD_TRACE_SIZE + 1];
    vsnprintf(text, sizeof text, format, arguments);
    VemDebugTrace("VPD: %s", text);
}

uint32_t _VemVpdGetSize(const void* vpd) {
    return vpd != nullptr ? static_cast<const VPD_BUFFER*>(vpd)->UsedLength : 0;
}

VEM_STATUS _VemVpdFindFieldText(void* vpd, const char* keyword, char* value, uint32_t size) {
    if (vpd == nullptr || keyword == nullptr || value == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    auto* buffer = static_cast<VPD_BUFFER*>(vpd);
    auto* field = static_cast<VPD_FIELD*>(KOR_ALLOCATE(sizeof(VPD_FIELD)));
    if (field == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    VPD_STATUS status = FindVPDField(buffer, VPD_FIELD_READ_ONLY, keyword, field);
    if (status == VPD_END) {
        status = FindVPDField(buffer, VPD_FIELD_READ_WRITE, keyword, field);
    }
    if (status == VPD_SUCCESS) {
        snprintf(value, size, "%s", reinterpret_cast<const char*>(field->Data));
    }
    KOR_FREE(field);
    return status;
}

VEM_STATUS _VemVpdSizeFromWords(const uint16_t* words, uint32_t count, uint32_t* bytes) {
    return GetVPDUsedLengthFromWords(words, count, bytes);
}

VEM_STATUS _VemVpdReadXmlField(void* vpd, uint32_t index, VEM_XML_VPD_FIELD* field) {
    const auto* buffer = static_cast<const VPD_BUFFER*>(vpd);
    if (buffer == nullptr || field == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (index >= buffer->FieldCount || index >= VPD_MAX_FIELDS) {
        return VEM_XML_VPD_NO_MORE_FIELDS;
    }
    const VPD_FIELD_ENTRY& entry = buffer->Fields[index];
    memset(field, 0, sizeof *field);
    field->Type = entry.Type;
    memcpy(field->Keyword, entry.Keyword, sizeof field->Keyword);
    field->Checksum = GetVPDChecksum(buffer);
    if (entry.Type == VPD_FIELD_STRING || entry.Type == VPD_FIELD_READ_ONLY || entry.Type == VPD_FIELD_READ_WRITE) {
        // The data lies inside the loaded bytes; the copy stops at the value's room and at the
        // end of the VPD all the same, so a damaged entry never reads past the buffer.
        for (uint32_t i = 0; i < entry.Length && i + 1 < VEM_XML_VPD_VALUE_SIZE; i++) {
            const uint32_t offset = (uint32_t)entry.Offset + i;
            if (offset >= VPD_MAX_BYTES) {
                break;
            }
            field->Value[i] = (char)_ZorVpdByte(buffer, offset);
        }
    }
    return VEM_STATUS_SUCCESS;
}

void VemInstallVpdLibrary() {
    SetVPDTraceFunction(_VemVpdDebugPrint);
    _VemSetXmlVpdFieldReader(_VemVpdReadXmlField);
    _VemSetPfaVpdInventory(_VemInventoryVpdFromPfa);
    _VemSetInventoryVpdSize(_VemVpdGetSize);
    _VemSetVpdFieldFinder(_VemVpdFindFieldText);
    VemSetVpdSizeFunction(_VemVpdSizeFromWords);
    _VemInstallVpdTemplateServices();
}

VPD_BUFFER* _VemGetDeviceVpd(VEM_DEVICE* device) {
    if (device == nullptr) {
        return nullptr;
    }
    if (device->EepromModule.Vpd == nullptr) {
        auto* vpd = static_cast<VPD_BUFFER*>(KOR_ALLOCATE(sizeof(VPD_BUFFER)));
        if (vpd == nullptr) {
            VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
            return nullptr;
        }
        memset(vpd, 0, sizeof *vpd);
        device->EepromModule.Vpd = vpd;
    }
    return static_cast<VPD_BUFFER*>(device->EepromModule.Vpd);
}

void _VemFreeDeviceVpd(VEM_DEVICE* device) {
    if (device != nullptr && device->EepromModule.Vpd != nullptr) {
        KOR_FREE(device->EepromModule.Vpd);
        device->EepromModule.Vpd = nullptr;
    }
}

// ---- Verification -----------------------------------------------------------------------------

VEM_STATUS _VemVerifyVpdField(VPD_BUFFER* adapterVpd, VPD_BUFFER* imageVpd, uint32_t section, const char* keyword) {
    VPD_FIELD device = {};
    VPD_FIELD image = {};
    VPD_STATUS status = FindVPDField(adapterVpd, section, keyword, &device);
    if (status == VPD_END) {
        VEM_TRACE_FAILURE("FindVPDField error", status);
        return VEM_VPD_FIELD_ABSENT;
    }
    if (status != VPD_SUCCESS) {
        VEM_TRACE_FAILURE("FindVPDField error", status);
        return VEM_DEVICE_ERROR;
    }
    status = FindVPDField(imageVpd, section, keyword, &image);
    if (status == VPD_END) {
        VEM_TRACE_FAILURE("FindVPDField error", status);
        return VEM_VPD_FIELD_ABSENT;
    }
    if (status != VPD_SUCCESS) {
        VEM_TRACE_FAILURE("FindVPDField error", status);
        return VEM_VPD_IMAGE_UNREADABLE;
    }
    const char* deviceText = reinterpret_cast<const char*>(device.Data);
    const char* imageText = reinterpret_cast<const char*>(image.Data);
    if (strcmp(deviceText, imageText) == 0) {
        return VEM_STATUS_SUCCESS;
    }
    VemLogMessage(VEM_LOG_INFO,
                  "Device VPD field doesn't match image field [Device: Key=%c%c, Value='%s', Image: Key=%c%c, "
                  "Value='%s'].\n",
                  device.Keyword[0], device.Keyword[1], deviceText, image.Keyword[0], image.Keyword[1], imageText);
    return VEM_VPD_FIELD_DIFFERS;
}

namespace {

// One map entry against the two VPDs (step of _VemVerifyVpd); 0 to go on.
VEM_STATUS _VemVerifyVpdEntry(VPD_BUFFER* adapterVpd, VPD_BUFFER* imageVpd, const VEM_NVMMAP_VPD& entry) {
    const char* keyword = entry.Keyword;
    if (entry.Access == VEM_VPD_READ || entry.Access == VEM_VPD_WRITE) {
        const uint32_t section = entry.Access == VEM_VPD_READ ? VPD_FIELD_READ_ONLY : VPD_FIELD_READ_WRITE;
        const VEM_STATUS status = _VemVerifyVpdField(adapterVpd, imageVpd, section, keyword);
        if (status == VEM_VPD_FIELD_ABSENT) {
            VemDebugTrace("Cannot find VPD field '%c%c'.\n", keyword[0], keyword[1]);
        } else if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemVerifyVpdField error", status);
        }
        return status;
    }
    if (entry.Access == VEM_VPD_READ_WRITE) {
        const VEM_STATUS readOnly = _VemVerifyVpdField(adapterVpd, imageVpd, VPD_FIELD_READ_ONLY, keyword);
        if (readOnly != VEM_STATUS_SUCCESS && readOnly != VEM_VPD_FIELD_ABSENT) {
            VEM_TRACE_FAILURE("_VemVerifyVpdField error", readOnly);
            return readOnly;
        }
        const VEM_STATUS readWrite = _VemVerifyVpdField(adapterVpd, imageVpd, VPD_FIELD_READ_WRITE, keyword);
        if (readWrite != VEM_STATUS_SUCCESS && readWrite != VEM_VPD_FIELD_ABSENT) {
            VEM_TRACE_FAILURE("_VemVerifyVpdField error", readWrite);
            return readWrite;
        }
        if (readOnly == VEM_VPD_FIELD_ABSENT && readWrite == VEM_VPD_FIELD_ABSENT) {
            VemLogMessage(VEM_LOG_WARNING, "Cannot find VPD field '%c%c'.\n", keyword[0], keyword[1]);
            return VEM_VPD_IMAGE_UNREADABLE;
        }
    }
    return VEM_STATUS_SUCCESS;  // ALL is not a field to compare
}

}  // namespace

VEM_STATUS _VemVerifyVpd(VEM_DEVICE* device, const VEM_LIST* map, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemInstallVpdLibrary();
    VEM_NVMMAP_VPD* entries = nullptr;
    uint32_t count = 0;
    VEM_STATUS status = _VemGetVpdWordsFromList(map, VEM_NVMMAP_ID_OVERWRITE, &entries, &count);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetVpdWordsFromList error", status);
        return status;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    uint32_t maxBytes = 0;
    uint16_t* words = nullptr;
    VPD_BUFFER* imageVpd = nullptr;
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        status = VEM_DEVICE_ERROR;
        goto done;
    }
    {
        const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(adapter);
        status = _VemGetMaxVpdSize(&source, &maxBytes);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetMaxVpdSize error", status);
        goto done;
    }
    words = static_cast<uint16_t*>(KOR_ALLOCATE((maxBytes + 1) / 2 * 2));
    imageVpd = static_cast<VPD_BUFFER*>(KOR_ALLOCATE(sizeof(VPD_BUFFER)));
    if (words == nullptr || imageVpd == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        status = VEM_STATUS_NO_MEMORY;
        goto done;
    }
    status = _VemCopyVpdFromNvmImage(device, image, words, (maxBytes + 1) / 2);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("VPD pointer is not set.\n");
        status = VEM_STATUS_SUCCESS;
        goto done;
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCopyVpdFromNvmImage error", status);
        goto done;
    }
    {
        const VPD_STATUS loaded = LoadVPDFromBuffer(words, (maxBytes + 1) / 2, imageVpd);
        if (loaded == VPD_BLANK) {
            VemLogMessage(VEM_LOG_WARNING, "VPD module in the image is blank.\n");
            status = VEM_STATUS_SUCCESS;
            goto done;
        }
        if (loaded != VPD_SUCCESS) {
            VEM_TRACE_FAILURE("LoadVPDFromBuffer error", loaded);
            status = VEM_DEVICE_ERROR;
            goto done;
        }
    }
    for (uint32_t i = 0; i < count && status == VEM_STATUS_SUCCESS; ++i) {
        status = _VemVerifyVpdEntry(static_cast<VPD_BUFFER*>(device->EepromModule.Vpd), imageVpd, entries[i]);
    }
done:
    KOR_FREE(entries);
    KOR_FREE(words);
    KOR_FREE(imageVpd);
    return status;
}

// ---- The VPD in the PFA ---------------------------------------------------------------------------

VEM_STATUS _VemDualBankPfaGetVpdModuleDescriptor(VEM_DEVICE* /*device*/, void* descriptor) {
    if (descriptor == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *static_cast<VEM_PFA_VPD_MODULE_DESCRIPTOR*>(descriptor) = {VEM_PFA_VPD_TLV_TYPE, VEM_PFA_VPD_MAX_WORDS};
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemVpdFindPfaTlv(KOR_ADAPTER_HANDLE adapter, uint16_t type, uint32_t* offset, uint16_t* length) {
    if (adapter == nullptr || offset == nullptr || length == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t word = 0;
    KOR_STATUS read = KorReadEeprom16(adapter, VEM_VPD_PFA_POINTER_WORD, &word);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", read);
        return VEM_DEVICE_ERROR;
    }
    uint32_t start = word;
    if (_VemValidateNvmPointer(KorGetMacType(adapter), &start) != VEM_STATUS_SUCCESS) {
        VemDebugTrace("PFA pointer is not set\n");
        return VEM_VPD_TLV_NOT_FOUND;
    }
    uint16_t pfaLength = 0;
    read = KorReadEeprom16(adapter, start, &pfaLength);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", read);
        return VEM_DEVICE_ERROR;
    }
    // The PFA's words are start .. start + length - 1: its length word, then the TLVs.
    const uint64_t end = (uint64_t)start + pfaLength;
    uint64_t at = (uint64_t)start + 1;
    while (at + 1 < end) {
        uint16_t tlvType = 0;
        uint16_t tlvLength = 0;
        read = KorReadEeprom16(adapter, (uint32_t)at, &tlvType);
        if (read == KOR_SUCCESS) {
            read = KorReadEeprom16(adapter, (uint32_t)at + 1, &tlvLength);
        }
        if (read != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadEeprom16 error", read);
            return VEM_DEVICE_ERROR;
        }
        if (tlvType == type) {
            if (at + 2 + tlvLength > end) {
                VemDebugTrace("TLV 0x%X at offset 0x%X runs past the PFA (length %u)\n", type, (uint32_t)at, tlvLength);
                return VEM_STATUS_OUT_OF_RANGE;
            }
            *offset = (uint32_t)at;
            *length = tlvLength;
            return VEM_STATUS_SUCCESS;
        }
        at += 2 + (uint64_t)tlvLength;
    }
    return VEM_VPD_TLV_NOT_FOUND;
}

uint32_t _VemLoadVpdFromPfa(VEM_DEVICE* device, VPD_BUFFER* vpd) {
    if (device == nullptr || vpd == nullptr) {
        return VEM_VPD_PFA_FAILED;
    }
    VEM_PFA_VPD_MODULE_DESCRIPTOR descriptor = {};
    VEM_STATUS status = _VemPfaGetVpdModuleDescriptor(device, &descriptor);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPfaGetVpdModuleDescriptor error", status);
        return VEM_VPD_PFA_FAILED;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_VPD_PFA_FAILED;
    }
    uint32_t offset = 0;
    uint16_t length = 0;
    status = _VemVpdFindPfaTlv(adapter, descriptor.TlvType, &offset, &length);
    if (status == VEM_VPD_TLV_NOT_FOUND) {
        return VEM_VPD_PFA_NONE;
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSearchTlv error", status);
        return VEM_VPD_PFA_FAILED;
    }
    const KOR_STATUS read = KorReadEeprom16(adapter, offset + 1, &length);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", read);
        return VEM_VPD_PFA_FAILED;
    }
    if (length == 0 || length > descriptor.MaxWords) {
        VemDebugTrace("VPD size incorrect - 0x%X words\n", length);
        return VEM_VPD_PFA_FAILED;
    }
    auto* words = static_cast<uint16_t*>(KOR_ALLOCATE((uint32_t)length * 2));
    if (words == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_VPD_PFA_FAILED;
    }
    uint32_t result = VEM_VPD_PFA_FAILED;
    const KOR_STATUS buffer = KorReadEepromBuffer16(adapter, offset + 2, length, words);
    if (buffer != KOR_SUCCESS) {
        VemDebugTrace("KorReadEepromBuffer16 error: 0x%X\n", buffer);
    } else {
        const VPD_STATUS loaded = LoadVPDFromBuffer(words, length, vpd);
        if (loaded == VPD_SUCCESS) {
            // A VPD whose RV checksum is wrong has been damaged: it is not reported as valid.
            const VPD_STATUS checked = CheckVPDChecksum(vpd);
            if (checked == VPD_SUCCESS) {
                result = VEM_VPD_PFA_LOADED;
            } else {
                VEM_TRACE_FAILURE("VPD checksum incorrect", checked);
            }
        } else if (loaded == VPD_NOT_FOUND || loaded == VPD_BLANK) {
            VEM_TRACE_FAILURE("LoadVPDFromBuffer warning", loaded);
            result = VEM_VPD_PFA_NONE;
        } else {
            VEM_TRACE_FAILURE("LoadVPDFromBuffer error", loaded);
        }
    }
    KOR_FREE(words);
    return result;
}

VEM_STATUS _VemInventoryVpdFromPfa(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemInstallVpdLibrary();
    VPD_BUFFER* vpd = _VemGetDeviceVpd(device);
    const uint32_t loaded = vpd != nullptr ? _VemLoadVpdFromPfa(device, vpd) : VEM_VPD_PFA_FAILED;
    if (loaded == VEM_VPD_PFA_NONE) {
        VemDebugTrace("VPD was not found\n");
        device->EepromModule.VpdStatus = VEM_VPD_STATE_NONE;
        return VEM_STATUS_SUCCESS;
    }
    if (loaded != VEM_VPD_PFA_LOADED) {
        VemDebugTrace("Error while reading VPD\n");
        VemLogMessage(VEM_LOG_WARNING, "VPD is not valid.\n");
        device->EepromModule.VpdStatus = VEM_VPD_STATE_INVALID;
        return VEM_STATUS_SUCCESS;
    }
    const VEM_STATUS status = _VemReadFamilyVersion(&device->EepromModule);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadFamilyVersion error", status);
        return status;
    }
    device->EepromModule.VpdStatus = VEM_VPD_STATE_VALID;
    return VEM_STATUS_SUCCESS;
}
