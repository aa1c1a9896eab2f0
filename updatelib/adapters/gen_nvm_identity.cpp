// Generic NVM identity reads that the fillers install: the NVM version parsed from the
// adapter's text, the running ETrack id, the MAC address and the part-number words.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapters/kfo_dispatch.h"
#include "adapters/vem_nvm_operations.h"
#include "devices/vem_device.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_nvm_location.h"

// Room of the adapter's version text ("4.28" and the like).
constexpr uint32_t VEM_NVM_VERSION_TEXT_SIZE = 20;
// Skip reason the recovery update leaves on the NVM module once its image is written: the
// running ETrack id can then be read from the NVM again.
constexpr uint32_t VEM_SKIP_RECOVERY_UPDATE_DONE = 16;
// Longest part number block: five words, ten characters.
constexpr uint32_t VEM_PBA_MAX_WORDS = 5;

bool _VemGenParseNvmVersion(const char* text, uint32_t* major, uint32_t* minor) {
    if (text == nullptr || major == nullptr || minor == nullptr) {
        return false;
    }
    char* end = nullptr;
    const unsigned long high = strtoul(text, &end, 16);
    if (end == text) {
        *major = 0;
        return false;
    }
    *major = (uint32_t)high;
    if (*end == '\0' || end[1] == '\0') {
        return false;
    }
    const char* start = end + 1;
    const unsigned long low = strtoul(start, &end, 16);
    if (end == start) {
        return false;
    }
    *minor = (uint32_t)low;
    return true;
}

VEM_STATUS _VemGenGetNvmVersion(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_PHY_VERSION& version = device->EepromModule.NvmVersion;
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    char text[VEM_NVM_VERSION_TEXT_SIZE] = {};
    const KOR_STATUS status = KorGetNvmVersion(handle, text);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetNvmVersion error", status);
        version.Parts[0] = 0;
        version.Parts[1] = 0;
        return VEM_DEVICE_ERROR;
    }
    text[VEM_NVM_VERSION_TEXT_SIZE - 1] = '\0';
    uint32_t major = 0;
    uint32_t minor = 0;
    const bool parsed = _VemGenParseNvmVersion(text, &major, &minor);
    version.Parts[0] = major;
    version.Parts[1] = parsed ? minor : 0;
    return parsed ? VEM_SUCCESS : VEM_DEVICE_ERROR;
}

VEM_STATUS _VemGenReadETrackId(VEM_DEVICE* device, uint32_t versionType) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (versionType == VEM_PENDING_VERSION_TYPE) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    if ((device->State & VEM_STATE_RECOVERY_MODE) != 0 &&
        device->NvmModule.ModuleState.Reason != VEM_SKIP_RECOVERY_UPDATE_DONE) {
        return _VemReadETrackIdFromSecureArea(device);
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorReadETrackId(handle, &device->EepromModule.ETrackId);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadETrackId error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenReadMacAddress(VEM_FUNCTION* function, uint32_t kind, uint8_t* address) {
    if (function == nullptr || address == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = BrunGetAdapterHandle(function->Node);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorReadMacAddressFromEeprom(handle, kind, address);
    if (status == KOR_SUCCESS) {
        return VEM_SUCCESS;
    }
    if (status == KOR_INVALID_PARAMETER || status == KOR_FEATURE_UNSUPPORTED_BY_ADAPTER) {
        VEM_TRACE_FAILURE("KorReadMacAddressFromEeprom not supported MAC address type", status);
        return VEM_STATUS_NOT_AVAILABLE;
    }
    VEM_TRACE_FAILURE("KorReadMacAddressFromEeprom error", status);
    return VEM_DEVICE_ERROR;
}

void _VemGenFormatNewPba(const uint16_t* words, uint32_t count, char* text) {
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; i++) {
        text[used++] = (char)(words[i] >> 8);
        text[used++] = (char)(words[i] & 0xFF);
    }
    text[used] = '\0';
}

VEM_STATUS _VemGenFormatLegacyPba(uint16_t first, uint16_t second, char* text) {
    if ((first & second) == 0xFFFF) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    snprintf(text, VEM_PBA_SIZE, "%04X%02X%s%02X", first, second >> 8, "-0", second & 0xFF);
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenReadNewPbaFromDevice(VEM_DEVICE* device, uint32_t wordOffset, uint32_t count, char* text) {
    if (device == nullptr || text == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (count > VEM_PBA_MAX_WORDS) {
        VEM_TRACE_FAILURE("PBA block too long", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t words[VEM_PBA_MAX_WORDS] = {};
    for (uint32_t i = 0; i < count; i++) {
        const VEM_STATUS status = _VemReadEeprom16(device, wordOffset + i, &words[i]);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadEeprom16 error", status);
            return VEM_DEVICE_ERROR;
        }
    }
    _VemGenFormatNewPba(words, count, text);
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenReadLegacyPbaFromDevice(VEM_DEVICE* device, uint32_t wordOffset, char* text) {
    if (device == nullptr || text == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t first = 0;
    uint16_t second = 0;
    if (_VemReadEeprom16(device, wordOffset, &first) != VEM_SUCCESS ||
        _VemReadEeprom16(device, wordOffset + 1, &second) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    return _VemGenFormatLegacyPba(first, second, text);
}

VEM_STATUS _VemGenReadPbaFromDevice(VEM_DEVICE* device, uint32_t pbaWord) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t word = 0;
    if (_VemReadEeprom16(device, pbaWord, &word) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    char text[VEM_PBA_SIZE] = {};
    VEM_STATUS status;
    if (word != VEM_PBA_POINTER_MARK) {
        status = _VemGenReadLegacyPbaFromDevice(device, pbaWord, text);
        if (status == VEM_STATUS_NOT_AVAILABLE) {
            VemDebugTrace("PBA doesn't exist in this adapter.\n");
            return status;
        }
    } else {
        uint32_t block = 0;
        uint16_t length = 0;
        status = _VemReadShadowRamPointer(device, pbaWord + 1, &block);
        if (status == VEM_SUCCESS && _VemReadEeprom16(device, block, &length) != VEM_SUCCESS) {
            status = VEM_DEVICE_ERROR;
        }
        if (status == VEM_SUCCESS) {
            // The length word counts itself.
            status = length == 0 ? VEM_STATUS_BAD_PARAMETER
                                 : _VemGenReadNewPbaFromDevice(device, block + 1, length - 1u, text);
        }
        if (status == VEM_STATUS_BAD_PARAMETER) {
            VEM_TRACE_FAILURE("_VemGenReadNewPbaFromDevice error", status);
            return VEM_DEVICE_ERROR;
        }
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("PBA read error", status);
        return status;
    }
    memcpy(device->Pba, text, VEM_PBA_SIZE);
    device->Pba[VEM_PBA_SIZE - 1] = '\0';
    return VEM_SUCCESS;
}
