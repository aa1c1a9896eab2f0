// The GFID of the dual-bank devices: the section that shadow-RAM pointer word 3 names, read
// from an image, from the device's shadow RAM, or from the copy of the shadow RAM inside the
// NVM module in flash; and the match of a configured NVM image (or of the configuration's
// GFIDs) with the device.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "config/vem_config.h"
#include "devices/vem_device.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/modules_internal.h"
#include "modules/vem_gfid.h"

namespace {

// Shadow-RAM word that points at the GFID section (in words from the start of the shadow RAM).
constexpr uint32_t kGfidPointerWord = 3;
// Flash module id of the NVM module, which begins with a CSS header and then holds a copy of
// the shadow RAM.
constexpr uint32_t kGfidNvmModule = 14;
// CSS header: the words at bytes 4 and 6 give its length L; it spans 2 x L + 8 words, and the
// copy starts on the next 64-byte boundary.
constexpr uint32_t kCssLengthLowByte = 4;
constexpr uint32_t kCssLengthHighByte = 6;

// Bytes from the start of the NVM module to its shadow-RAM copy, from the CSS header words.
uint32_t _GfidCopyOffset(uint16_t low, uint16_t high) {
    const uint32_t headerWords = ((((uint32_t)high << 8) | low) & 0xFFFF) * 2 + 8;
    return (2 * headerWords + 62) & ~63u;
}

// Word index of the shadow RAM inside an image: an image of the NVM module alone keeps it
// behind the module's CSS header; the other images are read through their shadow RAM (their
// accessors map the low words into the active bank).
VEM_STATUS _GfidImageShadowRamWord(const VEM_IMAGE_HANDLE* image, uint32_t* word) {
    *word = 0;
    if (image->ImageType != VEM_IMAGE_SR_MODULE) {
        return VEM_SUCCESS;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    VEM_STATUS status = _VemGetImageValue16(image, kCssLengthLowByte / 2, &low);
    if (status == VEM_SUCCESS) {
        status = _VemGetImageValue16(image, kCssLengthHighByte / 2, &high);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    *word = _GfidCopyOffset(low, high) / 2;
    return VEM_SUCCESS;
}

bool _GfidFromNvmCopy(const VEM_DEVICE* device) {
    return (device->State & VEM_STATE_RECOVERY_MODE) != 0 || device->EepromModule.PendingUpdate != 0 ||
           _VemUsesDevlinkInterface(device);
}

// The GFID the configuration names, when it names one.
bool _GfidFromConfig(const VEM_CONFIG_DEVICE* section, VEM_GFID* gfid) {
    const VEM_CONFIG_GFID& current = section->CurrentGfid;
    const VEM_CONFIG_GFID& original = section->OriginalGfid;
    if (current.Given == 0 && original.Given == 0) {
        return false;
    }
    const uint16_t* c = current.Given != 0 ? current.Groups : original.Groups;
    const uint16_t* o = original.Given != 0 ? original.Groups : current.Groups;
    memcpy(gfid->Current, c, sizeof(gfid->Current));
    memcpy(gfid->Original, o, sizeof(gfid->Original));
    gfid->Length = VEM_GFID_MAX_LENGTH;
    return true;
}

}  // namespace

VEM_STATUS _VemReadGfidFromNvm(VEM_DEVICE* device, VEM_GFID* gfid) {
    if (device == nullptr || gfid == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    uint32_t module = 0;
    const KOR_STATUS located = KorGetFlashModuleOffset(handle, kGfidNvmModule, &module);
    if (located != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFlashModuleOffset error", located);
        return VEM_DEVICE_ERROR;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    VEM_STATUS status = _VemReadFlash16(device, module + kCssLengthLowByte, &low);
    if (status == VEM_SUCCESS) {
        status = _VemReadFlash16(device, module + kCssLengthHighByte, &high);
    }
    uint16_t pointer = 0;
    const uint32_t copy = module + _GfidCopyOffset(low, high);
    if (status == VEM_SUCCESS) {
        status = _VemReadFlash16(device, copy + 2 * kGfidPointerWord, &pointer);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadFlash16 error", status);
        return status;
    }
    const uint64_t section = copy + 2ull * _VemModulesPointerWords(pointer);
    if (section + 2ull * VEM_GFID_RECORD_WORDS > 0xFFFFFFFFull) {
        return VEM_STATUS_OUT_OF_RANGE;
    }
    uint16_t length = 0;
    if ((status = _VemReadFlash16(device, (uint32_t)section, &length)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadFlash16 error", status);
        return status;
    }
    if (length == 0 || length > VEM_GFID_MAX_LENGTH) {
        VemDebugTrace("Wrong size of GFID section (Size: 0x%X).\n", length);
        return VEM_DEVICE_ERROR;
    }
    VEM_GFID read = {};
    read.Length = length;
    const bool both = length == VEM_GFID_MAX_LENGTH;
    // A failed word read ends the reads; its status is the answer.
    for (uint32_t i = 0; i < VEM_GFID_WORDS && status == VEM_SUCCESS; i++) {
        status = _VemReadFlash16(device, (uint32_t)section + 2 * (1 + i), &read.Current[i]);
    }
    for (uint32_t i = 0; both && i < VEM_GFID_WORDS && status == VEM_SUCCESS; i++) {
        status = _VemReadFlash16(device, (uint32_t)section + 2 * (1 + VEM_GFID_WORDS + i), &read.Original[i]);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadFlash16 error", status);
        return status;
    }
    if (!both) {
        memcpy(read.Original, read.Current, sizeof(read.Current));
    }
    char current[VEM_GFID_TEXT_SIZE];
    char original[VEM_GFID_TEXT_SIZE];
    VemDebugTrace("GFID on device: ");
    VemDebugTrace("Current: 0x%s, ", _VemGfidToString(read.Current, current));
    VemDebugTrace("Original: 0x%s\n", _VemGfidToString(read.Original, original));
    *gfid = read;
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceReadGfid(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint16_t* record) {
    if (device == nullptr || record == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_GFID gfid = {};
    VEM_STATUS status = VEM_SUCCESS;
    if (image != nullptr) {
        uint32_t copy = 0;
        uint16_t pointer = 0;
        if ((status = _GfidImageShadowRamWord(image, &copy)) != VEM_SUCCESS) {
            return status;
        }
        if ((status = _VemGetImageValue16(image, copy + kGfidPointerWord, &pointer)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadNvmPointerFromImage error", status);
            return status;
        }
        status = _VemReadGfid(device, image, copy + _VemModulesPointerWords(pointer), &gfid);
    } else if (_GfidFromNvmCopy(device)) {
        status = _VemReadGfidFromNvm(device, &gfid);
    } else {
        uint16_t pointer = 0;
        if ((status = _VemReadEeprom16(device, kGfidPointerWord, &pointer)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadShadowRamPointer error", status);
            return status;
        }
        status = _VemReadGfid(device, nullptr, _VemModulesPointerWords(pointer), &gfid);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadGfid error", status);
        return status;
    }
    _VemGfidToWords(&gfid, record);
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceDoesGfidMatch(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section) {
    if (device == nullptr || section == nullptr) {
        return 0;
    }
    VEM_GFID imageGfid = {};
    VEM_IMAGE_HANDLE local = {};
    VEM_STATUS result = 0;
    uint16_t words[VEM_GFID_RECORD_WORDS] = {};
    do {
        if (!_GfidFromConfig(section, &imageGfid)) {
            VemDebugTrace("GFID was not found in Config File.\n");
            // An image that cannot be loaded or read has no GFID to compare: the section
            // still matches, so that the image check that follows refuses it with its reason
            // instead of the device dropping out of the run unexplained.
            _VemSetImageRefusalsQuiet(true);
            const VEM_STATUS loaded = _VemCreateImage(device, section->NvmImage, VEM_IMAGE_KIND_NVM, &local);
            _VemSetImageRefusalsQuiet(false);
            if (loaded != VEM_SUCCESS || _VemDoubleBankDeviceReadGfid(device, &local, words) != VEM_SUCCESS) {
                VemDebugTrace("GFID of the image cannot be read; the image check decides.\n");
                result = 1;
                break;
            }
            _VemGfidFromWords(words, &imageGfid);
            if (!_VemIsGfidValid(&imageGfid)) {
                VemDebugTrace("GFID was not found in Image.\n");
                break;
            }
        }
        if (_VemDoubleBankDeviceReadGfid(device, nullptr, words) != VEM_SUCCESS) {
            break;
        }
        VEM_GFID deviceGfid = {};
        _VemGfidFromWords(words, &deviceGfid);
        if (!_VemIsGfidValid(&deviceGfid)) {
            VemDebugTrace("GFID was not found in Device.\n");
            result = 1;
            break;
        }
        result =
            _VemDoGfidsMatch(&deviceGfid, &imageGfid, section->ImageDowngrade != 0, section->GfidExact != 0) ? 1 : 0;
    } while (false);
    _VemFreeImageHandle(&local);
    return result;
}
