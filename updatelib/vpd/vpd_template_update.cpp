// The VPD update from template: applying the records of a VPD_DATA image to a loaded VPD, the
// per-device update from its FLB file, the walk over the devices, and the FLB queries the
// inventory uses to find a template for a device.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "core/vem_exit_code.h"
#include "images/vem_images.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "vpd/vem_vpd.h"
#include "vpd/vem_vpd_template.h"
#include "walks/vem_device_heading.h"

namespace {

// The value of one template: the prefix, then each conversion's formatted argument and the
// literal text after it. 0 or the record's failure (23, or a function's own failure).
VEM_STATUS _VemBuildTemplateValue(VEM_DEVICE* device, const VEM_VPD_TEMPLATE* parsed,
                                  const VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES], char* value) {
    snprintf(value, VEM_VPD_TEMPLATE_TEXT_MAX + 1, "%s", parsed->Prefix);
    const VEM_FLB_VERSION* vpdVersion = &table[VEM_FLB_INDEX_VPD_DATA];
    for (uint32_t i = 0; i < parsed->Count; ++i) {
        const VEM_VPD_TEMPLATE_PIECE* piece = &parsed->Pieces[i];
        char name[32] = {};
        const char* rest = nullptr;
        _VemSplitVpdTemplateArgument(piece->Argument, name, sizeof name, &rest);
        char formatted[VEM_VPD_TEMPLATE_TEXT_MAX + 1] = {};
        uint32_t index = 0;
        VEM_STATUS status = VEM_SUCCESS;
        if (_VemGetVpdTemplateComponentIndex(name, &index) == VEM_SUCCESS) {
            uint8_t byte = 0;
            status = _VemGetVpdTemplateVersionByte(&table[index], rest, &byte);
            if (status == VEM_SUCCESS) {
                if (piece->Text) {
                    VemDebugTrace("VPD template conversion '%s' cannot show a number.\n", piece->Conversion);
                    return VEM_VPD_TEMPLATE_BAD;
                }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                snprintf(formatted, sizeof formatted, piece->Conversion, (unsigned)byte);
#pragma GCC diagnostic pop
            }
        } else if (!_VemIsVpdTemplateFunction(name)) {
            status = VEM_VPD_TEMPLATE_NOT_FOUND;
        } else if (vpdVersion->Major < 2) {
            VemDebugTrace("VPD template function '%s' needs a VPD_DATA image of version 2.0.0.0 or later.\n", name);
            return VEM_VPD_TEMPLATE_TOO_OLD;
        } else {
            status = _VemCallVpdTemplateFunction(device, name, rest, piece, formatted);
        }
        if (status == VEM_VPD_TEMPLATE_NOT_FOUND) {
            VemDebugTrace("VPD template argument '%s' is not known.\n", piece->Argument);
            return VEM_VPD_TEMPLATE_BAD;
        }
        if (status != VEM_SUCCESS) {
            return status;
        }
        const size_t used = strlen(value);
        snprintf(value + used, VEM_VPD_TEMPLATE_TEXT_MAX + 1 - used, "%s%s", formatted, piece->Literal);
    }
    return VEM_SUCCESS;
}

// Stores the value as the record's field by its action: 0, 107 or 111.
VEM_STATUS _VemApplyTemplateAction(const VEM_VPD_TEMPLATE_RECORD* record, const char* value, VPD_BUFFER* vpd) {
    auto* field = static_cast<VPD_FIELD*>(KOR_ALLOCATE(sizeof(VPD_FIELD)));
    if (field == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    memset(field, 0, sizeof *field);
    field->Type = record->FieldType;
    field->Keyword[0] = record->Keyword[0];
    field->Keyword[1] = record->Keyword[1];
    field->Length = (uint16_t)strlen(value);
    memcpy(field->Data, value, field->Length);
    VEM_STATUS result = VEM_SUCCESS;
    bool create = record->Action == VEM_VPD_ACTION_CREATE;
    if (record->Action == VEM_VPD_ACTION_MODIFY || record->Action == VEM_VPD_ACTION_MODIFY_OR_CREATE) {
        const VPD_STATUS status = ModifyVPDField(vpd, field);
        if (status == VPD_NO_SPACE) {
            VemDebugTrace("\tFailed to modify VPD field '%c%c' - not enough space.\n", record->Keyword[0],
                          record->Keyword[1]);
        }
        if (status != VPD_SUCCESS) {
            if (record->Action == VEM_VPD_ACTION_MODIFY_OR_CREATE) {
                create = true;
            } else {
                result = VEM_VPD_TEMPLATE_MODIFY_FAILED;
            }
        }
    }
    if (create) {
        const VPD_STATUS status = CreateVPDField(vpd, field);
        if (status != VPD_SUCCESS) {
            if (status == VPD_NO_SPACE) {
                VemDebugTrace("\tFailed to add new VPD field '%c%c' - not enough space.\n", record->Keyword[0],
                              record->Keyword[1]);
            } else {
                VemDebugTrace("\tFailed to add new VPD field '%c%c'.\n", record->Keyword[0], record->Keyword[1]);
            }
            result = VEM_VPD_TEMPLATE_CREATE_FAILED;
        }
    }
    KOR_FREE(field);
    return result;
}

VEM_STATUS _VemInventoryFlbExists(const uint8_t* flb, uint32_t length, uint32_t imageType) {
    return VemCheckFlb3ImageExistence(flb, length, imageType);
}

VEM_STATUS _VemInventoryFlbSupports(const uint8_t* flb, uint32_t length, uint32_t imageType, uint32_t offset,
                                    uint64_t deviceId, uint32_t revision, uint32_t ignoreRevision) {
    const ZOR_4PART_DEVICE_ID id = ZorUnpackDeviceId(deviceId);
    return _VemValidateFlb3SupportedDevices(flb, length, imageType, offset, &id, (uint16_t)revision,
                                            (uint8_t)ignoreRevision);
}

VEM_STATUS _VemInventoryDeviceId(VEM_DEVICE* device, uint64_t* deviceId) {
    ZOR_4PART_DEVICE_ID id = {};
    uint16_t revision = 0;
    const VEM_STATUS status = _VemGet4PartDeviceId(device, &id, &revision);
    if (status == VEM_SUCCESS) {
        *deviceId = ZorPackDeviceId(id);
    }
    return status;
}

// Reads the FLB file of the device's OROM IMAGE into a new buffer.
VEM_STATUS _VemReadTemplateFlb(VEM_DEVICE* device, uint8_t** flb, uint32_t* length) {
    uint32_t size = 0;
    VEM_STATUS status =
        _VemReadImageFromFile(device, device->OromModule.ImagePath, VEM_IMAGE_KIND_OROM, nullptr, &size);
    if (status != VEM_SUCCESS) {
        return status;
    }
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size == 0 ? 1 : size));
    if (buffer == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    memset(buffer, 0, size == 0 ? 1 : size);
    status = _VemReadImageFromFile(device, device->OromModule.ImagePath, VEM_IMAGE_KIND_OROM, buffer, &size);
    if (status != VEM_SUCCESS) {
        KOR_FREE(buffer);
        return status;
    }
    *flb = buffer;
    *length = size;
    return VEM_SUCCESS;
}

// The steps of the update between reading the FLB file and writing the VPD.
VEM_STATUS _VemUpdateVpdFromFlbBuffer(VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint8_t** data) {
    if (VemCheckFlb3ImageExistence(flb, length, VEM_FLB_INDEX_COMBO) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("No combo image in FLB file", VEM_VPD_TEMPLATE_BAD);
        return VEM_VPD_TEMPLATE_BAD;
    }
    uint32_t dataLength = 0;
    VEM_STATUS status = VemGetFlb3ImageBuffer(device, flb, length, VEM_FLB_INDEX_VPD_DATA, 1, nullptr, &dataLength);
    if (status != VEM_SUCCESS || dataLength == 0) {
        VemDebugTrace("Cannot find VPD_DATA image in FLB file.\n");
        return VEM_VPD_TEMPLATE_BAD;
    }
    *data = static_cast<uint8_t*>(KOR_ALLOCATE(dataLength));
    if (*data == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    status = VemGetFlb3ImageBuffer(device, flb, length, VEM_FLB_INDEX_VPD_DATA, 1, *data, &dataLength);
    if (status != VEM_SUCCESS) {
        VemDebugTrace("Cannot find VPD_DATA image in FLB file.\n");
        return VEM_VPD_TEMPLATE_BAD;
    }
    VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES] = {};
    status = VemGetFlb3ComponentsVersions(device, flb, length, table);
    if (status == VEM_FLB_NOT_FOUND || status == VEM_FLB_BAD_FILE) {
        VemDebugTrace("Cannot read FLB component version.\n");
        return status;
    }
    // Any other failure leaves the versions read so far.
    const VEM_FLB_VERSION* version = &table[VEM_FLB_INDEX_VPD_DATA];
    if (!_VemIsVpdTemplateVersionAccepted(version)) {
        VemLogMessage(VEM_LOG_ERROR, "Unknown VPD image version in FLB file [%d.%d.%d.%d].\n",
                      (int)(uint8_t)version->Major, (int)(uint8_t)version->Minor, (int)(version->Build & 0xFF),
                      (int)(version->Build >> 8));
        return VEM_VPD_TEMPLATE_BAD;
    }
    VPD_BUFFER* vpd = _VemGetDeviceVpd(device);
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (vpd == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    if (handle == nullptr || LoadVPD(handle, vpd) != VPD_SUCCESS) {
        VEM_TRACE_FAILURE("LoadVPD error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    status = VemModifyVpdByTemplates(device, *data, dataLength, table, vpd);
    if (status != VEM_SUCCESS) {
        // The device's VPD is not written; the record's copy is read again from the device.
        LoadVPD(handle, vpd);
        return status;
    }
    if (SaveVPD(vpd) != VPD_SUCCESS) {
        VEM_TRACE_FAILURE("SaveVPD error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

}  // namespace

bool _VemIsVpdTemplateVersionAccepted(const VEM_FLB_VERSION* version) {
    if (version->Major < 2) {
        return true;
    }
    return version->Major == 2 && version->Minor == 0 && version->Build == 0;
}

VEM_STATUS VemModifyVpdByTemplates(VEM_DEVICE* device, const uint8_t* data, uint32_t length,
                                   const VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES], VPD_BUFFER* vpd) {
    if (device == nullptr || data == nullptr || table == nullptr || vpd == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    auto* parsed = static_cast<VEM_VPD_TEMPLATE*>(KOR_ALLOCATE(sizeof(VEM_VPD_TEMPLATE)));
    auto* value = static_cast<char*>(KOR_ALLOCATE(VEM_VPD_TEMPLATE_TEXT_MAX + 1));
    VEM_STATUS status = parsed == nullptr || value == nullptr ? VEM_STATUS_NO_MEMORY : VEM_SUCCESS;
    VEM_VPD_TEMPLATE_RECORD record = {};
    uint32_t offset = 0;
    // The first failing record ends the walk: the caller then writes nothing.
    while (status == VEM_SUCCESS && offset < length) {
        status = _VemReadVpdTemplateRecord(data, length, offset, &record);
        if (status != VEM_SUCCESS) {
            break;
        }
        status = _VemParseVpdTemplate(record.Text, record.TextLength, parsed);
        if (status == VEM_SUCCESS) {
            status = _VemBuildTemplateValue(device, parsed, table, value);
        }
        if (status == VEM_SUCCESS) {
            status = _VemApplyTemplateAction(&record, value, vpd);
        }
        offset += record.Length;
    }
    if (status != VEM_SUCCESS && status != VEM_STATUS_NO_MEMORY) {
        VemDebugTrace("Failed to parse VPD field '%c%c' from VPD template.\n",
                      record.Keyword[0] ? record.Keyword[0] : ' ', record.Keyword[1] ? record.Keyword[1] : ' ');
    }
    KOR_FREE(parsed);
    KOR_FREE(value);
    return status;
}

VEM_STATUS VemUpdateVpdFromFlb(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t* flb = nullptr;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t vpdOffset = 0;
    VEM_STATUS status = _VemGetVpdOffset(device, 0, &vpdOffset);
    if (status != VEM_SUCCESS) {
        VemDebugTrace("VPD pointer is incorrect.\n");
    } else {
        status = _VemReadTemplateFlb(device, &flb, &length);
    }
    if (status == VEM_SUCCESS) {
        status = _VemUpdateVpdFromFlbBuffer(device, flb, length, &data);
    }
    device->VpdTemplateState.State = VEM_MODULE_DONE;
    device->VpdTemplateState.Result = VemFilterReturnCode(status, VEM_VPD_TEMPLATE_BAD);
    KOR_FREE(flb);
    KOR_FREE(data);
    return status;
}

VEM_STATUS VemUpdateVpd(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemLogMessage(VEM_LOG_INFO, "Update VPD with VPD template\n");
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct error", VEM_INVENTORY_ERROR);
            return VEM_INVENTORY_ERROR;
        }
        if (device == nullptr) {
            continue;
        }
        _VemLogDeviceHeading(device);
        if (device->VpdTemplateState.State != VEM_MODULE_UPDATE_REQUIRED) {
            VemLogMessage(VEM_LOG_INFO, "\tSkipping VPD update with VPD template.\n");
            continue;
        }
        VemLogMessage(VEM_LOG_INFO, "\tVPD update with VPD template started.\n");
        const VEM_STATUS status = VemUpdateVpdFromFlb(device);
        if (status != VEM_STATUS_SUCCESS) {
            VemLogMessage(VEM_LOG_ERROR, "\tVPD update with VPD template failed.\n");
            VEM_TRACE_FAILURE("VemUpdateVpdFromFlb error", status);
            // A later device's success never hides this failure.
            _VemKeepFirstFailure(&result, status);
        } else {
            VemLogMessage(VEM_LOG_INFO, "\tVPD update with VPD template successful.\n");
        }
    }
    return result;
}

void _VemInstallVpdTemplateServices() {
    VEM_INVENTORY_IMAGE_SERVICES services = {};
    services.CheckImageExistence = _VemInventoryFlbExists;
    services.FindImage = _VemFindFlb3Image;
    services.ValidateSupportedDevices = _VemInventoryFlbSupports;
    services.Get4PartDeviceId = _VemInventoryDeviceId;
    services.GetVpdSize = _VemVpdGetSize;
    _VemSetInventoryImageServices(&services);
}
