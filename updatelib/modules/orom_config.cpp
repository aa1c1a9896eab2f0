// Validation of a configuration section's OROM IMAGE against its FLB file: the file, the
// CIVD and the downgrade rule, the configured component versions and the combo the FLB
// allows the device.
#include <cstring>

#include "config/vem_config.h"
#include "images/vem_images.h"
#include "inventory/vem_inventory.h"
#include "devices/vem_device_init.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_flb.h"
#include "readers/vem_readers.h"
#include "zor.h"

namespace {

// The configured version word of a component type (CLP loaders share the SMCLP keyword).
uint8_t* _VemOromConfigVersion(VEM_CONFIG_DEVICE* s, uint32_t type) {
    switch (type) {
    case 1: return s->PxeVersion;
    case 7: return s->EfiVersion;
    case 8: return s->EfiAarch64Version;
    case 3: return s->IscsiVersion;
    case 5: return s->FcoeVersion;
    case 11: return s->OcdVersion;
    case 17: return s->EfiFcoeVersion;
    case 19: return s->FcodeVersion;
    case 2:
    case 13: return s->SmclpVersion;
    default: return nullptr;
    }
}
// The component types with a configuration keyword and their FLB image-type index.
struct VemOromTypeIndex {
    uint32_t Type;
    uint32_t FlbIndex;
};
constexpr VemOromTypeIndex kVemOromKeywords[] = {{1, 3},   {7, 5},   {8, 12}, {3, 6}, {5, 7},
                                                 {11, 14}, {17, 23}, {19, 9}, {2, 8}, {13, 18}};

uint32_t _VemWord(const uint8_t v[4]) {
    return (uint32_t)v[0] | (uint32_t)v[1] << 8 | (uint32_t)v[2] << 16 | (uint32_t)v[3] << 24;
}
bool _VemIsUnset(const uint8_t v[4]) { return _VemWord(v) == 0; }
bool _VemIsTakeFromFlb(const uint8_t v[4]) { return _VemWord(v) == 0xFFFFFFFF; }

uint32_t _VemCivdOf(const VEM_FLB_VERSION& v) {
    return (uint32_t)(v.Major & 0xFF) << 24 | (uint32_t)(v.Minor & 0xFFFF) << 8 | (uint32_t)(v.Build & 0xFF);
}
void _VemCivdParts(uint32_t civd, int* major, int* minor, int* build) {
    *major = (int)(civd >> 24);
    *minor = (int)(civd >> 8 & 0xFFFF);
    *build = (int)(civd & 0xFF);
}

VEM_STATUS _VemValidateOromFile(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section, bool* goOn) {
    *goOn = false;
    if (section->OromImage[0] == '\0') {
        VemDebugTrace("Skipping OROM validation.\n");
        return VEM_SUCCESS;
    }
    if (!_VemValidateFileNameCharacters(section->OromImage)) {
        VemLogMessage(VEM_LOG_ERROR, "Invalid characters detected in OROM image file name [%s].\n", section->OromImage);
        return VEM_CONFIG_FILE_ERROR;
    }
    if ((device->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE) != 0 && section->NvmImage[0] == '\0') {
        VemLogMessage(VEM_LOG_WARNING,
                      "%04X:%04X:%04X:%04X adapter is in recovery mode but NVM image is not provided with OROM image "
                      "in the configuration file for device '%s' - OROM update will not be taken.\n",
                      section->VendorIds[0], section->DeviceIds[0], section->SubVendorIds[0], section->SubDeviceIds[0],
                      section->DeviceName);
        section->OromImage[0] = '\0';
        return VEM_SUCCESS;
    }
    if (!_VemIsOromSupported(device)) {
        VemLogMessage(VEM_LOG_ERROR, "OROM image is not allowed for device '%s'.\n", section->DeviceName);
        return VEM_CONFIG_FILE_ERROR;
    }
    if (!_VemIsFileReadable(section->OromImage)) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open OROM image file [%s].\n", section->OromImage);
        return VEM_CONFIG_FILE_ERROR;
    }
    *goOn = true;
    return VEM_SUCCESS;
}

VEM_STATUS _VemValidateOromCivd(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section, uint32_t flbCivd, uint32_t flags) {
    int a, b, c, x, y, z;
    if (flbCivd == 0 && section->Civd != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Cannot determine CIVD value.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    if (section->Civd == 0) {
        section->Civd = flbCivd;
    } else if (section->Civd != flbCivd) {
        _VemCivdParts(section->Civd, &a, &b, &c);
        _VemCivdParts(flbCivd, &x, &y, &z);
        VemLogMessage(VEM_LOG_ERROR,
                      "Config file CIVD doesn't match FLB image version [config: %d.%d.%d, image: %d.%d.%d].\n", a, b,
                      c, x, y, z);
        return VEM_CONFIG_FILE_ERROR;
    }
    const uint8_t downgrade =
        (flags & VEM_MATCH_KEEP_OROM_DOWNGRADE) != 0 ? device->OromModule.Downgrade : section->OromDowngrade;
    if (section->DeviceCivd != 0 && section->Civd < section->DeviceCivd && downgrade == 0) {
        VemLogMessage(VEM_LOG_ERROR, "OROM downgrade forbidden [config CIVD: 0x%X, image CIVD: 0x%X].\n", section->Civd,
                      section->DeviceCivd);
        return VEM_CONFIG_FILE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemValidateOromFlb3Version(VEM_CONFIG_DEVICE* section, const VEM_FLB_VERSION* table) {
    for (const VemOromTypeIndex& k : kVemOromKeywords) {
        uint8_t* configured = _VemOromConfigVersion(section, k.Type);
        if (k.Type == 13 || _VemIsUnset(configured)) {
            continue;  // the CLP loader shares the SMCLP keyword, checked as SMCLP
        }
        const VEM_FLB_VERSION& flb = table[k.FlbIndex];
        const char* name = _VemGetOromComponentName(k.Type);
        if (flb.Major == 0 && flb.Minor == 0 && flb.Build == 0) {
            VemLogMessage(VEM_LOG_ERROR, "FLB version invalid (null) for %s.\n", name);
            return VEM_CONFIG_FILE_ERROR;
        }
        // The FLB's 16-bit major, minor, build as the configuration's four bytes.
        const uint8_t fromFlb[4] = {(uint8_t)flb.Major, (uint8_t)flb.Minor, (uint8_t)flb.Build,
                                    (uint8_t)(flb.Build >> 8)};
        if (_VemIsTakeFromFlb(configured)) {
            memcpy(configured, fromFlb, 4);
        } else if (memcmp(configured, fromFlb, 4) != 0) {
            VemLogMessage(VEM_LOG_ERROR,
                          "Config file OROM version does not match FLB version [%s: config: %d.%d.%d.%d, FLB: "
                          "%d.%d.%d.%d].\n",
                          name, configured[0], configured[1], configured[2], configured[3], fromFlb[0], fromFlb[1],
                          fromFlb[2], fromFlb[3]);
            return VEM_CONFIG_FILE_ERROR;
        }
    }
    return VEM_SUCCESS;
}

void _VemLogComboNames(const uint32_t* combo) {
    char line[512] = "\t";
    for (uint32_t i = 0; i < ZOR_COMBO_LIST_SIZE && combo[i] != 0; ++i) {
        if (combo[i] == ZOR_IMAGE_ISCSI_SETUP || combo[i] == ZOR_IMAGE_40G_INTERFACE) {
            continue;
        }
        const uint32_t shown = combo[i] == ZOR_IMAGE_CLP_LOADER ? ZOR_IMAGE_CLP : combo[i];
        const size_t used = strlen(line);
        snprintf(line + used, sizeof line - used, " %s", _VemGetOromComponentName(shown));
    }
    VemLogMessage(VEM_LOG_INFO, "%s\n", line);
}

VEM_STATUS _VemVerifyComboTypes(VEM_DEVICE* device, const uint8_t* flb, uint32_t flbSize, const uint32_t* combo) {
    ZOR_4PART_DEVICE_ID id = {};
    if (_VemGet4PartDeviceId(device, &id, nullptr) != VEM_SUCCESS) {
        return VEM_OROM_BUILD_ERROR;
    }
    if (ZorIsImageComboAllowed(ZorPackDeviceId(id), flb, flbSize, combo)) {
        return VEM_SUCCESS;
    }
    VemLogMessage(VEM_LOG_INFO, "Unsupported OROM Combo Image for device %X-%X-%X-%X.\n", id.VendorId, id.DeviceId,
                  id.SubsystemVendorId, id.SubsystemDeviceId);
    _VemLogComboNames(combo);
    uint32_t(*lists)[ZOR_COMBO_LIST_SIZE] = (uint32_t(*)[ZOR_COMBO_LIST_SIZE])KOR_ALLOCATE(
        sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE * ZOR_ALLOWED_COMBO_CAPACITY);
    if (lists == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    memset(lists, 0, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE * ZOR_ALLOWED_COMBO_CAPACITY);
    uint16_t count = ZOR_ALLOWED_COMBO_CAPACITY;
    const ZOR_STATUS status = ZorGetAllowedImageTypesFromFlb(ZorPackDeviceId(id), flb, flbSize, lists, &count);
    VEM_STATUS result = VEM_CONFIG_FILE_ERROR;
    if (status != ZOR_SUCCESS) {
        result = VEM_OROM_BUILD_ERROR;
    } else if (count == 0) {
        VemLogMessage(VEM_LOG_WARNING, "No allowed OROM Combo Image.\n");
    } else {
        VemLogMessage(VEM_LOG_INFO, "Allowed OROM Combo Images:\n");
        for (uint16_t i = 0; i < count; ++i) {
            _VemLogComboNames(lists[i]);
        }
    }
    KOR_FREE(lists);
    return result;
}

}  // namespace

VEM_STATUS _VemValidateOromConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section, uint32_t flags) {
    if (device == nullptr || section == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    bool goOn = false;
    VEM_STATUS status = _VemValidateOromFile(device, section, &goOn);
    if (status != VEM_SUCCESS || !goOn) {
        return status;
    }
    uint32_t flbSize = 0;
    status = _VemReadImageFromFile(device, section->OromImage, VEM_IMAGE_KIND_OROM, nullptr, &flbSize);
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint8_t* flb = (uint8_t*)KOR_ALLOCATE(flbSize == 0 ? 1 : flbSize);
    if (flb == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemReadImageFromFile(device, section->OromImage, VEM_IMAGE_KIND_OROM, flb, &flbSize);
    VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES] = {};
    if (status == VEM_SUCCESS) {
        VEM_FLB_PROBLEM problem = {};
        status = _VemGetFlb3ComponentsVersionsWithProblem(device, flb, flbSize, table, &problem);
        if (status != VEM_SUCCESS) {
            // The walk only traces; without this line the section is refused without a word.
            VemLogMessage(VEM_LOG_ERROR, "OROM image file [%s] cannot be used: %s (image at offset 0x%X).\n",
                          section->OromImage,
                          problem.Reason != nullptr ? problem.Reason : "its versions cannot be read", problem.Offset);
        }
    }
    if (status == VEM_SUCCESS) {
        status = _VemValidateOromCivd(device, section, _VemCivdOf(table[VEM_FLB_INDEX_CIVD]), flags);
    }
    if (status == VEM_SUCCESS && (flags & VEM_MATCH_CHECK_FLB3_VERSION) != 0) {
        status = _VemValidateOromFlb3Version(section, table);
        KOR_FREE(flb);
        return status;
    }
    ZOR_COMBO_LIST combo = {};
    uint32_t count = 0;
    if (status == VEM_SUCCESS) {
        for (const VemOromTypeIndex& k : kVemOromKeywords) {
            if (k.Type != 13 && !_VemIsUnset(_VemOromConfigVersion(section, k.Type)) && count < ZOR_COMBO_MAX_TYPES) {
                combo[count++] = k.Type;
            }
        }
        if (count == 0 && (device->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE) != 0) {
            // In recovery mode the versions come from the NVM: no option-ROM update from the
            // configuration, and no VPD update from its EEPROM map.
            ZOR_4PART_DEVICE_ID id = {};
            _VemGet4PartDeviceId(device, &id, nullptr);
            VemLogMessage(VEM_LOG_WARNING,
                          "No OROM versions found in config file for adapter %04X:%04X:%04X:%04X in recovery mode - "
                          "default OROM versions will be taken from NVM and VPD update will not be performed from "
                          "EEPROM map file.\n",
                          id.VendorId, id.DeviceId, id.SubsystemVendorId, id.SubsystemDeviceId);
            section->OromImage[0] = '\0';
            section->EepromMap[0] = '\0';
            section->Civd = 0;
            KOR_FREE(flb);
            return VEM_SUCCESS;
        }
        if (count == 0) {
            VemLogMessage(VEM_LOG_INFO,
                          "Config file doesn't have any OROM components specified for device '%s'. Tool will use "
                          "current device's combo set for the OROM update.\n",
                          section->DeviceName);
            // The device's own combo, each of its types taking the FLB's version (the version
            // check below fills the words marked "take from the FLB").
            uint32_t deviceCombo[ZOR_COMBO_LIST_SIZE] = {};
            status = _VemGetOromImageCombi(device, deviceCombo);
            for (uint32_t i = 0; status == VEM_SUCCESS && i < ZOR_COMBO_LIST_SIZE && deviceCombo[i] != 0; ++i) {
                const uint32_t type = deviceCombo[i] == ZOR_IMAGE_CLP_LOADER ? ZOR_IMAGE_CLP : deviceCombo[i];
                uint8_t* configured = _VemOromConfigVersion(section, type);
                if (configured != nullptr && count < ZOR_COMBO_MAX_TYPES) {
                    memset(configured, 0xFF, 4);
                    combo[count++] = type;
                }
            }
        }
        if (status == VEM_SUCCESS && count != 0) {
            status = _VemVerifyComboTypes(device, flb, flbSize, combo);
        }
    }
    if (status == VEM_SUCCESS && count != 0) {
        status = _VemValidateOromFlb3Version(section, table);
    }
    KOR_FREE(flb);
    return status;
}
