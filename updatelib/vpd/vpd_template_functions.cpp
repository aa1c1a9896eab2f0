// The template functions of the VPD_DATA templates: the values read from the device (NVM
// version, branding string, PBA, NVM words), each formatted with its conversion.
#include <cstdio>
#include <cstring>

#include "kor_names.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "nvmmap/vem_nvmmap.h"
#include "preserve/vem_preserve.h"
#include "vpd/vem_vpd_template.h"

namespace {

constexpr uint32_t kVemBrandingRoom = 256;

// The conversion applied to a number (the conversion must be an integer one).
VEM_STATUS _VemFormatNumber(const VEM_VPD_TEMPLATE_PIECE* piece, uint32_t value, char* out) {
    if (piece->Text) {
        VemDebugTrace("VPD template conversion '%s' cannot show a number.\n", piece->Conversion);
        return VEM_VPD_TEMPLATE_BAD;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(out, VEM_VPD_TEMPLATE_TEXT_MAX + 1, piece->Conversion, value);
#pragma GCC diagnostic pop
    return VEM_SUCCESS;
}

VEM_STATUS _VemFormatText(const VEM_VPD_TEMPLATE_PIECE* piece, const char* value, char* out) {
    if (!piece->Text) {
        VemDebugTrace("VPD template conversion '%s' cannot show a text.\n", piece->Conversion);
        return VEM_VPD_TEMPLATE_BAD;
    }
    snprintf(out, VEM_VPD_TEMPLATE_TEXT_MAX + 1, "%s", value);
    return VEM_SUCCESS;
}

VEM_STATUS _VemTemplateNvmVersion(VEM_DEVICE* device, const char* argument, const VEM_VPD_TEMPLATE_PIECE* piece,
                                  char* out) {
    VEM_FLB_VERSION version = {};
    version.Major = (uint16_t)device->EepromModule.NvmVersion.Parts[0];
    version.Minor = (uint16_t)device->EepromModule.NvmVersion.Parts[1];
    uint8_t value = 0;
    const VEM_STATUS status = _VemGetVpdTemplateVersionByte(&version, argument, &value);
    if (status != VEM_SUCCESS) {
        return status;
    }
    return _VemFormatNumber(piece, value, out);
}

VEM_STATUS _VemTemplateBranding(VEM_DEVICE* device, const char* /*argument*/, const VEM_VPD_TEMPLATE_PIECE* piece,
                                char* out) {
    if (device->CurrentFunction == nullptr || device->CurrentFunction->Node == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    char branding[kVemBrandingRoom] = {};
    uint32_t length = sizeof branding;
    if (KorGetDeviceBrandingString(device->CurrentFunction->Node->Location, branding, &length) != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetDeviceBrandingString error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    branding[sizeof branding - 1] = '\0';
    return _VemFormatText(piece, branding, out);
}

VEM_STATUS _VemTemplatePba(VEM_DEVICE* device, const char* /*argument*/, const VEM_VPD_TEMPLATE_PIECE* piece,
                           char* out) {
    char pba[VEM_PBA_SIZE + 1] = {};
    memcpy(pba, device->Pba, VEM_PBA_SIZE);
    return _VemFormatText(piece, strcmp(pba, "N/A") == 0 ? "" : pba, out);
}

VEM_STATUS _VemTemplateWord(VEM_DEVICE* device, const char* argument, uint32_t part,
                            const VEM_VPD_TEMPLATE_PIECE* piece, char* out) {
    uint16_t word = 0;
    const VEM_STATUS status = _VemGetFlb3DeviceUintWord(device, argument, &word);
    if (status != VEM_SUCCESS) {
        return status;
    }
    const uint32_t value = part == 0 ? word : part == 1 ? (uint32_t)(word & 0xFF) : (uint32_t)(word >> 8);
    return _VemFormatNumber(piece, value, out);
}

VEM_STATUS _VemTemplateDeviceWord(VEM_DEVICE* device, const char* argument, const VEM_VPD_TEMPLATE_PIECE* piece,
                                  char* out) {
    return _VemTemplateWord(device, argument, 0, piece, out);
}
VEM_STATUS _VemTemplateDeviceLowByte(VEM_DEVICE* device, const char* argument, const VEM_VPD_TEMPLATE_PIECE* piece,
                                     char* out) {
    return _VemTemplateWord(device, argument, 1, piece, out);
}
VEM_STATUS _VemTemplateDeviceHighByte(VEM_DEVICE* device, const char* argument, const VEM_VPD_TEMPLATE_PIECE* piece,
                                      char* out) {
    return _VemTemplateWord(device, argument, 2, piece, out);
}

struct VemTemplateFunction {
    const char* Name;
    VEM_STATUS (*Function)(VEM_DEVICE* device, const char* argument, const VEM_VPD_TEMPLATE_PIECE* piece, char* out);
};
constexpr VemTemplateFunction kVemTemplateFunctions[] = {
    {"nvmversion", _VemTemplateNvmVersion},
    {"brandingstring", _VemTemplateBranding},
    {"pba", _VemTemplatePba},
    {"get_dev_word", _VemTemplateDeviceWord},
    {"get_dev_low_byte", _VemTemplateDeviceLowByte},
    {"get_dev_high_byte", _VemTemplateDeviceHighByte},
};

}  // namespace

bool _VemIsVpdTemplateFunction(const char* name) {
    for (const VemTemplateFunction& row : kVemTemplateFunctions) {
        if (strcmp(row.Name, name) == 0) {
            return true;
        }
    }
    return false;
}

VEM_STATUS _VemCallVpdTemplateFunction(VEM_DEVICE* device, const char* name, const char* argument,
                                       const VEM_VPD_TEMPLATE_PIECE* piece, char* out) {
    if (device == nullptr || name == nullptr || argument == nullptr || piece == nullptr || out == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (const VemTemplateFunction& row : kVemTemplateFunctions) {
        if (strcmp(row.Name, name) == 0) {
            return row.Function(device, argument, piece, out);
        }
    }
    return VEM_VPD_TEMPLATE_NOT_FOUND;
}

VEM_STATUS _VemGetFlb3DeviceUintWord(VEM_DEVICE* device, const char* text, uint16_t* word) {
    if (device == nullptr || text == nullptr || word == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_VPD_TEMPLATE_LOCATION parsed = {};
    VEM_STATUS status = _VemGetFlb3LocationData(text, &parsed);
    if (status != VEM_SUCCESS) {
        return status;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    VEM_NVM_LOCATION location = {};
    location.Type = parsed.Type;
    location.Offset1 = parsed.Offsets[0];
    location.Offset2 = parsed.Offsets[1];
    location.Offset3 = parsed.Offsets[2];
    location.Size = 1;
    VEM_NVM_OFFSET offset = {};
    status = _VemGetNvmLocation(&source, &offset, location);
    if (status == VEM_PRESERVE_NOT_USED || status == VEM_STATUS_OUT_OF_RANGE) {
        VemDebugTrace("Device NVM location (0x%X 0x%X 0x%X) is not set.\n", (unsigned)parsed.Offsets[0],
                      (unsigned)parsed.Offsets[1], (unsigned)parsed.Offsets[2]);
        *word = 0;
        return VEM_SUCCESS;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
        return status;
    }
    const uint32_t index = offset.Type == VEM_OFFSET_WORD ? offset.Offset : offset.Offset / 2;
    const KOR_EEPROM_INFO* eeprom = KorGetEepromInfo(handle);
    if (eeprom == nullptr) {
        VEM_TRACE_FAILURE("KorGetEepromInfo error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS read =
        index < eeprom->Size ? KorReadEeprom16(handle, index, word) : KorReadFlash16(handle, index * 2, word);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("NVM word read error", read);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}
