// GFID sections: reading one from an image or the adapter's shadow RAM, its text form, the
// adapter-image match and the configuration check of an NVM image.
#include <cstdio>
#include <cstring>

#include "adapters/vem_kfo.h"
#include "config/vem_config.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_gfid.h"

static_assert(VEM_CONFIG_GFID_GROUPS == VEM_GFID_WORDS, "the configuration holds whole identifiers");

namespace {

bool _GfidEqual(const uint16_t* a, const uint16_t* b) { return memcmp(a, b, VEM_GFID_WORDS * sizeof(uint16_t)) == 0; }

}  // namespace

char* _VemGfidToString(const uint16_t* words, char* buffer) {
    if (words == nullptr || buffer == nullptr) {
        return buffer;
    }
    uint32_t last = VEM_GFID_WORDS;
    while (last > 0 && words[last - 1] == 0) {
        last--;
    }
    buffer[0] = '\0';
    for (uint32_t i = 0; i < last; i++) {
        snprintf(buffer + 4 * i, VEM_GFID_TEXT_SIZE - 4 * i, "%04X", words[i]);
    }
    return buffer;
}

void _VemGfidToWords(const VEM_GFID* gfid, uint16_t* words) {
    words[0] = gfid->Length;
    memcpy(words + 1, gfid->Current, sizeof(gfid->Current));
    memcpy(words + 1 + VEM_GFID_WORDS, gfid->Original, sizeof(gfid->Original));
}

void _VemGfidFromWords(const uint16_t* words, VEM_GFID* gfid) {
    gfid->Length = words[0];
    memcpy(gfid->Current, words + 1, sizeof(gfid->Current));
    memcpy(gfid->Original, words + 1 + VEM_GFID_WORDS, sizeof(gfid->Original));
}

VEM_STATUS _VemReadGfid(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t index, VEM_GFID* gfid) {
    if (device == nullptr || gfid == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t length = 0;
    VEM_STATUS status = VEM_SUCCESS;
    if (image != nullptr) {
        if ((status = _VemGetImageValue16(image, index, &length)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
    } else if ((status = _VemReadEeprom16(device, index, &length)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", status);
        return status;
    }
    if (length == 0 || length > VEM_GFID_MAX_LENGTH) {
        VemDebugTrace("Wrong size of GFID section (Size: 0x%X).\n", length);
        return VEM_DEVICE_ERROR;
    }
    VEM_GFID read = {};
    const bool both = length == VEM_GFID_MAX_LENGTH;
    if (image != nullptr) {
        status = _VemGetImageBuffer16(image, index + 1, VEM_GFID_WORDS, read.Current);
        if (status == VEM_SUCCESS && both) {
            status = _VemGetImageBuffer16(image, index + 1 + VEM_GFID_WORDS, VEM_GFID_WORDS, read.Original);
        }
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageBuffer16 error", status);
            return status;
        }
    } else {
        status = _VemReadEepromBuffer16(device, index + 1, VEM_GFID_WORDS, read.Current, nullptr, nullptr);
        if (status == VEM_SUCCESS && both) {
            status = _VemReadEepromBuffer16(device, index + 1 + VEM_GFID_WORDS, VEM_GFID_WORDS, read.Original, nullptr,
                                            nullptr);
        }
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadEepromBuffer16 error", status);
            return status;
        }
    }
    if (!both) {
        memcpy(read.Original, read.Current, sizeof(read.Current));
    }
    char current[VEM_GFID_TEXT_SIZE];
    char original[VEM_GFID_TEXT_SIZE];
    VemDebugTrace("GFID on %s ", image != nullptr ? "image, " : "device,");
    VemDebugTrace("Current: 0x%s, ", _VemGfidToString(read.Current, current));
    VemDebugTrace("Original: 0x%s\n", _VemGfidToString(read.Original, original));
    read.Length = length;
    *gfid = read;
    return VEM_SUCCESS;
}

bool _VemIsGfidValid(const VEM_GFID* gfid) {
    if (gfid == nullptr || gfid->Length == 0 || gfid->Length > VEM_GFID_MAX_LENGTH) {
        return false;
    }
    for (uint16_t word : gfid->Current) {
        if (word != 0) {
            return true;
        }
    }
    return false;
}

bool _VemDoGfidsMatch(const VEM_GFID* adapter, const VEM_GFID* image, bool imageDowngrade, bool gfidExact) {
    if (adapter == nullptr || image == nullptr) {
        return false;
    }
    char deviceText[VEM_GFID_TEXT_SIZE];
    char imageText[VEM_GFID_TEXT_SIZE];
    if (!_GfidEqual(adapter->Original, image->Original)) {
        VemDebugTrace("Original GFID does not match - Device: 0x%s; Image: 0x%s\n",
                      _VemGfidToString(adapter->Original, deviceText), _VemGfidToString(image->Original, imageText));
        return false;
    }
    if (_GfidEqual(adapter->Current, image->Current)) {
        return true;
    }
    if (gfidExact) {
        VemDebugTrace("GFID EXACT markup is present in the configuration file. Current GFID does not match - "
                      "Device: 0x%s; Image: 0x%s\n",
                      _VemGfidToString(adapter->Current, deviceText), _VemGfidToString(image->Current, imageText));
        return false;
    }
    if (_GfidEqual(adapter->Current, adapter->Original)) {
        return true;
    }
    if (_GfidEqual(image->Current, image->Original)) {
        return imageDowngrade;
    }
    return false;
}

VEM_STATUS _VemCompareGfid(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || section == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t words[VEM_GFID_RECORD_WORDS] = {};
    const VEM_STATUS status = _VemReadGfidModule(device, image, words);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadGfidModule error", status);
        return status;
    }
    VEM_GFID found = {};
    _VemGfidFromWords(words, &found);
    const uint16_t* current = nullptr;
    const uint16_t* original = nullptr;
    if (section->CurrentGfid.Given != 0) {
        current = section->CurrentGfid.Groups;
        original = section->OriginalGfid.Given != 0 ? section->OriginalGfid.Groups : section->CurrentGfid.Groups;
    } else {
        current = section->OriginalGfid.Groups;
        original = section->OriginalGfid.Groups;
    }
    if (_GfidEqual(found.Current, current) && _GfidEqual(found.Original, original)) {
        return VEM_SUCCESS;
    }
    char texts[4][VEM_GFID_TEXT_SIZE];
    VemLogMessage(VEM_LOG_ERROR,
                  "Config file GFID doesn't match NVM image version [config: Current: 0x%s, Original: 0x%s]\n"
                  "%58s[image:  Current: 0x%s, Original: 0x%s].\n",
                  _VemGfidToString(current, texts[0]), _VemGfidToString(original, texts[1]), "",
                  _VemGfidToString(found.Current, texts[2]), _VemGfidToString(found.Original, texts[3]));
    return VEM_CONFIG_FILE_ERROR;
}
