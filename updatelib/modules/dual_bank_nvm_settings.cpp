// What a dual-bank device's PFA needs after its NVM image was written into the free bank, at
// full preservation: when the firmware does not take the package as a whole, the package's
// version text and (when the option ROM went with the image) the option ROM's versions in the
// PFA; then the EEPROM map's records applied to the PFA.
#include <cstring>

#include "images/pldm_package.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_update.h"
#include "modules/vem_pfa.h"
#include "nvmmap/vem_nvmmap.h"
#include "zor.h"

namespace {

// The PFA TLV holding the package's version text (its bytes in order, two to a word with the
// first in the low byte, padded with zero bytes), and the longest text it takes.
constexpr uint16_t kPackageVersionTlv = 0x127;
constexpr uint32_t kPackageVersionBytes = 32;

// Applies the EEPROM map's records to the adapter's PFA: a copy of the PFA is the source and
// the target, the new image gives the OVERWRITE values.
VEM_STATUS _VemDualBankApplyMapToPfa(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    VEM_LIST map;
    VemListInitialize(&map);
    VEM_STATUS status = _VemReadNvmMapFile(device->NvmMapPath, &map);
    if (status != VEM_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "EEPROM map read incorrectly. Skipping update.\n");
        VEM_TRACE_FAILURE("_VemReadNvmMapFile error", status);
        _VemFreeNvmMapList(&map);
        return status;
    }
    const uint32_t bytes = 2u * device->Pfa.Length;
    uint8_t* buffer = bytes != 0 ? (uint8_t*)KOR_ALLOCATE(bytes) : nullptr;
    VEM_IMAGE_HANDLE pfa = {};
    if (buffer == nullptr) {
        status = VEM_STATUS_NO_MEMORY;
        VEM_TRACE_FAILURE("KorAllocateMemory error", status);
    } else if ((status = _VemReadPfaData(device, (uint16_t*)buffer)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadPfaData error", status);
        KOR_FREE(buffer);
    } else if ((status = _VemInitializeImageHandle(device, VEM_IMAGE_PFA, buffer, bytes, &pfa)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeImageHandle error", status);
    } else {
        // A PFA copy counts words: the accessors must not reach past the buffer's PFA words.
        pfa.PayloadSize = device->Pfa.Length;
        if ((status = _VemModifyVpdFlat(device, &map, &pfa, image, &pfa)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemModifyVpdFlat error", status);
        } else if ((status = _VemModifyPfa(device, &map, &pfa, image, &pfa)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemModifyPfa error", status);
        }
    }
    _VemReleaseImageHandle(&pfa);
    _VemFreeNvmMapList(&map);
    return status;
}

}  // namespace

VEM_STATUS _VemPldmUpdateComponentVersionString(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr || image->PldmHeader == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t length = 0;
    if (pldm_get_component_image_set_version_string(image->PldmHeader, image->PldmImageSize, nullptr, &length) !=
        PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_get_component_image_set_version_string error", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    if (length > kPackageVersionBytes) {
        VemDebugTrace("Package Version String is too long.\n");
        return VEM_STATUS_NOT_AVAILABLE;
    }
    uint16_t words[kPackageVersionBytes / 2] = {};
    uint8_t capacity = length;
    if (pldm_get_component_image_set_version_string(image->PldmHeader, image->PldmImageSize, (uint8_t*)words,
                                                    &capacity) != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_get_component_image_set_version_string error", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    // Every byte of the text is written (an odd last one with a zero byte beside it), and the
    // zeros after it fill the TLV up to its 32 bytes, so that nothing of a longer text before
    // it is left behind.
    uint16_t count = (uint16_t)((length + 1u) / 2u);
    VEM_TLV_RECORD present = {kPackageVersionTlv, 0, nullptr};
    if (VemReadTlv(device, &present) == VEM_SUCCESS && present.Length > count) {
        count = (uint16_t)(present.Length < kPackageVersionBytes / 2 ? present.Length : kPackageVersionBytes / 2);
    }
    const VEM_TLV_RECORD record = {kPackageVersionTlv, count, words};
    const VEM_STATUS status =
        _VemWriteTlv(device, device->Pfa.Start + 1u, device->Pfa.Start + device->Pfa.Length - 1u, &record);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemWriteTlv error", status);
    }
    return status;
}

VEM_STATUS _VemDoubleBankDeviceUpdateOromVersions(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    uint8_t* orom = (uint8_t*)KOR_ALLOCATE(VEM_OROM_BUFFER_SIZE);
    if (orom == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    uint32_t size = VEM_OROM_BUFFER_SIZE;
    ZOR_OROM_VERSIONS versions = {};
    uint16_t capabilities = 0;
    uint32_t combo[ZOR_COMBO_LIST_SIZE] = {};
    ZOR_STATUS zor = ZOR_SUCCESS;
    VEM_STATUS status = _VemGetOromFromNvmImage(device, orom, &size);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetOromFromNvmImage error", status);
    } else if ((zor = ZorGetAdapterFlashFirmwareVersions(adapter, &versions, &capabilities)) != ZOR_SUCCESS) {
        VEM_TRACE_FAILURE("ZorGetAdapterFlashFirmwareVersions error", zor);
        status = VEM_UPDATE_ERROR;
    } else if ((zor = ZorGetImageTypeFromOprom(orom, size, combo)) != ZOR_SUCCESS) {
        VEM_TRACE_FAILURE("ZorGetImageTypeFromOprom error", zor);
        status = VEM_STATUS_FILE_ERROR;
    } else {
        status = _VemOromPostUpdateActions(device, &versions, orom, size, combo);
        // A family without post-update actions (an empty slot) has nothing to record.
        if (status == VEM_STATUS_NOT_SUPPORTED) {
            status = VEM_SUCCESS;
        } else if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemOromPostUpdateActions error", status);
        }
    }
    KOR_FREE(orom);
    return status;
}

// The PFA's words lie inside the shadow RAM's checksum: after word writes to it (also a
// failed step may have written some) the checksum is made to match the words again, so the
// adapter is never left with a checksum that is invalid until the new image is activated.
static VEM_STATUS _VemDualBankPfaChecksum(VEM_DEVICE* device, VEM_STATUS status) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    const KOR_STATUS checksum = handle != nullptr ? KorUpdateEepromChecksum(handle) : KOR_INVALID_ADAPTER_HANDLE;
    if (checksum != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorUpdateEepromChecksum error", checksum);
        if (status == VEM_SUCCESS) {
            status = VEM_DEVICE_ERROR;
        }
    }
    return status;
}

VEM_STATUS _VemDoubleBankDeviceUpdatePfa(VEM_DEVICE* device, uint32_t flags, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    bool wholePackage = false;
    bool versionWritten = false;
    if (_VemIsPldmImage(image)) {
        const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
        const KOR_STATUS unified =
            handle != nullptr ? KorIsNvmUnifiedUpdateSupported(handle, &wholePackage) : KOR_INVALID_ADAPTER_HANDLE;
        if (unified != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorIsNvmUnifiedUpdateSupported error", unified);
            return VEM_DEVICE_ERROR;
        }
        if (!wholePackage) {
            versionWritten = true;
            const VEM_STATUS status = _VemPldmUpdateComponentVersionString(device, image);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemPldmUpdateComponentVersionString error", status);
                return _VemDualBankPfaChecksum(device, status);
            }
        }
    }
    if (!wholePackage && (flags & VEM_UPDATE_FLAG_NO_OROM) == 0) {
        // The option ROM went with the NVM image: the PFA's words about it follow the new one.
        versionWritten = true;
        const VEM_STATUS status = _VemDoubleBankDeviceUpdateOromVersions(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemDoubleBankDeviceUpdateOromVersions error", status);
            return _VemDualBankPfaChecksum(device, status);
        }
    }
    if (device->NvmMapPath[0] == '\0') {
        return versionWritten ? _VemDualBankPfaChecksum(device, VEM_SUCCESS) : VEM_SUCCESS;
    }
    return _VemDualBankPfaChecksum(device, _VemDualBankApplyMapToPfa(device, image));
}
