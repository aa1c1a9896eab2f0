// The NVM settings file carried in the firmware package: every change record becomes a
// package-data TLV (type 16: PFA TLV type, word offset, count, words) appended to the package
// data of the package's device record, which the firmware applies when it activates the new
// NVM. The package header is rebuilt around the new package data: the component images keep
// their distance from the end of the header, and the new header replaces the old one in front
// of the SPI header and the image.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "images/pldm_package.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_pfa.h"
#include "textfiles/vem_nvm_settings.h"

namespace {

// The longest package header the firmware takes.
constexpr uint32_t kMaxPackageHeaderBytes = 1024;
// Words of a type-16 TLV's value besides the carried words: PFA TLV type, offset, count.
constexpr uint16_t kSettingTlvFixedWords = 3;
// A list item that carries no record.
constexpr VEM_STATUS kSettingsItemEmpty = 151;
// A copy that does not fit the new image.
constexpr VEM_STATUS kImageCopyFailed = 1;

bool _VemIsPackageComponent(uint16_t identifier) {
    return identifier == PLDM_COMPONENT_ID_NVM || identifier == PLDM_COMPONENT_ID_OROM ||
           identifier == PLDM_COMPONENT_ID_NETLIST;
}

}  // namespace

VEM_STATUS _VemDeserializePldmPackageData(const uint8_t* header, uint32_t length, pldm_handle* handle,
                                          pldm_package_data* data) {
    if (header == nullptr || handle == nullptr || data == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (pldm_handle_deserialize_header(header, length, handle) != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_handle_deserialize_header error", VEM_DUAL_BANK_IMAGE_UNREADABLE);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    if (handle->fw_dev_id_area.record_count != 1 || handle->fw_dev_id_area.records == nullptr) {
        VemDebugTrace("fw_dev_id_area.record_count is %u, expected 1.\n",
                      (unsigned)handle->fw_dev_id_area.record_count);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    const pldm_fw_dev_id_record& record = handle->fw_dev_id_area.records[0];
    if (pldm_package_data_deserialize_data(record.package_data, record.package_data_length, data) !=
        PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_package_data_deserialize_data error", VEM_DUAL_BANK_IMAGE_UNREADABLE);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemAddPackageDataTlv(VEM_DEVICE* device, pldm_package_data* data, const VEM_NVM_SETTINGS_TLV* setting) {
    if (device == nullptr || data == nullptr || setting == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_TLV_RECORD found = {setting->Type, 0, nullptr};
    uint32_t tlvOffset = 0;
    VEM_STATUS status = _VemSearchTlv(device, &found, &tlvOffset);
    if (status == VEM_STATUS_TLV_NOT_FOUND) {
        VemLogMessage(VEM_LOG_ERROR, "Failed to update NVM settings. TLV type out of scope.\n");
        return VEM_NVM_SETTINGS_APPLY_ERROR;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSearchTlv error", status);
        return status;
    }
    const uint32_t count = setting->WordsCount;
    if (setting->Offset > found.Length) {
        VemLogMessage(VEM_LOG_ERROR, "Failed to update NVM settings. Offset out of TLV range.\n");
        return VEM_NVM_SETTINGS_APPLY_ERROR;
    }
    if ((uint32_t)setting->Offset + count > found.Length) {
        VemLogMessage(VEM_LOG_ERROR, "Failed to update NVM settings. Buffer length out of TLV range.\n");
        return VEM_NVM_SETTINGS_APPLY_ERROR;
    }
    if (count != 0 && setting->Words == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t* bytes = nullptr;
    if (count != 0) {
        bytes = (uint8_t*)KOR_ALLOCATE(2u * count);
        if (bytes == nullptr) {
            VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
            return VEM_STATUS_NO_MEMORY;
        }
        memset(bytes, 0, 2u * count);
    }
    switch (setting->Cmd) {
    case VEM_NVM_SETTINGS_WRITE:
        for (uint32_t i = 0; i < count; i++) {
            bytes[2 * i] = (uint8_t)setting->Words[i];
            bytes[2 * i + 1] = (uint8_t)(setting->Words[i] >> 8);
        }
        break;
    case VEM_NVM_SETTINGS_MODIFY: {
        if (count == 0) {
            break;
        }
        uint16_t current = 0;
        status = _VemReadEeprom16(device, tlvOffset + 2u + setting->Offset, &current);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadEeprom16 error", status);
            KOR_FREE(bytes);
            return status;
        }
        const uint16_t word = (uint16_t)((current & ~setting->Mask) | (setting->Mask & setting->Words[0]));
        bytes[0] = (uint8_t)word;
        bytes[1] = (uint8_t)(word >> 8);
        break;
    }
    default:
        VemDebugTrace("NvmSettingsTlv->Cmd is unknown: %u\n", (unsigned)setting->Cmd);
        KOR_FREE(bytes);
        return VEM_STATUS_BAD_PARAMETER;
    }
    pldm_package_data_tlv tlv = {};
    tlv.type = PLDM_TLV_TYPE_NVM_SETTING;
    tlv.length = (uint16_t)(count + kSettingTlvFixedWords);
    tlv.nvm_tlv_type = setting->Type;
    tlv.nvm_offset = setting->Offset;
    tlv.nvm_count = (uint16_t)count;
    tlv.data = bytes;
    const PLDM_STATUS added = pldm_package_data_add_tlv(data, &tlv);
    KOR_FREE(bytes);
    if (added != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_package_data_add_tlv error", added);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetModulesOffset(const pldm_handle* handle, uint32_t* nvmOffset, uint32_t* oromOffset,
                                uint32_t* netlistOffset) {
    if (handle == nullptr || nvmOffset == nullptr || oromOffset == nullptr || netlistOffset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = VEM_SUCCESS;
    for (uint16_t i = 0; i < handle->component_area.count; i++) {
        const pldm_component_image_info& component = handle->component_area.components[i];
        if (!_VemIsPackageComponent(component.identifier)) {
            VemDebugTrace("Component identifier 0x%X is unknown.\n", component.identifier);
            status = VEM_STATUS_BAD_PARAMETER;
            continue;
        }
        // A component that lies inside the header it follows is not one.
        if (component.location_offset < handle->header_size) {
            VemDebugTrace("Component 0x%X lies inside the package header.\n", component.identifier);
            return VEM_DUAL_BANK_IMAGE_UNREADABLE;
        }
        const uint32_t relative = component.location_offset - handle->header_size;
        *(component.identifier == PLDM_COMPONENT_ID_NVM    ? nvmOffset
          : component.identifier == PLDM_COMPONENT_ID_OROM ? oromOffset
                                                           : netlistOffset) = relative;
    }
    return status;
}

VEM_STATUS _VemSetModulesOffset(pldm_handle* handle, uint32_t nvmOffset, uint32_t oromOffset, uint32_t netlistOffset) {
    if (handle == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t headerLength = 0;
    if (pldm_handle_count_header_length(handle, &headerLength) != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_handle_count_header_length error", VEM_DUAL_BANK_IMAGE_UNREADABLE);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    for (uint16_t i = 0; i < handle->component_area.count; i++) {
        pldm_component_image_info& component = handle->component_area.components[i];
        switch (component.identifier) {
        case PLDM_COMPONENT_ID_NVM: component.location_offset = headerLength + nvmOffset; break;
        case PLDM_COMPONENT_ID_OROM: component.location_offset = headerLength + oromOffset; break;
        case PLDM_COMPONENT_ID_NETLIST: component.location_offset = headerLength + netlistOffset; break;
        default: break;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetSerializedPldmHeaderBuffer(pldm_handle* handle, const pldm_package_data* data, uint8_t** header,
                                             uint16_t* headerLength) {
    if (handle == nullptr || data == nullptr || header == nullptr || headerLength == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *header = nullptr;
    *headerLength = 0;
    uint32_t dataLength = 0;
    if (pldm_package_data_count_length(data, &dataLength) != PLDM_STATUS_SUCCESS || dataLength > UINT16_MAX) {
        VEM_TRACE_FAILURE("pldm_package_data_count_length error", VEM_DUAL_BANK_IMAGE_UNREADABLE);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    uint8_t* bytes = (uint8_t*)KOR_ALLOCATE(dataLength);
    if (bytes == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    VEM_STATUS status = VEM_SUCCESS;
    uint32_t nvm = 0;
    uint32_t orom = 0;
    uint32_t netlist = 0;
    uint16_t length = 0;
    if (pldm_package_data_serialize_data(data, bytes, dataLength) != PLDM_STATUS_SUCCESS) {
        status = VEM_DUAL_BANK_IMAGE_UNREADABLE;
        VEM_TRACE_FAILURE("pldm_package_data_serialize_data error", status);
    } else if ((status = _VemGetModulesOffset(handle, &nvm, &orom, &netlist)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetModulesOffset error", status);
    } else if (handle->fw_dev_id_area.record_count != 1 || handle->fw_dev_id_area.records == nullptr) {
        status = VEM_DUAL_BANK_IMAGE_UNREADABLE;
        VemDebugTrace("fw_dev_id_area.record_count is %u, expected 1.\n",
                      (unsigned)handle->fw_dev_id_area.record_count);
    } else if (pldm_handle_set_data_field(&handle->fw_dev_id_area.records[0].package_data,
                                          &handle->fw_dev_id_area.records[0].package_data_length, bytes,
                                          (uint16_t)dataLength) != PLDM_STATUS_SUCCESS) {
        status = VEM_DUAL_BANK_IMAGE_UNREADABLE;
        VEM_TRACE_FAILURE("pldm_handle_set_data_field error", status);
    } else if ((status = _VemSetModulesOffset(handle, nvm, orom, netlist)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSetModulesOffset error", status);
    } else if (pldm_handle_count_header_length(handle, &length) != PLDM_STATUS_SUCCESS) {
        status = VEM_DUAL_BANK_IMAGE_UNREADABLE;
        VEM_TRACE_FAILURE("pldm_handle_count_header_length error", status);
    } else if (length > kMaxPackageHeaderBytes) {
        VemLogMessage(VEM_LOG_ERROR, "Failed to update NVM settings. Buffer length exceeds 1KByte.\n");
        status = VEM_NVM_SETTINGS_APPLY_ERROR;
    }
    KOR_FREE(bytes);
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint8_t* serialized = (uint8_t*)KOR_ALLOCATE(length);
    if (serialized == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    if (pldm_handle_serialize_header(handle, serialized, length) != PLDM_STATUS_SUCCESS) {
        KOR_FREE(serialized);
        VEM_TRACE_FAILURE("pldm_handle_serialize_header error", VEM_DUAL_BANK_IMAGE_UNREADABLE);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    *header = serialized;
    *headerLength = length;
    return VEM_SUCCESS;
}

VEM_STATUS _VemReplacePldmHeaderInNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, const uint8_t* header,
                                           uint16_t headerLength) {
    if (device == nullptr || image == nullptr || header == nullptr || headerLength == 0 || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // What followed the old header follows the new one unchanged: an SPI block, the images of
    // every component and any bytes between them, so that each component keeps its distance
    // from the header's end (the image proper is only the NVM component of it).
    const uint8_t* end = image->Buffer + image->BufferSize;
    const uint8_t* tail = image->PldmHeader != nullptr ? image->PldmHeader + image->PldmHeaderSize : nullptr;
    const uint64_t tailLength = tail != nullptr && image->PldmImageSize >= image->PldmHeaderSize
                                    ? (uint64_t)image->PldmImageSize - image->PldmHeaderSize
                                    : 0;
    const uint64_t size = (uint64_t)headerLength + tailLength;
    if (tail == nullptr || size > UINT32_MAX) {
        return kImageCopyFailed;
    }
    if (tail < image->Buffer || tail + tailLength > end) {
        VemDebugTrace("The image's parts do not lie inside its buffer.\n");
        return kImageCopyFailed;
    }
    uint8_t* buffer = (uint8_t*)KOR_ALLOCATE(size);
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(buffer, header, headerLength);
    memcpy(buffer + headerLength, tail, tailLength);
    const uint32_t type = image->ImageType;
    _VemReleaseImageHandle(image);
    const VEM_STATUS status = _VemInitializeImageHandle(device, type, buffer, (uint32_t)size, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeImageHandle error", status);
    }
    return status;
}

VEM_STATUS _VemDoubleBankDeviceModifyNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (device->NvmSettingsFilePath[0] == '\0') {
        return VEM_SUCCESS;
    }
    if (!_VemIsPldmImage(image) || image->PldmHeader < image->Buffer ||
        image->PldmHeader >= image->Buffer + image->BufferSize) {
        VemDebugTrace("The NVM image carries no firmware package for the NVM settings.\n");
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    // The whole package from its header on, as far as the buffer holds it.
    const uint32_t available = (uint32_t)(image->Buffer + image->BufferSize - image->PldmHeader);
    const uint32_t packageLength =
        image->PldmImageSize != 0 && image->PldmImageSize < available ? image->PldmImageSize : available;
    pldm_handle handle;
    pldm_handle_init(&handle);
    pldm_package_data data;
    pldm_package_data_init(&data);
    VEM_LIST* settings = nullptr;
    uint8_t* header = nullptr;
    uint16_t headerLength = 0;
    VEM_STATUS status = _VemDeserializePldmPackageData(image->PldmHeader, packageLength, &handle, &data);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDeserializePldmPackageData error", status);
    } else if ((status = _VemReadNvmSettingsFile(device->NvmSettingsFilePath, &settings)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmSettingsFile error", status);
    } else {
        for (VEM_LIST_ITEM* item = VemListGetHead(settings); item != nullptr && status == VEM_SUCCESS;
             item = VemListGetNextItem(item)) {
            const auto* setting = static_cast<const VEM_NVM_SETTINGS_TLV*>(VemListGetItemData(item));
            status = setting == nullptr ? kSettingsItemEmpty : _VemAddPackageDataTlv(device, &data, setting);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemAddPackageDataTlv error", status);
            }
        }
        if (status == VEM_SUCCESS &&
            (status = _VemGetSerializedPldmHeaderBuffer(&handle, &data, &header, &headerLength)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetSerializedPldmHeaderBuffer error", status);
        }
        if (status == VEM_SUCCESS &&
            (status = _VemReplacePldmHeaderInNvmImage(device, image, header, headerLength)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReplacePldmHeaderInNvmImage error", status);
        }
    }
    if (settings != nullptr) {
        _VemFreeNvmSettingsList(settings);
    }
    KOR_FREE(header);
    pldm_package_data_free(&data);
    pldm_handle_free(&handle);
    return status;
}
